#pragma once
// A simulated sensor behind the driver interface, in its application or its boot loader, and the
// backend that attaches such sensors. Tests reach in to inject faults and to see what went over
// the wire; a second sensor arriving is SimBackend::Attach at the chosen moment.

#include "usbio/records.h"
#include "usbio/sensor_requests.h"
#include "usbio/usbio.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usbio {

struct SimSensorSpec {
    std::string model = "QPX-W83";
    std::string serialNumber = "100001";
    std::string product;  // empty: the model text
};

// "model:serial[:product],model:serial..." as in QPX_USB_SIM. Malformed entries are skipped.
std::vector<SimSensorSpec> ParseSimList(const std::string& text);
// QPX_USB_SIM, or one sensor when it is not set.
std::vector<SimSensorSpec> SimListFromEnvironment();

inline constexpr std::uint16_t kSimVendorId = 0x2A5C;
inline constexpr std::uint16_t kSimProductId = 0x0101;
inline constexpr std::uint16_t kSimBootProductId = 0x0102;
inline constexpr std::uint8_t kSimOutEndpoint = 0x01;
inline constexpr std::uint8_t kSimInEndpoint = 0x81;
inline constexpr std::uint16_t kSimMaxPacketSize = 64;
inline constexpr char kSimManufacturer[] = "Tavrek (simulated sensor)";
inline constexpr std::size_t kSimLineLimit = 4096;
inline constexpr std::size_t kSimCommandLogLimit = 4096;

using SensorRecordBytes = std::array<std::uint8_t, 16>;

// What the application answers to the device-info requests (IN request 6, index 1 to 4).
struct SimDeviceInfo {
    std::uint32_t permissionMask = 0x00000003;
    std::uint32_t refuseMask = 0x00000000;
    // Up to 10 bytes each; a 10-byte text goes without terminator.
    std::string hardwareVersion = "1.04";
    std::string hardwareVariant = "W83";
    std::string hardwareSubvariant = "A";
};

// How the boot loader comes up after the application is told to start it.
enum class SimBootArrival {
    AtOnce,    // off the bus and back at once
    Ignored,   // the request is taken and nothing happens
    Gone,      // off the bus for good
    HeldBack,  // off the bus until the test releases it (SimBackend::ReleaseBootLoader)
};

// Faults of the boot loader; the default is a boot loader that works.
struct SimBootFaults {
    SimBootArrival arrival = SimBootArrival::AtOnce;
    std::uint32_t busyMs = 0;         // download and checksum status answer busy this long from the first ask
    bool downloadFails = false;       // the download status answers 2
    bool crcMismatch = false;         // the checksum status answers 2 whatever came
    std::uint16_t failingPhase = 0;   // status index (1 erase, 2 programming, 4 manifestation) that ends in 255
    std::uint8_t progressAnswer = 0;  // non-zero: the progress request answers this (above 100 too)
    Status leaveBusStatus = 0;        // the boot-loader start and the final reset report this, yet act
    bool vanishDuringErase = false;   // the sensor leaves the bus for good when asked while erasing
};

// How long the boot loader's phases take on the clock.
struct SimBootTiming {
    std::uint32_t eraseMs = 1500;
    std::uint32_t programMs = 3000;
    std::uint32_t manifestMs = 600;
};

// How the sensor confirms its calibration-block and service commands (their 'R' records).
enum class SimConfirmation {
    Normal,
    HeldBack,  // kept until the test releases them (SimulatedSensor::ReleaseConfirmations)
    Missing,   // never sent
};

// Faults of the calibration-block and service commands; the default is a sensor that works.
struct SimCalibrationFaults {
    SimConfirmation confirmation = SimConfirmation::Normal;
    std::uint32_t keepAliveAfterRecords = 0;  // non-zero: a 'z' record follows that many 'B' records of a reply
    std::uint32_t descriptorShortBy = 0;      // the target descriptor announces this many bytes more than it sends
    // Rewrites the records of a block reply (calibration data or descriptor, 'z' included)
    // before they are sent: records dropped, reordered, counts or indices changed. Runs under
    // the sensor's lock: it must not call the sensor.
    std::function<void(std::vector<SensorRecordBytes>&)> replyFilter;
};

inline constexpr char kSimServiceCode[] = "5817";
inline constexpr std::uint32_t kSimBlockPauseMs = 2000;  // a block upload pausing this long is dropped

inline constexpr std::uint64_t kSimNoiseSeed = 0x5eed;
inline constexpr std::uint64_t kSimDriftPeriodMs = 600000;  // the level's slow swing: ten minutes

// What the sensor measures. Each "init:imm" gives one 'E' record (state byte 0, F4 the power in W)
// after aperture x averaging count on the clock; "cal:zero:auto once" ends after kSimZeroMs with
// an 'R' (group 1, index 2) carrying zeroError.
// A reading is the level, swung slowly by the drift (a sine of kSimDriftPeriodMs on the clock),
// times 1 + noise x a uniform number in [-1, 1) from a generator seeded with seed, the noise
// divided by the root of the averaging count. Set again, the generator starts afresh, so a run
// repeats exactly. Steady() reads the level itself, for a test that needs an exact value.
struct SimMeasurement {
    double powerW = 1.0e-3;      // the level at the input
    double noise = 0.01;         // relative spread of a reading at averaging count 1; shrinks with its root
    std::uint8_t zeroError = 0;  // the error every zeroing ends with (7: done, with a warning)
    double drift = 0.002;        // relative swing of the level
    std::uint64_t seed = kSimNoiseSeed;

    static SimMeasurement Steady(double powerW) { return {.powerW = powerW, .noise = 0.0, .drift = 0.0}; }
};

inline constexpr std::uint32_t kSimZeroMs = 1500;
inline constexpr std::uint8_t kSimErrorOverMax = 129;   // a value above its range
inline constexpr std::uint8_t kSimErrorUnderMin = 130;  // a value below its range
inline constexpr std::uint8_t kSimErrorBusy = 136;      // "init:imm" while measuring or zeroing

// The ranges of the set-up values, and the codes the 'M' answers carry: off 0 and on 1, except
// "sens:aver:count:auto?" (on 2); "sens:aver:tcon?" mov 0, rep 1; "sens:aver:count:auto:type?"
// res 0, nsr 1; "trig:slop?" pos 0, neg 1; "trig:sour?" hold 0, imm 1, int 2, ext 3, bus 4.
inline constexpr double kSimFrequencyMin = 1.0e6;   // Hz
inline constexpr double kSimFrequencyMax = 1.8e10;
inline constexpr double kSimOffsetMin = -100.0;     // dB
inline constexpr double kSimOffsetMax = 100.0;
inline constexpr double kSimApertureMin = 1.0e-4;   // s
inline constexpr double kSimApertureMax = 1.0;
inline constexpr int kSimResolutionMin = 1;
inline constexpr int kSimResolutionMax = 4;

struct SimVendorRequest {
    bool in = false;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint32_t length = 0;
    friend bool operator==(const SimVendorRequest&, const SimVendorRequest&) = default;
};

class SimulatedSensor {
public:
    enum class Mode { Application, BootLoader };

    explicit SimulatedSensor(SimSensorSpec spec);
    ~SimulatedSensor();
    SimulatedSensor(const SimulatedSensor&) = delete;
    SimulatedSensor& operator=(const SimulatedSensor&) = delete;

    const SimSensorSpec& Spec() const { return spec_; }

    // Descriptors as the device sends them.
    std::vector<std::uint8_t> DeviceDescriptor() const;
    std::vector<std::uint8_t> ConfigurationDescriptor() const;
    std::string StringText(std::uint8_t index) const;  // 1 manufacturer, 2 product, 3 serial

    // Fault injection.
    void SetDescriptorFault(Status status);             // descriptor reads fail (0: none)
    void SetTooManyInterfaces(bool on);                 // more interfaces and pipes than any array holds
    void SetLongStrings(bool on);                       // strings longer than any text field
    void SetControlFault(Status status);                // vendor requests fail (0: none)
    void SetResetFault(Status status);                  // the reset control fails (0: none)
    void SetPipeStall(std::uint8_t endpoint, bool on);  // transfers on the pipe complete stalled
    void SetWriteDelay(std::uint32_t ms);               // each write takes this long on the clock
    void SetSilent(bool on);                            // commands are taken but not answered
    // Keep every byte, write size and (up to kSimCommandLogLimit) command line for the accessors
    // below. Off (the default), nothing of the traffic is kept, so a long image costs no memory.
    void SetRecordTraffic(bool on);
    // The OUT pipe's speed in bytes per second on the clock (0: instant).
    void SetBandwidth(std::uint32_t bytesPerSecond);
    void SetDeviceInfo(const SimDeviceInfo& info);
    // Device-info answers carry at most this many bytes (0: whole answers).
    void SetDeviceInfoAnswerLimit(std::uint32_t bytes);
    // One vendor request (direction, code, index) fails with status (0 removes the fault).
    void SetRequestFault(bool in, std::uint8_t request, std::uint16_t index, Status status);
    void SetBootFaults(const SimBootFaults& faults);
    void SetBootTiming(const SimBootTiming& timing);
    void SetCalibrationFaults(const SimCalibrationFaults& faults);
    void SetMeasurement(const SimMeasurement& measurement);
    // The 8 bytes the debug requests answer in the application: IN 4 (index 1, 2) and IN 5
    // (index 1 to 4); 0 until set. SetRequestFault stalls any one of them.
    void SetDebugAnswer(std::uint8_t request, std::uint16_t index, const std::array<std::uint8_t, 8>& bytes);
    // Sends the confirmations held back so far, in order.
    void ReleaseConfirmations();
    std::size_t HeldConfirmations() const;
    // The calibration data block the sensor holds (at first a valid one of its own) and the
    // target descriptor it reports in service mode (its total length at bytes 16 to 19).
    void SetCalibrationBlock(std::vector<std::uint8_t> block);
    std::vector<std::uint8_t> CalibrationBlock() const;
    void SetTargetDescriptor(std::vector<std::uint8_t> descriptor);
    std::vector<std::uint8_t> TargetDescriptor() const;
    bool ServiceUnlocked() const;
    // Called after each completed write with its running number (0 first), outside the device's
    // lock and on the writing thread, so a test can act at a chosen moment (remove the device...).
    void SetWriteHook(std::function<void(std::uint32_t)> hook);

    // What happened on the device. Bytes, commands and write sizes only while recording.
    std::vector<std::uint8_t> ReceivedBytes() const;
    // The first kSimCommandLogLimit command lines taken while recording, without their line ends.
    // Of a line longer than kSimLineLimit only its first kSimLineLimit bytes are taken.
    std::vector<std::string> ReceivedCommands() const;
    std::vector<std::uint32_t> WriteSizes() const;  // the length of every write, in order
    std::vector<SimVendorRequest> VendorRequests() const;
    int ResetCount() const;
    Mode RunMode() const;
    bool IsConfigured() const;
    std::size_t PendingReads() const;
    std::uint32_t Generation() const;  // grows each time the device enumerates anew
    bool IsOffBus() const;              // left the bus and not back
    // What the boot loader holds: the parameters by index and the image of the last download.
    std::map<std::uint16_t, std::uint16_t> BootParameters() const;
    std::vector<std::uint8_t> BootImage() const;
    // The image of the last download that went through manifestation; it stays when the
    // sensor returns to its application.
    std::vector<std::uint8_t> FlashedImage() const;
    int FlashCount() const;
    // The bytes the boot loader's image buffers take, the download's and the flashed one's.
    std::size_t ImageBytesHeld() const;

    // Records the sensor sends on its own.
    void QueueRecord(const SensorRecordBytes& record);
    void SendKeepAlive();

    // The driver's side, used by the simulated backend's handles.
    Status Control(int handleId, std::uint32_t generation, std::uint32_t code, const std::uint8_t* in,
                   std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize, std::uint32_t* bytesReturned);
    Status Submit(int handleId, std::uint32_t generation, Transfer& transfer, bool write);
    void CancelHandle(int handleId, Status status);
    void OpenHandle();
    void CloseHandle(int handleId);
    void MarkRemoved();
    bool IsRemoved() const;
    // What the last requests did to the bus, once: leaving it, coming back, or both.
    enum class BusChange { None, LeaveAndReturn, Leave, Return };
    BusChange TakeBusChange();
    // Back on the bus after being held off it.
    void ReturnToBus();

    struct State;
    struct Clocking;

private:
    void WakeOnRealClock();

    SimSensorSpec spec_;
    std::unique_ptr<State> state_;
    std::shared_ptr<Clocking> clocking_;  // ends timed work when its time comes
};

class SimBackend final : public Backend {
public:
    SimBackend();
    explicit SimBackend(const std::vector<SimSensorSpec>& sensors);
    ~SimBackend() override;

    // Attaching and removing raise the device-change events.
    std::shared_ptr<SimulatedSensor> Attach(const SimSensorSpec& spec);
    void Remove(const std::shared_ptr<SimulatedSensor>& sensor);
    std::shared_ptr<SimulatedSensor> Sensor(std::size_t position) const;  // enumeration order
    std::size_t SensorCount() const;
    std::string InterfacePath(const std::shared_ptr<SimulatedSensor>& sensor) const;
    int InstanceNumber(const std::shared_ptr<SimulatedSensor>& sensor) const;

    // Every sensor attached now and later records its traffic (SimulatedSensor::SetRecordTraffic).
    void SetRecordTraffic(bool on);
    void SetEnumerationStatus(Status status);  // 0: enumeration works
    void SetApiVersion(std::uint16_t version);
    std::size_t OpenHandleCount() const;
    // Brings a boot loader held back (SimBootArrival::HeldBack) onto the bus: an arrival event.
    void ReleaseBootLoader(const std::shared_ptr<SimulatedSensor>& sensor);

    Status EnumerateInterfaces(const Guid& guid, std::vector<std::string>& paths) override;
    Status Open(const std::string& path, std::unique_ptr<DeviceHandle>& handle) override;
    std::uint32_t RegisterNotification(const Guid& guid, DeviceChangeSink* sink) override;
    void UnregisterNotification(std::uint32_t id) override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace usbio
