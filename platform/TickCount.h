#pragma once
// A millisecond tick count: a steady clock for measuring spans (transfer
// rates, time-outs), unrelated to the time of day.
#include <chrono>
#include <cstdint>

inline int64_t TickCount()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
