/*
 * Builds the two coordinate lists and passes them to the graph, also when both are empty.
 */
#include "controls/cw_graph_function.h"

namespace sentavo::CWGraphFunction {

void GraphPlotSteps(ui::Graph& graph, const std::vector<double>& values)
{
    std::vector<double> x;
    std::vector<double> y;
    if (!values.empty()) {
        x.resize(values.size() + 1);
        y.resize(values.size() + 1);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = 0.5 + static_cast<double>(i);
            // The first value is used twice to open the staircase: values 5, 7 give y = 5, 5, 7.
            y[i] = values[i == 0 ? 0 : i - 1];
        }
    }
    graph.PlotXvsY(x, y);
}

}  // namespace sentavo::CWGraphFunction
