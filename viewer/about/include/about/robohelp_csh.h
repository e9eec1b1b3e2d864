#pragma once
// RoboHelp_CSH opens a help topic for a help target and a context number. The target chooses
// the help system: a ".hlp" file WinHelp, a ".chm" file HTML Help, an "http://" address the web
// browser after a connectivity check, anything else (a path of browser-based help) the browser
// directly. An object can hold, for up to 21 targets, an offline substitute tried when the
// target fails; a target that failed once is not tried again by the same object.
// Callers make one short-lived object per help request.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/basic.h"
#include "win/help.h"

namespace sentavo {

class RoboHelp_CSH {
public:
    static constexpr runtime::Long HH_DISPLAY_TOPIC = win::kHhDisplayTopic;
    static constexpr runtime::Long HH_DISPLAY_TOC = win::kHhDisplayToc;
    static constexpr runtime::Long HH_DISPLAY_INDEX = win::kHhDisplayIndex;
    static constexpr runtime::Long HH_DISPLAY_SEARCH = win::kHhDisplaySearch;
    static constexpr runtime::Long HH_HELP_CONTEXT = win::kHhHelpContext;
    static constexpr runtime::Long HELP_CONTEXT = win::kHelpContext;
    static constexpr runtime::Long HELP_CONTENTS = win::kHelpContents;

    static constexpr std::size_t kListSize = 21;

    RoboHelp_CSH() = default;
    RoboHelp_CSH(const RoboHelp_CSH&) = delete;
    RoboHelp_CSH& operator=(const RoboHelp_CSH&) = delete;
    // Tells a browser it opened to quit.
    ~RoboHelp_CSH();

    // Stores an offline substitute for a target; false when all 21 places are taken.
    bool RH_AssociateOfflineHelp(const std::string& online, const std::string& offline);
    // True when a help system accepted the request. A substitute's kind may change command.
    bool RH_ShowHelp(runtime::Long owner, const std::string& target, runtime::Long& command, runtime::Long context);

private:
    bool ShowHelpDirect(runtime::Long owner, const std::string& target, runtime::Long command, runtime::Long context);
    bool ShowWebHelp(const std::string& target, runtime::Long command, runtime::Long context);
    bool ShowUrl(const std::string& address, bool serverUrl);
    bool NavigateBrowser(std::string address, bool serverUrl);
    bool ShellOpenUrl(std::string address);
    std::string WriteRedirectPage(std::string& address);
    bool IsFailed(const std::string& target) const;

    std::array<std::string, kListSize> OnlineProjects;
    std::array<std::string, kListSize> OfflineProjects;
    runtime::Integer AssociationCount = 0;
    std::array<std::string, kListSize> FailedProjects;
    runtime::Integer FailedCount = 0;
    std::unique_ptr<win::WebBrowser> Browser;
};

// The tests of the target kinds: the four characters from the last "." (which needs three
// after it) against ".hlp", ".chm", ".htm", ignoring case; a server address is one that is
// not ".htm" (so ".html" counts as ".htm"); "http://" + at least one character.
bool IsHlpFile(const std::string& target);
bool IsChmFile(const std::string& target);
bool IsServerUrl(const std::string& target);
bool IsHttpUrl(const std::string& target);

// The text of the page that sends the browser on to address.
std::string RedirectPageText(const std::string& address);

}  // namespace sentavo
