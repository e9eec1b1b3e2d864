/*
 * Runs a replaceable callback kept in one shared slot; while the slot is empty,
 * SetSetupFormToolTips does nothing.
 */
#include "windows/tool_tips_binding.h"

#include <utility>

namespace sentavo {

namespace {
std::function<void()>& ToolTipsAttach()
{
    static std::function<void()> attach;
    return attach;
}
}  // namespace

void SetSetupFormToolTips()
{
    if (ToolTipsAttach())
        ToolTipsAttach()();
}

void BindSetSetupFormToolTips(std::function<void()> attach) { ToolTipsAttach() = std::move(attach); }

}  // namespace sentavo
