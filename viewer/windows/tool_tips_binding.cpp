#include "windows/tool_tips_binding.h"

#include <utility>

namespace sentavo {

namespace {
std::function<void()>& AboutShow()
{
    static std::function<void()> show;
    return show;
}
std::function<void()>& ToolTipsAttach()
{
    static std::function<void()> attach;
    return attach;
}
}  // namespace

AboutFormHandle AboutForm;

void AboutFormHandle::Show()
{
    if (AboutShow())
        AboutShow()();
}

void SetSetupFormToolTips()
{
    if (ToolTipsAttach())
        ToolTipsAttach()();
}

void BindAboutForm(std::function<void()> show) { AboutShow() = std::move(show); }
void BindSetSetupFormToolTips(std::function<void()> attach) { ToolTipsAttach() = std::move(attach); }

}  // namespace sentavo
