#pragma once
// The updater's one object for the attached sensor: finds the sensors the USB driver serves,
// opens and configures the chosen one, runs the transfer threads, sends text commands and vendor
// requests, queues the records the sensor sends, and reports log lines, errors and arrivals to
// whichever dialog is attached at the time (through a callback or through posted messages).
// Each job keeps its state and its code apart: the log (device_log), the scan (sensor_device_scan),
// opening and pipes (sensor_pipes), vendor requests, the threads (transfer_threads), commands and
// records (command_channel, record_queue), device changes and the debug dumps (descriptor_dump).

#include "ui/types.h"
#include "usb/device_log.h"
#include "usb/driver_device.h"
#include "usb/record_queue.h"
#include "usb/sensor_list.h"
#include "usb/sensor_records.h"
#include "usb/transfer.h"
#include "usb/transfer_threads.h"
#include "usbio/descriptors.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace fenwold {

using WindowHandle = ui::WindowHandle;

// Window messages of the updater (WM_USER + n) and the system's device-change message.
inline constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr std::uint32_t WM_SENSOR_RECORDS = 0x432;  // wParam 0, lParam the record count
// wParam a text, lParam its length (0: up to its terminating zero).
inline constexpr std::uint32_t WM_TERMINAL_TEXT = 0x433;
inline constexpr std::uint32_t WM_TERMINAL_TEXT_2 = 0x434;
inline constexpr std::uint32_t WM_TERMINAL_LOOP = 0x435;
inline constexpr std::uint32_t WM_CHILD_CLOSED = 0x438;
inline constexpr std::uint32_t WM_DEVICE_LOG = 0x464;    // take the text with TakeLogText
inline constexpr std::uint32_t WM_DEVICE_ERROR = 0x465;  // wParam the length; read GetErrorText
inline constexpr std::uint32_t WM_START_UPLOAD = 0x46D;

// Device-change events (wParam of WM_DEVICECHANGE).
inline constexpr std::uint32_t DBT_DEVNODES_CHANGED = 0x0007;
inline constexpr std::uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr std::uint32_t DBT_DEVICEQUERYREMOVE = 0x8001;
inline constexpr std::uint32_t DBT_DEVICEQUERYREMOVEFAILED = 0x8002;
inline constexpr std::uint32_t DBT_DEVICEREMOVEPENDING = 0x8003;
inline constexpr std::uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr std::uint32_t DBT_DEVICETYPESPECIFIC = 0x8005;
inline constexpr std::uint32_t DBT_CUSTOMEVENT = 0x8006;
inline constexpr std::uint32_t DBT_USERDEFINED = 0xFFFF;

// Results for a dialog that registers itself; each runs on the thread that causes it, so an
// implementation only stores or posts.
class ITransferCallback {
public:
    virtual void OnReadThreadTerminated() = 0;
    virtual void OnWriteThreadTerminated() = 0;
    virtual void OnDataReceived(const std::uint8_t* data, std::uint32_t bytes) = 0;
    virtual void OnTransferError(const std::string& text) = 0;
    virtual void OnLogText(const std::string& text) = 0;

protected:
    ~ITransferCallback() = default;
};

// The transport interface the dialogs talk to. Operations documented as constants carry no
// behaviour for USB; callers act on the value they return.
class CSensorDeviceBase {
public:
    virtual bool IsReady() = 0;
    virtual bool IsReading() = 0;
    virtual bool IsWriting() = 0;
    // Waits up to limitMs (project clock) for a running writer to end; false when it still runs.
    virtual bool WaitWhileWriting(std::uint32_t limitMs) = 0;
    // The owner's WM_DEVICECHANGE (event, the message's broadcast record, rescan timer id).
    virtual bool ForwardDeviceChange(std::uint32_t event, const std::uint8_t* data, std::int32_t timerId) = 0;
    virtual bool ReservedSet4(std::int32_t, std::int32_t) = 0;
    virtual std::uint8_t GetEotChar() = 0;  // 0xFF would mark a transport of raw bytes
    virtual std::int32_t ReservedGet6(std::int32_t, std::int32_t) = 0;
    // Sends a copy of the block on the block writer; the length accepted, 0 on failure.
    virtual std::uint32_t StartWriteThread(const std::uint8_t* data, std::uint32_t length) = 0;
    virtual std::uint32_t GetPollPeriod() = 0;
    virtual std::int32_t ReservedGet9(std::int32_t) = 0;
    virtual bool GetIdleTime(std::uint32_t& ms) = 0;
    virtual bool ReservedCheck11() = 0;
    virtual bool SetTimeout(double seconds) = 0;
    virtual bool SendCommand(const std::string& text) = 0;
    virtual bool ExecuteScriptLine(const std::string& line) = 0;
    virtual bool SendPending() = 0;
    virtual const char* GetInterfaceName() = 0;
    virtual std::size_t DecodeReceived(std::uintptr_t, std::intptr_t, std::string& text) = 0;
    virtual std::int32_t Connect(WindowHandle owner, bool select) = 0;
    virtual void OnTextPrinted() = 0;
    virtual void Disconnect(bool dropCallback) = 0;
    virtual void Restart(bool select) = 0;
    virtual void ReadResponse() = 0;
    virtual void Unused24() = 0;
    virtual void SetOwnerWindow(WindowHandle window) = 0;
    virtual void SetHexMode(bool on) = 0;
    virtual void StartRecThread() = 0;
    virtual void Unused28() = 0;
    virtual bool StartThreads(std::int32_t number) = 0;
    virtual bool StopThreads() = 0;
    // Milliseconds from the last hand-over of bytes to the first record after it that is not a
    // keep-alive; false until such a record arrived.
    virtual bool GetResponseTime(std::uint32_t& ms) = 0;

protected:
    ~CSensorDeviceBase() = default;
};

class CUsbSensorDevice final : public CSensorDeviceBase, private ITransferHost {
public:
    using SelectCallback = void (*)(CUsbSensorDevice& device, void* context);

    static constexpr std::uint32_t kPoolBuffers = 64;
    static constexpr std::uint32_t kWriteBufferSize = 4096;
    static constexpr std::uint32_t kWriterMaxErrors = 3;
    static constexpr std::uint32_t kReaderMaxErrors = 5;
    static constexpr std::int32_t kMaxDevices = 127;
    // How long a new block waits for the block write before it to finish.
    static constexpr std::uint32_t kWriteFinishLimitMs = TransferThreads::kWriteFinishLimitMs;
    static constexpr std::uint32_t kWriteWaitStepMs = TransferThreads::kWriteWaitStepMs;

    struct InterfaceSetting {
        bool selected = false;
        std::uint32_t interfaceIndex = 0;
        std::uint32_t alternateSetting = 0;
        std::uint32_t maximumTransferSize = 4096;
    };

    struct DeviceChangeEvent {
        std::uint32_t event = 0;
        const std::uint8_t* data = nullptr;  // the broadcast record, or null
        std::int32_t timerId = -1;
        bool select = false;
    };

    CUsbSensorDevice();
    virtual ~CUsbSensorDevice();
    CUsbSensorDevice(const CUsbSensorDevice&) = delete;
    CUsbSensorDevice& operator=(const CUsbSensorDevice&) = delete;

    // ---- transport interface ----
    bool IsReady() override { return true; }
    bool IsReading() override;
    bool IsWriting() override;
    bool WaitWhileWriting(std::uint32_t limitMs) override;
    bool ForwardDeviceChange(std::uint32_t event, const std::uint8_t* data, std::int32_t timerId) override;
    bool ReservedSet4(std::int32_t, std::int32_t) override { return true; }
    std::uint8_t GetEotChar() override { return 0; }
    std::int32_t ReservedGet6(std::int32_t, std::int32_t) override { return 0; }
    std::uint32_t StartWriteThread(const std::uint8_t* data, std::uint32_t length) override;
    std::uint32_t GetPollPeriod() override { return 0; }
    std::int32_t ReservedGet9(std::int32_t) override { return 0; }
    bool GetIdleTime(std::uint32_t& ms) override;
    bool ReservedCheck11() override { return true; }
    bool SetTimeout(double) override { return true; }
    bool SendCommand(const std::string& text) override;
    bool ExecuteScriptLine(const std::string& line) override;
    bool SendPending() override;
    const char* GetInterfaceName() override { return "USB"; }
    std::size_t DecodeReceived(std::uintptr_t, std::intptr_t, std::string& text) override;
    std::int32_t Connect(WindowHandle owner, bool select) override;
    void OnTextPrinted() override {}
    void Disconnect(bool dropCallback) override;
    void Restart(bool select) override;
    void ReadResponse() override {}
    void Unused24() override {}
    void SetOwnerWindow(WindowHandle window) override { ownerWindow_.store(window); }
    WindowHandle GetOwnerWindow() const { return ownerWindow_.load(); }
    void SetHexMode(bool on) override { hexMode_ = on; }
    void StartRecThread() override;
    void Unused28() override {}
    bool StartThreads(std::int32_t number) override;
    bool StopThreads() override;
    bool GetResponseTime(std::uint32_t& ms) override;

    // ---- logging and errors ----
    void AppendLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendLogText(const std::string& text) { log_.AppendText(text); }
    // Silent for the ignored status; else logs "Error in <context>; <status text>".
    void ReportError(Status status, const char* context) override { log_.ReportError(status, context); }
    void SetIgnoredStatus(Status status) { log_.SetIgnoredStatus(status); }
    void RestoreIgnoredStatus() { log_.RestoreIgnoredStatus(); }
    Status GetIgnoredStatus() const { return log_.GetIgnoredStatus(); }
    // Hands the log text over and empties it.
    std::string TakeLogText() { return log_.Take(); }
    void ClearLogText() { log_.Clear(); }
    std::string GetErrorText() const { return log_.GetErrorText(); }
    Status GetLastStatus() const { return log_.GetLastStatus(); }

    // ---- attaching ----
    void SetTransferCallback(ITransferCallback* callback) { log_.SetCallback(callback); }
    void SetLogWindow(WindowHandle window) { log_.SetLogWindow(window); }
    WindowHandle GetLogWindow() const { return log_.GetLogWindow(); }
    void SetErrorWindow(WindowHandle window) { log_.SetErrorWindow(window); }
    void SetSelectCallback(SelectCallback callback, void* context);
    // Device-change notifications (WM_DEVICECHANGE) for the owner window (window 0), or for
    // another window besides, such as the selection dialog's while it is open. Every window
    // registered hears each change; a window that is gone drops out by itself.
    void RegisterNotification(WindowHandle window = 0);
    // Stops them for one window; the others keep theirs.
    void UnregisterNotificationWindow(WindowHandle window);
    bool OnDeviceChange(const DeviceChangeEvent& change);
    // Whether a device-change event (as WM_DEVICECHANGE brings it) is the removal of the sensor
    // this object has open. Asked before the event is handed on, as a rescan closes the handle.
    bool IsRemovalOfOpenDevice(std::uint32_t event, const std::uint8_t* data) const;
    // What a window tells the user when the sensor it works with is removed.
    static std::string DeviceRemovedText();

    // ---- scanning and opening ----
    std::int32_t ScanDevices(bool select);
    std::int32_t ScanFromFirst(bool select);
    // The entry at a list position; it becomes the selected one. nullptr past the end.
    const SensorListEntry* SelectDevice(std::int32_t listIndex);
    // The entry at a list position, selecting nothing (for a list shown to the user); nullptr
    // past the end. Valid until the next scan.
    const SensorListEntry* GetDeviceEntry(std::int32_t listIndex) const;
    std::int32_t GetDeviceCount() const;
    // The device number the next open uses (set by the device selection).
    void SetDeviceNumber(std::int32_t number) { deviceNumber_ = number; }
    std::int32_t GetDeviceNumber() const { return deviceNumber_; }
    std::int32_t GetLastDeviceNumber() const { return lastDeviceNumber_; }
    bool OpenDevice(std::int32_t number);
    void CloseDevice(bool forget);
    bool OpenAndConfigure(std::int32_t number);
    bool SetConfiguration(std::int32_t index);
    bool ReadPipeRoles();
    bool BindPipes(PipeRole role);
    bool UnbindPipes(PipeRole role);
    bool Rescan(bool select);
    bool IsOpened() const { return opened_.load(); }
    bool IsConfigured() const { return configured_; }
    bool HasInPipe() const { return hasInPipe_; }
    bool HasOutPipe() const { return hasOutPipe_; }
    std::uint8_t InEndpoint() const { return inEndpoint_; }
    std::uint8_t OutEndpoint() const { return outEndpoint_; }
    const usbio::SetConfigurationRecord& LastSetConfiguration() const { return setConfig_; }
    const SensorListEntry* GetSelectedEntry() const { return sensors_.Chosen(); }
    const std::string& GetManufacturer() const { return sensors_.Manufacturer(); }
    const std::string& GetProduct() const { return sensors_.Product(); }
    const std::string& GetSerialNumber() const { return sensors_.SerialNumber(); }
    bool HasDeviceStrings() const { return sensors_.HasTexts(); }
    const std::array<std::uint8_t, usbio::descriptor::kDevice.length>& GetDeviceDescriptor() const
    {
        return deviceDescriptor_;
    }

    // ---- transfers ----
    bool StartFileWriteThread(const std::string& path, std::uint32_t skip);
    std::uint32_t GetFileProgress() const { return threads_.FileWriter().GetProgress(); }
    void ShutdownThreads();
    void SetRepeatTransmission(bool on) { repeatTransmission_.store(on); }
    void SetDeliver(bool on) { deliver_.store(on ? 1 : 0); }
    std::string GetPipeName() const { return threads_.PipeName(); }
    const std::string& GetPendingCommand() const { return pendingCommand_; }

    // ---- vendor requests ----
    bool VendorInRequest(std::uint8_t* buffer, std::uint32_t length, std::uint8_t request, std::uint16_t index);
    bool VendorOutRequest(std::uint8_t request, std::uint16_t index, std::uint16_t value);
    // What the sensor runs, as QueryRunMode and GetRunMode tell it.
    static constexpr std::int32_t kRunModeUnknown = 0;  // not asked yet, or the request failed
    static constexpr std::int32_t kRunModeApplication = 1;
    static constexpr std::int32_t kRunModeBootLoader = 2;
    std::int32_t QueryRunMode();
    std::int32_t GetRunMode() const { return runMode_.load(); }
    bool ActivateBootloader();
    bool StartApplication();
    bool ResetSensor();
    // The device's current configuration value; a failure is reported in the log.
    bool GetConfigurationValue(std::uint8_t& value);

    // ---- received records ----
    std::size_t MoveRecordsToStatus() { return records_.MoveToStatus(); }
    std::size_t GetStatusCount() const { return records_.StatusCount(); }
    bool PopRecord(SensorRecord& record) { return records_.PopStatus(record); }
    void ClearRecords() { records_.Clear(); }
    std::size_t QueuedRecordCount() const { return records_.QueuedCount(); }

    // ---- debug dumps (only with a log window) ----
    void DumpDeviceNumber();
    void DumpDeviceDescriptor(const std::uint8_t* data, std::size_t length);
    void DumpDriverInfo();
    void DumpDeviceStatus();
    // False when the descriptor could not be read (or no log window is open).
    bool DumpConfigurationDescriptor();
    void DumpConfigurationInfo();
    void DumpDfuDescriptor();
    void HexDump(const std::uint8_t* data, std::size_t length);
    // The walk over a block of descriptors, dispatching on each one's type.
    void DumpDescriptorBlock(const std::uint8_t* data, std::size_t length);

    // Called by the transfer threads.
    void OnRecordsArrived(const std::uint8_t* data, std::uint32_t bytes) override;
    void OnReaderExit() override;
    void OnBufferWriterExit() override;
    void OnFileWriterExit() override;

private:
    class NotificationBridge;

    // ITransferHost
    bool RepeatTransmission() const override { return repeatTransmission_.load(); }
    bool Deliver() const override { return deliver_.load() != 0; }
    std::string PipeName() const override { return GetPipeName(); }

    std::int32_t SelectFromList(bool select);
    std::string ReadStringDescriptor(std::uint8_t index);
    bool LogWindowReady() const { return log_.LogWindowReady(); }
    void KillRescanTimer();
    // Reads a descriptor of the device (not of an interface or endpoint) in no particular language;
    // index 0 is the one device descriptor and the first configuration.
    Status ReadDescriptor(std::uint8_t* buffer, std::uint32_t& length, std::uint8_t type, std::uint8_t index = 0);
    // The command side without commandLock_; the public operations take it once.
    bool ExecuteScriptLineLocked(const std::string& line);
    bool SendPendingLocked();
    bool StartBlockWriter(const std::uint8_t* data, std::uint32_t length);
    bool StartFileWriterLocked(const std::string& path, std::uint32_t skip);
    // False (and logged) on the block writer's own thread, which cannot wait for itself.
    bool MaySendFromThisThread();
    void UnregisterNotification();
    void DumpField(const char* name, const char* format, unsigned value);
    void DumpField(const usbio::descriptor::Field& field, const std::uint8_t* descriptor);
    // A descriptor's title and named fields, or its bytes when it is not of its layout's length.
    void DumpDescriptor(const usbio::descriptor::Layout& layout, const std::uint8_t* descriptor, std::size_t size);

    // Where log lines, errors and results go.
    DeviceLog log_;
    std::atomic<WindowHandle> ownerWindow_{0};
    SelectCallback selectCallback_ = nullptr;
    void* selectContext_ = nullptr;
    std::int32_t rescanTimer_ = 0;

    // The last scan: interface thread only.
    SensorList sensors_;
    std::unique_ptr<DeviceInfoList> deviceInfoSet_;
    std::array<std::uint8_t, usbio::descriptor::kDevice.length> deviceDescriptor_{};
    std::int32_t lastDeviceNumber_ = -1;
    std::int32_t deviceNumber_ = -1;
    bool selecting_ = false;
    int scanDepth_ = 0;

    // The opened sensor, its configuration and the roles of its pipes: interface thread only,
    // apart from the flags a dialog polls.
    CUsbDriverDevice control_;
    std::atomic<bool> opened_{false};
    bool configured_ = false;
    bool resetDone_ = false;
    std::atomic<std::int32_t> runMode_{kRunModeUnknown};
    usbio::DriverInfo driverInfo_;
    usbio::ConfigurationInfo configInfo_;
    usbio::PipeInfo inPipeInfo_;
    usbio::SetConfigurationRecord setConfig_;
    std::array<std::uint8_t, usbio::descriptor::kConfiguration.length> configDescriptor_{};
    std::array<InterfaceSetting, 4> interfaces_{};
    bool hasInPipe_ = false;
    bool hasOutPipe_ = false;
    std::uint8_t inEndpoint_ = 0;
    std::uint8_t outEndpoint_ = 0;
    std::uint32_t readBufferSize_ = 16;
    std::uint32_t writeBufferSize_ = 16;

    // Commands may come from the interface thread and from a callback on the reader thread;
    // one of them at a time builds the pending text and restarts the writers.
    std::mutex commandLock_;
    std::string pendingCommand_;
    bool hexMode_ = false;
    std::atomic<bool> repeatTransmission_{false};
    std::atomic<std::uint8_t> deliver_{1};
    RecordQueue records_;
    ResponseClock responseClock_;

    // Last, so they go first: no thread or notification outlives what it reaches.
    TransferThreads threads_;
    std::unique_ptr<NotificationBridge> notification_;
};

}  // namespace fenwold
