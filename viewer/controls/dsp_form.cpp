/*
 * Gives the analysis functions a form without status codes: a failed calculation reaches the
 * caller as zeros. One window object holds these controls together with the signal-math control.
 */
#include "controls/dsp_form.h"

#include "analysis/extrema.h"
#include "analysis/statistics.h"
#include "ui/dialogs.h"

namespace sentavo {

void StatControl::MeanStdDev(std::span<const double> values, double& mean, double& stdDev) const
{
    double m = 0;
    double s = 0;
    // Both results are reset, so nothing the failed call may have written gets out.
    if (analysis::MeanAndStdDev(values, m, s) != analysis::Status::Ok) {
        m = 0;
        s = 0;
    }
    mean = m;
    stdDev = s;
}

void ArrayControl::MaxMin(std::span<const double> values, double& max, double& min) const
{
    analysis::Extrema found;
    if (analysis::FindExtrema(values, found) != analysis::Status::Ok)
        found = analysis::Extrema{};
    max = found.max;
    min = found.min;
}

DSPWindow::DSPWindow() : ui::Window("DSP")
{
    // The handler captures nothing, so it does not depend on this window's address or lifetime.
    IntMath.SetMessageBoxHandler([](const std::string& text) { ui::MsgBox(text, ui::kMbOk); });
}

ui::DefaultForm<DSPWindow> DSP;

}  // namespace sentavo
