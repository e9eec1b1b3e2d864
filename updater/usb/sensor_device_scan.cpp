/*
 * Finds the attached sensors, reads their descriptors and settles which one is used. ScanDevices
 * rebuilds the list from nothing, then SelectFromList opens a lone sensor at once or leaves the
 * choice among several to the select callback. The outcome travels in deviceNumber_, where -1
 * means none, and is kept in lastDeviceNumber_ for a later open. Two guards, scanDepth_ and
 * selecting_, limit how far these steps can re-enter each other, since the callback gets the
 * device itself and may call back into it.
 */
#include "usb/sensor_device.h"

#include "sensor_device_internal.h"
#include "usbio/descriptors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace fenwold {

namespace desc = usbio::descriptor;

namespace {

constexpr std::size_t kMaxListedDevices = 128;
// A string index of 0 stands for no string.
constexpr std::uint8_t kNoString = 0;

// Copies at most the field's size - 1 characters and terminates.
void CopyBounded(char* field, std::size_t size, const std::string& text)
{
    // A size of 8 and a text of 10 characters copy 7 and put the terminator in field[7]. The size
    // must be at least 1, or size - 1 wraps round.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The list

void SensorList::Clear()
{
    // chosen_ points at one of the entries, so it is dropped before they are freed.
    chosen_ = nullptr;
    entries_.clear();
}

const SensorListEntry* SensorList::At(std::int32_t listIndex) const
{
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= entries_.size())
        return nullptr;
    // Each entry is held by pointer, so the address stays good while others are added, and ends
    // with Clear.
    return entries_[static_cast<std::size_t>(listIndex)].get();
}

const SensorListEntry* SensorList::Find(std::int32_t deviceNumber) const
{
    // A negative number means no device; cast to unsigned it would turn into a large number and be
    // compared as one.
    if (deviceNumber < 0)
        return nullptr;
    for (const auto& entry : entries_)
        if (entry->deviceNumber == static_cast<std::uint32_t>(deviceNumber))
            return entry.get();
    return nullptr;
}

void SensorList::Choose(const SensorListEntry& entry)
{
    chosen_ = &entry;
    manufacturer_ = entry.manufacturer;
    product_ = entry.product;
    serialNumber_ = entry.serialNumber;
}

// ---------------------------------------------------------------------------------------------
// Scanning

Status CUsbSensorDevice::ReadDescriptor(std::uint8_t* buffer, std::uint32_t& length, std::uint8_t type,
                                        std::uint8_t index)
{
    return control_.GetDescriptor(buffer, length, usbio::kRecipientDevice, type, index, usbio::kLanguageNone);
}

std::string CUsbSensorDevice::ReadStringDescriptor(std::uint8_t index)
{
    if (index == kNoString)
        return {};
    std::vector<std::uint8_t> buffer(device_detail::kDescriptorBufferSize, 0);
    std::uint32_t length = device_detail::kDescriptorBufferSize;
    if (ReadDescriptor(buffer.data(), length, desc::kTypeString, index) != 0 ||
        length < desc::kStringHeaderSize)
        return {};
    // Both the bytes read and the length the descriptor states limit the text. With 18 bytes read
    // and a bLength of 10, the loop takes the pairs at 2, 4, 6 and 8, so 4 characters.
    const std::size_t end = std::min<std::size_t>(length, desc::Get(desc::kString["bLength"], buffer.data()));
    std::string text;
    for (std::size_t i = desc::kStringHeaderSize; i + 1 < end; i += 2) {
        if (buffer[i] == 0 && buffer[i + 1] == 0)
            break;
        // The string comes as UTF-16 with the low byte first, and only that byte is kept: plain
        // ASCII survives, other characters lose their high byte.
        text.push_back(static_cast<char>(buffer[i]));
        if (text.size() == SensorListEntry::kTextSize - 1)
            break;
    }
    return text;
}

std::int32_t CUsbSensorDevice::ScanDevices(bool select)
{
    // A scan may start inside another, but a third level returns 0 and leaves the list alone.
    if (scanDepth_ > 1)
        return 0;
    ++scanDepth_;
    // Lowers the depth on each way out, the early return below included.
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{scanDepth_};

    sensors_.Clear();
    deviceInfoSet_.reset();
    deviceInfoSet_ = CUsbDriverDevice::CreateDeviceList(usbio::kUsbioInterfaceGuid);
    if (!deviceInfoSet_) {
        AppendLog("Error creating device list.\r\n");
        return 0;
    }

    AppendLog("Scanning for new devices ...\r\n");
    for (std::int32_t number = 0; number < kMaxDevices; ++number) {
        control_.CloseDriverHandle();
        // Devices are numbered from 0 without a gap as far as the scan goes: the first number that
        // does not open ends it.
        if (control_.OpenDriverDevice(number, deviceInfoSet_.get(), &usbio::kUsbioInterfaceGuid) != 0)
            break;
        std::array<std::uint8_t, desc::kDevice.length> descriptor{};
        std::uint32_t length = static_cast<std::uint32_t>(descriptor.size());
        // A device whose descriptor fails or comes back short is not listed, but the scan goes on
        // to the next number.
        if (ReadDescriptor(descriptor.data(), length, desc::kTypeDevice) == 0 && length >= descriptor.size()) {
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
            sensors_.Add(std::move(entry));
        }
        // The handle is released before selection, which opens the chosen device anew.
        control_.CloseDriverHandle();
    }

    const std::int32_t result = SelectFromList(select);
    // With one sensor listed, 0 means it could not be opened and configured.
    const bool configureFailed = result == 0 && sensors_.Size() == 1;
    if (result == 0) {
        if (configureFailed)
            AppendLog("The USB device found could not be opened and configured.\r\n");
        else
            AppendLog("There are no USB devices attached to the driver.\r\n");
        // With nothing selected there is nothing to reset, so ResetSensor declines until a device
        // is opened.
        resetDone_ = true;
    } else if (const SensorListEntry* entry = sensors_.Find(deviceNumber_)) {
        sensors_.Choose(*entry);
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
    // A call made from within the select callback ends here and does not run the callback again.
    if (selecting_)
        return 0;
    selecting_ = true;
    struct SelectingGuard {
        bool& flag;
        ~SelectingGuard() { flag = false; }
    } guard{selecting_};

    if (sensors_.Size() == 0) {
        deviceNumber_ = -1;
        return 0;
    }
    if (sensors_.Size() == 1)
        return OpenAndConfigure(static_cast<std::int32_t>(sensors_.At(0)->deviceNumber)) ? 1 : 0;
    if (selectCallback_ == nullptr)
        return 0;
    // A rescan would clear the list the callback chooses from, so its timer is stopped first.
    KillRescanTimer();
    if (select)
        selectCallback_(*this, selectContext_);
    // Several sensors give their count once a number is set: 3 listed and one chosen returns 3,
    // none chosen returns 0. Unlike a lone sensor, the chosen one is not opened here.
    return deviceNumber_ != -1 ? static_cast<std::int32_t>(sensors_.Size()) : 0;
}

const SensorListEntry* CUsbSensorDevice::SelectDevice(std::int32_t listIndex)
{
    const SensorListEntry* entry = sensors_.At(listIndex);
    if (entry != nullptr)
        sensors_.Choose(*entry);
    return entry;
}

const SensorListEntry* CUsbSensorDevice::GetDeviceEntry(std::int32_t listIndex) const
{
    return sensors_.At(listIndex);
}

std::int32_t CUsbSensorDevice::GetDeviceCount() const
{
    // 127 entries return 127, while 128 or more return 0.
    return sensors_.Size() >= kMaxListedDevices ? 0 : static_cast<std::int32_t>(sensors_.Size());
}

}  // namespace fenwold
