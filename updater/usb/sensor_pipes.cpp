/*
 * Opens the chosen sensor, configures it and ties its pipes to the transfer threads. The order is
 * fixed: OpenDevice reads the configuration descriptor, OpenAndConfigure marks the interfaces it
 * names, SetConfiguration sends them to the driver, and ReadPipeRoles notes one endpoint for each
 * direction. BindPipes relies on those endpoints and on the device list that OpenDevice created.
 * Failures from the driver go to ReportError with the name of the step, and the method returns
 * false.
 */
#include "usb/sensor_device.h"

#include "usbio/descriptors.h"

#include <algorithm>

namespace fenwold {

namespace desc = usbio::descriptor;

namespace {

// What each pipe role binds, and the step its errors name.
struct PipeRoleRow {
    PipeRole role;
    bool in;
    const char* bindContext;
    const char* unbindContext;
};

// Both write roles use the same out endpoint; they differ in the thread they bind and in the error
// text.
constexpr PipeRoleRow kPipeRoles[] = {
    {PipeRole::Read, true, "binding in pipe", "unbinding read pipe"},
    {PipeRole::FileWrite, false, "binding out pipe", "unbinding write pipe"},
    {PipeRole::BufferedWrite, false, "binding buffered out pipe", "unbinding bufferd write pipe"},
};

// nullptr for a number that names no role.
const PipeRoleRow* RoleRow(PipeRole role)
{
    for (const PipeRoleRow& row : kPipeRoles)
        if (row.role == role)
            return &row;
    return nullptr;
}

}  // namespace

bool CUsbSensorDevice::OpenDevice(std::int32_t number)
{
    // Closed without forgetting, so deviceNumber_ survives for a call that passes -1.
    if (control_.IsOpen())
        CloseDevice(false);
    // -1 keeps the number already set; any other value replaces it and stays set even if opening
    // fails.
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
    // Set as soon as the handle is open. A failure further down returns false but leaves the
    // device open, and CloseDevice or the next OpenDevice closes it.
    opened_ = true;
    status = control_.GetDriverInfo(driverInfo_);
    if (status != 0) {
        ReportError(status, "getting driver info");
        return false;
    }
    // Another version is only logged; opening goes on.
    if (driverInfo_.apiVersion != kRequiredApiVersion)
        AppendLog("mismatching driver version\r\n");
    std::uint32_t length = static_cast<std::uint32_t>(configDescriptor_.size());
    // Bytes the read does not fill stay 0 and not those of the device before.
    configDescriptor_.fill(0);
    status = ReadDescriptor(configDescriptor_.data(), length, desc::kTypeConfiguration);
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
    // Forgetting works on a closed device too, as it does not depend on the handle.
    if (forget)
        deviceNumber_ = -1;
}

bool CUsbSensorDevice::OpenAndConfigure(std::int32_t number)
{
    // Here -1 means the number of the last scan, whereas in OpenDevice it means the current one;
    // this line sets the one for the other.
    deviceNumber_ = number == -1 ? lastDeviceNumber_ : number;
    if (!OpenDevice(-1)) {
        deviceNumber_ = -1;
        return false;
    }
    // Only the interface entries held can be selected.
    const std::size_t count = std::min<std::size_t>(
        desc::Get(desc::kConfiguration["bNumInterfaces"], configDescriptor_.data()), interfaces_.size());
    // When the descriptor names 2 interfaces and at least that many entries are held, entries 0
    // and 1 are selected and the rest cleared, so no choice is left over from another device.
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
    // Dropping the old configuration can cancel transfers, so that status is ignored for this step
    // alone. It must be restored before the new configuration is set.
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
        // Selected interfaces are packed to the front: if 0 and 2 are selected they fill entries 0
        // and 1, and count ends at 2.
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
    // Cleared first, so a direction the new configuration lacks does not keep an old endpoint.
    hasInPipe_ = false;
    hasOutPipe_ = false;
    for (std::uint32_t i = 0; i < configInfo_.PipeCount(); ++i) {
        // When a direction has several pipes, the last one listed wins. The buffer size is that
        // pipe's largest packet.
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
    // A missing pipe is no error here; BindPipes refuses the role that needs it.
    return true;
}

bool CUsbSensorDevice::BindPipes(PipeRole role)
{
    const PipeRoleRow* row = RoleRow(role);
    if (row == nullptr)
        return false;
    CUsbDriverThread& thread = threads_.OfRole(role);
    if (row->in ? !hasInPipe_ : !hasOutPipe_)
        return false;
    const std::uint8_t endpoint = row->in ? inEndpoint_ : outEndpoint_;

    // A thread holds one pipe at a time, so an earlier binding is released before the new one.
    if (thread.IsOpen())
        thread.UnbindPipe();
    const Status status = thread.BindPipe(deviceNumber_, endpoint, deviceInfoSet_.get(), &usbio::kUsbioInterfaceGuid);
    if (status != 0) {
        ReportError(status, row->bindContext);
    } else {
        // The configuration is read again after binding, to check that the endpoint is still among
        // its pipes.
        const Status info = control_.GetConfigurationInfo(configInfo_);
        if (info != 0) {
            ReportError(info, "getting configuration");
            UnbindPipes(role);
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
    thread.PipeFollowUp();
    return status == 0;
}

bool CUsbSensorDevice::UnbindPipes(PipeRole role)
{
    const PipeRoleRow* row = RoleRow(role);
    if (row == nullptr)
        return false;
    const Status status = threads_.OfRole(role).UnbindPipe();
    if (status != 0) {
        ReportError(status, row->unbindContext);
        return false;
    }
    return true;
}

bool CUsbSensorDevice::ResetSensor()
{
    if (resetDone_) {
        AppendLog("Device already reset !\r\n");
        return false;
    }
    const Status status = control_.ResetDevice();
    // Set whether or not the reset works, so a second try needs the device opened or scanned again
    // first.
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

}  // namespace fenwold
