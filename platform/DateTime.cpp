/*
 * A TDateTime is a double whose whole part counts days from 1899-12-30 and whose fraction is the
 * time of day. Split turns it into integer days and milliseconds, and DecodeDate, DecodeTime and
 * DayOfWeek all start from that; kUnixEpochDays links the count to the 1970-based calendar
 * arithmetic. FormatDateTime decodes the value once and then interprets its format from left to
 * right. Both text parsers end in TryEncodeDate, which decides whether a day exists in the
 * calendar.
 */
#include "platform/DateTime.h"

#include "platform/Exceptions.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's method).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // The year is taken to begin in March, so the leap day falls at its end; January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days. The adjustment makes the division round down for
    // negative years, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // With months counted from March as 0, (153 * month + 2) / 5 is the number of days before the
    // month: 0 for March, 31 for April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01.
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The leap days are taken out before dividing by 365. For 1970-01-01, z is 719468 after the
    // shift, era 4 and doe 135080; yoe becomes 369 and doy 306, so mp is 10, the day 1 and the
    // month January, and the year 1969 moves on to 1970.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

TDateNames MakeEnglish()
{
    TDateNames n;
    const char* sm[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* lm[12] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
    const char* sd[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* ld[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        n.ShortMonth[i] = sm[i];
        n.LongMonth[i] = lm[i];
    }
    for (int i = 0; i < 7; ++i) {
        n.ShortDay[i] = sd[i];
        n.LongDay[i] = ld[i];
    }
    return n;
}

// Holds the English names until SetLocaleDateNames overwrites them in place. Being a local static,
// it is built on first use and does not depend on the order of static initialization.
TDateNames& LocaleNames()
{
    static TDateNames n = MakeEnglish();
    return n;
}

// Splits a TDateTime into whole days and milliseconds of the day; negative
// values count the fraction away from day 0, as the stored format does.
void Split(TDateTime date, int64_t& days, int64_t& ms)
{
    double whole = std::trunc(date);
    double frac = std::fabs(date - whole);
    days = int64_t(whole);
    ms = int64_t(std::llround(frac * 86400000.0));
    // Rounding can give a full 24 hours, which DecodeTime would show as hour 24; 5.9999999999
    // therefore becomes day 6 at 00:00.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += date >= 0 ? 1 : -1;
    }
}

std::string Pad(int v, int width)
{
    // The sign stays outside the padding: -5 at width 4 gives "-0005".
    std::string s = std::to_string(v < 0 ? -v : v);
    while (int(s.size()) < width)
        s.insert(s.begin(), '0');
    return v < 0 ? "-" + s : s;
}

// Only s is folded to lower case, so what must be given in lower case; at must not lie beyond the
// end of s, or the unsigned subtraction wraps.
bool StartsNoCase(std::string_view s, size_t at, std::string_view what)
{
    if (s.size() - at < what.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i) {
        char a = s[at + i];
        if (a >= 'A' && a <= 'Z')
            a = char(a + 32);
        if (a != what[i])
            return false;
    }
    return true;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    // The month is checked before DaysInMonth uses it as a table index. On failure out is left
    // untouched.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    out = double(DaysFromCivil(year, unsigned(month), unsigned(day)) + kUnixEpochDays);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d))
        throw EConvertError("Invalid argument to date encode");
    return d;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    // There is no range check: 12:00 gives 0.5, and 25 hours give a value above 1.
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day)
{
    int64_t days, ms;
    Split(date, days, ms);
    CivilFromDays(days - kUnixEpochDays, year, month, day);
}

void DecodeTime(TDateTime date, int& hour, int& minute, int& second, int& msec)
{
    int64_t days, ms;
    Split(date, days, ms);
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

int DayOfWeek(TDateTime date)
{
    int64_t days, ms;
    Split(date, days, ms);
    // 1899-12-30 was a Saturday.
    int64_t w = (days + 6) % 7;
    // The remainder takes the sign of the dividend: day -7 gives -1, which becomes 6 and so 7,
    // Saturday. Results run from 1 for Sunday to 7.
    if (w < 0)
        w += 7;
    return int(w) + 1;
}

TDateTime UnixToDateTime(int64_t seconds)
{
    return double(seconds) / 86400.0 + double(kUnixEpochDays);
}

int64_t DateTimeToUnix(TDateTime date)
{
    // Rounded because most seconds have no exact value as a fraction of a day; truncation could
    // land one second off.
    return int64_t(std::llround((date - double(kUnixEpochDays)) * 86400.0));
}

TDateTime NowUtc()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + double(kUnixEpochDays);
}

TDateTime NowLocal()
{
    QDateTime now = QDateTime::currentDateTime();
    // Adding the UTC offset in force now makes the number read as local wall time; the result
    // carries no zone.
    return double(now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000) / 86400000.0
           + double(kUnixEpochDays);
}

const TDateNames& EnglishDateNames()
{
    static const TDateNames n = MakeEnglish();
    return n;
}

const TDateNames& LocaleDateNames()
{
    return LocaleNames();
}

void SetLocaleDateNames(const TDateNames& names)
{
    LocaleNames() = names;
}

// A run of the same letter is one field, and its length picks the form: 5 March 2024 with "dd mmm
// yyyy" and English names gives "05 Mar 2024". Characters without a meaning are copied.
std::string FormatDateTime(std::string_view f, TDateTime date, const TDateNames& names, char dateSep,
                           char timeSep)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(date, y, mo, d);
    DecodeTime(date, h, mi, s, ms);
    // An "h" followed by am/pm or a/p anywhere in the format shows 12-hour time.
    bool twelve = false;
    // Needs a pass of its own, because the hour usually stands before the marker that changes it.
    for (size_t i = 0; i < f.size(); ++i)
        if (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p") || StartsNoCase(f, i, "ampm"))
            twelve = true;
    std::string out;
    bool lastWasHour = false;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        char lc = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        size_t run = 1;
        // Letters group without regard to case. The range test on lc keeps punctuation and digits
        // out, so those always have a run of 1.
        while (i + run < f.size() && ((f[i + run] | 0x20) == lc) && lc >= 'a' && lc <= 'z')
            ++run;
        if (c == '"' || c == '\'') {
            size_t end = f.find(c, i + 1);
            if (end == std::string_view::npos)
                throw EConvertError("Unterminated quote in date format");
            out.append(f.substr(i + 1, end - i - 1));
            i = end + 1;
            // Skipping the end of the loop keeps lastWasHour: "hh'h'mm" at 09:05 gives "09h05",
            // with mm still read as minutes.
            continue;
        }
        switch (lc) {
        case 'y':
            // For 2024, "y" and "yy" give "24", and longer runs give "2024".
            out += run <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
            i += run;
            break;
        case 'm':
            if (lastWasHour && run <= 2) { // "hh:mm" means minutes
                out += run == 1 ? std::to_string(mi) : Pad(mi, 2);
            } else if (run == 1) {
                out += std::to_string(mo);
            } else if (run == 2) {
                out += Pad(mo, 2);
            } else if (run == 3) {
                out += names.ShortMonth[mo - 1];
            } else {
                out += names.LongMonth[mo - 1];
            }
            i += run;
            lastWasHour = false;
            break;
        case 'd': {
            // DayOfWeek counts from 1, the name tables from 0. Five or more letters write the
            // whole numeric date instead of a name.
            int dow = DayOfWeek(date) - 1;
            if (run == 1)
                out += std::to_string(d);
            else if (run == 2)
                out += Pad(d, 2);
            else if (run == 3)
                out += names.ShortDay[dow];
            else if (run == 4)
                out += names.LongDay[dow];
            else
                out += Pad(d, 2) + dateSep + Pad(mo, 2) + dateSep + Pad(y, 4);
            i += run;
            break;
        }
        case 'h': {
            int hh = h;
            if (twelve) {
                // Midnight and noon both show as 12, and 13 shows as 1.
                hh = h % 12;
                if (hh == 0)
                    hh = 12;
            }
            out += run == 1 ? std::to_string(hh) : Pad(hh, 2);
            // At most two letters are used up; a third starts a new field. Minutes, seconds and
            // "t" do the same.
            i += run > 2 ? 2 : run;
            lastWasHour = true;
            // Leaves out the reset at the end of the loop, so that a following "mm" means minutes.
            continue;
        }
        // Means minutes whatever stands before it, unlike "m".
        case 'n':
            out += run == 1 ? std::to_string(mi) : Pad(mi, 2);
            i += run > 2 ? 2 : run;
            break;
        case 's':
            out += run == 1 ? std::to_string(s) : Pad(s, 2);
            i += run > 2 ? 2 : run;
            break;
        case 'z':
            // Seven milliseconds give "007" for "zzz" but "7" for "z" or "zz".
            out += run >= 3 ? Pad(ms, 3) : std::to_string(ms);
            i += run >= 3 ? 3 : run;
            break;
        case 't':
            // Uses the 24-hour value even when the format has an am/pm marker.
            out += run == 1 ? Pad(h, 2) + timeSep + Pad(mi, 2)
                            : Pad(h, 2) + timeSep + Pad(mi, 2) + timeSep + Pad(s, 2);
            i += run > 2 ? 2 : run;
            break;
        case 'a':
            // The case of the marker's first letter sets the case of the result, and hour 12
            // already counts as pm. An "a" that begins no marker is copied.
            if (StartsNoCase(f, i, "am/pm")) {
                bool upper = f[i] == 'A';
                out += h < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
                i += 5;
            } else if (StartsNoCase(f, i, "a/p")) {
                bool upper = f[i] == 'A';
                out += h < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
                i += 3;
            } else if (StartsNoCase(f, i, "ampm")) {
                out += h < 12 ? "AM" : "PM";
                i += 4;
            } else {
                out += c;
                ++i;
            }
            break;
        case 'c':
            out += Pad(d, 2) + dateSep + Pad(mo, 2) + dateSep + Pad(y, 4) + ' ' + Pad(h, 2) + timeSep
                   + Pad(mi, 2) + timeSep + Pad(s, 2);
            ++i;
            break;
        case '/':
            out += dateSep;
            ++i;
            break;
        case ':':
            out += timeSep;
            ++i;
            break;
        default:
            out += c;
            ++i;
            break;
        }
        // Only a colon or blank may stand unquoted between hour and minutes: "hh:mm" and "hh mm"
        // give minutes, while "mm" after another character is the month.
        if (lc != 'h' && lc != ':' && lc != ' ')
            lastWasHour = false;
    }
    return out;
}

bool TryStrToDate(std::string_view text, std::string_view fmt, TDateTime& out)
{
    // The order of day, month and year in the format.
    char order[3];
    // Only the first appearance of each letter counts, so "dd.mm.yyyy" gives d, m, y; the
    // separators of the format are not kept.
    int n = 0;
    for (size_t i = 0; i < fmt.size() && n < 3; ++i) {
        char c = char(fmt[i] | 0x20);
        if ((c == 'd' || c == 'm' || c == 'y') && (n == 0 || order[n - 1] != c)) {
            bool seen = false;
            for (int k = 0; k < n; ++k)
                seen = seen || order[k] == c;
            if (!seen)
                order[n++] = c;
        }
    }
    // A format that lacks day, month or year cannot be used.
    if (n != 3)
        return false;
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        if (k == 0) {
            while (i < text.size() && text[i] == ' ')
                ++i;
        } else {
            size_t start = i;
            // Any characters other than digits may separate the fields, but there must be at least
            // one.
            while (i < text.size() && !(text[i] >= '0' && text[i] <= '9'))
                ++i;
            if (i == start)
                return false;
        }
        if (i >= text.size())
            return false;
        // Five digits at most keep the value within int. A sixth makes the text fail, either as a
        // missing separator before the next field or as a leftover at the end.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits[k] < 5) {
            values[k] = values[k] * 10 + (text[i] - '0');
            ++digits[k];
            ++i;
        }
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size())
        return false;
    int y = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
        if (order[k] == 'y') {
            y = values[k];
            // The number of digits decides, not the value, so "0024" stays the year 24. Short
            // years fall between 49 years back and 50 ahead: with 2024 as the current year, 74
            // gives 2074 and 75 gives 1975. In 2060, 05 gives 2105.
            if (digits[k] <= 2) {
                int cur = QDate::currentDate().year();
                int century = cur - cur % 100;
                y += century;
                if (y > cur + 50)
                    y -= 100;
                else if (y <= cur - 50)
                    y += 100;
            }
        } else if (order[k] == 'm') {
            m = values[k];
        } else {
            d = values[k];
        }
    }
    return TryEncodeDate(y, m, d, out);
}

bool TryIsoToDate(std::string_view t, TDateTime& out)
{
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    // The exact length makes the fixed positions below valid and refuses short forms such as
    // "2024-3-5".
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return false;
    auto num = [&](size_t at, size_t len, int& v) {
        v = 0;
        // Checking digits one by one also refuses signs and inner blanks.
        for (size_t k = at; k < at + len; ++k) {
            if (t[k] < '0' || t[k] > '9')
                return false;
            v = v * 10 + (t[k] - '0');
        }
        return true;
    };
    int y, m, d;
    // The && order matters: TryEncodeDate runs only after all three numbers are set, and it
    // refuses days such as 2023-02-29.
    return num(0, 4, y) && num(5, 2, m) && num(8, 2, d) && TryEncodeDate(y, m, d, out);
}
