// Texts the viewer writes into its grids and labels are shown whole on the screen (offscreen Qt):
// the longest value of each grid column and label, in the font its widget really has, fits the
// width the window design gives in twips.

#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <string>

#include <gtest/gtest.h>

#include "view_fixture.h"

#include "qtshell/widgets.h"
#include "controls/flex_grid_macros.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"

namespace {

using sentavo::FlexGridMacros::GridSetCell;
using viewtest::Settle;
using viewtest::Sim;

constexpr double kTwipsPerPixel = 15;
constexpr runtime::Long kLeft = 1;   // GridSetCell's left-centred alignment
constexpr runtime::Long kCentre = 4;

// One value as the program writes it: into a cell of a grid column of a given design width.
struct CellCase {
    const char* what;
    int column;
    double widthTw;
    const char* text;
    runtime::Long alignment;
    bool bold;
};

// Status window, result grid. Readings in W are "0.0000E+00" (sign, four decimals, signed
// two-digit exponent); levels are "0.000" and reach -970.000 for a reading of 0 W, as does a
// spread whose ring holds such readings (three whole digits); averaging counts run to 65536;
// the status column holds the activity bar of eight cycles with the polling dot, or a marker.
const CellCase kResultCells[] = {
    {"simulated sensor name", 0, 1100, "SensSim1", kCentre, true},
    {"reading in W", 1, 1000, "-1.2345E-12", kLeft, false},
    {"reading in dBm", 2, 900, "-970.000", kLeft, false},
    {"activity bar", 3, 700, "||||||||.", kLeft, true},
    {"configuration marker", 3, 700, "CONF", kCentre, true},
    {"zeroing marker", 3, 700, "ZERO", kCentre, true},
    {"self-test marker", 3, 700, "TEST", kCentre, true},
    {"spread in dB", 4, 700, "485.000", kCentre, false},
    {"averaging count", 5, 700, "65536", kCentre, false},
};

// Main window, formula grid: the default formula as the start-up writes it, results "0.000".
const CellCase kFormulaCells[] = {
    {"formula name", 0, 960, "DIFF", kLeft, false},
    {"default formula", 1, 3000, "(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))", kLeft, false},
    {"formula result", 2, 960, "-970.000", kLeft, false},
};

// Time-slot table: slot numbers up to 128, levels and their statistics "0.000" in dBm.
const CellCase kSlotCells[] = {
    {"slot number", 0, 660, "128", kCentre, false},
    {"slot power", 1, 900, "-970.000", kLeft, false},
    {"slot sigma", 5, 900, "-970.000", kLeft, false},
};

class TextFitViewTest : public viewtest::ViewTest {
protected:
    // Writes each value into row 1 as the program does and checks it against its cell.
    static void ExpectCellsFit(ui::Grid& grid, const CellCase* begin, const CellCase* end)
    {
        auto* view = qobject_cast<QTableView*>(qtshell::ControlWidget(grid));
        ASSERT_NE(view, nullptr);
        // What the view draws around a cell's text: its grid line and the item's text margins.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int padding = 2 * margin + (view->showGrid() ? 1 : 0);
        for (const CellCase* c = begin; c != end; ++c) {
            SCOPED_TRACE(c->what);
            GridSetCell(grid, 1, static_cast<runtime::Integer>(c->column), c->text, c->alignment, c->bold, false);
            Settle();
            const QModelIndex index = view->model()->index(1, c->column);
            const QVariant cellFont = index.data(Qt::FontRole);
            const QFont font = cellFont.isValid() ? cellFont.value<QFont>() : view->font();
            const QString shown = index.data(Qt::DisplayRole).toString();
            EXPECT_EQ(shown, QString::fromLatin1(c->text));
            EXPECT_EQ(view->columnWidth(c->column), qRound(c->widthTw / kTwipsPerPixel));
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown) + padding, view->columnWidth(c->column))
                << "\"" << c->text << "\" in " << QFontInfo(font).family().toStdString() << ", "
                << QFontInfo(font).pixelSize() << " px";
        }
    }

    // A one-line label shows its text whole: as wide as the text and as high as a line.
    static void ExpectLabelFits(const ui::Label& label, const std::string& text)
    {
        SCOPED_TRACE(label.Name() + ": " + text);
        auto* widget = qobject_cast<QLabel*>(qtshell::ControlWidget(label));
        ASSERT_NE(widget, nullptr);
        const QFontMetrics metrics(widget->font());
        const QRect room = widget->contentsRect();
        EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(text.c_str())), room.width());
        EXPECT_LE(metrics.height(), room.height());
    }
};

TEST_F(TextFitViewTest, GridColumnsShowTheirLongestValuesWhole)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors(""), 0);
    sentavo::StartViewer();
    {
        SCOPED_TRACE("result grid");
        ExpectCellsFit(sentavo::StatusForm->ResultGrid, std::begin(kResultCells), std::end(kResultCells));
    }
    {
        SCOPED_TRACE("formula grid");
        ExpectCellsFit(sentavo::MDIMain->CalcGrid, std::begin(kFormulaCells), std::end(kFormulaCells));
    }
    {
        SCOPED_TRACE("time-slot table");
        sentavo::TimeSlotTabForm->Show();
        ExpectCellsFit(sentavo::TimeSlotTabForm->TimeSlots, std::begin(kSlotCells), std::end(kSlotCells));
    }
}

TEST_F(TextFitViewTest, LabelsShowTheirLongestTextsWhole)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors(""), 0);
    sentavo::StartViewer();
    sentavo::MDIMainWindow& main = *sentavo::MDIMain;
    const struct {
        ui::Label& label;
        const char* text;
    } cases[] = {
        {main.ConSensors, "Simulation Mode"},
        {main.ConSensors, "8 sensors connected"},
        {main.MeasSpeedInfo, "9999 /s"},
        {main.lblMeasAwait, "Waiting for a trigger signal at sensor 8"},
        {sentavo::TimeSlotTabForm->Label3, "Samples:"},
        {sentavo::TimeSlotTabForm->NumberOfSamples, "30"},
        {sentavo::SetupForm->lblSensor, "SENSOR"},
        {sentavo::SetupForm->lblMode, "Mode"},
    };
    sentavo::TimeSlotTabForm->Show();
    for (const auto& c : cases) {
        c.label.SetCaption(c.text);
        Settle();
        ExpectLabelFits(c.label, c.text);
    }

    // The settings window's message frame shows its whole title.
    const ui::Frame& frame = sentavo::SetupForm->InputErrorFrame;
    auto* box = qobject_cast<QGroupBox*>(qtshell::ControlWidget(frame));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Input Error Active"));
    EXPECT_LE(box->minimumSizeHint().width(), box->width());
}

}  // namespace
