/*
 * Feeds small articles to the view and compares the font runs, line counts and flags that come
 * out. Render loads a stored article in one go, while RenderOnline passes the same text in pieces
 * as a server would, and one test requires both ways to give equal runs. The last tests leave the
 * view aside and call MoreToRead and SkipQuotedText with a simulated screen.
 */
#include "articles/ArticleView.h"

#include "model/Perlre.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "net/Codec.h"
#include "tests/net/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it has to stay outside the unnamed
// namespace. Line ends and zero bytes are printed as escapes, which keeps a failed comparison
// readable on one line.
void PrintTo(const TViewerRun& r, std::ostream* os)
{
    *os << "{" << int(r.Font) << ", \"";
    for (char c : r.Text)
        *os << (c == '\n' ? std::string("\\n") : c == '\0' ? std::string("\\0") : std::string(1, c));
    *os << "\"}";
}

namespace {

using namespace std::string_literals;
using F = TViewerFont;

class ArticleView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartCodec(); }
    void SetUp() override
    {
        // Settings is global, so the whole of it is saved here and put back in TearDown; otherwise
        // the header list below would leak into other tests.
        saved_ = Settings;
        Settings.VisibleHeaderList = {"subject", "from"};
    }
    void TearDown() override { Settings = saved_; }

    // The article rendered offline, as runs.
    std::vector<TViewerRun> Render(const std::string& text)
    {
        view.LoadStored(text);
        return view.TakeRuns();
    }
    // The same article fed as a server reply in pieces of Step bytes.
    std::vector<TViewerRun> RenderOnline(const std::string& reply, size_t step)
    {
        // The view is started once per reply, and ParseArticle is then called for each piece.
        view.StartArticle(true, false);
        std::string buffer;
        bool eof = false;
        std::vector<TViewerRun> runs;
        for (size_t i = 0; i < reply.size() && !eof; i += step) {
            buffer += reply.substr(i, step);
            // What ParseArticle hands back is kept in front of the next piece, so a line cut in
            // two is completed. With a step of 7, "From: Ann <ann" arrives as "From: A" and then
            // "nn <ann".
            buffer = std::string(view.ParseArticle(true, buffer, eof));
            for (auto& r : view.TakeRuns()) {
                // Each piece yields runs of its own. Joining neighbours of the same font makes the
                // result independent of the step, so it can be compared with the offline runs.
                if (!runs.empty() && runs.back().Font == r.Font)
                    runs.back().Text += r.Text;
                else
                    runs.push_back(r);
            }
        }
        return runs;
    }

    TArticleView view;
    TSettings saved_;
};

const std::string kReply = "From: Ann <ann@example.com>\r\n"
                           "Subject: Folded\r\n"
                           "\tsubject\r\n"
                           "X-Hidden: no\r\n"
                           "\r\n"
                           "Ann wrote:\r\n"
                           "> quoted one\r\n"
                           "> quoted two\r\n"
                           "my answer\r\n"
                           "-- \r\n"
                           "Ann's signature\r\n";

TEST_F(ArticleView, HeadersQuotesAndSignatureGetTheirFonts)
{
    // X-Hidden is missing because it is not in the fixture's header list, and the line break and
    // tab of the folded subject have become one space.
    std::vector<TViewerRun> want = {
        {F::Header, "From: Ann <ann@example.com>\nSubject: Folded subject\n\n"},
        {F::Viewer, "Ann wrote:\n"},
        {F::Quoted, "> quoted one\n> quoted two\n"},
        {F::Viewer, "my answer\n"},
        {F::Misc, "-- \nAnn's signature\n"},
    };
    EXPECT_EQ(Render(kReply), want);
    EXPECT_EQ(view.HeaderLinesShown, 2) << "a folded header is one line";
    EXPECT_EQ(view.TakeSkipTo(), 3) << "the article opens below its headers and the blank line";
    EXPECT_TRUE(view.ViewerMime.SigSeen);
    // Two header lines, the blank line, one attribution, two quoted lines, one answer and two
    // signature lines: 2 + 1 + 1 + 2 + 1 + 2 = 9.
    EXPECT_EQ(view.LineCount(), 9);
}

TEST_F(ArticleView, OptionsChangeTheRendering)
{
    struct Case {
        const char* name;
        TViewOptions options;
        std::vector<TViewerRun> want;
    };
    TViewOptions quotedOff;
    quotedOff.QuotedText = false;
    TViewOptions allHeaders;
    allHeaders.ShowAllHeaders = true;
    TViewOptions fixed;
    fixed.FixedFont = true;
    TViewOptions raw;
    raw.Raw = true;
    // The first line end closes the headers and the second is an empty body line. The expected
    // runs show that this empty line is dropped when no header is shown above it, and kept under a
    // visible header or in raw text.
    std::string body = "\r\n\r\nfirst\r\n> q1\r\n> q2\r\nmid\r\n> q3\r\n";
    std::string article = "X-Hidden: a\r\n" + body;
    const Case cases[] = {
        {"quoted runs collapse to one marker each",
         quotedOff,
         {{F::Viewer, "first\n"},
          {F::Quoted, "> [ . . ]\n"},
          {F::Viewer, "mid\n"},
          {F::Quoted, "> [ . . ]\n"}}},
        {"all headers show",
         allHeaders,
         {{F::Header, "X-Hidden: a\n\n"},
          {F::Viewer, "\nfirst\n"},
          {F::Quoted, "> q1\n> q2\n"},
          {F::Viewer, "mid\n"},
          {F::Quoted, "> q3\n"}}},
        {"fixed font is forced", fixed, {{F::Fixed, "first\n> q1\n> q2\nmid\n> q3\n"}}},
        {"raw text is shown as it is",
         raw,
         {{F::Fixed, "X-Hidden: a\n" + "\n\nfirst\n> q1\n> q2\nmid\n> q3\n"s}}},
    };
    for (const Case& c : cases) {
        // One view serves all the cases, so loading an article must leave nothing over from the
        // one before.
        view.Options = c.options;
        EXPECT_EQ(Render(article), c.want) << c.name;
    }
}

TEST_F(ArticleView, QuotedRunAcrossAChunkBoundaryShowsASecondMarker)
{
    view.Options.QuotedText = false;
    std::string article = "X-Hidden: a\r\n\r\n";
    for (int i = 0; i < 99; ++i)
        article += "line\r\n";
    for (int i = 0; i < 5; ++i)
        article += "> quoted\r\n";
    std::vector<TViewerRun> runs = Render(article);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], (TViewerRun{F::Quoted, "> [ . . ]\n> [ . . ]\n"}));
}

TEST_F(ArticleView, OnlineReadingMatchesTheStoreAndIsWholeOnlyAfterTheDotLine)
{
    std::string reply;
    for (char c : kReply) {
        reply += c;
    }
    std::vector<TViewerRun> offline = Render(kReply);
    // Step 1 splits every line end and the closing dot line, 7 cuts inside lines, and 4096
    // delivers the whole reply at once.
    for (size_t step : {1u, 7u, 4096u}) {
        std::string wire = reply + ".\r\n";
        // Only the three bytes of the dot line are taken off, so all of the article's text arrives
        // and just its end mark is missing.
        std::vector<TViewerRun> online = RenderOnline(wire.substr(0, wire.size() - 3), step);
        EXPECT_FALSE(view.Complete) << "cut off before the \".\" line";
        EXPECT_FALSE(view.StorableInCache()) << "a cut-off transfer is never kept";

        online = RenderOnline(wire, step);
        EXPECT_EQ(online, offline) << "step " << step;
        EXPECT_TRUE(view.Complete);
        EXPECT_TRUE(view.StorableInCache());
        // The raw text ends in one zero byte and does not include the dot line. The s suffix
        // matters: a plain "\0" literal would append nothing.
        EXPECT_EQ(view.RawText.Bytes(), kReply + "\0"s);
    }
    // The reply below does end with its dot line, so a cut-off transfer cannot be the reason for
    // the refusal.
    view.HeadJob = true;
    RenderOnline("Subject: x\r\n.\r\n", 100);
    EXPECT_FALSE(view.StorableInCache()) << "a header is not a body";
}

TEST_F(ArticleView, PastTheCapTheViewerSaysSoAndTheRawTextIsKeptWhole)
{
    // The body comes to 10 * 8 + 30 * 9 = 350 bytes, well past this cap.
    view.BodyCap = 200;
    std::string article = "Subject: big\r\n\r\n";
    for (int i = 0; i < 40; ++i)
        article += "line " + std::to_string(i) + "\r\n";
    std::vector<TViewerRun> runs = RenderOnline(article + ".\r\n", 64);
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(view.OverCap);
    EXPECT_NE(runs.back().Text.find("larger than"), std::string::npos);
    EXPECT_EQ(runs.back().Font, F::Misc);
    EXPECT_TRUE(view.RawText.Spilled());
    EXPECT_FALSE(view.StorableInCache());
    TMemoryStream whole;
    // The copy has to equal the article alone, without the dot line that ended the transfer.
    view.RawText.CopyTo(whole, true);
    EXPECT_EQ(whole.Bytes(), article) << "Save As writes the article whole";
}

TEST_F(ArticleView, AttachmentNoticesAreRecordedByLine)
{
    std::string data(100, 'x');
    std::string uu;
    std::string line;
    // A uuencoded line holds at most 45 bytes, so the 100 bytes become lines of 45, 45 and 10. The
    // backquote line added below is the empty line that ends the data.
    for (size_t i = 0; i < data.size(); i += 45) {
        UUEncodeBytes(std::string_view(data).substr(i, 45), line);
        uu += line + "\r\n";
    }
    std::string article = "Subject: file\r\n\r\nhere it is\r\nbegin 644 notes.bin\r\n" + uu +
                          "`\r\nend\r\nAttachment saved: /bin/sh\r\n";
    std::vector<TViewerRun> runs = Render(article);
    ASSERT_EQ(view.Notices().size(), 1u);
    EXPECT_EQ(view.Notices()[0].Name, "notes.bin");
    EXPECT_EQ(view.Notices()[0].Part, 0);
    std::string all;
    for (auto& r : runs)
        all += r.Text;
    // A notice's Line is an index into the lines the viewer shows, so the runs are joined and cut
    // at line ends to look it up.
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t lf = all.find('\n', pos);
        lines.push_back(all.substr(pos, lf - pos));
        pos = lf + 1;
    }
    ASSERT_LT(size_t(view.Notices()[0].Line), lines.size());
    EXPECT_EQ(lines[size_t(view.Notices()[0].Line)], "Attachment decoded: notes.bin");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Attachment saved: /bin/sh"), lines.end())
        << "the typed line is shown but is no notice";
}

TEST_F(ArticleView, AnInMemoryDecodeStopsAtTheCap)
{
    view.BodyCap = 1000;
    // Three times the cap, so the decoder reaches the limit while data is still to come.
    std::string data(3000, 'y');
    std::string uu, line;
    for (size_t i = 0; i < data.size(); i += 45) {
        UUEncodeBytes(std::string_view(data).substr(i, 45), line);
        uu += line + "\r\n";
    }
    std::vector<TViewerRun> runs =
        RenderOnline("Subject: big\r\n\r\nbegin 644 big.bin\r\n" + uu + "`\r\nend\r\n.\r\n", 512);
    EXPECT_TRUE(view.DecodeCapped);
    EXPECT_TRUE(view.ViewerMime.Parts.empty()) << "the part is not kept half decoded";
    std::string all;
    for (auto& r : runs)
        all += r.Text;
    EXPECT_NE(all.find("larger than"), std::string::npos) << "the viewer says so once";
}

// ---- MoreToRead and Skip Quoted Text over a viewer of Visible lines

struct Screen {
    int32_t Top = 0;
    int32_t Visible = 5;
    int32_t Count = 0;
    bool operator()(int32_t line) const { return line >= Count || line >= Top + Visible; }
};

TEST_F(ArticleView, MoreToReadStopsAtTheSignature)
{
    std::vector<std::string> text = {"a", "b", "c", "d", "-- ", "sig 1", "sig 2", "sig 3", ""};
    struct Case {
        int32_t top;
        bool sigSeen;
        bool more;
    };
    const Case cases[] = {
        {0, true, false}, // the separator's next line is visible: the signature need not be read
        {0, false, true},
        {4, false, false},
    };
    for (const Case& c : cases) {
        Screen s{c.top, 6, int32_t(text.size())};
        EXPECT_EQ(MoreToRead(text, s, c.sigSeen), c.more) << c.top << " " << c.sigSeen;
    }
}

TEST_F(ArticleView, SkipQuotedTextJumpsPastQuotesAndAttributions)
{
    std::vector<std::string> text = {"top", "",    "Ann wrote:", "> q",  "> q", "> q",  "> q", "> q",
                                     "> q", "> q", "answer",     "more", "",    "> q",  "> q", "> q",
                                     "> q", "> q", "> q",        "> q",  "> q", "last", ""};
    Screen s{0, 8, int32_t(text.size())};
    TSkipQuote r = SkipQuotedText(text, 0, s, false);
    EXPECT_EQ(r.Kind, TSkipQuote::ScrollTo);
    EXPECT_EQ(r.Line, 10);

    s.Top = 10;
    r = SkipQuotedText(text, 10, s, false);
    EXPECT_EQ(r.Kind, TSkipQuote::ScrollTo);
    EXPECT_EQ(r.Line, 21);

    Screen all{0, 100, int32_t(text.size())};
    EXPECT_EQ(SkipQuotedText(text, 0, all, false).Kind, TSkipQuote::NextUnread) << "all of it is on screen";
}

} // namespace
