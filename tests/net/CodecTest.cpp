#include "net/Codec.h"

#include "tests/net/CodecTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

class Codec : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartCodec(); }
};

// Base64 body lines as one part: groups run on from line to line, and the
// end of the part writes the unfinished one.
std::string Base64Lines(const std::vector<std::string>& lines)
{
    std::string out;
    TBase64Carry carry;
    for (const std::string& line : lines) {
        std::string buf(Base64DecodedMax(line.size()), '\0');
        out.append(buf.data(), Base64DecodeBytes(line, buf.data(), carry));
    }
    char last[3];
    out.append(last, Base64FlushBytes(carry, last));
    return out;
}

std::string Base64Line(std::string_view line)
{
    return Base64Lines({std::string(line)});
}

std::string UULine(std::string_view line)
{
    char out[kUUDecodedMax];
    int count = UULineLengthOf(line);
    if (count < 0)
        return "<none>";
    return std::string(out, UUDecodeBytes(line.substr(1), count, out));
}

TEST_F(Codec, CharacterValues)
{
    struct Case {
        const std::array<int32_t, 256>& table;
        unsigned char c;
        int32_t value;
    };
    const Case cases[] = {
        {UUDecodeTable, ' ', 0},       {UUDecodeTable, '`', 0},     {UUDecodeTable, 'A', 33},
        {UUDecodeTable, 'a', 33},      {UUDecodeTable, '_', 63},    {UUDecodeTable, '~', -1},
        {UUDecodeTable, 200, -1},      {Base64DecodeTable, 'A', 0}, {Base64DecodeTable, '+', 62},
        {Base64DecodeTable, '/', 63},  {Base64DecodeTable, '=', -1}, {Base64DecodeTable, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.table[c.c], c.value) << c.c;
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(Base64DecodeTable[static_cast<unsigned char>(Base64Alphabet[i])], i);
}

TEST_F(Codec, QuotedPrintableLine)
{
    struct Case {
        std::string in;
        bool underscore;
        std::string out;
        bool soft;
    };
    const Case cases[] = {
        {"", false, "", false},
        {"=", false, "", true},
        {"abc=", false, "abc", true},
        {"=3D", false, "=", false},
        {"a=3d", false, "a=", false},         // either case of hexadecimal
        {"=G1", false, "=G1", false},         // not hexadecimal: stays
        {"==41", false, "=A", false},         // only the "=" stays, the next is read again
        {"=41=", false, "A", true},
        {"a=4", false, "a=4", false},         // "=" second to last is not decoded
        {"=3D41", false, "=41", false},       // decoded characters are not read again
        {"x_y_", true, "x y ", false},
        {"x_y_", false, "x_y_", false},
        {"=5F", true, "_", false},
        {"a\0=41b"s, false, "a\0Ab"s, false}, // a NUL is data
        {"caf=E9=\r", false, "caf\xE9=\r", false},
    };
    for (const auto& c : cases) {
        std::string line = c.in;
        bool soft = QPDecodeLine(line, c.underscore);
        EXPECT_EQ(line, c.out) << c.in;
        EXPECT_EQ(soft, c.soft) << c.in;
    }
}

TEST_F(Codec, Base64BodyLine)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QQ", "A"},
        {"Q", ""},              // one valid character gives no byte
        {"====", ""},           // nor does a group of pads
        {"QUJD====", "ABC"},
        {"QUJD    ", "ABC"},    // trailing blanks insert nothing
        {"QUJDQQ==QUI=", "ABCAAB"}, // a pad ends its group, the data goes on
        {"QUJD\tQUJD", "ABCABC"}, // characters outside the alphabet are skipped
        {"QU\rJD", "ABC"},
        {"QUJD\0QUJD"s, "ABCABC"},
        {"QU!J D", "ABC"},
        {"AAAA", "\0\0\0"s},
        {"////", "\xFF\xFF\xFF"},
        {"Q\x80JD", "\x40\x90"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Line(c.in), c.out) << c.in;
}

TEST_F(Codec, Base64BodyGroupsRunAcrossLines)
{
    struct Case {
        std::vector<std::string> lines;
        std::string out;
    };
    const Case cases[] = {
        {{"QU", "JD"}, "ABC"},
        {{"QUJ", "D", "QQ", "=="}, "ABCA"},
        {{"Q", "", "UJD"}, "ABC"},
        {{"QUJDQ", "UI="}, "ABCAB"},
        {{"QUJDQ", "UI"}, "ABCAB"},      // the end of the part writes the last group
        {{"QQ=", "=QUJD"}, "AABC"},
        {{"QUJDQ"}, "ABC"},              // one character alone gives no byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Lines(c.lines), c.out) << ::testing::PrintToString(c.lines);

    // Any line length, 63 characters as one mailer writes them among them.
    const std::string data = RandomBytes(200, 9);
    std::string text, line;
    for (size_t i = 0; i < data.size(); i += kEncodeLineBytes) {
        Base64EncodeBytes(std::string_view(data).substr(i, kEncodeLineBytes), line);
        text += line;
    }
    for (size_t length = 1; length <= 80; ++length) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < text.size(); i += length)
            lines.push_back(text.substr(i, length));
        EXPECT_EQ(Base64Lines(lines), data) << length;
    }
}

TEST_F(Codec, Base64EncodedWordText)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"SGVsbG8=", "Hello"},
        {"SGVsbG8", "Hello"},
        {"QQ", "A"},
        {"Q", ""},
        {"QU\r\nJD", "A$"}, // CR and LF keep their places
    };
    for (const auto& c : cases) {
        std::string r = "junk";
        Base64DecodeText(c.in, r);
        EXPECT_EQ(r, c.out) << c.in;
    }
}

TEST_F(Codec, UUEncodedLine)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", "<none>"},
        {"~abc", "<none>"},
        {"`", ""},
        {"#86)C", "abc"},
        {"#86)c", "abc"},      // lower-case letters decode like upper-case ones
        {"!80``", "a"},
        {"!80  ", "a"},
        {"!80", "a"},          // trailing blanks cut off by a server
        {"\"86(", "ab"},
        {"&86)C86)C", "abcabc"},
        {"&86)C", "abc"},      // a short line gives what it has
        {"#86\t)C", "a`\0"s},  // TAB stops the position inside a group
        {"#8~)C", "`\x02" "c"}, // "~" has no value: zero bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(UULine(c.in), c.out) << c.in;
}

TEST_F(Codec, Encoders)
{
    std::string line = "old";
    Base64EncodeBytes("A", line);
    EXPECT_EQ(line, "QQ==");
    Base64EncodeBytes("AB", line);
    EXPECT_EQ(line, "QUI=");
    Base64EncodeBytes("ABC", line);
    EXPECT_EQ(line, "QUJD");
    Base64EncodeBytes(std::string(45, 'x'), line);
    EXPECT_EQ(line.size(), 60u);
    Base64EncodeBytes(std::string(46, 'x'), line);
    EXPECT_EQ(line.size(), 60u) << "one call takes 45 bytes";

    UUEncodeBytes(std::string(45, '\0'), line);
    EXPECT_EQ(line.size(), 61u);
    EXPECT_EQ(line[0], 'M');
    EXPECT_EQ(line.find(' '), std::string::npos) << "zero is the grave accent";
    UUEncodeBytes("a", line);
    EXPECT_EQ(line, "!80``");
    UUEncodeBytes("abc", line);
    EXPECT_EQ(line, "#86)C");
}

TEST_F(Codec, EncodedWords)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"=?ISO-8859-1?Q?Caf=E9_au_lait?=", "Caf\xE9 au lait"},
        {"=?iso-8859-1?q?Caf=E9?=", "Caf\xE9"},
        {"Re: =?ISO-8859-15?Q?=A4uro?= ok", "Re: \xA4uro ok"},
        {"=?utf-8?B?w6k=?=", "\xC3\xA9"},
        {"=?UTF-8?Q?=C3=A9t=C3=A9?=", "\xC3\xA9t\xC3\xA9"},
        {"=?windows-1252?b?QUJD?=", "ABC"},
        {"=?US-ASCII?Q?a?= =?US-ASCII?Q?b?=", "a b"},
        {"=?koi8-r?B?QUJD?=", "=?koi8-r?B?QUJD?="},  // other character sets stay
        {"=?ISO-8859-1?X?abc?=", "=?ISO-8859-1?X?abc?="},
        {"=?ISO-8859-1?Q?" "?=", "=?ISO-8859-1?Q?" "?="},
        // Inserted text is not searched again.
        {"=?us-ascii?q?=3D=3Fus-ascii=3Fq=3Fx=3F=3D?=", "=?us-ascii?q?x?="},
        {"a=?us-ascii?q?x?=b=?us-ascii?q?y?=c", "axbyc"},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        DecodeEncodedWords(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST_F(Codec, Rot13)
{
    EXPECT_EQ(Rot13("Hello, World! az AZ mn MN 09"), "Uryyb, Jbeyq! nm NM za ZA 09");
    EXPECT_EQ(Rot13(Rot13("round\0trip"s)), "round\0trip"s);
    EXPECT_EQ(Rot13(""), "");
}

} // namespace
