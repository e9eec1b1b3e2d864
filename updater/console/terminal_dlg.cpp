/*
 * Sends typed lines or a command file to the attached device and shows what comes back. SendInput
 * and SendFile push their text through SendLine and close the batch with FinishSending, while
 * window messages bring received text to PrintReceived, which formats it as text or hex. Both
 * directions write to the shared output buffer, which a timer flushes to the screen. Loops repeat
 * a send through WM_TERMINAL_LOOP, with loopMode saying what to send and loopCounter whether it is
 * the first pass. The settings and texts survive through Serialize, and OnInitDialog puts them
 * into effect.
 */
#include "console/terminal_dlg.h"

#include <algorithm>
#include <cstring>

#include "controls/user_combo.h"
#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "text/token_parser.h"
#include "ui/dialogs.h"

namespace updater {

namespace {

constexpr char kLineEnd[] = "\r\n";

// Sums the printable characters of a text.
long PrintableSum(const std::string& text)
{
    long sum = 0;
    // Printable means 0x20 to 0x7E, so line ends add nothing: "AB\r\n" gives 65 + 66 = 131.
    for (const char c : text)
        if (c >= 0x20 && c <= 0x7E)
            sum += c;
    return sum;
}

// The menu bar, in the order its items appear.
struct MenuEntry {
    std::uint32_t id;
    const char* text;
    const char* menu;
};
constexpr MenuEntry kMenuBar[] = {
    {CTerminalDlg::ID_VIEW_POSTFILTER, "&Post Filter ...", "&View"},
    {CTerminalDlg::ID_VIEW_RESPONSE_TIME, "Response &Time ...", "&View"},
    {CTerminalDlg::ID_VIEW_LOOP, "&Loop ...", "&View"},
    {CTerminalDlg::ID_PROTOCOL_MODE, "&Protocol Mode", "&Options"},
    {CTerminalDlg::ID_HEX_MODE, "&Hex Mode", "&Options"},
    {CTerminalDlg::ID_AUTO_DELETE, "Auto &Delete", "&Options"},
    {CTerminalDlg::ID_AUTO_SCROLL, "Auto &Scroll", "&Options"},
    {CTerminalDlg::ID_LF_AT_EOT, "&LF at EOT", "&Options"},
    {CTerminalDlg::ID_DELETE_ON_START, "D&elete on Start", "&Options"},
    {CTerminalDlg::ID_SEND_AS_HEX, "Send as He&x", "&Options"},
    {CTerminalDlg::ID_ADVANCED, "&Advanced...", "&Options"},
    {CTerminalDlg::ID_HELP_CONTENTS, "&Contents", "&Help"},
    {CTerminalDlg::ID_APP_ABOUT, "&About", "&Help"},
};

}  // namespace

CTerminalDlg::CTerminalDlg() : CChildWindow(IDD)
{
    using mfc::DialogItem;
    constexpr std::uint32_t kMultiLine = mfc::WS_VISIBLE | mfc::ES_MULTILINE | mfc::WS_VSCROLL;
    constexpr std::uint32_t kOwnerDrawn = mfc::WS_VISIBLE | mfc::BS_OWNERDRAW;
    // No caption: the window is named after the device's interface when it opens.
    Template() = {.caption = {}, .clientWidth = 560, .clientHeight = 500, .items = {
        {DialogItem::GroupBox, IDC_INPUT_GROUP, "Input", {8, 4, 552, 130}},
        {DialogItem::Edit, IDC_INPUT, "", {16, 22, 544, 94}, kMultiLine},
        {DialogItem::Button, IDC_SEND, "&Send", {16, 100, 86, 124}},
        {DialogItem::Button, IDC_LOOP, "&Loop", {92, 100, 162, 124}},
        {DialogItem::Button, IDC_CLEAR_INPUT, "Clea&r", {168, 100, 238, 124}},
        {DialogItem::Button, IDC_IN_FONT, "IN_FONT", {250, 102, 270, 122}, kOwnerDrawn},
        {DialogItem::Button, IDC_IN_BACKCOLOR, "IN_BCKCOL", {274, 102, 294, 122}, kOwnerDrawn},
        {DialogItem::GroupBox, IDC_FILE_GROUP, "Command File", {8, 134, 552, 216}},
        {DialogItem::Combo, IDC_FILE, "", {16, 152, 420, 176}, mfc::WS_VISIBLE | mfc::CBS_DROPDOWN},
        {DialogItem::Button, IDC_BROWSE, "...", {426, 152, 456, 176}},
        {DialogItem::Button, IDC_SEND_FILE, "S&end", {16, 182, 86, 206}},
        {DialogItem::Button, IDC_FILE_LOOP, "L&oop ", {92, 182, 162, 206}},
        {DialogItem::Button, IDC_HISTORY, "&History", {168, 182, 238, 206}},
        {DialogItem::Button, IDC_EDIT_FILE, "E&dit", {244, 182, 314, 206}},
        {DialogItem::GroupBox, IDC_OUTPUT_GROUP, "Output", {8, 220, 552, 492}},
        {DialogItem::Edit, IDC_OUTPUT, "", {16, 238, 544, 452}, kMultiLine | mfc::ES_READONLY | mfc::WS_HSCROLL},
        {DialogItem::Button, IDC_CLEAR_OUTPUT, "Cle&ar", {16, 458, 86, 482}},
        {DialogItem::Button, IDC_COPY, "Cop&y", {92, 458, 162, 482}},
        {DialogItem::Button, IDC_IEEE_READ, "IEEE Read", {168, 458, 248, 482}},
        {DialogItem::Button, mfc::IDOK, "O&K", {254, 458, 324, 482}},
        {DialogItem::Button, IDC_OUT_FONT, "IN_FONT", {376, 460, 396, 480}, kOwnerDrawn},
        {DialogItem::Button, IDC_OUT_BACKCOLOR, "OUT_BCKCOL", {400, 460, 420, 480}, kOwnerDrawn},
        {DialogItem::Edit, IDC_POSITION, "", {428, 460, 544, 480}, mfc::WS_VISIBLE | mfc::ES_READONLY},
    }};
    for (const MenuEntry& entry : kMenuBar)
        GetMenu()->AppendItem(entry.id, entry.text, entry.menu);
    BindButtons();
    BindMenuCommands();
    BindMessages();

    SetIcon(kIcon, true);
    SetIcon(kIcon, false);
    // The panels are made here and not in OnInitDialog because Serialize and OnCtlColor use both
    // without a null test.
    inputPanel = std::make_unique<CPanelElement>();
    inputPanel->InitPanel(&inputEdit, this);
    outputPanel = std::make_unique<CPanelElement>();
    outputPanel->InitPanel(&outputEdit, this);
    outputPanel->SetBackColor(0xFFF4DF);
    outputPanel->SetTextColor(0xFF0000);
    outputPanel->SetFontSize(10);
    output.SetText("initialized\r\n");
    fileCombo.Content().combo.BindText(&comboText);
}

void CTerminalDlg::BindButtons()
{
    OnCommandId(IDC_SEND, [this] { SendInput(); });
    OnCommandId(IDC_LOOP, [this] { ToggleLoop(kInputLoop, IDC_LOOP); });
    OnCommandId(IDC_FILE_LOOP, [this] { ToggleLoop(kFileLoop, IDC_FILE_LOOP); });
    OnCommandId(IDC_SEND_FILE, [this] {
        // A counter of 0 makes SendFile treat this as a first pass, so it reads the file name
        // again and opens the file. SendFile only rewinds at its end, which leaves the closing to
        // this handler.
        loopDialog.loopCounter = 0;
        SendFile();
        fileCombo.ParamFile().Close();
    });
    OnCommandId(IDC_CLEAR_INPUT, [this] {
        UpdateData(true);
        inputText.clear();
        UpdateData(false);
    });
    OnCommandId(IDC_CLEAR_OUTPUT, [this] {
        // The controls are read first because UpdateData(false) writes every bound field back;
        // otherwise text typed since the last exchange could be overwritten.
        UpdateData(true);
        output.Clear(false);
        UpdateData(false);
    });
    OnCommandId(IDC_COPY, [this] {
        UpdateData(true);
        // Text still waiting in the buffer has to reach the edit control first, as the clipboard
        // gets the control's text.
        output.Flush(false);
        outputEdit.SetSel(0, -1);
        ui::Dialogs().SetClipboardText(outputEdit.GetWindowText());
    });
    OnCommandId(IDC_IEEE_READ, [this] {
        if (device != nullptr)
            device->ReadResponse();
    });
    OnCommandId(IDC_HISTORY, [this] {
        UpdateData(true);
        CComboListEditorDlg editor(this, fileCombo);
        editor.DoModal();
        UpdateData(false);
    });
    OnCommandId(IDC_EDIT_FILE, [this] {
        UpdateData(true);
        fileCombo.EditFile(400, 600);
    });
    OnCommandId(IDC_BROWSE, [this] {
        UpdateData(true);
        fileCombo.BrowseFile(kFilter, "", false);
        UpdateData(false);
    });
    OnNotify(IDC_FILE, mfc::CBN_SELCHANGE, [this] {
        UpdateData(true);
        fileCombo.OnSelectionChange();
    });
    OnNotify(IDC_FILE, mfc::CBN_EDITCHANGE, [this] { UpdateData(true); });
    // Each keystroke is copied to inputText, so Checksum and Serialize can use the member without
    // an exchange of their own.
    OnNotify(IDC_INPUT, mfc::EN_CHANGE, [this] { UpdateData(true); });
    OnCommandId(IDC_IN_FONT, [this] { inputPanel->ChooseFont(); });
    OnCommandId(IDC_OUT_FONT, [this] { outputPanel->ChooseFont(); });
    OnCommandId(IDC_IN_BACKCOLOR, [this] { inputPanel->ChooseBackColor(); });
    OnCommandId(IDC_OUT_BACKCOLOR, [this] { outputPanel->ChooseBackColor(); });
}

void CTerminalDlg::BindMenuCommands()
{
    // These flags are looked up when they are needed, so a toggle has only the check mark to
    // update. Hex mode is bound separately below because the device must be told as well.
    const std::pair<std::uint32_t, std::int32_t*> toggles[] = {
        {ID_AUTO_DELETE, &autoDelete}, {ID_DELETE_ON_START, &deleteOnStart}, {ID_LF_AT_EOT, &lfAtEot},
        {ID_PROTOCOL_MODE, &protocolMode}, {ID_SEND_AS_HEX, &sendAsHex},
    };
    for (const auto& toggle : toggles) {
        // A named copy: clang 14 cannot capture structured bindings.
        std::int32_t* flag = toggle.second;
        OnCommandId(toggle.first, [this, flag] {
            *flag = *flag != 0 ? 0 : 1;
            UpdateMenuChecks();
        });
    }
    OnCommandId(ID_AUTO_SCROLL, [this] {
        UpdateData(true);
        autoScroll = autoScroll != 0 ? 0 : 1;
        UpdateMenuChecks();
    });
    OnCommandId(ID_HEX_MODE, [this] {
        hexMode = hexMode != 0 ? 0 : 1;
        UpdateMenuChecks();
        if (device != nullptr)
            device->SetHexMode(hexMode != 0);
    });
    OnCommandId(ID_VIEW_LOOP, [this] { OpenLoopControls(); });
    OnCommandId(ID_VIEW_POSTFILTER, [this] { OpenPostFilter(); });
    OnCommandId(ID_VIEW_RESPONSE_TIME, [this] { OpenResponseTime(); });
    for (const std::uint32_t id : {ID_CHECKSUM_INPUT, ID_CHECKSUM_OUTPUT, ID_CHECKSUM_HEX_INPUT})
        OnCommandId(id, [this, id] { Checksum(id); });
    OnCommandId(ID_ADVANCED, [this] { RunAdvancedOptions(); });
}

void CTerminalDlg::BindMessages()
{
    OnMessage(fenwold::WM_DEVICECHANGE, [this](mfc::WPARAM event, mfc::LPARAM data) { return OnDeviceChange(event, data); });
    OnMessage(fenwold::WM_SENSOR_RECORDS, [this](mfc::WPARAM records, mfc::LPARAM count) {
        std::string text;
        if (device != nullptr)
            device->DecodeReceived(records, count, text);
        // The whole decoded text is printed, in hex mode too: the record count is no length.
        PrintReceived(text.c_str(), text.size());
        return mfc::LRESULT{0};
    });
    for (const mfc::UINT msg : {fenwold::WM_TERMINAL_TEXT, fenwold::WM_TERMINAL_TEXT_2}) {
        // A length of 0 is allowed here: PrintReceived then takes the text up to its terminating
        // NUL.
        OnMessage(msg, [this](mfc::WPARAM text, mfc::LPARAM length) {
            PrintReceived(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
            return mfc::LRESULT{0};
        });
    }
    OnMessage(fenwold::WM_TERMINAL_LOOP, [this](mfc::WPARAM, mfc::LPARAM) {
        OnLoopStep();
        return mfc::LRESULT{0};
    });
}

CTerminalDlg::~CTerminalDlg()
{
    // The window must go while this object is still whole: OnDestroy uses the device, the layout
    // and the option dialogs, and a base class destructor could no longer reach this class's
    // override.
    if (HasWindow())
        DestroyWindow();
}

void CTerminalDlg::Serialize(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        // What the panel has not shown yet belongs to the output too.
        ar << inputText << output.FullText() + output.Pending();
        // The archive carries no field names, so the order is the format: this line, the flags
        // array and the targets list below must agree position by position.
        ar << autoScroll << autoDelete << hexMode << lfAtEot << protocolMode << deleteOnStart << sendAsHex;
        ar << advancedDialog.maxOutputBytes << advancedDialog.noByteLimit;
    } else {
        // Read into scratch values; they take effect only from an archive read cleanly.
        std::string input, text;
        std::int32_t flags[7] = {};
        std::int32_t maxBytes = 0, noLimit = 0;
        ar >> input >> text;
        for (std::int32_t& flag : flags)
            ar >> flag;
        ar >> maxBytes >> noLimit;
        // The values are captured by copy, so the commit does not depend on this block's locals
        // still being there.
        ar.Commit([this, input, text, flags, maxBytes, noLimit] {
            inputText = input;
            output.SetText(text);
            // Same order as the storing branch: flags[0] is autoScroll and flags[6] is sendAsHex.
            // A new flag needs a place in both lists and a larger count in the array and the loop.
            std::int32_t* const targets[] = {&autoScroll, &autoDelete, &hexMode, &lfAtEot, &protocolMode, &deleteOnStart,
                                             &sendAsHex};
            for (std::size_t i = 0; i < 7; ++i)
                *targets[i] = flags[i];
            advancedDialog.maxOutputBytes = maxBytes;
            advancedDialog.noByteLimit = noLimit;
        });
    }
    // These parts follow in the same order for storing and loading; moving one makes existing
    // archives unreadable from that point on.
    inputPanel->SerializePanel(ar);
    outputPanel->SerializePanel(ar);
    layout.Serialize(ar);
    fileCombo.Serialize(ar);
    postFilterDialog.Serialize(ar);
    responseTimeDialog.Serialize(ar);
    loopDialog.Serialize(ar);
}

int CTerminalDlg::OnCreate()
{
    // The output takes what the window grows by; the input grows in height only.
    layout.SetPanes({
        {PaneRule::MoveY, {IDC_CLEAR_OUTPUT, IDC_IEEE_READ, IDC_COPY, mfc::IDOK, IDC_SEND, IDC_LOOP, IDC_CLEAR_INPUT,
                           IDC_IN_FONT, IDC_IN_BACKCOLOR, IDC_FILE_GROUP, IDC_FILE, IDC_SEND_FILE, IDC_FILE_LOOP,
                           IDC_EDIT_FILE, IDC_BROWSE, IDC_HISTORY}},
        {PaneRule::MoveXY, {IDC_OUT_FONT, IDC_OUT_BACKCOLOR, IDC_POSITION}},
        {PaneRule::StretchXY, {IDC_OUTPUT_GROUP, IDC_OUTPUT}},
        {PaneRule::StretchY, {IDC_INPUT_GROUP, IDC_INPUT}},
    });
    // The matching EndLayout is in OnInitDialog, after the base class has set up the dialog.
    layout.BeginLayout();
    return 0;
}

void CTerminalDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_FILE, fileCombo);
    mfc::DDX_Control(dx, IDC_POSITION, positionEdit);
    mfc::DDX_Control(dx, IDC_CLEAR_OUTPUT, clearOutputButton);
    mfc::DDX_Control(dx, IDC_SEND, sendButton);
    mfc::DDX_Control(dx, IDC_INPUT, inputEdit);
    mfc::DDX_Control(dx, IDC_OUTPUT, outputEdit);
    mfc::DDX_CBString(dx, IDC_FILE, comboText);
    mfc::DDX_Text(dx, IDC_INPUT, inputText);
    // The output panel only shows the buffer: nothing is read back from it.
    if (!dx->m_bSaveAndValidate) {
        // Flushing first puts waiting text into FullText, so the comparison sees all of it. The
        // control is rewritten only when it differs, since setting an edit's text also resets its
        // caret and scroll position.
        output.Flush(false);
        if (outputEdit.GetWindowText() != output.FullText())
            outputEdit.SetWindowText(output.FullText());
    }
    mfc::DDX_Text(dx, IDC_POSITION, positionText);
}

bool CTerminalDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    SetIcon(kIcon, true);
    SetIcon(kIcon, false);
    layout.EndLayout();

    fileCombo.SetFile(&comboText, this);
    output.SetEditControl(&editOutput);
    output.SetByteLimit(advancedDialog.GetByteLimit());
    // Either flag starts the window empty, dropping both text loaded by Serialize and the
    // constructor's "initialized" line.
    if (autoDelete != 0 || deleteOnStart != 0)
        output.Clear(false);
    inputPanel->RefreshPanel(IDC_IN_FONT, IDC_IN_BACKCOLOR);
    outputPanel->RefreshPanel(IDC_OUT_FONT, IDC_OUT_BACKCOLOR);

    std::string name;
    ConnectDevice(device);
    if (device != nullptr)
        name = device->GetInterfaceName();
    // Only the first letter of the interface name counts. Without a device the name is empty, the
    // switch gets '\0' and interfaceKind keeps the value it had.
    switch (name.empty() ? '\0' : name[0]) {
    case 'R': interfaceKind = kInterfaceR; break;
    case 'I': interfaceKind = kInterfaceIeee; break;
    case 'U': interfaceKind = kInterfaceUsb; break;
    default: break;
    }
    SetWindowText(name + " terminal");

    // This interface is polled: kPollTimer calls ReadResponse in OnTimer. The timer starts only if
    // the device is ready now, and the manual read button is enabled on the same condition.
    if (interfaceKind == kInterfaceIeee) {
        const bool ready = device != nullptr && device->IsReady();
        if (ready)
            SetTimer(kPollTimer, device->GetPollPeriod());
        if (mfc::CWnd* button = GetDlgItem(IDC_IEEE_READ))
            button->EnableWindow(ready);
    } else {
        layout.ShowPane(IDC_IEEE_READ, true);
    }
    // Received text is only appended to the buffer and appears when this timer fires, so a burst
    // of small chunks costs one screen update per 80 ms and not one per chunk.
    SetTimer(kFlushTimer, 80);
    SetTimer(kPositionTimer, 400);
    UpdateMenuChecks();
    UpdateData(false);
    Invalidate();

    // The option windows open last, once the device is connected, because OpenResponseTime hands
    // the device pointer on.
    if (responseTimeDialog.openOnStartup != 0)
        OpenResponseTime();
    if (postFilterDialog.openOnStartup != 0)
        OpenPostFilter();
    // A new window has no loop timer yet. With a nonzero value left here, ToggleLoop would take
    // the first press of a loop button as a stop.
    loopDialog.loopRunning = 0;
    if (loopDialog.openOnStartup != 0)
        OpenLoopControls();

    hexChars.clear();
    hexBytes.clear();
    hexCount = 0;
    return true;
}

void CTerminalDlg::OnDestroy()
{
    if (interfaceKind == kInterfaceIeee)
        KillTimer(kPollTimer);
    DisconnectDevice(false);
    // Besides ending a loop this closes the command file, which stays open between passes.
    StopLoop();
    layout.DeleteAllPanes();
    // The option dialogs are members and live on; only their windows are destroyed. They were
    // given pointers to this terminal, its output or the device, so their windows must not outlast
    // this one.
    for (mfc::CDialog* window : {static_cast<mfc::CDialog*>(&postFilterDialog),
                                 static_cast<mfc::CDialog*>(&responseTimeDialog), static_cast<mfc::CDialog*>(&loopDialog)})
        if (window->HasWindow())
            window->DestroyWindow();
}

void CTerminalDlg::Close()
{
    // Posted and not sent, so the main dialog's handler does not run in the middle of this call,
    // before the window has been destroyed.
    if (mainDialog != nullptr)
        mainDialog->PostMessage(fenwold::WM_CHILD_CLOSED, autoClose != 0 ? 1 : 0, 0);
    DestroyWindow();
}

void CTerminalDlg::OnSize(mfc::UINT type, std::int32_t width, std::int32_t height)
{
    // The resize is finished in OnTimer, which passes kLayoutTimer on to OnSizeTimer.
    layout.OnSizeDelayed(kLayoutTimer, type, width, height);
}

void CTerminalDlg::OnMove(std::int32_t, std::int32_t)
{
    layout.SaveParentRect();
}

mfc::HBRUSH CTerminalDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind)
{
    mfc::HBRUSH brush = CDialog::OnCtlColor(dc, control, kind);
    // The brush is handed along the chain: each panel receives the one chosen so far and returns
    // it or its own, so the order matters only if both claim the same control.
    brush = inputPanel->CtlColor(dc, control, brush);
    return outputPanel->CtlColor(dc, control, brush);
}

mfc::LRESULT CTerminalDlg::OnDeviceChange(mfc::WPARAM event, mfc::LPARAM data)
{
    if (device == nullptr)
        return 0;
    // The timer id is passed along because the restart itself happens later, in the
    // kDeviceChangeTimer case of OnTimer. The result becomes the message's 1 or 0.
    return device->ForwardDeviceChange(static_cast<std::uint32_t>(event), reinterpret_cast<const std::uint8_t*>(data),
                                       kDeviceChangeTimer)
               ? 1
               : 0;
}

void CTerminalDlg::OnTimer(mfc::UINT id)
{
    switch (id) {
    case kPositionTimer: ShowPosition(); break;
    case kFlushTimer: output.Flush(autoScroll != 0); break;
    case kPollTimer:
        if (device != nullptr && device->IsReady())
            device->ReadResponse();
        break;
    case kLoopTimer:
        // SendMessage returns only after OnLoopStep is done, so Refresh already shows the new
        // counter.
        SendMessage(fenwold::WM_TERMINAL_LOOP);
        loopDialog.Refresh();
        break;
    case kHexLineTimer:
        // PrintHex arms this timer anew with every chunk, so it fires after 200 ms without data
        // and writes out the unfinished line. It must be killed here, as a window timer repeats by
        // itself.
        EndHexLine();
        KillTimer(kHexLineTimer);
        break;
    case kLayoutTimer: layout.OnSizeTimer(kLayoutTimer); break;
    case kDeviceChangeTimer:
        if (auto* usb = dynamic_cast<fenwold::CUsbSensorDevice*>(device)) {
            // The old log is cleared first so that only messages from this restart are taken over
            // into the output.
            usb->ClearLogText();
            usb->Restart(true);
            output.Append(usb->TakeLogText());
        } else if (device != nullptr) {
            device->Restart(true);
        }
        KillTimer(kDeviceChangeTimer);
        break;
    default: break;
    }
    CDialog::OnTimer(id);
}

void CTerminalDlg::ShowPosition()
{
    const CaretPosition now = output.GetCaretPosition();
    // This runs every 400 ms, so an unchanged caret must not cause a rewrite of the position
    // field.
    if (now.line == lastPosition.line && now.column == lastPosition.column && now.offset == lastPosition.offset)
        return;
    lastPosition = now;
    positionText = mfc::FormatString("%d - %d - %d", now.line + 1, now.column, now.offset);
    positionEdit.SetWindowText(positionText);
}

void CTerminalDlg::UpdateMenuChecks()
{
    // The check marks only mirror the flags and are not read back, so code that changes a flag has
    // to call this afterwards.
    mfc::CMenu& menu = *GetMenu();
    menu.CheckMenuItem(ID_PROTOCOL_MODE, protocolMode != 0);
    menu.CheckMenuItem(ID_HEX_MODE, hexMode != 0);
    menu.CheckMenuItem(ID_AUTO_DELETE, autoDelete != 0);
    menu.CheckMenuItem(ID_AUTO_SCROLL, autoScroll != 0);
    menu.CheckMenuItem(ID_LF_AT_EOT, lfAtEot != 0);
    menu.CheckMenuItem(ID_DELETE_ON_START, deleteOnStart != 0);
    menu.CheckMenuItem(ID_SEND_AS_HEX, sendAsHex != 0);
}

// ---------------------------------------------------------------- sending

bool CTerminalDlg::SendLine(const char* text, std::size_t length)
{
    if (device == nullptr)
        return false;
    // Text takes one of two ways: a device with kRawBytesEot gets exactly length bytes through the
    // write thread, and any other gets the line through ExecuteScriptLine. A result below count
    // means that not everything was accepted, and the line has failed.
    if (sendAsHex == 0) {
        if (device->GetEotChar() == kRawBytesEot) {
            const auto count = static_cast<std::uint32_t>(length);
            return device->StartWriteThread(reinterpret_cast<const std::uint8_t*>(text), count) >= count;
        }
        return device->ExecuteScriptLine(std::string(text, length != 0 ? length : std::strlen(text)));
    }
    CTokenParser parser;
    std::uint32_t count = 0;
    const std::uint8_t* bytes = parser.HexToBytes(count, std::string(text, length != 0 ? length : std::strlen(text)).c_str());
    if (device->StartWriteThread(bytes, count) < count)
        return false;
    // Hex lines are waited for one by one, since FinishSending skips its wait when sendAsHex is
    // set. A timeout here counts as a failed line and ends the caller's batch.
    return WaitResponse();
}

void CTerminalDlg::PrintProtocolLine(const char* prefix, const std::string& line)
{
    output.Append(prefix);
    output.AppendTimeStamp(false);
    output.Append(" - ");
    output.Append(line);
    output.Append(kLineEnd);
}

void CTerminalDlg::EchoSent(const std::string& line)
{
    if (protocolMode != 0)
        PrintProtocolLine("out:", line);
}

// The device must not be null here; SendInput and SendFile both return before this point when it
// is.
void CTerminalDlg::FinishSending()
{
    // Hex bytes went out as they were sent; text lines wait for the end of the batch.
    if (sendAsHex == 0) {
        device->SendPending();
        WaitResponse();
    }
}

void CTerminalDlg::SendInput()
{
    UpdateData(true);
    if (device == nullptr)
        return;
    // Receiving has to be running before the first line goes out, or an early answer would find no
    // reader.
    if (!device->IsReading())
        device->StartRecThread();
    if (autoDelete != 0)
        output.Clear(false);
    // Lines end at CR LF (or a bare LF); a line ends at its first control character.
    std::size_t start = 0;
    while (start < inputText.size()) {
        // For "AB\r\nCD" the first pass finds the line feed at 3, so next is 4 and the piece is
        // "AB\r"; the erase below cuts it to "AB". The second pass finds no line feed and takes
        // "CD" to the end. An empty line is sent too, and a tab cuts a line like any other control
        // character.
        std::size_t end = inputText.find('\n', start);
        const std::size_t next = end == std::string::npos ? inputText.size() : end + 1;
        if (end == std::string::npos)
            end = inputText.size();
        std::string line = inputText.substr(start, end - start);
        const auto control = std::find_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        line.erase(control, line.end());
        start = next;
        if (!SendLine(line.c_str(), line.size())) {
            // Clearing loopMode keeps OnLoopStep from counting this pass or sending again. Lines
            // already sent are still completed by FinishSending.
            loopMode = kNoLoop;
            break;
        }
        EchoSent(line);
    }
    FinishSending();
    responseTimeDialog.ArmMeasurement();
}

void CTerminalDlg::SendFile()
{
    CParamFile& file = fileCombo.ParamFile();
    // Only the first pass reads the name, adds it to the history and opens the file. Later passes
    // of a loop reuse the open file, so a name changed meanwhile takes effect with the next loop.
    if (loopDialog.loopCounter == 0) {
        UpdateData(true);
        file.SetPath(comboText);
        fileCombo.AddToHistory(comboText);
        UpdateData(false);
        if (!file.Open(false, true)) {
            loopMode = kNoLoop;
            return;
        }
    }
    if (device == nullptr || !file.IsOpen())
        return;
    if (autoDelete != 0)
        output.Clear(false);
    // With kRawBytesEot the content goes out in blocks without regard to lines; otherwise each
    // line read is one SendLine call, and a refused line ends the pass.
    if (device->GetEotChar() == kRawBytesEot) {
        char block[kFileBlockBytes];
        for (;;) {
            std::size_t count = file.ReadBlock(block, sizeof block);
            if (count == 0)
                break;
            count = std::min(count, sizeof block - 1);
            const bool sent = SendLine(block, count);
            EchoSent(std::string(block, count));
            if (!sent)
                break;
        }
    } else {
        std::string line;
        while (file.ReadString(line)) {
            if (!SendLine(line.c_str(), line.size()))
                break;
            EchoSent(line);
        }
    }
    FinishSending();
    // The file is left open at its start for the next pass. StopLoop closes it after a loop, the
    // Send button's handler after a single send.
    file.Rewind();
    UpdateData(false);
}

bool CTerminalDlg::WaitResponse()
{
    // Without a device there is nothing to wait for, which counts as success; only a real timeout
    // shows the message and returns false.
    if (device == nullptr || device->WaitWhileWriting(kTimeoutMs))
        return true;
    mfc::MessageBox("Timeout occurred !", "Error", mfc::MB_OK | mfc::MB_ICONERROR);
    return false;
}

// ---------------------------------------------------------------- loops

void CTerminalDlg::ToggleLoop(std::int32_t mode, std::int32_t buttonId)
{
    // Either loop button stops whichever loop is running, so the two kinds cannot run at once.
    if (loopDialog.loopRunning != 0) {
        StopLoop();
        return;
    }
    // The caption changes before StartLoop because that call already runs the first pass, which
    // may take a while. StopLoop puts the old caption back.
    if (mfc::CWnd* button = GetDlgItem(buttonId))
        button->SetWindowText("Stop");
    StartLoop(mode);
    if (!loopDialog.HasWindow())
        OpenLoopControls();
}

void CTerminalDlg::StartLoop(std::int32_t mode)
{
    loopDialog.loopRunning = 1;
    // Passing kNoLoop keeps the mode already set.
    if (mode != kNoLoop)
        loopMode = mode;
    // The counter must be 0 before the first step, as SendFile opens the file only then. That step
    // runs at once; the timer paces the ones after it.
    loopDialog.loopCounter = 0;
    SendMessage(fenwold::WM_TERMINAL_LOOP);
    loopDialog.Refresh();
    // The delay is raised to at least 1 ms: 0 becomes 1, and so does -5, which the cast to
    // unsigned would otherwise turn into a huge period.
    SetTimer(kLoopTimer, static_cast<mfc::UINT>(std::max<std::int32_t>(loopDialog.loopDelay, 1)));
}

void CTerminalDlg::StopLoop()
{
    const std::pair<std::int32_t, const char*> buttons[] = {{IDC_LOOP, "&Loop"}, {IDC_FILE_LOOP, "L&oop"}};
    for (const auto& [id, caption] : buttons) {
        if (mfc::CWnd* button = GetDlgItem(id)) {
            button->EnableWindow(true);
            button->SetWindowText(caption);
        }
    }
    // OnDestroy calls this whether or not a loop runs, so each step here has to work on an idle
    // terminal too.
    loopMode = kNoLoop;
    loopDialog.loopRunning = 0;
    KillTimer(kLoopTimer);
    fileCombo.ParamFile().Close();
}

void CTerminalDlg::OnLoopStep()
{
    if (loopMode == kInputLoop)
        SendInput();
    else if (loopMode == kFileLoop)
        SendFile();
    // The mode is tested again because the send above may have cleared it after a failure. The
    // first increment also tells SendFile that the file is already open.
    if (loopMode != kNoLoop)
        ++loopDialog.loopCounter;
}

// ---------------------------------------------------------------- received text

void CTerminalDlg::PrintReceived(const char* text, std::size_t length)
{
    // Empty input prints nothing, but the device is still told through OnTextPrinted, as on the
    // normal path at the end.
    if (text == nullptr || (length == 0 && *text == '\0')) {
        if (device != nullptr)
            device->OnTextPrinted();
        return;
    }
    // A nonzero length is taken as it is, so received data may contain NUL bytes.
    if (length == 0)
        length = std::strlen(text);
    postFilterDialog.savedOutput.clear();
    if (hexMode == 0)
        PrintText(text, length);
    else
        PrintHex(text, length);
    // Unless the response timer waits for a match, every nonempty chunk is measured and the filter
    // is not consulted at all. SendInput arms the measurement that this completes.
    if (!responseTimeDialog.TriggersOnMatch() || postFilterDialog.MatchesReceived(std::string(text, length)))
        responseTimeDialog.MeasureResponse();
    if (device != nullptr)
        device->OnTextPrinted();
}

void CTerminalDlg::PrintText(const char* text, std::size_t length)
{
    if (protocolMode != 0) {
        output.Append("In :");
        output.AppendTimeStamp(false);
        output.Append(" - ");
    }
    // Appended whole: received text is never a format, and no chunk is cut.
    if (lfAtEot == 0) {
        output.Append(std::string(text, length));
        return;
    }
    // The text is split at the device's EOT character, and other control characters become dots.
    // With a line feed as EOT, "OK\r\n" collects "OK." and writes it as a line. Whatever follows
    // the last EOT is appended without a line end, so the next chunk continues it.
    const char eot = static_cast<char>(device != nullptr ? device->GetEotChar() : 0);
    std::string piece;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == eot) {
            output.WriteLine(piece.c_str());
            piece.clear();
        } else {
            piece.push_back(static_cast<unsigned char>(c) < 0x20 ? '.' : c);
        }
    }
    output.Append(piece);
}

void CTerminalDlg::PrintHex(const char* text, std::size_t length)
{
    // Setting a running timer restarts it, so the line stays open as long as chunks arrive less
    // than 200 ms apart.
    SetTimer(kHexLineTimer, 200);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Each byte adds three characters here and one below: 0x41 gives "41 " and "A", 0x0D gives
        // "0D " and a dot. Both strings and hexCount carry over between calls, so one line can
        // span several chunks.
        hexBytes += mfc::FormatString("%02X ", byte);
        hexChars.push_back(byte < 0x20 || byte > 0x7E ? '.' : static_cast<char>(byte));
        if (++hexCount == kHexBytesPerLine)
            EndHexLine();
    }
}

void CTerminalDlg::EndHexLine()
{
    if (!hexChars.empty()) {
        // A short line is padded with spaces so that its character column lines up with full
        // lines: three bytes fill only 9 places.
        if (hexBytes.size() < kHexColumns)
            hexBytes.resize(kHexColumns, ' ');
        output.Append(hexBytes);
        output.Append(" - ");
        output.Append(hexChars + kLineEnd);
    }
    // Reset even when nothing was written, so the next byte starts a fresh line. The strings and
    // the counter must be cleared together.
    hexChars.clear();
    hexBytes.clear();
    hexCount = 0;
}

// ---------------------------------------------------------------- option windows

void CTerminalDlg::OpenLoopControls()
{
    // An open window is replaced, not raised, because Create needs a dialog object without a
    // window. The terminal is set before Create so that it is in place when the new window
    // initialises.
    if (loopDialog.HasWindow())
        loopDialog.DestroyWindow();
    loopDialog.SetTerminal(this);
    loopDialog.Create(CLoopControlsDlg::IDD, this);
}

void CTerminalDlg::OpenPostFilter()
{
    if (postFilterDialog.HasWindow())
        postFilterDialog.DestroyWindow();
    postFilterDialog.SetOutput(&output, this);
    postFilterDialog.Create(COutputPostfilterDlg::IDD, this);
}

void CTerminalDlg::OpenResponseTime()
{
    if (responseTimeDialog.HasWindow())
        responseTimeDialog.DestroyWindow();
    // The pointer is handed over at each opening, so the dialog starts with the device connected
    // at that moment.
    responseTimeDialog.SetDevice(device);
    responseTimeDialog.Create(CResponseTimeDlg::IDD, this);
}

void CTerminalDlg::RunAdvancedOptions()
{
    advancedDialog.DoModal();
    // The limit is applied again whatever way the dialog was closed.
    output.SetByteLimit(advancedDialog.GetByteLimit());
}

void CTerminalDlg::Checksum(std::uint32_t command)
{
    if (command == ID_CHECKSUM_HEX_INPUT) {
        CTokenParser parser(inputText);
        // Only the text before the first control character is summed, so of several input lines
        // just the first counts.
        parser.TruncateAtControl();
        std::uint32_t count = 0;
        const std::uint8_t* bytes = parser.HexToBytes(count);
        long sum = 0;
        // Bytes are added as signed values from -128 to 127: "01 FF" gives 1 - 1 = 0, not 256.
        for (std::uint32_t i = 0; i < count; ++i)
            sum += static_cast<std::int8_t>(bytes[i]);
        output.Append(mfc::FormatString("Checksum: 0x%02lX / %ld\r\n", sum, sum));
    } else {
        // Output not yet shown must be in FullText before it is summed. An input of "AB" prints
        // "Checksum: 0x0083 / 131".
        output.Flush(false);
        const long sum = PrintableSum(command == ID_CHECKSUM_INPUT ? inputText : output.FullText());
        output.Append(mfc::FormatString("Checksum: 0x%04lX / %ld\r\n", sum, sum));
    }
    output.Flush(true);
}

}  // namespace updater
