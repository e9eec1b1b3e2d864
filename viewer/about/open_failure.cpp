#include "about/open_failure.h"

#include "ui/dialogs.h"
#include "win/launch.h"

namespace sentavo {

std::string OpenFailureText(const std::string& target, const std::string& reason)
{
    return "Cannot open " + target + "\r\n\r\n" + reason;
}

void ReportOpenFailures()
{
    win::SetOpenFailureReporter([](const std::string& target, const std::string& reason) {
        ui::MsgBox(OpenFailureText(target, reason), ui::kMbOk | ui::kMbIconExclamation);
    });
}

}  // namespace sentavo
