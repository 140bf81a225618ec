/*
 * Reads and writes the text of message headers, working on byte strings with ASCII rules of its
 * own. The readers take string views and scan them in place: ParseAddress looks at the last
 * character to choose a form, ParseArticleDate goes field by field and keeps what it has read so
 * far, and LastReference works from the end. The writers return new strings without a closing line
 * break, apart from ExpandAttribution, which adds blank lines for the text that follows.
 * FormatAddress and ParseAddress agree on the backslash escapes, and the list dates and
 * attribution lines take their formats from the shared Settings.
 */
#include "model/HeaderText.h"

#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/NameCheck.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>

#include <sys/random.h>

namespace {

// Compares with ASCII directly, so neither the locale nor a negative char value matters.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAlnumAscii(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view TrimRightBlanks(std::string_view s)
{
    while (!s.empty() && IsBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

// Appends s with every "\x" turned into x; a "\" at the very end stays.
void AppendUnescaped(std::string& out, std::string_view s)
{
    // The character after a backslash is taken as it is, even another backslash, so two of them
    // give one.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size())
            ++i;
        out += s[i];
    }
}

void LineBreaksToBlanks(std::string& s)
{
    // One blank for each character keeps the length unchanged: a CR LF pair becomes two blanks.
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
}

// 1..12, or 0 for a word that is no month name.
int MonthOf(std::string_view word)
{
    static constexpr char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    if (word.size() < 3)
        return 0;
    // Only the first three letters count, in either case, so "Sept" and "september" both give 9.
    char a = UpperAscii(word[0]), b = UpperAscii(word[1]), c = UpperAscii(word[2]);
    for (int m = 0; m < 12; ++m)
        if (kMonths[m * 3] == a && kMonths[m * 3 + 1] == b && kMonths[m * 3 + 2] == c)
            return m + 1;
    return 0;
}

// One or two digits; false for anything else.
bool ReadTimeField(std::string_view s, size_t& i, int& value)
{
    size_t start = i;
    value = 0;
    // Stops after two digits. A third one is left at i, where the caller expects a colon or the
    // end and so refuses the text.
    while (i < s.size() && IsDigit(s[i]) && i - start < 2)
        value = value * 10 + (s[i++] - '0');
    return i > start;
}

// hh:mm or hh:mm:ss as seconds of the day.
bool ReadTimeOfDay(std::string_view s, int& seconds)
{
    size_t i = 0;
    int h, m, sec = 0;
    // The order of these tests matters: each one moves i or checks that there is a character left
    // for the next one to read.
    if (!ReadTimeField(s, i, h) || i >= s.size() || s[i++] != ':' || !ReadTimeField(s, i, m))
        return false;
    if (i < s.size()) {
        if (s[i++] != ':' || !ReadTimeField(s, i, sec) || i != s.size())
            return false;
    }
    // Keeps the result between 0 and 86399, below one whole day; "9:05" gives 32700.
    if (h > 23 || m > 59 || sec > 59)
        return false;
    seconds = h * 3600 + m * 60 + sec;
    return true;
}

// The zone's offset east of GMT in minutes; 0 for GMT and every zone not known.
int ZoneMinutes(std::string_view zone)
{
    if (zone.empty())
        return 0;
    char first = zone[0];
    if (first == '+' || first == '-' || IsDigit(first)) {
        auto n = TryStrToInt(zone);
        if (!n)
            return 0;
        // The number is read as hours and minutes side by side. Division and remainder both keep
        // the sign, so -330 gives -3 * 60 - 30 = -210 minutes.
        return (*n / 100) * 60 + *n % 100;
    }
    if (zone.size() == 3) {
        struct Named {
            char Name[4];
            int Hours;
        };
        static constexpr Named kZones[] = {{"EST", -5}, {"EDT", -4}, {"CST", -6}, {"CDT", -5}, {"MST", -7},
                                           {"MDT", -6}, {"PST", -8}, {"PDT", -7}, {"EET", 2}};
        char a = UpperAscii(zone[0]), b = UpperAscii(zone[1]), c = UpperAscii(zone[2]);
        // A three-letter name outside the table, GMT among them, counts as no offset.
        for (const auto& z : kZones)
            if (z.Name[0] == a && z.Name[1] == b && z.Name[2] == c)
                return z.Hours * 60;
        return 0;
    }
    if (zone.size() == 1) {
        // The military zones of RFC 822, with its signs.
        char c = UpperAscii(first);
        if (c >= 'A' && c <= 'I')
            return -(c - 'A' + 1) * 60;
        if (c >= 'K' && c <= 'M')
            return -(c - 'K' + 10) * 60;
        if (c >= 'N' && c <= 'Y')
            return (c - 'N' + 1) * 60;
    }
    return 0;
}

std::string FormatOrEmpty(const std::string& format, TDateTime date, const TDateNames& names)
{
    // Formats can come from the settings, so one that FormatDateTime refuses with an Exception
    // gives an empty date instead of stopping the caller.
    try {
        return FormatDateTime(format, date, names);
    } catch (const Exception&) {
        return {};
    }
}

uint64_t SystemRandom64()
{
    uint64_t v = 0;
    // A failed or short read falls back to the standard library's device, whose 32-bit results are
    // drawn twice to fill 64 bits.
    if (getrandom(&v, sizeof v, 0) == ssize_t(sizeof v))
        return v;
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ rd();
}

void AppendHex(std::string& out, uint64_t value, int minDigits)
{
    char buf[24];
    // minDigits pads with zeros but never cuts. A 64-bit value has at most 16 digits, so the
    // buffer holds it and the closing NUL for any minDigits up to 23.
    int n = std::snprintf(buf, sizeof buf, "%0*llX", minDigits, static_cast<unsigned long long>(value));
    out.append(buf, size_t(n));
}

bool IsMessageId(std::string_view s)
{
    // The shortest form accepted is "<a@b>", five characters.
    if (s.size() < 5 || s.front() != '<' || s.back() != '>')
        return false;
    std::string_view inner = s.substr(1, s.size() - 2);
    if (inner.find_first_of("<>") != std::string_view::npos)
        return false;
    // Searching from position 1 demands at least one character before the "@", and the next test
    // one after it.
    auto at = inner.find('@', 1);
    return at != std::string_view::npos && at + 1 < inner.size();
}

} // namespace

void ParseAddress(std::string_view text, std::string& name, std::string& address)
{
    // Cleared first because the strings are the caller's and may hold the previous line's result;
    // every early return then leaves the missing parts empty.
    name.clear();
    address.clear();
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    text = TrimRightBlanks(text);
    if (text.empty())
        return;
    const char last = text.back();
    if (last == ')') {
        // addr (Name): the "(" that opens the comment is not escaped.
        size_t i = text.size() - 1;
        // Searches backwards, so a "(" earlier in the text stays in the address part. In "a@b (x
        // \(y\))" the escaped "(" is passed over and the name becomes "x (y)". Without an opening
        // "(" both parts stay empty.
        while (i > 0) {
            --i;
            if (text[i] == '(' && (i == 0 || text[i - 1] != '\\')) {
                AppendUnescaped(name, text.substr(i + 1, text.size() - i - 2));
                address.assign(TrimRightBlanks(text.substr(0, i)));
                return;
            }
        }
        return;
    }
    if (last == '>') {
        auto lt = text.rfind('<', text.size() - 1);
        // A ">" without its "<" still gives an address: the text before it, with no name.
        if (lt == std::string_view::npos) {
            address.assign(text.substr(0, text.size() - 1));
            return;
        }
        address.assign(text.substr(lt + 1, text.size() - lt - 2));
        // The quotes come off before unescaping, so that an escaped quote inside the name is not
        // taken for the closing one. The length test keeps a single quote character from counting
        // as both ends.
        std::string_view n = TrimRightBlanks(text.substr(0, lt));
        if (n.size() >= 2 && n.front() == '"' && n.back() == '"')
            n = n.substr(1, n.size() - 2);
        AppendUnescaped(name, n);
        return;
    }
    address.assign(text);
}

std::string FormatAddress(std::string_view name, std::string_view address)
{
    std::string out(address);
    if (name.empty())
        return out;
    out += " (";
    // Without the backslashes ParseAddress would take a "(" inside the name for the start of the
    // comment and split the mailbox there.
    for (char c : name) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    out += ')';
    return out;
}

TDateTime ParseArticleDate(std::string_view text)
{
    // Starting at the first digit skips a weekday in any spelling, with or without its comma.
    size_t digit = 0;
    while (digit < text.size() && !IsDigit(text[digit]))
        ++digit;
    if (digit == text.size())
        return 0;
    TCursor c(text.substr(digit));
    int32_t day, year;
    if (!TryNextInt(c, day) || c.AtEnd())
        return 0;
    int month = MonthOf(NextWord(c));
    if (c.AtEnd() || !TryNextInt(c, year))
        return 0;
    // Two-digit years turn at 69: 68 becomes 2068 and 69 becomes 1969, while 100 and above are
    // used unchanged.
    if (year < 69)
        year += 2000;
    else if (year < 100)
        year += 1900;
    TDateTime date;
    // From here on the date is known to be good, so a later field that cannot be read costs only
    // the time, not the date.
    if (month == 0 || !TryEncodeDate(year, month, day, date))
        return 0;
    if (c.AtEnd())
        return date;
    int seconds;
    if (!ReadTimeOfDay(NextWord(c), seconds))
        return date;
    // A time without a zone is taken as GMT. Otherwise the offset east of GMT is subtracted, which
    // may change the day: 01:00 at +0200 gives 3600 - 7200 seconds, 23:00 of the day before.
    if (c.AtEnd())
        return date + seconds / 86400.0;
    // In floating point: a zone of many digits would overflow the seconds.
    return date + (seconds - double(ZoneMinutes(NextWord(c))) * 60) / 86400.0;
}

std::string FormatListDate(TDateTime date)
{
    return FormatListDate(date, UtcToLocal(NowUtc()));
}

std::string FormatListDate(TDateTime date, TDateTime today)
{
    // Each date is cut to its day before subtracting, so calendar days count and not spans of 24
    // hours: 23:59 yesterday is one day from 00:01 today and gets the week format.
    double days = std::fabs(std::floor(today) - std::floor(date));
    const std::string& format = days < 1   ? Settings.DateFmtDay
                                : days < 7   ? Settings.DateFmtWeek
                                : days < 365 ? Settings.DateFmtYear
                                             : Settings.DateFmtShort;
    return FormatOrEmpty(format, date, LocaleDateNames());
}

std::string_view LastReference(std::string_view& refs)
{
    // A cut-off ID at the end is dropped this way: "<a@b> <c@d" leaves "<a@b>" in refs and returns
    // the same. The ID returned stays part of refs, so a caller stepping backwards has to cut it
    // off before the next call.
    auto gt = refs.rfind('>');
    if (gt == std::string_view::npos) {
        refs = refs.substr(0, 0);
        return {};
    }
    refs = refs.substr(0, gt + 1);
    auto lt = refs.rfind('<', gt);
    // A ">" with no "<" before it gives an empty result, though refs has already been shortened.
    if (lt == std::string_view::npos)
        return {};
    return refs.substr(lt);
}

std::string MakeMessageIdHeader(std::string_view token, std::string_view domain)
{
    // Shared by all calls and atomic, so threads get different numbers; only its low 16 bits are
    // used, so the four digits repeat after 65536 calls.
    static std::atomic<uint32_t> counter{0};
    TDateTime now = UtcToLocal(NowUtc());
    double dayNumber = std::floor(now);
    // The time of day in millionths of a day, a step of about 0.09 seconds. Calls within one step
    // are told apart by the random bits and the counter.
    auto millionths = uint64_t(std::llround((now - dayNumber) * 1e6));
    uint64_t random = SystemRandom64();
    std::string out = "Message-ID: <";
    AppendHex(out, uint64_t(dayNumber), 1);
    AppendHex(out, (random % 65535) ^ millionths, 1);
    AppendHex(out, counter.fetch_add(1) & 0xFFFF, 4);
    AppendHex(out, (random >> 16) & 0xFFFFFFFFFFFFull, 12);
    // The token is copied unchanged, so it must already suit a Message-ID, as the letters, digits
    // and dots from CleanIdToken do.
    out += token;
    out += '@';
    // The domain comes from the settings; nothing in it may end the ID early
    // or break the header line.
    for (char ch : domain)
        if (!IsBlankOrControl(ch) && ch != 127 && ch != '<' && ch != '>' && ch != '@')
            out += ch;
    out += '>';
    return out;
}

std::string ExpandAttribution(std::string_view templ, std::string_view name, std::string_view address,
                              std::string_view messageId, std::string_view groups, TDateTime date)
{
    std::string out;
    for (size_t i = 0; i < templ.size(); ++i) {
        char c = templ[i];
        // A "%" at the very end has no code and is kept as text.
        if (c != '%' || i + 1 == templ.size()) {
            out += c;
            continue;
        }
        // The code is consumed here, so "%%a" gives "%a" and not the name. Inserted values are not
        // scanned again either: a name holding "%e" stays as it is.
        char code = templ[++i];
        switch (code) {
        case '%': out += '%'; break;
        case 'a': out += name; break;
        case 'e': out += address; break;
        case 'f': out += FormatAddress(name, address); break;
        case 'g': out += groups; break;
        case 'm': out += messageId; break;
        case 'd': out += FormatOrEmpty(Settings.DateFmtShort, date, LocaleDateNames()); break;
        case 'D': out += FormatOrEmpty(Settings.DateFmtLong, date, LocaleDateNames()); break;
        case 'z':
            // Uses English names whatever the locale, unlike the other dates, and converts first
            // because date is local time.
            out += FormatOrEmpty("ddd, dd mmm yyyy hh:nn:ss", LocalToUtc(date), EnglishDateNames());
            out += " GMT";
            break;
        // An unknown code is kept with its "%", so that nothing of the template disappears.
        default:
            out += '%';
            out += code;
        }
    }
    if (!out.empty())
        out += "\r\n\r\n";
    return out;
}

std::string FoldHeader(std::string_view name, std::string_view list)
{
    // Lines hold at most this many characters, a closing "," included; later
    // lines count their CR LF TAB.
    constexpr size_t kMaxLine = 997;
    std::string clean(list);
    LineBreaksToBlanks(clean);
    // A list that fits is returned with its spacing unchanged; only the folding below trims the
    // items and joins them with a bare comma.
    if (name.size() + clean.size() <= kMaxLine)
        return std::string(name) + clean;

    std::string out(name);
    size_t lineLen = name.size();
    bool first = true;
    std::string_view rest = clean;
    while (true) {
        auto comma = rest.find(',');
        // Items are views into clean, which must not change while the loop runs. Without a further
        // comma the whole rest is the item.
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        bool lastItem = comma == std::string_view::npos;
        // A comma at the end of the list leaves an empty last item, which is dropped together with
        // its comma; empty items in the middle stay.
        if (lastItem && item.empty() && !first)
            break;
        if (first) {
            out += item;
            lineLen += item.size();
            // Room is needed for the comma before the item and for one that may follow it. With
            // 900 characters on the line, an item of 95 just fits (900 + 1 + 95 + 1 = 997) and one
            // of 96 starts a new line, whose length is then 3 + 96 = 99.
            first = false;
        } else if (lineLen + 1 + item.size() + 1 <= kMaxLine) {
            out += ',';
            out += item;
            lineLen += 1 + item.size();
        } else {
            out += ",\r\n\t";
            out += item;
            lineLen = 3 + item.size();
        }
        if (lastItem)
            break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

std::string MakeReferencesHeader(std::string_view refs)
{
    constexpr size_t kMaxLine = 997;
    static constexpr std::string_view kName = "References: ";
    std::vector<std::string_view> ids;
    size_t i = 0;
    while (i < refs.size()) {
        while (i < refs.size() && IsBlankOrControl(refs[i]))
            ++i;
        size_t start = i;
        while (i < refs.size() && !IsBlankOrControl(refs[i]))
            ++i;
        std::string_view piece = refs.substr(start, i - start);
        // The pieces are views into refs, so nothing is copied until the header is put together.
        if (IsMessageId(piece))
            ids.push_back(piece);
    }
    std::string out(kName);
    if (ids.empty()) {
        std::string kept(refs);
        LineBreaksToBlanks(kept);
        return out + kept;
    }
    // The first ID is kept whatever its length; the rest of the room goes to the newest ones.
    size_t len = kName.size() + ids[0].size();
    size_t firstKept = ids.size();
    // Walks back from the last ID and stops at the first that does not fit, so the IDs kept form
    // an unbroken run. With 30 IDs of 50 characters the start takes 12 + 50 = 62 and each further
    // one 51, so the last 18 are kept and the header has 980. A single ID skips the loop.
    for (size_t k = ids.size() - 1; k >= 1; --k) {
        if (len + 1 + ids[k].size() > kMaxLine)
            break;
        len += 1 + ids[k].size();
        firstKept = k;
    }
    out.reserve(len);
    out += ids[0];
    for (size_t k = firstKept; k < ids.size(); ++k) {
        out += ' ';
        out += ids[k];
    }
    return out;
}

bool IsValidAddress(std::string_view text, bool wordOnly)
{
    if (text.empty() || HasControlChar(text) || text.find(' ') != std::string_view::npos)
        return false;
    if (wordOnly)
        return true;
    auto at = text.find('@');
    // Exactly one "@" is accepted, and not as the first character.
    if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
        return false;
    std::string_view domain = text.substr(at + 1);
    // A dot with something on both sides of it.
    auto dot = domain.find('.', 1);
    if (dot == std::string_view::npos || dot + 1 >= domain.size())
        return false;
    // The top-level domain "invalid" is reserved by standard and never exists, so mail to such an
    // address cannot arrive.
    static constexpr std::string_view kInvalid = ".invalid";
    return !(domain.size() >= kInvalid.size() &&
             SameTextAscii(domain.substr(domain.size() - kInvalid.size()), kInvalid));
}

bool HasAddressBrackets(std::string_view text)
{
    // These are the characters by which ParseAddress tells name and address apart.
    return text.find_first_of("()<>") != std::string_view::npos;
}

std::string CleanIdToken(std::string_view text)
{
    // Trimmed before the cut, so blanks in front do not use up the 20 bytes. A cut inside a
    // multi-byte character does no harm, as its bytes become a dot anyway.
    text = TrimBlankAndControl(text).substr(0, 20);
    std::string out;
    for (char c : text) {
        // "my news--box!" gives "my.news.box". A dot at the front can remain, as "-ab" gives
        // ".ab"; MakeMessageIdHeader puts hexadecimal digits before it.
        if (IsAlnumAscii(c))
            out += c;
        else if (out.empty() || out.back() != '.')
            out += '.'; // a run of other characters gives one dot
    }
    while (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}
