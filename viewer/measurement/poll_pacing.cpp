#include "measurement/poll_pacing.h"

#include <algorithm>

namespace sentavo {

namespace {
// Fine polling starts this share of the expected time before its end (within the two
// limits), to allow for a measurement that ends a little sooner than the last one.
constexpr std::uint64_t kMarginDivisor = 16;
constexpr std::uint64_t kMinMarginMs = 2;
constexpr std::uint64_t kMaxMarginMs = 8;
}  // namespace

void PollPacer::Start(std::uint64_t nowMs)
{
    expectedMs_ = boundMs_;
    boundMs_ = 0;
    startMs_ = nowMs;
}

void PollPacer::StillMeasuring(std::uint64_t nowMs) { boundMs_ = std::max(boundMs_, nowMs - std::min(nowMs, startMs_)); }

std::uint32_t PollPacer::NextWaitUs(std::uint64_t nowMs) const
{
    const std::uint64_t margin = std::clamp(expectedMs_ / kMarginDivisor, kMinMarginMs, kMaxMarginMs);
    const std::uint64_t fineFrom = startMs_ + (expectedMs_ > margin ? expectedMs_ - margin : 0);
    if (nowMs > startMs_ + expectedMs_ + kPatienceMs)
        return kWaitingWaitUs;
    const std::uint64_t fineWaitMs = kFineWaitUs / 1000;
    if (nowMs + fineWaitMs >= fineFrom)
        return kFineWaitUs;
    return static_cast<std::uint32_t>(std::min(fineFrom - nowMs, kLongestSleepMs) * 1000);
}

void PollPacer::Forget()
{
    expectedMs_ = 0;
    boundMs_ = 0;
}

}  // namespace sentavo
