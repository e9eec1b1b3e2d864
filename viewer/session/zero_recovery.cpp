#include "session/status_check.h"

namespace sentavo {

// Entered only while a zeroing has armed the recovery; its steps come with the zeroing
// commands of the settings window.
void RecoverAfterZeroing(Integer) {}

}  // namespace sentavo
