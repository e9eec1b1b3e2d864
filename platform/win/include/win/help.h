#pragma once
// The help systems and web access a context-help caller reaches: HTML Help shows pages of a
// "help" folder beside the help file, WinHelp does not exist here, a web browser hands every
// address to the desktop's opener, and the connectivity checks look at the local network.
// Opening and the checks go through one seam (HelpServices) that tests replace.

#include <cstdint>
#include <string>
#include <string_view>

namespace win {

// Command values of HTML Help and WinHelp.
inline constexpr std::int32_t kHhDisplayTopic = 0;
inline constexpr std::int32_t kHhDisplayToc = 1;
inline constexpr std::int32_t kHhDisplayIndex = 2;
inline constexpr std::int32_t kHhDisplaySearch = 3;
inline constexpr std::int32_t kHhHelpContext = 15;
inline constexpr std::int32_t kHelpContext = 1;
inline constexpr std::int32_t kHelpContents = 3;

// Connection state flags.
inline constexpr std::int32_t kInternetConnectionModem = 1;
inline constexpr std::int32_t kInternetConnectionLan = 2;

class HelpServices {
public:
    virtual ~HelpServices() = default;
    // Hands a page path or an address to the opener on behalf of the owner window (0: none);
    // true once the opener runs.
    virtual bool Launch(const std::string& target, std::int32_t owner) = 0;
    // Whether a browser can be had at all (the opener program exists).
    virtual bool BrowserAvailable() = 0;
    // False when offline; flags gets the kInternetConnection... bits of the connection.
    virtual bool ConnectedState(std::int32_t& flags) = 0;
    // A forced check that the address's host answers.
    virtual bool CheckConnection(const std::string& url) = 0;
};

// The installed services; the built-in ones use ShellOpen (launch.h) and the network.
HelpServices& Help();
// The caller keeps ownership; nullptr restores the built-in ones.
void SetHelpServices(HelpServices* services);

// HTML Help. file is "<folder>\<name>.chm", optionally followed by ">" and a window name.
// kHhHelpContext with context n opens "<folder>/help/<n>.htm"; the four display commands open
// "<folder>/help/index.htm". Returns a window handle > 0 when the page exists and the opener
// ran, else 0 (other commands, a missing page, a failed launch).
std::intptr_t HtmlHelp(std::int32_t owner, std::string_view file, std::int32_t command, std::int32_t data);

// WinHelp has no stand-in: every request fails (0; success would be 1).
std::int32_t WinHelp(std::int32_t owner, std::string_view file, std::int32_t command, std::int32_t data);

bool InternetGetConnectedState(std::int32_t& flags);
bool InternetCheckConnection(std::string_view url);

// The web browser automation object: Navigate hands the address to the opener.
class WebBrowser {
public:
    // False when the opener did not run.
    bool Navigate(const std::string& address);
    // The window of the last navigation; 0 before one succeeded.
    std::intptr_t HWND() const { return hwnd_; }
    void Quit() { hwnd_ = 0; }

private:
    std::intptr_t hwnd_ = 0;
};

// The user's private folder for temporary pages, with a trailing "/": under $XDG_RUNTIME_DIR,
// else $TMPDIR, else /tmp, a folder "qpx-<uid>" made with mode 0700. "" when it cannot be made,
// or exists as anything but a folder of this user with mode 0700 (another user could plant
// files in it).
std::string PrivateTempPath();

}  // namespace win
