#pragma once
// Spectral windows. All are periodic (w(i) for i = 0 .. n - 1 sampled from a period of n, not
// n - 1), the form that keeps a window's noise bandwidth at its textbook value for any n.

#include <span>

#include "analysis/status.h"

namespace analysis {

enum class WindowType {
    Triangular,      // 1 - |2i/n - 1|; noise bandwidth 1.33 bins
    Hann,            // 0.5 - 0.5 cos(2 pi i / n); 1.5 bins
    Hamming,         // 0.54 - 0.46 cos(2 pi i / n); 1.36 bins
    BlackmanHarris,  // 4 terms, 0.35875, 0.48829, 0.14128, 0.01168; 2.0 bins
};

// Multiplies x in place by the window of its length. InvalidArgument (x unchanged) for a NaN
// or an infinity in x.
Status ApplyWindow(std::span<double> x, WindowType type);

}  // namespace analysis
