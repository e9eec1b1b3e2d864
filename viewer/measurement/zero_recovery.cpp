#include "measurement/zero_recovery.h"

#include "measurement/config_push.h"
#include "driver/driver_session.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/message_panel.h"
#include "windows/viewer_forms.h"
#include "ui/loop.h"

namespace sentavo {

// A zeroing closed the session; a parameter-out-of-range report after it means the sensor
// lost its settings. Reopen it, send them again and stop the run, once per zeroing.
void RecoverAfterZeroing(Integer position)
{
    if (!ZeroRecoveryArmed)
        return;
    // Disarmed first: the reopening and the push report through the panel again, which must
    // not start a second recovery inside this one.
    ZeroRecoveryArmed = false;
    SetStatusCaptions(false, "");
    // A closed session takes new channels only after position 0 has created it again.
    if (SessionClosed && position != 0)
        OpenSensorSession(0);
    OpenSensorSession(position);
    ApplySensorSettings(position);
    MDIMain->StopIt_Click();
    SetupForm->SetMousePointer(0);
    ui::DoEvents();
}

}  // namespace sentavo
