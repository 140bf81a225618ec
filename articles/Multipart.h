#pragma once
// The part counter of a multipart binary post: "name (3/12)", "[03 of 12]".
#include <cstdint>
#include <string>
#include <string_view>

// Finds the last bracketed counter "n/m" or "n of m" (round or square
// brackets, blanks allowed inside them and around the separator) in the
// subject. On success Part and Total hold n and m and Key the subject with
// n's digits replaced by a marker of m's size ("~" up to 9, "~~" up to 99,
// "~~~" up to 999, "~~~~" up to 9999, "_" above), so that every part of one
// post shares a key. A number too long for 32 bits counts as absent.
bool ParseMultipartSubject(std::string_view Subject, int32_t& Part, int32_t& Total,
                           std::string& Key);
