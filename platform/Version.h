#pragma once
// The program's version as its own texts show it (User-Agent, the about
// box): three two-digit groups separated by dots.
inline constexpr const char* kProgramVersion = "00.01.00";
