// The simulated driver: sensors attached and removed, enumeration, handles and notifications.

#include "usbio/sim.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace usbio {

// Held jointly by the backend and each open SimHandle, so a handle still works after the backend
// is destroyed. mutex guards the entries, the settings and the handle count; notifyMutex guards
// the sinks and their ids. Notify is called with mutex released, so a sink may call back into the
// backend.
struct SimBackend::Shared {
    struct Entry {
        std::shared_ptr<SimulatedSensor> sensor;
        int instance;
    };

    mutable std::mutex mutex;
    std::vector<Entry> entries;  // sorted by instance number
    Status enumerationStatus = kSuccess;
    std::uint16_t apiVersion = 0x141;
    int nextHandleId = 1;
    std::size_t openHandles = 0;
    std::atomic<bool> recordTraffic{false};

    // Recursive, because a sink may register or unregister from inside OnDeviceChange on the
    // delivering thread.
    std::recursive_mutex notifyMutex;  // held while delivering, so a sink that is gone hears nothing
    std::map<std::uint32_t, std::pair<Guid, DeviceChangeSink*>> sinks;
    std::uint32_t nextSinkId = 1;

    // The serial number is the part that differs between sensors. Two sensors with the same one
    // share a path, and Open then takes the one on the bus with the lower instance number.
    static std::string PathOf(const SimulatedSensor& sensor)
    {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "\\\\?\\usb#vid_%04x&pid_%04x#", kSimVendorId, kSimProductId);
        return prefix + sensor.Spec().serialNumber + "#" + GuidText(kUsbioInterfaceGuid);
    }

    void Notify(std::uint32_t event, const std::string& path)
    {
        std::lock_guard lock(notifyMutex);
        // Copy, so a sink may unregister itself while it is told.
        const auto current = sinks;
        for (const auto& [id, registration] : current) {
            // The lookup in the live map skips a sink that an earlier sink unregistered during
            // this round. One registered during the round is not in the copy and first hears the
            // next event.
            if (sinks.count(id) && registration.first == kUsbioInterfaceGuid)
                registration.second->OnDeviceChange(event, path);
        }
    }

    // Tells the sinks what the sensor's last requests did to the bus.
    void Announce(SimulatedSensor& sensor)
    {
        using Change = SimulatedSensor::BusChange;
        const Change change = sensor.TakeBusChange();
        const std::string path = PathOf(sensor);
        // LeaveAndReturn passes both tests, so the removal is told before the arrival under the
        // same path.
        if (change == Change::LeaveAndReturn || change == Change::Leave)
            Notify(kDeviceRemoveComplete, path);
        if (change == Change::LeaveAndReturn || change == Change::Return)
            Notify(kDeviceArrival, path);
    }
};

namespace {

class SimHandle final : public DeviceHandle {
public:
    // generation_ is read through the member sensor_, as the parameter has already been moved
    // from. This relies on sensor_ being declared before generation_.
    SimHandle(std::shared_ptr<SimBackend::Shared> shared, std::shared_ptr<SimulatedSensor> sensor, int id)
        : shared_(std::move(shared)), sensor_(std::move(sensor)), id_(id), generation_(sensor_->Generation())
    {
        sensor_->OpenHandle();
    }

    ~SimHandle() override
    {
        sensor_->CloseHandle(id_);
        // Balances the increment in Open. The sensor is closed first, outside the mutex.
        std::lock_guard lock(shared_->mutex);
        --shared_->openHandles;
    }

    Status Ioctl(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                 std::uint32_t outSize, std::uint32_t* bytesReturned) override
    {
        // Answered here without asking the sensor, so it succeeds even after the sensor was
        // removed.
        if (code == kIoctlGetDriverInfo) {
            if (bytesReturned)
                *bytesReturned = 0;
            if (outSize < DriverInfo::kSize)
                return kStatusOutputBufferTooSmall;
            DriverInfo info;
            {
                std::lock_guard lock(shared_->mutex);
                info.apiVersion = shared_->apiVersion;
            }
            info.driverVersion = 0x0230;
            info.driverBuild = 1;
            info.flags = 0;
            info.Write(out);
            if (bytesReturned)
                *bytesReturned = DriverInfo::kSize;
            return kSuccess;
        }
        const Status status = sensor_->Control(id_, generation_, code, in, inSize, out, outSize, bytesReturned);
        // Done whatever the status, since a request may take the sensor off the bus and still
        // return a failure, as StartBootLoader can with leaveBusStatus. Sinks are told on the
        // calling thread before Ioctl returns.
        shared_->Announce(*sensor_);
        return status;
    }

    Status SubmitRead(Transfer& transfer) override { return sensor_->Submit(id_, generation_, transfer, false); }
    Status SubmitWrite(Transfer& transfer) override { return sensor_->Submit(id_, generation_, transfer, true); }

    Status CancelIo() override
    {
        // Cancels by handle id, so transfers of other handles on the same sensor are not
        // addressed.
        sensor_->CancelHandle(id_, kStatusCancelled);
        return kSuccess;
    }

private:
    std::shared_ptr<SimBackend::Shared> shared_;
    std::shared_ptr<SimulatedSensor> sensor_;
    int id_;
    std::uint32_t generation_;
};

}  // namespace

SimBackend::SimBackend() : shared_(std::make_shared<Shared>()) {}

// Sensors get instance numbers 0, 1, 2 in list order. No sink can be registered yet, so these
// arrivals go unheard.
SimBackend::SimBackend(const std::vector<SimSensorSpec>& sensors) : SimBackend()
{
    for (const SimSensorSpec& spec : sensors)
        Attach(spec);
}

SimBackend::~SimBackend() = default;

std::shared_ptr<SimulatedSensor> SimBackend::Attach(const SimSensorSpec& spec)
{
    auto sensor = std::make_shared<SimulatedSensor>(spec);
    sensor->SetRecordTraffic(shared_->recordTraffic.load());
    {
        std::lock_guard lock(shared_->mutex);
        // The lowest free instance number, as the driver hands them out.
        int instance = 0;
        // The entries are sorted, so the first mismatch is the lowest gap. With 0, 1 and 3 taken,
        // the loop stops at 3 with instance 2, and inserting there keeps the order.
        auto it = shared_->entries.begin();
        while (it != shared_->entries.end() && it->instance == instance) {
            ++instance;
            ++it;
        }
        shared_->entries.insert(it, {sensor, instance});
    }
    // Sent after the entry is listed and the mutex released, so a sink can enumerate or open the
    // sensor at once.
    shared_->Notify(kDeviceArrival, Shared::PathOf(*sensor));
    return sensor;
}

void SimBackend::SetRecordTraffic(bool on)
{
    // Stored first, so sensors attached later take over the setting too.
    shared_->recordTraffic.store(on);
    std::vector<std::shared_ptr<SimulatedSensor>> sensors;
    {
        std::lock_guard lock(shared_->mutex);
        for (const auto& entry : shared_->entries)
            sensors.push_back(entry.sensor);
    }
    for (const auto& sensor : sensors)
        sensor->SetRecordTraffic(on);
}

void SimBackend::Remove(const std::shared_ptr<SimulatedSensor>& sensor)
{
    {
        std::lock_guard lock(shared_->mutex);
        auto& entries = shared_->entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.sensor == sensor; });
        // A sensor that is not attached, or was already removed, causes no notification.
        if (it == entries.end())
            return;
        // Frees the instance number for the next Attach. Open handles keep the sensor object
        // itself alive.
        entries.erase(it);
    }
    sensor->MarkRemoved();
    shared_->Notify(kDeviceRemoveComplete, Shared::PathOf(*sensor));
}

// The position counts entries in instance order and is not the instance number: with instances 0
// and 2 attached, position 1 gives instance 2. Past the end the result is null.
std::shared_ptr<SimulatedSensor> SimBackend::Sensor(std::size_t position) const
{
    std::lock_guard lock(shared_->mutex);
    return position < shared_->entries.size() ? shared_->entries[position].sensor : nullptr;
}

// Includes sensors that are off the bus, which EnumerateInterfaces leaves out.
std::size_t SimBackend::SensorCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->entries.size();
}

std::string SimBackend::InterfacePath(const std::shared_ptr<SimulatedSensor>& sensor) const
{
    return Shared::PathOf(*sensor);
}

int SimBackend::InstanceNumber(const std::shared_ptr<SimulatedSensor>& sensor) const
{
    std::lock_guard lock(shared_->mutex);
    for (const auto& e : shared_->entries)
        if (e.sensor == sensor)
            return e.instance;
    return -1;
}

void SimBackend::SetEnumerationStatus(Status status)
{
    std::lock_guard lock(shared_->mutex);
    shared_->enumerationStatus = status;
}

void SimBackend::SetApiVersion(std::uint16_t version)
{
    std::lock_guard lock(shared_->mutex);
    shared_->apiVersion = version;
}

std::size_t SimBackend::OpenHandleCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->openHandles;
}

void SimBackend::ReleaseBootLoader(const std::shared_ptr<SimulatedSensor>& sensor)
{
    sensor->ReturnToBus();
    shared_->Announce(*sensor);
}

Status SimBackend::EnumerateInterfaces(const Guid& guid, std::vector<std::string>& paths)
{
    paths.clear();
    std::lock_guard lock(shared_->mutex);
    if (shared_->enumerationStatus != kSuccess)
        return shared_->enumerationStatus;
    // An unknown interface class is no error; it yields an empty list.
    if (!(guid == kUsbioInterfaceGuid))
        return kSuccess;
    for (const auto& e : shared_->entries)
        if (!e.sensor->IsOffBus())
            paths.push_back(Shared::PathOf(*e.sensor));
    return kSuccess;
}

Status SimBackend::Open(const std::string& path, std::unique_ptr<DeviceHandle>& handle)
{
    // Must come before the lock: if the caller passes in an open handle, its destructor takes the
    // same mutex, which is not recursive.
    handle.reset();
    std::shared_ptr<SimulatedSensor> sensor;
    int id = 0;
    {
        std::lock_guard lock(shared_->mutex);
        for (const auto& e : shared_->entries) {
            if (e.sensor->IsOffBus())
                continue;
            // Either name works, the interface path or the numbered one built from the instance.
            if (path == Shared::PathOf(*e.sensor) || path == NumberedDevicePath(e.instance)) {
                sensor = e.sensor;
                break;
            }
        }
        if (!sensor)
            return kErrorFileNotFound;
        id = shared_->nextHandleId++;
        ++shared_->openHandles;
    }
    handle = std::make_unique<SimHandle>(shared_, sensor, id);
    return kSuccess;
}

std::uint32_t SimBackend::RegisterNotification(const Guid& guid, DeviceChangeSink* sink)
{
    // Ids start at 1, so 0 can mean that nothing was registered.
    if (sink == nullptr)
        return 0;
    std::lock_guard lock(shared_->notifyMutex);
    const std::uint32_t id = shared_->nextSinkId++;
    shared_->sinks[id] = {guid, sink};
    return id;
}

void SimBackend::UnregisterNotification(std::uint32_t id)
{
    // Waits for a delivery running on another thread, so afterwards the caller may destroy the
    // sink. An unknown id changes nothing.
    std::lock_guard lock(shared_->notifyMutex);
    shared_->sinks.erase(id);
}

}  // namespace usbio
