/*
 * The constructor places the controls, fills them through their setters and then assigns the event
 * handlers, so a constructed object is a complete window. Handlers append one line of text to log,
 * except that cursor moves go to drags as numbers. Whoever drives the window reads the two vectors
 * afterwards. A derived window can assign a handler again, and that event is then no longer
 * recorded here.
 */
#pragma once
// A window with one control of each kind the shell shows, a grid and a graph, each event it
// raises written to a log. The demo shows it; the shell's tests drive it.

#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/graph.h"
#include "ui/grid.h"
#include "ui/window.h"

namespace qtdemo {

class AllKinds : public ui::Window {
public:
    AllKinds() : ui::Window("AllKinds")
    {
        // Captions are Windows-1252 bytes: 0x96 is an en dash, 0xE9 an accented e. The space after
        // \x96 matters, because the hex escape would otherwise swallow the c of the next word as
        // another digit.
        SetCaption("All kinds \x96 caf\xe9");
        Move(10, 10, 640, 420);
        label.Move(8, 8, 200, 18);
        label.SetCaption("Level");
        text.Move(8, 30, 150, 22);
        text.SetText("Probe");
        button.Move(170, 30, 80, 24);
        button.SetCaption("Apply");
        check.Move(8, 60, 120, 20);
        check.SetCaption("Average");
        frame.Move(8, 84, 200, 70);
        frame.SetCaption("Unit");
        // The options' positions count from their frame: optA at 10, 20 in a frame at 8, 84 lies
        // at 18, 104 in the window, and optB ends at 42 + 20 = 62, within the frame's height of
        // 70.
        optA.Move(10, 20, 90, 20);
        optA.SetCaption("dBm");
        optA.SetValue(true);
        optB.Move(10, 42, 90, 20);
        optB.SetCaption("Watt");
        combo.Move(8, 160, 150, 22);
        combo.SetStyle(ui::ComboBox::DropdownList);
        for (const char* s : {"Auto", "Low", "High"})
            combo.AddItem(s);
        combo.SetListIndex(0);
        list.Move(8, 188, 150, 70);
        for (const char* s : {"one", "two", "three"})
            list.AddItem(s);
        progress.Move(8, 264, 150, 14);
        progress.SetValue(40);
        picture.Move(8, 284, 150, 30);
        picture.SetBackColor(ui::RGB(255, 255, 225));

        grid.Move(260, 8, 360, 110);
        grid.SetRows(4);
        grid.SetCols(3);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                grid.SetTextMatrix(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        for (int c = 0; c < 3; ++c)
            grid.SetColWidthTw(c, 1500);  // 100 pixels
        // The cell setters name no cell and act on the current one, so row and column 2 must be
        // chosen before colour and alignment.
        grid.SetRow(2);
        grid.SetCol(2);
        grid.SetCellBackColor(ui::RGB(255, 0, 255));
        grid.SetCellAlignment(ui::kAlignRightCenter);
        grid.SetRow(1);
        grid.SetCol(1);

        graph.Move(260, 130, 360, 240);
        graph.SetAxisRange(1, 0, 10);
        graph.SetAxisRange(2, 0, 100);
        graph.SetPlotAreaColor(ui::RGB(0, 0, 0));
        graph.Plot(1).PlotXvsY({0, 10}, {50, 50});  // a flat line at 50
        graph.Plot(1).SetLineColor(ui::RGB(255, 255, 0));
        // Start 0 and step 5 put the three values at x 0, 5 and 10, the full width of axis 1.
        graph.Plot(2).PlotY({20, 80, 40}, 0, 5);
        graph.Plot(2).SetStyle(ui::LineStyle::Step);
        graph.Plot(2).SetLineColor(ui::RGB(0, 255, 0));
        graph.Cursors().Add().SetPosition(2, 20);
        graph.Cursors().Item(1).SetColor(ui::RGB(255, 0, 0));
        graph.Cursors().Add().SetPosition(8, 70);
        graph.Cursors().Item(2).SetColor(ui::RGB(0, 0, 255));
        graph.SetTrackMode(ui::TrackMode::DragCursors);

        fileMenu.SetCaption("&File");
        exitItem.SetCaption("E&xit");

        // The handlers come last, so an event raised by a setter above finds none to call.
        button.OnClick = [this] { Log("button Click"); };
        text.OnChange = [this] { Log("text Change " + text.Text()); };
        check.OnClick = [this] { Log("check Click " + std::to_string(check.Value())); };
        optB.OnClick = [this] { Log("optB Click"); };
        combo.OnClick = [this] { Log("combo Click " + std::to_string(combo.ListIndex()) + " " + combo.Text()); };
        list.OnClick = [this] { Log("list Click " + std::to_string(list.ListIndex())); };
        label.OnClick = [this] { Log("label Click"); };
        grid.OnClick = [this] { Log("grid Click " + std::to_string(grid.Row()) + "," + std::to_string(grid.Col())); };
        graph.OnCursorChange = [this](int i, double& x, double& y) {
            drags.push_back({i, x, y});
        };
        graph.OnInteractionEnd = [this] { Log("graph End"); };
        exitItem.OnClick = [this] { Log("exit Click"); };
        // The A key without modifiers is logged as "button KeyDown 65 0".
        button.OnKeyDown = [this](int& key, int shift) {
            Log("button KeyDown " + std::to_string(key) + " " + std::to_string(shift));
        };
    }
    void Log(const std::string& s) { log.push_back(s); }

    struct Drag {
        int index;
        double x, y;
    };
    // Declared before the controls, so both vectors are destroyed after them and a handler that
    // runs while a control goes down can still write.
    std::vector<std::string> log;
    std::vector<Drag> drags;

    ui::MenuItem fileMenu{*this, "mnuFile"};
    // Members are built in declaration order: a menu or frame must stand above the items that name
    // it as their container.
    ui::MenuItem exitItem{*this, "mnuExit", &fileMenu};
    ui::Label label{*this, "lblLevel"};
    ui::TextBox text{*this, "txtName"};
    ui::CommandButton button{*this, "cmdApply"};
    ui::CheckBox check{*this, "chkAverage"};
    ui::Frame frame{*this, "fraUnit"};
    ui::OptionButton optA{*this, "optA", &frame};
    ui::OptionButton optB{*this, "optB", &frame};
    ui::ComboBox combo{*this, "cboRange"};
    ui::ListBox list{*this, "lstLog"};
    ui::ProgressBar progress{*this, "prgLevel"};
    ui::PictureBox picture{*this, "picLogo"};
    ui::Timer timer{*this, "tmrPoll"};
    ui::ImageList images{*this, "imlIcons"};
    ui::Grid grid{*this, "grdValues"};
    ui::Graph graph{*this, "graPower"};
};

}  // namespace qtdemo
