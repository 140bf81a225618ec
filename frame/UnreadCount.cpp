#include "frame/UnreadCount.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Digits from p on; false when there are none. Large numbers saturate.
bool ReadNumber(const char*& p, const char* end, int64_t& n)
{
    while (p != end && *p == ' ')
        ++p;
    const char* start = p;
    n = 0;
    while (p != end && *p >= '0' && *p <= '9') {
        n = std::min<int64_t>(n * 10 + (*p - '0'), int64_t(1) << 40);
        ++p;
    }
    while (p != end && *p == ' ')
        ++p;
    return p != start;
}

} // namespace

int32_t CountUnread(std::string_view ReadRanges, int32_t First, int32_t Last)
{
    if (First < 0 || Last < First)
        return 0;
    const int64_t lo = std::max<int32_t>(First, 1);
    const int64_t hi = Last;
    if (hi < lo)
        return 0;
    std::vector<std::pair<int64_t, int64_t>> runs;
    const char* p = ReadRanges.data();
    const char* end = p + ReadRanges.size();
    while (p != end) {
        int64_t a = 0, b = 0;
        bool good = ReadNumber(p, end, a);
        b = a;
        if (good && p != end && *p == '-') {
            ++p;
            good = ReadNumber(p, end, b);
        }
        // Skip to the next item, whatever stood in this one.
        while (p != end && *p != ',') {
            good = false;
            ++p;
        }
        if (p != end)
            ++p;
        if (!good || b < a)
            continue;
        a = std::max(a, lo);
        b = std::min(b, hi);
        if (a <= b)
            runs.emplace_back(a, b);
    }
    std::sort(runs.begin(), runs.end());
    int64_t covered = 0;
    int64_t reach = lo - 1; // every number up to here is counted
    for (const auto& [a, b] : runs) {
        if (b <= reach)
            continue;
        covered += b - std::max(a, reach + 1) + 1;
        reach = b;
    }
    return int32_t(hi - lo + 1 - covered);
}
