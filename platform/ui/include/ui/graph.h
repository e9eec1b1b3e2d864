#pragma once
// The graph control: two axes (1 = X, 2 = Y) with Minimum and Maximum, numbered plots
// (1-based, made on first use) of Y values with a start and an increment or of Y against X,
// cursors and annotations (1-based lists), colours and a track mode for the user's mouse.
//
// Step plots draw the staircase of time-slot values: the segment from x(i-1) to x(i) lies at
// height y(i), joined by vertical steps.
//
// The user's mouse (or a test) goes through the User... entry points: in DragCursors mode a
// cursor drag raises OnCursorChange for every position and OnInteractionEnd when it ends; in
// ZoomRect mode a rectangle sets both axis ranges and raises OnInteractionEnd.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/control.h"

namespace ui {

class Graph;

struct GraphPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
};

struct GraphSegment {
    GraphPoint from;
    GraphPoint to;
    friend bool operator==(const GraphSegment&, const GraphSegment&) = default;
};

enum class LineStyle { Line, Step };

class GraphPlot {
public:
    explicit GraphPlot(Graph& owner) : owner_(&owner) {}
    // Points (start + i * increment, values[i]).
    void PlotY(const std::vector<double>& values, double start = 0, double increment = 1);
    // Points (x[i], y[i]); sizes must agree (std::invalid_argument).
    void PlotXvsY(const std::vector<double>& x, const std::vector<double>& y);
    void ClearData();
    const std::vector<GraphPoint>& Points() const { return points_; }
    LineStyle Style() const { return style_; }
    void SetStyle(LineStyle style);
    Color LineColor() const { return color_; }
    void SetLineColor(Color c);
    bool Visible() const { return visible_; }
    void SetVisible(bool on);
    // The line as drawn: straight segments between the points, or for a step plot the
    // horizontal segment from x(i-1) to x(i) at y(i) with a vertical step from y(i-1) to y(i)
    // at x(i-1) where they differ.
    std::vector<GraphSegment> Segments() const;

private:
    Graph* owner_;
    std::vector<GraphPoint> points_;
    LineStyle style_ = LineStyle::Line;
    Color color_ = 0x00FFFF;
    bool visible_ = true;
};

class GraphCursor {
public:
    explicit GraphCursor(Graph& owner) : owner_(&owner) {}
    double XPosition() const { return x_; }
    double YPosition() const { return y_; }
    void SetXPosition(double x);
    void SetYPosition(double y);
    void SetPosition(double x, double y);
    Color CursorColor() const { return color_; }
    void SetColor(Color c);
    // Two style codes the programs choose (such as a crosshair shape and a point shape); kept
    // and handed to the shell as they are.
    int FirstStyle() const { return firstStyle_; }
    void SetFirstStyle(int code);
    int SecondStyle() const { return secondStyle_; }
    void SetSecondStyle(int code);

private:
    Graph* owner_;
    double x_ = 0, y_ = 0;
    Color color_ = 0xFFFFFF;
    int firstStyle_ = 0;
    int secondStyle_ = 0;
};

class GraphAnnotation {
public:
    explicit GraphAnnotation(Graph& owner) : owner_(&owner) {}
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);
    double X() const { return x_; }
    double Y() const { return y_; }
    void SetPosition(double x, double y);
    double FontSize() const { return fontSize_; }
    void SetFontSize(double points);
    Color TextColor() const { return color_; }
    void SetTextColor(Color c);

private:
    Graph* owner_;
    std::string caption_;
    double x_ = 0, y_ = 0;
    double fontSize_ = 8.25;
    Color color_ = 0xFFFFFF;
};

// A 1-based list of cursors or annotations. References stay valid until that item is removed.
template <class T>
class GraphList {
public:
    explicit GraphList(Graph& owner, Prop prop) : owner_(&owner), prop_(prop) {}
    // Appends a new item; returns it (its index is Count()).
    T& Add();
    void Remove(int index);  // std::out_of_range for a missing item
    void RemoveAll();
    int Count() const { return static_cast<int>(items_.size()); }
    T& Item(int index) const;
    bool Exists(int index) const { return index >= 1 && index <= Count(); }

private:
    Graph* owner_;
    Prop prop_;
    std::vector<std::unique_ptr<T>> items_;
};

enum class TrackMode {
    None,         // the mouse does nothing
    DragCursors,  // cursors can be dragged
    ZoomRect,     // a rectangle drawn with the mouse sets the axis ranges
};

class Graph : public Control {
public:
    Graph(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::Graph; }

    // Axis 1 is X, axis 2 is Y; other numbers throw std::out_of_range.
    double AxisMinimum(int axis) const;
    double AxisMaximum(int axis) const;
    void SetAxisMinimum(int axis, double v);
    void SetAxisMaximum(int axis, double v);
    void SetAxisRange(int axis, double minimum, double maximum);
    const std::string& AxisCaption(int axis) const;
    void SetAxisCaption(int axis, std::string caption);

    // Plot index (1-based); missing plots up to index are made.
    GraphPlot& Plot(int index);
    int PlotCount() const { return static_cast<int>(plots_.size()); }
    // Plot 1's convenience calls.
    void PlotY(const std::vector<double>& values, double start = 0, double increment = 1) { Plot(1).PlotY(values, start, increment); }
    void PlotXvsY(const std::vector<double>& x, const std::vector<double>& y) { Plot(1).PlotXvsY(x, y); }
    void ClearData();

    GraphList<GraphCursor>& Cursors() { return cursors_; }
    const GraphList<GraphCursor>& Cursors() const { return cursors_; }
    GraphList<GraphAnnotation>& Annotations() { return annotations_; }
    const GraphList<GraphAnnotation>& Annotations() const { return annotations_; }

    Color PlotAreaColor() const { return plotArea_; }
    void SetPlotAreaColor(Color c);
    Color GridLineColor() const { return gridLine_; }
    void SetGridLineColor(Color c);

    TrackMode Mode() const { return mode_; }
    void SetTrackMode(TrackMode mode);

    // Cursor index being dragged, and its new position; the handler may change x and y,
    // and the cursor takes the values it leaves there.
    std::function<void(int cursorIndex, double& x, double& y)> OnCursorChange;
    // The user's interaction (a drag or a zoom rectangle) ended.
    std::function<void()> OnInteractionEnd;

    // ---- the user's mouse ----
    // Starts dragging cursor index; refused outside DragCursors mode or for a missing cursor.
    bool UserBeginDrag(int cursorIndex);
    // Moves the dragged cursor; false when no drag runs or the cursor has gone.
    bool UserDragTo(double x, double y);
    // Ends the drag (OnInteractionEnd); false when none runs.
    bool UserEndDrag();
    // A whole drag through the given positions: begin, every position, end.
    bool UserDragCursor(int cursorIndex, const std::vector<GraphPoint>& path);
    // A zoom rectangle between two corners (any order): sets both axis ranges, then raises
    // OnInteractionEnd. Refused outside ZoomRect mode and for a rectangle without width or
    // height (a plain click).
    bool UserZoom(GraphPoint corner1, GraphPoint corner2);
    int DraggedCursor() const { return dragging_; }

private:
    struct Axis {
        double minimum = 0;
        double maximum = 10;
        std::string caption;
    };
    Axis& AxisAt(int axis);
    const Axis& AxisAt(int axis) const;

    Axis axes_[2];
    std::vector<std::unique_ptr<GraphPlot>> plots_;
    GraphList<GraphCursor> cursors_{*this, Prop::Cursors};
    GraphList<GraphAnnotation> annotations_{*this, Prop::Annotations};
    Color plotArea_ = 0x000000;
    Color gridLine_ = 0x808080;
    TrackMode mode_ = TrackMode::None;
    int dragging_ = 0;  // 0: no drag
};

template <class T>
T& GraphList<T>::Add()
{
    items_.push_back(std::make_unique<T>(*owner_));
    owner_->Notify(prop_);
    return *items_.back();
}

template <class T>
void GraphList<T>::Remove(int index)
{
    Item(index);
    items_.erase(items_.begin() + (index - 1));
    owner_->Notify(prop_);
}

template <class T>
void GraphList<T>::RemoveAll()
{
    items_.clear();
    owner_->Notify(prop_);
}

template <class T>
T& GraphList<T>::Item(int index) const
{
    if (!Exists(index))
        throw std::out_of_range("graph item " + std::to_string(index) + " of " + std::to_string(Count()));
    return *items_[static_cast<std::size_t>(index - 1)];
}

}  // namespace ui
