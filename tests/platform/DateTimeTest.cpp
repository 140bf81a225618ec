/*
 * Checks dates kept as a day count with the time of day as the fraction, from encoding through
 * formatting to parsing. Formatting is given its names and parsing its pattern, so the results do
 * not depend on the user's locale.
 */
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTime, EncodeDecode)
{
    // Day zero is 30 December 1899, which puts the Unix epoch at day 25569.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), 25569.0);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 2, 29), 36585.0);
    TDateTime d;
    EXPECT_FALSE(TryEncodeDate(2001, 2, 29, d));
    EXPECT_FALSE(TryEncodeDate(2001, 13, 1, d));
    int y, m, dd, h, mi, s, ms;
    // The milliseconds must survive being stored as a fraction of a day, so decoding has to round
    // rather than cut.
    DecodeDate(EncodeDate(2026, 12, 21) + EncodeTime(17, 3, 9, 250), y, m, dd);
    DecodeTime(EncodeDate(2026, 12, 21) + EncodeTime(17, 3, 9, 250), h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, m, dd, h, mi, s, ms}), (std::vector<int>{2026, 12, 21, 17, 3, 9, 250}));
    // Days count from 1 for Sunday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 21)), 2); // a Monday
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1234567890)), 1234567890);
}

TEST(DateTime, FormatTable)
{
    TDateTime t = EncodeDate(2003, 6, 3) + EncodeTime(16, 5, 7, 9);
    const auto& en = EnglishDateNames();
    struct Case {
        const char* format;
        const char* out;
    };
    // "mm" means the month, except after an hour, where it means minutes. An am/pm mark anywhere
    // later in the format switches the hour to twelve, so 16 becomes "04".
    const Case cases[] = {
        {"dd mmm yyyy", "03 Jun 2003"},
        {"ddd dd", "Tue 03"},
        {"mmm dd", "Jun 03"},
        {"hh:nn", "16:05"},
        {"hh:nna/p", "04:05p"},
        {"h:nn am/pm", "4:05 pm"},
        {"ddd dd mmm yyyy hh:nn:ss", "Tue 03 Jun 2003 16:05:07"},
        {"d/m/yy", "3/6/03"},
        {"dddd mmmm", "Tuesday June"},
        {"hh:mm", "16:05"}, // minutes after an hour
        {"'at' hh\"h\"", "at 16h"},
        {"zzz", "009"},
        {" ddd mmm dd hh:nn:ss yyyy", " Tue Jun 03 16:05:07 2003"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, t, en), c.out) << c.format;
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy", t, en, '.'), "03.06.2003");
    // A quote that is never closed is an error, not literal text up to the end.
    EXPECT_THROW(FormatDateTime("dd 'open", t, en), EConvertError);
}

TEST(DateTime, ParseShortDates)
{
    TDateTime d;
    ASSERT_TRUE(TryStrToDate("21/12/2026", "dd/mm/yyyy", d));
    EXPECT_DOUBLE_EQ(d, EncodeDate(2026, 12, 21));
    ASSERT_TRUE(TryStrToDate("12/21/2026", "m/d/yyyy", d));
    EXPECT_DOUBLE_EQ(d, EncodeDate(2026, 12, 21));
    ASSERT_TRUE(TryStrToDate("2026.12.21", "yyyy.mm.dd", d));
    EXPECT_DOUBLE_EQ(d, EncodeDate(2026, 12, 21));
    // A year of two digits is completed with a century, here 30 to 2030.
    ASSERT_TRUE(TryStrToDate("1/2/30", "d/m/yy", d));
    int y, m, dd;
    DecodeDate(d, y, m, dd);
    EXPECT_EQ(y, 2030);
    // The pattern sets the order and the separator, and the whole text must be used up. A
    // well-formed text with an impossible day fails too.
    EXPECT_FALSE(TryStrToDate("31/02/2026", "dd/mm/yyyy", d));
    EXPECT_FALSE(TryStrToDate("2026-12-21", "dd/mm/yyyy", d));
    EXPECT_FALSE(TryStrToDate("", "dd/mm/yyyy", d));
    EXPECT_FALSE(TryStrToDate("1/2/2026x", "dd/mm/yyyy", d));
    ASSERT_TRUE(TryIsoToDate("2026-12-21", d));
    EXPECT_DOUBLE_EQ(d, EncodeDate(2026, 12, 21));
    EXPECT_FALSE(TryIsoToDate("2026-13-01", d));
    EXPECT_FALSE(TryIsoToDate("21/12/2026", d));
}

} // namespace
