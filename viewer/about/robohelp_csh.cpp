/*
 * Turns a help target and a context number into a call to WinHelp, HTML Help or a browser.
 * RH_ShowHelp tries the target through ShowHelpDirect and, when that returns false, the associated
 * offline substitute with a command that suits it. Browser targets pass through ShowWebHelp, which
 * builds the address, and ShowUrl, which picks the browser object or the desktop's opener.
 * Associations, failed targets and the browser last as long as the object, so substitutes must be
 * associated before the request that may need them.
 */
#include "about/robohelp_csh.h"

#include "platform/ascii.h"

#include <fstream>

namespace sentavo {

namespace {

using runtime::Long;

// The four characters from the last ".", when three or more follow it; "" otherwise.
std::string_view Extension(const std::string& target)
{
    const std::size_t dot = target.rfind('.');
    // "a.html" gives ".htm", while "x.js" has only two characters after the dot and gives "". The
    // view points into target and must not outlive it.
    if (dot == std::string::npos || target.size() - dot - 1 < 3)
        return {};
    return std::string_view(target).substr(dot, 4);
}

// The command an offline substitute is opened with; 0 keeps the caller's.
Long OfflineCommandFor(const std::string& substitute, Long context)
{
    if (IsHlpFile(substitute))
        return RoboHelp_CSH::HELP_CONTEXT;
    // A context below 1 names no topic, so 0 opens the default topic while 12 is passed on as a
    // help context.
    return context < 1 ? RoboHelp_CSH::HH_DISPLAY_TOPIC : RoboHelp_CSH::HH_HELP_CONTEXT;
}

// "&" when the address already holds a query, else "?".
const char* QueryJoin(const std::string& url) { return url.find('?') != std::string::npos ? "&" : "?"; }

bool BuildServerUrl(const std::string& url, Long command, Long context, std::string& address)
{
    std::string suffix;
    switch (command) {
    case RoboHelp_CSH::HH_HELP_CONTEXT:
        suffix = std::string(QueryJoin(url)) + "ctxid=" + std::to_string(context);
        break;
    case RoboHelp_CSH::HH_DISPLAY_INDEX:
    case RoboHelp_CSH::HH_DISPLAY_SEARCH:
    case RoboHelp_CSH::HH_DISPLAY_TOC:
    case RoboHelp_CSH::HH_DISPLAY_TOPIC:
        suffix = std::string(QueryJoin(url)) + "ctxid=0";
        break;
    default:
        return false;
    }
    address = runtime::Trim(url + suffix);
    return true;
}

// Browser-based help takes its command after "#<" instead of in a query: context 7 on "a.htm"
// gives "a.htm#<id=7".
bool BuildWebHelpUrl(const std::string& url, Long command, Long context, std::string& address)
{
    std::string suffix;
    switch (command) {
    case RoboHelp_CSH::HH_DISPLAY_TOPIC: suffix = "#<id=0"; break;
    case RoboHelp_CSH::HH_HELP_CONTEXT: suffix = "#<id=" + std::to_string(context); break;
    case RoboHelp_CSH::HH_DISPLAY_INDEX: suffix = "#<cmd=idx"; break;
    case RoboHelp_CSH::HH_DISPLAY_SEARCH: suffix = "#<cmd=fts"; break;
    case RoboHelp_CSH::HH_DISPLAY_TOC: suffix = "#<cmd=toc"; break;
    default: return false;
    }
    address = url + suffix;
    return true;
}

}  // namespace

bool IsHlpFile(const std::string& target) { return platform::AsciiEqualNoCase(Extension(target), ".hlp"); }
bool IsChmFile(const std::string& target) { return platform::AsciiEqualNoCase(Extension(target), ".chm"); }
// A target without a usable extension also counts as a server address, since "" differs from
// ".htm".
bool IsServerUrl(const std::string& target) { return !platform::AsciiEqualNoCase(Extension(target), ".htm"); }
bool IsHttpUrl(const std::string& target)
{
    return target.size() > 7 && platform::AsciiEqualNoCase(std::string_view(target).substr(0, 7), "http://");
}

std::string RedirectPageText(const std::string& address)
{
    return "<html>\r\n<script language=\"Javascript\">\r\n<!--\r\ndocument.location=\"" + address +
           "\";\r\n//-->\r\n</script>\r\n</html>";
}

RoboHelp_CSH::~RoboHelp_CSH()
{
    if (Browser)
        Browser->Quit();
}

bool RoboHelp_CSH::RH_AssociateOfflineHelp(const std::string& online, const std::string& offline)
{
    // The valid indexes are 0 to 20, so a count of 20 still leaves one place. A target stored
    // twice keeps both entries, but the lookup finds the first.
    if (AssociationCount > 20)
        return false;
    OnlineProjects[AssociationCount] = online;
    OfflineProjects[AssociationCount] = offline;
    ++AssociationCount;
    return true;
}

bool RoboHelp_CSH::IsFailed(const std::string& target) const
{
    for (runtime::Integer i = 0; i < FailedCount; ++i)
        if (FailedProjects[i] == target)
            return true;
    return false;
}

bool RoboHelp_CSH::RH_ShowHelp(Long owner, const std::string& target, Long& command, Long context)
{
    const auto lookUp = [this](const std::string& online, std::string& offline) {
        for (runtime::Integer i = 0; i < AssociationCount; ++i)
            if (OnlineProjects[i] == online) {
                offline = OfflineProjects[i];
                return true;
            }
        return false;
    };
    std::string substitute;
    bool found = lookUp(target, substitute);
    if (!found) {
        // A target may carry a window name after ">". If the full text has no substitute, the part
        // before ">" is looked up, and the window name moves over unless the substitute brings its
        // own: "a.htm>main" with substitute "b.chm" gives "b.chm>main".
        if (const std::size_t gt = target.find('>'); gt != std::string::npos) {
            found = lookUp(target.substr(0, gt), substitute);
            if (found && substitute.find('>') == std::string::npos)
                substitute += ">" + target.substr(gt + 1);
        }
    }

    // The failed list holds the full target, window name included. A listed target goes straight
    // to its substitute; once the list is full, further failures are not remembered and those
    // targets are tried again.
    if (!IsFailed(target)) {
        if (ShowHelpDirect(owner, target, command, context))
            return true;
        if (FailedCount < static_cast<runtime::Integer>(kListSize))
            FailedProjects[FailedCount++] = target;
    }
    if (!found)
        return false;
    // This writes to the caller's variable, so after a fallback the caller sees the substitute's
    // command, not the one it passed.
    if (const Long offlineCommand = OfflineCommandFor(substitute, context); offlineCommand != 0)
        command = offlineCommand;
    return ShowHelpDirect(owner, substitute, command, context);
}

bool RoboHelp_CSH::ShowHelpDirect(Long owner, const std::string& target, Long command, Long context)
{
    if (IsHlpFile(target))
        return win::WinHelp(owner, target, command, context) == 1;
    if (IsChmFile(target))
        return win::HtmlHelp(owner, target, command, context) > 0;
    if (IsHttpUrl(target)) {
        std::int32_t flags = 0;
        // A modem connection counts as unusable, and then the address is not even probed.
        const bool usable = win::InternetGetConnectedState(flags) && (flags & win::kInternetConnectionModem) == 0;
        return usable && win::InternetCheckConnection(target) && ShowWebHelp(target, command, context);
    }
    return ShowWebHelp(target, command, context);
}

bool RoboHelp_CSH::ShowWebHelp(const std::string& target, Long command, Long context)
{
    if (target.empty())
        return false;
    const std::size_t gt = target.find('>');
    const std::string url = target.substr(0, gt);
    const bool serverUrl = IsServerUrl(url);
    std::string address;
    if (serverUrl ? !BuildServerUrl(url, command, context, address) : !BuildWebHelpUrl(url, command, context, address))
        return false;
    // Without ">" the substr above takes the whole target. With it, "a.htm>main" and context 7
    // give "a.htm#<id=7>>wnd=main", while a server address gets just ">main".
    if (gt != std::string::npos)
        address += (serverUrl ? ">" : ">>wnd=") + target.substr(gt + 1);
    return ShowUrl(address, serverUrl);
}

bool RoboHelp_CSH::ShowUrl(const std::string& address, bool serverUrl)
{
    // The browser is created on first use and kept for later requests; the destructor tells it to
    // quit.
    if (!Browser && win::Help().BrowserAvailable())
        Browser = std::make_unique<win::WebBrowser>();
    return Browser ? NavigateBrowser(address, serverUrl) : ShellOpenUrl(address);
}

bool RoboHelp_CSH::NavigateBrowser(std::string address, bool serverUrl)
{
    if (serverUrl) {
        address += std::string(QueryJoin(address)) + "cmd=newwnd&rtype=iefrm";
    } else {
        // Browser-based help is reached through a local page whose script moves on to the address;
        // an empty name means the page could not be written.
        address = WriteRedirectPage(address);
        if (address.empty())
            return false;
    }
    // The opener raises the window it shows; nothing more to do with its handle here.
    return Browser->Navigate(address);
}

bool RoboHelp_CSH::ShellOpenUrl(std::string address)
{
    const std::string page = WriteRedirectPage(address);
    if (!page.empty())
        win::Help().Launch(page, 0);
    return false;
}

std::string RoboHelp_CSH::WriteRedirectPage(std::string& address)
{
    if (address.find("://") == std::string::npos) {
        for (char& c : address)
            if (c == '\\')
                c = '/';
        address = "file://" + address;
    }
    // A private folder: in a shared one another user could plant the page we open.
    const std::string folder = win::PrivateTempPath();
    if (folder.empty())
        return {};
    const std::string page = folder + "robohelp_csh.htm";
    std::ofstream out(page, std::ios::binary | std::ios::trunc);
    out << RedirectPageText(address);
    // Closing first flushes the buffer, so a write that fails only then still shows in the stream
    // state tested next.
    out.close();
    return out ? page : std::string();
}

}  // namespace sentavo
