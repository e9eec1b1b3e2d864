#pragma once
// The power viewer's text window in two modes: the error queue, which lists the sensor's error
// codes by name (kept while the window is closed, shown again when it reopens), and the sensor
// status, which asks the sensor for its measurement settings; the viewer prints the answers here.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "controls/output_window.h"
#include "controls/panel_element.h"
#include "controls/user_resize.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "text/output_buffer.h"
#include "usb/sensor_records.h"

namespace updater {

// What the status window needs of the viewer that owns it.
class ISensorStatusOwner {
public:
    // Whether an error is being shown in the error queue.
    virtual void SetErrorShown(bool shown) = 0;
    // Queues a command for the sensor; FlushSensorCommands sends what is queued in one write.
    virtual void QueueSensorCommand(const std::string& command) = 0;
    virtual void FlushSensorCommands() = 0;
    virtual void SetMeasureState(std::uint32_t state) = 0;

protected:
    ~ISensorStatusOwner() = default;
};

class CSensorStatusDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 116;
    enum Mode : std::uint32_t { kErrorQueue = 0, kSensorStatus = 1 };
    enum : std::int32_t { IDC_CLEAR = 1019, IDC_COLOR = 1020, IDC_FONT = 1042, IDC_TEXT = 1055 };
    static constexpr std::size_t kPrintfLimit = 299;
    // The settings the status mode asks for, in the order they go out.
    static const char* const kStatusQueries[14];

    CSensorStatusDlg();
    ~CSensorStatusDlg() override;

    void SetViewer(ISensorStatusOwner* owner) { viewer = owner; }
    void SetMode(std::uint32_t newMode) { mode = newMode; }
    std::uint32_t GetMode() const { return mode; }

    void AddError(std::uint8_t code);
    // Both write only while the window exists.
    void AppendText(const std::string& text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void OnClear();

    // The layout, then the panel's colours and font.
    void Serialize(mfc::CArchive& ar) override;

    int OnCreate() override;
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnOK() override { DestroyWindow(); }
    void OnCancel() override { DestroyWindow(); }
    void OnSize(mfc::UINT type, std::int32_t width, std::int32_t height) override;
    void OnMove(std::int32_t x, std::int32_t y) override;
    mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind) override;

    std::string Text() const { return textEdit.HasWindow() ? textEdit.GetWindowText() : std::string(); }
    std::size_t ErrorCount() const { return errorCodes.GetCount(); }
    CPanelElement& Panel() { return panel; }

private:
    void ShowError(std::uint8_t code);

    ISensorStatusOwner* viewer = nullptr;
    mfc::CEdit textEdit;
    CEditOutput editOutput{textEdit};
    COutputBuffer output;
    CPanelElement panel;
    CUserResize layout;
    std::uint32_t mode = kErrorQueue;
    fenwold::CLockedList<std::uint8_t> errorCodes;
};

}  // namespace updater
