#pragma once
// The hidden form that hosts the analysis controls; created at its first use.

#include <span>

#include "mathcontrol/math_control.h"
#include "ui/forms.h"
#include "ui/window.h"

namespace sentavo {

// The statistics control.
class StatControl {
public:
    // Mean and standard deviation of the values (both 0 for no values or a non-finite result).
    void MeanStdDev(std::span<const double> values, double& mean, double& stdDev) const;
};

// The array control.
class ArrayControl {
public:
    // Largest and smallest of the values (both 0 for no values or a NaN among them).
    void MaxMin(std::span<const double> values, double& max, double& min) const;
};

class DSPWindow : public ui::Window {
public:
    DSPWindow();
    StatControl STAT;
    ArrayControl Array;
    // The signal-math control; its message box is the program's, with an OK button only.
    mathcontrol::MathControl IntMath;
};

extern ui::DefaultForm<DSPWindow> DSP;

}  // namespace sentavo
