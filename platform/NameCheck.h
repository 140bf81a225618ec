#pragma once
// The one checker for names that come from outside (servers, articles,
// settings files) before they reach a path, a protocol line or a file whose
// records are lines.
#include <cstddef>
#include <string>
#include <string_view>

// CR, LF or NUL anywhere.
bool HasLineBreakOrNul(std::string_view s);
// Any byte below 32, or DEL.
bool HasControlChar(std::string_view s);

// A group name usable as a file name and a newsrc key: not empty, no "/",
// "\", ":", "!", ",", blank or control character, and no leading ".".
bool IsSafeGroupName(std::string_view name);

// One path component made safe: control characters and "/", "\" become "_",
// "", "." and ".." become the untitled name, and the length is capped at
// maxLen bytes (keeping the extension where it fits).
std::string SafePathComponent(std::string_view name, std::string_view untitled = "untitled",
                              size_t maxLen = 200);

// A decoded file name: its base name (after the last "/" or "\") made safe.
std::string SafeDecodedFileName(std::string_view name, std::string_view untitled = "untitled",
                                size_t maxLen = 200);
