// F1 on the settings window's controls opens the help topic of the control's page or group.
#include <string>
#include <utility>
#include <vector>

#include "about/robohelp_csh.h"
#include "runtime/app.h"
#include "windows/setup_form.h"

namespace sentavo {

// Opens the help file at the topic of the control that has the focus when F1 is pressed. BindHelp
// walks a table of topics and their controls and gives each control a key handler; the handler
// passes its topic to ShowSetupHelp, which lets other keys through. A control belongs in one
// group, because a second entry would replace its handler.
void SetupFormWindow::BindHelp()
{
    const std::pair<SetupHelpTopic, std::vector<ui::Control*>> topics[] = {
        {kHelpSensorMode, {&SensSelect, &SensMode}},
        {kHelpGeneral, {&Option1, &SensLogicalName, &SensorZero, &SensSelfTest, &SensInfo}},
        {kHelpTrigger,
         {&Option3, &SensTrigger, &SensTriggerLevel, &SensTriggerHyst, &SensTriggerDelay, &SensTriggerHoldOff,
          &SensTriggerCount}},
        {kHelpCorrection, {&Option4, &CorrFreqValue, &CorrOffsetValue, &CorrDutyValue, &CorrSParaEnabled}},
        {kHelpAdvanced,
         {&Option5, &SensRangeAuto, &SensRangeXOver, &SensRangeManual, &SensRangeValue, &SensSampFreqHigh,
          &SensSampFreqLow}},
        {kHelpModePage, {&Option2}},
        {kHelpContAv, {&SensContAVTime, &SensContAVSmooth}},
        {kHelpTimeSlot, {&SensSlotCount, &SensSlotWidth, &SensSlotExclStart, &SensSlotExclStop}},
        {kHelpBurstBuffer, {&SensBurstDropOut, &SensBuffAVSize}},
        {kHelpScope,
         {&ScopePoints, &ScopeTime, &ScopeTimeOffset, &ScopeRealtime, &ScopeAVGState, &ScopeMovingAveraging,
          &ScopeAvgResValue, &ScopeAvgSNRValue, &ScopeAvgMaxTime, &ScopeAvgCount, &ShowExclInTSlot}},
    };
    for (const auto& [topic, controls] : topics) {
        for (ui::Control* control : controls) {
            // The topic is copied into the handler, since the table is local and gone by the time
            // a key is pressed.
            control->OnKeyDown = [this, topic = topic](int& keyCode, int shift) {
                // A modifiable local is needed, because ShowSetupHelp takes the topic by
                // reference.
                Long id = topic;
                ShowSetupHelp(keyCode, shift, id);
            };
        }
    }
}

void SetupFormWindow::ShowSetupHelp(int& keyCode, int, Long& topic)
{
    // Any modifier opens the same topic; other keys go on to the control untouched.
    if (keyCode != ui::kKeyF1)
        return;
    RoboHelp_CSH help;
    Long command = RoboHelp_CSH::HH_HELP_CONTEXT;
    help.RH_ShowHelp(static_cast<Long>(Handle()), runtime::App().Path + "\\SentavoHelp.chm", command, topic);
}

}  // namespace sentavo
