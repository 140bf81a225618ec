// The view filters: the filter step of ThreadArticles, the criteria of the
// custom filter, the simple and thread filters, undo and removal, and the
// filter box.
//
// A filter result always goes into the buffer that is not the current view.
// The undo view is the current view when the filter starts, so the new
// result never overwrites what Undo shows.
#include "articles/ArticleLists.h"
#include "model/TextUtils.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

char LowerAscii(char c)
{
    // Only A to Z change, by adding 32 ('A' 65 becomes 'a' 97); bytes outside ASCII are compared
    // as they are.
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Text contains Part; without MatchCase both are taken in lower case.
bool Contains(std::string_view text, std::string_view part, bool matchCase)
{
    // An empty text is contained in everything, so an empty criterion passes each article, or none
    // once it is inverted.
    if (part.empty())
        return true;
    if (matchCase)
        return text.find(part) != std::string_view::npos;
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return LowerAscii(a) == LowerAscii(b);
           }) != text.end();
}

bool MatchesOrAddress(TPerlre& re, const TArticle& a)
{
    if (!re.IsCompiled())
        return false;
    return re.Match(a.FromName()) || re.Match(a.FromAddress());
}

} // namespace

// Runs the enabled criteria in turn and stops as soon as one settles the answer. If none does, the
// last result stands: under AND all have passed, under OR all have failed. With no criterion
// enabled the answer is false.
bool TArticleLists::PassFilter(const TArticle& Article)
{
    const TFilterCriteria& c = FilterCriteria;
    bool result = false;
    // With AND the first failure decides, with OR the first pass.
    auto decided = [&](bool r) {
        result = r;
        return (c.BoolMode == 0 && !r) || (c.BoolMode == 1 && r);
    };
    if (c.Subject) {
        bool r = c.SubjectRegEx ? SubjectRegex.IsCompiled() && SubjectRegex.Match(Article.Subject())
                                : Contains(Article.Subject(), c.SubjectText, c.SubjectCase);
        // Comparing with the invert flag by != flips the result when the flag is set: a match
        // (true) with invert (true) counts as a failure.
        if (decided(r != c.SubjectInvert))
            return result;
    }
    if (c.From) {
        bool r = c.FromRegEx ? MatchesOrAddress(FromRegex, Article)
                             : Contains(Article.FromName(), c.FromText, c.FromCase) ||
                                   Contains(Article.FromAddress(), c.FromText, c.FromCase);
        if (decided(r != c.FromInvert))
            return result;
    }
    if (c.Score) {
        const int32_t s = Article.EffectiveScore();
        if (decided(c.ScoreFrom <= s && s <= c.ScoreTo))
            return result;
    }
    if (c.Days) {
        // The time of day is cut off on both sides, so an article from late yesterday is one day
        // old even just after midnight. The absolute value treats a date in the future like one
        // equally far in the past.
        const double d = std::fabs(std::trunc(Clock().NowLocal()) - std::trunc(Article.Date));
        // Older turns the test round: with DayCount 7, an article 10 days old fails the plain test
        // and passes with Older set, while one of exactly 7 days does the opposite.
        if (decided((d <= c.DayCount) != c.Older))
            return result;
    }
    if (c.Lines) {
        if (decided((Article.Lines >= c.LineCount) != c.Less))
            return result;
    }
    return result;
}

bool TArticleLists::FilterPredicate(TFilterKind Kind, const TArticle& Article)
{
    switch (Kind) {
    case fkHideIncomplete:
        return Article.MultipartState != msPart;
    case fkBinariesOnly:
        return Article.MultipartState == msSingle || Article.MultipartState == msComplete;
    case fkScore:
        return Article.EffectiveScore() >= ScoreThreshold;
    case fkNewOnly:
    case fkThreadNew:
        return !Article.HasFlag(afOld);
    case fkQueued:
    case fkThreadQueued:
        // The article the batch is working on counts as queued even when its QueuePos is negative.
        return Article.QueuePos >= 0 || &Article == Host().BatchCurrentArticle();
    case fkUnread:
    case fkThreadUnread:
        return !Article.IsRead();
    case fkCached:
        return Article.BodyOffset >= 0;
    case fkThreadScore:
        return Article.EffectiveScore() > 0;
    default:
        return true;
    }
}

void TArticleLists::CollectTopLevelArticles(const TNodeList& TopLevel, TArticleRefs& Target)
{
    Target.clear();
    for (TNode* node : TopLevel) {
        if (const TAThread* t = AsThread(node))
            Target.insert(Target.end(), t->Articles.begin(), t->Articles.end());
        else
            Target.push_back(static_cast<TArticle*>(node));
    }
}

// Chooses the view that the threading then reads, and sets the undo view, the panel and the
// enabled states to match. The order matters: a box result is first made a view, then the undo
// view is noted, and only then does the filter move View.
void TArticleLists::FilterStep(bool Filter, TFilterKind Kind)
{
    // A filter-box result exists only as the top-level entries: it becomes
    // a real view before another filter reads it.
    if (Kind != fkNone && !(Kind >= fkKeep && Kind <= fkThreadUnread) && FilterKind == fkQuick) {
        // If the box narrowed BufferA, its hits go to BufferB, which becomes both the current view
        // and the one Undo returns to; the next result is then free to overwrite BufferA.
        const TViewId target = OtherBuffer();
        CollectTopLevelArticles(TopLevel, Buffer(target));
        View = target;
    }
    // Undo goes back one step only: fkKeep, which it runs with, forgets the undo view. fkQuick
    // leaves it alone because coFilterChange has already set it.
    if (Kind == fkKeep)
        UndoView = TViewId::None;
    else if (Kind != fkQuick)
        UndoView = View;

    if (Filter) {
        Host().SetGauge("Filtering...");
        // The target is never the source, so clearing it cannot lose articles that are still to be
        // read.
        const TViewId target = OtherBuffer();
        TArticleRefs& out = Buffer(target);
        const TViewId source = View;
        switch (Kind) {
        case fkNone:
            View = TViewId::Articles;
            break;
        case fkQuick:
        case fkKeep:
            break;
        case fkCustom: {
            // "Add to existing filter" narrows the current view (into the
            // other buffer, so that Undo still has the view before it).
            const bool narrow = FilterCriteria.Cumulative && RemoveFilterEnabled;
            out.clear();
            const TViewId from = narrow ? source : TViewId::Articles;
            for (size_t i = 0, n = ViewCount(from); i < n; ++i)
                if (TArticle* a = ViewItem(from, i); PassFilter(*a))
                    out.push_back(a);
            View = target;
            break;
        }
        case fkXpatHits:
            out.clear();
            for (auto& a : Articles)
                if (a->EffectiveScore() == XpatScore)
                    out.push_back(a.get());
            View = target;
            FilterText.clear();
            Host().SetFilterBoxText({});
            break;
        // Takes the articles missing from the current view. Row serves as a scratch mark: -1 for
        // all, then 0 for those in the view, and those still at -1 are the result.
        case fkInvert:
            // Row marks the articles of the view; the pass resets it.
            for (auto& a : Articles)
                a->Row = -1;
            for (size_t i = 0, n = ViewCount(source); i < n; ++i)
                ViewItem(source, i)->Row = 0;
            out.clear();
            for (auto& a : Articles)
                if (a->Row < 0)
                    out.push_back(a.get());
            View = target;
            break;
        case fkThreadNew:
        case fkThreadScore:
        case fkThreadUnread:
        case fkThreadQueued:
            out.clear();
            // One matching member keeps its whole thread: five articles with a single unread one
            // all pass fkThreadUnread. The threads are read from TopLevel, not from the view.
            for (TNode* node : TopLevel) {
                if (TAThread* t = AsThread(node)) {
                    if (std::any_of(t->Articles.begin(), t->Articles.end(),
                                    [&](const TArticle* m) { return FilterPredicate(Kind, *m); }))
                        out.insert(out.end(), t->Articles.begin(), t->Articles.end());
                } else if (FilterPredicate(Kind, *static_cast<TArticle*>(node))) {
                    out.push_back(static_cast<TArticle*>(node));
                }
            }
            View = target;
            break;
        default:
            // The simple filters narrow the current view, so they add up: unread only on top of a
            // score filter leaves the articles that pass both.
            out.clear();
            for (size_t i = 0, n = ViewCount(source); i < n; ++i)
                if (TArticle* a = ViewItem(source, i); FilterPredicate(Kind, *a))
                    out.push_back(a);
            View = target;
            break;
        }
        FilterKind = Kind;
    }
    if (View == TViewId::None)
        View = TViewId::Articles;

    // The full article list counts as no filter, so coming back to it also drops the undo view: a
    // removal cannot be undone.
    if (View == TViewId::Articles) {
        RemoveFilterEnabled = false;
        FilterPanel = TFilterPanel::NoFilter;
        UndoView = TViewId::None;
    } else {
        RemoveFilterEnabled = true;
        // Only NoFilter is raised to Active, so an Invalid mark set by the filter box stays.
        if (FilterPanel == TFilterPanel::NoFilter)
            FilterPanel = TFilterPanel::Active;
    }
    UndoFilterEnabled = UndoView != TViewId::None;
    // The box text belongs to a box filter alone; after any other kind it would describe a filter
    // that no longer applies.
    if (FilterKind != fkQuick) {
        FilterText.clear();
        Host().SetFilterBoxText({});
    }
    Host().FilterStateChanged();
}

// ---- commands

void TArticleLists::acvEZFilterExecute(TFilterKind Kind)
{
    Settle();
    ThreadArticles(true, Threaded, true, Kind);
}

void TArticleLists::acvThFilterExecute(TFilterKind Kind)
{
    Settle();
    // A thread filter judges the entries of TopLevel, so the threads have to be built before it
    // runs.
    if (!Threaded)
        SetThreaded(true, true);
    ThreadArticles(true, true, true, Kind);
}

void TArticleLists::FilterScore(int32_t Threshold)
{
    Settle();
    // Not a filter-box kind any more: the score filter reads the view that
    // was current before the box.
    FilterKind = fkScore;
    ScoreThreshold = Threshold;
    ThreadArticles(true, Threaded, true, fkScore);
}

void TArticleLists::acvFilterExecute()
{
    Settle();
    const bool removeEnabled = RemoveFilterEnabled;
    const TFilterDialogResult result = Host().RunFilterDialog(FilterCriteria, removeEnabled, removeEnabled);
    if (removeEnabled && !FilterCriteria.Cumulative) {
        FilterText.clear();
        Host().SetFilterBoxText({});
    }
    if (result == TFilterDialogResult::RemoveAll) {
        acvRemoveFilterExecute();
        return;
    }
    if (result != TFilterDialogResult::Apply)
        return;
    const TFilterCriteria& c = FilterCriteria;
    // Both patterns are compiled before the lists are touched, so a bad one leaves the shown view
    // as it was.
    try {
        if (c.Subject && c.SubjectRegEx)
            SubjectRegex.CompileCase(c.SubjectText, c.SubjectCase);
        if (c.From && c.FromRegEx)
            FromRegex.CompileCase(c.FromText, c.FromCase);
    } catch (const EPerlRe& e) {
        ShowError(e.Message());
        return;
    }
    ThreadArticles(true, Threaded, false, fkCustom);
}

void TArticleLists::acvUndoFilterExecute()
{
    Settle();
    if (UndoView == TViewId::None)
        return;
    // The undo view becomes current and fkKeep rebuilds the list from it without filtering,
    // leaving no undo view, so a second call returns above.
    View = UndoView;
    ThreadArticles(true, Threaded, false, fkKeep);
}

void TArticleLists::acvRemoveFilterExecute()
{
    Settle();
    ThreadArticles(true, Threaded, true, fkNone);
}

void TArticleLists::acvSwitchFilterColumnExecute()
{
    Settle();
    // A newsgroup window goes 0, 1, 0, since the group column is left out; a folder window goes 0,
    // 1, 2, 0.
    FilterColumn = uint8_t((FilterColumn + 1) % (IsNewsgroup() ? 2 : 3));
    // Emptying the box brings back the view it filtered, as when the user
    // clears it.
    if (!FilterText.empty())
        coFilterChange({});
    FilterText.clear();
    Host().SetFilterBoxText({});
    Host().FilterStateChanged();
}

bool TArticleLists::MatchesFilterBox(const TArticle& Article)
{
    switch (FilterColumn) {
    case 0: {
        bool hadRe = false;
        return FilterBoxRegex.Match(StripRe(Article.Subject(), hadRe));
    }
    case 1:
        return MatchesOrAddress(FilterBoxRegex, Article);
    default:
        return FilterBoxRegex.Match(Article.Newsgroups());
    }
}

// Filters the current view by the box text as it is typed. The hits exist only in TopLevel and
// Rows: View stays as it was, so each further change searches the whole view again and not just
// the last hits.
void TArticleLists::coFilterChange(std::string_view Text)
{
    Settle();
    if (Text == FilterText)
        return;
    FilterText.assign(Text);
    if (Text.empty()) {
        FilterBoxInvalid = false;
        FilterPanel = TFilterPanel::Active;
        // UndoView is the view the box was narrowing. If it is None, fkNone makes the threading
        // start from all articles.
        View = UndoView;
        ThreadArticles(true, false, false, UndoView != TViewId::None ? fkKeep : fkNone);
        return;
    }
    RemoveFilterEnabled = true;
    FilterKind = fkQuick;
    UndoView = View;
    // Hits are shown as a flat list. No rethreading is asked for, because the rows are built
    // below.
    SetThreaded(false, false);
    try {
        FilterBoxRegex.Compile(Text);
    } catch (const EPerlRe& e) {
        // The rows stay as they were while the pattern is invalid, such as a half-typed one, and
        // the message goes to the gauge.
        FilterBoxInvalid = true;
        FilterPanel = TFilterPanel::Invalid;
        Host().SetGauge(e.Message());
        Host().FilterStateChanged();
        return;
    }
    if (FilterBoxInvalid) {
        FilterBoxInvalid = false;
        Host().SetGauge({});
    }
    FilterPanel = TFilterPanel::Active;
    {
        TRowsChange change(*this);
        // Empties TopLevel and Rows for the loop, which appends to both. The threads are gone
        // after this, so the loop also clears each article's Thread pointer and Depth.
        FreeThreads();
        for (size_t i = 0, n = ViewCount(); i < n; ++i) {
            TArticle* a = ViewItem(View, i);
            a->Thread = nullptr;
            a->Depth = 0;
            a->PartNumber = -1;
            if (MatchesFilterBox(*a)) {
                a->Row = int32_t(Rows.size());
                a->ListIndex = int32_t(TopLevel.size());
                Rows.push_back(a);
                TopLevel.push_back(a);
            } else {
                // An article that does not match has no place in either list; -1 keeps its old
                // indexes from being taken for current ones.
                a->Row = a->ListIndex = -1;
            }
        }
        Host().SetItemCount(int32_t(Rows.size()), true);
    }
    Host().ShowPanel1(std::to_string(Rows.size()));
    Host().FilterStateChanged();
}

bool TArticleLists::coFilterKeyPress()
{
    Settle();
    // With an invalid pattern the key is not used and the focus does not move.
    if (FilterBoxInvalid)
        return false;
    // Typing had flattened the list; Enter threads it again under the same kind. Other kinds are
    // left as they stand.
    if (!Threaded && (FilterKind == fkNone || FilterKind == fkQuick || FilterKind == fkKeep))
        ThreadArticles(true, true, false, FilterKind);
    Host().FilterBoxEntered(Threaded);
    return true;
}
