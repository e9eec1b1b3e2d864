#pragma once
// The simulated sensor's state, shared by the files that make up its behaviour: descriptors and
// pipes (sim.cpp), the I/O controls (sim_control.cpp), the text commands (sim_commands.cpp) and
// the boot loader (sim_bootloader.cpp). Everything here runs under State::mutex.

#include "usbio/sim.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace usbio {

SensorRecordBytes MakeSimRecord(char kind, std::uint8_t error, std::uint8_t group, std::uint8_t index);

using BusEvent = SimulatedSensor::BusChange;

// The boot loader: the parameters and image it was given and where its work stands.
struct SimBootLoader {
    std::map<std::uint16_t, std::uint16_t> parameters;  // by parameter index
    bool receiving = false;                             // between the start of download and the image's end
    // The download as it arrives; manifestation moves it into the flashed image, so the
    // sensor never holds two copies of one image.
    std::vector<std::uint8_t> image;
    std::uint64_t firstStatusMs = 0;  // when the download status was first asked (busy answers)
    bool statusAsked = false;
    bool started = false;         // the image was accepted and the phases run
    std::uint64_t startMs = 0;    // when they began
    bool vanished = false;        // the mid-erase fault has struck
    bool flashed = false;         // this download went through manifestation
};

// A calibration block arriving after its "CAL:DATA #<d><N>" header.
struct SimBlockUpload {
    bool active = false;
    std::uint64_t expected = 0;  // N
    std::uint64_t taken = 0;
    std::vector<std::uint8_t> bytes;  // up to kSimBlockLimit of them
    std::uint64_t lastMs = 0;         // when bytes last arrived
};

// More than this is no calibration block; the rest of such an upload is counted, not kept.
inline constexpr std::uint64_t kSimBlockLimit = 0x100000;

struct SimulatedSensor::State {
    struct Pending {
        int handleId;
        Transfer* transfer;
    };
    using Completions = std::vector<std::pair<Transfer*, std::pair<Status, std::uint32_t>>>;

    mutable std::mutex mutex;
    Mode mode = Mode::Application;
    std::uint32_t generation = 0;
    bool configured = false;
    bool removed = false;
    bool offBus = false;  // left the bus and held off it
    BusEvent busEvent = BusEvent::None;
    int openHandles = 0;
    Status descriptorFault = 0;
    Status controlFault = 0;
    Status resetFault = 0;
    bool tooManyInterfaces = false;
    bool longStrings = false;
    bool silent = false;
    std::uint32_t writeDelayMs = 0;
    std::uint32_t bandwidth = 0;     // bytes per second on the OUT pipe; 0: instant
    std::uint64_t pipeBusyUntilUs = 0;  // the OUT pipe's time line, finer than the clock's ms
    std::uint64_t pipeCarry = 0;        // what the last division left, so nothing is lost
    bool recordTraffic = false;  // only a test that reads the traffic back asks for it
    std::function<void(std::uint32_t)> writeHook;
    std::map<std::uint8_t, bool> stalled;
    std::map<int, std::uint8_t> bindings;  // handle id -> endpoint
    std::deque<Pending> pendingReads;
    std::deque<SensorRecordBytes> records;
    std::string lineBuffer;
    std::vector<std::uint8_t> received;
    std::vector<std::string> commands;
    std::vector<std::uint32_t> writeSizes;
    std::uint32_t writeCount = 0;
    std::vector<SimVendorRequest> vendorRequests;
    int resets = 0;
    float frequency = 1.0e9f;
    std::int32_t averageCount = 16;

    // Device information and boot loader.
    SimDeviceInfo deviceInfo;
    std::uint32_t deviceInfoAnswerLimit = 0;  // 0: whole answers
    std::map<std::pair<bool, std::pair<std::uint8_t, std::uint16_t>>, Status> requestFaults;
    SimBootFaults bootFaults;
    SimBootTiming bootTiming;
    SimBootLoader boot;
    std::vector<std::uint8_t> flashedImage;
    int flashCount = 0;

    // Calibration block and service mode (sim_calibration.cpp).
    std::vector<std::uint8_t> calibrationBlock;  // empty until first needed: a block of its own then
    std::vector<std::uint8_t> targetDescriptor;
    bool serviceUnlocked = false;
    SimCalibrationFaults calibrationFaults;
    std::deque<SensorRecordBytes> heldConfirmations;
    SimBlockUpload upload;

    // Measurement (sim_measurement.cpp).
    enum class Busy { None, Measuring, Zeroing };
    struct Settings {
        float aperture = 0.02f;
        float offset = 0.0f;
        bool offsetOn = false;
        bool bufferOn = false;
        bool averagingOn = true;
        bool rangeAuto = true;
        bool countAuto = true;
        std::uint32_t tcon = 0;  // codes as in sim.h
        std::uint32_t autoType = 0;
        std::uint32_t resolution = 3;
        std::uint32_t slope = 0;
        std::uint32_t source = 1;
    };
    SimMeasurement measurement;
    Settings settings;
    Busy busy = Busy::None;
    std::uint64_t busyUntilMs = 0;
    std::mt19937_64 noiseSource{kSimNoiseSeed};
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::array<std::uint8_t, 8>> debugAnswers;
    // Ends a measurement or zeroing that is due by now; true when a record was queued.
    bool Tick(std::uint64_t nowMs);
    // The power a measurement ending now reads (drift and noise as SimMeasurement says).
    double Reading(std::uint64_t nowMs);
    void ResetMeasurement();

    // Descriptors (sim.cpp).
    std::vector<std::uint8_t> DeviceDescriptor() const;
    std::vector<std::uint8_t> ConfigurationDescriptor() const;
    std::string StringText(std::uint8_t index, const SimSensorSpec& spec) const;

    // Pipes (sim.cpp).
    static void Finish(Completions& done);
    bool Stalled(std::uint8_t endpoint) const;
    void Deliver(Completions& done);
    void Cancel(int handleId, Status status, Completions& done);
    void Consume(const std::uint8_t* data, std::uint32_t length, const SimSensorSpec& spec);
    // How long a write of length bytes keeps the OUT pipe busy from now, in ms.
    std::uint32_t PipeTime(std::uint32_t length);
    // Leaves the bus: a new generation, everything pending ends.
    void LeaveBus(BusEvent event, Completions& done);

    // Text commands (sim_commands.cpp).
    void Command(const std::string& line, const SimSensorSpec& spec);
    void Ack(std::uint8_t error, std::uint8_t group, std::uint8_t index);
    void Push(const SensorRecordBytes& record);

    // Calibration block and service mode (sim_calibration.cpp).
    const std::vector<std::uint8_t>& Block(const SimSensorSpec& spec);
    const std::vector<std::uint8_t>& Descriptor();
    // The 'R' of a block or service command, as the confirmation faults let it go.
    void Confirm(std::uint8_t error, std::uint8_t group, std::uint8_t index);
    // Sends bytes as 'B' records, each at its offset modulo 65536.
    void SendBlock(const std::vector<std::uint8_t>& bytes, std::size_t announcedExtra);
    // A complete "CAL:DATA #<d><N>" header in the line so far starts an upload.
    bool StartUpload(const std::string& line);
    // Takes upload bytes from data; returns how many it took.
    std::size_t TakeUploadBytes(const std::uint8_t* data, std::size_t length);

    // Boot loader (sim_bootloader.cpp).
    void TakeImageBytes(const std::uint8_t* data, std::uint32_t length);
    // The image of the last download, where it is now: still in the boot loader, or flashed.
    const std::vector<std::uint8_t>& DownloadedImage() const;
    void EnterBootLoader();
    void LeaveBootLoader();
};

// A text command as its handler sees it.
struct SimCommandCall {
    const SimSensorSpec& spec;
    const std::string& argument;  // after the header and one blank
    std::uint8_t group;
    std::uint8_t index;
};

using SimCommandHandler = void (*)(SimulatedSensor::State&, const SimCommandCall&);

// One command: its header in SCPI notation (the upper-case part of each node is its short
// form; either form is taken, in any case), whether it is the query form, and its group and
// index in the acknowledgement records.
struct SimCommandEntry {
    const char* header;
    bool query;
    std::uint8_t group;
    std::uint8_t index;
    SimCommandHandler handler;
};

// Whether a header as sent (without any '?') names the command's header.
bool SimHeaderMatches(const char* pattern, const std::string& sent);

// The commands of each handler file.
std::span<const SimCommandEntry> SimBasicCommands();
std::span<const SimCommandEntry> SimCalibrationCommands();
std::span<const SimCommandEntry> SimMeasurementCommands();

// What wakes the sensor when timed work is due: a virtual clock's observer, or on the real clock
// a thread of its own. A tick runs under mutex, so the sensor's destructor can detach it.
struct SimulatedSensor::Clocking {
    std::mutex mutex;
    State* state = nullptr;  // null once the sensor is gone
    std::uint64_t observerId = 0;
    std::thread thread;
    std::condition_variable stopped;
    bool stop = false;
    void Tick(std::uint64_t nowMs);
};

// One vendor request as the device sees it, with room for its answer.
struct SimVendorCall {
    const VendorRequestRecord& record;
    std::uint8_t* out;
    std::uint32_t outSize;
    std::uint32_t returned = 0;
    BusEvent bus = BusEvent::None;  // what the request does to the bus
};

using SimVendorHandler = Status (*)(SimulatedSensor::State&, const SimSensorSpec&, SimVendorCall&);

struct SimRequestEntry {
    bool in;
    std::uint8_t request;
    SimVendorHandler handler;
};

inline SimVendorHandler FindSimRequest(std::span<const SimRequestEntry> table, bool in, std::uint8_t request)
{
    for (const SimRequestEntry& e : table)
        if (e.in == in && e.request == request)
            return e.handler;
    return nullptr;
}

// The vendor request handlers of each mode, by direction and request code; nullptr when the
// request stalls in that mode.
SimVendorHandler FindApplicationRequest(bool in, std::uint8_t request);
SimVendorHandler FindBootLoaderRequest(bool in, std::uint8_t request);

// The debug requests of the application (sim_measurement.cpp).
Status SimDebugOut(SimulatedSensor::State& s, const SimSensorSpec& spec, SimVendorCall& call);
Status SimDebugIn(SimulatedSensor::State& s, const SimSensorSpec& spec, SimVendorCall& call);

}  // namespace usbio
