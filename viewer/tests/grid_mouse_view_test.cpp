// The formula grid and the status grid under the user's double clicks on the screen (offscreen
// Qt), with the program writing into the grids between the two clicks as a run does.

#include <QApplication>
#include <QInputDialog>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "view_fixture.h"

#include "controls/flex_grid_macros.h"
#include "settings/sentavo_global.h"
#include "windows/viewer_forms.h"

namespace {

using viewtest::Settle;
using viewtest::Sim;

class GridMouseViewTest : public viewtest::ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W83:101:Power A,QPX-W67:7:Diode B"), 0);
        sentavo::StartViewer();
        sentavo::MDIMain->SensSearch_Timer();
        Settle();
    }
    static QTableView* Table(const ui::Grid& grid) { return qobject_cast<QTableView*>(qtshell::ControlWidget(grid)); }
    static QPoint Centre(QTableView* t, int row, int col) { return t->visualRect(t->model()->index(row, col)).center(); }

    // A click on one cell, the program's update, then a double click (as Qt 6 delivers it: the
    // second press arrives as the double click alone) and its release on another.
    static void ClickThenDoubleClick(const ui::Grid& grid, int clickRow, int clickCol, int row, int col,
                                     const std::function<void()>& between)
    {
        QTableView* t = Table(grid);
        ASSERT_NE(t, nullptr);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, Centre(t, clickRow, clickCol));
        between();
        Settle();
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, Centre(t, row, col));
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, Centre(t, row, col));
        Settle();
    }

    // Answers the next input box once it shows: the answer typed and OK, or Cancel (no
    // answer). What it offered is kept.
    void AnswerInputBox(std::optional<QString> answer)
    {
        offered_.reset();
        answerer_.disconnect();
        QObject::connect(&answerer_, &QTimer::timeout, [this, answer] {
            QInputDialog* box = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QInputDialog*>(top); shown && shown->isVisible())
                    box = shown;
            if (box == nullptr)
                return;
            answerer_.stop();
            offered_ = box->labelText() + "|" + box->textValue();
            if (answer) {
                box->setTextValue(*answer);
                box->accept();
            } else {
                box->reject();
            }
        });
        answerer_.start(5);
    }
    QTimer answerer_;
    std::optional<QString> offered_;
};

TEST_F(GridMouseViewTest, AFormulaCellDoubleClickedAfterAnUpdateTakesTheTypedFormulaAndCancelKeepsIt)
{
    ui::Grid& calc = sentavo::MDIMain->CalcGrid;
    const auto runWritesResults = [&calc] {
        calc.SetTextMatrix(1, 2, "0.016");
        calc.SetTextMatrix(2, 2, "---");
    };
    // A formula cell: the box offers its formula; the typed one goes into that cell.
    AnswerInputBox(QStringLiteral("X1dB-X2dB"));
    ClickThenDoubleClick(calc, 1, 1, 1, 1, runWritesResults);
    ASSERT_TRUE(offered_.has_value()) << "no input box";
    EXPECT_EQ(*offered_, QStringLiteral("INPUT:|ABS(X1dB-X2dB)"));
    EXPECT_EQ(calc.TextMatrix(1, 1), "X1dB-X2dB");
    EXPECT_EQ(Table(calc)->model()->index(1, 1).data().toString(), QStringLiteral("X1dB-X2dB")) << "shown";

    // The name of another row, after a formula cell was clicked: that name is offered.
    AnswerInputBox(QStringLiteral("RATIO"));
    ClickThenDoubleClick(calc, 1, 1, 2, 0, runWritesResults);
    ASSERT_TRUE(offered_.has_value()) << "no input box";
    EXPECT_EQ(*offered_, QStringLiteral("INPUT:|SWR"));
    EXPECT_EQ(calc.TextMatrix(2, 0), "RATIO");
    EXPECT_EQ(calc.TextMatrix(1, 1), "X1dB-X2dB");

    // Cancel keeps the formula.
    AnswerInputBox(std::nullopt);
    ClickThenDoubleClick(calc, 2, 1, 2, 1, runWritesResults);
    ASSERT_TRUE(offered_.has_value()) << "no input box";
    EXPECT_EQ(calc.TextMatrix(2, 1), "(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))");
}

TEST_F(GridMouseViewTest, EveryDoubleClickOnASensorsCellTogglesItWhileReadingsArrive)
{
    ui::Grid& status = sentavo::StatusForm->ResultGrid;
    const bool before = sentavo::Sensors.at(1).Selected;
    int reading = 0;
    const auto readingArrives = [&status, &reading] {
        sentavo::FlexGridMacros::GridSetCell(status, 1, 2, std::to_string(++reading), ui::kAlignRightCenter, false,
                                             false);
    };
    for (int i = 1; i <= 4; ++i) {
        ClickThenDoubleClick(status, 2, 0, 2, 0, readingArrives);
        EXPECT_EQ(sentavo::Sensors.at(1).Selected, i % 2 == 1 ? !before : before) << "double click " << i;
        EXPECT_EQ(sentavo::CurrentSensor, 1);
    }
}

}  // namespace
