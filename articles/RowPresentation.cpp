/*
 * Turns the nodes of the header list into what a row displays, reading the lists and the window's
 * facts without changing them. A row is either a thread or an article; a collapsed thread borrows
 * the author, date and target of its first member, both in its cells and in its labels. The Score
 * and Number columns carry other data in folder windows, so much of the code turns on the kind of
 * window. The title and count texts are built here too, from the same articles and lists.
 */
#include "articles/RowPresentation.h"

#include "articles/ArticleLists.h"
#include "frame/ChildIdentity.h"
#include "model/HeaderText.h"
#include "net/Headers.h"
#include "platform/DateTime.h"

#include <algorithm>

namespace {

bool ShowsAuthor(const TArticle& a, const TRowContext& c)
{
    // In the outbox and sent folders the column is headed "Recipient", so a message that is only a
    // post leaves it empty.
    return c.IsNewsgroup || c.FolderKind == mkFolder || c.FolderKind == mkQueue || a.HasFlag(afMail);
}

bool ShowsTarget(const TArticle& a, const TRowContext& c)
{
    return !c.IsNewsgroup && (c.FolderKind == mkFolder || c.FolderKind == mkQueue || a.HasFlag(afPost));
}

std::string_view Author(const TArticle& a)
{
    return a.FromName().empty() ? a.FromAddress() : a.FromName();
}

std::string NonZero(int32_t n)
{
    // The empty text for 0 matters to RowCells, which gives a band only to a score cell with text.
    return n ? std::to_string(n) : std::string();
}

int32_t ArticleImage(const TArticle& a, const TRowContext& c)
{
    // Being busy outranks being deleted, and both outrank the images below.
    if (&a == c.BatchCurrent || a.HasFlag(afBusy))
        return riBusy;
    if (a.IsDeleted())
        return riKilled;
    // Later tests override earlier ones, so their order is the ranking: an old article with a
    // stored body and a top score shows riTopScore, and with afGone as well it shows riGone. The
    // score read here is Score(), while the Score column and its band use EffectiveScore().
    int32_t image = riArticle;
    if (c.IsNewsgroup) {
        if (a.HasFlag(afOld))
            image = riOld;
        if (a.BodyOffset >= 0)
            image = riStored;
        if (a.Score() <= kKilledScore)
            image = riKilled;
        else if (a.Score() >= kTopScore)
            image = riTopScore;
        if (a.HasFlag(afForceTop))
            image = riForceTop;
        if (a.HasFlag(afGone))
            image = riGone;
    } else if (c.FolderKind == mkQueue) {
        if (a.BodyOffset >= 0)
            image = riStored;
        if (a.HasFlag(afGone))
            image = riGone;
    } else if (a.HasFlag(afHasAttachments)) {
        image = riSetComplete;
    }
    return image;
}

// The author, date and target cells of an article (a thread's first member
// on a collapsed thread row).
void MemberCells(const TArticle& a, const TRowContext& c, TRowCells& r)
{
    if (ShowsAuthor(a, c))
        r.Text[hcFrom] = std::string(Author(a));
    r.Text[hcDate] = FormatListDate(a.Date);
    // In folder windows the Score and Number cells hold the server and the newsgroups. In a
    // newsgroup window ShowsTarget is false, so both cells stay free for the score and number that
    // RowCells fills in.
    if (ShowsTarget(a, c)) {
        std::string_view head;
        ArticleNewsgroupsHead(a, head);
        std::string_view tail;
        NodeNewsgroupsTail(a, tail);
        r.Text[hcScore] = std::string(head);
        r.Text[hcNumber] = AbbreviateGroupCaption(tail);
    }
}

// Row must be a valid index into Rows, as the row above is read. An article at depth 0 or in the
// first row keeps its full subject.
std::string ArticleCaption(const TArticleLists& l, int32_t Row, const TArticle& a)
{
    if (a.Depth <= 0 || Row == 0)
        return std::string(a.Subject());
    const TNode& above = *l.Rows[size_t(Row) - 1];
    const bool first = a.ListIndex == 0;
    // After a jump back of more than two levels the subject is written out again: with the row
    // above at depth 5, an article at depth 2 shows it in full and one at depth 3 may still be
    // shortened.
    if (!first && above.Depth - a.Depth > 2)
        return std::string(a.Subject());
    const std::string_view s = above.Subject(), own = a.Subject();
    // One added "Re: " counts as a repeat, so "Re: Hello" below "Hello" becomes ". . .". The
    // reverse does not: "Hello" below "Re: Hello" is shown in full.
    const bool repeats = own == s || (own.size() == s.size() + 4 && own.substr(0, 4) == "Re: " && own.substr(4) == s);
    return repeats ? std::string(". . .") : std::string(own);
}

TRowOverlay Overlay(const TNode& n)
{
    // The pair has to be tested first, or a node that is both read and kept would get the plain
    // read overlay.
    if (n.IsRead() && n.IsKept())
        return TRowOverlay::ReadKept;
    if (n.IsRead())
        return TRowOverlay::Read;
    if (n.IsKept())
        return TRowOverlay::Kept;
    return TRowOverlay::None;
}

std::string Bracketed(int32_t a, int32_t b = -1)
{
    // A negative b is left out: 4 alone gives "[4]", 3 and 5 give "[3/5]".
    return "[" + std::to_string(a) + (b >= 0 ? "/" + std::to_string(b) : std::string()) + "]";
}

} // namespace

std::string_view ColumnCaption(int32_t Column, bool IsNewsgroup, TMailboxKind FolderKind)
{
    switch (Column) {
    case hcSubject: return "Subject";
    case hcQueue: return "Q";
    case hcLines: return "Lines";
    case hcFrom:
        return !IsNewsgroup && (FolderKind == mkOutbox || FolderKind == mkSent) ? "Recipient" : "From";
    case hcDate: return "Date";
    case hcScore: return IsNewsgroup ? "Score" : "Server";
    case hcNumber: return IsNewsgroup ? "No" : "Newsgroup";
    default: return {};
    }
}

TScoreBand ScoreBand(int32_t s)
{
    // The tests run from the special cases to the plain ones, so Top must come before High and
    // Killed before Negative. Of the scores below top, 1 to 1000 are Low, 1001 to 4999 Middle and
    // 5000 upwards High; -1 is Negative.
    if (s == 0)
        return TScoreBand::None;
    if (s >= kTopScore)
        return TScoreBand::Top;
    if (s <= kKilledScore)
        return TScoreBand::Killed;
    if (s < 0)
        return TScoreBand::Negative;
    if (s >= 5000)
        return TScoreBand::High;
    return s <= 1000 ? TScoreBand::Low : TScoreBand::Middle;
}

TBandColors BandColors(TScoreBand Band)
{
    switch (Band) {
    case TScoreBand::Top: return {0x00FFFF, 0x0000FF};      // yellow / red
    case TScoreBand::Killed: return {0x000000, 0xC0C0C0};   // black / silver
    case TScoreBand::Negative: return {0x808080, 0xC0C0C0}; // gray / silver
    case TScoreBand::High: return {0x0000FF, 0x00FFFF};     // red / yellow
    case TScoreBand::Low: return {0xFF0000, 0xFFFFFF};      // blue / white
    case TScoreBand::Middle: return {0x00FF00, 0x800000};   // lime / navy
    case TScoreBand::None: break;
    }
    return {0, 0};
}

TRowCells RowCells(const TArticleLists& Lists, int32_t Row, const TRowContext& c)
{
    TRowCells r;
    if (Row < 0 || size_t(Row) >= Lists.Rows.size())
        return r;
    const TNode& n = *Lists.Rows[size_t(Row)];
    r.ReadFont = n.IsRead();
    // Deep replies share one last indent: with MaxThreadDepth 5, depths 6 and 9 are both drawn at
    // 6.
    r.Indent = std::min(n.Depth, c.MaxThreadDepth + 1);
    const bool plainImage = n.IsDeleted() || n.HasFlag(afBusy);

    if (const TAThread* t = AsThread(&n)) {
        r.IsThread = true;
        r.Text[hcSubject] = std::string(t->Subject());
        // A thread with a known number of parts is shown as a set: its image tells whether the
        // parts are complete, not whether the row is expanded.
        const bool set = t->PartsExpected > 0;
        if (t->HasFlag(afBusy))
            r.Image = riBusy;
        else if (t->IsDeleted())
            r.Image = riKilled;
        else if (set)
            r.Image = t->PartsPresent >= t->PartsExpected ? riSetComplete : riSetIncomplete;
        else
            r.Image = t->Expanded ? riThreadExpanded : riThreadCollapsed;
        // The batch test stands before the break so that a member both current and queued still
        // marks the thread busy. QueuePos counts from 0 and is shown from 1; the first queued
        // member gives the number.
        for (const TArticle* m : t->Articles) {
            if (m == c.BatchCurrent)
                r.Image = riBusy;
            if (m->IsQueued()) {
                r.Text[hcQueue] = std::to_string(m->QueuePos + 1);
                break;
            }
        }
        r.Text[hcLines] = set ? Bracketed(t->PartsPresent, t->PartsExpected) : Bracketed(int32_t(t->Articles.size()));
        if (!t->Expanded && !t->Articles.empty()) {
            MemberCells(*t->Articles.front(), c, r);
        }
        // MemberCells has put the server into this cell in a folder window, so the score may be
        // written for newsgroups only.
        if (c.IsNewsgroup)
            r.Text[hcScore] = NonZero(t->EffectiveScore());
    } else {
        // The cast relies on AsThread: a row that is not a thread has to be an article.
        const TArticle& a = static_cast<const TArticle&>(n);
        r.Image = ArticleImage(a, c);
        r.Text[hcSubject] = ArticleCaption(Lists, Row, a);
        if (a.IsQueued())
            r.Text[hcQueue] = std::to_string(a.QueuePos + 1);
        r.Text[hcLines] = std::to_string(a.Lines);
        MemberCells(a, c, r);
        if (c.IsNewsgroup) {
            r.Text[hcScore] = NonZero(a.EffectiveScore());
            r.Text[hcNumber] = std::to_string(a.Number);
        }
    }
    // The batch's current article may show riBusy without having afBusy, hence the second test.
    // Deleted and busy rows carry no overlay, even when they are read or kept.
    if (!plainImage && r.Image != riBusy)
        r.Overlay = Overlay(n);
    if (c.IsNewsgroup && !r.Text[hcScore].empty())
        r.Band = ScoreBand(n.EffectiveScore());
    return r;
}

// Gives the long forms of what the cells shorten: the subject even where the row shows dots, name
// and address together, and the newsgroups without abbreviation. The queue and lines columns have
// no label text and return empty.
std::string ColumnHintText(const TArticle& a, int32_t Column, const TRowContext& c, std::string_view DateFmtLong)
{
    switch (Column) {
    case hcSubject: return std::string(a.Subject());
    case hcFrom:
        if (!ShowsAuthor(a, c))
            return {};
        return std::string(a.FromName()) + " <" + std::string(a.FromAddress()) + ">";
    case hcDate: return FormatDateTime(DateFmtLong, a.Date);
    case hcScore:
        if (c.IsNewsgroup)
            return {};
        {
            std::string_view head;
            ArticleNewsgroupsHead(a, head);
            return std::string(head);
        }
    case hcNumber:
        if (c.IsNewsgroup)
            return std::to_string(a.Number);
        if (!ShowsTarget(a, c))
            return {};
        {
            std::string_view tail;
            NodeNewsgroupsTail(a, tail);
            return std::string(tail);
        }
    default: return {};
    }
}

std::string CellHintText(const TArticleLists& Lists, int32_t Row, int32_t Column, const TRowContext& c,
                         std::string_view DateFmtLong)
{
    if (Row < 0 || size_t(Row) >= Lists.Rows.size())
        return {};
    const TNode& n = *Lists.Rows[size_t(Row)];
    if (const TAThread* t = AsThread(&n)) {
        if (Column == hcSubject)
            return std::string(t->Subject());
        // The members of an expanded thread have rows and labels of their own, so only the subject
        // column answers here.
        if (t->Expanded || t->Articles.empty())
            return {};
        return ColumnHintText(*t->Articles.front(), Column, c, DateFmtLong);
    }
    return ColumnHintText(static_cast<const TArticle&>(n), Column, c, DateFmtLong);
}

bool CellLabelWanted(int32_t Column, int32_t Depth, int32_t CellWidth, int32_t TextWidth)
{
    // The date label uses a longer format than the cell, and a subject below the top level may be
    // shown as dots, so both are wanted whatever the width. Elsewhere 30 is added to the text
    // width: a cell 100 wide gets a label for a text of 71 but not of 70.
    return Column == hcDate || (Column == hcSubject && Depth > 0) || CellWidth < TextWidth + 30;
}

TBandColors TitleColors(TTitleStyle Style)
{
    // The background comes first and the values are BGR, so 0x000080 is a dark red and not a blue.
    switch (Style) {
    case TTitleStyle::Thread: return {0x000000, 0x00FFFF};    // yellow on black
    case TTitleStyle::ThreadEnd: return {0x000080, 0x00FFFF}; // yellow on maroon
    case TTitleStyle::Plain: break;
    }
    return {0x000000, 0x00FF00}; // lime on black
}

TTitle ShowTitle(std::string_view Text, const TArticle* Article, const THeaders* Headers)
{
    TTitle t;
    auto line = [](std::string_view subject, std::string_view author, TDateTime date) {
        return std::string(subject) + " <" + std::string(author) + "> " + FormatListDate(date);
    };
    if (Article) {
        const TAThread* thread = Article->Thread;
        // A ListIndex below 0 means no place in the thread, and the article then gets the plain
        // line without a counter.
        if (thread && Article->ListIndex >= 0) {
            const size_t count = thread->Articles.size();
            // The index counts from 0 and the display from 1: index 4 of 5 gives "[5/5]" and
            // ThreadEnd. A thread's sole member is also its last.
            t.Style = size_t(Article->ListIndex) + 1 == count ? TTitleStyle::ThreadEnd : TTitleStyle::Thread;
            t.Text = "[" + std::to_string(Article->ListIndex + 1) + "/" + std::to_string(count) + "] " +
                     line(Article->Subject(), Author(*Article), Article->Date);
        } else {
            t.Text = line(Article->Subject(), Author(*Article), Article->Date);
        }
    } else if (Headers) {
        t.Text = line(Headers->Subject, Headers->FromName.empty() ? Headers->FromAddress : Headers->FromName,
                      Headers->Date);
    } else {
        t.Text = std::string(Text);
    }
    return t;
}

std::string EscapeWindowTitle(std::string_view Title)
{
    std::string out;
    out.reserve(Title.size());
    for (size_t i = 0; i < Title.size();) {
        // Qt shows a doubled mark as one literal "[*]", so "a[*]b" becomes "a[*][*]b". Stepping
        // over the three characters at once keeps the mark from being matched again.
        if (Title.substr(i, 3) == "[*]") {
            out += "[*][*]";
            i += 3;
        } else {
            out += Title[i++];
        }
    }
    return out;
}

std::string ShowStats(const TArticleLists& Lists)
{
    // Unread and count follow the view shown, while the last number is the size of TopLevel: 3
    // unread of 20 in 5 entries reads "3/20 5".
    const TListStats& s = Lists.ViewIsArticles() ? Lists.AllStats : Lists.FilterStats;
    return std::to_string(s.UnreadCount) + "/" + std::to_string(s.Count) + " " + std::to_string(Lists.TopLevel.size());
}
