#pragma once
// The clock that the program's logic reads for "now" and "today", behind one
// replaceable interface, so that tests can fix the date (expiry of score
// rules and kill-list entries, say).
#include "platform/DateTime.h"

#include <cstdint>

class IClock {
public:
    virtual ~IClock() = default;
    // Local date and time.
    virtual TDateTime NowLocal() = 0;
};

// The current implementation; the system clock when none is installed.
IClock& Clock();
// Installs an implementation (not owned); nullptr goes back to the system clock.
void SetClock(IClock* clock);

// The whole part of Clock().NowLocal(): today's day number.
int32_t TodayDayNumber();
