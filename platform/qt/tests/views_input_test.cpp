// Grid and graph peers under the user's mouse while the program keeps updating them: double
// clicks across a grid update, what an update tells Qt, and cursor drags across trace updates.

#include <QSignalSpy>
#include <QTableView>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../demo/all_kinds.h"
#include "qt_fixture.h"
#include "ui/graph.h"
#include "ui/grid.h"

namespace {

using qttest::ShellTest;

// Counts the style changes a widget goes through (a style sheet set again polishes it anew).
class StyleChanges : public QObject {
public:
    explicit StyleChanges(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::StyleChange ? 1 : 0;
        return false;
    }
};

class GridInputTest : public ShellTest {
protected:
    void SetUp() override
    {
        w = std::make_unique<qtdemo::AllKinds>();
        w->grid.OnDblClick = [this] {
            w->Log("grid DblClick " + std::to_string(w->grid.Row()) + "," + std::to_string(w->grid.Col()));
        };
        w->Show();
        Settle();
        table = qobject_cast<QTableView*>(qtshell::ControlWidget(w->grid));
        ASSERT_NE(table, nullptr);
        w->log.clear();
    }
    void TearDown() override
    {
        w.reset();
        Settle();
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    QPoint CellCentre(int row, int col) const { return table->visualRect(table->model()->index(row, col)).center(); }
    // A double click as Qt 6 delivers it to a widget: press and release, then the second press
    // arrives as the double click alone, then its release. The program may update the grid
    // between the two clicks.
    void DoubleClick(int row, int col, const std::function<void()>& between)
    {
        QWidget* port = table->viewport();
        QTest::mouseClick(port, Qt::LeftButton, {}, CellCentre(row, col));
        between();
        Settle();
        QTest::mouseDClick(port, Qt::LeftButton, {}, CellCentre(row, col));
        QTest::mouseRelease(port, Qt::LeftButton, {}, CellCentre(row, col));
        Settle();
    }
    // The user's mouse as the window system hands it to Qt: Qt itself tells the second press
    // for a double click, by its time and place, and gives the widget the double click alone.
    void WindowMouse(QEvent::Type type, int row, int col, int atMs)
    {
        QWidget* top = table->window();
        const QPoint at = table->viewport()->mapTo(top, CellCentre(row, col));
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(top->windowHandle(), at, top->mapToGlobal(at), held, Qt::LeftButton, type,
                            Qt::NoModifier, atMs);
    }
    std::unique_ptr<qtdemo::AllKinds> w;
    QTableView* table = nullptr;
};

TEST_F(GridInputTest, EveryDoubleClickReachesTheProgramWithTheCellUnderTheMouseAsTheCurrentOne)
{
    struct Case {
        const char* what;
        int row, col;
        std::function<void(qtdemo::AllKinds&)> between;
        std::vector<std::string> log;
    } cases[] = {
        // The first click itself moves the current cell: an update follows at once.
        {"a cell, nothing else between", 2, 1, [](qtdemo::AllKinds&) {}, {"grid Click 2,1", "grid DblClick 2,1"}},
        {"a cell while the program writes another", 3, 2,
         [](qtdemo::AllKinds& k) { k.grid.SetTextMatrix(1, 2, "12.5 /s"); }, {"grid Click 3,2", "grid DblClick 3,2"}},
        // A header cell is no current cell for a click; the double click makes it one.
        {"a header cell while the program colours another", 2, 0,
         [](qtdemo::AllKinds& k) {
             k.grid.SetRow(3);
             k.grid.SetCol(0);
             k.grid.SetCellBackColor(ui::RGB(0, 255, 0));
             k.grid.SetRow(1);
             k.grid.SetCol(1);
         },
         {"grid Click 1,1", "grid DblClick 2,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->grid.SetRow(1);
        w->grid.SetCol(1);
        Settle();
        w->log.clear();
        DoubleClick(c.row, c.col, [&] { c.between(*w); });
        EXPECT_EQ(w->log, c.log) << "one Click, one DblClick, no Click from the second release";
        EXPECT_EQ(w->grid.MouseRow(), c.row);
    }
}

// A run writes into the grid every cycle, also while the button is down: each click, and the
// double click, still reach the program on the cell under the mouse.
TEST_F(GridInputTest, ADoubleClickWhileTheProgramWritesTheGridUnderTheHeldButtonIsAClickAndADoubleClick)
{
    ASSERT_NE(table->window()->windowHandle(), nullptr);
    // Far from any earlier press of this program: the first press is no double click.
    static int clockMs = 1'000'000'000;
    clockMs += 1'000'000;
    int cycle = 0;
    const auto cycleWrites = [&] {
        w->grid.SetTextMatrix(1, 2, std::to_string(++cycle) + " /s");
        Settle();
    };
    w->grid.SetRow(1);
    w->grid.SetCol(1);
    Settle();
    w->log.clear();
    const QEvent::Type press = QEvent::MouseButtonPress, release = QEvent::MouseButtonRelease;
    const std::pair<QEvent::Type, int> clicks[] = {{press, 0}, {release, 80}, {press, 200}, {release, 280}};
    for (const auto& [type, ms] : clicks) {
        WindowMouse(type, 3, 2, clockMs + ms);
        cycleWrites();
    }
    EXPECT_EQ(w->log, (std::vector<std::string>{"grid Click 3,2", "grid DblClick 3,2"}));
    EXPECT_EQ(w->grid.MouseRow(), 3);
    EXPECT_EQ(cycle, 4);
}

TEST_F(GridInputTest, ADoubleClickSurvivesARowCountChangeBetweenTheClicks)
{
    DoubleClick(1, 2, [this] { w->grid.SetRows(6); });
    EXPECT_EQ(w->log, (std::vector<std::string>{"grid Click 1,2", "grid DblClick 1,2"}));
}

TEST_F(GridInputTest, AnUpdateTellsQtOnlyTheCellsThatChangedAndSetsTheLookOnlyWhenItChanged)
{
    QAbstractItemModel* model = table->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    StyleChanges styles(table);
    const QModelIndex current = table->currentIndex();

    // A measurement cycle: two cells get new texts, one its colour, one the text it had.
    w->grid.SetTextMatrix(1, 1, "0.25");
    w->grid.SetTextMatrix(1, 2, "-6.02");
    w->grid.SetTextMatrix(3, 1, "r3c1");
    w->grid.SetRow(3);
    w->grid.SetCol(2);
    w->grid.SetCellBackColor(ui::RGB(255, 255, 0));
    w->grid.SetRow(1);
    w->grid.SetCol(1);
    Settle();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(styles.count, 0) << "no style sheet set again";
    std::vector<std::pair<QModelIndex, QModelIndex>> told;
    for (const QList<QVariant>& args : changes)
        told.emplace_back(args[0].toModelIndex(), args[1].toModelIndex());
    const std::vector<std::pair<QModelIndex, QModelIndex>> want = {
        {model->index(1, 1), model->index(1, 2)},  // one run of a row
        {model->index(3, 2), model->index(3, 2)},
    };
    EXPECT_EQ(told, want);
    EXPECT_EQ(table->currentIndex(), current) << "Qt's current cell kept";

    // Nothing changed: nothing told.
    changes.clear();
    w->grid.SetTextMatrix(1, 1, "0.25");
    Settle();
    EXPECT_TRUE(changes.isEmpty());

    // A new line colour is a new look; a new row count a new table.
    w->grid.SetGridColor(ui::RGB(255, 0, 0));
    Settle();
    EXPECT_GE(styles.count, 1);
    EXPECT_EQ(resets.count(), 0);
    w->grid.SetRows(7);
    Settle();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model->rowCount(), 7);
}

}  // namespace

// ---------------------------------------------------------------- graph

// A scope-like program: every trace update plots a new trace, resets the time axis, and
// rebuilds the markers from the settings the drags edit; a drag moves its marker's setting.
class GraphInputTest : public ShellTest {
protected:
    void SetUp() override
    {
        w = std::make_unique<qtdemo::AllKinds>();
        w->graph.OnCursorChange = [this](int index, double& x, double& y) {
            moves.push_back({index, x, y});
            const int first = FirstBoundary();
            if (exclusionEnd && index == 2)
                exclusionEnd = std::clamp(x, boundaries.at(0), boundaries.at(1));  // kept inside slot 1
            else if (index >= first && static_cast<std::size_t>(index - first) < boundaries.size())
                boundaries[static_cast<std::size_t>(index - first)] = x;
            Rebuild();
        };
        Rebuild();
        w->Show();
        Settle();
        view = qtshell::ControlWidget(w->graph);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        w.reset();
        Settle();
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    // Cursor 1 has no role; then the end of slot 1's exclusion when there is one, and time
    // markers at the boundaries.
    int FirstBoundary() const { return exclusionEnd ? 3 : 2; }
    void Rebuild()
    {
        ui::Graph& g = w->graph;
        while (g.Cursors().Count() > 1)
            g.Cursors().Remove(g.Cursors().Count());
        if (exclusionEnd) {
            ui::GraphCursor& c = g.Cursors().Add();
            c.SetFirstStyle(2);
            c.SetColor(ui::RGB(255, 255, 0));
            c.SetPosition(*exclusionEnd, 5);
        }
        for (double x : boundaries) {
            ui::GraphCursor& c = g.Cursors().Add();
            c.SetFirstStyle(2);
            c.SetColor(ui::RGB(255, 0, 0));
            c.SetPosition(x, 5);
        }
    }
    void TraceUpdate()
    {
        ++traces;
        std::vector<double> trace(50);
        for (std::size_t i = 0; i < trace.size(); ++i)
            trace[i] = 40 + 10 * std::sin(static_cast<double>(i + traces));
        w->graph.PlotY(trace, 0, 0.2);
        w->graph.SetAxisRange(1, 0, 10);
        w->graph.SetTrackMode(ui::TrackMode::DragCursors);
        Rebuild();
        w->graph.Refresh();
        Settle();
    }
    QPointF At(double x) const { return qtshell::GraphToWidget(w->graph, {x, 50}); }
    double XTolerance() const { return 1.0 / std::abs(At(1).x() - At(0).x()) + 1e-9; }

    struct Move {
        int index;
        double x, y;
    };
    std::unique_ptr<qtdemo::AllKinds> w;
    QWidget* view = nullptr;
    std::vector<double> boundaries{2, 4, 6};
    std::optional<double> exclusionEnd;
    std::vector<Move> moves;
    int traces = 0;
};

TEST_F(GraphInputTest, ADragInProgressSurvivesTraceUpdatesAndTheProgramSeesEveryMove)
{
    // The marker at 4 goes to 7 in six steps, a trace update after the press, after every
    // step, and one while the mouse rests before the release.
    w->log.clear();
    Mouse(view, QEvent::MouseButtonPress, At(4), Qt::LeftButton);
    TraceUpdate();
    for (int i = 1; i <= 6; ++i) {
        Mouse(view, QEvent::MouseMove, At(4 + 0.5 * i), Qt::LeftButton);
        TraceUpdate();
        // What is drawn is where the mouse is.
        EXPECT_NEAR(w->graph.Cursors().Item(3).XPosition(), 4 + 0.5 * i, XTolerance()) << "step " << i;
    }
    TraceUpdate();
    Mouse(view, QEvent::MouseButtonRelease, At(7), Qt::NoButton);
    Settle();

    ASSERT_EQ(moves.size(), 6u) << "one move per step; the release at the last place adds none";
    for (std::size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].index, 3);
        EXPECT_NEAR(moves[i].x, 4 + 0.5 * static_cast<double>(i + 1), XTolerance());
    }
    EXPECT_NEAR(boundaries[1], 7, XTolerance());
    EXPECT_EQ(w->log, (std::vector<std::string>{"graph End"}));
    EXPECT_EQ(w->graph.DraggedCursor(), 0);

    // After further traces the marker stays where it was left.
    TraceUpdate();
    EXPECT_NEAR(w->graph.Cursors().Item(3).XPosition(), 7, XTolerance());
}

TEST_F(GraphInputTest, ADragWhoseMarkerARedrawTookAwayStillEndsForTheProgram)
{
    w->log.clear();
    Mouse(view, QEvent::MouseButtonPress, At(6), Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, At(6.5), Qt::LeftButton);
    // The markers are switched off while the mouse is held.
    boundaries.clear();
    TraceUpdate();
    Mouse(view, QEvent::MouseMove, At(7), Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, At(7.5), Qt::NoButton);
    Settle();
    EXPECT_EQ(moves.size(), 1u) << "no move for a marker that is gone";
    EXPECT_EQ(w->log, (std::vector<std::string>{"graph End"}));
    EXPECT_EQ(w->graph.DraggedCursor(), 0) << "no drag left running";
}

TEST_F(GraphInputTest, OfTwoMarkersOnOnePixelTheOneTheProgramLetsGoWhereTheMouseGoesTakesTheDrag)
{
    // The exclusion's end lies on the end of its slot (4), before the boundary in the
    // program's order, while traces keep arriving.
    struct Case {
        const char* what;
        double to;
        double exclusionEnd, boundary;  // afterwards
    } cases[] = {
        {"outwards: the exclusion cannot leave its slot, the boundary moves", 5, 4, 5},
        {"inwards: the exclusion may go there and moves", 3, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boundaries = {2, 4, 6};
        exclusionEnd = 4;
        TraceUpdate();
        moves.clear();
        w->log.clear();
        Mouse(view, QEvent::MouseButtonPress, At(4), Qt::LeftButton);
        TraceUpdate();
        for (int i = 1; i <= 4; ++i) {
            Mouse(view, QEvent::MouseMove, At(4 + (c.to - 4) * i / 4), Qt::LeftButton);
            TraceUpdate();
        }
        Mouse(view, QEvent::MouseButtonRelease, At(c.to), Qt::NoButton);
        Settle();
        EXPECT_NEAR(*exclusionEnd, c.exclusionEnd, XTolerance());
        EXPECT_NEAR(boundaries[1], c.boundary, XTolerance());
        EXPECT_NEAR(w->graph.Cursors().Item(4).XPosition(), c.boundary, XTolerance()) << "drawn where it is";
        EXPECT_EQ(w->log, (std::vector<std::string>{"graph End"})) << "one drag, one end";
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.back().index, c.boundary == 4 ? 2 : 4);
    }
    exclusionEnd.reset();
    TraceUpdate();
}

