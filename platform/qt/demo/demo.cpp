// Shows a window with one of each control, a grid and a graph. With --png FILE it renders the
// window into FILE and ends instead of waiting for the user.

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/graph.h"
#include "ui/grid.h"
#include "ui/window.h"

namespace {

class DemoWindow : public ui::Window {
public:
    DemoWindow() : ui::Window("DemoWindow")
    {
        SetCaption("Sensor shell demo \x96 caf\xe9");
        Move(40, 40, 728, 470);

        status.Move(8, 8, 300, 18);
        status.SetCaption("Ready");
        name.Move(8, 30, 150, 22);
        name.SetText("Probe 1");
        apply.Move(166, 30, 80, 24);
        apply.SetCaption("&Apply");
        apply.SetToolTipText("Applies the settings");
        average.Move(8, 60, 140, 20);
        average.SetCaption("Averaging");
        average.SetValue(1);
        options.Move(8, 84, 240, 72);
        options.SetCaption("Unit");
        dbm.Move(10, 20, 100, 20);
        dbm.SetCaption("dBm");
        dbm.SetValue(true);
        watt.Move(10, 42, 100, 20);
        watt.SetCaption("Watt");
        range.Move(8, 164, 150, 22);
        range.SetStyle(ui::ComboBox::DropdownList);
        for (const char* r : {"Auto", "Low", "High"})
            range.AddItem(r);
        range.SetListIndex(0);
        log.Move(8, 192, 240, 80);
        for (const char* s : {"Sensor found", "Zeroing done", "Measuring"})
            log.AddItem(s);
        progress.Move(8, 280, 240, 16);
        progress.SetValue(60);
        picture.Move(8, 302, 240, 40);
        picture.SetBackColor(ui::RGB(255, 255, 225));

        table.Move(260, 8, 452, 140);
        table.SetRows(5);
        table.SetCols(4);
        const char* head[] = {"", "Frequency", "Power", "Status"};
        for (int c = 0; c < 4; ++c)
            table.SetTextMatrix(0, c, head[c]);
        for (int r = 1; r < 5; ++r) {
            table.SetTextMatrix(r, 0, std::to_string(r));
            table.SetTextMatrix(r, 1, std::to_string(r * 50) + " MHz");
            table.SetTextMatrix(r, 2, std::to_string(-10 - r * 3));
            table.SetTextMatrix(r, 3, r == 3 ? "over range" : "ok");
        }
        for (int c = 0; c < 4; ++c)
            table.SetColWidthTw(c, c == 0 ? 450 : 1800);
        table.SetRow(3);
        table.SetCol(3);
        table.SetCellBackColor(ui::RGB(255, 200, 200));
        table.SetCellFontBold(true);
        table.SetRow(1);
        table.SetCol(1);

        graph.Move(260, 156, 452, 250);
        graph.SetAxisRange(1, 0, 10);
        graph.SetAxisRange(2, -40, 0);
        graph.SetAxisCaption(1, "Time / ms");
        graph.SetAxisCaption(2, "Power / dBm");
        std::vector<double> y;
        for (int i = 0; i < 40; ++i)
            y.push_back(-20 + 12 * std::sin(i / 4.0));
        graph.Plot(1).PlotY(y, 0, 0.25);
        graph.Plot(1).SetLineColor(ui::RGB(255, 255, 0));
        std::vector<double> timeSlots = {-30, -25, -28, -22, -35, -31, -26, -24, -29, -33};
        graph.Plot(2).PlotY(timeSlots, 0, 1);
        graph.Plot(2).SetStyle(ui::LineStyle::Step);
        graph.Plot(2).SetLineColor(ui::RGB(0, 255, 0));
        auto& c1 = graph.Cursors().Add();
        c1.SetPosition(2.5, -20);
        c1.SetColor(ui::RGB(255, 0, 0));
        auto& c2 = graph.Cursors().Add();
        c2.SetPosition(7, -30);
        c2.SetColor(ui::RGB(0, 160, 255));
        auto& note = graph.Annotations().Add();
        note.SetCaption("Burst");
        note.SetPosition(0.5, -5);
        graph.SetTrackMode(ui::TrackMode::DragCursors);
        graph.OnCursorChange = [this](int index, double& x, double& yy) {
            status.SetCaption("Cursor " + std::to_string(index) + " at " + std::to_string(x) + ", " +
                              std::to_string(yy));
        };

        close.Move(632, 414, 80, 24);
        close.SetCaption("Close");
        close.OnClick = [this] { Unload(); };
        apply.OnClick = [this] { status.SetCaption("Applied: " + name.Text() + ", " + range.Text()); };

        fileMenu.SetCaption("&File");
        exitItem.SetCaption("E&xit");
        exitItem.OnClick = [] { ui::Quit(0); };
        helpMenu.SetCaption("&Help");
        aboutItem.SetCaption("&About");
        aboutItem.OnClick = [] { ui::MsgBox("Sensor shell demo", ui::kMbOk | ui::kMbIconInformation, "About"); };
    }

    ui::MenuItem fileMenu{*this, "mnuFile"};
    ui::MenuItem exitItem{*this, "mnuExit", &fileMenu};
    ui::MenuItem helpMenu{*this, "mnuHelp"};
    ui::MenuItem aboutItem{*this, "mnuAbout", &helpMenu};
    ui::Label status{*this, "lblStatus"};
    ui::TextBox name{*this, "txtName"};
    ui::CommandButton apply{*this, "cmdApply"};
    ui::CheckBox average{*this, "chkAverage"};
    ui::Frame options{*this, "fraUnit"};
    ui::OptionButton dbm{*this, "optDbm", &options};
    ui::OptionButton watt{*this, "optWatt", &options};
    ui::ComboBox range{*this, "cboRange"};
    ui::ListBox log{*this, "lstLog"};
    ui::ProgressBar progress{*this, "prgLevel"};
    ui::PictureBox picture{*this, "picLogo"};
    ui::Grid table{*this, "grdValues"};
    ui::Graph graph{*this, "graPower"};
    ui::CommandButton close{*this, "cmdClose"};
};

}  // namespace

int main(int argc, char** argv)
{
    const char* png = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--png") == 0)
            png = argv[i + 1];
    std::unique_ptr<DemoWindow> window;
    return qtshell::Run(argc, argv, [&] {
        window = std::make_unique<DemoWindow>();
        window->Show();
        if (!png)
            return;
        // Render once Qt has laid the window out, then end.
        QTimer::singleShot(0, [&window, png] {
            qtshell::Guard([&] {
                QCoreApplication::processEvents();
                QPixmap shot = qtshell::WindowWidget(*window)->grab();
                if (!shot.save(QString::fromLocal8Bit(png))) {
                    std::fprintf(stderr, "cannot write %s\n", png);
                    ui::Quit(1);
                    return;
                }
                std::printf("%s: %d x %d\n", png, shot.width(), shot.height());
                ui::Quit(0);
            });
        });
    });
}
