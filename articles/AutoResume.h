#pragma once
// The automatic resume after a broken connection: the countdown's length
// grows with each failure in a row, and stops growing at a cap, so that a
// server that keeps failing is not hammered; the number of attempts in a
// row is limited by the connection slots.
#include <cstdint>

inline constexpr int32_t kMaxAutoResumeDelay = 600; // seconds

// Seconds to wait before the next attempt, after Failures attempts in a
// row that failed (0 for the first break): the set delay, doubled each
// time, never above the cap (nor below 1 second).
int32_t AutoResumeDelay(int32_t BaseSeconds, int32_t Failures);
