// The header download: loading the cache or a folder, the bit sets over the
// group's numbers, the open modes, the runs of missing numbers and the
// XOVER commands for them, and the end of a download.
//
// The runs go out through the overview pipeline, which sends and judges
// the commands; here the runs are picked and the lines parsed. Runs a few
// numbers apart go as one command; the lines of the numbers between them
// are dropped, so the records are those of one command per run.
#include "articles/ArticlesWindowModel.h"
#include "articles/NumberRuns.h"

#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Ranges.h"
#include "model/Settings.h"
#include "platform/MessageBoxes.h"
#include "platform/Sound.h"
#include "platform/TickCount.h"
#include "scoring/SectionScorer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// The room made for a download at its start; more grows as lines come.
constexpr int64_t kMaxReserve = int64_t(1) << 22;

} // namespace

// ---- loading

void TArticlesWindowModel::LoadHeaders(bool Reload)
{
    if (IsNewsgroup()) {
        ReconRunning = false;
        Host().StopReconTimer();
        // Online, nothing is loaded here: the work goes on in XOverBegin once a connection is
        // given to the njXover job.
        if (OpenMode != omOffline) {
            GetFreeSocket(njXover, nullptr, {}, [this](TNNTP& c) { XOverBegin(c); });
            return;
        }
        if (FirstLoadDone) {
            // The cache was loaded once; its records are in the list.
            Lists.ThreadArticles(true, Lists.Threaded, false, Lists.FilterKind);
            return;
        }
        // Returning here leaves FirstLoadDone false, so a later call tries again.
        if (!CacheBox || !CacheBox->HasIndex())
            return;
        Host().SetGauge("Loading headers...");
        // The sets need their size before the cache and the newsrc put marks into them.
        GrowSets();
        if (LoadFromCache()) {
            LoadNewsrcRanges();
            // LoadNewsrcRanges normalizes only when it succeeds; after unreadable marks the
            // cache's own marks still need it before the flags are taken from them.
            NormalizeSets();
            SyncFlagsFromSets();
            Lists.ThreadArticles(true, Lists.Threaded, false, Lists.FilterKind);
        }
        FirstLoadDone = true;
        Host().UpdateMenu();
    } else {
        Host().SetItemCount(0, false);
        Lists.FreeThreads();
        // The list may be cleared below, so no pointer to one of its articles is kept.
        ViewedArticle = nullptr;
        Fetching = false;
        if (Reload && Folder) {
            Host().SetGauge("Loading headers...");
            Lists.ClearArticles();
            Folder->LoadIndex(Lists.Articles, Lists.Arena);
            // The list now matches the index just read, so there is nothing to write back.
            Folder->Dirty = false;
        }
        Lists.ThreadArticles(true, Lists.Threaded, false, fkNone);
    }
    if (!OnLoadedActions.empty())
        Host().RunAutoexecList(OnLoadedActions);
    Host().SetGauge("Ready");
}

bool TArticlesWindowModel::LoadFromCache()
{
    std::unique_ptr<TSectionScorer> scorer;
    const bool rescore = Settings.ScoreStoredHeaders && Host().EnableScoringChecked();
    // Without rescoring the scorer stays null, and LoadIndex is told so by the rescore flag next
    // to it.
    if (rescore)
        scorer = std::make_unique<TSectionScorer>(SelectedSections);
    return CacheBox->LoadIndex(Lists.Articles, *GroupCopy, PresentSet, ReadSet, KeptSet, KilledSet, rescore,
                               scorer.get(), LastNumber, Lists.Arena);
}

// Brings the three sets back in line after marks from two sources were merged. Each pass changes
// only sets other than the one it walks. A number found in all three ends up kept only.
void TArticlesWindowModel::NormalizeSets()
{
    // A kept number is neither read nor killed; a read one is not killed.
    KeptSet.ForEachRun([&](int64_t a, int64_t b) {
        ReadSet.ClearRange(a, b);
        KilledSet.ClearRange(a, b);
    });
    ReadSet.ForEachRun([&](int64_t a, int64_t b) { KilledSet.ClearRange(a, b); });
}

void TArticlesWindowModel::SyncFlagsFromSets()
{
    // The cache's flags and the newsrc have been merged into the sets: the
    // articles show what a commit will write.
    const int64_t low = GroupCopy->Low;
    for (auto& a : Lists.Articles) {
        // Bit 0 of each set stands for Low: with Low 100, article 130 reads bit 30.
        const int64_t i = int64_t(a->Number) - low;
        a->SetRead(ReadSet.Get(i));
        a->SetKept(KeptSet.Get(i));
    }
}

// Merges the newsrc's marks into the sets, or returns false with sets, unread count and
// NewsrcLoaded untouched. It adds to what the sets hold, so it can run before the cache is loaded,
// as in XOverBegin, or after it, as offline.
bool TArticlesWindowModel::LoadNewsrcRanges()
{
    const int32_t low = GroupCopy->Low, high = GroupCopy->High;
    // One string carries two lists, split by an entry of 0. "1-50,0,60-70" gives read "1-50" and
    // killed "60-70".
    std::string_view read = GroupCopy->ReadRanges;
    std::string_view killed;
    // With no read numbers the separator comes first and has no comma before it: "0,60-70" is
    // killed numbers only.
    if (read.size() > 2 && read.substr(0, 2) == "0,") {
        killed = read.substr(2);
        read = {};
    } else if (size_t mark = read.find(",0,"); mark != std::string_view::npos) {
        killed = read.substr(mark + 3);
        read = read.substr(0, mark);
    }
    // Parsing goes into local sets, because ParseRanges can throw on the second or third list when
    // the first is already done.
    TBitSet kept, kill, readBits;
    int64_t unread = 0;
    try {
        ParseRanges(GroupCopy->KeptRanges, kept, low, high);
        ParseRanges(killed, kill, low, high);
        // The unread count is taken from the read list alone; the results for kept and killed are
        // not used.
        unread = ParseRanges(read, readBits, low, high);
    } catch (const EConvertError&) {
        // Marks that cannot be read are left as they are: nothing this
        // window does is written over them.
        Boxes().ShowWarning("The read marks of " + GroupCopy->Name +
                            " cannot be read; they are kept unchanged and this window's marks "
                            "are not saved.");
        return false;
    }
    // The runs are set on top of the members rather than replacing them, so marks loaded earlier
    // survive; the conflicts this can make are settled by NormalizeSets below.
    kept.ForEachRun([&](int64_t a, int64_t b) { KeptSet.SetRange(a, b); });
    kill.ForEachRun([&](int64_t a, int64_t b) { KilledSet.SetRange(a, b); });
    readBits.ForEachRun([&](int64_t a, int64_t b) { ReadSet.SetRange(a, b); });
    GroupCopy->UnreadCount = int32_t(std::min<int64_t>(unread, INT32_MAX));
    NormalizeSets();
    NewsrcLoaded = true;
    return true;
}

// ---- the group's numbers

void TArticlesWindowModel::GrowSets()
{
    // Both ends count, hence the 1: Low 100 and High 149 need 50 bits. The sum is done in 64 bits
    // as the span may not fit in 32. An empty group, with High one below Low, gives 0 and leaves
    // the sets alone.
    const int64_t bits = int64_t(GroupCopy->High) - GroupCopy->Low + 1;
    if (GroupCopy->Low < 0 || bits <= 0)
        return;
    for (TBitSet* s : {&ReadSet, &KeptSet, &PresentSet, &KilledSet})
        if (s->Size() < bits)
            s->SetSize(bits);
}

// Moves every mark up when Low drops, as bit 0 then stands for a smaller number. With Low going
// from 100 to 90, By is 10 and number 105 moves from bit 5 to bit 15. All four sets must move
// together, before Low is changed.
void TArticlesWindowModel::ShiftSets(int64_t By)
{
    for (TBitSet* s : {&ReadSet, &KeptSet, &PresentSet, &KilledSet})
        s->ShiftUp(By);
}

bool TArticlesWindowModel::CheckGroupRange(const TNNTP& Conn) const
{
    // The sets keep runs, so a wide span is cheap; what they cannot hold
    // (or numbers that are no article numbers) is refused.
    if (Conn.First < 1 || Conn.Last < Conn.First - 1 || Conn.Count < 0)
        return false;
    // After the first load XOverBegin only widens the group, so the span to test is the union. A
    // group at 100-500 and a server at 50-400 give 50-500, or 451 numbers.
    const int64_t low = FirstLoadDone ? std::min<int64_t>(GroupCopy->Low, Conn.First) : Conn.First;
    const int64_t high = std::max<int64_t>(FirstLoadDone ? GroupCopy->High : 0, Conn.Last);
    return high - low + 1 <= TBitSet::kMaxSize;
}

// ---- runs

TMissingNumbers TArticlesWindowModel::Missing() const
{
    const int32_t low = GroupCopy->Low;
    // New headers: neither read nor present (a killed number's line would
    // be dropped, so it is not asked for either). Every other mode: neither
    // present nor killed.
    if (OpenMode == omNew)
        return TMissingNumbers(low, {&ReadSet, &PresentSet, &KilledSet});
    // Read numbers count as missing here, so a range download fetches them again if their records
    // are not present.
    return TMissingNumbers(low, {&PresentSet, &KilledSet});
}

// Moves First to the next missing number and Last to the end of its run. If 105-107 and 110 are
// missing, First 100 becomes 105 with Last 107. A Last of -1 tells the caller that nothing is
// left.
void TArticlesWindowModel::AdvanceXover(int32_t& First, int32_t& Last) const
{
    const int64_t high = GroupCopy->High;
    const int64_t from = std::max<int64_t>(First, GroupCopy->Low);
    const TMissingNumbers missing = Missing();
    // The search is skipped when the start is already past High.
    const int64_t a = from <= high ? missing.Next(from, high) : -1;
    if (a < 0) {
        // First is left at High (or where it stood above it).
        First = int32_t(std::max<int64_t>(First, std::min<int64_t>(high, INT32_MAX)));
        Last = -1;
        return;
    }
    First = int32_t(a);
    Last = int32_t(missing.RunEnd(a, high));
}

// Finds the next run at or after From and joins the runs close behind it. The result may therefore
// cover numbers that are not missing; Wanted filters those out.
bool TArticlesWindowModel::NextRun(int32_t From, TOverviewRun& Run) const
{
    int32_t first = From, last = -1;
    AdvanceXover(first, last);
    if (last < 0)
        return false;
    // Runs with a small gap of numbers not wanted go as one command.
    const TMissingNumbers missing = Missing();
    const int64_t high = GroupCopy->High;
    while (last < high) {
        // At most kMergeGap unwanted numbers may lie between two joined runs. The sum is in 64
        // bits, so a run ending near INT32_MAX does not wrap.
        const int64_t next = missing.Next(int64_t(last) + 1, std::min<int64_t>(high, int64_t(last) + 1 + kMergeGap));
        if (next < 0)
            break;
        // The end moves on and the gap is measured from there again, so a chain of close runs
        // becomes one command.
        last = int32_t(missing.RunEnd(next, high));
    }
    Run = {first, last};
    return true;
}

// Takes one run of consecutive hits off the front of the queue. Hits 5, 6, 6, 7, 9 give the run
// 5-7 and leave 9 for the next call; a duplicate is swallowed with the run.
bool TArticlesWindowModel::TakeXpatRun(TOverviewRun& Run)
{
    // Hits below the group's first number, or below 1, are dropped unasked.
    while (!XpatHits.empty() && XpatHits.front() < std::max(GroupCopy->Low, 1))
        XpatHits.pop_front();
    if (XpatHits.empty())
        return false;
    Run.First = Run.Last = XpatHits.front();
    XpatHits.pop_front();
    while (!XpatHits.empty() && XpatHits.front() <= Run.Last + 1) {
        Run.Last = std::max(Run.Last, XpatHits.front());
        XpatHits.pop_front();
    }
    return true;
}

// Hands out each run once. It goes by the position in xoverNext_, not by the sets, so a run
// already handed out is not found again while its lines are still to come. Once nothing is found,
// xoverEnded_ keeps the answer at false until it is reset.
bool TArticlesWindowModel::FindNextRun(TOverviewRun& Run)
{
    if (xoverEnded_)
        return false;
    bool found;
    if (OpenMode == omXpatHits) {
        found = TakeXpatRun(Run);
    } else {
        found = xoverNext_ >= 0 && xoverNext_ <= GroupCopy->High && NextRun(xoverNext_, Run);
        // After a run that ends at INT32_MAX there is no next number; -1 stops the search.
        if (found)
            xoverNext_ = Run.Last < INT32_MAX ? Run.Last + 1 : -1;
    }
    if (!found)
        xoverEnded_ = true;
    return found;
}

bool TArticlesWindowModel::Wanted(int32_t Number) const
{
    const TOverviewRun& run = receiving_;
    // A negative First means no run is being received, and then no line is wanted.
    if (run.First < 0 || Number < run.First || Number > run.Last)
        return false;
    // Pattern hits are taken even when read or present, as they were asked for by number. In other
    // modes this test drops the numbers between joined runs.
    return OpenMode == omXpatHits || Missing().IsMissing(Number);
}

void TArticlesWindowModel::DisposeXoverState()
{
    overview_.Reset();
    receiving_ = {};
    xoverEnded_ = false;
    // With -1 here FindNextRun finds nothing until XOverRanges sets a new start; pattern hits do
    // not use this position.
    xoverNext_ = -1;
}

// ---- the header job

void TArticlesWindowModel::XOverBegin(TNNTP& Conn)
{
    // The serial is taken first, so that after each step that may let other code run, Holds can
    // tell whether this is still the connection the job began with.
    const uint32_t serial = SerialOf(&Conn);
    Conn.Job = njXover;
    // The range is checked before the group or the sets are touched, so a refusal leaves both as
    // they were.
    if (!CheckGroupRange(Conn)) {
        // The text is built while the connection is still held, since the cancel below releases
        // it.
        const std::string msg = "The server's article numbers for " + GroupCopy->Name + " (" +
                                std::to_string(Conn.First) + "-" + std::to_string(Conn.Last) +
                                ") cannot be used.";
        CancelHeaderDownload(Conn);
        Boxes().ShowError(msg);
        return;
    }
    // The original group gets the server's figures as they are; the window's copy gets them merged
    // with its own range.
    if (OrigGroup) {
        OrigGroup->Low = Conn.First;
        OrigGroup->High = Conn.Last;
        OrigGroup->TotalCount = Conn.Count;
    }
    if (!FirstLoadDone) {
        GroupCopy->Low = Conn.First;
    } else if (Conn.First < GroupCopy->Low) {
        // The distance needs the old Low, so the shift comes before the assignment.
        ShiftSets(int64_t(GroupCopy->Low) - Conn.First);
        GroupCopy->Low = Conn.First;
    }
    GroupCopy->High = std::max(GroupCopy->High, Conn.Last);
    GroupCopy->TotalCount = Conn.Count;
    // The size depends on both ends, so this waits until Low and High are settled.
    GrowSets();

    if (!FirstLoadDone) {
        FirstLoadDone = true;
        // Here the newsrc goes in before the cache, so the merge is normalized again after
        // LoadFromCache.
        LoadNewsrcRanges();
        if (CacheBox && CacheBox->HasIndex()) {
            Host().SetGauge("Loading headers...");
            if (LoadFromCache()) {
                NormalizeSets();
                SyncFlagsFromSets();
                if (!Lists.Articles.empty())
                    Lists.ThreadArticles(true, Lists.Threaded, false, Lists.FilterKind);
            }
            Host().UpdateMenu();
            if (!OnLoadedActions.empty())
                Host().RunAutoexecList(OnLoadedActions);
            Host().SetGauge({});
            // The autoexec list may have cost the window this connection; going on would use one
            // it no longer holds.
            if (!Holds(&Conn, serial))
                return;
        }
        if (GroupCopy->GetSubState() == gsSubscribed) {
            const TStorageMode mode = TStorageMode(GroupCopy->GetStorageMode());
            // The stored number is cast to the enum unchecked, so only values within the known
            // modes are applied.
            if (mode >= smNothing && mode <= smBodies) {
                SetStorage(mode);
                if (mode != smNothing && CacheBox)
                    CacheBox->PurgeDays = Props->StorageExp;
            }
        }
        if (!Holds(&Conn, serial))
            return;
    }

    switch (OpenMode) {
    case omXpat:
        // The connection is given back before the search starts. Hits are later fetched through
        // acaRefreshExecute, which opens with omXpatHits.
        CancelHeaderDownload(Conn);
        Host().ExecutePatternSearch();
        return;
    case omXpatHits: {
        if (XpatHits.empty()) {
            CancelHeaderDownload(Conn);
            return;
        }
        Expected = int32_t(std::min<size_t>(XpatHits.size(), INT32_MAX));
        StartDownload(Conn);
        return;
    }
    case omSpecial:
    case omSpecialAll:
        // The range dialog is modal: it is asked from the event loop, with
        // the connection waiting in the group.
        Post([this, conn = &Conn, serial] {
            // The window may have lost the connection between the posting and this call, and again
            // while the dialog was up.
            if (!Holds(conn, serial))
                return;
            if (OpenMode == omSpecial) {
                if (!ShowStatsForm(TStatsFormMode::AskRange)) {
                    if (Holds(conn, serial))
                        CancelHeaderDownload(*conn);
                    return;
                }
            } else {
                // The answer is ignored on purpose of flow: after a cancel ShowStatsForm has set
                // omNew, and XOverRanges goes on with a plain download of new headers. In
                // omSpecial a cancel ends the download instead.
                ShowStatsForm(TStatsFormMode::AskRangeRecent);
            }
            if (Holds(conn, serial))
                XOverRanges(*conn);
        });
        return;
    case omReload:
        // A reload is a range download from Low with mode 1, which leaves the read marks alone.
        OpenMode = omRange;
        RangeMode = 1;
        RangeStart = GroupCopy->Low;
        break;
    default:
        break;
    }
    XOverRanges(Conn);
}

// Applies the range choice, then finds the first run. RangeMode 1 downloads from RangeStart
// without changing marks, 2 changes marks without downloading, and any other value does both.
void TArticlesWindowModel::XOverRanges(TNNTP& Conn)
{
    const uint32_t serial = SerialOf(&Conn);
    RunFirst = -1;
    const int32_t low = GroupCopy->Low, high = GroupCopy->High;
    if (OpenMode == omRange) {
        // One past High is allowed and means an empty range: with 100-500, a start of 9000 becomes
        // 501 and 0 becomes 100. The inner max keeps the bounds in order for an empty group, as
        // std::clamp requires.
        RangeStart = std::clamp(RangeStart, low, std::max(low, high == INT32_MAX ? high : high + 1));
        if (RangeMode != 2)
            RunFirst = RangeStart;
        if (RangeMode != 1) {
            BeginXPostBatch();
            MarkThreadsBegin();
            for (auto& a : Lists.Articles)
                MarkRead(a.get(), a->Number < RangeStart, false);
            MarkThreadsEnd();
            EndXPostBatch();
            Host().ShowStats();
            Host().RedrawRows(0, int32_t(std::min<size_t>(Lists.Rows.size(), INT32_MAX)) - 1);
            if (RangeStart > low)
                ReadSet.SetRange(0, int64_t(RangeStart) - 1 - low);
            if (!Holds(&Conn, serial))
                return;
        }
        if (RangeStart <= high) {
            const int64_t a = int64_t(RangeStart) - low, b = int64_t(high) - low;
            if (RangeMode != 1) {
                // Each number's read mark becomes its killed mark.
                ReadSet.ClearRange(a, b);
                KilledSet.ForEachRun([&](int64_t x, int64_t y) {
                    if (y >= a && x <= b)
                        ReadSet.SetRange(std::max(x, a), std::min(y, b));
                });
            }
            // Numbers in the range without a record are counted as unread for now;
            // FinishHeaderDownload replaces this with the list's own count.
            GroupCopy->UnreadCount =
                int32_t(std::min<int64_t>(b - a + 1 - PresentSet.CountRange(a, b), INT32_MAX));
        } else {
            GroupCopy->UnreadCount = 0;
        }
        if (RangeMode == 2) {
            CancelHeaderDownload(Conn);
            return;
        }
    } else {
        // Whatever mode led here, Missing must now leave out read numbers, which it does only for
        // omNew.
        OpenMode = omNew;
    }

    if (RunFirst < 0)
        RunFirst = LastNumber >= 0 ? LastNumber : low;
    xoverNext_ = RunFirst;
    xoverEnded_ = false;
    TOverviewRun first;
    // Looking for a run already moves xoverNext_ past it, so it is kept in xoverPending_ and
    // StartDownload sends that one instead of asking again.
    if (RunFirst > high || !FindNextRun(first)) {
        RunLast = -1;
        CancelHeaderDownload(Conn);
        // This comes after the cancel, which clears the gauge that NoNewArticles writes to.
        NoNewArticles();
        return;
    }
    // The count of the whole download: every missing number from here on.
    const int64_t missing = Missing().Count(first.First, high);
    // Missing numbers may have no article behind them, so the server's count is the ceiling: 5000
    // missing with a count of 3200 expects 3200.
    Expected = int32_t(std::min<int64_t>(missing, std::max(GroupCopy->TotalCount, 0)));
    xoverPending_ = first;
    StartDownload(Conn);
}

void TArticlesWindowModel::NoNewArticles()
{
    if (Lists.Articles.empty()) {
        // The question waits for the event loop, so the modal box does not open inside the
        // connection's handler.
        Post([this] {
            const int answer = Boxes().MessageDlg("No new article found. Close window?",
                                                  TMsgDlgType::Confirmation, mbYesNoCancel);
            if (answer == mrYes) {
                LeaveAction = laCatchUp;
                Host().CloseWindow();
            }
        });
        return;
    }
    if (!Lists.Rows.empty() && !Lists.ThreadedOnce)
        Lists.ThreadArticles(true, Lists.Threaded, false, Lists.FilterKind);
    Host().SetGauge("No new articles.");
}

void TArticlesWindowModel::StartDownload(TNNTP& Conn)
{
    TOverviewRun run;
    if (OpenMode == omXpatHits) {
        // An earlier download may have left this set, which would hide the new hits.
        xoverEnded_ = false;
        if (!FindNextRun(run)) {
            CancelHeaderDownload(Conn);
            return;
        }
    } else {
        run = xoverPending_;
    }
    if (GroupCopy->TotalCount < GroupCopy->UnreadCount)
        GroupCopy->UnreadCount = GroupCopy->TotalCount;
    Received = 0;
    // The room is capped, so a very large expected count does not reserve memory at once:
    // 10,000,000 expected reserves 4,194,304 more.
    const size_t room = size_t(std::min<int64_t>(Expected, kMaxReserve));
    Lists.Articles.reserve(Lists.Articles.size() + room);
    Lists.TopLevel.reserve(Lists.TopLevel.size() + room);
    Lists.Rows.reserve(Lists.Rows.size() + room);
    Host().ShowStats();
    ReplyToMeSeen = false;
    SelectedSections.BeginRun();
    runOptions_ = ReadRunOptions();
    // The server actions stay off during the download; FinishHeaderDownload and
    // CancelHeaderDownload turn them on again.
    EnableServerActions(false);
    Conn.Job = njXover;
    // Sending comes last, when the counters and run options that the incoming lines rely on are
    // ready.
    overview_.Send(Conn, run);
}

void TArticlesWindowModel::ShowXoverProgress(TNNTP& Conn, const TOverviewRun& Run)
{
    Conn.Progress.Position = Received;
    Conn.Progress.Max = Expected;
    Conn.Progress.Text = XoverText(Run.First, Run.Last);
    ShowProgress(Conn);
}

void TArticlesWindowModel::RequestNextXover(TNNTP& Conn)
{
    overview_.SendNext(Conn);
}

void TArticlesWindowModel::XoverRunDone(const TOverviewRun& Run)
{
    if (OpenMode == omXpatHits)
        return;
    // The numbers the server had no line for: present and killed, so that
    // they are neither asked for again nor shown unread.
    const int64_t low = GroupCopy->Low;
    std::vector<std::pair<int64_t, int64_t>> gone;
    // The runs are collected first because marking them changes the very sets that Missing walks.
    // If 200-210 was asked and no line came for 204, with Low 100, bit 104 is set in both sets.
    Missing().ForEachRun(Run.First, Run.Last, [&](int64_t a, int64_t b) { gone.emplace_back(a, b); });
    for (auto [a, b] : gone) {
        PresentSet.SetRange(a - low, b - low);
        KilledSet.SetRange(a - low, b - low);
    }
}

void TArticlesWindowModel::NNTPData(TNNTP& Conn)
{
    if (Conn.CommandStart > 0) {
        const int64_t ms = TickCount() - Conn.CommandStart;
        if (ms >= 1000) {
            // Whole seconds are used: 50000 bytes in 2900 ms show as "50000/2=25000 Bps". The test
            // above keeps the divisor at 1 or more.
            const double secs = double(ms / 1000);
            char text[96];
            std::snprintf(text, sizeof text, "%" PRId64 "/%.0f=%.0f Bps", Conn.BytesReceived, secs,
                          double(Conn.BytesReceived) / secs);
            Host().ShowPanel2(text);
        }
    }
    if (Conn.Job != njXover) {
        Host().JobData(Conn);
        return;
    }
    // Noted before the pipeline parses anything, so OverviewChunkTaken can tell whether rows were
    // added.
    rowsBefore_ = Lists.Rows.size();
    overview_.DataArrived(Conn);
}

// ---- what the pipeline reports

bool TArticlesWindowModel::NextOverviewRun(TOverviewRun& Run)
{
    return FindNextRun(Run);
}

void TArticlesWindowModel::OverviewRunStarted(TNNTP& Conn, const TOverviewRun& Run)
{
    // Set before the run's lines are parsed, as Wanted judges each number against it.
    receiving_ = Run;
    RunFirst = Run.First;
    RunLast = Run.Last;
    ShowXoverProgress(Conn, Run);
}

void TArticlesWindowModel::OverviewLine(TNNTP& Conn, std::string_view Line)
{
    // Parsing must stand first, as it takes the line in; the display follows only for accepted
    // lines, when Received is a multiple of 32.
    if (ParseOverviewLine(Line) && Received % 32 == 0)
        ShowReceived(&Conn);
}

void TArticlesWindowModel::OverviewRunDone(TNNTP& Conn, const TOverviewRun& Run, int32_t Code)
{
    receiving_ = {};
    XoverRunDone(Run);
}

void TArticlesWindowModel::OverviewChunkTaken(TNNTP& Conn)
{
    if (Lists.Rows.size() != rowsBefore_) {
        if (rowsBefore_ == 0)
            Host().UpdateMenu();
        Host().SetItemCount(int32_t(std::min<size_t>(Lists.Rows.size(), INT32_MAX)), true);
    }
    // Brought up to date so that another call for the same data does not report these rows twice.
    rowsBefore_ = Lists.Rows.size();
}

void TArticlesWindowModel::OverviewFinished(TNNTP& Conn)
{
    FinishHeaderDownload(Conn);
}

void TArticlesWindowModel::OverviewFailed(TNNTP& Conn, const std::string& Message)
{
    // The connection is released before the error box opens, so it is not held while the box
    // waits.
    ReleaseSocket(&Conn, true, false, false);
    Boxes().ShowError(Message);
}

void TArticlesWindowModel::FinishHeaderDownload(TNNTP& Conn)
{
    if (ReplyToMeSeen)
        PlaySoundAsync(Settings.GotReplySound);
    EnableServerActions(true);
    if (CacheBox && !CacheBox->SaveNothing) {
        Host().SetGauge("Saving headers...");
        CacheBox->SaveIndex(Lists.Articles, true);
    }
    // A range or hit download is done once; the next load asks for new headers unless a mode is
    // chosen again.
    OpenMode = omNew;
    GroupCopy->UnreadCount = Lists.AllStats.UnreadCount;
    ResumeAttempts = 0;
    ReleaseSocket(&Conn, false, true, false);
    Lists.ThreadArticles(true, Lists.Threaded, true, Lists.FilterKind);
    if (!OnLoadedActions.empty())
        Host().RunAutoexecList(OnLoadedActions);
    Host().SetGauge("Ready");
}

void TArticlesWindowModel::CancelHeaderDownload(TNNTP& Conn)
{
    OpenMode = omNew;
    EnableServerActions(true);
    Host().SetGauge({});
    // Released last, as callers return or stop using the connection after this.
    ReleaseSocket(&Conn, false, true, false);
}

// ---- commands

bool TArticlesWindowModel::ShowStatsForm(TStatsFormMode Mode)
{
    const int32_t low = GroupCopy->Low, high = GroupCopy->High;
    int32_t firstUnread = low;
    if (high >= low) {
        // NextClear gives an offset from Low: Low 100 with the first clear bit at 40 proposes 140.
        // When every number is read it proposes High.
        const int64_t clear = ReadSet.NextClear(0);
        const int64_t at = clear < 0 ? int64_t(high) : std::min<int64_t>(int64_t(low) + clear, high);
        firstUnread = int32_t(at);
    }
    TStatsFormData d;
    d.Min = low;
    d.Max = high;
    d.Estimate = GroupCopy->TotalCount;
    // The recent form proposes the last 10000 numbers: High 25000 gives 15001. In a small group
    // this falls below Low, and XOverRanges clamps it.
    d.Position = Mode == TStatsFormMode::AskRangeRecent ? high - 9999 : firstUnread;
    auto figures = [&](const TListStats& s, std::string* out) {
        out[0] = std::to_string(KilledCount);
        out[1] = std::to_string(s.Count);
        out[2] = std::to_string(s.UnreadCount);
        out[3] = std::to_string(s.SetCount);
        // Without sets there is no percentage to work out, and the division by SetCount is
        // avoided. Otherwise 3 complete of 8 shows as "3 (37.5%)".
        if (s.SetCount <= 0) {
            out[4] = "0";
        } else {
            char text[48];
            std::snprintf(text, sizeof text, "%d (%.1f%%)", s.CompleteSets,
                          double(s.CompleteSets) * 100.0 / s.SetCount);
            out[4] = text;
        }
    };
    figures(Lists.AllStats, d.AllFigures);
    figures(Lists.FilterStats, d.FilterFigures);
    if (Mode != TStatsFormMode::Statistics) {
        d.Caption = "Set number of headers to download";
        d.Option = RangeMode;
    } else {
        d.Caption = "Statistics";
        // 3 lies outside the range modes 0 to 2, so confirming the statistics unchanged starts no
        // download.
        d.Option = 3;
    }
    const bool ok = Host().RunStatsForm(d);
    RangeStart = d.Position;
    bool result = false;
    if (ok && d.Option <= 2) {
        RangeMode = d.Option;
        OpenMode = omRange;
        result = true;
    } else {
        OpenMode = omNew;
    }
    // From the statistics no connection is waiting, so the download is started here. In the asking
    // modes XOverBegin's posted call goes on with the connection it has.
    if (Mode == TStatsFormMode::Statistics && OpenMode == omRange)
        LoadHeaders(true);
    return result;
}

void TArticlesWindowModel::acaRefreshExecute(bool Special, bool FromPatternSearch)
{
    // Special wins when both flags are set. None of the three modes is omOffline, so for a
    // newsgroup LoadHeaders goes to the server.
    OpenMode = Special ? omSpecial : FromPatternSearch ? omXpatHits : omNew;
    LoadHeaders(true);
}
