#include "usb/sensor_device.h"

#include "platform/clock.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "updater/output_buffer.h"
#include "usbio/descriptors.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <thread>

namespace fenwold {

namespace desc = usbio::descriptor;

namespace {

constexpr std::size_t kLogLineSize = 1000;
constexpr std::size_t kStatusTextSize = 255;
constexpr std::uint32_t kStringDescriptorSize = 2047;
constexpr std::size_t kMaxListedDevices = 128;
constexpr std::uint32_t kRescanDelayMs = 100;
constexpr std::uint32_t kReaderStopWaitMs = 15;
constexpr std::size_t kKeptBroadcasts = 4096;

const char* EventName(std::uint32_t event)
{
    switch (event) {
    case DBT_DEVICEARRIVAL: return "DBT_DEVICEARRIVAL";
    case DBT_DEVICEQUERYREMOVE: return "DBT_DEVICEQUERYREMOVE";
    case DBT_DEVICEQUERYREMOVEFAILED: return "DBT_DEVICEQUERYREMOVEFAILED";
    case DBT_DEVICEREMOVEPENDING: return "DBT_DEVICEREMOVEPENDING";
    case DBT_DEVICEREMOVECOMPLETE: return "DBT_DEVICEREMOVECOMPLETE";
    case DBT_DEVICETYPESPECIFIC: return "DBT_DEVICETYPESPECIFIC";
    case DBT_CUSTOMEVENT: return "DBT_CUSTOMEVENT";
    case DBT_USERDEFINED: return "DBT_USERDEFINED";
    case DBT_DEVNODES_CHANGED: return "DBT_DEVNODES_CHANGED";
    default: return "unknown";
    }
}

bool HasLiveWindow(WindowHandle window)
{
    return window != 0 && ui::Window::IsWindow(window);
}

// Copies at most the field's size - 1 characters and terminates.
void CopyBounded(char* field, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device-change notifications into the UI loop: each event is posted to the registered window
// as WM_DEVICECHANGE with its broadcast record. One bridge lives as long as the device and keeps
// the records, so a message still queued after a later event or a new registration keeps
// valid data.

class CUsbSensorDevice::NotificationBridge final : public usbio::DeviceChangeSink {
public:
    ~NotificationBridge() { Unregister(); }

    // Adds a window; the first one registers with the driver. UI thread.
    bool Register(WindowHandle window)
    {
        if (id_ == 0) {
            // Not under mutex_: the backend holds its own lock while it calls OnDeviceChange.
            id_ = usbio::CurrentBackend().RegisterNotification(usbio::kUsbioInterfaceGuid, this);
            if (id_ == 0)
                return false;
            backend_ = &usbio::CurrentBackend();
        }
        std::lock_guard lock(mutex_);
        if (std::find(windows_.begin(), windows_.end(), window) == windows_.end())
            windows_.push_back(window);
        return true;
    }

    // Drops one window; the registration stays for the others. UI thread.
    void Remove(WindowHandle window)
    {
        std::lock_guard lock(mutex_);
        windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    }

    // Drops the registration and every window. UI thread.
    void Unregister()
    {
        if (id_ != 0 && backend_ != nullptr)
            backend_->UnregisterNotification(id_);
        id_ = 0;
        backend_ = nullptr;
        std::lock_guard lock(mutex_);
        windows_.clear();
    }

    void OnDeviceChange(std::uint32_t event, const std::string& devicePath) override
    {
        const std::uint8_t* data;
        std::vector<WindowHandle> windows;
        {
            std::lock_guard lock(mutex_);
            // Windows that are gone hear nothing more.
            windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                          [](WindowHandle w) { return !HasLiveWindow(w); }),
                           windows_.end());
            windows = windows_;
            kept_.push_back(usbio::DeviceInterfaceBroadcast(usbio::kUsbioInterfaceGuid, devicePath));
            data = kept_.back().data();
            if (kept_.size() > kKeptBroadcasts)
                kept_.pop_front();
        }
        for (WindowHandle window : windows)
            ui::PostMessage(window, WM_DEVICECHANGE, event, reinterpret_cast<std::intptr_t>(data));
    }

private:
    std::uint32_t id_ = 0;
    usbio::Backend* backend_ = nullptr;
    std::mutex mutex_;
    std::vector<WindowHandle> windows_;
    std::deque<std::vector<std::uint8_t>> kept_;
};

// ---------------------------------------------------------------------------------------------
// Construction

CUsbSensorDevice::CUsbSensorDevice()
    : reader_(std::make_unique<CReaderThread>(static_cast<ITransferHost&>(*this))),
      bufferWriter_(std::make_unique<CBufferWriterThread>(static_cast<ITransferHost&>(*this))),
      fileWriter_(std::make_unique<CFileWriterThread>(static_cast<ITransferHost&>(*this))),
      notification_(std::make_unique<NotificationBridge>())
{
    for (std::size_t i = 0; i < interfaces_.size(); ++i)
        interfaces_[i].interfaceIndex = static_cast<std::uint32_t>(i);
}

CUsbSensorDevice::~CUsbSensorDevice()
{
    // Every thread is joined before anything it reaches goes away.
    callbackMode_.store(false);
    ShutdownThreads();
    reader_->ShutdownThread();
    bufferWriter_->ShutdownThread();
    fileWriter_->ShutdownThread();
    CloseDevice(true);
    UnregisterNotification();
    selectCallback_ = nullptr;
    selectContext_ = nullptr;
    records_.RemoveAll();
    reader_.reset();
    bufferWriter_.reset();
    fileWriter_.reset();
    FreeDeviceList();
    deviceInfoSet_.reset();
}

// ---------------------------------------------------------------------------------------------
// Logging and errors

bool CUsbSensorDevice::LogWindowReady() const
{
    return HasLiveWindow(logWindow_.load());
}

void CUsbSensorDevice::AppendLog(const char* format, ...)
{
    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    AppendLogText(line);
}

void CUsbSensorDevice::AppendLogText(const std::string& text)
{
    const std::string line = text.substr(0, kLogLineSize - 1);
    ITransferCallback* callback = nullptr;
    std::string whole;
    WindowHandle post = 0;
    {
        std::lock_guard lock(logLock_);
        if (callbackMode_.load()) {
            logText_ += line;
            callback = callback_.load();
            whole = logText_;
        } else if (!LogWindowReady()) {
            logText_.clear();
            return;
        } else {
            logText_ += line;
            post = logWindow_.load();
        }
    }
    // Outside the lock: the receiver may take the text at once.
    if (callback != nullptr)
        callback->OnLogText(whole);
    else if (post != 0)
        ui::PostMessage(post, WM_DEVICE_LOG, 0, 0);
}

std::string CUsbSensorDevice::TakeLogText()
{
    std::lock_guard lock(logLock_);
    std::string text = std::move(logText_);
    logText_.clear();
    return text;
}

void CUsbSensorDevice::ClearLogText()
{
    std::lock_guard lock(logLock_);
    logText_.clear();
}

std::string CUsbSensorDevice::GetErrorText() const
{
    std::lock_guard lock(errorLock_);
    return errorText_;
}

void CUsbSensorDevice::ReportError(Status status, const char* context)
{
    if (status == ignoredStatus_.load())
        return;
    lastStatus_.store(status);
    AppendLogText("\r\n");

    char statusText[kStatusTextSize];
    FormatStatusText(statusText, sizeof statusText, status);
    char message[kLogLineSize];
    if (context != nullptr)
        std::snprintf(message, sizeof message, "Error in %s; %s\r\n", context, statusText);
    else
        std::snprintf(message, sizeof message, "%s\r\n", statusText);
    {
        std::lock_guard lock(errorLock_);
        errorText_ = message;
    }
    AppendLogText(message);
    if (callbackMode_.load()) {
        if (ITransferCallback* callback = callback_.load())
            callback->OnTransferError(message);
    }
    const WindowHandle errorWindow = errorWindow_.load();
    if (HasLiveWindow(errorWindow))
        ui::PostMessage(errorWindow, WM_DEVICE_ERROR, std::strlen(message), 0);
}

void CUsbSensorDevice::SetIgnoredStatus(Status status)
{
    previousIgnoredStatus_.store(ignoredStatus_.exchange(status));
}

void CUsbSensorDevice::RestoreIgnoredStatus()
{
    ignoredStatus_.store(previousIgnoredStatus_.load());
}

// ---------------------------------------------------------------------------------------------
// Attaching

void CUsbSensorDevice::SetTransferCallback(ITransferCallback* callback)
{
    callback_.store(callback);
    callbackMode_.store(callback != nullptr);
}

void CUsbSensorDevice::SetSelectCallback(SelectCallback callback, void* context)
{
    selectCallback_ = callback;
    selectContext_ = context;
}

void CUsbSensorDevice::RegisterNotification(WindowHandle window)
{
    if (window == 0)
        window = ownerWindow_.load();
    if (!HasLiveWindow(window))
        return;
    if (!notification_->Register(window))
        AppendLog("Register device notification failed, errcode:%08X\r\n", 0u);
}

void CUsbSensorDevice::UnregisterNotificationWindow(WindowHandle window)
{
    notification_->Remove(window);
}

void CUsbSensorDevice::UnregisterNotification()
{
    notification_->Unregister();
}

std::int32_t CUsbSensorDevice::Connect(WindowHandle owner, bool select)
{
    ClearLogText();
    if (opened_)
        StopThreads();
    if (owner != 0)
        ownerWindow_.store(owner);
    UnregisterNotification();  // a new attachment starts with no registration
    RegisterNotification();
    const std::int32_t found = ScanDevices(select);
    if (found > 0)
        return StartThreads(-1) ? found : -1;
    deviceNumber_ = -1;
    return -1;
}

void CUsbSensorDevice::Disconnect(bool dropCallback)
{
    StopThreads();
    if (dropCallback)
        callbackMode_.store(false);
    UnregisterNotification();
}

void CUsbSensorDevice::Restart(bool select)
{
    if (scanDepth_ > 1)
        return;
    StopThreads();
    Rescan(select);
    StartThreads(-1);
}

bool CUsbSensorDevice::Rescan(bool select)
{
    runMode_.store(0);
    if (ScanFromFirst(select) == 0)
        return false;
    DumpDeviceNumber();
    OpenAndConfigure(-1);
    deviceNumber_ = lastDeviceNumber_;
    KillRescanTimer();
    return true;
}

void CUsbSensorDevice::KillRescanTimer()
{
    const WindowHandle owner = ownerWindow_.load();
    if (rescanTimer_ != 0 && rescanTimer_ != -1 && owner != 0)
        ui::Loop().KillWindowTimer(owner, static_cast<std::uint32_t>(rescanTimer_));
}

bool CUsbSensorDevice::ForwardDeviceChange(std::uint32_t event, const std::uint8_t* data, std::int32_t timerId)
{
    return OnDeviceChange({event, data, timerId, true});
}

bool CUsbSensorDevice::OnDeviceChange(const DeviceChangeEvent& change)
{
    rescanTimer_ = change.timerId;
    const WindowHandle owner = ownerWindow_.load();
    if (change.timerId != -1 && owner != 0)
        ui::Loop().SetWindowTimer(owner, static_cast<std::uint32_t>(change.timerId), kRescanDelayMs);
    AppendLog("OnDeviceChange message: %08X (%s)\r\n", static_cast<unsigned>(change.event), EventName(change.event));

    // Only a device-interface broadcast whose size covers its name is read.
    if (change.data == nullptr)
        return false;
    const std::uint32_t size = usbio::GetU32(change.data);
    const std::uint32_t type = usbio::GetU32(change.data + 4);
    if (type != usbio::kDeviceTypeInterface || size <= usbio::kBroadcastNameOffset)
        return false;
    const char* nameStart = reinterpret_cast<const char*>(change.data + usbio::kBroadcastNameOffset);
    const std::size_t room = size - usbio::kBroadcastNameOffset;
    const std::string name(nameStart, strnlen(nameStart, room));
    if (name.size() < 5)
        return false;

    if (change.event == DBT_DEVICEARRIVAL) {
        AppendLog("USB device %s is available.\r\n", name.c_str());
        if (change.timerId == -1)
            Rescan(change.select);
    } else if (change.event == DBT_DEVICEREMOVECOMPLETE) {
        runMode_.store(0);
        if (change.timerId == -1)
            Rescan(change.select);
        AppendLog("USB device %s removed.\r\n", name.c_str());
        SetIgnoredStatus(kStatusCancelled);
        const char* openPath = control_.GetDevicePath();
        if (openPath != nullptr && strcasecmp(openPath, name.c_str()) == 0)
            AppendLog("Driver interface closed\r\n\r\n");
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scanning

void CUsbSensorDevice::FreeDeviceList()
{
    selectedEntry_ = nullptr;
    devices_.clear();
}

const SensorListEntry* CUsbSensorDevice::FindEntry(std::int32_t deviceNumber) const
{
    if (deviceNumber < 0)
        return nullptr;
    for (const auto& entry : devices_)
        if (entry->deviceNumber == static_cast<std::uint32_t>(deviceNumber))
            return entry.get();
    return nullptr;
}

std::string CUsbSensorDevice::ReadStringDescriptor(std::uint8_t index)
{
    if (index == 0)
        return {};  // no string
    std::vector<std::uint8_t> buffer(kStringDescriptorSize, 0);
    std::uint32_t length = kStringDescriptorSize;
    if (control_.GetDescriptor(buffer.data(), length, 0, desc::kTypeString, index, 0) != 0 ||
        length < desc::kStringHeaderSize)
        return {};
    const std::size_t end = std::min<std::size_t>(length, desc::Get(desc::kString["bLength"], buffer.data()));
    std::string text;
    for (std::size_t i = desc::kStringHeaderSize; i + 1 < end; i += 2) {
        if (buffer[i] == 0 && buffer[i + 1] == 0)
            break;
        text.push_back(static_cast<char>(buffer[i]));
        if (text.size() == SensorListEntry::kTextSize - 1)
            break;
    }
    return text;
}

std::int32_t CUsbSensorDevice::ScanDevices(bool select)
{
    if (scanDepth_ > 1)
        return 0;
    ++scanDepth_;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{scanDepth_};

    FreeDeviceList();
    deviceInfoSet_.reset();
    deviceInfoSet_ = CUsbDriverDevice::CreateDeviceList(usbio::kUsbioInterfaceGuid);
    if (!deviceInfoSet_) {
        AppendLog("Error creating device list.\r\n");
        return 0;
    }

    AppendLog("Scanning for new devices ...\r\n");
    for (std::int32_t number = 0; number < kMaxDevices; ++number) {
        control_.CloseDriverHandle();
        if (control_.OpenDriverDevice(number, deviceInfoSet_.get(), &usbio::kUsbioInterfaceGuid) != 0)
            break;
        std::array<std::uint8_t, 18> descriptor{};
        std::uint32_t length = static_cast<std::uint32_t>(descriptor.size());
        if (control_.GetDescriptor(descriptor.data(), length, 0, desc::kTypeDevice, 0, 0) == 0 && length >= descriptor.size()) {
            deviceDescriptor_ = descriptor;
            resetDone_ = false;
            auto entry = std::make_unique<SensorListEntry>();
            entry->deviceNumber = static_cast<std::uint32_t>(number);
            const auto stringIndex = [&descriptor](const desc::Field& field) {
                return static_cast<std::uint8_t>(desc::Get(field, descriptor.data()));
            };
            CopyBounded(entry->manufacturer, sizeof entry->manufacturer,
                        ReadStringDescriptor(stringIndex(desc::kDevice["iManufacturer"])));
            CopyBounded(entry->product, sizeof entry->product,
                        ReadStringDescriptor(stringIndex(desc::kDevice["iProduct"])));
            CopyBounded(entry->serialNumber, sizeof entry->serialNumber,
                        ReadStringDescriptor(stringIndex(desc::kDevice["iSerialNumber"])));
            AppendLog("Sensor found -> ID:%d; MAN:%s; SN:%s; PID:%s\r\n", static_cast<int>(number), entry->manufacturer,
                      entry->serialNumber, entry->product);
            devices_.push_back(std::move(entry));
        }
        control_.CloseDriverHandle();
    }

    const std::int32_t result = SelectFromList(select);
    // With one sensor listed, 0 means it could not be opened and configured.
    const bool configureFailed = result == 0 && devices_.size() == 1;
    if (result == 0) {
        if (configureFailed)
            AppendLog("The USB device found could not be opened and configured.\r\n");
        else
            AppendLog("There are no USB devices attached to the driver.\r\n");
        resetDone_ = true;
    } else if (const SensorListEntry* entry = FindEntry(deviceNumber_)) {
        selectedEntry_ = entry;
        manufacturer_ = entry->manufacturer;
        product_ = entry->product;
        serialNumber_ = entry->serialNumber;
    }
    lastDeviceNumber_ = deviceNumber_;
    return result;
}

std::int32_t CUsbSensorDevice::ScanFromFirst(bool select)
{
    lastDeviceNumber_ = -1;
    return ScanDevices(select);
}

std::int32_t CUsbSensorDevice::SelectFromList(bool select)
{
    if (selecting_)
        return 0;
    selecting_ = true;
    struct SelectingGuard {
        bool& flag;
        ~SelectingGuard() { flag = false; }
    } guard{selecting_};

    if (devices_.empty()) {
        deviceNumber_ = -1;
        return 0;
    }
    if (devices_.size() == 1)
        return OpenAndConfigure(static_cast<std::int32_t>(devices_.front()->deviceNumber)) ? 1 : 0;
    if (selectCallback_ == nullptr)
        return 0;
    KillRescanTimer();
    if (select)
        selectCallback_(*this, selectContext_);
    return deviceNumber_ != -1 ? static_cast<std::int32_t>(devices_.size()) : 0;
}

const SensorListEntry* CUsbSensorDevice::SelectDevice(std::int32_t listIndex)
{
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= devices_.size())
        return nullptr;
    selectedEntry_ = devices_[static_cast<std::size_t>(listIndex)].get();
    manufacturer_ = selectedEntry_->manufacturer;
    product_ = selectedEntry_->product;
    serialNumber_ = selectedEntry_->serialNumber;
    return selectedEntry_;
}

const SensorListEntry* CUsbSensorDevice::GetDeviceEntry(std::int32_t listIndex) const
{
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= devices_.size())
        return nullptr;
    return devices_[static_cast<std::size_t>(listIndex)].get();
}

std::int32_t CUsbSensorDevice::GetDeviceCount() const
{
    return devices_.size() >= kMaxListedDevices ? 0 : static_cast<std::int32_t>(devices_.size());
}

bool CUsbSensorDevice::HasDeviceStrings() const
{
    return !manufacturer_.empty() || !product_.empty() || !serialNumber_.empty();
}

// ---------------------------------------------------------------------------------------------
// Opening and configuring

bool CUsbSensorDevice::OpenDevice(std::int32_t number)
{
    if (control_.IsOpen())
        CloseDevice(false);
    if (number != -1)
        deviceNumber_ = number;
    if (deviceNumber_ == -1) {
        AppendLog("No device found !\r\n");
        return false;
    }
    resetDone_ = false;
    deviceInfoSet_ = CUsbDriverDevice::CreateDeviceList(usbio::kUsbioInterfaceGuid);
    if (!deviceInfoSet_) {
        AppendLog("CreateDeviceList failed. No devices with this interface available.");
        return false;
    }
    Status status = control_.OpenDriverDevice(deviceNumber_, deviceInfoSet_.get(), &usbio::kUsbioInterfaceGuid);
    if (status != 0) {
        ReportError(status, "opening device");
        return false;
    }
    opened_ = true;
    status = control_.GetDriverInfo(driverInfo_);
    if (status != 0) {
        ReportError(status, "getting driver info");
        return false;
    }
    if (driverInfo_.apiVersion != kRequiredApiVersion)
        AppendLog("mismatching driver version\r\n");
    std::uint32_t length = static_cast<std::uint32_t>(configDescriptor_.size());
    configDescriptor_.fill(0);
    status = control_.GetDescriptor(configDescriptor_.data(), length, 0, desc::kTypeConfiguration, 0, 0);
    if (status != 0) {
        ReportError(status, "getting configuration descriptor");
        return false;
    }
    return true;
}

void CUsbSensorDevice::CloseDevice(bool forget)
{
    if (control_.IsOpen()) {
        control_.CloseDriverHandle();
        deviceInfoSet_.reset();
        opened_ = false;
    }
    if (forget)
        deviceNumber_ = -1;
}

bool CUsbSensorDevice::OpenAndConfigure(std::int32_t number)
{
    deviceNumber_ = number == -1 ? lastDeviceNumber_ : number;
    if (!OpenDevice(-1)) {
        deviceNumber_ = -1;
        return false;
    }
    // Only the interface entries held can be selected.
    const std::size_t count = std::min<std::size_t>(
        desc::Get(desc::kConfiguration["bNumInterfaces"], configDescriptor_.data()), interfaces_.size());
    for (std::size_t i = 0; i < interfaces_.size(); ++i)
        interfaces_[i].selected = i < count;
    if (!SetConfiguration(-1) || !ReadPipeRoles())
        return false;
    return true;
}

bool CUsbSensorDevice::SetConfiguration(std::int32_t index)
{
    // The sensors have one configuration; its index is 0 whatever the device number.
    const std::uint16_t configuration = index == -1 ? 0 : static_cast<std::uint16_t>(index);
    SetIgnoredStatus(kStatusCancelled);
    if (configured_)
        control_.Unconfigure();
    RestoreIgnoredStatus();

    setConfig_ = {};
    setConfig_.configurationIndex = configuration;
    std::uint16_t count = 0;
    for (const InterfaceSetting& setting : interfaces_) {
        if (!setting.selected)
            continue;
        auto& entry = setConfig_.interfaces[count++];
        entry.interfaceIndex = static_cast<std::uint16_t>(setting.interfaceIndex);
        entry.alternateSetting = static_cast<std::uint16_t>(setting.alternateSetting);
        entry.maximumTransferSize = setting.maximumTransferSize;
    }
    setConfig_.numberOfInterfaces = count;
    const Status status = control_.SetConfiguration(setConfig_);
    if (status != 0) {
        ReportError(status, "setting configuration");
        return false;
    }
    configured_ = true;
    return true;
}

bool CUsbSensorDevice::ReadPipeRoles()
{
    const Status status = control_.GetConfigurationInfo(configInfo_);
    if (status != 0) {
        ReportError(status, "getting configuration info");
        return false;
    }
    hasInPipe_ = false;
    hasOutPipe_ = false;
    for (std::uint32_t i = 0; i < configInfo_.PipeCount(); ++i) {
        const usbio::PipeInfo& pipe = configInfo_.pipes[i];
        if (pipe.IsIn()) {
            hasInPipe_ = true;
            inEndpoint_ = pipe.endpointAddress;
            readBufferSize_ = pipe.maximumPacketSize;
        } else {
            hasOutPipe_ = true;
            outEndpoint_ = pipe.endpointAddress;
            writeBufferSize_ = pipe.maximumPacketSize;
        }
    }
    return true;
}

CUsbDriverThread* CUsbSensorDevice::PipeThread(int kind)
{
    switch (kind) {
    case 0: return reader_.get();
    case 1: return fileWriter_.get();
    case 2: return bufferWriter_.get();
    default: return nullptr;
    }
}

bool CUsbSensorDevice::BindPipes(int kind)
{
    CUsbDriverThread* thread = PipeThread(kind);
    if (thread == nullptr)
        return false;
    const bool in = kind == 0;
    if (in ? !hasInPipe_ : !hasOutPipe_)
        return false;
    const std::uint8_t endpoint = in ? inEndpoint_ : outEndpoint_;
    static const char* const kBindContext[] = {"binding in pipe", "binding out pipe", "binding buffered out pipe"};

    if (thread->IsOpen())
        thread->UnbindPipe();
    const Status status = thread->BindPipe(deviceNumber_, endpoint, deviceInfoSet_.get(), &usbio::kUsbioInterfaceGuid);
    if (status != 0) {
        ReportError(status, kBindContext[kind]);
    } else {
        const Status info = control_.GetConfigurationInfo(configInfo_);
        if (info != 0) {
            ReportError(info, "getting configuration");
            UnbindPipes(kind);
            return false;
        }
        bool found = false;
        for (std::uint32_t i = 0; i < configInfo_.PipeCount() && !found; ++i)
            found = configInfo_.pipes[i].endpointAddress == endpoint;
        if (!found) {
            AppendLog("No pipe info available\r\n");
            return false;
        }
    }
    thread->PipeFollowUp();
    return status == 0;
}

bool CUsbSensorDevice::UnbindPipes(int kind)
{
    CUsbDriverThread* thread = PipeThread(kind);
    if (thread == nullptr)
        return false;
    static const char* const kUnbindContext[] = {"unbinding read pipe", "unbinding write pipe",
                                                 "unbinding bufferd write pipe"};
    const Status status = thread->UnbindPipe();
    if (status != 0) {
        ReportError(status, kUnbindContext[kind]);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Threads

bool CUsbSensorDevice::IsReading()
{
    std::this_thread::yield();
    return reading_.load();
}

bool CUsbSensorDevice::IsWriting()
{
    std::this_thread::yield();
    return writing_.load();
}

bool CUsbSensorDevice::StartThreads(std::int32_t number)
{
    StopThreads();
    if (!OpenAndConfigure(number))
        return false;
    if (hasInPipe_) {
        if (!BindPipes(0))
            return false;
        if (reading_.load())
            AppendLog("Thread already running\r\n");
        else
            StartRecThread();
    }
    if (hasOutPipe_)
        return BindPipes(2);
    return true;
}

bool CUsbSensorDevice::StopThreads()
{
    ShutdownThreads();
    CloseDevice(true);
    return true;
}

void CUsbSensorDevice::ShutdownThreads()
{
    // Every thread that runs is stopped and joined, also when the pipe roles read since then
    // no longer name its pipe.
    if (hasInPipe_ || reader_->IsOpen() || reader_->IsRunning()) {
        SetIgnoredStatus(kStatusCancelled);
        if (reader_->IsOpen())
            platform::Sleep(kReaderStopWaitMs);
        reader_->ShutdownThread();
        reader_->CloseDriverHandle();
        RestoreIgnoredStatus();
    }
    if (hasOutPipe_ || bufferWriter_->IsOpen() || bufferWriter_->IsRunning() || fileWriter_->IsOpen() ||
        fileWriter_->IsRunning()) {
        SetIgnoredStatus(kStatusCancelled);
        bufferWriter_->ShutdownThread();
        bufferWriter_->CloseDriverHandle();
        fileWriter_->ShutdownThread();
        fileWriter_->CloseDriverHandle();
        RestoreIgnoredStatus();
    }
}

void CUsbSensorDevice::StartRecThread()
{
    if (!opened_)
        return;
    const Status status = control_.GetConfigurationInfo(configInfo_);
    if (status != 0) {
        ReportError(status, "getting configuration");
        return;
    }
    bool found = false;
    for (std::uint32_t i = 0; i < configInfo_.PipeCount(); ++i) {
        if (configInfo_.pipes[i].endpointAddress == inEndpoint_) {
            inPipeInfo_ = configInfo_.pipes[i];
            found = true;
            break;
        }
    }
    if (!found) {
        AppendLog("Error in getting pipe info\r\n");
        return;
    }
    {
        char name[24];
        std::snprintf(name, sizeof name, "Pipe 0x%02X: ", inEndpoint_);
        std::lock_guard lock(pipeNameLock_);
        pipeName_ = name;
    }
    reader_->FreeThreadBuffers();
    // Whole records only: a read never ends inside one.
    const std::uint32_t size = std::max<std::uint32_t>(readBufferSize_ / SensorRecord::kSize, 1) * SensorRecord::kSize;
    if (!reader_->AllocateThreadBuffers(size, kPoolBuffers)) {
        AppendLog("Cannot allocate buffers.\r\n");
        return;
    }
    reading_.store(true);  // before the start: a reader that ends at once clears it again
    if (!reader_->StartThread(kReaderMaxErrors)) {
        reading_.store(false);
        AppendLog("Cannot start receive thread.\r\n");
        return;
    }
    AppendLog("Read thread started\r\n");
}

void CUsbSensorDevice::WaitForBlockWriter()
{
    // A block still going out finishes first, so back-to-back commands are not cut off; a
    // writer that hangs is stopped after the limit.
    // The limit runs on the project clock; each step also gives the writer a moment of real
    // time, so a clock that only moves when slept on cannot run out before the writer had its
    // chance.
    const std::uint64_t start = platform::CurrentClock().NowMs();
    while (bufferWriter_->IsRunning() && platform::CurrentClock().NowMs() - start < kWriteFinishLimitMs) {
        {
            std::unique_lock lock(writerWaitLock_);
            writerDone_.wait_for(lock, std::chrono::milliseconds(1));
        }
        platform::Sleep(kWriteWaitStepMs);
    }
}

std::uint32_t CUsbSensorDevice::StartWriteThread(const std::uint8_t* data, std::uint32_t length)
{
    if (!MaySendFromThisThread())
        return 0;
    std::lock_guard lock(commandLock_);
    return StartBlockWriter(data, length) ? length : 0;
}

bool CUsbSensorDevice::MaySendFromThisThread()
{
    if (!bufferWriter_->IsWorkerThread())
        return true;
    AppendLog("Cannot start write thread\r\n");
    return false;
}

bool CUsbSensorDevice::StartBlockWriter(const std::uint8_t* data, std::uint32_t length)
{
    WaitForBlockWriter();
    bufferWriter_->ShutdownThread();
    if (!bufferWriter_->IsOpen()) {
        AppendLog("Cannot start write thread\r\n");
        return false;
    }
    if (!bufferWriter_->SetWriteBuffer(data, length)) {
        AppendLog("Cannot set write buffer\r\n");
        return false;
    }
    bufferWriter_->FreeThreadBuffers();
    if (!bufferWriter_->AllocateThreadBuffers(kWriteBufferSize, kPoolBuffers)) {
        AppendLog("Cannot allocate Buffers\r\n");
        return false;
    }
    // The bytes leave now, after any block before them.
    StampHandOver();
    writing_.store(true);
    if (!bufferWriter_->StartThread(kWriterMaxErrors)) {
        writing_.store(false);
        AppendLog("Cannot start write thread\r\n");
        return false;
    }
    return true;
}

bool CUsbSensorDevice::StartFileWriteThread(const std::string& path, std::uint32_t skip)
{
    if (!MaySendFromThisThread())
        return false;
    std::lock_guard lock(commandLock_);
    return StartFileWriterLocked(path, skip);
}

bool CUsbSensorDevice::StartFileWriterLocked(const std::string& path, std::uint32_t skip)
{
    WaitForBlockWriter();
    bufferWriter_->ShutdownThread();
    if (!fileWriter_->OpenFile(path, skip)) {
        AppendLog("Unable to open file '%s'\r\n", path.c_str());
        return false;
    }
    fileWriter_->FreeThreadBuffers();
    SetIgnoredStatus(kStatusTimeout);
    if (!fileWriter_->AllocateThreadBuffers(kWriteBufferSize, kPoolBuffers)) {
        fileWriter_->CloseFile();
        AppendLog("Cannot allocate Buffers\r\n");
        return false;
    }
    writing_.store(true);
    if (!fileWriter_->StartThread(kWriterMaxErrors)) {
        writing_.store(false);
        fileWriter_->CloseFile();
        AppendLog("Cannot start write thread\r\n");
        return false;
    }
    return true;
}

std::uint32_t CUsbSensorDevice::GetFileProgress() const
{
    return fileWriter_->GetProgress();
}

std::string CUsbSensorDevice::GetPipeName() const
{
    std::lock_guard lock(pipeNameLock_);
    return pipeName_;
}

void CUsbSensorDevice::OnReaderExit()
{
    reading_.store(false);
    if (callbackMode_.load()) {
        if (ITransferCallback* callback = callback_.load())
            callback->OnReadThreadTerminated();
    }
    AppendLog("\r\nRead thread terminated\r\n");
}

void CUsbSensorDevice::OnBufferWriterExit()
{
    writing_.store(false);
    {
        std::lock_guard lock(writerWaitLock_);
        writerDone_.notify_all();
    }
    if (callbackMode_.load()) {
        if (ITransferCallback* callback = callback_.load())
            callback->OnWriteThreadTerminated();
    }
    AppendLog("Write thread terminated\r\n");
}

void CUsbSensorDevice::OnFileWriterExit()
{
    OnBufferWriterExit();
}

// ---------------------------------------------------------------------------------------------
// Records

void CUsbSensorDevice::OnRecordsArrived(const std::uint8_t* data, std::uint32_t bytes)
{
    const std::uint32_t count = bytes / SensorRecord::kSize;
    {
        std::lock_guard lock(idleLock_);
        idleWatch_.Start();
        // Keep-alives come whether or not anything was asked; only an answer ends the wait.
        for (std::uint32_t i = 0; i < count && responseArmed_; ++i) {
            if (data[i * SensorRecord::kSize] != SensorRecord::kKeepAliveKind) {
                responseMs_ = responseWatch_.Elapsed();
                responseArmed_ = false;
                responseValid_ = true;
            }
        }
    }
    for (std::uint32_t i = 0; i < count; ++i)
        records_.AddTail(SensorRecord::FromBytes(data + i * SensorRecord::kSize));
    if (callbackMode_.load()) {
        if (ITransferCallback* callback = callback_.load()) {
            callback->OnDataReceived(data, bytes);
            return;
        }
    }
    // The message carries the count only; the receiver takes the records from the queue.
    const WindowHandle owner = ownerWindow_.load();
    if (owner != 0)
        ui::PostMessage(owner, WM_SENSOR_RECORDS, 0, static_cast<std::intptr_t>(count));
}

std::size_t CUsbSensorDevice::DecodeReceived(std::uintptr_t, std::intptr_t, std::string& text)
{
    text.clear();
    const std::size_t queued = records_.GetCount();
    if (queued == 0)
        return 0;
    std::vector<SensorRecord> taken(queued);
    const std::size_t n = records_.TakeMany(taken.data(), taken.size());
    std::lock_guard lock(decoderLock_);
    decoder_.DecodeRecords(taken.data(), n);
    return decoder_.TakeText(text);
}

std::size_t CUsbSensorDevice::MoveRecordsToStatus()
{
    const std::size_t queued = records_.GetCount();
    std::vector<SensorRecord> taken(queued);
    const std::size_t n = queued == 0 ? 0 : records_.TakeMany(taken.data(), taken.size());
    std::lock_guard lock(decoderLock_);
    decoder_.StoreRecords(taken.data(), n);
    return n;
}

std::size_t CUsbSensorDevice::GetStatusCount() const
{
    std::lock_guard lock(decoderLock_);
    return decoder_.GetLastCount();
}

bool CUsbSensorDevice::PopRecord(SensorRecord& record)
{
    std::lock_guard lock(decoderLock_);
    return decoder_.Records().PopHead(record);
}

void CUsbSensorDevice::ClearRecords()
{
    records_.RemoveAll();
    std::lock_guard lock(decoderLock_);
    decoder_.Records().RemoveAll();
}

bool CUsbSensorDevice::GetIdleTime(std::uint32_t& ms)
{
    std::lock_guard lock(idleLock_);
    ms = idleWatch_.Elapsed();
    return true;
}

bool CUsbSensorDevice::GetResponseTime(std::uint32_t& ms)
{
    std::lock_guard lock(idleLock_);
    if (!responseValid_)
        return false;
    ms = responseMs_;
    return true;
}

void CUsbSensorDevice::StampHandOver()
{
    std::lock_guard lock(idleLock_);
    responseWatch_.Start();
    responseArmed_ = true;
    responseValid_ = false;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CUsbSensorDevice::SendCommand(const std::string& text)
{
    if (!MaySendFromThisThread())
        return false;
    std::lock_guard lock(commandLock_);
    pendingCommand_.clear();
    if (!ExecuteScriptLineLocked(text))
        return false;
    if (pendingCommand_.empty())
        return true;
    return SendPendingLocked();
}

bool CUsbSensorDevice::ExecuteScriptLine(const std::string& line)
{
    if (!MaySendFromThisThread())
        return false;
    std::lock_guard lock(commandLock_);
    return ExecuteScriptLineLocked(line);
}

bool CUsbSensorDevice::ExecuteScriptLineLocked(const std::string& line)
{
    if (!opened_)
        return false;
    if (line.empty() || line[0] == ';' || line[0] == ' ')
        return true;
    if (line[0] == '@') {
        updater::COutputBuffer scanner;
        scanner.SetText(line);
        static const char kDelimiters[] = " ,=\t";
        if (scanner.MatchKeyword("@DEL", kDelimiters, ';')) {
            // What is queued goes out before the pause.
            if (!pendingCommand_.empty())
                SendPendingLocked();
            const std::int32_t ms = scanner.GetTokenInt(0);
            if (ms > 0)
                platform::Sleep(static_cast<std::uint32_t>(ms));
            return true;
        }
        if (scanner.MatchKeyword("@TMO", kDelimiters, ';'))
            return SetTimeout(scanner.GetTokenDouble(0));
        if (scanner.MatchKeyword("@EXIT", kDelimiters, ';'))
            return false;
        if (!scanner.MatchKeyword("@OUT", kDelimiters, ';'))
            return false;
    }
    pendingCommand_ += line;
    pendingCommand_ += "\n\r";
    return true;
}

bool CUsbSensorDevice::SendPending()
{
    if (!MaySendFromThisThread())
        return false;
    std::lock_guard lock(commandLock_);
    return SendPendingLocked();
}

bool CUsbSensorDevice::SendPendingLocked()
{
    const std::string command = std::move(pendingCommand_);
    pendingCommand_.clear();
    const bool started = StartBlockWriter(reinterpret_cast<const std::uint8_t*>(command.data()),
                                          static_cast<std::uint32_t>(command.size()));
    {
        std::lock_guard lock(idleLock_);
        idleWatch_.Start();
    }
    return started;
}

// ---------------------------------------------------------------------------------------------
// Vendor requests

bool CUsbSensorDevice::VendorInRequest(std::uint8_t* buffer, std::uint32_t length, std::uint8_t request,
                                       std::uint16_t index)
{
    usbio::VendorRequestRecord record;
    record.flags = 0;
    record.type = 2;
    record.recipient = 0;
    record.reservedBits = 0;
    record.request = request;
    record.value = 0;
    record.index = index;
    std::uint32_t received = length;
    const Status status = control_.ClassOrVendorInRequest(buffer, received, record);
    if (status != 0) {
        ReportError(status, "sending vendor in request");
        return false;
    }
    return true;
}

bool CUsbSensorDevice::VendorOutRequest(std::uint8_t request, std::uint16_t index, std::uint16_t value)
{
    usbio::VendorRequestRecord record;
    record.flags = usbio::VendorRequestRecord::kFlagOut;
    record.type = 2;
    record.recipient = 0;
    record.reservedBits = 0;
    record.request = request;
    record.value = value;
    record.index = index;
    std::uint32_t length = 0;
    const Status status = control_.ClassOrVendorOutRequest(nullptr, length, record);
    if (status != 0) {
        ReportError(status, "sending out request");
        return false;
    }
    return true;
}

std::int32_t CUsbSensorDevice::QueryRunMode()
{
    std::uint8_t name[10] = {};
    if (!VendorInRequest(name, sizeof name, 6, 5))
        return 0;
    const std::int32_t mode = std::memcmp(name, "Boot", 4) == 0 ? 2 : 1;
    runMode_.store(mode);
    return mode;
}

bool CUsbSensorDevice::ActivateBootloader()
{
    if (runMode_.load() == 2)
        return true;
    return VendorOutRequest(0, 1, 0);
}

bool CUsbSensorDevice::StartApplication()
{
    if (runMode_.load() == 1)
        return true;
    return VendorOutRequest(1, 1, 1);
}

bool CUsbSensorDevice::ResetSensor()
{
    if (resetDone_) {
        AppendLog("Device already reset !\r\n");
        return false;
    }
    const Status status = control_.ResetDevice();
    resetDone_ = true;
    if (status != 0) {
        ReportError(status, "resetting device");
        return false;
    }
    return true;
}

bool CUsbSensorDevice::GetConfigurationValue(std::uint8_t& value)
{
    const Status status = control_.GetConfiguration(value);
    if (status != 0) {
        ReportError(status, "getting configuration");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Debug dumps

void CUsbSensorDevice::DumpField(const usbio::descriptor::Field& field, const std::uint8_t* descriptor)
{
    DumpField(std::string(field.name).c_str(), field.format, desc::Get(field, descriptor));
}

void CUsbSensorDevice::DumpField(const char* name, const char* format, unsigned value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    AppendLog("%-19s: %s\r\n", name, text);
}

void CUsbSensorDevice::HexDump(const std::uint8_t* data, std::size_t length)
{
    if (!LogWindowReady())
        return;
    if (data == nullptr || length == 0) {
        AppendLog("HexDump buffer length: 0\r\n");
        return;
    }
    constexpr std::size_t kTextColumn = 58;  // the printable bytes start in column 59
    for (std::size_t offset = 0; offset < length; offset += 16) {
        char line[96];
        int n = std::snprintf(line, sizeof line, "%04X: ", static_cast<unsigned>(offset & 0xFFFF));
        const std::size_t count = std::min<std::size_t>(16, length - offset);
        for (std::size_t i = 0; i < count; ++i) {
            n += std::snprintf(line + n, sizeof line - n, "%02X ", data[offset + i]);
            if (i % 4 == 3)
                line[n++] = ' ';
        }
        while (static_cast<std::size_t>(n) < kTextColumn)
            line[n++] = ' ';
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t c = data[offset + i];
            line[n++] = c >= 32 && c <= 127 ? static_cast<char>(c) : '.';
        }
        line[n++] = '\r';
        line[n++] = '\n';
        line[n] = '\0';
        AppendLogText(line);
    }
}

void CUsbSensorDevice::DumpDeviceNumber()
{
    if (!LogWindowReady())
        return;
    AppendLog("\r\nDevice number: %d\r\n", static_cast<int>(deviceNumber_));
    DumpDeviceDescriptor(deviceDescriptor_.data(), deviceDescriptor_.size());
}

void CUsbSensorDevice::DumpDeviceDescriptor(const std::uint8_t* d, std::size_t length)
{
    if (!LogWindowReady())
        return;
    const desc::Layout& layout = desc::kDevice;
    AppendLog("%s\r\n", layout.title);
    if (length != layout.length || desc::Get(layout["bLength"], d) != layout.length) {
        AppendLog("Invalid Descriptor size!\r\n");
        HexDump(d, length);
        return;
    }
    for (const desc::Field& field : layout.fields) {
        DumpField(field, d);
        if (field.name == "iSerialNumber") {
            // The texts the indexes stand for, between the indexes and the last field.
            AppendLog("%-19s: %s\r\n", "Manufacturer", manufacturer_.c_str());
            AppendLog("%-19s: %s\r\n", "Product", product_.c_str());
            AppendLog("%-19s: %s\r\n", "Serialnumber", serialNumber_.c_str());
        }
    }
}

void CUsbSensorDevice::DumpDriverInfo()
{
    if (!LogWindowReady())
        return;
    usbio::DriverInfo info;
    const Status status = control_.GetDriverInfo(info);
    if (status != 0) {
        ReportError(status, "getting driver info");
        return;
    }
    AppendLog("API    Version:      %X.%02X\r\n", info.apiVersion >> 8, info.apiVersion & 0xFF);
    AppendLog("Driver Version:      %X.%02X\r\n", info.driverVersion >> 8, info.driverVersion & 0xFF);
    AppendLog("Driver Build Number: %u\r\n", static_cast<unsigned>(info.driverBuild));
    AppendLog("Flags:               0x%08X\r\n", static_cast<unsigned>(info.flags));
}

void CUsbSensorDevice::DumpDeviceStatus()
{
    if (!LogWindowReady())
        return;
    std::uint16_t deviceStatus = 0;
    const Status status = control_.GetStatus(deviceStatus, 0, 0);
    if (status != 0) {
        ReportError(status, "getting device status");
        return;
    }
    AppendLog("Device Status: 0x%04X\r\n", deviceStatus);
}

void CUsbSensorDevice::DumpDescriptorBlock(const std::uint8_t* data, std::size_t length)
{
    std::size_t pos = 0;
    while (pos < length) {
        const std::size_t rest = length - pos;
        const std::uint8_t* d = data + pos;
        const std::uint8_t size = d[0];
        if (size == 0 || size > rest || rest < 2) {
            HexDump(d, rest);
            return;
        }
        const std::uint8_t type = d[1];
        const desc::Layout* layout = desc::FindLayout(type);
        if (type == desc::kTypeDevice) {
            DumpDeviceDescriptor(d, size);
        } else if (type == desc::kTypeString) {
            AppendLog("%s\r\n", layout->title);
            for (const desc::Field& field : layout->fields)
                DumpField(field, d);
            std::string text;
            for (std::size_t i = desc::kStringHeaderSize; i + 1 < size; i += 2)
                text.push_back(static_cast<char>(d[i]));
            AppendLog("%-19s: %s\r\n", "String", text.c_str());
        } else if (layout == nullptr) {
            AppendLog("Unknown Descriptor:\r\n");
            DumpField("bLength", "%u", size);
            DumpField("bDescriptorType", "0x%02X", type);
            HexDump(d, size);
        } else {
            AppendLog("%s\r\n", layout->title);
            if (size != layout->length) {
                AppendLog("Invalid Descriptor size!\r\n");
                HexDump(d, size);
            } else {
                for (const desc::Field& field : layout->fields)
                    DumpField(field, d);
            }
        }
        pos += size;
    }
}

bool CUsbSensorDevice::DumpConfigurationDescriptor()
{
    if (!LogWindowReady())
        return false;
    std::vector<std::uint8_t> block(kStringDescriptorSize, 0);
    std::uint32_t length = kStringDescriptorSize;
    const Status status = control_.GetDescriptor(block.data(), length, 0, desc::kTypeConfiguration, 0, 0);
    if (status != 0) {
        ReportError(status, "getting configuration descriptor");
        return false;
    }
    DumpDescriptorBlock(block.data(), std::min<std::size_t>(length, block.size()));
    return true;
}

void CUsbSensorDevice::DumpDfuDescriptor()
{
    if (!LogWindowReady())
        return;
    std::vector<std::uint8_t> block(kStringDescriptorSize, 0);
    std::uint32_t length = kStringDescriptorSize;
    const Status status = control_.GetDescriptor(block.data(), length, 0, desc::kTypeConfiguration, 0, 0);
    if (status != 0) {
        ReportError(status, "getting configuration descriptor");
        return;
    }
    const std::size_t total = std::min<std::size_t>(length, block.size());
    for (std::size_t pos = 0; pos + 1 < total && block[pos] != 0 && block[pos] <= total - pos; pos += block[pos]) {
        if (block[pos + 1] == desc::kTypeDfuFunctional) {
            DumpDescriptorBlock(block.data() + pos, block[pos]);
            return;
        }
    }
    AppendLog("No DFU Functional Descriptor\r\n");
}

void CUsbSensorDevice::DumpConfigurationInfo()
{
    if (!LogWindowReady())
        return;
    const Status status = control_.GetConfigurationInfo(configInfo_);
    if (status != 0) {
        ReportError(status, "getting configuration info");
        return;
    }
    AppendLog("Configuration Information:\r\n");
    DumpField("NumberOfInterfaces", "%u", static_cast<unsigned>(configInfo_.numberOfInterfaces));
    DumpField("NumberOfPipes", "%u", static_cast<unsigned>(configInfo_.numberOfPipes));
    for (std::uint32_t i = 0; i < configInfo_.InterfaceCount(); ++i) {
        const usbio::InterfaceInfo& f = configInfo_.interfaces[i];
        AppendLog("Interface %u Information:\r\n", static_cast<unsigned>(i));
        DumpField("InterfaceNumber", "%u", f.interfaceNumber);
        DumpField("AlternateSetting", "%u", f.alternateSetting);
        DumpField("Class", "0x%02X", f.interfaceClass);
        DumpField("SubClass", "0x%02X", f.subClass);
        DumpField("Protocol", "0x%02X", f.protocol);
        DumpField("NumberOfPipes", "%u", f.numberOfPipes);
    }
    for (std::uint32_t i = 0; i < configInfo_.PipeCount(); ++i) {
        const usbio::PipeInfo& p = configInfo_.pipes[i];
        AppendLog("Pipe %u Information:\r\n", static_cast<unsigned>(i));
        DumpField("PipeType", "%u", static_cast<unsigned>(p.pipeType));
        DumpField("MaximumTransferSize", "%u", static_cast<unsigned>(p.maximumTransferSize));
        DumpField("MaximumPacketSize", "%u", p.maximumPacketSize);
        DumpField("EndpointAddress", "0x%02X", p.endpointAddress);
        DumpField("Interval", "%u", p.interval);
        DumpField("InterfaceNumber", "%u", p.interfaceNumber);
    }
}

}  // namespace fenwold
