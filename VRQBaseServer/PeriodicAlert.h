// The periodic test alert's decision on one worker pass, apart from the
// provider so that any clock can be tried.
#ifndef VRQBASESERVER_PERIODICALERT_H
#define VRQBASESERVER_PERIODICALERT_H

#include <cstdint>
#include <ctime>

namespace VRQ {

enum class PeriodicStep {
    Send,    // the interval has passed since the last alert: send, the period starts now
    Wait,    // not yet
    Restart, // the clock went back past the last alert: no alert, the period starts now
};

// ELAPSED gets the whole seconds since LAST (0 on a restart).
inline PeriodicStep periodicStep(time_t now, time_t last, uint32_t interval, uint32_t &elapsed)
{
    double diff = difftime(now, last);
    if (diff < 0) {
        elapsed = 0;
        return PeriodicStep::Restart;
    }
    elapsed = diff >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(diff);
    return elapsed >= interval ? PeriodicStep::Send : PeriodicStep::Wait;
}

} // namespace VRQ

#endif
