/*
 * Turns help requests into page files and passes them, like web addresses, to whichever
 * HelpServices object is installed; the connectivity questions take the same route. The built-in
 * object launches through ShellOpen, reads the interface list for the connected state, and tries a
 * real TCP connection for a forced check. PrivateTempPath stands apart and works on the file
 * system directly.
 */
#include "win/help.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win/launch.h"
#include "win/path.h"

namespace win {

namespace {

// Applies to each address tried, not to the whole check: a host with three silent addresses can
// take 9 seconds, besides the name lookup.
constexpr int kConnectTimeoutMs = 3000;

bool IsExecutable(const std::string& path)
{
    struct stat st {};
    // Folders usually carry the execute bit as well, hence the test for a regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool ProgramExists(const std::string& program)
{
    // A name with a slash is a path and bypasses the search.
    if (program.find('/') != std::string::npos)
        return IsExecutable(program);
    const char* pathVar = std::getenv("PATH");
    const std::string search = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    std::size_t pos = 0;
    for (;;) {
        const std::size_t colon = search.find(':', pos);
        const std::string folder = search.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        // An empty entry means the current folder: "/a::/b" looks in /a, then ".", then /b.
        if (IsExecutable((folder.empty() ? std::string(".") : folder) + "/" + program))
            return true;
        if (colon == std::string::npos)
            return false;
        pos = colon + 1;
    }
}

// "http://host:port/path" -> host and port ("80" when none is given).
bool SplitHostPort(std::string_view url, std::string& host, std::string& port)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return false;
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest = rest.substr(at + 1);
    port = "80";
    // An IPv6 host contains colons itself, so its port is looked for only after the bracket:
    // "[::1]:81" gives "::1" and "81".
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return false;
        host = std::string(rest.substr(1, close - 1));
        if (close + 1 < rest.size() && rest[close + 1] == ':')
            port = std::string(rest.substr(close + 2));
    } else {
        const std::size_t colon = rest.find(':');
        host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos)
            port = std::string(rest.substr(colon + 1));
    }
    // "host:" with nothing after the colon ends up with an empty port and is refused.
    return !host.empty() && !port.empty();
}

// The socket is non-blocking, so connect normally returns at once with EINPROGRESS and poll does
// the waiting. A refused connection makes the socket ready too, which is why SO_ERROR has the
// final word; a timeout makes poll return 0 and counts as failure.
bool ConnectWithTimeout(const addrinfo& ai)
{
    const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        ok = ::poll(&p, 1, kConnectTimeoutMs) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return ok;
}

class BuiltInHelpServices : public HelpServices {
public:
    // The opener places its own window; there is no owner to hand on.
    bool Launch(const std::string& target, std::int32_t) override { return ShellOpen(target) == 0; }
    bool BrowserAvailable() override { return ProgramExists(OpenerProgram()); }

    bool ConnectedState(std::int32_t& flags) override
    {
        flags = 0;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return false;
        for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            const bool up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
            // An interface may be listed without an address, so the pointer is tested before its
            // family is read.
            const bool ip = a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
            if (up && ip && !(a->ifa_flags & IFF_LOOPBACK))
                flags = kInternetConnectionLan;
        }
        ::freeifaddrs(list);
        return flags != 0;
    }

    bool CheckConnection(const std::string& url) override
    {
        std::string host, port;
        if (!SplitHostPort(url, host, port))
            return false;
        addrinfo hints{};
        // Without a socket type, getaddrinfo would return each address once per type. The family
        // stays unspecified, so both IPv4 and IPv6 are tried.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
            return false;
        bool ok = false;
        // Stops at the first address that accepts.
        for (const addrinfo* a = found; a != nullptr && !ok; a = a->ai_next)
            ok = ConnectWithTimeout(*a);
        ::freeaddrinfo(found);
        return ok;
    }
};

BuiltInHelpServices builtIn;
// Never null, so Help() can dereference it unchecked. An installed object must stay alive until
// another one, or nullptr, is set.
HelpServices* installed = &builtIn;

}  // namespace

HelpServices& Help() { return *installed; }

void SetHelpServices(HelpServices* services) { installed = services ? services : &builtIn; }

// Context 12 with "/opt/app/app.chm>main" loses ">main", then the file name, and opens
// "/opt/app/help/12.htm". The .chm itself is never opened or checked; only its folder matters.
std::intptr_t HtmlHelp(std::int32_t owner, std::string_view file, std::int32_t command, std::int32_t data)
{
    std::string page;
    switch (command) {
    case kHhHelpContext:
        page = std::to_string(data) + ".htm";
        break;
    case kHhDisplayTopic:
    case kHhDisplayToc:
    case kHhDisplayIndex:
    case kHhDisplaySearch:
        page = "index.htm";
        break;
    default:
        return 0;
    }
    const std::string mapped = MapPath(file.substr(0, file.find('>')));
    const std::size_t slash = mapped.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : mapped.substr(0, slash);
    // A file directly under the root leaves an empty folder name, which must become "/" rather
    // than a relative path.
    const std::string path = (folder.empty() ? std::string("/") : folder + "/") + "help/" + page;
    std::error_code ec;
    // The page is checked before launching, so a missing one returns 0 without starting the
    // opener.
    if (!std::filesystem::is_regular_file(path, ec))
        return 0;
    return Help().Launch(path, owner) ? 1 : 0;
}

std::int32_t WinHelp(std::int32_t, std::string_view, std::int32_t, std::int32_t) { return 0; }

bool InternetGetConnectedState(std::int32_t& flags) { return Help().ConnectedState(flags); }

bool InternetCheckConnection(std::string_view url) { return Help().CheckConnection(std::string(url)); }

bool WebBrowser::Navigate(const std::string& address)
{
    if (!Help().Launch(address, 0))
        return false;
    // Merely a non-zero mark for success, not a real window. A failed launch leaves the earlier
    // value in place.
    hwnd_ = 1;
    return true;
}

std::string PrivateTempPath()
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* tmpDir = std::getenv("TMPDIR");
    // Values that aren't absolute paths are passed over, so a relative XDG_RUNTIME_DIR falls
    // through to TMPDIR and then to /tmp.
    std::string base = runtimeDir && *runtimeDir == '/' ? runtimeDir : tmpDir && *tmpDir == '/' ? tmpDir : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const uid_t uid = ::getuid();
    const std::string folder = base + "/qpx-" + std::to_string(uid);
    // EEXIST is the normal case after the first call; the checks below then decide whether the
    // folder is accepted.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    // lstat doesn't follow links, so a symbolic link fails the folder test even if it leads to a
    // suitable folder. The mode must be exactly 0700: an extra sticky or setgid bit is refused as
    // well.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 07777) != 0700)
        return {};
    return folder + "/";
}

}  // namespace win
