/*
 * Runs the TMime parser over stored text, wire-form streams and single header lines and compares
 * its events, decoded parts and raw copy with the expected ones. ParseOffline takes a whole text,
 * ParseOnline feeds wire form in pieces sized by a function, and tests that call ParseLine
 * themselves must put the unread rest at the cursor in front of the next bytes. One parser can
 * take several articles: Reset() between them clears the message but keeps a part that is still in
 * progress. The fixture swaps in a fixed MIME type table and restores the global Settings, which
 * several tests change.
 */
#include "net/Mime.h"

#include "net/Codec.h"
#include "platform/DateTime.h"
#include "platform/MimeTypes.h"
#include "tests/net/MimeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Knows one pair, image/jpeg and .jpg, and answers anything else with an empty string, so names
// given to unnamed parts do not depend on the type table of the machine.
class FixedMimeTypes : public IMimeTypes {
public:
    std::string ExtensionOf(std::string_view type) override { return type == "image/jpeg" ? ".jpg" : ""; }
    std::string ContentTypeOf(std::string_view ext) override { return ext == ".jpg" ? "image/jpeg" : ""; }
};

class Mime : public ::testing::Test {
protected:
    // GoogleTest calls this once per suite. MimeFiles inherits it, so StartCodec() has to bear a
    // second call when both suites run in one process.
    static void SetUpTestSuite() { StartCodec(); }
    void SetUp() override
    {
        // The table is registered by address and lives in the fixture, so TearDown has to
        // unregister it before the fixture is destroyed.
        SetMimeTypes(&types_);
        saved_ = Settings;
    }
    void TearDown() override
    {
        SetMimeTypes(nullptr);
        Settings = saved_;
    }

    FixedMimeTypes types_;
    TSettings saved_;
};

// Drops the line texts, for tests that care about the order of the events alone.
std::vector<TMimeEvent> Events(const TParseRun& run)
{
    std::vector<TMimeEvent> e;
    for (const auto& l : run.Lines)
        e.push_back(l.Event);
    return e;
}

std::string UULines(std::string_view bytes)
{
    return EncodeLines(bytes, UUEncodeBytes);
}

TEST_F(Mime, OnlineTakesOnlyWholeLinesAndUndoesDotStuffing)
{
    TMime m(false);
    TMemoryStream copy;
    std::string buf = "\r\n\r\nSubject: x\r\n\r\n..\r\n.x\r\nab";
    std::string_view cursor = buf;
    std::string line;
    bool eof = false;
    std::vector<TLineSeen> seen;
    // mvNeedMore is the way out of this loop: it says that no whole line is left, and the value of
    // line is not used then. On the way "..\r\n" comes out as "." and ".x\r\n" as "x", since one
    // leading dot is taken off.
    for (;;) {
        m.ParseLine(cursor, line, eof, true, true, &copy);
        if (m.LastEvent == mvNeedMore)
            break;
        seen.push_back({m.LastEvent, line});
    }
    EXPECT_EQ(seen, (std::vector<TLineSeen>{{mvHeader, "Subject: x"}, {mvHeadersEnd, ""}, {mvText, "."}, {mvText, "x"}}));
    EXPECT_EQ(cursor, "ab") << "the cursor stays at the incomplete line";
    EXPECT_FALSE(eof);
    EXPECT_EQ(copy.Bytes(), "Subject: x\r\n\r\n.\r\nx\r\n") << "leading blank lines are not copied";

    // The cursor is a view into buf, so its rest is copied into a new string before buf is
    // overwritten, and the cursor is then pointed at the new buffer. "ab" and "c\r\n" thus become
    // the line "abc".
    buf = std::string(cursor) + "c\r\n.\r\nrest";
    cursor = buf;
    m.ParseLine(cursor, line, eof, true, true, &copy);
    EXPECT_EQ(m.LastEvent, mvText);
    EXPECT_EQ(line, "abc");
    m.ParseLine(cursor, line, eof, true, true, &copy);
    // The "." line sets eof but is not consumed; whoever owns the stream has to step over it
    // before reading "rest".
    EXPECT_TRUE(eof);
    EXPECT_EQ(line, "");
    EXPECT_EQ(cursor, ".\r\nrest") << "left at the \".\" line";
    // At the end of the article the copy gets one NUL byte. The s suffix keeps it in the expected
    // string, which would otherwise stop before it.
    EXPECT_EQ(copy.Bytes(), "Subject: x\r\n\r\n.\r\nx\r\nabc\r\n\0"s);
}

TEST_F(Mime, NestedMultipart)
{
    TMime m(false);
    m.DecodeTo = dtMemory;
    TParseRun run = ParseOffline(m, ReadFixture("multipart-nested.txt"));
    // After a closing boundary lines are mvSkipped until the enclosing level opens its next part.
    // In the base64 part the empty line ends the data, and what follows is text again until a
    // boundary.
    const std::vector<TLineSeen> expected = {
        {mvHeader, "From: Alice <alice@example.com>"},
        {mvHeader, "Newsgroups: dovra.test"},
        {mvHeader, "Subject: Nested"},
        {mvHeader, "MIME-Version: 1.0"},
        {mvHeader, "Content-Type: multipart/mixed; boundary=\"outer\""},
        {mvHeadersEnd, ""},
        {mvText, "This is the preamble."}, // shown until a part opens
        {mvNewPart, "--outer"},
        {mvPartHeader, "Content-Type: multipart/alternative; boundary=inner"},
        {mvPartHeadersEnd, ""},
        {mvText, "inner preamble"},
        {mvNewPart, "--inner"},
        {mvPartHeader, "Content-Type: text/plain"},
        {mvPartHeader, "Content-Transfer-Encoding: quoted-printable"},
        {mvPartHeadersEnd, ""},
        {mvText, "Hello world="},
        {mvNewPart, "--inner"},
        {mvPartHeader, "Content-Type: text/html"},
        {mvPartHeadersEnd, ""},
        {mvText, "<p>Hello</p>"},
        {mvClosingBoundary, "--inner--"},
        {mvSkipped, "skipped after inner"},
        {mvNewPart, "--outer"},
        {mvPartHeader, "Content-Type: image/png; name=\"dot.png\""},
        {mvPartHeader, "Content-Transfer-Encoding: base64"},
        {mvPartHeadersEnd, ""},
        {mvData, "iVBORw0KGgo="},
        {mvText, ""},
        {mvText, "text after base64"},
        {mvClosingBoundary, "--outer--"},
        {mvSkipped, "epilogue"},
    };
    EXPECT_EQ(run.Lines, expected);
    EXPECT_TRUE(run.Eof);
    // Just the image ends up in Parts; the text parts are seen through their events. Its 12 base64
    // characters with one pad give 8 bytes.
    ASSERT_EQ(run.Parts.size(), 1u);
    EXPECT_EQ(run.Parts[0].first, "dot.png");
    EXPECT_EQ(run.Parts[0].second, "\x89PNG\r\n\x1A\n");
    // Counts the opened parts, not the decoded ones: "--outer" and "--inner" each open two.
    EXPECT_EQ(m.PartCount, 4);
}

TEST_F(Mime, ParserStepsOfTheEdgeCases)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<TLineSeen> lines;
    };
    // Each row gives a text and its full list of events. In the uuencode rows "#86)C" is one data
    // line: "#" is 32 + 3, so it holds 3 bytes, and the four characters after it decode to "abc".
    // A "`" stands for length zero and closes the part, which is why the "end" behind it is plain
    // text. In the first row the text stops inside its headers, so its last header line itself
    // arrives as mvHeadersEnd.
    const Case cases[] = {
        {"headers without a blank line end with mvHeadersEnd",
         "Subject: a\nFrom: b\n",
         {{mvHeader, "Subject: a"}, {mvHeadersEnd, "From: b"}}},
        {"leading blank lines give no event",
         "\n\n\nSubject: a\n\nbody\n",
         {{mvHeader, "Subject: a"}, {mvHeadersEnd, ""}, {mvText, "body"}}},
        {"a begin line needs an octal mode",
         "Subject: a\n\nbegin to read\nbeginning 2 weeks ago\nbegin 2 weeks ago\nbegin 644\n",
         {{mvHeader, "Subject: a"}, {mvHeadersEnd, ""}, {mvText, "begin to read"},
          {mvText, "beginning 2 weeks ago"}, {mvText, "begin 2 weeks ago"}, {mvText, "begin 644"}}},
        {"a uuencoded file with its begin, data and closing lines",
         ReadFixture("uu-single.txt"),
         {{mvHeader, "From: bob@example.com"}, {mvHeader, "Subject: picture"}, {mvHeader, "Newsgroups: dovra.test"},
          {mvHeadersEnd, ""}, {mvText, "Here it comes:"}, {mvUUBegin, "begin 644 a b.txt"}, {mvData, "#86)C"},
          {mvPartClosed, "`"}, {mvText, "end"}, {mvText, "Bye"}}},
        {"a base64 part ends at an empty line; the rest is text, boundaries still count",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: base64\n\nQUJD\n\nQUJD\n--b--\n",
         {{mvHeader, "Content-Type: multipart/mixed; boundary=b"}, {mvHeadersEnd, ""}, {mvNewPart, "--b"},
          {mvPartHeader, "Content-Transfer-Encoding: base64"}, {mvPartHeadersEnd, ""}, {mvData, "QUJD"},
          {mvText, ""}, {mvText, "QUJD"}, {mvClosingBoundary, "--b--"}}},
        {"an unquoted boundary ends at \";\"",
         "Content-Type: multipart/mixed; boundary=b; x=y\n\npre\n--b\n\nin\n",
         {{mvHeader, "Content-Type: multipart/mixed; boundary=b; x=y"}, {mvHeadersEnd, ""}, {mvText, "pre"},
          {mvNewPart, "--b"}, {mvPartHeadersEnd, ""}, {mvText, "in"}}},
        {"a soft line break joins lines; a boundary ends the joined line",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Transfer-Encoding: quoted-printable\n\n"
         "a=\nb=\nc\nlast=\n--b\n\nx\n",
         {{mvHeader, "Content-Type: multipart/mixed; boundary=b"}, {mvHeadersEnd, ""}, {mvNewPart, "--b"},
          {mvPartHeader, "Content-Transfer-Encoding: quoted-printable"}, {mvPartHeadersEnd, ""},
          {mvText, "abc"}, {mvText, "last"}, {mvNewPart, "--b"}, {mvPartHeadersEnd, ""}, {mvText, "x"}}},
        {"a closing boundary in the preamble of the outer level closes that level",
         "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: multipart/mixed; boundary=i\n\n"
         "--i\n\na\n--i--\n--o--\nafter\n",
         {{mvHeader, "Content-Type: multipart/mixed; boundary=o"}, {mvHeadersEnd, ""}, {mvNewPart, "--o"},
          {mvPartHeader, "Content-Type: multipart/mixed; boundary=i"}, {mvPartHeadersEnd, ""},
          {mvNewPart, "--i"}, {mvPartHeadersEnd, ""}, {mvText, "a"}, {mvClosingBoundary, "--i--"},
          {mvClosingBoundary, "--o--"}, {mvSkipped, "after"}}},
        {"a uuencoded file inside a part ends at the boundary",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nbegin 644 x.bin\n#86)C\n--b\n\ntext\n",
         {{mvHeader, "Content-Type: multipart/mixed; boundary=b"}, {mvHeadersEnd, ""}, {mvNewPart, "--b"},
          {mvPartHeadersEnd, ""}, {mvUUBegin, "begin 644 x.bin"}, {mvData, "#86)C"}, {mvNewPart, "--b"},
          {mvPartHeadersEnd, ""}, {mvText, "text"}}},
        {"uuencode declared by its header, without a begin line",
         "MIME-Version: 1.0\nContent-Transfer-Encoding: uuencode\n\n\n#86)C\n`\nend\n",
         {{mvHeader, "MIME-Version: 1.0"}, {mvHeader, "Content-Transfer-Encoding: uuencode"}, {mvHeadersEnd, ""},
          {mvText, ""}, {mvData, "#86)C"}, {mvPartClosed, "`"}, {mvText, "end"}}},
        {"a NUL byte is data", "Subject: a\n\nx\0y\n"s,
         {{mvHeader, "Subject: a"}, {mvHeadersEnd, ""}, {mvText, "x\0y"s}}},
        {"offline a CR alone ends a line, and LF CR is two line ends", "Subject: a\r\rone\rtwo\n\r",
         {{mvHeader, "Subject: a"}, {mvHeadersEnd, ""}, {mvText, "one"}, {mvText, "two"}, {mvText, ""}}},
        {"long lines", "Subject: a\n\n" + std::string(10000, 'x') + "\r" + std::string(5000, 'y'),
         {{mvHeader, "Subject: a"}, {mvHeadersEnd, ""}, {mvText, std::string(10000, 'x')},
          {mvText, std::string(5000, 'y')}}},
        {"the signature separator is noticed",
         "Subject: s\n\ntext\n-- \nsig\n",
         {{mvHeader, "Subject: s"}, {mvHeadersEnd, ""}, {mvText, "text"}, {mvText, "-- "}, {mvText, "sig"}}},
    };
    for (const auto& c : cases) {
        // A new parser for each row, so that no boundary or open part of one row reaches the next.
        TMime m(false);
        m.DecodeTo = dtMemory;
        TParseRun run = ParseOffline(m, c.text);
        EXPECT_EQ(run.Lines, c.lines) << c.what;
        EXPECT_TRUE(run.Eof) << c.what;
    }
}

TEST_F(Mime, DecodedPartsAndBodyText)
{
    TMime m(false);
    m.DecodeTo = dtMemory;
    ParseOffline(m, ReadFixture("uu-single.txt"));
    ASSERT_EQ(m.Parts.size(), 1u);
    EXPECT_EQ(m.Parts[0].Name, "a b.txt");
    EXPECT_EQ(m.Parts[0].Stream->Bytes(), "abc");
    EXPECT_EQ(m.ContentKind, ckTextPlain) << "a .txt file is text";
    std::string text;
    // With false TakeBodyText hands out whole lines only, and "abc" has no line end yet; with true
    // it gives the rest as well. The call after that finds nothing left and returns false.
    EXPECT_FALSE(m.TakeBodyText(text, false)) << "no whole line yet";
    EXPECT_TRUE(m.TakeBodyText(text, true));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(m.TakeBodyText(text, true));

    m.BodyText.WriteBuffer("one\r\ntwo\nthr"s);
    // Everything up to the last line break is taken and that break itself is dropped, so
    // "one\r\ntwo" comes out and "thr" waits for more bytes.
    EXPECT_TRUE(m.TakeBodyText(text, false));
    EXPECT_EQ(text, "one\r\ntwo");
    EXPECT_EQ(m.BodyText.Bytes(), "thr");

    TAttachment info;
    info.Name = "unchanged";
    // An index past the end leaves info as it was, so a caller has to check for that itself. -1 is
    // accepted and gives the one part there is.
    m.GetPart(5, info);
    EXPECT_EQ(info.Name, "unchanged");
    m.GetPart(-1, info);
    EXPECT_EQ(info.Name, "a b.txt");
    EXPECT_FALSE(info.IsFile);
    // info gets the plain pointer while Parts keeps ownership, so info must not be used after the
    // part is gone.
    EXPECT_EQ(info.Stream, m.Parts[0].Stream.get());

    // The "-- " line sets SigSeen and still comes out as text. Reset() clears the flag, or the
    // next message would start as if inside a signature.
    TMime sig(false);
    sig.DecodeTo = dtMemory;
    ParseOffline(sig, "Subject: s\n\ntext\n-- \nsig\n");
    EXPECT_TRUE(sig.SigSeen);
    sig.Reset();
    EXPECT_FALSE(sig.SigSeen);
    EXPECT_TRUE(sig.Parts.empty());
}

TEST_F(Mime, UUEncodedFileAcrossArticles)
{
    // 45 bytes fill a uuencoded line, so 100 bytes make lines of 45, 45 and 10. The full lines can
    // be told from text by their length, the short one cannot, and that case is followed through
    // below.
    const std::string data = RandomBytes(100, 7); // two full lines and a short one
    const std::string lines = UULines(data);
    const auto l = SplitLines(lines);
    ASSERT_EQ(l.size(), 3u);
    // The articles surround the data with text, cut marks and trailers that must not end up in the
    // file. Only the first has the begin line and only the last has the closing one.
    const std::string a1 = "Subject: f (1/3)\n\nfirst article\nbegin 644 f.bin\n" + std::string(l[0]) +
                           "\n--- cut here ---\ntrailer 1\n";
    const std::string a2 = "Subject: f (2/3)\nMIME-Version: 1.0\nContent-Type: text/plain\n\nintro\n"
                           "--- cut here ---\n" + std::string(l[1]) + "\n--- cut here ---\ntrailer 2\n";
    const std::string a3 = "Subject: f (3/3)\n\ntext\n" + std::string(l[2]) + "\n`\nend\n";

    int done = 0;
    TMime m(false);
    m.DecodeTo = dtMemory;
    // The handler has to run once for the three articles, when the "`" closes the part, and not at
    // the end of each article.
    m.OnPartDone = [&](TMime&, TMimeEvent code) {
        EXPECT_EQ(code, mvPartClosed);
        ++done;
    };
    TParseRun r1 = ParseOffline(m, a1);
    EXPECT_EQ(Events(r1), (std::vector<TMimeEvent>{mvHeader, mvHeadersEnd, mvText, mvUUBegin, mvData, mvText,
                                                    mvText}));
    // The part stays open at the end of the article. Reset() keeps it with the bytes decoded so
    // far, and the next article's data is added to them.
    EXPECT_TRUE(m.PartInProgress);
    m.Reset();
    TParseRun r2 = ParseOffline(m, a2);
    EXPECT_EQ(r2.Lines, (std::vector<TLineSeen>{{mvHeader, "Subject: f (2/3)"}, {mvHeader, "MIME-Version: 1.0"},
                                                 {mvHeader, "Content-Type: text/plain"}, {mvHeadersEnd, ""},
                                                 {mvData, std::string(l[1])}, {mvText, "--- cut here ---"},
                                                 {mvText, "trailer 2"}}))
        << "lines before the data give no event, MIME headers or not";
    m.Reset();
    TParseRun r3 = ParseOffline(m, a3);
    EXPECT_EQ(r3.Lines, (std::vector<TLineSeen>{{mvHeader, "Subject: f (3/3)"}, {mvHeadersEnd, ""},
                                                 {mvData, std::string(l[2])}, {mvPartClosed, "`"},
                                                 {mvText, "end"}}))
        << "the short last line is taken because the end follows";
    EXPECT_EQ(done, 1);
    ASSERT_EQ(m.Parts.size(), 1u);
    EXPECT_EQ(m.Parts[0].Name, "f.bin");
    EXPECT_EQ(m.Parts[0].Stream->Bytes(), data);
    EXPECT_FALSE(m.PartInProgress);

    // Online the look at the line after a short one waits for that line.
    TMime o(false);
    o.DecodeTo = dtMemory;
    ParseOnline(o, WireForm(a1), WholeText);
    o.Reset();
    ParseOnline(o, WireForm(a2), WholeText);
    o.Reset();
    std::string wire = WireForm(a3);
    // The 2 covers the CR LF, so the first buffer ends with a complete short line and nothing
    // behind it.
    size_t cut = wire.find(std::string(l[2])) + l[2].size() + 2; // behind the short line
    std::string buf = wire.substr(0, cut);
    std::string_view cursor = buf;
    std::string line;
    bool eof = false;
    // Runs until the parser asks for more. Although the short line is complete, it stays at the
    // cursor: whether it is data depends on the line after it.
    do
        o.ParseLine(cursor, line, eof, true, true, nullptr);
    while (o.LastEvent != mvNeedMore);
    EXPECT_EQ(cursor, std::string(l[2]) + "\r\n");
    // With the "`" line in view the held line is taken as mvData, and the next call closes the
    // part.
    buf = std::string(cursor) + wire.substr(cut);
    cursor = buf;
    o.ParseLine(cursor, line, eof, true, true, nullptr);
    EXPECT_EQ(o.LastEvent, mvData);
    o.ParseLine(cursor, line, eof, true, true, nullptr);
    EXPECT_EQ(o.LastEvent, mvPartClosed);
    ASSERT_EQ(o.Parts.size(), 1u);
    EXPECT_EQ(o.Parts[0].Stream->Bytes(), data);
}

TEST_F(Mime, MessagePartialSet)
{
    const std::string data = RandomBytes(500, 3);
    std::string b64[3];
    // 180 is a multiple of 3, so the first two pieces end on a whole base64 group and need no pad
    // in the middle of the file. The pieces hold 180, 180 and 140 bytes.
    for (int n = 0; n < 3; ++n)
        b64[n] = EncodeLines(std::string_view(data).substr(size_t(n) * 180, 180), Base64EncodeBytes);
    auto article = [&](int n) {
        std::string a = "Subject: blob (" + std::to_string(n) + "/3)\nMIME-Version: 1.0\n"
                        "Content-Type: message/partial; id=\"set@example\"; number=" + std::to_string(n) +
                        "; total=3\n\n";
        // Only article 1 carries the headers of the enclosed message. The others go straight on
        // with data, so name and encoding must be remembered from the first.
        if (n == 1)
            a += "Content-Type: application/octet-stream; name=\"blob.bin\"\nContent-Transfer-Encoding: base64\n\n";
        return a + b64[n - 1];
    };
    for (bool online : {false, true}) {
        // One parser takes all three articles; a new one per article would lose the open part.
        TMime m(false);
        m.DecodeTo = dtMemory;
        int done = 0;
        m.OnPartDone = [&](TMime&, TMimeEvent) { ++done; };
        for (int n = 1; n <= 3; ++n) {
            m.Reset();
            TParseRun run = online ? ParseOnline(m, WireForm(article(n)), RandomChunks(n, 50))
                                   : ParseOffline(m, article(n));
            // Three header lines and mvHeadersEnd fill places 0 to 3, so place 4 is the first line
            // of the enclosed message.
            if (n == 1) {
                EXPECT_EQ(Events(run)[4], mvPartHeader) << "the enclosed message's headers";
            }
            // total=3 settles the end: base64 has no closing line of its own, so the part is done
            // with the third article.
            EXPECT_EQ(done, n == 3 ? 1 : 0) << n;
        }
        ASSERT_EQ(m.Parts.size(), 1u);
        EXPECT_EQ(m.Parts[0].Name, "blob.bin");
        EXPECT_EQ(m.Parts[0].Stream->Bytes(), data);
        EXPECT_FALSE(m.PartInProgress);
    }
}

TEST_F(Mime, SoftLineBreakWaitsForTheNextLine)
{
    TMime m(false);
    std::string buf = "Content-Transfer-Encoding: quoted-printable\r\n\r\nHello =\r\nwor";
    std::string_view cursor = buf;
    std::string line;
    bool eof = false;
    // These two calls take the header line and the empty line; the call after the loop meets the
    // soft break.
    for (int i = 0; i < 2; ++i)
        m.ParseLine(cursor, line, eof, true, true, nullptr);
    m.ParseLine(cursor, line, eof, true, true, nullptr);
    EXPECT_EQ(m.LastEvent, mvNeedMore);
    // "Hello =" has left the buffer and lives in the parser, so the client may drop those bytes
    // and must not feed them again.
    EXPECT_EQ(cursor, "wor") << "the parser holds the lines joined so far";
    buf = std::string(cursor) + "ld\r\n.\r\n";
    cursor = buf;
    m.ParseLine(cursor, line, eof, true, true, nullptr);
    EXPECT_EQ(m.LastEvent, mvText);
    EXPECT_EQ(line, "Hello world");

    // The end of the message ends the joined line.
    TMime e(false);
    // The "." line comes where the continuation should be. The text held so far is given out as
    // "end " with its blank kept, and the fourth entry is the "." line itself.
    TParseRun run = ParseOnline(e, "Content-Transfer-Encoding: quoted-printable\r\n\r\nend =\r\n.\r\n", WholeText);
    ASSERT_EQ(run.Lines.size(), 4u);
    EXPECT_EQ(run.Lines[2], (TLineSeen{mvText, "end "}));
    EXPECT_TRUE(run.Eof);
}

TEST_F(Mime, SoftBrokenTextIsDecodedOnceHoweverItArrives)
{
    // 1 MiB of quoted-printable lines that all end in a soft break, then a
    // plain line: one joined line, whole, in TCP-sized pieces or a line at a
    // time. The client keeps only the incomplete last line, so the parser
    // never reads a byte twice.
    std::mt19937 gen(4);
    // body is the encoded form and want the decoded one, built side by side: "=E9" in body is the
    // single byte \xE9 in want. A line has 72 to 74 characters plus its "=", within the 76 that
    // quoted-printable allows.
    std::string body, want;
    while (body.size() < (1u << 20)) {
        std::string line;
        while (line.size() < 72) {
            if (gen() % 10 == 0) {
                line += "=E9";
                want += '\xE9';
            } else {
                char c = char('a' + gen() % 26);
                line += c;
                want += c;
            }
        }
        body += line + "=\n";
    }
    body += "end\n";
    want += "end";
    const std::string wire = WireForm("Content-Transfer-Encoding: quoted-printable\n\n" + body);
    TMime whole(false);
    const TParseRun ref = ParseOnline(whole, wire, WholeText);
    ASSERT_EQ(ref.Lines.size(), 4u);
    // EXPECT_TRUE around a comparison keeps the huge strings out of the output when it fails;
    // EXPECT_EQ would print them.
    EXPECT_TRUE(ref.Lines[2] == (TLineSeen{mvText, want}));
    const std::pair<const char*, std::function<size_t(size_t)>> feeds[] = {
        {"1460-byte pieces", [](size_t) { return 1460; }},
        {"a line per piece", LineByLine(wire)},
    };
    for (const auto& [what, feed] : feeds) {
        TMime m(false);
        const TParseRun run = ParseOnline(m, wire, feed);
        EXPECT_TRUE(run.Lines == ref.Lines) << what;
        EXPECT_TRUE(run.Copy == ref.Copy) << what;
        // MaxTail is the longest rest the feeder had to keep. It stays under one piece although
        // the joined line grows to hundreds of thousands of bytes, which holds only if the parser
        // takes each soft-broken line as it comes.
        EXPECT_LT(run.MaxTail, 1460u) << what;
    }
}

TEST_F(Mime, AttachmentsAsRealMailersSendThem)
{
    // 91 is 30 * 3 + 1, so the last group holds one byte and is written as two characters and two
    // pads. Without line ends and pads 122 characters are left.
    const std::string data = RandomBytes(91, 21);
    std::string encoded = EncodeLines(data, Base64EncodeBytes);
    std::erase(encoded, '\n');
    std::erase(encoded, '='); // the last group without its pad
    // 63 is 15 * 4 + 3, so the first line ends inside a group and the decoder has to carry three
    // characters over to the next line. The "!" in the middle of the second line must be passed
    // over without upsetting the group.
    const std::string odd1 = encoded.substr(0, 63), odd2 = encoded.substr(63, 30) + "!" + encoded.substr(93);
    struct Case {
        const char* what;
        std::string text;
        std::vector<TLineSeen> lines;
        std::vector<std::pair<std::string, std::string>> parts;
    };
    // Blank lines are skipped just as long as no data line was seen; after data an empty line ends
    // the part. Boundary lines match with trailing blanks and TABs, and the event keeps the line
    // as it was written.
    const Case cases[] = {
        {"blank lines between a part's headers and its base64 data",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: application/pdf; name=\"invoice.pdf\"\n"
         "Content-Transfer-Encoding: base64\n\n\n \t\nJVBERi0xLjQK\nJSVFT0YK\n\n--b--\n",
         {{mvHeader, "Content-Type: multipart/mixed; boundary=b"}, {mvHeadersEnd, ""}, {mvNewPart, "--b"},
          {mvPartHeader, "Content-Type: application/pdf; name=\"invoice.pdf\""},
          {mvPartHeader, "Content-Transfer-Encoding: base64"}, {mvPartHeadersEnd, ""}, {mvSkipped, ""},
          {mvSkipped, " \t"}, {mvData, "JVBERi0xLjQK"}, {mvData, "JSVFT0YK"}, {mvText, ""},
          {mvClosingBoundary, "--b--"}},
         {{"invoice.pdf", "%PDF-1.4\n%%EOF\n"}}},
        {"base64 lines of 63 characters, a stray character, no pad at the end",
         "Content-Type: application/octet-stream; name=x.bin\nContent-Transfer-Encoding: base64\n\n" + odd1 + "\n" +
             odd2 + "\n",
         {{mvHeader, "Content-Type: application/octet-stream; name=x.bin"},
          {mvHeader, "Content-Transfer-Encoding: base64"}, {mvHeadersEnd, ""}, {mvData, odd1}, {mvData, odd2}},
         {{"x.bin", data}}},
        {"boundary lines padded with blanks and TABs",
         "Content-Type: multipart/mixed; boundary=b\n\n--b \nContent-Type: text/plain; name=t.txt\n"
         "Content-Transfer-Encoding: base64\n\nSGk=\n--b--\t \nafter\n",
         {{mvHeader, "Content-Type: multipart/mixed; boundary=b"}, {mvHeadersEnd, ""}, {mvNewPart, "--b "},
          {mvPartHeader, "Content-Type: text/plain; name=t.txt"}, {mvPartHeader, "Content-Transfer-Encoding: base64"},
          {mvPartHeadersEnd, ""}, {mvData, "SGk="}, {mvClosingBoundary, "--b--\t "}, {mvSkipped, "after"}},
         {{"t.txt", "Hi"}}},
        {"a multipart message without its opening boundary",
         "Content-Type: multipart/mixed; boundary=b\n\nHello,\nno parts here.\n",
         {{mvHeader, "Content-Type: multipart/mixed; boundary=b"}, {mvHeadersEnd, ""}, {mvText, "Hello,"},
          {mvText, "no parts here."}},
         {}},
    };
    for (const auto& c : cases) {
        TMime off(false);
        off.DecodeTo = dtMemory;
        const TParseRun run = ParseOffline(off, c.text);
        EXPECT_EQ(run.Lines, c.lines) << c.what;
        EXPECT_EQ(run.Parts, c.parts) << c.what;

        const std::string wire = WireForm(c.text);
        // The smallest feed hands over one byte at a time, which puts a break at each possible
        // place, also between CR and LF.
        std::vector<std::function<size_t(size_t)>> feeds = {WholeText, LineByLine(wire), [](size_t) { return 1; }};
        for (uint32_t seed = 1; seed <= 10; ++seed)
            feeds.push_back(RandomChunks(seed, 2 + seed * 5));
        for (size_t f = 0; f < feeds.size(); ++f) {
            TMime m(false);
            m.DecodeTo = dtMemory;
            TParseRun online = ParseOnline(m, wire, feeds[f]);
            // Checked with ASSERT, since pop_back() must not run on an empty list. The extra entry
            // is the "." line, which the offline text does not have.
            ASSERT_EQ(online.Lines.size(), c.lines.size() + 1) << c.what << " feed " << f; // and the "." line
            online.Lines.pop_back();
            EXPECT_EQ(online.Lines, c.lines) << c.what << " feed " << f;
            EXPECT_EQ(online.Parts, c.parts) << c.what << " feed " << f;
            EXPECT_EQ(online.Copy, CrLfForm(c.text) + "\0"s) << c.what << " feed " << f;
        }
    }
}

TEST_F(Mime, EveryFixtureGivesTheSameEventsHoweverItArrives)
{
    std::vector<std::pair<std::string, std::string>> fixtures;
    for (const char* name : {"multipart-nested.txt", "uu-single.txt", "dots.txt", "no-body.txt",
                             "no-final-newline.txt"})
        fixtures.emplace_back(name, ReadFixture(name));
    const std::string data = RandomBytes(300, 11);
    // The lines that begin with a dot need stuffing on the wire. A body line "." must come back as
    // text and not be taken for the end of the article.
    fixtures.emplace_back("uu with text around",
                          "Subject: u\n\n.dot\nbegin 644 x.bin\n" + UULines(data) + "`\nend\n.\n..\n");
    // The s suffix is needed here: as a plain literal the text would end at its first NUL.
    fixtures.emplace_back("NUL bytes", "Subject: \0\n\nx\0y\n\0\n"s);
    // The soft breaks give "abc=" from four lines and ".." from the last two. A dot that starts a
    // continuation line is also stuffed on the wire and has to be undone before the lines are
    // joined.
    fixtures.emplace_back("qp joins", "Content-Transfer-Encoding: quoted-printable\n\na=\nb=\n=\nc=3D\n.=\n.\n");

    for (const auto& [name, text] : fixtures) {
        ASSERT_FALSE(text.empty()) << name;
        // Events and raw copy are checked with decoding on and off and with and without a place
        // for the parts, each time against one reference run that gets the whole wire text at
        // once.
        for (TMimeDecodeTo to : {dtNone, dtMemory}) {
            for (bool decode : {false, true}) {
                const std::string wire = WireForm(text);
                TMime whole(false);
                whole.DecodeTo = to;
                const TParseRun ref = ParseOnline(whole, wire, WholeText, decode);
                EXPECT_TRUE(ref.Eof) << name;
                EXPECT_EQ(ref.Copy, CrLfForm(text) + "\0"s) << name << ": the copy is the article";

                TMime offline(false);
                offline.DecodeTo = to;
                const TParseRun off = ParseOffline(offline, text, decode);
                ASSERT_FALSE(ref.Lines.empty());
                ASSERT_EQ(off.Lines.size() + 1, ref.Lines.size()) << name;
                // The last offline line is left out: where a text stops inside its headers,
                // offline parsing reports its last header line as mvHeadersEnd. i + 1 on the left
                // keeps the bound from wrapping when the list is empty.
                for (size_t i = 0; i + 1 < off.Lines.size(); ++i)
                    EXPECT_EQ(off.Lines[i], ref.Lines[i]) << name << " line " << i;
                EXPECT_EQ(off.Parts, ref.Parts) << name;

                // Besides whole lines and single bytes, twenty seeded feeds cut the stream at
                // varied places, and the seeds make a failure repeatable by its feed number.
                std::vector<std::function<size_t(size_t)>> feeds = {LineByLine(wire), [](size_t) { return 1; }};
                for (uint32_t seed = 1; seed <= 20; ++seed)
                    feeds.push_back(RandomChunks(seed, 1 + seed * 3));
                for (size_t f = 0; f < feeds.size(); ++f) {
                    TMime m(false);
                    m.DecodeTo = to;
                    TParseRun run = ParseOnline(m, wire, feeds[f], decode);
                    EXPECT_EQ(run.Lines, ref.Lines) << name << " feed " << f;
                    EXPECT_EQ(run.Parts, ref.Parts) << name << " feed " << f;
                    EXPECT_EQ(run.Copy, ref.Copy) << name << " feed " << f;
                    EXPECT_TRUE(run.Eof) << name << " feed " << f;
                }
            }
        }
    }
}

TEST_F(Mime, HeaderValues)
{
    TMime m(true);
    // Most headers here are folded, some with a TAB and some with several blanks, and a few values
    // are malformed on purpose, such as "Lines: x" and the junk behind the last reference.
    std::string text =
        "Subject: =?ISO-8859-1?Q?Caf=E9?= au\n"
        "\tlait =?ISO-8859-1?Q?cr=E8me?=\n"
        "From: \"Alice A.\" <alice@example.com>\n"
        "Reply-To: alice@example.com\n"
        "To: bob@example.com\n"
        " (Bob)\n"
        "Message-ID: <part1\n"
        " @example.com>\n"
        "References: <a@x>  \n"
        "   <b@x>\n"
        "\t<c@x> junk\n"
        "Newsgroups: a.b,\n"
        " c.d\n"
        "Xref: news.example.com a.b:1\n"
        " c.d:2\n"
        "Lines: x\n"
        "X-Status: 12\n"
        "X-No-Archive: YES\n"
        "X-ID: me\n"
        "X-Attachments: a.txt;\n"
        " b.txt\n"
        "Date: Tue, 3 Jun 2003 10:00:00 +0530\n"
        "X-Folded:\n"
        "\tlater value\n"
        "X-Long: first\n"
        "  second\n"
        "\n"
        "body\n";
    std::string_view cursor = text;
    // ParseHeaders goes past the empty line and leaves the cursor on the first body line.
    m.ParseHeaders(cursor);
    EXPECT_EQ(cursor, "body\n");
    const THeaders& h = m.Headers;
    EXPECT_EQ(h.Subject, "Caf\xE9 au lait cr\xE8me");
    EXPECT_EQ(h.From, "\"Alice A.\" <alice@example.com>");
    EXPECT_EQ(h.FromName, "Alice A.");
    EXPECT_EQ(h.FromAddress, "alice@example.com");
    EXPECT_EQ(h.ReplyToAddress, "alice@example.com");
    EXPECT_EQ(h.To, "bob@example.com (Bob)");
    EXPECT_EQ(h.ToName, "Bob");
    EXPECT_EQ(h.ToAddress, "bob@example.com");
    EXPECT_EQ(h.MessageId, "<part1 @example.com>");
    // Only the ids are kept, parted by one blank; the folding blanks and the trailing "junk" are
    // gone.
    EXPECT_EQ(h.References, "<a@x> <b@x> <c@x>");
    EXPECT_EQ(h.LastReference, "<c@x>");
    EXPECT_EQ(h.Newsgroups, "a.b, c.d");
    // The server name in front of the group list is dropped.
    EXPECT_EQ(h.Xref, "a.b:1 c.d:2");
    // A value that is not a number counts as 10 lines, while a block without the header gives 0,
    // as the small table further down shows.
    EXPECT_EQ(h.Lines, 10);
    EXPECT_EQ(h.XStatus, 12);
    EXPECT_TRUE(h.XNoArchive);
    EXPECT_EQ(h.XID, "me");
    EXPECT_EQ(h.XAttachments, "a.txt; b.txt");
    // 10:00 at +0530 is 04:30 UTC, hence 4.5 / 24 of a day, which is then moved to local time. The
    // tolerance of 1e-6 days is under a tenth of a second.
    EXPECT_NEAR(h.Date, UtcToLocal(EncodeDate(2003, 6, 3) + 4.5 / 24), 1e-6);
    EXPECT_TRUE(h.EndOfHeaders);

    ASSERT_TRUE(m.HeaderList);
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& e : *m.HeaderList) {
        list.emplace_back(e.Name, e.Value);
        EXPECT_TRUE(e.Starred);
    }
    // Of all the headers above only these three are listed. X-Long keeps both blanks of its folded
    // line, unlike the fields above, where folding leaves one.
    EXPECT_EQ(list, (std::vector<std::pair<std::string, std::string>>{
                        {"Reply-To", "alice@example.com"}, {"X-Folded", "later value"}, {"X-Long", "first  second"}}));

    // A zone of many digits is no reason to fail.
    m.ParseHeaderLine("Date: Tue, 6 Jun 2003 10:00:00 +777777770");
    EXPECT_TRUE(std::isfinite(m.Headers.Date));

    struct Lines {
        std::string text;
        int32_t lines;
    };
    // The same parser reads all four blocks. The 0 comes right after a 10, so it also shows that
    // ParseHeaders clears the old values first.
    for (const Lines& c : {Lines{"Lines: 12\n", 12}, Lines{"Lines: x\n", 10}, Lines{"Subject: none\n", 0},
                           Lines{"Lines: 7 \n", 7}}) {
        std::string_view cur = c.text;
        m.ParseHeaders(cur);
        EXPECT_EQ(m.Headers.Lines, c.lines) << c.text;
    }
}

TEST_F(Mime, HostileHeaderBlocksStayBounded)
{
    TMime m(true);
    std::string text = "Subject: s\nFrom: a@b\n";
    // The folded lines add well over 300000 bytes to From, and the value must stop at 16384. The
    // address in front is still found.
    for (int i = 0; i < 20000; ++i)
        text += " more folded text\n";
    for (int i = 0; i < 100; ++i)
        text += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n";
    std::string_view cursor = text;
    m.ParseHeaders(cursor);
    EXPECT_EQ(m.Headers.From.size(), 16384u) << "folded lines join up to a limit";
    EXPECT_EQ(m.Headers.FromAddress.empty(), false);
    // The newest boundary goes to the front of the list, the innermost level first. The list is
    // full after b0 to b63, and later ones are refused rather than pushing out older ones.
    EXPECT_EQ(m.Boundaries.size(), 64u);
    EXPECT_EQ(m.Boundaries.front(), "--b63");
}

TEST_F(Mime, VisibleHeaders)
{
    // The names are in lower case while the headers are not, so the match must ignore case.
    // TearDown puts the old list back.
    Settings.VisibleHeaderList = {"subject", "reply-to", "x-folded"};
    TMime m(false);
    struct Case {
        std::string line;
        bool visible;
    };
    const Case cases[] = {
        {"Subject: s", true},
        {"\tmore subject", true},
        {"Organization: o", false},
        {"From: Alice <alice@example.com>", false},
        {"Reply-To: alice@example.com", false}, // the same address as From
        {"Reply-To: Other <other@example.com>", true},
        {"X-Folded: x", true},
    };
    // Reset once and not per row, since rows build on each other: the folded line takes its
    // visibility from Subject, and Reply-To is compared with the From address, which is remembered
    // although From is hidden.
    m.Reset();
    for (const auto& c : cases) {
        m.ParseHeaderLine(c.line);
        EXPECT_EQ(m.HeaderVisible, c.visible) << c.line;
    }
}

TEST_F(Mime, ContentHeadersAndParameters)
{
    TMime m(false);
    struct Case {
        std::string line;
        TMimeContentKind kind;
        std::string type;
        std::vector<std::string> boundaries;
        std::string name;
        int32_t number, total;
    };
    // Parameters have to be found outside quotes: a ";" inside quotes belongs to the value, and
    // "boundary=no" within x is not a boundary. In names "/", ":" and "?" turn into "-", so
    // "../../etc/pic.jpg" becomes "..-..-etc-pic.jpg". A number with letters behind it, like "3x",
    // counts as 0, and an empty boundary adds no level.
    const Case cases[] = {
        {"Content-Type: text/plain; charset=us-ascii", ckTextPlain, "text/plain", {}, "", 0, 0},
        {"Content-Type: TEXT/HTML", ckText, "TEXT/HTML", {}, "", 0, 0},
        {"Content-Type: multipart/mixed; boundary=\"a b;c\"", ckMultipart, "multipart/mixed", {"--a b;c"}, "", 0, 0},
        {"Content-Type: multipart/mixed;boundary=b; x=y", ckMultipart, "multipart/mixed", {"--b"}, "", 0, 0},
        {"Content-Type: multipart/mixed; x=\"boundary=no\"; boundary=yes", ckMultipart, "multipart/mixed",
         {"--yes"}, "", 0, 0},
        {"Content-Type: image/jpeg; name=\"../../etc/pic.jpg\"", ckOther, "image/jpeg", {}, "..-..-etc-pic.jpg", 0, 0},
        {"Content-Type: image/gif;name=a.gif;x=1", ckOther, "image/gif", {}, "a.gif", 0, 0},
        {"Content-Type: message/partial; number=2; total=3; id=\"x\"", ckPartial, "message/partial", {}, "", 2, 3},
        {"Content-Type: message/partial; number=two; total=3x", ckPartial, "message/partial", {}, "", 0, 0},
        {"Content-Type: application/x-foo; filename=\"a:b?.txt\"", ckOther, "application/x-foo", {}, "a-b-.txt", 0, 0},
        {"Content-Type: text/plain; boundary=\"\"", ckTextPlain, "text/plain", {}, "", 0, 0},
    };
    for (const auto& c : cases) {
        // Reset() keeps a part in progress, so the flag is cleared first and each row starts as a
        // new message.
        m.PartInProgress = false;
        m.Reset();
        m.ParseHeaderLine(c.line);
        EXPECT_EQ(m.ContentKind, c.kind) << c.line;
        EXPECT_EQ(m.ContentType, c.type) << c.line;
        EXPECT_EQ(m.Boundaries, c.boundaries) << c.line;
        EXPECT_EQ(m.PartName, c.name) << c.line;
        EXPECT_EQ(m.PartNumber, c.number) << c.line;
        EXPECT_EQ(m.PartTotal, c.total) << c.line;
    }

    m.PartInProgress = false;
    m.Reset();
    m.ParseHeaderLine("Content-Disposition: attachment; filename=\"r.txt\"");
    EXPECT_EQ(m.PartName, "r.txt");
    // The boundary comes on the folded line, so the parameters must be read again once the
    // continuation is joined.
    m.ParseHeaderLine("Content-Type: multipart/mixed;");
    m.ParseHeaderLine("\tboundary=\"folded\"");
    EXPECT_EQ(m.Boundaries, std::vector<std::string>{"--folded"});
    // The order of the rows matters: "7bit" is expected to leave the ceBase64 set by the row
    // before it.
    for (const auto& [value, enc] : std::vector<std::pair<std::string, TMimeEncoding>>{
             {"BASE64", ceBase64}, {"7bit", ceBase64}, {"Quoted-Printable", ceQuotedPrintable},
             {"uuencode", ceUUEncode}, {"x-uuencode", ceUUEncode}}) {
        m.ParseHeaderLine("Content-Transfer-Encoding: " + value);
        EXPECT_EQ(m.Encoding, enc) << value << " (anything else leaves the encoding)";
    }
    EXPECT_FALSE(m.MimeVersionSeen);
    m.ParseHeaderLine("MIME-Version: 1.0");
    EXPECT_TRUE(m.MimeVersionSeen);
}

class MimeFiles : public Mime {
protected:
    // Wraps the bytes in a one-file uuencoded article and gives back PartName, which is the full
    // path once the part was written or found on disk. It does not reset the parser; a test that
    // decodes twice with one parser does that itself.
    std::string Decode(TMime& m, const std::string& name, const std::string& bytes)
    {
        std::string text = "Subject: s\n\nbegin 644 " + name + "\n" + UULines(bytes) + "`\nend\n";
        ParseOffline(m, text);
        return m.PartName;
    }
    TTempDir dir_;
};

TEST_F(MimeFiles, NamesOfPartsWithoutAName)
{
    struct Case {
        std::string type, name;
    };
    // The type table knows .jpg for image/jpeg, so that part becomes "untitled-1.jpg". For the
    // other type there is no extension, and the type itself, with "/" turned into "-", makes the
    // name.
    for (const Case& c : {Case{"image/jpeg", "untitled-1.jpg"}, Case{"application/x-foo", "application-x-foo-1"}}) {
        TMime m(false);
        m.DecodeTo = dtMemory;
        ParseOffline(m, "Content-Type: " + c.type + "\nContent-Transfer-Encoding: base64\n\nQUJD\n");
        ASSERT_EQ(m.Parts.size(), 1u) << c.type;
        EXPECT_EQ(m.Parts[0].Name, c.name);
    }
}

TEST_F(MimeFiles, OverwriteModes)
{
    dir_.Write("pic.jpg", "old");
    TMime unique(false);
    unique.DecodeTo = dtFiles;
    unique.OutDir = dir_.Path();
    // Mode 2 never replaces a file: pic.jpg is taken, so the first copy is pic_0.jpg and the next,
    // with that one there too, pic_1.jpg.
    unique.OverwriteMode = 2;
    EXPECT_EQ(Decode(unique, "pic.jpg", "new bytes"), dir_.File("pic_0.jpg"));
    EXPECT_EQ(dir_.Read("pic.jpg"), "old");
    EXPECT_EQ(dir_.Read("pic_0.jpg"), "new bytes");
    unique.Reset();
    EXPECT_EQ(Decode(unique, "pic.jpg", "newer"), dir_.File("pic_1.jpg"));

    TMime over(false);
    over.DecodeTo = dtFiles;
    over.OutDir = dir_.Path();
    // Mode 1 writes over the file under its own name.
    over.OverwriteMode = 1;
    EXPECT_EQ(Decode(over, "pic.jpg", "replaced"), dir_.File("pic.jpg"));
    EXPECT_EQ(dir_.Read("pic.jpg"), "replaced");
    struct stat st;
    ASSERT_EQ(::stat(dir_.File("pic_1.jpg").c_str(), &st), 0);
    // 0777 without 0644 leaves 0133, the execute bits and the write bits of group and others, and
    // none may be set. The umask may remove read bits, so beyond that only the owner's 0600 is
    // required.
    EXPECT_EQ(st.st_mode & 0777 & ~0644u, 0u) << "no execute bits, nothing writable by others";
    EXPECT_EQ(st.st_mode & 0600u, 0600u);

    // A decoded name never leaves the folder.
    over.Reset();
    // The quotes are taken off and each "/" becomes "-", which turns the climbing path into a
    // plain name inside OutDir.
    EXPECT_EQ(Decode(over, "\"../../escape.txt\"", "x"), dir_.File("..-..-escape.txt"));
}

TEST_F(MimeFiles, LinksAreNotFollowed)
{
    dir_.Write("target.txt", "precious");
    ASSERT_EQ(::symlink(dir_.File("target.txt").c_str(), dir_.File("link.txt").c_str()), 0);
    TMime over(false);
    over.DecodeTo = dtFiles;
    over.OutDir = dir_.Path();
    over.OverwriteMode = 1;
    // Opening the link for writing would replace the bytes of target.txt, so overwriting must fail
    // with EFileError instead.
    EXPECT_THROW(Decode(over, "link.txt", "evil"), EFileError);
    EXPECT_EQ(dir_.Read("target.txt"), "precious");

    TMime unique(false);
    unique.DecodeTo = dtFiles;
    unique.OutDir = dir_.Path();
    // Without mode 1 the link counts as a taken name, and the file goes to link_0.txt beside it.
    EXPECT_EQ(Decode(unique, "link.txt", "fine"), dir_.File("link_0.txt"));
    EXPECT_EQ(dir_.Read("target.txt"), "precious");
}

TEST_F(MimeFiles, AutoSave)
{
    Settings.AutoSaveAttachments = false;
    // The types are listed in capitals and still have to match same.jpg, and also new.GIF.
    Settings.SaveTypes = ".JPG|.GIF";
    dir_.Write("same.jpg", "same bytes");
    dir_.Write("other.jpg", "other byte"); // same size, other bytes
    struct Case {
        std::string name, bytes, saved;
    };
    // saved is the name the part must have afterwards: a full path when the bytes are on disk, the
    // bare name when the part stays in memory. The file other.jpg has the size of the new part, so
    // a comparison by size alone would wrongly take it for the copy.
    const Case cases[] = {
        {"same.jpg", "same bytes", dir_.File("same.jpg")},      // the copy is there: nothing written
        {"other.jpg", "mine bytes", dir_.File("other_0.jpg")},  // never replaces a file of the user's
        {"new.GIF", "gif", dir_.File("new.GIF")},
        {"doc.txt", "text", "doc.txt"},                         // not a type to save
    };
    for (const auto& c : cases) {
        TMime m(false);
        m.DecodeTo = dtMemoryAutoSave;
        m.OutDir = dir_.Path();
        Decode(m, c.name, c.bytes);
        ASSERT_EQ(m.Parts.size(), 1u);
        EXPECT_EQ(m.Parts[0].Name, c.saved) << c.name;
        TAttachment info;
        m.GetPart(0, info);
        // A full path begins with "/", which separates the saved rows from the one kept in memory.
        EXPECT_EQ(info.IsFile, c.saved[0] == '/') << c.name;
        if (info.IsFile) {
            // Cuts the folder off the path, since Read() takes names within the folder.
            EXPECT_EQ(dir_.Read(c.saved.substr(dir_.Path().size())), c.bytes);
        }
    }
    EXPECT_EQ(dir_.Read("other.jpg"), "other byte");

    // With this on the type list no longer decides, so the .txt file that stayed in memory above
    // is now written.
    Settings.AutoSaveAttachments = true;
    TMime all(false);
    all.DecodeTo = dtMemoryAutoSave;
    all.OutDir = dir_.Path();
    Decode(all, "doc.txt", "text");
    EXPECT_EQ(all.Parts[0].Name, dir_.File("doc.txt"));
}

TEST_F(MimeFiles, SavedCopyIsFoundInTheSearchFolders)
{
    TTempDir other;
    other.Write("a.bin", "abc");
    dir_.Write("a.bin", "xyz"); // same size, other bytes
    // dir_ comes first and holds a file of the same name and size, so the search must compare the
    // bytes and go on to the second folder. The parser gets only a pointer to this list, which
    // therefore has to stay alive while it decodes.
    std::vector<std::string> dirs = {dir_.Path(), other.Path()};
    TMime m(false);
    m.DecodeTo = dtMemory;
    m.SearchDirs = &dirs;
    Decode(m, "a.bin", "abc");
    EXPECT_EQ(m.Parts[0].Name, other.File("a.bin"));
    EXPECT_EQ(m.PartName, other.File("a.bin"));
}

TEST_F(MimeFiles, CopyOfTheRawArticle)
{
    TMemoryStream copy;
    TMime m(false);
    std::string wire = WireForm(ReadFixture("uu-single.txt"));
    std::string_view cursor = wire;
    std::string line;
    bool eof = false;
    // The loop needs no check for mvNeedMore: the wire text is complete, and its "." line is sure
    // to set eof.
    while (!eof)
        m.ParseLine(cursor, line, eof, true, true, &copy);
    EXPECT_EQ(copy.Bytes(), CrLfForm(ReadFixture("uu-single.txt")) + "\0"s);
}

} // namespace
