/*
 * Keeps one pointer to the clock in use, never null because SetClock(nullptr) restores the
 * built-in one; installed clocks must outlive their use.
 */
#include "platform/Clock.h"

#include <cmath>

namespace {

class TSystemClock : public IClock {
public:
    TDateTime NowLocal() override { return ::NowLocal(); }
};

TSystemClock systemClock;
IClock* current = &systemClock;

} // namespace

IClock& Clock()
{
    return *current;
}

void SetClock(IClock* clock)
{
    current = clock ? clock : &systemClock;
}

int32_t TodayDayNumber()
{
    return int32_t(std::floor(Clock().NowLocal()));
}
