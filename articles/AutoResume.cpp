/*
 * Doubles the delay per failure up to the cap: 30 seconds after 5 failures gives 600.
 */
#include "articles/AutoResume.h"

#include <algorithm>

int32_t AutoResumeDelay(int32_t BaseSeconds, int32_t Failures)
{
    int64_t d = std::max<int32_t>(BaseSeconds, 1);
    for (int32_t i = 0; i < Failures && d < kMaxAutoResumeDelay; ++i)
        d *= 2;
    return int32_t(std::min<int64_t>(d, kMaxAutoResumeDelay));
}
