// Grids and graphs: a table view over the grid model, and a graph drawn with QPainter.

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peer_base.h"
#include "qtshell/color.h"
#include "qtshell/text.h"
#include "qtshell/widgets.h"
#include "ui/graph.h"
#include "ui/grid.h"

namespace qtshell::detail {

namespace {

using InputFn = std::function<bool(const std::function<void()>&)>;

// ---------------------------------------------------------------- grid

Qt::Alignment AlignmentOf(int code, const QString& text)
{
    if (code == ui::kAlignGeneral) {
        // Numbers to the right, text to the left.
        bool number = false;
        text.trimmed().toDouble(&number);
        return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    Qt::Alignment h = code / 3 == 0 ? Qt::AlignLeft : code / 3 == 1 ? Qt::AlignHCenter : Qt::AlignRight;
    Qt::Alignment v = code % 3 == 0 ? Qt::AlignTop : code % 3 == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
    return h | v;
}

// What the view last showed of one cell.
struct ShownCell {
    std::string text;
    ui::Grid::CellLook look;
    friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

class GridModel final : public QAbstractTableModel {
public:
    explicit GridModel(ui::Grid& grid) : grid_(grid) {}
    // Brings the view up to the grid. A reset drops Qt's pressed and current cell (and so a
    // click whose button is down while a run writes the grid): only a change of the row or
    // column count resets; other changes are told cell by cell, and only for the cells that
    // differ from what was shown.
    void Sync(bool allCells)
    {
        if (grid_.Rows() != rows_ || grid_.Cols() != cols_) {
            beginResetModel();
            rows_ = grid_.Rows();
            cols_ = grid_.Cols();
            shown_.clear();
            for (int r = 0; r < rows_; ++r)
                for (int c = 0; c < cols_; ++c)
                    shown_.push_back(Capture(r, c));
            endResetModel();
            return;
        }
        for (int r = 0; r < rows_; ++r) {
            int first = -1;  // a run of changed cells in this row is told at once
            for (int c = 0; c <= cols_; ++c) {
                bool changed = false;
                if (c < cols_) {
                    ShownCell now = Capture(r, c);
                    ShownCell& was = shown_[static_cast<std::size_t>(r * cols_ + c)];
                    changed = allCells || !(now == was);
                    if (changed)
                        was = std::move(now);
                }
                if (changed && first < 0)
                    first = c;
                if (!changed && first >= 0) {
                    emit dataChanged(index(r, first), index(r, c - 1));
                    first = -1;
                }
            }
        }
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : cols_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int r = index.row(), c = index.column();
        // The model may have changed since the last sync; it is read, never trusted.
        if (r < 0 || c < 0 || r >= grid_.Rows() || c >= grid_.Cols())
            return {};
        switch (role) {
        case Qt::DisplayRole: return FromCp1252Lines(grid_.TextMatrix(r, c));
        case Qt::BackgroundRole: return QBrush(ToQColor(grid_.Look(r, c).back));
        case Qt::ForegroundRole: return QBrush(ToQColor(grid_.Look(r, c).fore));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(grid_.Look(r, c).alignment, FromCp1252(grid_.TextMatrix(r, c))));
        case Qt::FontRole: {
            ui::Grid::CellLook look = grid_.Look(r, c);
            if (!look.bold && !look.italic)
                return {};
            QFont f = ToQFont(grid_.Font());
            f.setBold(f.bold() || look.bold);
            f.setItalic(f.italic() || look.italic);
            return f;
        }
        default: return {};
        }
    }

private:
    ShownCell Capture(int r, int c) const { return {grid_.TextMatrix(r, c), grid_.Look(r, c)}; }

    ui::Grid& grid_;
    int rows_ = 0;
    int cols_ = 0;
    std::vector<ShownCell> shown_;  // row by row
};

// The table widget. Qt's own view answers a double click only on the cell its press saw, and
// forgets that cell whenever its model resets; here every double click on a cell is one.
class GridView final : public QTableView {
public:
    std::function<void(const QModelIndex&)> onDoubleClick;
    // The release that ends a double click is no click of its own.
    bool EndingDoubleClick() const { return endingDouble_; }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        endingDouble_ = false;
        QTableView::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        endingDouble_ = true;
        const QModelIndex at = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && at.isValid() && onDoubleClick)
            onDoubleClick(at);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QTableView::mouseReleaseEvent(e);
        endingDouble_ = false;
    }

private:
    bool endingDouble_ = false;
};

// Header cells get their own grid line colour.
class GridDelegate final : public QStyledItemDelegate {
public:
    explicit GridDelegate(ui::Grid& grid) : grid_(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        p->fillRect(o.rect, index.data(Qt::BackgroundRole).value<QBrush>());
        QStyledItemDelegate::paint(p, o, index);
        if (index.row() < grid_.FixedRows() || index.column() < grid_.FixedCols()) {
            p->save();
            p->setPen(ToQColor(grid_.GridColorFixed()));
            p->drawLine(o.rect.topRight(), o.rect.bottomRight());
            p->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());
            p->restore();
        }
    }

private:
    ui::Grid& grid_;
};

class GridPeer final : public ControlPeerBase {
public:
    GridPeer(ui::Grid& grid, WindowPeerImpl& w) : ControlPeerBase(grid, w), grid_(grid), model_(grid), delegate_(grid)
    {
        auto* v = new GridView;
        v->horizontalHeader()->hide();
        v->verticalHeader()->hide();
        v->horizontalHeader()->setMinimumSectionSize(0);
        v->verticalHeader()->setMinimumSectionSize(0);
        v->setSelectionMode(QAbstractItemView::NoSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setWordWrap(false);
        v->setMouseTracking(true);
        v->setModel(&model_);
        v->setItemDelegate(&delegate_);
        QObject::connect(v, &QTableView::clicked, Ctx(), [this, v](const QModelIndex& i) {
            if (!v->EndingDoubleClick())
                Input([this, i] { grid_.UserClickCell(i.row(), i.column()); });
        });
        v->onDoubleClick = [this](const QModelIndex& i) {
            Input([this, i] { grid_.UserDblClickCell(i.row(), i.column()); });
        };
        QObject::connect(v, &QTableView::entered, Ctx(), [this](const QModelIndex& i) {
            if (i.row() != grid_.MouseRow() || i.column() != grid_.MouseCol())
                Input([this, i] { grid_.UserMouseMove(i.row(), i.column()); });
        });
        Attach(v);
    }
    ~GridPeer() override
    {
        if (widget_) {
            auto* v = static_cast<GridView*>(widget_.data());
            v->onDoubleClick = nullptr;
            v->setModel(nullptr);
            v->setItemDelegate(nullptr);
        }
        Release();
    }

protected:
    void Apply(ui::Prop what) override
    {
        if (what == ui::Prop::Cells || what == ui::Prop::BackColor || what == ui::Prop::ForeColor) {
            // A program fills a grid cell by cell: draw once when it is done.
            if (!pending_) {
                pending_ = true;
                QTimer::singleShot(0, Ctx(), [this] { Update(); });
            }
            return;
        }
        ApplyCommon(what);
        if (what == ui::Prop::Font) {
            fontChanged_ = true;  // bold and italic cells take the new font
            Schedule();
        }
    }

private:
    void Schedule() { Apply(ui::Prop::Cells); }
    void Update()
    {
        pending_ = false;
        if (!widget_)
            return;
        Syncing sync(syncing_);
        auto* v = static_cast<QTableView*>(widget_.data());
        // Fonts, header counts and header lines are drawn from the grid's own settings.
        const Frame frame{grid_.FixedRows(), grid_.FixedCols(), grid_.GridColorFixed()};
        const bool allCells = std::exchange(fontChanged_, false) || frame != frame_;
        frame_ = frame;
        model_.Sync(allCells);
        SyncSections(*v->horizontalHeader(), grid_.Cols(), [this](int c) { return grid_.ColWidth(c); });
        SyncSections(*v->verticalHeader(), grid_.Rows(), [this](int r) { return grid_.RowHeight(r); });
        SyncLook(*v);
        if (grid_.Row() < grid_.Rows() && grid_.Col() < grid_.Cols()) {
            const QModelIndex current = model_.index(grid_.Row(), grid_.Col());
            if (v->currentIndex() != current)
                v->setCurrentIndex(current);
        }
    }
    template <class SizeOf>
    static void SyncSections(QHeaderView& header, int count, SizeOf sizeOf)
    {
        for (int i = 0; i < count; ++i)
            if (header.sectionSize(i) != sizeOf(i))
                header.resizeSection(i, sizeOf(i));
    }
    // Setting a style sheet polishes the whole view again: only when the line colour changed.
    void SyncLook(QTableView& v)
    {
        QPalette p = v.palette();
        const QColor base = ToQColor(grid_.BackColorBkg()), text = ToQColor(grid_.ForeColor());
        if (p.color(QPalette::Base) != base || p.color(QPalette::Text) != text) {
            p.setColor(QPalette::Base, base);
            p.setColor(QPalette::Text, text);
            v.setPalette(p);
        }
        const QColor line = ToQColor(grid_.GridColor());
        if (!lineColor_ || *lineColor_ != line) {
            lineColor_ = line;
            v.setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(line.name()));
        }
    }
    ui::Grid& grid_;
    GridModel model_;
    GridDelegate delegate_;
    bool pending_ = false;
    bool fontChanged_ = false;
    std::optional<QColor> lineColor_;
    struct Frame {
        int fixedRows = -1, fixedCols = -1;
        ui::Color lines = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    } frame_;
};

// ---------------------------------------------------------------- graph

// Tick values for an axis: steps of 1, 2 or 5 times a power of ten, about five of them.
std::vector<double> Ticks(double lo, double hi)
{
    std::vector<double> out;
    double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span))
        return out;
    double raw = span / 5;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = raw / mag < 1.5 ? mag : raw / mag < 3.5 ? 2 * mag : raw / mag < 7.5 ? 5 * mag : 10 * mag;
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9 && out.size() < 50; v += step)
        out.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

// Labels outside the plot area sit on the back colour: a fore colour too close to it (white
// on a light face) gives way to black or white.
QColor Legible(const QColor& fore, const QColor& back)
{
    auto luma = [](const QColor& c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); };
    if (std::abs(luma(fore) - luma(back)) >= 0.35)
        return fore;
    return luma(back) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// A cursor's first style code picks its shape: 2 a vertical line (a time marker), 6 a
// horizontal one (a level marker), anything else the full cross.
enum class CursorShape { Cross, Vertical, Horizontal };
CursorShape ShapeOf(const ui::GraphCursor& c)
{
    switch (c.FirstStyle()) {
    case 2: return CursorShape::Vertical;
    case 6: return CursorShape::Horizontal;
    default: return CursorShape::Cross;
    }
}

// A cursor takes the mouse this many pixels either side of its line; lines closer together
// than kSamePixel lie on one pixel.
constexpr double kCursorReach = 6;
constexpr double kSamePixel = 0.5;

class GraphWidget final : public QWidget {
public:
    GraphWidget(ui::Graph& graph, InputFn input) : graph_(graph), input_(std::move(input))
    {
        setMouseTracking(false);
        setFocusPolicy(Qt::ClickFocus);
    }

    // The model and the peer are going; the widget only waits for its deletion.
    void Detach() { detached_ = true; }

    QRectF PlotRect() const
    {
        const bool xCap = !graph_.AxisCaption(1).empty();
        const bool yCap = !graph_.AxisCaption(2).empty();
        QFontMetrics fm(font());
        double left = 8 + fm.horizontalAdvance(QStringLiteral("-0.000e+00")) * 0.7 + (yCap ? fm.height() + 4 : 0);
        double bottom = fm.height() + 10 + (xCap ? fm.height() + 4 : 0);
        QRectF r(left, 8, width() - left - 14, height() - 8 - bottom);
        if (r.width() < 1)
            r.setWidth(1);
        if (r.height() < 1)
            r.setHeight(1);
        return r;
    }
    std::pair<double, double> Range(int axis) const
    {
        double lo = graph_.AxisMinimum(axis), hi = graph_.AxisMaximum(axis);
        if (!std::isfinite(lo) || !std::isfinite(hi) || hi == lo)
            return {std::isfinite(lo) ? lo : 0.0, (std::isfinite(lo) ? lo : 0.0) + 1};
        return {lo, hi};
    }
    QPointF ToPixel(ui::GraphPoint p) const
    {
        QRectF r = PlotRect();
        auto [x0, x1] = Range(1);
        auto [y0, y1] = Range(2);
        return {r.left() + (p.x - x0) / (x1 - x0) * r.width(), r.bottom() - (p.y - y0) / (y1 - y0) * r.height()};
    }
    ui::GraphPoint ToData(QPointF px) const
    {
        QRectF r = PlotRect();
        auto [x0, x1] = Range(1);
        auto [y0, y1] = Range(2);
        return {x0 + (px.x() - r.left()) / r.width() * (x1 - x0), y0 + (r.bottom() - px.y()) / r.height() * (y1 - y0)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (detached_)
            return;
        QPainter p(this);
        const QPalette& pal = QApplication::palette();
        p.fillRect(rect(), ToQColor(graph_.BackColor(), pal));
        const QRectF plot = PlotRect();
        p.fillRect(plot, ToQColor(graph_.PlotAreaColor(), pal));
        const QColor fore = Legible(ToQColor(graph_.ForeColor(), pal), ToQColor(graph_.BackColor(), pal));
        QFontMetrics fm(font());
        auto [x0, x1] = Range(1);
        auto [y0, y1] = Range(2);

        // Grid lines and tick labels.
        QPen gridPen(ToQColor(graph_.GridLineColor(), pal), 1, Qt::DotLine);
        for (double v : Ticks(std::min(x0, x1), std::max(x0, x1))) {
            double x = ToPixel({v, y0}).x();
            p.setPen(gridPen);
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            p.setPen(fore);
            QString s = QString::number(v, 'g', 6);
            p.drawText(QPointF(x - fm.horizontalAdvance(s) / 2.0, plot.bottom() + fm.ascent() + 4), s);
        }
        for (double v : Ticks(std::min(y0, y1), std::max(y0, y1))) {
            double y = ToPixel({x0, v}).y();
            p.setPen(gridPen);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            p.setPen(fore);
            QString s = QString::number(v, 'g', 6);
            p.drawText(QPointF(plot.left() - fm.horizontalAdvance(s) - 4, y + fm.ascent() / 2.0 - 1), s);
        }
        p.setPen(fore);
        p.drawRect(plot);
        if (!graph_.AxisCaption(1).empty()) {
            QString s = FromCp1252(graph_.AxisCaption(1));
            p.drawText(QPointF(plot.center().x() - fm.horizontalAdvance(s) / 2.0, height() - fm.descent() - 2), s);
        }
        if (!graph_.AxisCaption(2).empty()) {
            QString s = FromCp1252(graph_.AxisCaption(2));
            p.save();
            p.translate(fm.ascent() + 2, plot.center().y() + fm.horizontalAdvance(s) / 2.0);
            p.rotate(-90);
            p.drawText(QPointF(0, 0), s);
            p.restore();
        }

        p.save();
        p.setClipRect(plot);
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 1; i <= graph_.PlotCount(); ++i) {
            const ui::GraphPlot& plotData = graph_.Plot(i);
            if (!plotData.Visible())
                continue;
            p.setPen(QPen(ToQColor(plotData.LineColor(), pal), 1));
            for (const ui::GraphSegment& s : plotData.Segments())
                p.drawLine(ToPixel(s.from), ToPixel(s.to));
        }
        for (int i = 1; i <= graph_.Cursors().Count(); ++i) {
            const ui::GraphCursor& c = graph_.Cursors().Item(i);
            QPointF at = ToPixel({c.XPosition(), c.YPosition()});
            p.setPen(QPen(ToQColor(c.CursorColor(), pal), 1));
            const CursorShape shape = ShapeOf(c);
            if (shape != CursorShape::Horizontal)
                p.drawLine(QPointF(at.x(), plot.top()), QPointF(at.x(), plot.bottom()));
            if (shape != CursorShape::Vertical)
                p.drawLine(QPointF(plot.left(), at.y()), QPointF(plot.right(), at.y()));
            if (shape == CursorShape::Cross)
                p.drawRect(QRectF(at.x() - 3, at.y() - 3, 6, 6));
        }
        for (int i = 1; i <= graph_.Annotations().Count(); ++i) {
            const ui::GraphAnnotation& a = graph_.Annotations().Item(i);
            QFont f = font();
            if (a.FontSize() > 0)
                f.setPixelSize(FontPixels(a.FontSize()));
            p.setFont(f);
            p.setPen(ToQColor(a.TextColor(), pal));
            p.drawText(ToPixel({a.X(), a.Y()}), FromCp1252(a.Caption()));
        }
        p.restore();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (detached_ || e->button() != Qt::LeftButton)
            return;
        const QPointF at = e->position();
        if (graph_.Mode() == ui::TrackMode::DragCursors) {
            std::vector<int> under = CursorsAt(at);
            if (under.empty())
                return;
            bool began = false;
            if (input_([&] { began = graph_.UserBeginDrag(under.front()); }) && began) {
                dragging_ = true;
                lastSent_ = pressAt_ = at;
                heldFrom_ = CursorPixel(under.front());
                alsoUnder_.assign(under.begin() + 1, under.end());
            }
        } else if (graph_.Mode() == ui::TrackMode::ZoomRect && PlotRect().contains(at)) {
            zoomFrom_ = at;
            zooming_ = true;
            if (!band_)
                band_ = new QRubberBand(QRubberBand::Rectangle, this);
            band_->setGeometry(QRect(at.toPoint(), QSize()));
            band_->show();
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (detached_)
            return;
        const QPointF at = Clamp(e->position());
        if (dragging_) {
            SendDrag(at);
        } else if (zooming_ && band_) {
            band_->setGeometry(QRectF(zoomFrom_, at).normalized().toRect());
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (detached_ || e->button() != Qt::LeftButton)
            return;
        const QPointF at = Clamp(e->position());
        if (dragging_) {
            dragging_ = false;
            if (!SendDrag(at) || detached_)
                return;
            input_([&] { graph_.UserEndDrag(); });
        } else if (zooming_) {
            zooming_ = false;
            if (band_)
                band_->hide();
            ui::GraphPoint a = ToData(zoomFrom_), b = ToData(at);
            if (zoomFrom_.toPoint() != at.toPoint())
                input_([&] { graph_.UserZoom(a, b); });
        }
    }

private:
    // How far the point lies from the cursor's lines, and whether the cursor takes the mouse
    // there: a line within a few pixels, or the point of a full cross.
    std::optional<double> DistanceTo(int index, QPointF at) const
    {
        const QPointF p = CursorPixel(index);
        const CursorShape shape = ShapeOf(graph_.Cursors().Item(index));
        if (shape == CursorShape::Cross && std::hypot(p.x() - at.x(), p.y() - at.y()) < kCursorReach)
            return -1.0;  // on the cursor's point itself: before any line
        const double d = shape == CursorShape::Vertical     ? std::abs(p.x() - at.x())
                         : shape == CursorShape::Horizontal ? std::abs(p.y() - at.y())
                                                            : std::min(std::abs(p.x() - at.x()), std::abs(p.y() - at.y()));
        return d < kCursorReach ? std::optional<double>(d) : std::nullopt;
    }
    // The cursors nearest the point, in the program's order (several where their lines lie on
    // the same pixel); none when no line is within reach.
    std::vector<int> CursorsAt(QPointF at) const
    {
        std::vector<std::optional<double>> distances(static_cast<std::size_t>(graph_.Cursors().Count()));
        double best = kCursorReach;
        for (int i = 1; i <= graph_.Cursors().Count(); ++i) {
            distances[static_cast<std::size_t>(i - 1)] = DistanceTo(i, at);
            if (distances[static_cast<std::size_t>(i - 1)])
                best = std::min(best, *distances[static_cast<std::size_t>(i - 1)]);
        }
        std::vector<int> nearest;
        for (int i = 1; i <= graph_.Cursors().Count(); ++i)
            if (const auto& d = distances[static_cast<std::size_t>(i - 1)]; d && *d <= best + kSamePixel)
                nearest.push_back(i);
        return nearest;
    }
    QPointF CursorPixel(int index) const
    {
        const ui::GraphCursor& c = graph_.Cursors().Item(index);
        return ToPixel({c.XPosition(), c.YPosition()});
    }
    // Whether the dragged cursor follows the mouse: unknown until the mouse has moved the way
    // the cursor can move; held when the program keeps it where the press found it.
    enum class Following { NotYet, Follows, Held };
    Following FollowingOf(int index, QPointF mouse) const
    {
        const CursorShape shape = ShapeOf(graph_.Cursors().Item(index));
        const bool alongX = shape != CursorShape::Horizontal, alongY = shape != CursorShape::Vertical;
        const bool mouseMoved = (alongX && std::abs(mouse.x() - pressAt_.x()) >= 1) ||
                                (alongY && std::abs(mouse.y() - pressAt_.y()) >= 1);
        if (!mouseMoved)
            return Following::NotYet;
        const QPointF now = CursorPixel(index);
        const bool cursorMoved = (alongX && std::abs(now.x() - heldFrom_.x()) > kSamePixel) ||
                                 (alongY && std::abs(now.y() - heldFrom_.y()) > kSamePixel);
        return cursorMoved ? Following::Follows : Following::Held;
    }
    QPointF Clamp(QPointF at) const
    {
        QRectF r = PlotRect();
        return {std::clamp(at.x(), r.left(), r.right()), std::clamp(at.y(), r.top(), r.bottom())};
    }
    bool SendDrag(QPointF at)
    {
        if (detached_)
            return false;
        if (at == lastSent_)
            return true;
        lastSent_ = at;
        ui::GraphPoint d = ToData(at);
        if (!input_([&] { graph_.UserDragTo(d.x, d.y); }))
            return false;
        // Cursors on one pixel: the first the program lets go where the mouse goes takes the
        // drag (an exclusion marker kept inside its slot gives way to the slot boundary under it).
        while (!alsoUnder_.empty() && !detached_) {
            const int index = graph_.DraggedCursor();
            const Following f = graph_.Cursors().Exists(index) ? FollowingOf(index, at) : Following::Follows;
            if (f == Following::NotYet)
                break;
            if (f == Following::Follows) {
                alsoUnder_.clear();  // the drag is this cursor's from now on
                break;
            }
            const int next = alsoUnder_.front();
            alsoUnder_.erase(alsoUnder_.begin());
            if (!graph_.Cursors().Exists(next))
                continue;
            heldFrom_ = CursorPixel(next);
            bool moved = false;
            if (!input_([&] { moved = graph_.UserBeginDrag(next) && graph_.UserDragTo(d.x, d.y); }))
                return false;
            if (!moved)
                break;
        }
        return true;
    }

    ui::Graph& graph_;
    InputFn input_;
    bool detached_ = false;
    bool dragging_ = false;
    bool zooming_ = false;
    QPointF lastSent_;
    QPointF pressAt_;
    QPointF heldFrom_;            // where the dragged cursor was drawn when it took the drag
    std::vector<int> alsoUnder_;  // the other cursors the press found on the same pixel
    QPointF zoomFrom_;
    QPointer<QRubberBand> band_;
};

class GraphPeer final : public ControlPeerBase {
public:
    GraphPeer(ui::Graph& graph, WindowPeerImpl& w) : ControlPeerBase(graph, w), graph_(graph)
    {
        Attach(new GraphWidget(graph, [this](const std::function<void()>& call) { return Input(call); }));
    }
    ~GraphPeer() override
    {
        if (View())
            View()->Detach();
    }
    GraphWidget* View() const { return static_cast<GraphWidget*>(widget_.data()); }

protected:
    void Apply(ui::Prop what) override
    {
        switch (what) {
        case ui::Prop::Axes:
        case ui::Prop::Plots:
        case ui::Prop::Cursors:
        case ui::Prop::Annotations:
        case ui::Prop::BackColor:
        case ui::Prop::ForeColor: widget_->update(); break;
        case ui::Prop::TrackMode:
            if (graph_.Mode() == ui::TrackMode::ZoomRect)
                widget_->setCursor(Qt::CrossCursor);
            else
                widget_->unsetCursor();
            break;
        default: ApplyCommon(what);
        }
    }

private:
    ui::Graph& graph_;
};

}  // namespace

std::unique_ptr<ui::ControlPeer> MakeGridPeer(ui::Control& control, WindowPeerImpl& window)
{
    return std::make_unique<GridPeer>(static_cast<ui::Grid&>(control), window);
}

std::unique_ptr<ui::ControlPeer> MakeGraphPeer(ui::Control& control, WindowPeerImpl& window)
{
    return std::make_unique<GraphPeer>(static_cast<ui::Graph&>(control), window);
}

}  // namespace qtshell::detail

namespace qtshell {

QPointF GraphToWidget(const ui::Graph& graph, ui::GraphPoint point)
{
    auto* peer = dynamic_cast<detail::GraphPeer*>(graph.Peer());
    return peer && peer->View() ? peer->View()->ToPixel(point) : QPointF();
}

}  // namespace qtshell
