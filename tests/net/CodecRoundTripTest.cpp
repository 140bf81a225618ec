// Round trips of random bytes through our encoders and decoders, checked
// against independent ones: Debian Python's base64, binascii and quopri
// modules, coreutils base64, and messages built by Python's email package.
#include "net/Codec.h"
#include "net/Mime.h"
#include "platform/MimeTypes.h"
#include "tests/net/MimeTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// One to three bytes cover the ways a base64 group can end, 44 to 46 lie around the 45 bytes of a
// full uuencoded line, and the last size is a megabyte that spans many lines.
const size_t kSizes[] = {0, 1, 2, 3, 44, 45, 46, 1 << 20};

// Data passes between the tests and the Python script as files in dir_, because random bytes may
// contain NULs, which a command argument cannot carry. StartCodec runs once, before the first test
// of the suite.
class RoundTrip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartCodec(); }

    std::string Script() const { return std::string(kPython) + " " + SourceDir() + "/tests/net/codec_reference.py"; }

    // Python's encoding (or decoding) of bytes.
    std::string Python(const char* verb, const char* kind, const std::string& input)
    {
        dir_.Write("in", input);
        std::string out;
        EXPECT_TRUE(RunCommand(Script() + " " + verb + " " + kind + " " + dir_.File("in") + " " + dir_.File("out"), out));
        return dir_.Read("out");
    }

    TTempDir dir_;
};

// A line may end in the middle of a four-character group, so the carry takes the unfinished part
// over to the next line. It must therefore live outside the loop, with one carry per text.
std::string DecodeBase64Lines(std::string_view text)
{
    std::string out;
    TBase64Carry carry;
    for (std::string_view line : SplitLines(text)) {
        std::string buf(Base64DecodedMax(line.size()), '\0');
        out.append(buf.data(), Base64DecodeBytes(line, buf.data(), carry));
    }
    char last[3];
    // Whatever the last line left in the carry comes out here, at most three bytes. Without this
    // step, input that ends in an unfinished group would lose its tail.
    out.append(last, Base64FlushBytes(carry, last));
    return out;
}

std::string DecodeUULines(std::string_view text)
{
    std::string out;
    char buf[kUUDecodedMax];
    for (std::string_view line : SplitLines(text)) {
        // The first character of a line encodes how many bytes the line holds, so decoding starts
        // at the second. A negative count marks a line that is not data, and it is skipped.
        int n = UULineLengthOf(line);
        if (n >= 0)
            out.append(buf, UUDecodeBytes(line.substr(1), n, buf));
    }
    return out;
}

// Quoted-printable lines joined as a reader sees them: a soft break joins,
// any other line end is a line feed.
std::string DecodeQPLines(std::string_view text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        std::string line(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        // Decodes the line in place and reports whether it ended in a soft break. For "a=\nb" the
        // first line gives "a" with no line feed after it, so the result is "ab".
        bool soft = QPDecodeLine(line, false);
        out += line;
        // The last piece has no line feed of its own and must not gain one, or text without a
        // final line end would come back a byte longer.
        if (lf == std::string_view::npos)
            break;
        if (!soft)
            out += '\n';
        start = lf + 1;
    }
    return out;
}

std::string OurBase64(std::string_view data)
{
    return EncodeLines(data, Base64EncodeBytes);
}

std::string OurUU(std::string_view data)
{
    return EncodeLines(data, UUEncodeBytes);
}

TEST_F(RoundTrip, OurEncodersAgainstPythonAndCoreutils)
{
    for (size_t size : kSizes) {
        // The seed follows from the size, and the tests add different offsets to it, so one size
        // gets different bytes in each test.
        const std::string data = RandomBytes(size, uint32_t(size + 1));
        const std::string b64 = OurBase64(data), uu = OurUU(data);
        EXPECT_EQ(Python("decode", "b64", b64), data) << size;
        EXPECT_EQ(Python("decode", "uu", uu), data) << size;
        dir_.Write("ours.b64", b64);
        std::string decoded;
        EXPECT_TRUE(RunCommand("base64 -d " + dir_.File("ours.b64"), decoded));
        EXPECT_EQ(decoded, data) << size;
        // Python's uuencode of 45-byte lines is ours, character for character.
        EXPECT_EQ(Python("encode", "uu", data), uu) << size;
    }
}

TEST_F(RoundTrip, OurDecodersAgainstPythonAndCoreutils)
{
    for (size_t size : kSizes) {
        const std::string data = RandomBytes(size, uint32_t(size + 100));
        EXPECT_EQ(DecodeBase64Lines(Python("encode", "b64", data)), data) << size;
        EXPECT_EQ(DecodeUULines(Python("encode", "uu", data)), data) << size;
        EXPECT_EQ(DecodeQPLines(Python("encode", "qp-binary", data)), data) << size;
        std::string text = data;
        std::replace(text.begin(), text.end(), '\r', 'x'); // quopri keeps text line ends
        EXPECT_EQ(DecodeQPLines(Python("encode", "qp-text", text)), text) << size;

        dir_.Write("data", data);
        std::string coreutils;
        // Lines of 76 characters carry 57 bytes, so the decoder is also shown to work with a line
        // length set by another encoder.
        EXPECT_TRUE(RunCommand("base64 -w 76 " + dir_.File("data"), coreutils));
        EXPECT_EQ(DecodeBase64Lines(coreutils), data) << size;
    }
}

TEST_F(RoundTrip, MessageParserAgainstPython)
{
    for (size_t size : kSizes) {
        const std::string data = RandomBytes(size, uint32_t(size + 200));
        struct Case {
            const char* what;
            std::string article;
        };
        // The base64 article is recognised by its header. The uuencoded one has no such header and
        // is found by its "begin" line, with the zero-length line and "end" closing it.
        const Case cases[] = {
            {"base64", "Content-Transfer-Encoding: base64\n\n" + Python("encode", "b64", data)},
            {"uuencode", "Subject: x\n\nbegin 644 data.bin\n" + Python("encode", "uu", data) + "`\nend\n"},
        };
        for (const auto& c : cases) {
            for (bool online : {false, true}) {
                TMime m(false);
                m.DecodeTo = dtMemory;
                // The online run gets the wire form in chunks, so a line may be split between two
                // of them, while the offline run gets the article whole. Both must yield the same
                // part.
                TParseRun run = online ? ParseOnline(m, WireForm(c.article), RandomChunks(uint32_t(size), 4000))
                                       : ParseOffline(m, c.article);
                // The cases differ for empty data: the "begin" line alone is enough to open a
                // part, so the uuencoded article still has to give one, with no bytes in it.
                if (size == 0 && std::string_view(c.what) == "base64") {
                    EXPECT_TRUE(run.Parts.empty()); // no data line, no part
                    continue;
                }
                ASSERT_EQ(run.Parts.size(), 1u) << c.what << " " << size;
                // Compared inside EXPECT_TRUE so that a mismatch does not print two megabyte-long
                // strings.
                EXPECT_TRUE(run.Parts[0].second == data) << c.what << " " << size << (online ? " online" : "");
            }
        }

        // Quoted-printable text comes out as its lines, soft breaks joined.
        std::string text = data;
        std::replace(text.begin(), text.end(), '\r', 'x');
        TMime m(false);
        TParseRun run =
            ParseOnline(m, WireForm("Content-Transfer-Encoding: quoted-printable\n\n" + Python("encode", "qp-text", text)),
                        RandomChunks(uint32_t(size), 300));
        std::string joined;
        // Two lines come before the body, the header and the blank line, so the text starts at
        // index 2. The last entry is left out as well.
        for (size_t i = 2; i + 1 < run.Lines.size(); ++i) {
            EXPECT_EQ(run.Lines[i].Event, mvText);
            joined += run.Lines[i].Line + "\n";
        }
        // The loop gave each line a line feed, so the last one is taken off again when the text
        // did not end with one. Empty text has nothing to remove.
        if (!text.empty() && text.back() != '\n')
            joined.pop_back();
        EXPECT_TRUE(joined == text) << "quoted-printable " << size;
    }
}

TEST_F(RoundTrip, MultipartMessageBuiltByPython)
{
    std::string out;
    // The script writes the message and also the plain content of its parts, so the expected bytes
    // below come from those files and not from our own decoder.
    ASSERT_TRUE(RunCommand(Script() + " mime " + dir_.Path(), out));
    const std::string message = dir_.Read("message.eml");
    const std::string text = dir_.Read("text.txt");
    ASSERT_FALSE(message.empty());
    for (int online = 0; online < 2; ++online) {
        TMime m(false);
        m.DecodeTo = dtMemory;
        TParseRun run = online ? ParseOnline(m, WireForm(message), RandomChunks(9, 700)) : ParseOffline(m, message);
        // The parts are looked up by name, so their order in the message does not matter here. A
        // name that is missing reads as empty content and fails its comparison.
        std::map<std::string, std::string> parts(run.Parts.begin(), run.Parts.end());
        EXPECT_EQ(parts["pic.png"], dir_.Read("pic.png"));
        EXPECT_EQ(parts["data.bin"], dir_.Read("data.bin"));
        // The HTML part has no name: the fourth part, named by its type.
        EXPECT_EQ(parts["untitled-4" + MimeTypes().ExtensionOf("text/html")], "<p>" + text + "</p>");
        EXPECT_EQ(parts.count("empty.bin"), 0u) << "a part without data makes no part";
        EXPECT_EQ(m.Headers.Subject, "Generated caf\xC3\xA9");

        // The quoted-printable part gives the text's lines, joined where soft.
        std::vector<std::string> want;
        for (std::string_view l : SplitLines(text))
            want.emplace_back(l);
        std::vector<std::string> got;
        for (const auto& l : run.Lines)
            got.push_back(l.Line);
        // The text's lines must appear one after another, without gaps, somewhere among the lines
        // reported for the whole message.
        EXPECT_NE(std::search(got.begin(), got.end(), want.begin(), want.end()), got.end());
        EXPECT_EQ(run.Lines.back().Event, mvSkipped) << "the epilogue";
    }
}

// One parser object reads three articles in turn and has to join their pieces into a single file
// of 10000 bytes.
TEST_F(RoundTrip, ThreeArticleUUEncodedFileBuiltByPython)
{
    std::string out;
    ASSERT_TRUE(RunCommand(Script() + " uu3 " + dir_.Path(), out));
    const std::string data = dir_.Read("three.bin");
    ASSERT_EQ(data.size(), 10000u);
    for (int online = 0; online < 2; ++online) {
        TMime m(false);
        m.DecodeTo = dtMemory;
        int done = 0;
        m.OnPartDone = [&](TMime&, TMimeEvent) { ++done; };
        for (int k = 1; k <= 3; ++k) {
            // Reset prepares the parser for the next article but must keep the unfinished part:
            // after articles 1 and 2 it is still in progress, and the done event comes once, after
            // the third.
            m.Reset();
            const std::string article = dir_.Read("article-" + std::to_string(k) + ".txt");
            ASSERT_FALSE(article.empty());
            TParseRun run = online ? ParseOnline(m, WireForm(article), RandomChunks(uint32_t(k), 200))
                                   : ParseOffline(m, article);
            EXPECT_EQ(m.PartInProgress, k < 3) << k;
            EXPECT_EQ(done, k == 3 ? 1 : 0) << k;
        }
        // The result is read from the parser and not from a single run, because the file was
        // gathered over three runs.
        ASSERT_EQ(m.Parts.size(), 1u);
        EXPECT_EQ(m.Parts[0].Name, "three.bin");
        EXPECT_TRUE(m.Parts[0].Stream->Bytes() == data);
    }
}

TEST_F(RoundTrip, StreamEncoders)
{
    const std::string data = RandomBytes(100, 5);
    TMemoryStream src;
    src.WriteBuffer(data);
    // Writing left the position at the end, where the encoders would find nothing to read.
    src.SetPosition(0);
    std::string b64, line = "unchanged";
    // Each call encodes one line and moves the source on. The 100 bytes need three calls, for
    // uuencoding 45 + 45 + 10.
    for (int i = 0; i < 3; ++i) {
        Base64EncodeLine(src, line);
        b64 += line + "\n";
    }
    EXPECT_EQ(b64, OurBase64(data));
    const std::string last = line;
    // The source is used up, so this fourth call has no data. A caller cannot tell the end from
    // the line itself, which still holds the previous text.
    Base64EncodeLine(src, line);
    EXPECT_EQ(line, last) << "at the end the line is left as it was";
    src.SetPosition(0);
    std::string uu;
    for (int i = 0; i < 3; ++i) {
        UUEncodeLine(src, line);
        uu += line + "\n";
    }
    EXPECT_EQ(uu, OurUU(data));
}

} // namespace
