#pragma once
// Help services that open nothing: they record what would have been opened, and for whom,
// and answer the connectivity questions as a test tells them. Installed for the object's scope.

#include <cstdint>
#include <string>
#include <vector>

#include "qpx_test/temp_folder.h"
#include "win/help.h"

namespace qpx_test {

class FakeHelpServices : public win::HelpServices {
public:
    FakeHelpServices() { win::SetHelpServices(this); }
    ~FakeHelpServices() override { win::SetHelpServices(nullptr); }
    FakeHelpServices(const FakeHelpServices&) = delete;
    FakeHelpServices& operator=(const FakeHelpServices&) = delete;

    bool Launch(const std::string& target, std::int32_t owner) override
    {
        launched.push_back(target);
        owners.push_back(owner);
        if (target.find("robohelp_csh.htm") != std::string::npos)
            pages.push_back(ReadBytes(target));
        return launchWorks;
    }
    bool BrowserAvailable() override { return browser; }
    bool ConnectedState(std::int32_t& f) override
    {
        f = flags;
        return connected;
    }
    bool CheckConnection(const std::string& url) override
    {
        checked.push_back(url);
        return reachable;
    }

    // Back to the answers of a fresh object, with nothing recorded.
    void Reset()
    {
        launchWorks = browser = connected = reachable = true;
        flags = win::kInternetConnectionLan;
        launched.clear();
        owners.clear();
        pages.clear();
        checked.clear();
    }

    bool launchWorks = true;
    bool browser = true;
    bool connected = true;
    std::int32_t flags = win::kInternetConnectionLan;
    bool reachable = true;
    std::vector<std::string> launched;
    std::vector<std::int32_t> owners;
    std::vector<std::string> pages;  // text of each redirect page when it was opened
    std::vector<std::string> checked;
};

}  // namespace qpx_test
