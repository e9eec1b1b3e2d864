/*
 * Gives the controls of the settings window their tool-tip texts. SetSetupFormToolTips loads the
 * form if needed, opens the tool-tip window on the form's handle, sets width and times, and then
 * passes each row of a control/text table to AddControl, which logs a message and sets the tip on
 * the control itself. The order matters: the handle must name an existing window before Create
 * takes it, and Create puts the times back to its defaults, so they are set after it. The one
 * clsToolTipEx behind SetupToolTips outlives the call and keeps pointers to the registered
 * controls.
 */
#include "tooltips/setup_tool_tips.h"

#include <string>
#include <utility>

#include "windows/setup_form.h"

namespace sentavo::about {

using sentavo::SetupForm;
using sentavo::SetupFormWindow;

namespace {

// Texts several controls share.
constexpr const char* kFilterOnOff =
    "Switches the filter function of a sensor on/off. When the filter is switched on, the number of measured "
    "values set is averaged. This reduces the effects of noise, so that a more stable reading is obtained.";
// Adjacent literals are joined with nothing between them, so each piece has to bring its own space
// or line break. Here the second piece starts with CR LF, which puts the second sentence on a line
// of its own. MovingAveraging and ScopeMovingAveraging both use the text.
constexpr const char* kMovingMode =
    "Moving mode is best for interactive usage, while non moving mode is usually used in remote control mode"
    "\r\nIn the moving mode, data from a point before the start of the current measurement can influence the "
    "measurement result if the data is still in the filter.";
// Serves SensAvgResValue and ScopeAvgResValue, so an edit here changes the tip in the sensor group
// and in the scope group at once. If only one of them is to change, give that row its own literal.
constexpr const char* kResolution =
    "Define the number of significant figures for linear units and the number of decimal figures for "
    "logarithmic units which should be free of noise in the measurement result, as long as the signal is not "
    "too low.";
// Used for both SNR fields. The test compares the registered texts byte for byte with its data
// table, which has one row for each control, so a new wording here has to be entered there twice.
constexpr const char* kFixedNoiseDb = "Fixed Noise in dB";
// Shared by SensAvgCount and ScopeAvgCount. The texts of SensAvgMode[2] and ScopeAvgMode[2] look
// just as alike but differ by one comma, and the test expects them to differ, so they can't be
// folded into a constant like this one.
constexpr const char* kFilterLength =
    "Sets the filter length i.e. the number of readings to be averaged for one measured value.";
// Both option buttons of SensTriggerSlope get this text. It names the two directions, so it fits
// either button and need not say which one the mouse is over.
constexpr const char* kSlope =
    "Define whether the trigger should look for raising (positive) or for falling (negative) edges";
// Goes to SensSampFreqHigh and SensSampFreqLow alike, since it explains the choice between the
// rates and not one rate.
constexpr const char* kSamplingRate =
    "The sampling rate of the A/D converter of diode sensors can be adjusted to prevent aliasing effects for "
    "particular types of modulation.. Aliasing can occur with some sensors because the sampling frequency is "
    "located within the video bandwidth, which means that spectral components of the modulation signal can "
    "fall in this frequency range. Changing the sampling rate will make the aliasing effects disappear";
// Used for txtMaxScope and txtMaxTime; the text doesn't say which display is meant, so it holds
// for both.
constexpr const char* kMaxAxis = "Specify the maximum value of the vertical axis of the display";
// The counterpart for txtMinScope and txtMinTime.
constexpr const char* kMinAxis = "Specify the minimum value of the vertical axis of the display";

}  // namespace

// The object is made at the first call, and each later call returns the same one. It has no
// tool-tip window until SetSetupFormToolTips has run Create on it. The destructor of clsToolTipEx
// writes an empty tip into each registered control through a stored pointer; holding the object by
// a pointer that is not deleted keeps that from happening during program exit, when the controls
// may already be gone.
clsToolTipEx& SetupToolTips()
{
    // Never destroyed: the tips stay attached to the settings window until the program ends,
    // and the window may be gone before static objects are.
    static clsToolTipEx* tips = new clsToolTipEx;
    // Callers get a reference and must not delete the object; its static pointer would then dangle
    // for the next caller.
    return *tips;
}

// Running this again is not free of traces: Create takes a new tool-tip handle, and the message
// log grows by another 65 add messages. The controls themselves are not listed twice, because
// AddControl looks for the pointer first and then just overwrites the tip.
void SetSetupFormToolTips()
{
    // A reference to the live window, so the table below binds to its real controls. AddControl
    // stores their addresses, and a copy would leave those pointing at objects that end with this
    // function.
    SetupFormWindow& f = *SetupForm;
    // Has to come before Handle() is read. Create opens a tool-tip window only if the handle names
    // an existing window; otherwise the calls below are merely logged and no control gets a tip.
    if (!f.Loaded())
        f.Load();
    clsToolTipEx& tips = SetupToolTips();
    // The two flags are alwaysTip and balloon, which add 0x01 and 0x40 to the base style
    // 0x80000002 and so give 0x80000043. Create also sets the times to 5000 and 500 ms, so the
    // calls for the times must stay below it.
    tips.Create(f.Handle(), true, true);
    // Pixels. Create has already sent the width of 300 that the object starts with, so the log
    // shows 300 first and then 400. The width is stored and used for each control added later.
    tips.MaxWidth(400);
    // Milliseconds a tip stays visible, here 15 s in place of the 5 s set by Create. The wrapper
    // limits the value to 0 to 32767, so about 32.8 s is the most that can be asked for.
    tips.VisibleTime(15000);
    // Milliseconds the mouse has to rest before a tip appears. Like the visible time it is stored
    // only while a tool-tip window exists, so before Create it would be logged and then lost.
    tips.DelayTime(490);

    // The settings window's controls in their order; option buttons one by one. Tip 12's
    // apostrophe is the code page's right single quote.
    const std::pair<ui::Control&, const char*> tools[] = {
        {f.SensSelect, "List of connected sensors"},
        {f.SensMode, "Measurement mode for the selected sensor"},
        {f.SensLogicalName, "Logical name of the controlled sensor"},
        {f.SensorZero, "Starts the autozero function"},
        {f.cmdZeroAll, "Starts the autozero function for all sensors"},
        {f.SensInfo, "Display sensor information"},
        {f.SensSelfTest, "Run the self test routine of the selected sensor"},
        {f.SensAVGState, kFilterOnOff},
        {f.MovingAveraging, kMovingMode},
        {f.SensAvgMode[0], "Normal mode finds a balance between measurement time and display noise. Display noise can be adjusted using the Resolution parameter. Higher resolution means greater filter lengths and thus longer measurements."},
        {f.SensAvgResValue, kResolution},
        {f.SensAvgMode[1], "In Fixed Noise mode, the filter length is selected so that the sensor\x92s intrinsic noise (two standard deviations) does not exceed the specified Noise Content. To avoid very long settling times when the power is low, the filter length can be limited with the Max Settling Time parameter."},
        {f.SensAvgSNRValue, kFixedNoiseDb},
        {f.SensAvgMaxTime, "Limit the filter length with this parameter in order to avoid very long settling times when the power is low"},
        {f.SensAvgMode[2], "In this mode, the length of the filter can be set manually."
            "\r\nThe wider the filter, the lower the noise, and the longer it takes to obtain a measured value."},
        {f.SensAvgCount, kFilterLength},
        {f.SensAvgSlot, "Reference timeslot for for the calculation of filter length in Auto averaging in timeslot mode"},
        {f.SensTrigger, "Select trigger mode (Single, External, Hold, Immediate and Internal)"},
        {f.SensTriggerCount, "Sets the number of measurement cycles to be performed when the measurement is started"},
        {f.SensTriggerSlope[0], kSlope},
        {f.SensTriggerSlope[1], kSlope},
        {f.SensTriggerDelay, "Setting a positive value to the trigger delay postpones the start of the first timeslot relative to the trigger event. Entering negative values allows pre-triggering (limited to a few ms, depending on the sensor)"},
        {f.SensTriggerLevel, "When this level is exceeded, a measurement is triggered. In the case of a falling slope a measurement is triggered when the signal drops below this level."},
        {f.SensTriggerHyst, "Allows a trigger hysteresis to be set. The signal level must be lower (higher) than the trigger level minus hysteresis (trigger level plus hysteresis) before triggering can occur again (brackets apply to triggering on the falling edge)."},
        {f.SensTriggerHoldOff, "Allows the Hold-Off time to be entered. During the Hold-Off time, which starts with the trigger event, other trigger events are suppressed."},
        {f.CorrFreqValue, "This command informs the TVR QPX about the frequency of the power to be measured since this frequency is not automatically determined."
            "\r\nUsed for the frequency dependent correction factor."},
        {f.CorrOffsetEnable, "Enable / disable offset correction"},
        {f.CorrOffsetValue, "Define a fixed offset value for multiplying (logarithmically adding) to the measured value of a sensor."},
        {f.CorrGammaEnabled, "Enable  / disable gamma correction"},
        {f.CorrGammaAmp, "Set the Source Gamma Magnitude of the complex reflection coefficient for performing a measured value correction"},
        {f.CorrGammaPhase, "Set the Phase Angle of the complex reflection coefficient of the signal source for performing a measured value correction"},
        {f.CorrDutyEnable, "Switches duty cycle correction for the measured value on/off"},
        {f.CorrDutyValue, "Using the duty cycle correction, the average power of RF bursts can be calculated from the average power of the whole signal. The average power of the whole signal is multiplied by the duty cycle of the signal."
            "\r\n\r\nIf thermal sensors are used, this is the only way of determining burst power."
            "\r\n\r\nIf diode sensors from the TVR QPX-W4x and TVR QPX-W6x series are used, this method must be employed if the bursts are too short to measure their power in the Burst Av or Timeslot modes."},
        {f.CorrSParaEnabled, "Activates the S-Parameter set stored in the sensor for a twoport that has been connected ahead of the sensor."},
        {f.SensSampFreqHigh, kSamplingRate},
        {f.SensSampFreqLow, kSamplingRate},
        {f.SensInitCont, "If a measurement is completed, the respective sensors are immediately initiated again and wait for the next trigger"},
        {f.SensRangeAuto, "Specifies Range settings. Unlike in other instruments, manual selection of the range is rarely a usefull setting, since range switching does not take time and does not produce an offset."
            "\r\n Auto-range mode allows you to shift the cross over level between ranges to lower levels. The amount of shift is given in dB. This can decrease measurement uncertainty for signals with high crest factor"},
        {f.SensRangeManual, "Specifies the used Diode Range. Manual allows manual selection, use Auto to specify a cross over range in dB"},
        {f.SensContAVTime, "For stable readings with periodically modulated signals, set this to the modulation period or a integer multiple thereof. "
            "\r\n\r\nFor very fast measurements in remote control operation, set this to the smallest value, which gives sufficiently stable readings with averaging filter length 1. "
            "\r\n\r\nOtherwise keep the default of 20ms."},
        {f.SensContAVSmooth, "To reduce result fluctuations due to modulation, this parameter should always be activated if the size of the sampling window cannot be exactly adjusted to the modulation period or if this is not required"
            "\r\nWith smoothing turned off, the samples within a sampling window are given equal weighting and averaged, which turns the instrument into an integrating device."},
        {f.SensSlotCount, "Number of slots to be measured"},
        {f.SensSlotWidth, "The width of each slot in ms"},
        {f.SensSlotExclStart, "Time in ms which is not measured after the slot start"},
        {f.SensSlotExclStop, "The time in ms which is not measured before the slot end"},
        {f.SensBurstDropOut, "Minimum duration of signal below trigger level, before the burst end can be detected. This is used to prevent premature burst end detection due to signal modulation. The best value is the expected burst length, as long as the pause between burst is longer than this."},
        {f.ScopePoints, "Number of points to be measured in Scope mode"},
        {f.ScopeTime, "Measurement time for Scope mode in milliseconds"},
        {f.ScopeTimeOffset, "Display offset in milliseconds. Negative values will shift the display to the right. The actual position of the trigger event in the displayed data also depends on the trigger delay parameter."},
        {f.ScopeRealtime, "In the real-time mode each measurement point comes from a single sweep. Successively recorded traces are not averaged."
            "\r\nAdvantage: unstable or unclear trigger conditions are detected immediately, preventing the display of unrealistic traces caused by averaging asynchronous measurement values."},
        {f.ShowExclInTSlot, "Timeslot the exclude times are displayed in"},
        {f.ScopeAVGState, kFilterOnOff},
        {f.ScopeMovingAveraging, kMovingMode},
        {f.ScopeAvgMaxTime, "Max settling Time in sec"},
        {f.ScopeAvgMode[0], "Normal mode finds a balance between measurement time and display noise."
            "\r\nDisplay noise can be adjusted using the Resolution parameter. Higher resolution means greater filter lengths and thus longer measurements."},
        {f.ScopeAvgResValue, kResolution},
        {f.ScopeAvgMode[1], "In Fixed Noise mode, the filter length is selected so that the sensor's intrinsic noise (two standard deviations) does not exceed the specified Noise Content"
            "\r\nTo avoid very long settling times when the power is low, the filter length can be limited with the Max Settling Time parameter."},
        {f.ScopeAvgSNRValue, kFixedNoiseDb},
        {f.ScopeAvgMode[2], "In this mode, the length of the filter can be set manually."
            "\r\nThe wider the filter, the lower the noise and the longer it takes to obtain a measured value."},
        {f.ScopeAvgCount, kFilterLength},
        {f.txtMaxScope, kMaxAxis},
        {f.txtMaxTime, kMaxAxis},
        {f.txtMinScope, kMinAxis},
        {f.txtMinTime, kMinAxis},
        {f.chkAutoScaleScope, "Use auto-scaling for the display"},
    };
    // The pairs are const, but their first member is a reference, and const does not pass through
    // it, so AddControl still gets a control it can change. The loop keeps the table's order,
    // which the test checks row by row. The last argument leaves the tip uncentred, which gives
    // the tool flags 17 instead of 19.
    for (const auto& [control, text] : tools)
        tips.AddControl(control, text, false);
}

}  // namespace sentavo::about
