#pragma once
// Counts the atomic file replacements of the profile functions and the registry store, and
// makes one step of them fail, for as long as it lives. Tests that use it link qpx_win.

#include <cerrno>
#include <map>
#include <optional>
#include <string>

#include "win/file_replace.h"

namespace qpx_test {

class ReplaceProbe {
public:
    ReplaceProbe()
    {
        win::SetReplaceHook([this](const std::string& path, win::ReplaceStep step) {
            if (step == win::ReplaceStep::CreateTemporary)
                ++replaced_[path];
            return failAt_ && *failAt_ == step ? error_ : 0;
        });
    }
    ~ReplaceProbe() { win::SetReplaceHook({}); }
    ReplaceProbe(const ReplaceProbe&) = delete;
    ReplaceProbe& operator=(const ReplaceProbe&) = delete;

    // Replacements of path begun (failed ones included) since the probe was made or reset.
    int Replacements(const std::string& path) const
    {
        const auto it = replaced_.find(path);
        return it == replaced_.end() ? 0 : it->second;
    }
    void Reset() { replaced_.clear(); }

    // Every later replacement fails at step with error (an errno value).
    void FailAt(win::ReplaceStep step, int error = ENOSPC)
    {
        failAt_ = step;
        error_ = error;
    }

private:
    std::map<std::string, int> replaced_;
    std::optional<win::ReplaceStep> failAt_;
    int error_ = 0;
};

}  // namespace qpx_test
