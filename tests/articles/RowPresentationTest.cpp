/*
 * Checks how list rows, hints, titles and statistics turn into text, images and colours, without
 * drawing anything. The row tests add articles to Lists, call Thread to build the rows and then
 * ask for the cells of a row with Ctx as the window's state. Thread must come after the articles
 * are added, since cells are looked up by row. Cells are a snapshot, so a test asks again after
 * changing a thread, an article or Ctx. Most tests are tables whose rows sit on both sides of a
 * rule's limit.
 */
#include "ListsFixture.h"

#include "articles/RowPresentation.h"
#include "model/HeaderText.h"
#include "net/Headers.h"

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

TEST(ScoreBandTest, BandsByScore)
{
    struct Row {
        int32_t Score;
        TScoreBand Band;
    };
    // Both sides of each limit are listed: 1000 is still Low and 1001 Middle, 4999 Middle and 5000
    // High. Top and Killed begin exactly at 9999 and -9999, one step beyond High and Negative.
    for (const Row& r : {Row{0, TScoreBand::None}, Row{1, TScoreBand::Low}, Row{1000, TScoreBand::Low},
                         Row{1001, TScoreBand::Middle}, Row{4999, TScoreBand::Middle}, Row{5000, TScoreBand::High},
                         Row{9998, TScoreBand::High}, Row{9999, TScoreBand::Top}, Row{-1, TScoreBand::Negative},
                         Row{-9998, TScoreBand::Negative}, Row{-9999, TScoreBand::Killed}})
        EXPECT_EQ(ScoreBand(r.Score), r.Band) << r.Score;
}

TEST(ScoreBandTest, ColoursAsBgr)
{
    struct Row {
        TScoreBand Band;
        uint32_t Background, Text;
    };
    // The lowest byte is red and the highest blue: 0x0000FF is red and 0x00FFFF yellow, so Top is
    // red text on yellow. Read as RGB, Low's blue background would turn red.
    for (const Row& r : {Row{TScoreBand::Top, 0x00FFFF, 0x0000FF}, Row{TScoreBand::Killed, 0, 0xC0C0C0},
                         Row{TScoreBand::Negative, 0x808080, 0xC0C0C0}, Row{TScoreBand::High, 0x0000FF, 0x00FFFF},
                         Row{TScoreBand::Low, 0xFF0000, 0xFFFFFF}, Row{TScoreBand::Middle, 0x00FF00, 0x800000}}) {
        EXPECT_EQ(BandColors(r.Band).Background, r.Background);
        EXPECT_EQ(BandColors(r.Band).Text, r.Text);
    }
}

TEST(ColumnCaptionTest, ByWindowKind)
{
    struct Row {
        bool IsNewsgroup;
        TMailboxKind Kind;
        Texts Captions;
    };
    // The last two columns change meaning with the window: score and number in a newsgroup, server
    // and newsgroup elsewhere. Outgoing boxes also show the recipient in place of the author.
    const Row rows[] = {
        {true, mkCache, {"Subject", "Q", "Lines", "From", "Date", "Score", "No"}},
        {false, mkFolder, {"Subject", "Q", "Lines", "From", "Date", "Server", "Newsgroup"}},
        {false, mkOutbox, {"Subject", "Q", "Lines", "Recipient", "Date", "Server", "Newsgroup"}},
        {false, mkSent, {"Subject", "Q", "Lines", "Recipient", "Date", "Server", "Newsgroup"}},
    };
    for (const Row& r : rows) {
        Texts got;
        // Walks the column constants in order, so a new column before hcCount_ needs a caption at
        // the same place in each row above.
        for (int32_t c = 0; c < hcCount_; ++c)
            got.emplace_back(ColumnCaption(c, r.IsNewsgroup, r.Kind));
        EXPECT_EQ(got, r.Captions) << int(r.Kind);
    }
}

class RowCellsTest : public ListsTest {
protected:
    // Works the row out afresh from Lists and Ctx on each call, so a change to either shows in the
    // next result.
    TRowCells Cells(int32_t row) const { return RowCells(Lists, row, Ctx); }
    Texts Captions() const
    {
        Texts out;
        for (size_t i = 0; i < Lists.Rows.size(); ++i)
            out.push_back(Cells(int32_t(i)).Text[hcSubject]);
        return out;
    }
    int32_t RowOf(const TNode* n) const { return n->Row; }
    // A newsgroup window with no batch running and a depth limit of 10. Folder tests replace the
    // whole value, in the order newsgroup, kind, batch article, depth.
    TRowContext Ctx{true, mkFolder, nullptr, 10};
};

TEST_F(RowCellsTest, RepeatedSubjectsShowTheMarker)
{
    Add({"topic", "<a>"});
    Add({"Re: topic", "<b>", "<a>"});
    Add({"changed", "<c>", "<a>"});
    // Repeats the thread's subject, but answers "changed", which is also the row above it. The
    // marker would point to the wrong subject there, so the text is written out.
    Add({"Re: topic", "<d>", "<c>"});
    Thread();
    // The thread row, its first member (same subject as the thread), a reply
    // with "Re: ", one with a new subject, and a reply repeating the old one.
    EXPECT_EQ(Captions(), (Texts{"topic", ". . .", ". . .", "changed", "Re: topic"}));
}

TEST_F(RowCellsTest, EndOfADeepSubThreadShowsItsSubject)
{
    Add({"s", "<1>"});
    Add({"Re: s", "<2>", "<1>"});
    Add({"Re: s", "<3>", "<2>"});
    Add({"Re: s", "<4>", "<3>"});
    Add({"Re: s", "<5>", "<4>"});
    // Stands right below the deepest reply while answering the first article. The marker would be
    // hard to follow after such a jump, so row 6 spells its subject although it repeats.
    Add({"Re: s", "<6>", "<1>"}); // back up four levels
    Thread();
    const Texts caps = Captions();
    ASSERT_EQ(caps.size(), 7u);
    EXPECT_EQ(caps[5], ". . .");
    EXPECT_EQ(caps[6], "Re: s");
}

TEST_F(RowCellsTest, ArticleImagesAndOverlays)
{
    struct Row {
        const char* Name;
        uint16_t Flags;
        int32_t Score;
        int64_t BodyOffset;
        int32_t Image;
        TRowOverlay Overlay;
    };
    // The rows fix which image wins: gone over forced top, forced top over a killing score, a top
    // score over a stored body, and a stored body over the cache mark. BodyOffset -1 means no
    // stored body, while 0 is a valid offset. Deleted and busy articles lose the overlay even when
    // read.
    const Row rows[] = {
        {"plain", 0, 0, -1, riArticle, TRowOverlay::None},
        {"read", Flag(afRead), 0, -1, riArticle, TRowOverlay::Read},
        {"kept", Flag(afKept), 0, -1, riArticle, TRowOverlay::Kept},
        {"read kept", uint16_t(Flag(afRead) | Flag(afKept)), 0, -1, riArticle, TRowOverlay::ReadKept},
        {"from cache", Flag(afOld), 0, -1, riOld, TRowOverlay::None},
        {"stored beats cache", Flag(afOld), 0, 0, riStored, TRowOverlay::None},
        {"top score", 0, 9999, 0, riTopScore, TRowOverlay::None},
        {"killed score", Flag(afRead), -9999, -1, riKilled, TRowOverlay::Read},
        {"forced top", Flag(afForceTop), -9999, -1, riForceTop, TRowOverlay::None},
        {"gone beats all", uint16_t(Flag(afGone) | Flag(afForceTop)), 0, -1, riGone, TRowOverlay::None},
        {"deleted has no overlay", uint16_t(Flag(afDeleted) | Flag(afRead)), 0, -1, riKilled, TRowOverlay::None},
        {"busy has no overlay", uint16_t(Flag(afBusy) | Flag(afRead)), 0, -1, riBusy, TRowOverlay::None},
    };
    for (const Row& r : rows) {
        // Empties the lists first, so the article of this case is row 0.
        Lists.ClearArticles();
        TArticle* a = Add({"x", "<x>", {}, "P", 1, 0, r.Score, r.Flags});
        a->BodyOffset = r.BodyOffset;
        // With false no thread row is put above the article, so row 0 is the article itself.
        Thread(false);
        const TRowCells cells = Cells(0);
        EXPECT_EQ(cells.Image, r.Image) << r.Name;
        EXPECT_EQ(cells.Overlay, r.Overlay) << r.Name;
        // The font follows the read state alone: a read article that is deleted or busy shows no
        // overlay but keeps the read font.
        EXPECT_EQ(cells.ReadFont, a->IsRead()) << r.Name;
    }
}

TEST_F(RowCellsTest, KeptArticleShowsItsKeptScoreButThePlainImage)
{
    // The article's own score is 0, yet the cell shows 8888 for a kept one. The band follows the
    // shown number, between 5000 and 9998, while the image does not.
    Add({"x", "<x>", {}, "P", 1, 0, 0, Flag(afKept)});
    Thread(false);
    const TRowCells cells = Cells(0);
    EXPECT_EQ(cells.Image, riArticle);
    EXPECT_EQ(cells.Text[hcScore], "8888");
    EXPECT_EQ(cells.Band, TScoreBand::High);
}

TEST_F(RowCellsTest, FolderImages)
{
    struct Row {
        TMailboxKind Kind;
        uint16_t Flags;
        int64_t BodyOffset;
        int32_t Image;
    };
    // A queue shows a stored body, unless the article is gone. Attachments count in the outbox,
    // where they give the complete set image, but not in the queue. A plain folder ignores both
    // the cache mark and the stored body.
    for (const Row& r : {Row{mkQueue, 0, 0, riStored}, Row{mkQueue, Flag(afGone), 0, riGone},
                         Row{mkQueue, Flag(afHasAttachments), -1, riArticle},
                         Row{mkOutbox, Flag(afHasAttachments), 0, riSetComplete}, Row{mkFolder, Flag(afOld), 0, riArticle}}) {
        Lists.ClearArticles();
        TArticle* a = Add({"x", "<x>", {}, "P", 1, 0, 0, r.Flags});
        a->BodyOffset = r.BodyOffset;
        Thread(false);
        Ctx = {false, r.Kind, nullptr, 10};
        EXPECT_EQ(Cells(0).Image, r.Image) << int(r.Kind) << " " << r.Flags;
    }
}

TEST_F(RowCellsTest, ArticleCellsOfANewsgroupWindow)
{
    TArticle* a = Add({"subject", "<x>", {}, "Name", 42, 0, 1500});
    // Queue positions count from zero and are shown from one, so 2 appears as "3".
    a->QueuePos = 2;
    Thread(false);
    const TRowCells cells = Cells(0);
    EXPECT_EQ(cells.Text[hcQueue], "3");
    EXPECT_EQ(cells.Text[hcLines], "42");
    EXPECT_EQ(cells.Text[hcFrom], "Name");
    EXPECT_FALSE(cells.Text[hcDate].empty());
    EXPECT_EQ(cells.Text[hcScore], "1500");
    EXPECT_EQ(cells.Text[hcNumber], std::to_string(a->Number));
    EXPECT_EQ(cells.Band, TScoreBand::Middle);
    EXPECT_FALSE(cells.IsThread);
}

TEST_F(RowCellsTest, ZeroScoreHasNoTextAndNoBand)
{
    Add({"x", "<x>"});
    Thread(false);
    // A zero score leaves the cell blank instead of printing "0".
    EXPECT_EQ(Cells(0).Text[hcScore], "");
    EXPECT_EQ(Cells(0).Band, TScoreBand::None);
}

TEST_F(RowCellsTest, AuthorFallsBackToTheAddress)
{
    // The empty name makes the author cell take the address set below.
    TArticle* a = Add({"x", "<x>", {}, ""});
    a->SetFromAddress("a@b");
    Thread(false);
    EXPECT_EQ(Cells(0).Text[hcFrom], "a@b");
}

TEST_F(RowCellsTest, FolderAuthorAndTargetCells)
{
    struct Row {
        TMailboxKind Kind;
        uint16_t Flags;
        const char* From;
        const char* Server;
        const char* Newsgroup;
    };
    // Every case has the same name and newsgroup, so the blanks come from the kind and flags
    // alone. In the outbox the recipient needs afMail and the server and newsgroup need afPost;
    // without either flag all three are blank. The folder and queue rows fill them with no flags
    // set.
    const Row rows[] = {
        {mkFolder, 0, "Name", "news", "alt.test"},
        {mkQueue, 0, "Name", "news", "alt.test"},
        {mkOutbox, 0, "", "", ""},
        {mkOutbox, Flag(afMail), "Name", "", ""},
        {mkOutbox, Flag(afPost), "", "news", "alt.test"},
        {mkSent, Flag(afPost), "", "news", "alt.test"},
    };
    for (const Row& r : rows) {
        Lists.ClearArticles();
        TArticle* a = Add({"x", "<x>", {}, "Name", 1, 0, 0, r.Flags});
        // Server and group are one string, split at the colon into "news" and "alt.test".
        a->SetNewsgroups("news:alt.test");
        Thread(false);
        Ctx = {false, r.Kind, nullptr, 10};
        const TRowCells cells = Cells(0);
        EXPECT_EQ(cells.Text[hcFrom], r.From) << int(r.Kind) << " " << r.Flags;
        // Outside newsgroups the score column carries the server and the number column the
        // newsgroup.
        EXPECT_EQ(cells.Text[hcScore], r.Server) << int(r.Kind) << " " << r.Flags;
        EXPECT_EQ(cells.Text[hcNumber], r.Newsgroup) << int(r.Kind) << " " << r.Flags;
        EXPECT_EQ(cells.Band, TScoreBand::None);
    }
}

TEST_F(RowCellsTest, ThreadRowExpandedAndCollapsed)
{
    Add({"t", "<a>", {}, "First", 1, 0, 0, Flag(afRead)});
    TArticle* b = Add({"Re: t", "<b>", "<a>", "Second"});
    b->QueuePos = 4;
    Thread();
    TRowCells cells = Cells(0);
    EXPECT_TRUE(cells.IsThread);
    EXPECT_EQ(cells.Image, riThreadExpanded);
    // The count of members stands in the lines column, and the queue column shows the position of
    // the queued reply, 4 + 1.
    EXPECT_EQ(cells.Text[hcLines], "[2]");
    EXPECT_EQ(cells.Text[hcQueue], "5");
    // An open thread leaves author and date to the member rows below it.
    EXPECT_EQ(cells.Text[hcFrom], "");
    EXPECT_EQ(cells.Text[hcDate], "");
    EXPECT_EQ(cells.Text[hcNumber], "");

    Lists.CollapseThread(0);
    cells = Cells(0);
    EXPECT_EQ(cells.Image, riThreadCollapsed);
    // Once collapsed, the row speaks for its hidden members and takes the first article's author,
    // although that one is read and the second is not.
    EXPECT_EQ(cells.Text[hcFrom], "First");
    EXPECT_FALSE(cells.Text[hcDate].empty());
}

TEST_F(RowCellsTest, BatchCurrentMemberMakesTheThreadBusy)
{
    Add({"t", "<a>"});
    TArticle* b = Add({"Re: t", "<b>", "<a>"});
    Thread();
    // The article is matched by pointer and has no busy flag itself. Its thread row turns busy
    // too, so the running batch can be seen from the top of the thread.
    Ctx.BatchCurrent = b;
    EXPECT_EQ(Cells(0).Image, riBusy);
    EXPECT_EQ(Cells(b->Row).Image, riBusy);
    EXPECT_EQ(Cells(b->Row).Overlay, TRowOverlay::None);
}

TEST_F(RowCellsTest, MultipartSetRow)
{
    Add({"t", "<a>"});
    Add({"Re: t", "<b>", "<a>"});
    Thread();
    TAThread* t = AsThread(Lists.Rows[0]);
    ASSERT_NE(t, nullptr);
    // Set by hand, as these subjects carry no part numbers. With an expected count the lines cell
    // changes from "[2]" to present over expected, and the image is complete only when the two
    // agree.
    t->PartsExpected = 3;
    t->PartsPresent = 2;
    EXPECT_EQ(Cells(0).Text[hcLines], "[2/3]");
    EXPECT_EQ(Cells(0).Image, riSetIncomplete);
    t->PartsPresent = 3;
    EXPECT_EQ(Cells(0).Image, riSetComplete);
}

TEST_F(RowCellsTest, IndentIsCappedByTheThreadDepth)
{
    Add({"s", "<1>"});
    Add({"Re: s", "<2>", "<1>"});
    Add({"Re: s", "<3>", "<2>"});
    Add({"Re: s", "<4>", "<3>"});
    Thread();
    // The limit counts below the first article, which already stands one step in from the thread
    // row. So the largest indent is 1 + 1 = 2, and the third and fourth articles stay level with
    // the second.
    Ctx.MaxThreadDepth = 1;
    std::vector<int32_t> indents;
    for (int32_t r = 0; r < int32_t(Lists.Rows.size()); ++r)
        indents.push_back(Cells(r).Indent);
    EXPECT_EQ(indents, (std::vector<int32_t>{0, 1, 2, 2, 2}));
}

TEST_F(RowCellsTest, NotARowIsEmpty)
{
    Add({"x", "<x>"});
    Thread(false);
    // One article makes one row, so 1 is just past the end and -1 is the value for no row. Both
    // give empty cells instead of reading outside the rows.
    EXPECT_EQ(Cells(1).Text[hcSubject], "");
    EXPECT_EQ(Cells(-1).Text[hcSubject], "");
}

TEST_F(RowCellsTest, CellHints)
{
    TArticle* a = Add({"t", "<a>", {}, "Name"});
    a->SetFromAddress("n@x");
    Add({"Re: t", "<b>", "<a>", "Other"});
    Thread();
    const int32_t ar = a->Row;
    struct Row {
        int32_t Row, Column;
        const char* Text;
    };
    // A hint gives what the cell leaves out: the full subject where the first member shows the
    // marker, and the address beside the name. Queue, lines and score have no hint here, and
    // neither has the author of an open thread.
    for (const Row& r : {Row{ar, hcSubject, "t"}, Row{ar, hcFrom, "Name <n@x>"}, Row{ar, hcQueue, ""},
                         Row{ar, hcLines, ""}, Row{ar, hcScore, ""}, Row{ar, hcNumber, "1"},
                         Row{0, hcSubject, "t"}, Row{0, hcFrom, ""}})
        EXPECT_EQ(CellHintText(Lists, r.Row, r.Column, Ctx, "yyyy"), r.Text) << r.Row << " " << r.Column;
    Lists.CollapseThread(0);
    // Collapsing gives the thread row an author, so the hint now has the first article's name and
    // address.
    EXPECT_EQ(CellHintText(Lists, 0, hcFrom, Ctx, "yyyy"), "Name <n@x>");
}

TEST(CellLabelTest, WhenTheLabelShows)
{
    struct Row {
        int32_t Column, Depth, CellWidth, TextWidth;
        bool Shown;
    };
    // The date gets a label even with plenty of room, and so does an indented subject. Otherwise
    // the width decides: for a text 10 wide, a cell of 39 needs the label and one of 40 does not.
    for (const Row& r : {Row{hcDate, 0, 500, 10, true}, Row{hcSubject, 1, 500, 10, true},
                         Row{hcSubject, 0, 500, 10, false}, Row{hcSubject, 0, 39, 10, true},
                         Row{hcFrom, 0, 40, 10, false}, Row{hcFrom, 0, 39, 10, true}})
        EXPECT_EQ(CellLabelWanted(r.Column, r.Depth, r.CellWidth, r.TextWidth), r.Shown)
            << r.Column << " " << r.Depth << " " << r.CellWidth;
}

class TitleTest : public ListsTest {};

TEST_F(TitleTest, ArticleThreadHeadersOrText)
{
    TArticle* lone = Add({"lone & co", "<l>", {}, "Lone"});
    TArticle* a = Add({"t", "<a>", {}, ""});
    a->SetFromAddress("a@x");
    TArticle* b = Add({"Re: t", "<b>", "<a>", "B"});
    Thread();
    // The expected date comes from the same formatter, so the test does not depend on the time
    // zone or date format.
    const std::string date = FormatListDate(lone->Date);

    // A given article wins over the text. Being alone in its thread it gets no position in front,
    // and the "&" stays single.
    TTitle t = ShowTitle("ignored", lone, nullptr);
    EXPECT_EQ(t.Text, "lone & co <Lone> " + date);
    EXPECT_EQ(t.Style, TTitleStyle::Plain);

    // The first of two articles, with no author name, so the address fills the angle brackets.
    t = ShowTitle({}, a, nullptr);
    EXPECT_EQ(t.Text, "[1/2] t <a@x> " + FormatListDate(a->Date));
    EXPECT_EQ(t.Style, TTitleStyle::Thread);
    // The last article of a thread gets a style of its own, which marks the end while reading. The
    // six characters compared below are just the position and its space.
    t = ShowTitle({}, b, nullptr);
    EXPECT_EQ(t.Text.substr(0, 6), "[2/2] ");
    EXPECT_EQ(t.Style, TTitleStyle::ThreadEnd);

    THeaders h;
    h.Subject = "by id";
    h.FromAddress = "x@y";
    // Headers without an article also win over the text. They have no date set, so the title shows
    // the date for 0.
    t = ShowTitle("ignored", nullptr, &h);
    EXPECT_EQ(t.Text, "by id <x@y> " + FormatListDate(0));

    t = ShowTitle("Loading & more", nullptr, nullptr);
    EXPECT_EQ(t.Text, "Loading & more");
    EXPECT_EQ(t.Style, TTitleStyle::Plain);
}

TEST(TitleColorsTest, Styles)
{
    // Same byte order as the score bands, so ThreadEnd is yellow text on dark red.
    EXPECT_EQ(TitleColors(TTitleStyle::Plain).Text, 0x00FF00u);
    EXPECT_EQ(TitleColors(TTitleStyle::Thread).Background, 0u);
    EXPECT_EQ(TitleColors(TTitleStyle::ThreadEnd).Background, 0x000080u);
    EXPECT_EQ(TitleColors(TTitleStyle::ThreadEnd).Text, 0x00FFFFu);
}

TEST(WindowTitleTest, EscapesTheModifiedMark)
{
    struct Row {
        const char* In;
        const char* Out;
    };
    // Each "[*]" is doubled so that it is shown as text and not taken for the place of the
    // modified mark. Two in a row become four, and "&" or other brackets pass unchanged.
    for (const Row& r : {Row{"alt.test", "alt.test"}, Row{"a [*] b", "a [*][*] b"}, Row{"[*][*]", "[*][*][*][*]"},
                         Row{"Q&A [x]", "Q&A [x]"}})
        EXPECT_EQ(EscapeWindowTitle(r.In), r.Out);
}

class StatsTest : public ListsTest {};

TEST_F(StatsTest, CountsOfTheViewShown)
{
    Add({"t", "<a>", {}, "P", 1, 0, 0, Flag(afRead)});
    Add({"Re: t", "<b>", "<a>"});
    Add({"u", "<c>"});
    Thread();
    // Two unread of three articles, in two threads.
    EXPECT_EQ(ShowStats(Lists), "2/3 2");
    // After the filter the counts must come from the filtered view and not from the full article
    // list, which still holds three.
    Lists.acvEZFilterExecute(fkUnread);
    EXPECT_FALSE(Lists.ViewIsArticles());
    // The read article is filtered out: its reply stands alone beside "u".
    EXPECT_EQ(ShowStats(Lists), "2/2 2");
}

} // namespace
