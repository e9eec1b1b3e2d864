/*
 * Keeps the data of a graph: plots, two axes, cursors and annotations, together with the mouse
 * actions that change them. The parts hold a link to their graph and report changes through its
 * Notify, so the peer hears of a change whichever object it was made on. A cursor drag is a small
 * state machine: begin stores the cursor's index in dragging_, moves use it, and end clears it and
 * raises OnInteractionEnd. Zooming finishes in one step and raises the same event.
 */
#include "ui/graph.h"

#include <algorithm>

namespace ui {

// ---------------------------------------------------------------- plots

void GraphPlot::PlotY(const std::vector<double>& values, double start, double increment)
{
    points_.clear();
    points_.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        points_.push_back({start + static_cast<double>(i) * increment, values[i]});
    owner_->Notify(Prop::Plots);
}

void GraphPlot::PlotXvsY(const std::vector<double>& x, const std::vector<double>& y)
{
    // Checked before the old points are cleared, so a mismatch leaves the plot as it was.
    if (x.size() != y.size())
        throw std::invalid_argument("PlotXvsY: " + std::to_string(x.size()) + " X values for " +
                                    std::to_string(y.size()) + " Y values");
    points_.clear();
    points_.reserve(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        points_.push_back({x[i], y[i]});
    owner_->Notify(Prop::Plots);
}

void GraphPlot::ClearData()
{
    points_.clear();
    owner_->Notify(Prop::Plots);
}

void GraphPlot::SetStyle(LineStyle style)
{
    style_ = style;
    owner_->Notify(Prop::Plots);
}

void GraphPlot::SetLineColor(Color c)
{
    color_ = c;
    owner_->Notify(Prop::Plots);
}

void GraphPlot::SetVisible(bool on)
{
    visible_ = on;
    owner_->Notify(Prop::Plots);
}

// Turns the points into lines to draw; fewer than two points give none. Any style other than Line
// is drawn as steps.
std::vector<GraphSegment> GraphPlot::Segments() const
{
    std::vector<GraphSegment> out;
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const GraphPoint& a = points_[i - 1];
        const GraphPoint& b = points_[i];
        if (style_ == LineStyle::Line) {
            out.push_back({a, b});
            continue;
        }
        // The step rises at the old X and then runs level at the new Y: (0,1) to (2,5) gives
        // (0,1)-(0,5) and (0,5)-(2,5). Equal Y values need no upright, so it is left out.
        if (a.y != b.y)
            out.push_back({{a.x, a.y}, {a.x, b.y}});
        out.push_back({{a.x, b.y}, {b.x, b.y}});
    }
    return out;
}

// ---------------------------------------------------------------- cursors and annotations

void GraphCursor::SetXPosition(double x) { SetPosition(x, y_); }
void GraphCursor::SetYPosition(double y) { SetPosition(x_, y); }

// Both single-coordinate setters come through here. OnCursorChange isn't raised, which lets
// UserDragTo apply a handler's correction without calling the handler again.
void GraphCursor::SetPosition(double x, double y)
{
    x_ = x;
    y_ = y;
    owner_->Notify(Prop::Cursors);
}

void GraphCursor::SetColor(Color c)
{
    color_ = c;
    owner_->Notify(Prop::Cursors);
}

void GraphCursor::SetFirstStyle(int code)
{
    firstStyle_ = code;
    owner_->Notify(Prop::Cursors);
}

void GraphCursor::SetSecondStyle(int code)
{
    secondStyle_ = code;
    owner_->Notify(Prop::Cursors);
}

void GraphAnnotation::SetCaption(std::string caption)
{
    caption_ = std::move(caption);
    owner_->Notify(Prop::Annotations);
}

void GraphAnnotation::SetPosition(double x, double y)
{
    x_ = x;
    y_ = y;
    owner_->Notify(Prop::Annotations);
}

void GraphAnnotation::SetFontSize(double points)
{
    if (points <= 0)
        throw std::invalid_argument("annotation font size must be positive");
    fontSize_ = points;
    owner_->Notify(Prop::Annotations);
}

void GraphAnnotation::SetTextColor(Color c)
{
    color_ = c;
    owner_->Notify(Prop::Annotations);
}

// ---------------------------------------------------------------- graph

Graph::Graph(Window& parent, std::string name, Control* container) : Control(parent, std::move(name), container)
{
    SetBackColorSilently(syscolor::ButtonFace);
    SetForeColorSilently(0xFFFFFF);
}

Graph::Axis& Graph::AxisAt(int axis)
{
    if (axis < 1 || axis > 2)
        throw std::out_of_range(Name() + ": axis " + std::to_string(axis) + " (1 = X, 2 = Y)");
    // Callers count axes from 1 and the array from 0. The getters and setters for a single axis
    // all come through here, so they share the range check.
    return axes_[axis - 1];
}

// Borrows the other overload to avoid a second copy of the check; that one modifies nothing, so
// casting const away has no effect on the object.
const Graph::Axis& Graph::AxisAt(int axis) const { return const_cast<Graph*>(this)->AxisAt(axis); }

double Graph::AxisMinimum(int axis) const { return AxisAt(axis).minimum; }
double Graph::AxisMaximum(int axis) const { return AxisAt(axis).maximum; }

void Graph::SetAxisMinimum(int axis, double v)
{
    AxisAt(axis).minimum = v;
    Notify(Prop::Axes);
}

void Graph::SetAxisMaximum(int axis, double v)
{
    AxisAt(axis).maximum = v;
    Notify(Prop::Axes);
}

// Stores both ends before the single notification, so the peer doesn't redraw with one new end and
// one old.
void Graph::SetAxisRange(int axis, double minimum, double maximum)
{
    Axis& a = AxisAt(axis);
    a.minimum = minimum;
    a.maximum = maximum;
    Notify(Prop::Axes);
}

const std::string& Graph::AxisCaption(int axis) const { return AxisAt(axis).caption; }

void Graph::SetAxisCaption(int axis, std::string caption)
{
    AxisAt(axis).caption = std::move(caption);
    Notify(Prop::Axes);
}

// Asking for a plot creates it and those before it: Plot(3) on an empty graph makes three and
// notifies once. Plots are held by pointer, so a reference returned earlier stays valid when the
// list grows.
GraphPlot& Graph::Plot(int index)
{
    if (index < 1)
        throw std::out_of_range(Name() + ": plot " + std::to_string(index));
    bool grew = false;
    while (PlotCount() < index) {
        plots_.push_back(std::make_unique<GraphPlot>(*this));
        grew = true;
    }
    if (grew)
        Notify(Prop::Plots);
    return *plots_[static_cast<std::size_t>(index - 1)];
}

void Graph::ClearData()
{
    // Empties the plots but keeps them with their styles and colours. The peer is told once for
    // each plot.
    for (auto& p : plots_)
        p->ClearData();
}

void Graph::SetPlotAreaColor(Color c)
{
    plotArea_ = c;
    Notify(Prop::BackColor);
}

void Graph::SetGridLineColor(Color c)
{
    gridLine_ = c;
    Notify(Prop::BackColor);
}

void Graph::SetTrackMode(TrackMode mode)
{
    mode_ = mode;
    // Leaving cursor mode drops a drag in progress without raising OnInteractionEnd; a later
    // UserEndDrag then returns false.
    if (mode_ != TrackMode::DragCursors)
        dragging_ = 0;
    Notify(Prop::TrackMode);
}

bool Graph::UserBeginDrag(int cursorIndex)
{
    if (mode_ != TrackMode::DragCursors || !cursors_.Exists(cursorIndex) || !AcceptsInput())
        return false;
    dragging_ = cursorIndex;
    return true;
}

bool Graph::UserDragTo(double x, double y)
{
    // The cursor is looked up again on each move because it may have been removed since the drag
    // began.
    if (dragging_ == 0 || !cursors_.Exists(dragging_))
        return false;
    // Copied because the handler can end the drag and reset dragging_, while the correction below
    // still needs the index.
    const int index = dragging_;
    cursors_.Item(index).SetPosition(x, y);
    if (OnCursorChange) {
        // The handler gets its own pair of coordinates, and if these differ afterwards, the cursor
        // moves there. This is how a handler can hold a cursor to a grid or a limit.
        double nx = x, ny = y;
        Raise(OnCursorChange, index, nx, ny);
        // The handler may have rebuilt the cursors; the same index still names the dragged one.
        if (cursors_.Exists(index) && (nx != x || ny != y))
            cursors_.Item(index).SetPosition(nx, ny);
    }
    return true;
}

bool Graph::UserEndDrag()
{
    if (dragging_ == 0)
        return false;
    // Cleared before the event, so a handler already sees the drag as finished and may start
    // another.
    dragging_ = 0;
    Raise(OnInteractionEnd);
    return true;
}

// Plays a whole drag. An empty path still begins and ends one, so OnInteractionEnd is raised. If a
// handler cancels the drag on the way, the loop stops and the result is false.
bool Graph::UserDragCursor(int cursorIndex, const std::vector<GraphPoint>& path)
{
    if (!UserBeginDrag(cursorIndex))
        return false;
    for (const GraphPoint& p : path)
        if (!UserDragTo(p.x, p.y))
            break;
    return UserEndDrag();
}

bool Graph::UserZoom(GraphPoint corner1, GraphPoint corner2)
{
    if (mode_ != TrackMode::ZoomRect || !AcceptsInput())
        return false;
    // A rectangle without width or height would give an axis an empty range, so it is ignored and
    // no event is raised.
    if (corner1.x == corner2.x || corner1.y == corner2.y)
        return false;
    // The corners may come in any order: (5,1) and (2,4) give X from 2 to 5 and Y from 1 to 4.
    axes_[0].minimum = std::min(corner1.x, corner2.x);
    axes_[0].maximum = std::max(corner1.x, corner2.x);
    axes_[1].minimum = std::min(corner1.y, corner2.y);
    axes_[1].maximum = std::max(corner1.y, corner2.y);
    Notify(Prop::Axes);
    Raise(OnInteractionEnd);
    return true;
}

}  // namespace ui
