#pragma once
// Dates as the stored formats and the date formatter know them: a double of
// days since 1899-12-30 with the time of day as its fraction, and format
// strings in the classic notation (d dd ddd dddd, m mm mmm mmmm, yy yyyy,
// h hh, n nn, s ss, z zzz, am/pm, a/p, ampm, "/" and ":" separators, quoted
// literals).
#include <cstdint>
#include <string>
#include <string_view>

using TDateTime = double;

constexpr int64_t kUnixEpochDays = 25569; // 1970-01-01 as a TDateTime

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime date, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime date); // 1 Sunday .. 7 Saturday

TDateTime UnixToDateTime(int64_t seconds);
int64_t DateTimeToUnix(TDateTime date);

// The current time as UTC and as local time (the system's zone rules).
TDateTime NowUtc();
TDateTime NowLocal();

// Names used by the formatter; English until SetLocaleNames fills them
// from the system locale.
struct TDateNames {
    std::string ShortMonth[12];
    std::string LongMonth[12];
    std::string ShortDay[7]; // Sunday first
    std::string LongDay[7];
};
const TDateNames& EnglishDateNames();
const TDateNames& LocaleDateNames();
void SetLocaleDateNames(const TDateNames& names);

// Raises EConvertError for a format with an unterminated quote.
std::string FormatDateTime(std::string_view format, TDateTime date,
                           const TDateNames& names = LocaleDateNames(), char dateSep = '/',
                           char timeSep = ':');

// Reads a date written in a short date format (day, month and year fields in
// the format's order, any separators); false when it does not parse or is
// no real date. Two-digit years are taken in the 50-year window around now.
bool TryStrToDate(std::string_view text, std::string_view shortDateFormat, TDateTime& out);
// ISO 8601 yyyy-mm-dd.
bool TryIsoToDate(std::string_view text, TDateTime& out);
