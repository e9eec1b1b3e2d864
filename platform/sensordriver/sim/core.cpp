// The entry points of the driver and the device list, each logged and run under the world's lock.
#include "core.h"

#include "world.h"

#include "platform/sensordriver/qpxcontrol2.h"

#include <cstring>

namespace qpxsim {

namespace {

// Turns a resource name into a fresh channel. A name that cannot be parsed is an invalid resource;
// a well-formed one with another vendor id, or without a match, is "not found". Serial number and
// product id must both match, so serial 101 of a QPX-W83 is found under 0x016 only. If two
// positions match, the lower one wins. On failure out stays untouched.
std::int32_t AttachChannel(World& w, std::int32_t vi, const char* resource, Channel& out)
{
    const auto parsed = resource ? ParseResourceName(resource) : std::nullopt;
    if (!parsed)
        return w.Fail(vi, TVQPXZ_ERROR_INVALID_RESOURCE,
                      "Invalid resource name: " + Quote(resource) + " is not USB::0xb7a::<product id>::<serial number>");
    if (parsed->vendorId == kVendorId) {
        for (const auto& device : w.devices) {
            if (device.present && device.serial == parsed->serial && ProductIdOfModel(device.model) == parsed->productId) {
                out = Channel{};
                out.resource = resource;
                out.model = device.model;
                out.serial = device.serial;
                out.name = device.name;
                return TVQPXZ_SUCCESS;
            }
        }
    }
    return w.Fail(vi, TVQPXZ_ERROR_RESOURCE_NOT_FOUND, std::string("Sensor not found: no sensor attached as ") + resource);
}

// Parameter numbers count from 1 in the C signature, session handle included. Number 4 gives
// TVQPXZ_ERROR_PARAMETER1 + 3, which is TVQPXZ_ERROR_PARAMETER4.
std::int32_t CheckFlag(World& w, std::int32_t vi, int parameter, const char* what, std::int16_t value)
{
    if (value == 0 || value == 1)
        return TVQPXZ_SUCCESS;
    return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1 + parameter - 1,
                  ParameterMessage(parameter, std::string(what) + " " + std::to_string(value) + " (allowed 0 to 1)"));
}

std::int32_t NullArgument(World& w, std::int32_t vi, int parameter, const char* what)
{
    return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1 + parameter - 1, ParameterMessage(parameter, std::string(what) + " is a null pointer"));
}

// The buffer must hold QPX_DEVICE_TEXT bytes. In unterminated mode all of them are written, blanks
// after the text and no zero byte, so a reader has to stop at the buffer size by itself.
void CopyDeviceText(const World& w, char* buffer, const std::string& text)
{
    if (w.unterminated) {
        std::memset(buffer, ' ', QPX_DEVICE_TEXT);
        std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), QPX_DEVICE_TEXT));
    } else {
        CopyText(buffer, QPX_DEVICE_TEXT, text);
    }
}

}  // namespace

// ---- driver entry points --------------------------------------------------------------------

std::int32_t Init(const char* resource, std::int16_t idQuery, std::int16_t reset, std::int32_t* handle)
{
    // There is no session yet, so failures are recorded under handle 0 and tvqpxz_error_message
    // finds them in the process-wide record.
    return Run("tvqpxz_init", 0, 1, Args({Quote(resource), Num(idQuery), Num(reset)}), [&](World& w) {
        if (!handle)
            return NullArgument(w, 0, 4, "instrument handle");
        *handle = 0;
        // The handle is already 0 at this point, so a bad flag or an unknown sensor cannot leave
        // an old value in the caller's variable.
        if (std::int32_t st = CheckFlag(w, 0, 2, "ID query flag", idQuery))
            return st;
        if (std::int32_t st = CheckFlag(w, 0, 3, "reset flag", reset))
            return st;
        Channel channel;
        if (std::int32_t st = AttachChannel(w, 0, resource, channel))
            return st;
        // The handle is taken only after the sensor was found, so a failed attempt uses up no
        // number and leaves no empty session behind.
        const std::int32_t vi = w.nextHandle++;
        w.sessions[vi].channels.emplace(1, std::move(channel));
        *handle = vi;
        return TVQPXZ_SUCCESS;
    });
}

// Adds a sensor to an open session, or restarts one that is already there. The new channel is
// built separately and moved in last, so a failure at any check leaves the existing channel with
// its settings and measurement.
std::int32_t AddSensor(std::int32_t vi, std::int32_t ch, const char* resource, std::int16_t idQuery, std::int16_t reset)
{
    return Run("tvqpxz_AddSensor", vi, ch, Args({Num(vi), Num(ch), Quote(resource), Num(idQuery), Num(reset)}), [&](World& w) {
        Session* session = w.FindSession(vi);
        if (!session)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1, ParameterMessage(1, "no open session with handle " + std::to_string(vi)));
        if (ch < 1 || ch > TVQPXZ_MAX_CHANNEL)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER2,
                          ParameterMessage(2, "channel " + std::to_string(ch) + " (allowed 1 to " + std::to_string(TVQPXZ_MAX_CHANNEL) + ")"));
        if (std::int32_t st = CheckFlag(w, vi, 4, "ID query flag", idQuery))
            return st;
        if (std::int32_t st = CheckFlag(w, vi, 5, "reset flag", reset))
            return st;
        Channel channel;
        if (std::int32_t st = AttachChannel(w, vi, resource, channel))
            return st;
        const auto existing = session->channels.find(ch);
        // Resource names are compared as text. A channel number can be used again only with the
        // very name it was opened with; another name is refused instead of replacing the sensor.
        if (existing != session->channels.end() && existing->second.resource != channel.resource)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER2,
                          ParameterMessage(2, "channel " + std::to_string(ch) + " is already in use by " + existing->second.resource));
        session->channels[ch] = std::move(channel);  // the same sensor again starts afresh
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t Close(std::int32_t vi)
{
    return Run("tvqpxz_close", vi, 0, Num(vi), [&](World& w) {
        // Erasing the session drops its channels and its queued errors too, so messages must be
        // fetched before closing. A second close of the same handle fails.
        if (!w.sessions.erase(vi))
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1, ParameterMessage(1, "no open session with handle " + std::to_string(vi)));
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t ErrorMessage(std::int32_t vi, std::int32_t status, char* message)
{
    // Looks for the text from the most specific source to the most general: the session's last
    // failure, the process-wide one, then the generic text. The first two count only if their
    // status equals the one asked for, so a later failure never lends its message to an older
    // code.
    return Run("tvqpxz_error_message", vi, 0, Args({Num(vi), Num(status)}), [&](World& w) -> std::int32_t {
        // The status is returned directly instead of through w.Fail, so that asking for a message
        // does not itself record a new error over the one being asked about.
        if (!message)
            return TVQPXZ_ERROR_PARAMETER3;
        const Session* session = w.FindSession(vi);
        std::string text;
        if (session && session->last && session->last->status == status)
            text = session->last->message;
        else if (w.processLast && w.processLast->status == status)
            text = w.processLast->message;
        else if (const char* generic = GenericMessage(status))
            text = generic;
        else {
            // The buffer is filled here as well, so a caller that ignores the returned status
            // still has readable text.
            CopyText(message, TVQPXZ_TEXT_BUFFER, "Unknown status code " + std::to_string(status) + " (" + HexStatus(status) + ")");
            return TVQPXZ_ERROR_UNKNOWN_STATUS;
        }
        CopyText(message, TVQPXZ_TEXT_BUFFER, text);
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t ErrorQuery(std::int32_t vi, std::int32_t* code, char* message)
{
    return Run("tvqpxz_error_query", vi, 0, Args({Num(vi), code ? Num(*code) : "NULL"}), [&](World& w) -> std::int32_t {
        Session* session = w.FindSession(vi);
        if (!session)
            return TVQPXZ_ERROR_PARAMETER1;
        if (!code)
            return TVQPXZ_ERROR_PARAMETER2;
        if (!message)
            return TVQPXZ_ERROR_PARAMETER3;
        // An empty queue is not a failure: the code is 0 and the call succeeds. Callers can drain
        // the queue by repeating the call until the code is 0.
        if (session->queue.empty()) {
            *code = 0;
            CopyText(message, TVQPXZ_TEXT_BUFFER, "No error");
        } else {
            *code = session->queue.front().status;
            CopyText(message, TVQPXZ_TEXT_BUFFER, session->queue.front().message);
            // Entries leave from the front, oldest first, and only after code and message have
            // been copied out.
            session->queue.pop_front();
        }
        return TVQPXZ_SUCCESS;
    });
}

// Starts a measurement on every channel of the session. A channel that cannot start does not hold
// back the others: each failure is recorded, and the first failing status is returned. A failing
// status therefore does not mean that nothing is running.
std::int32_t Initiate(std::int32_t vi)
{
    return Run("tvqpxz_chans_initiate", vi, 0, Num(vi), [&](World& w) {
        Session* session = w.FindSession(vi);
        if (!session)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1, ParameterMessage(1, "no open session with handle " + std::to_string(vi)));
        std::int32_t first = TVQPXZ_SUCCESS;
        // The clock is read once, so all channels of the session share the same start time.
        const std::uint64_t now = w.NowMs();
        for (auto& [ch, channel] : session->channels) {
            std::int32_t status = TVQPXZ_SUCCESS;
            // Brings the channel up to the present before its zeroing flag is tested; otherwise a
            // zeroing whose time has passed could still block the start.
            Advance(w, channel);
            if (!w.Attached(channel))
                status = w.Fail(vi, TVQPXZ_ERROR_SENSOR_DISCONNECTED,
                                "Sensor disconnected: " + channel.model + " S/N " + channel.serial + " on channel " +
                                    std::to_string(ch) + " is no longer attached");
            else if (channel.zeroing)
                status = w.Fail(vi, TVQPXZ_ERROR_ZERO_IN_PROGRESS, "Zeroing in progress on channel " + std::to_string(ch));
            if (status != TVQPXZ_SUCCESS) {
                if (first == TVQPXZ_SUCCESS)
                    first = status;
                // Skips only this channel, whose earlier measurement is not replaced.
                continue;
            }
            Measurement& m = channel.measurement;
            m = Measurement{};
            m.state = Measurement::State::Pending;
            // The measurement works on its own copy of the settings. This is what makes a setter
            // called during a measurement take effect at the next initiate only.
            m.snapshot = channel.settings;
            m.startMs = now;
            // The count has to come first because the duration depends on it. In ContAv mode with
            // automatic averaging at resolution 3, the count is 4^3 = 64 and the duration 64 ms,
            // provided there is no trigger delay and the maximum measuring time does not limit it.
            m.count = AveragingCount(m.snapshot, w.SignalOf(channel.serial));
            m.durationMs = MeasuringMs(m.snapshot, m.count);
            // If the trigger condition already holds, measuring time counts from the start.
            // Otherwise the measurement stays pending and untriggered.
            if (TriggerReady(w, channel)) {
                m.triggered = true;
                m.triggerMs = now;
            }
        }
        return first;
    });
}

// Succeeds without effect when nothing is pending, when the measurement is already triggered or
// when its source is not a software one. A second trigger therefore does not restart the measuring
// time.
std::int32_t SoftwareTrigger(std::int32_t vi, std::int32_t ch)
{
    return RunOnChannel("tvqpxz_meass_sendSoftwareTrigger", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        Advance(w, channel);
        Measurement& m = channel.measurement;
        // Taken from the snapshot, so changing the trigger source after initiate does not alter
        // what the running measurement waits for.
        const int source = static_cast<int>(m.snapshot[kTriggerSource][0]);
        if (m.state == Measurement::State::Pending && !m.triggered &&
            (source == TVQPXZ_TRIGGER_SINGLE || source == TVQPXZ_TRIGGER_HOLD)) {
            m.triggered = true;
            m.triggerMs = w.NowMs();
        }
        return TVQPXZ_SUCCESS;
    });
}

// Only a pending measurement answers 0. A channel with no measurement at all also answers 1, so
// the flag alone does not promise a value to fetch.
std::int32_t IsMeasurementComplete(std::int32_t vi, std::int32_t ch, std::int16_t* complete)
{
    return RunOnChannel("tvqpxz_chan_isMeasurementComplete", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!complete)
            return NullArgument(w, vi, 3, "completion flag");
        Advance(w, channel);
        *complete = channel.measurement.state == Measurement::State::Pending ? 0 : 1;
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t FetchMeasurement(std::int32_t vi, std::int32_t ch, double* value)
{
    return RunOnChannel("tvqpxz_meass_fetchMeasurement", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!value)
            return NullArgument(w, vi, 3, "value");
        // Readings has to succeed before the stored result may be used. If it fails, the caller's
        // value is left as it was.
        if (std::int32_t st = Readings(w, vi, ch, channel))
            return st;
        *value = channel.measurement.single;
        return TVQPXZ_SUCCESS;
    });
}

// Once a measurement exists, this is the count it was started with; without one, it is worked out
// from the current settings. A measurement begun with a manual count of 64 still reports 64 after
// the setting is changed to 16, until the next initiate.
std::int32_t AverageCount(std::int32_t vi, std::int32_t ch, std::int32_t* count)
{
    return RunOnChannel("tvqpxz_avg_getCount", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!count)
            return NullArgument(w, vi, 3, "count");
        const Measurement& m = channel.measurement;
        *count = m.state != Measurement::State::Idle ? m.count : AveragingCount(channel.settings, w.SignalOf(channel.serial));
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t FetchBuffer(std::int32_t vi, std::int32_t ch, std::int32_t capacity, double* values, std::int32_t* count)
{
    return RunOnChannel("tvqpxz_meass_fetchBufferMeasurement", vi, ch, Args({Num(vi), Num(ch), Num(capacity)}), [&](World& w, Channel& channel) {
        // Checked before the conversion to size_t below, where a negative capacity would turn into
        // a huge one.
        if (capacity < 1)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER3, ParameterMessage(3, "buffer capacity " + std::to_string(capacity) + " (at least 1)"));
        if (!values)
            return NullArgument(w, vi, 4, "value buffer");
        if (!count)
            return NullArgument(w, vi, 5, "count");
        if (std::int32_t st = Readings(w, vi, ch, channel))
            return st;
        const auto& delivered = channel.measurement.values;
        // Ten readings and a capacity of 4 give four values and a count of 4. Copying does not
        // consume the readings, so another fetch begins again at the first value, not at the
        // fifth.
        const std::size_t n = std::min(delivered.size(), static_cast<std::size_t>(capacity));
        std::copy_n(delivered.begin(), n, values);
        *count = static_cast<std::int32_t>(n);
        return TVQPXZ_SUCCESS;
    });
}

// Starts a zeroing and returns at once; the caller polls tvqpxz_chan_isZeroComplete. Any
// measurement on the channel is discarded. With the default 4000 ms, a zeroing begun at 10000 ends
// at 14000, and calling again meanwhile moves the end further out.
std::int32_t Zero(std::int32_t vi, std::int32_t ch)
{
    return RunOnChannel("tvqpxz_chan_zero", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        channel.measurement = Measurement{};
        channel.zeroing = true;
        channel.zeroEndMs = w.NowMs() + w.zeroMs;
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t IsZeroComplete(std::int32_t vi, std::int32_t ch, std::int16_t* complete)
{
    return RunOnChannel("tvqpxz_chan_isZeroComplete", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!complete)
            return NullArgument(w, vi, 3, "completion flag");
        // Needed before reading the flag, which this function does not clear itself. A channel
        // that was never zeroed answers 1.
        Advance(w, channel);
        *complete = channel.zeroing ? 0 : 1;
        return TVQPXZ_SUCCESS;
    });
}

// The report is always a pass. Neither a running measurement nor the settings are touched.
std::int32_t SelfTest(std::int32_t vi, std::int32_t ch, char* report)
{
    return RunOnChannel("tvqpxz_chan_selfTest", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!report)
            return NullArgument(w, vi, 3, "report buffer");
        CopyText(report, TVQPXZ_TEXT_BUFFER,
                 channel.model + " S/N " + channel.serial +
                     " self test passed: supply ok, temperature ok, detector paths ok, zero offset ok");
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t InfosCount(std::int32_t vi, std::int32_t ch, std::int32_t* count)
{
    // Counts the same list that InfoHeader indexes, so valid indexes run from 0 to this count
    // minus 1.
    return RunOnChannel("tvqpxz_chan_infosCount", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!count)
            return NullArgument(w, vi, 3, "count");
        *count = static_cast<std::int32_t>(InfoEntries(channel).size());
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t InfoHeader(std::int32_t vi, std::int32_t ch, std::int32_t index, std::int32_t bufferSize, char* header)
{
    return RunOnChannel("tvqpxz_chan_infoHeader", vi, ch, Args({Num(vi), Num(ch), Num(index), Num(bufferSize)}), [&](World& w, Channel& channel) {
        const auto entries = InfoEntries(channel);
        if (index < 0 || index >= static_cast<std::int32_t>(entries.size()))
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER3,
                          ParameterMessage(3, "information index " + std::to_string(index) + " (allowed 0 to " +
                                                  std::to_string(entries.size() - 1) + ")"));
        // Must be at least 1 before the conversion to an unsigned size for CopyText.
        if (bufferSize < 1)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER4, ParameterMessage(4, "buffer size " + std::to_string(bufferSize) + " (at least 1)"));
        if (!header)
            return NullArgument(w, vi, 5, "header buffer");
        CopyText(header, static_cast<std::size_t>(bufferSize), entries[static_cast<std::size_t>(index)]);
        return TVQPXZ_SUCCESS;
    });
}

// Restores default settings, discards the measurement and abandons a running zeroing without
// waiting for its end. Resource, model, serial number and name stay, so the channel remains bound
// to its sensor.
std::int32_t ChannelReset(std::int32_t vi, std::int32_t ch)
{
    return RunOnChannel("tvqpxz_chan_reset", vi, ch, Args({Num(vi), Num(ch)}), [&](World&, Channel& channel) {
        channel.settings = DefaultSettings();
        channel.measurement = Measurement{};
        channel.zeroing = false;
        return TVQPXZ_SUCCESS;
    });
}

// Shared body of the setters: the C function name selects the entry in the setting table, which
// gives the number of arguments and their limits. Integers and flags arrive as doubles, which hold
// every 32-bit integer exactly.
std::int32_t Set(const char* function, std::int32_t vi, std::int32_t ch, std::initializer_list<double> values)
{
    // The argument text is put together before the call, so the log also shows values that are
    // then refused.
    std::vector<std::string> parts{Num(vi), Num(ch)};
    for (double v : values)
        parts.push_back(Num(v));
    std::string args;
    for (const auto& part : parts)
        args += (args.empty() ? "" : ", ") + part;
    return RunOnChannel(function, vi, ch, args, [&](World& w, Channel& channel) {
        const SettingSpec* spec = FindSetting(function);
        if (!spec || static_cast<int>(values.size()) != spec->argc)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER3, ParameterMessage(3, std::string("unknown setting ") + function));
        // Changes are made to a copy so that a two-argument setting is stored whole or not at all.
        // If the width of a time slot is out of range, the new slot count is dropped as well.
        std::array<double, 2> stored = channel.settings[spec->id];
        int i = 0;
        for (double v : values) {
            const ArgSpec& arg = spec->args[i];
            double min = arg.min, max = arg.max;
            // The correction frequency is limited by the sensor model instead of the fixed table
            // range.
            if (spec->id == kCorrFrequency) {
                const ModelInfo info = ModelOf(channel.model);
                min = info.minHz;
                max = info.maxHz;
            }
            // The negated form also refuses NaN, for which both comparisons are false.
            if (!(v >= min && v <= max)) {
                std::string detail = std::string(arg.name) + " " + Num(v) + " (allowed " + Num(min) + " to " + Num(max);
                if (spec->id == kCorrFrequency)
                    detail += " for " + channel.model;
                // Session and channel are parameters 1 and 2, so value i is parameter 3 + i: a bad
                // second value is reported as TVQPXZ_ERROR_PARAMETER4.
                return w.Fail(vi, TVQPXZ_ERROR_PARAMETER3 + i, ParameterMessage(3 + i, detail + ")"));
            }
            stored[static_cast<std::size_t>(i++)] = v;
        }
        channel.settings[spec->id] = stored;
        return TVQPXZ_SUCCESS;
    });
}

// ---- device list entry points ---------------------------------------------------------------

std::int32_t LockDeviceList()
{
    // Freezes a copy of the device list so that the length and the entries read afterwards belong
    // together even if sensors are plugged or unplugged in between. Locking again replaces the
    // copy with the current list.
    return Run("QpxLockDeviceList", 0, 0, "", [](World& w) {
        w.snapshot = w.devices;
        w.snapshotTaken = true;
        return 0;
    });
}

std::int32_t GetDeviceListLength(std::int32_t* length)
{
    // Without a snapshot the current list is used. The length includes empty positions between
    // sensors: "QPX-W83:101:Power A,,QPX-W30:7" gives 3, not 2.
    return Run("QpxGetDeviceListLength", 0, 0, "", [&](World& w) {
        if (!length)
            return QPX_DEVICE_ERROR_ARGUMENT;
        *length = static_cast<std::int32_t>((w.snapshotTaken ? w.snapshot : w.devices).size());
        return 0;
    });
}

std::int32_t GetDeviceInfo(std::int32_t position, char* name, char* model, char* serial, std::int32_t* present)
{
    return Run("QpxGetDeviceInfo", 0, 0, Num(position), [&](World& w) {
        if (!name || !model || !serial || !present)
            return QPX_DEVICE_ERROR_ARGUMENT;
        const auto& list = w.snapshotTaken ? w.snapshot : w.devices;
        // An empty position and one outside the list are treated alike: the call succeeds with
        // present set to 0 and three empty texts. Callers must look at present, not at the status.
        if (position < 0 || position >= static_cast<std::int32_t>(list.size()) || !list[static_cast<std::size_t>(position)].present) {
            name[0] = model[0] = serial[0] = '\0';
            *present = 0;
            return 0;
        }
        const DeviceSlot& slot = list[static_cast<std::size_t>(position)];
        CopyDeviceText(w, name, slot.name);
        CopyDeviceText(w, model, slot.model);
        CopyDeviceText(w, serial, slot.serial);
        *present = 1;
        return 0;
    });
}

std::int32_t CloseDeviceDriver()
{
    // Only the frozen list is dropped, and later queries see the current devices again. Driver
    // sessions stay open.
    return Run("QpxCloseDriver", 0, 0, "", [](World& w) {
        w.snapshot.clear();
        w.snapshotTaken = false;
        return 0;
    });
}

}  // namespace qpxsim
