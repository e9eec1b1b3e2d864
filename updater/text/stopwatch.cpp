#include "text/stopwatch.h"

#include "platform/clock.h"

namespace updater {

void CStopwatch::Start()
{
    stopped = 0;
    startTicks = platform::GetTickCount();
}

void CStopwatch::Update()
{
    // Unsigned subtraction is the wrap-safe difference.
    elapsed = platform::GetTickCount() - startTicks;
}

std::uint32_t CStopwatch::Elapsed()
{
    if (stopped)
        return 0;
    Update();
    return elapsed;
}

}  // namespace updater
