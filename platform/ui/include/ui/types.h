#pragma once
// Small value types shared by windows, controls and peers: colours, geometry units, pictures
// and the ids a peer is told when something changed.

#include <cstdint>
#include <string>

namespace ui {

// 0x00BBGGRR, or a system colour 0x800000nn (nn = system colour index).
using Color = std::uint32_t;

constexpr Color kSystemColorFlag = 0x80000000u;
constexpr Color RGB(int r, int g, int b)
{
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr bool IsSystemColor(Color c) { return (c & kSystemColorFlag) != 0; }

// System colours by name (index | 0x80000000).
namespace syscolor {
constexpr Color ScrollBars = 0x80000000u;
constexpr Color Desktop = 0x80000001u;
constexpr Color ActiveTitleBar = 0x80000002u;
constexpr Color InactiveTitleBar = 0x80000003u;
constexpr Color MenuBar = 0x80000004u;
constexpr Color WindowBackground = 0x80000005u;
constexpr Color WindowFrame = 0x80000006u;
constexpr Color MenuText = 0x80000007u;
constexpr Color WindowText = 0x80000008u;
constexpr Color TitleBarText = 0x80000009u;
constexpr Color ActiveBorder = 0x8000000Au;
constexpr Color InactiveBorder = 0x8000000Bu;
constexpr Color ApplicationWorkspace = 0x8000000Cu;
constexpr Color Highlight = 0x8000000Du;
constexpr Color HighlightText = 0x8000000Eu;
constexpr Color ButtonFace = 0x8000000Fu;
constexpr Color ButtonShadow = 0x80000010u;
constexpr Color GrayText = 0x80000011u;
constexpr Color ButtonText = 0x80000012u;
constexpr Color InactiveCaptionText = 0x80000013u;
constexpr Color ButtonHighlight = 0x80000014u;
constexpr Color DarkShadow3D = 0x80000015u;
constexpr Color Light3D = 0x80000016u;
constexpr Color InfoText = 0x80000017u;
constexpr Color InfoBackground = 0x80000018u;
}  // namespace syscolor

// The RGB value (0x00BBGGRR) a colour stands for; system colours come from a fixed table of
// the classic desktop scheme, unknown indexes give black.
Color ResolveColor(Color c);

// Geometry: the base layer and the shell work in pixels; the viewer's forms think in twips.
// Positions are stored in twips so that a form moving a frame by 10 twips per step really
// moves it by 10 (reading the value back gives exactly what was set); pixel getters round.
constexpr int kTwipsPerPixel = 15;
constexpr double PxToTwips(int px) { return static_cast<double>(px) * kTwipsPerPixel; }
// Rounds to the nearest pixel, halves away from zero.
int TwipsToPx(double twips);

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A picture is named by its source (a file path or a resource name); the shell loads it.
// An empty source is no picture.
struct Picture {
    std::string source;
    bool Empty() const { return source.empty(); }
    friend bool operator==(const Picture&, const Picture&) = default;
};

// Mouse pointer codes of windows and controls.
constexpr int kPointerDefault = 0;
constexpr int kPointerHourglass = 11;

// Key codes of KeyDown: the desktop's virtual-key numbers. Letters and digits are their
// upper-case characters ('A' to 'Z', '0' to '9'); F1 to F24 follow one another from kKeyF1.
// A KeyDown handler that sets the code to kKeyNone has used the key up.
constexpr int kKeyNone = 0;
constexpr int kKeyBack = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyAlt = 18;
constexpr int kKeyPause = 19;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyInsert = 45;
constexpr int kKeyDelete = 46;
constexpr int kKeyF1 = 112;
constexpr int kKeyF12 = kKeyF1 + 11;
// Shift state bits of KeyDown.
constexpr int kShiftMask = 1;
constexpr int kCtrlMask = 2;
constexpr int kAltMask = 4;

// What changed, as told to a peer. Peers re-read the model; the id only says where to look.
enum class Prop {
    Caption,
    Text,
    Value,        // check box, option button, progress bar, timer interval
    Enabled,      // also sent to the contents of a container whose state changed
    Visible,      // likewise
    Geometry,
    BackColor,
    ForeColor,
    Font,
    ToolTip,
    Picture,
    Items,        // list contents of combo and list boxes
    ListIndex,
    Checked,      // menu item
    Style,        // multi-line, read-only, combo style and the like
    Focus,
    MousePointer,
    Icon,
    ZOrder,       // windows: stacking or always-on-top changed; controls: stacking among siblings
    Cells,        // grid contents or looks
    Axes,         // graph axes
    Plots,        // graph traces
    Cursors,      // graph cursors
    Annotations,  // graph annotations
    TrackMode,
    Repaint,      // Refresh: draw again now
    Selection,    // text box: selection, caret or first visible line
    Pressed,      // command button: held down
    Paint,        // window: its paint surface changed
    CloseBox,     // window: the close box shown or removed
};

// Control kinds. The enum grows as new kinds are added; shells handle unknown kinds gracefully.
enum class ControlKind {
    Label,
    TextBox,
    CommandButton,
    CheckBox,
    OptionButton,
    ComboBox,
    ListBox,
    Frame,
    PictureBox,
    ImageList,
    Menu,
    Timer,
    ProgressBar,
    Grid,
    Graph,
    RichTextBox,
    // Kinds added by extending layers start here.
    Extension = 1000,
};

// Window message numbers the layer itself uses.
constexpr std::uint32_t kWmClose = 0x0010;
constexpr std::uint32_t kWmCommand = 0x0111;
constexpr std::uint32_t kWmTimer = 0x0113;
constexpr std::uint32_t kWmUser = 0x0400;

using WindowHandle = std::uintptr_t;  // 0 = no window; never reused within a run

// Why a window is being unloaded (QueryUnload's unloadMode).
constexpr int kUnloadUserClose = 0;  // closed from its window menu / close box
constexpr int kUnloadCode = 1;       // Unload called by the program
constexpr int kUnloadAppQuit = 2;    // the program is ending
constexpr int kUnloadMdiFrame = 4;   // an MDI child whose frame is closing

}  // namespace ui
