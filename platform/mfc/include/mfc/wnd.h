#pragma once
// The framework's windows on the headless window layer: a dialog is a ui::Window made from a
// template of controls each time the dialog is created; control classes (CEdit, CComboBox,
// CButton...) bind to a control of a live dialog by id and speak the framework's calls.
//
// Messages: everything reaches the dialog's WindowProc: posted and sent messages, window
// timers (WM_TIMER), WM_SIZE (type, client width and height) and WM_MOVE, WM_COMMAND with
// (id | notification << 16) for the user's clicks, selections and typing, WM_CLOSE for the
// close box, Escape as the command IDCANCEL and F1 as the command ID_HELP. A command the
// dialog does not handle goes on to the application object (CWinApp). Program-made changes of a control (setting a
// text or a selection) send no notification. Invalidate paints at once: WM_CTLCOLOR for each
// control (a brush answered with colours set on the context colours the control), then each
// owner-drawn button's DrawItem, then the dialog's OnPaint.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mfc/dialogs.h"
#include "mfc/gdi.h"
#include "mfc/menu.h"
#include "mfc/object.h"
#include "mfc/types.h"

namespace ui {
class Window;
class Control;
class MenuItem;
}  // namespace ui

namespace mfc {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HBRUSH = std::uint32_t;  // 0: none; otherwise 1 + the brush colour
using HWND = std::uintptr_t;    // 0: no window

inline constexpr HBRUSH MakeBrush(COLORREF colour) { return colour + 1u; }
inline constexpr COLORREF BrushColour(HBRUSH brush) { return brush - 1u; }

enum : UINT {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_CTLCOLOR = 0x0019,
    WM_DRAWITEM = 0x002B,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
};

// Notification codes in the high word of a WM_COMMAND's wParam.
enum : UINT {
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    CBN_EDITCHANGE = 5,
    LBN_SELCHANGE = 1,
    EN_CHANGE = 0x0300,
};

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5,
             SW_MINIMIZE = 6, SW_RESTORE = 9 };

// WM_CTLCOLOR kinds.
enum : UINT { CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3, CTLCOLOR_DLG = 4, CTLCOLOR_STATIC = 6 };

// Control styles the layers look at.
enum : std::uint32_t {
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,  // dialogs: the window menu and the close box
    ES_MULTILINE = 0x0004,
    ES_AUTOHSCROLL = 0x0080,
    ES_READONLY = 0x0800,
    CBS_DROPDOWN = 0x0002,
    CBS_AUTOHSCROLL = 0x0040,
    BS_AUTOCHECKBOX = 0x0003,
    BS_GROUPBOX = 0x0007,
    BS_OWNERDRAW = 0x000B,
    BS_BITMAP = 0x0080,
    SS_LEFT = 0x0000,
    SS_CENTER_STYLE = 0x0001,
    SS_RIGHT_STYLE = 0x0002,
    SS_CENTERIMAGE_STYLE = 0x0200,
    WS_EX_TRANSPARENT = 0x00000020,
};

inline constexpr UINT LoWord(WPARAM v) { return static_cast<UINT>(v & 0xFFFF); }
inline constexpr UINT HiWord(WPARAM v) { return static_cast<UINT>((v >> 16) & 0xFFFF); }
inline constexpr LPARAM MakeLParam(std::int32_t lo, std::int32_t hi)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(lo) & 0xFFFF) | ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}

// One control of a dialog template. Rectangles are in pixels of the dialog's client area.
struct DialogItem {
    // Animate: an animation control (CAnimateCtrl), drawn onto the dialog's paint surface.
    enum Kind { Edit, Combo, Button, CheckBox, GroupBox, Static, ListBox, Progress, Animate };
    Kind kind = Static;
    std::int32_t id = -1;
    std::string text;
    RECT rect;
    std::uint32_t style = WS_VISIBLE;
};

struct DialogTemplate {
    std::string caption;
    std::int32_t clientWidth = 300;
    std::int32_t clientHeight = 200;
    std::vector<DialogItem> items;
};

struct DRAWITEMSTRUCT {
    std::int32_t ctlId = 0;
    UINT itemAction = 0;  // ODA_DRAWENTIRE
    UINT itemState = 0;   // ODS_ bits
    RECT rcItem;
    CDC* dc = nullptr;
};

enum : UINT { ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4 };
enum : UINT { ODS_SELECTED = 0x0001, ODS_GRAYED = 0x0002, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010,
              ODS_DEFAULT = 0x0020 };

class CDialog;

// A window the framework can address: a dialog, or a control bound to one.
class CWnd : public CObject {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Whether there is a live window behind the object.
    virtual bool HasWindow() const;
    std::int32_t GetDlgCtrlID() const { return id_; }
    CDialog* GetParentDialog() const { return dialog_; }

    virtual void SetWindowText(const std::string& text);
    virtual std::string GetWindowText() const;
    // SW_HIDE hides, SW_MINIMIZE / SW_SHOWMINIMIZED minimise, SW_SHOWMAXIMIZED maximises,
    // SW_RESTORE / SW_SHOWNORMAL restore, SW_SHOW shows.
    virtual void ShowWindow(int command);
    virtual bool IsWindowVisible() const;
    virtual void EnableWindow(bool enable);
    virtual bool IsWindowEnabled() const;
    // Controls: in the dialog's client coordinates.
    virtual RECT GetWindowRect() const;
    virtual void MoveWindow(const RECT& rect);
    virtual RECT GetClientRect() const;
    virtual void BringWindowToTop();
    virtual void Invalidate();
    void SetFont(const LOGFONT& font);
    const LOGFONT& GetFont() const { return font_; }
    bool HasFont() const { return hasFont_; }
    // The template's style with the changes made since the control was bound (a dialog: since
    // its window was made; removing WS_SYSMENU removes its close box).
    std::uint32_t GetStyle() const;
    void ModifyStyle(std::uint32_t remove, std::uint32_t add);
    std::uint32_t GetExStyle() const { return exStyle_; }
    void ModifyStyleEx(std::uint32_t remove, std::uint32_t add) { exStyle_ = (exStyle_ & ~remove) | add; }

    // Binds this object to the dialog's control with the id; false when there is none.
    bool SubclassDlgItem(std::int32_t id, CDialog* dialog);
    void UnsubclassWindow();
    ui::Control* UiControl() const { return control_; }

    // Owner-drawn controls answer this.
    virtual void DrawItem(DRAWITEMSTRUCT& item);
    // A notification of the user's input, told to the bound object before its dialog.
    virtual void OnNotifyReflect(UINT) {}

protected:
    friend class CDialog;
    virtual void OnBound() {}

    CDialog* dialog_ = nullptr;
    std::int32_t id_ = 0;
    ui::Control* control_ = nullptr;
    LOGFONT font_{};
    bool hasFont_ = false;
    std::uint32_t exStyle_ = 0;
    std::uint32_t styleOn_ = 0;
    std::uint32_t styleOff_ = 0;
};

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    // Remembers the control a failed check is about and stops the exchange.
    void Fail(const std::string& message);
    void PrepareCtrl(std::int32_t id) { lastId = id; }
    bool Failed() const { return failed; }

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
    std::int32_t lastId = 0;

private:
    bool failed = false;
};

// Text, numbers and check boxes between controls and members. A number that is not one
// fails with "Please enter an integer." (or "Please enter a number."); later exchanges of
// the same pass are skipped once one failed.
void DDX_Text(CDataExchange* dx, std::int32_t id, std::string& value);
void DDX_Text(CDataExchange* dx, std::int32_t id, std::int32_t& value);
void DDX_Text(CDataExchange* dx, std::int32_t id, std::uint32_t& value);
void DDX_Text(CDataExchange* dx, std::int32_t id, double& value);
void DDX_Text(CDataExchange* dx, std::int32_t id, float& value);
void DDX_CBString(CDataExchange* dx, std::int32_t id, std::string& value);
void DDX_Check(CDataExchange* dx, std::int32_t id, std::int32_t& value);
void DDX_Control(CDataExchange* dx, std::int32_t id, CWnd& control);
// Range checks when saving: "Please enter an integer between %ld and %ld." and the like.
void DDV_MinMaxInt(CDataExchange* dx, std::int32_t value, std::int32_t min, std::int32_t max);
void DDV_MinMaxUInt(CDataExchange* dx, std::uint32_t value, std::uint32_t min, std::uint32_t max);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max);
void DDV_MinMaxFloat(CDataExchange* dx, float value, float min, float max);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, std::int32_t count);

// Any thread: queues a message for the window behind handle (a dialog's GetSafeHwnd());
// false when that window is gone. Worker threads reach their dialogs this way.
bool PostMessage(HWND window, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// The application's main window (minimised and restored with its dialogs).
CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* window);

// The framework's help command: the F1 key in a dialog.
inline constexpr UINT ID_HELP = 57670;

// The application object. A command no dialog handles (the F1 key's ID_HELP among them)
// reaches the application's handler. One at a time: the latest made is the application.
class CWinApp : public CObject {
public:
    CWinApp();
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // true when handled; the default handles nothing.
    virtual bool OnCommand(UINT id, UINT code);
};

// nullptr without an application object.
CWinApp* AfxGetApp();
std::int32_t ScreenWidth();
std::int32_t ScreenHeight();

class CDialog : public CWnd {
public:
    explicit CDialog(std::uint32_t templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    // The controls made at each creation; a derived dialog fills it in its constructor.
    DialogTemplate& Template() { return template_; }
    std::uint32_t TemplateId() const { return templateId_; }

    // Modal: creates the window, runs it until EndDialog, destroys it; returns the result
    // (-1 when the window could not be made).
    int DoModal();
    // Modeless: creates and shows the window. false when it exists already or WM_CREATE failed.
    bool Create(std::uint32_t templateId = 0, CWnd* parent = nullptr);
    // Ends a modal run with result; a modeless dialog is only hidden.
    void EndDialog(int result);
    bool DestroyWindow();
    bool HasWindow() const override;
    bool IsModal() const { return modalRunning_; }
    // The live window's handle, 0 without one; never reused by a later window.
    HWND GetSafeHwnd() const;

    // The framework's handlers; the defaults are the framework's own.
    virtual int OnCreate();                  // -1 refuses the window
    virtual bool OnInitDialog();             // UpdateData(false)
    virtual void DoDataExchange(CDataExchange* dx);
    bool UpdateData(bool saveAndValidate = true);
    virtual void OnOK();                     // UpdateData, then EndDialog(IDOK)
    virtual void OnCancel();                 // EndDialog(IDCANCEL)
    virtual void OnClose();                  // OnCancel
    virtual void OnDestroy() {}
    virtual void OnSize(UINT type, std::int32_t width, std::int32_t height);
    virtual void OnMove(std::int32_t x, std::int32_t y);
    virtual void OnTimer(UINT id);
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    virtual void OnPaint(CDC* dc);
    // A WM_COMMAND's id and notification; true when handled. The default runs the handlers
    // registered with OnCommandId, then IDOK and IDCANCEL.
    virtual bool OnCommand(UINT id, UINT code);
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Message map: handlers by command id (any notification unless code is given) and by
    // message number.
    void OnCommandId(UINT id, std::function<void()> handler);
    void OnNotify(UINT id, UINT code, std::function<void()> handler);
    void OnMessage(UINT msg, std::function<LRESULT(WPARAM, LPARAM)> handler);

    // UI thread; other threads post by handle (mfc::PostMessage).
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool SetTimer(UINT id, UINT ms);
    bool KillTimer(UINT id);
    // A window timer of one of the dialog's controls (an animation's): its ticks run tick and
    // never reach the dialog's own WM_TIMER handling. It ends with the window. false without one.
    bool SetControlTimer(std::int32_t controlId, UINT ms, std::function<void()> tick);
    void KillControlTimer(std::int32_t controlId);

    // Outer rectangle in screen coordinates.
    RECT GetWindowRect() const override;
    void MoveWindow(const RECT& rect) override;
    RECT GetClientRect() const override;
    bool GetWindowPlacement(WINDOWPLACEMENT& placement) const;
    // false for a placement whose length is not 44.
    bool SetWindowPlacement(const WINDOWPLACEMENT& placement);
    void ShowWindow(int command) override;
    bool IsWindowVisible() const override;
    void EnableWindow(bool enable) override;
    bool IsWindowEnabled() const override;
    void BringWindowToTop() override;
    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;
    bool IsIconic() const;
    bool IsZoomed() const;
    void SetIcon(const std::string& resource, bool big);
    std::string GetIcon(bool big) const { return big ? bigIcon_ : smallIcon_; }
    // The menu shown on the window's menu bar; a chosen item is the command of its id.
    CMenu* GetMenu() { return &menu_; }

    // The object bound to the control (the last one bound), or a plain one that lives as long
    // as this dialog object; nullptr without a window or such a control.
    CWnd* GetDlgItem(std::int32_t id);
    ui::Control* ItemControl(std::int32_t id) const;
    const DialogItem* ItemTemplate(std::int32_t id) const;
    // The dialog's drawing surface (what was painted onto it).
    CDC* GetDC() { return &surface_; }
    void Invalidate() override;

    ui::Window* UiWindow() const { return window_.get(); }
    // The owner is the parent's dialog (the main window's without a parent), fixed when the
    // window is made; a modal run blocks input to its owners only.
    CWnd* GetParent() const { return parent_; }
    void SetParent(CWnd* parent) { parent_ = parent; }

    // Program-made changes send no notifications while this is above 0.
    int quiet = 0;

private:
    friend class CWnd;
    class Host;
    bool MakeWindow();
    // true when the timer id belongs to a control; its tick has run then.
    bool RunControlTimer(UINT timerId);
    // The parent's dialog window, else the main window's; never this dialog's own.
    ui::Window* OwnerWindow() const;
    void BuildControls();
    void BuildMenu();
    void BindMenuCommand(ui::MenuItem& entry, UINT id);
    void Retire();
    void Bind(CWnd* control) { bound_.push_back(control); }
    void Unbind(CWnd* control);
    void Notify(std::int32_t id, UINT code);
    void AfterResize();
    void AfterMove();

    std::uint32_t templateId_;
    CWnd* parent_;
    DialogTemplate template_;
    std::unique_ptr<ui::Window> window_;
    std::vector<std::unique_ptr<ui::Window>> retired_;
    std::map<std::int32_t, ui::Control*> items_;
    std::map<std::uint32_t, ui::Control*> menuItems_;
    std::map<std::int32_t, std::unique_ptr<CWnd>> plainItems_;
    std::vector<CWnd*> bound_;
    std::vector<std::pair<std::pair<UINT, UINT>, std::function<void()>>> commands_;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> messages_;
    std::map<UINT, std::function<void()>> controlTimers_;
    CDC surface_;
    CMenu menu_;
    std::string bigIcon_;
    std::string smallIcon_;
    bool modalRunning_ = false;
    bool destroying_ = false;
};

class CEdit : public CWnd {
public:
    // Lines end in CR LF (a bare LF ends one too).
    std::int32_t GetLineCount() const;
    // Copies at most maxChars of the line (no terminator); the count copied, 0 for a line that
    // does not exist.
    std::int32_t GetLine(std::int32_t line, char* buffer, std::int32_t maxChars) const;
    std::string GetLineText(std::int32_t line) const;
    // -1: the line of the caret. -1 is returned for a line beyond the last.
    std::int32_t LineIndex(std::int32_t line = -1) const;
    // -1: the caret's character.
    std::int32_t LineFromChar(std::int32_t index = -1) const;
    void LineScroll(std::int32_t lines);
    std::int32_t GetFirstVisibleLine() const;
    void SetSel(std::int32_t start, std::int32_t end);
    void GetSel(std::int32_t& start, std::int32_t& end) const;
    // Replaces the selection.
    void ReplaceSel(const std::string& text);
    void SetReadOnly(bool on);
    void SetWindowText(const std::string& text) override;
};

class CComboBox : public CWnd {
public:
    // -1 adds at the end. Returns the index.
    std::int32_t InsertString(std::int32_t index, const std::string& text);
    std::int32_t AddString(const std::string& text) { return InsertString(-1, text); }
    std::int32_t DeleteString(std::int32_t index);
    void ResetContent();
    std::int32_t GetCount() const;
    std::string GetLBText(std::int32_t index) const;
    // The first entry after start equal to text ignoring case (-1: search from the top); -1.
    std::int32_t FindStringExact(std::int32_t start, const std::string& text) const;
    // Typing or setting the edit text never selects an entry, even one with that text.
    std::int32_t GetCurSel() const;
    std::int32_t SetCurSel(std::int32_t index);
    void SetWindowText(const std::string& text) override;
    std::string GetWindowText() const override;
};

class CListBox : public CWnd {
public:
    std::int32_t AddString(const std::string& text);
    void ResetContent();
    std::int32_t GetCount() const;
    std::string GetText(std::int32_t index) const;
    std::int32_t GetCurSel() const;
    std::int32_t SetCurSel(std::int32_t index);
};

class CProgressCtrl : public CWnd {
public:
    void SetRange32(std::int32_t low, std::int32_t high);
    std::int32_t SetPos(std::int32_t pos);
    std::int32_t GetPos() const;
};

class CButton : public CWnd {
public:
    std::int32_t GetCheck() const;
    void SetCheck(std::int32_t check);
    // The pushed look of an owner-drawn button while the mouse holds it.
    void SetState(bool pushed);
    bool GetState() const;
    // The owner-draw state of the button now: disabled, focus, pushed.
    UINT ItemState() const;

private:
    bool pushed_ = false;
};

// A button shown by four bitmaps: up, down, focus, disabled.
class CBitmapButton : public CButton {
public:
    // false when a named bitmap is missing; up is needed, the others may be empty.
    bool LoadBitmaps(const std::string& up, const std::string& down = {}, const std::string& focus = {},
                     const std::string& disabled = {});
    // The button takes the size of its up bitmap.
    void SizeToContent();
    // The bitmap shown now.
    std::string CurrentBitmap() const;
    const CBitmap& Bitmap(int which) const { return bitmaps_[which]; }
    void DrawItem(DRAWITEMSTRUCT& item) override;

private:
    CBitmap bitmaps_[4];
};

}  // namespace mfc
