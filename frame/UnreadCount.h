#pragma once
// The unread articles of a group from its read field and the server's
// article numbers, by arithmetic on the ranges: a binary group spans 10^9
// numbers, so no bit is kept per article.
#include <cstdint>
#include <string_view>

// The numbers of First..Last that the read field (read part and killed part
// alike) does not name; 0 when Last < First or either is unknown (negative).
// Items that do not read as numbers or ranges are passed over.
int32_t CountUnread(std::string_view ReadRanges, int32_t First, int32_t Last);
