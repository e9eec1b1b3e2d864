#pragma once
// Per-slot values drawn as a staircase on a graph.

#include <vector>

#include "ui/graph.h"

namespace sentavo::CWGraphFunction {

// Plots n values as n + 1 points (0.5, v0), (1.5, v0), (2.5, v1), ... (n + 0.5, v(n-1)) of Y
// against X on the graph's first plot. No values, no points.
void GraphPlotSteps(ui::Graph& graph, const std::vector<double>& values);

}  // namespace sentavo::CWGraphFunction
