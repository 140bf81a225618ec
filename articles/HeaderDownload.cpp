// The header download: loading the cache or a folder, the bit sets over the
// group's numbers, the open modes, the runs of missing numbers, the end of
// a download; and the overview lines into article records, with the kill
// list, the cross-post limit, the reply notification, the score file and
// the hard kill.
//
// The runs go out through the overview pipeline, which sends and judges
// the commands; here the runs are picked and the lines parsed. Runs a few
// numbers apart go as one command; the lines of the numbers between them
// are dropped, so the records are those of one command per run. A line is
// read into scratch fields first; only an article that is kept becomes a
// record, so a hard-killed line leaves nothing in the arena.
#include "articles/HeaderDownload.h"

#include "articles/ArticlesWindowModel.h"
#include "articles/KeyTable.h"
#include "articles/OverviewLine.h"
#include "frame/Profiles.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/HeaderText.h"
#include "model/Ranges.h"
#include "model/Settings.h"
#include "net/Codec.h"
#include "platform/MessageBoxes.h"
#include "platform/Sound.h"
#include "platform/TickCount.h"
#include "scoring/Plonker.h"
#include "scoring/SectionScorer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The room made for a download at its start; more grows as lines come.
constexpr int64_t kMaxReserve = int64_t(1) << 22;

// A cheap test for the start of a MIME encoded word, so that plain headers skip the decoder.
bool HasEncodedWord(std::string_view s)
{
    return s.find("=?") != std::string_view::npos;
}

// A forced top outranks the number: while the flag is set, a killed score beneath it has no
// effect. A result of 0 means that nothing has decided about the article yet.
int32_t EffectiveOf(int32_t score, bool forceTop)
{
    return forceTop ? kTopScore : score;
}

} // namespace

// Holds references to the window's state and lists, so the window has to outlive this object.
THeaderDownload::THeaderDownload(TArticlesWindowModel& Window)
    : window_(Window), state_(Window.state_), lists_(Window.lists_) {}

THeaderDownload::~THeaderDownload() = default;

// ---- shared strings

std::string_view TSharedStrings::Find(const TArenaPtr& Arena, std::string_view S)
{
    if (S.empty() || !Arena || S.size() > UINT32_MAX)
        return {};
    // The slots point into one arena, so a different arena empties the whole table. Otherwise a
    // hit could hand out bytes of records that have been freed.
    if (arena_.get() != Arena.get()) {
        arena_ = Arena;
        slots_.assign(kSlots, TSlot());
    }
    // A string has exactly one possible slot, picked by masking its hash, which needs kSlots to be
    // a power of two. A newer string simply takes the slot over; the older one is then stored
    // again when it next comes, which costs memory but stays correct.
    const TSlot& slot = slots_[TKeyTable::Hash(S) & (kSlots - 1)];
    if (slot.Len == S.size() && std::memcmp(slot.Data, S.data(), S.size()) == 0)
        return {slot.Data, slot.Len};
    return {};
}

void TSharedStrings::Remember(std::string_view Stored)
{
    // Only the pointer is kept, so Stored has to lie in the current arena. Before the first Find
    // there is no table, and nothing is remembered.
    if (Stored.empty() || slots_.empty() || Stored.size() > UINT32_MAX)
        return;
    slots_[TKeyTable::Hash(Stored) & (kSlots - 1)] = {Stored.data(), uint32_t(Stored.size())};
}

std::string_view TSharedStrings::Share(const TArenaPtr& Arena, std::string_view S)
{
    // Here the caller gets its own view back, not a stored copy.
    if (S.empty() || !Arena || S.size() > UINT32_MAX)
        return S;
    // Find also switches arena_ to Arena, so it has to run before the Store below.
    if (const std::string_view known = Find(Arena, S); !known.empty())
        return known;
    const std::string_view stored = arena_->View(arena_->Store(S));
    Remember(stored);
    return stored;
}

void TSharedStrings::Reset()
{
    slots_.clear();
    slots_.shrink_to_fit();
    // The arena pointer has to go together with the slots: Find builds the table only when the
    // arena differs, and would index an empty one if the pointer stayed.
    arena_ = TArenaPtr();
}

bool THeaderDownload::Busy() const
{
    return overview_.Backlogged() || lists_.ThreadingInBackground();
}

// ---- loading

void THeaderDownload::LoadHeaders(bool Reload)
{
    if (window_.IsNewsgroup()) {
        window_.Slots().CancelResume();
        // Online, the work goes on in XOverBegin once a connection is there, and this method
        // returns before any header is loaded.
        if (openMode_ != omOffline) {
            window_.Slots().GetFreeSocket(njXover, nullptr, {}, [this](TNNTP& c) { XOverBegin(c); });
            return;
        }
        if (state_.FirstLoadDone) {
            // The cache was loaded once; its records are in the list.
            lists_.ThreadArticles(true, lists_.Threaded, false, lists_.FilterKind);
            return;
        }
        if (!state_.CacheBox || !state_.CacheBox->HasIndex())
            return;
        window_.Host().SetGauge("Loading headers...");
        // The sets need their size before the cache and the newsrc put marks into them.
        GrowSets();
        if (LoadFromCache()) {
            LoadNewsrcRanges();
            NormalizeSets();
            SyncFlagsFromSets();
            lists_.ThreadArticles(true, lists_.Threaded, false, lists_.FilterKind);
        }
        // Set even when the cache could not be loaded, so a later offline call goes straight to
        // threading.
        state_.FirstLoadDone = true;
        window_.Host().UpdateMenu();
    } else {
        {
            TArticleLists::TRowsChange change(lists_);
            // The list shows no rows before the threads behind them are freed, and the viewed
            // article is dropped because its record may go next.
            window_.Host().SetItemCount(0, false);
            lists_.FreeThreads();
            window_.viewedArticle_ = nullptr;
            window_.fetching_ = false;
            if (Reload && state_.Folder) {
                window_.Host().SetGauge("Loading headers...");
                // Announced before the records are freed, while they can still be looked at.
                window_.RecordsFreeing(nullptr);
                lists_.ClearArticles();
                state_.Folder->LoadIndex(lists_.Articles, lists_.Arena);
                // The list now equals the file, so there is nothing to write back.
                state_.Folder->Dirty = false;
            }
        }
        lists_.ThreadArticles(true, lists_.Threaded, false, fkNone);
    }
    if (!window_.onLoadedActions_.empty())
        window_.Host().RunAutoexecList(window_.onLoadedActions_);
    window_.Host().SetGauge("Ready");
}

bool THeaderDownload::LoadFromCache()
{
    // The scorer stays null when stored scores are to be kept; it has to live until LoadIndex
    // returns.
    std::unique_ptr<TSectionScorer> scorer;
    const bool rescore = Settings.ScoreStoredHeaders && window_.Host().EnableScoringChecked();
    if (rescore)
        scorer = std::make_unique<TSectionScorer>(state_.SelectedSections);
    return state_.CacheBox->LoadIndex(lists_.Articles, *state_.GroupCopy, state_.PresentSet, state_.ReadSet,
                                      state_.KeptSet, state_.KilledSet, rescore, scorer.get(), state_.LastNumber,
                                      lists_.Arena);
}

void THeaderDownload::NormalizeSets()
{
    // A kept number is neither read nor killed; a read one is not killed.
    state_.KeptSet.ForEachRun([&](int64_t a, int64_t b) {
        state_.ReadSet.ClearRange(a, b);
        state_.KilledSet.ClearRange(a, b);
    });
    // Runs after the kept pass, so a number that was kept, read and killed at once ends as kept
    // only.
    state_.ReadSet.ForEachRun([&](int64_t a, int64_t b) { state_.KilledSet.ClearRange(a, b); });
}

void THeaderDownload::SyncFlagsFromSets()
{
    // The cache's flags and the newsrc have been merged into the sets: the
    // articles show what a commit will write.
    const int64_t low = state_.GroupCopy->Low;
    // A bit's index is the number less Low: with Low at 1000, article 1005 is bit 5.
    for (auto& a : lists_.Articles) {
        const int64_t i = int64_t(a->Number) - low;
        a->SetRead(state_.ReadSet.Get(i));
        a->SetKept(state_.KeptSet.Get(i));
    }
}

bool THeaderDownload::LoadNewsrcRanges()
{
    const int32_t low = state_.GroupCopy->Low, high = state_.GroupCopy->High;
    std::string_view read = state_.GroupCopy->ReadRanges;
    std::string_view killed;
    // A range of "0" separates read from killed numbers in one string: "1-50,0,12-14" means 1-50
    // read and 12-14 killed. A string that begins with the separator, like "0,7-9", has killed
    // numbers only.
    if (read.size() > 2 && read.substr(0, 2) == "0,") {
        killed = read.substr(2);
        read = {};
    } else if (size_t mark = read.find(",0,"); mark != std::string_view::npos) {
        killed = read.substr(mark + 3);
        read = read.substr(0, mark);
    }
    // Everything is parsed into sets of its own first, so an error in any of the three strings
    // leaves the live sets untouched.
    TBitSet kept, kill, readBits;
    int64_t unread = 0;
    try {
        ParseRanges(state_.GroupCopy->KeptRanges, kept, low, high);
        ParseRanges(killed, kill, low, high);
        unread = ParseRanges(read, readBits, low, high);
    } catch (const EConvertError&) {
        // Marks that cannot be read are left as they are: nothing this
        // window does is written over them.
        Boxes().ShowWarning("The read marks of " + state_.GroupCopy->Name +
                            " cannot be read; they are kept unchanged and this window's marks "
                            "are not saved.");
        return false;
    }
    // Marks are added to what the sets already hold, so it does not matter whether the cache was
    // loaded before or after. Conflicts between the two are settled by NormalizeSets.
    kept.ForEachRun([&](int64_t a, int64_t b) { state_.KeptSet.SetRange(a, b); });
    kill.ForEachRun([&](int64_t a, int64_t b) { state_.KilledSet.SetRange(a, b); });
    readBits.ForEachRun([&](int64_t a, int64_t b) { state_.ReadSet.SetRange(a, b); });
    state_.GroupCopy->UnreadCount = int32_t(std::min<int64_t>(unread, INT32_MAX));
    NormalizeSets();
    // Stays unset after a parse error, which keeps a commit from writing over ranges that could
    // not be read.
    state_.NewsrcLoaded = true;
    return true;
}

// ---- the group's numbers

void THeaderDownload::GrowSets()
{
    // Computed in 64 bits, because the span of two 32-bit numbers plus one can overflow. Low 1 and
    // High 100 need 100 bits; an empty group needs none.
    const int64_t bits = int64_t(state_.GroupCopy->High) - state_.GroupCopy->Low + 1;
    if (state_.GroupCopy->Low < 0 || bits <= 0)
        return;
    for (TBitSet* s : {&state_.ReadSet, &state_.KeptSet, &state_.PresentSet, &state_.KilledSet})
        if (s->Size() < bits)
            s->SetSize(bits);
}

// Keeps the marks on their articles when Low falls. From 100 to 90 the shift is 10, and article
// 105 moves from bit 5 to bit 15. All four sets have to move together, before Low itself is
// changed.
void THeaderDownload::ShiftSets(int64_t By)
{
    for (TBitSet* s : {&state_.ReadSet, &state_.KeptSet, &state_.PresentSet, &state_.KilledSet})
        s->ShiftUp(By);
}

// An empty group may be reported with Last one below First, such as 501 and 500, and passes.
bool THeaderDownload::CheckGroupRange(const TNNTP& Conn) const
{
    // The sets keep runs, so a wide span is cheap; what they cannot hold
    // (or numbers that are no article numbers) is refused.
    if (Conn.First < 1 || Conn.Last < Conn.First - 1 || Conn.Count < 0)
        return false;
    // After the first load the sets cover the old and the new range together, so it is the union
    // that has to fit.
    const int64_t low = state_.FirstLoadDone ? std::min<int64_t>(state_.GroupCopy->Low, Conn.First) : Conn.First;
    const int64_t high = std::max<int64_t>(state_.FirstLoadDone ? state_.GroupCopy->High : 0, Conn.Last);
    return high - low + 1 <= TBitSet::kMaxSize;
}

// ---- runs

TMissingNumbers THeaderDownload::Missing() const
{
    const int32_t low = state_.GroupCopy->Low;
    // New headers: neither read nor present (a killed number's line would
    // be dropped, so it is not asked for either). Every other mode: neither
    // present nor killed.
    if (openMode_ == omNew)
        return TMissingNumbers(low, {&state_.ReadSet, &state_.PresentSet, &state_.KilledSet});
    return TMissingNumbers(low, {&state_.PresentSet, &state_.KilledSet});
}

// Moves First to the next missing number at or after it and sets Last to the end of that run. With
// numbers 100-120 present and High at 130, a First of 110 gives 121-130. Last is -1 when nothing
// is missing.
void THeaderDownload::AdvanceXover(int32_t& First, int32_t& Last) const
{
    const int64_t high = state_.GroupCopy->High;
    const int64_t from = std::max<int64_t>(First, state_.GroupCopy->Low);
    const TMissingNumbers missing = Missing();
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

bool THeaderDownload::NextRun(int32_t From, TOverviewRun& Run) const
{
    int32_t first = From, last = -1;
    AdvanceXover(first, last);
    if (last < 0)
        return false;
    // Runs with a small gap of numbers not wanted go as one command, up to
    // the longest run.
    const int64_t cap = int64_t(first) + std::max(LongestRun, 1) - 1;
    const TMissingNumbers missing = Missing();
    const int64_t high = state_.GroupCopy->High;
    int64_t end = std::min<int64_t>(last, cap);
    while (end < high && end < cap) {
        // Looks past at most kMergeGap unwanted numbers. Those inside the merged run are requested
        // too, and Wanted drops their lines on arrival.
        const int64_t next = missing.Next(end + 1, std::min<int64_t>(high, end + 1 + kMergeGap));
        if (next < 0 || next > cap)
            break;
        end = std::min<int64_t>(missing.RunEnd(next, high), cap);
    }
    Run = {first, int32_t(end)};
    return true;
}

// Joins neighbouring search hits, which have to be in ascending order: 5, 6, 6, 7, 9 gives 5-7 and
// leaves 9 for the next call. Hits below Low are thrown away, as they would get a negative bit
// index.
bool THeaderDownload::TakeXpatRun(TOverviewRun& Run)
{
    while (!xpatHits_.empty() && xpatHits_.front() < std::max(state_.GroupCopy->Low, 1))
        xpatHits_.pop_front();
    if (xpatHits_.empty())
        return false;
    Run.First = Run.Last = xpatHits_.front();
    xpatHits_.pop_front();
    // The test lets a repeated hit join the run, and the max keeps Last from moving back.
    while (!xpatHits_.empty() && xpatHits_.front() <= Run.Last + 1) {
        Run.Last = std::max(Run.Last, xpatHits_.front());
        xpatHits_.pop_front();
    }
    return true;
}

bool THeaderDownload::FindNextRun(TOverviewRun& Run)
{
    if (xoverEnded_)
        return false;
    bool found;
    if (openMode_ == omXpatHits) {
        found = TakeXpatRun(Run);
    } else {
        found = xoverNext_ >= 0 && xoverNext_ <= state_.GroupCopy->High && NextRun(xoverNext_, Run);
        // The next search starts behind the run. -1 stands for no further start, so that the
        // addition cannot overflow at the largest number.
        if (found)
            xoverNext_ = Run.Last < INT32_MAX ? Run.Last + 1 : -1;
    }
    // Once no run is found the download stays ended until XOverRanges, StartDownload or Dispose
    // clears the flag.
    if (!found)
        xoverEnded_ = true;
    return found;
}

bool THeaderDownload::Wanted(int32_t Number) const
{
    const TOverviewRun& run = receiving_;
    // A negative First means that no run is being received, and then each line is refused.
    if (run.First < 0 || Number < run.First || Number > run.Last)
        return false;
    // Search hits skip the test against the marks, so a killed article can still be brought in by
    // a search.
    return openMode_ == omXpatHits || Missing().IsMissing(Number);
}

void THeaderDownload::Dispose()
{
    shared_.Reset();
    overview_.Reset();
    receiving_ = {};
    xoverEnded_ = false;
    xoverNext_ = -1;
}

// ---- the header job

void THeaderDownload::XOverBegin(TNNTP& Conn)
{
    // The serial tells whether the slot still holds this same job. It is compared again after each
    // step that may run commands or a dialog, since the connection can have been released
    // meanwhile.
    const uint32_t serial = window_.Slots().SerialOf(&Conn);
    Conn.Job = njXover;
    if (!CheckGroupRange(Conn)) {
        const std::string msg = "The server's article numbers for " + state_.GroupCopy->Name + " (" +
                                std::to_string(Conn.First) + "-" + std::to_string(Conn.Last) +
                                ") cannot be used.";
        // The connection is released before the message box, so it is not held while the box is
        // open.
        CancelHeaderDownload(Conn);
        Boxes().ShowError(msg);
        return;
    }
    if (window_.origGroup_) {
        window_.origGroup_->Low = Conn.First;
        window_.origGroup_->High = Conn.Last;
        window_.origGroup_->TotalCount = Conn.Count;
    }
    // The first load takes Low from the server. Later Low can only fall, and the sets are shifted
    // by the old value before it changes; if the server's first number rises, Low stays, so
    // existing bit indexes remain right.
    if (!state_.FirstLoadDone) {
        state_.GroupCopy->Low = Conn.First;
    } else if (Conn.First < state_.GroupCopy->Low) {
        ShiftSets(int64_t(state_.GroupCopy->Low) - Conn.First);
        state_.GroupCopy->Low = Conn.First;
    }
    state_.GroupCopy->High = std::max(state_.GroupCopy->High, Conn.Last);
    state_.GroupCopy->TotalCount = Conn.Count;
    // Comes after Low and High are both final, and before marks are loaded into the sets.
    GrowSets();

    if (!state_.FirstLoadDone) {
        state_.FirstLoadDone = true;
        // Needs the group's range from above, because the ranges are parsed against Low and High.
        LoadNewsrcRanges();
        if (state_.CacheBox && state_.CacheBox->HasIndex()) {
            window_.Host().SetGauge("Loading headers...");
            if (LoadFromCache()) {
                NormalizeSets();
                SyncFlagsFromSets();
                if (!lists_.Articles.empty())
                    lists_.ThreadArticles(true, lists_.Threaded, false, lists_.FilterKind);
            }
            window_.Host().UpdateMenu();
            if (!window_.onLoadedActions_.empty())
                window_.Host().RunAutoexecList(window_.onLoadedActions_);
            window_.Host().SetGauge({});
            // The autoexec commands may have closed or reused the connection.
            if (!window_.Slots().Holds(&Conn, serial))
                return;
        }
        if (state_.GroupCopy->GetSubState() == gsSubscribed) {
            const TStorageMode mode = TStorageMode(state_.GroupCopy->GetStorageMode());
            // The stored mode is cast from the record, so values outside the three save modes are
            // ignored.
            if (mode >= smNothing && mode <= smBodies) {
                window_.SetStorage(mode);
                if (mode != smNothing && state_.CacheBox)
                    state_.CacheBox->PurgeDays = window_.props_->StorageExp;
            }
        }
        if (!window_.Slots().Holds(&Conn, serial))
            return;
    }

    switch (openMode_) {
    case omXpat:
        CancelHeaderDownload(Conn);
        window_.Host().ExecutePatternSearch();
        return;
    case omXpatHits: {
        if (xpatHits_.empty()) {
            CancelHeaderDownload(Conn);
            return;
        }
        // Only an estimate for the progress display: duplicate hits and hits below Low are counted
        // too.
        expected_ = int32_t(std::min<size_t>(xpatHits_.size(), INT32_MAX));
        StartDownload(Conn);
        return;
    }
    case omSpecial:
    case omSpecialAll:
        // The range dialog is modal: it is asked from the event loop, with
        // the connection waiting in the group.
        window_.Post([this, conn = &Conn, serial] {
            // Checked before and after the dialog, because the connection can be lost while the
            // event waits and while the dialog is open.
            if (!window_.Slots().Holds(conn, serial))
                return;
            if (openMode_ == omSpecial) {
                if (!ShowStatsForm(TStatsFormMode::AskRange)) {
                    if (window_.Slots().Holds(conn, serial))
                        CancelHeaderDownload(*conn);
                    return;
                }
            } else {
                ShowStatsForm(TStatsFormMode::AskRangeRecent);
            }
            if (window_.Slots().Holds(conn, serial))
                XOverRanges(*conn);
        });
        return;
    case omReload:
        // A reload is a range download from Low that leaves the read marks alone; it fetches each
        // number that is neither present nor killed.
        openMode_ = omRange;
        rangeMode_ = TRangeMode::LoadOnly;
        rangeStart_ = state_.GroupCopy->Low;
        break;
    default:
        break;
    }
    XOverRanges(Conn);
}

void THeaderDownload::XOverRanges(TNNTP& Conn)
{
    const uint32_t serial = window_.Slots().SerialOf(&Conn);
    runFirst_ = -1;
    const int32_t low = state_.GroupCopy->Low, high = state_.GroupCopy->High;
    if (openMode_ == omRange) {
        // High + 1 is a valid start and means that nothing is to be loaded. The max keeps the
        // upper bound from falling below the lower one, for which std::clamp would be undefined.
        rangeStart_ = std::clamp(rangeStart_, low, std::max(low, high == INT32_MAX ? high : high + 1));
        // With MarkOnly runFirst_ stays negative, and the method returns before the download part.
        if (rangeMode_ != TRangeMode::MarkOnly)
            runFirst_ = rangeStart_;
        if (rangeMode_ != TRangeMode::LoadOnly) {
            window_.BeginXPostBatch();
            window_.MarkThreadsBegin();
            for (auto& a : lists_.Articles)
                window_.MarkRead(a.get(), a->Number < rangeStart_, false);
            window_.MarkThreadsEnd();
            window_.EndXPostBatch();
            window_.Host().ShowStats();
            window_.Host().RedrawRows(0, int32_t(std::min<size_t>(lists_.Rows.size(), INT32_MAX)) - 1);
            // Marks the numbers that have no article in the list as well: Low 100 and a start at
            // 150 set bits 0 to 49.
            if (rangeStart_ > low)
                state_.ReadSet.SetRange(0, int64_t(rangeStart_) - 1 - low);
            if (!window_.Slots().Holds(&Conn, serial))
                return;
        }
        if (rangeStart_ <= high) {
            const int64_t a = int64_t(rangeStart_) - low, b = int64_t(high) - low;
            if (rangeMode_ != TRangeMode::LoadOnly) {
                // Each number's read mark becomes its killed mark.
                state_.ReadSet.ClearRange(a, b);
                state_.KilledSet.ForEachRun([&](int64_t x, int64_t y) {
                    if (y >= a && x <= b)
                        state_.ReadSet.SetRange(std::max(x, a), std::min(y, b));
                });
            }
            // An estimate until the lines arrive: the numbers from the start on, less those
            // already present. 500 numbers with 200 present give 300. FinishHeaderDownload
            // replaces it with the counted figure.
            state_.GroupCopy->UnreadCount =
                int32_t(std::min<int64_t>(b - a + 1 - state_.PresentSet.CountRange(a, b), INT32_MAX));
        } else {
            state_.GroupCopy->UnreadCount = 0;
        }
        if (rangeMode_ == TRangeMode::MarkOnly) {
            CancelHeaderDownload(Conn);
            return;
        }
    } else {
        // Whatever mode brought the job here, without a chosen range it becomes a download of new
        // headers.
        openMode_ = omNew;
    }

    if (runFirst_ < 0)
        runFirst_ = state_.LastNumber >= 0 ? state_.LastNumber : low;
    xoverNext_ = runFirst_;
    xoverEnded_ = false;
    TOverviewRun first;
    if (runFirst_ > high || !FindNextRun(first)) {
        runLast_ = -1;
        CancelHeaderDownload(Conn);
        NoNewArticles();
        return;
    }
    // The count of the whole download: every missing number from here on.
    const int64_t missing = Missing().Count(first.First, high);
    // The server's article count is the upper limit, because a range can have holes: 5000 missing
    // numbers in a group of 3200 articles give 3200.
    expected_ = int32_t(std::min<int64_t>(missing, std::max(state_.GroupCopy->TotalCount, 0)));
    // FindNextRun has already moved past this run, so it is kept here for StartDownload to send.
    xoverPending_ = first;
    StartDownload(Conn);
}

void THeaderDownload::NoNewArticles()
{
    // Only a window without articles offers to close. The question is posted, so the box opens
    // from the event loop after the current job has returned.
    if (lists_.Articles.empty()) {
        window_.Post([this] {
            const int answer = Boxes().MessageDlg("No new article found. Close window?",
                                                  TMsgDlgType::Confirmation, mbYesNoCancel);
            if (answer == mrYes) {
                window_.leaveAction_ = laCatchUp;
                window_.Host().CloseWindow();
            }
        });
        return;
    }
    if (!lists_.Rows.empty() && !lists_.ThreadedOnce)
        lists_.ThreadArticles(true, lists_.Threaded, false, lists_.FilterKind);
    window_.Host().SetGauge("No new articles.");
}

void THeaderDownload::StartDownload(TNNTP& Conn)
{
    TOverviewRun run;
    if (openMode_ == omXpatHits) {
        // A search does not pass through XOverRanges, so its end flag is cleared and its first run
        // is picked here.
        xoverEnded_ = false;
        if (!FindNextRun(run)) {
            CancelHeaderDownload(Conn);
            return;
        }
    } else {
        run = xoverPending_;
    }
    if (state_.GroupCopy->TotalCount < state_.GroupCopy->UnreadCount)
        state_.GroupCopy->UnreadCount = state_.GroupCopy->TotalCount;
    received_ = 0;
    // The reserve is held to 4194304 entries, so a huge count from the server does not claim
    // memory in advance.
    const size_t room = size_t(std::min<int64_t>(expected_, kMaxReserve));
    lists_.Articles.reserve(lists_.Articles.size() + room);
    lists_.TopLevel.reserve(lists_.TopLevel.size() + room);
    lists_.Rows.reserve(lists_.Rows.size() + room);
    window_.Host().ShowStats();
    replyToMeSeen_ = false;
    state_.SelectedSections.BeginRun();
    // The options are read once per download, so that all its lines are judged alike even if a
    // menu item is toggled meanwhile.
    runOptions_ = ReadRunOptions();
    // FinishHeaderDownload and CancelHeaderDownload switch them on again.
    window_.EnableServerActions(false);
    Conn.Job = njXover;
    overview_.Send(Conn, run);
}

void THeaderDownload::ShowXoverProgress(TNNTP& Conn, const TOverviewRun& Run)
{
    Conn.Progress.Position = received_;
    Conn.Progress.Max = expected_;
    Conn.Progress.Text = XoverText(Run.First, Run.Last);
    window_.Slots().ShowProgress(Conn);
}

void THeaderDownload::RequestNextXover(TNNTP& Conn)
{
    overview_.SendNext(Conn);
}

void THeaderDownload::XoverRunDone(const TOverviewRun& Run)
{
    if (openMode_ == omXpatHits)
        return;
    // The numbers the server had no line for: present and killed, so that
    // they are neither asked for again nor shown unread.
    const int64_t low = state_.GroupCopy->Low;
    // The runs are collected before any bit is set, because marking changes the sets that Missing
    // reads. If 100-109 was asked for and no lines came for 103 and 104, the one pair 103-104 is
    // collected.
    std::vector<std::pair<int64_t, int64_t>> gone;
    Missing().ForEachRun(Run.First, Run.Last, [&](int64_t a, int64_t b) { gone.emplace_back(a, b); });
    for (auto [a, b] : gone) {
        state_.PresentSet.SetRange(a - low, b - low);
        state_.KilledSet.SetRange(a - low, b - low);
    }
}



void THeaderDownload::DataArrived(TNNTP& Conn)
{
    // OverviewChunkTaken compares against this, so the list's row count is updated once per chunk
    // and not once per line.
    rowsBefore_ = lists_.Rows.size();
    overview_.DataArrived(Conn);
}

// ---- what the pipeline reports

bool THeaderDownload::NextOverviewRun(TOverviewRun& Run)
{
    return FindNextRun(Run);
}

void THeaderDownload::OverviewRunStarted(TNNTP& Conn, const TOverviewRun& Run)
{
    // From here on Wanted accepts lines with numbers in this run.
    receiving_ = Run;
    runFirst_ = Run.First;
    runLast_ = Run.Last;
    ShowXoverProgress(Conn, Run);
}

void THeaderDownload::OverviewLine(TNNTP& Conn, std::string_view Line)
{
    if (ParseOverviewLine(Line) && received_ % 32 == 0)
        ShowReceived(&Conn);
}

void THeaderDownload::OverviewRunDone(TNNTP& Conn, const TOverviewRun& Run, int32_t Code)
{
    // Cleared first, so a stray line after the run is refused.
    receiving_ = {};
    XoverRunDone(Run);
}

void THeaderDownload::OverviewChunkTaken(TNNTP& Conn)
{
    if (lists_.Rows.size() != rowsBefore_) {
        // The first rows of an empty list can change which commands apply.
        if (rowsBefore_ == 0)
            window_.Host().UpdateMenu();
        window_.Host().SetItemCount(int32_t(std::min<size_t>(lists_.Rows.size(), INT32_MAX)), true);
    }
    rowsBefore_ = lists_.Rows.size();
}

void THeaderDownload::OverviewFinished(TNNTP& Conn)
{
    FinishHeaderDownload(Conn);
}

void THeaderDownload::OverviewFailed(TNNTP& Conn, const std::string& Message)
{
    // The socket is given back before the error box opens.
    window_.Slots().ReleaseSocket(&Conn, true, false, false);
    Boxes().ShowError(Message);
}

void THeaderDownload::FinishHeaderDownload(TNNTP& Conn)
{
    if (replyToMeSeen_)
        PlaySoundAsync(Settings.GotReplySound);
    window_.EnableServerActions(true);
    // The index is saved before the threading starts in the background, while the list is not
    // being worked on.
    if (state_.CacheBox && !state_.CacheBox->SaveNothing) {
        window_.Host().SetGauge("Saving headers...");
        state_.CacheBox->SaveIndex(lists_.Articles, true);
    }
    // A later plain load then asks for new headers only, whatever mode this download had.
    openMode_ = omNew;
    state_.GroupCopy->UnreadCount = lists_.AllStats.UnreadCount;
    window_.Slots().JobSucceeded();
    window_.Slots().ReleaseSocket(&Conn, false, true, false);
    // A large group is threaded beside the event loop; the window's
    // commands wait for it.
    lists_.ThreadArticlesInBackground(true, lists_.Threaded, true, lists_.FilterKind, [this] {
        if (!window_.onLoadedActions_.empty())
            window_.Host().RunAutoexecList(window_.onLoadedActions_);
        window_.Host().SetGauge("Ready");
    });
}

// Gives the connection back without saving or threading. It also serves ordinary ends, such as an
// empty search or MarkOnly.
void THeaderDownload::CancelHeaderDownload(TNNTP& Conn)
{
    openMode_ = omNew;
    window_.EnableServerActions(true);
    window_.Host().SetGauge({});
    window_.Slots().ReleaseSocket(&Conn, false, true, false);
}

// ---- commands

bool THeaderDownload::ShowStatsForm(TStatsFormMode Mode)
{
    const int32_t low = state_.GroupCopy->Low, high = state_.GroupCopy->High;
    int32_t firstUnread = low;
    if (high >= low) {
        // The first clear bit is the first unread number: with Low 100 and bits 0 to 4 set it is
        // 105. When all are read, the position is High.
        const int64_t clear = state_.ReadSet.NextClear(0);
        const int64_t at = clear < 0 ? int64_t(high) : std::min<int64_t>(int64_t(low) + clear, high);
        firstUnread = int32_t(at);
    }
    TStatsFormData d;
    d.Min = low;
    d.Max = high;
    d.Estimate = state_.GroupCopy->TotalCount;
    // The recent mode proposes the newest 10000 numbers: High 25000 gives 15001. In a small group
    // this falls below Low; XOverRanges clamps the start that comes back.
    d.Position = Mode == TStatsFormMode::AskRangeRecent ? high - 9999 : firstUnread;
    // Writes five strings, so out has to have room for them. The killed count belongs to the
    // download and is the same in both columns.
    auto figures = [&](const TListStats& s, std::string* out) {
        out[0] = std::to_string(killedCount_);
        out[1] = std::to_string(s.Count);
        out[2] = std::to_string(s.UnreadCount);
        out[3] = std::to_string(s.SetCount);
        if (s.SetCount <= 0) {
            out[4] = "0";
        } else {
            // 3 complete sets of 8 read "3 (37.5%)". The branch above avoids dividing by zero.
            char text[48];
            std::snprintf(text, sizeof text, "%d (%.1f%%)", s.CompleteSets,
                          double(s.CompleteSets) * 100.0 / s.SetCount);
            out[4] = text;
        }
    };
    figures(lists_.AllStats, d.AllFigures);
    figures(lists_.FilterStats, d.FilterFigures);
    if (Mode != TStatsFormMode::Statistics) {
        d.Caption = "Set number of headers to download";
        d.Option = rangeMode_;
    } else {
        d.Caption = "Statistics";
        d.Option = TRangeMode::None;
    }
    const bool ok = window_.Host().RunStatsForm(d);
    rangeStart_ = d.Position;
    bool result = false;
    // Only a confirmed dialog with an option chosen leads to a range download; otherwise the mode
    // falls back to new headers.
    if (ok && d.Option != TRangeMode::None) {
        rangeMode_ = d.Option;
        openMode_ = omRange;
        result = true;
    } else {
        openMode_ = omNew;
    }
    // From the statistics there is no waiting connection, so a load is started here. The other
    // modes are asked from XOverBegin, which goes on with its own connection.
    if (Mode == TStatsFormMode::Statistics && openMode_ == omRange)
        LoadHeaders(true);
    return result;
}

void THeaderDownload::acaRefreshExecute(bool Special, bool FromPatternSearch)
{
    // Special wins when both flags are set.
    openMode_ = Special ? omSpecial : FromPatternSearch ? omXpatHits : omNew;
    LoadHeaders(true);
}

// ---- overview lines

TRunOptions THeaderDownload::ReadRunOptions() const
{
    TRunOptions o;
    o.Scoring = window_.Host().EnableScoringChecked();
    o.HardKill = window_.Host().HardKillChecked();
    o.ReplyNotify = Settings.ReplyNotify;
    o.MaxXPostKill = Settings.MaxXPostKill;
    return o;
}

std::string_view THeaderDownload::ParseXOVER(std::string_view Text, bool& Eof, const TRunOptions& Options)
{
    runOptions_ = Options;
    Eof = false;
    std::string_view line;
    for (;;) {
        switch (NextDataLine(Text, line)) {
        case TDataLine::More:
            // The caller has to put the returned rest in front of the next chunk.
            return Text; // a partial line waits for the next chunk
        case TDataLine::End:
            Eof = true;
            return Text;
        case TDataLine::Line:
            if (ParseOverviewLine(line) && received_ % 32 == 0)
                ShowReceived(nullptr);
            break;
        }
    }
}

// Sets the accepted range without sending a command; without a range Wanted would refuse the lines
// that ParseXOVER reads.
void THeaderDownload::SetReceivingRun(int32_t First, int32_t Last)
{
    receiving_ = {First, Last};
    runFirst_ = First;
    runLast_ = Last;
}

void THeaderDownload::ShowReceived(TNNTP* Conn)
{
    char text[64];
    // Received, expected and killed: "640/5000 -12".
    std::snprintf(text, sizeof text, "%d/%d -%d", received_, expected_, killedCount_);
    window_.Host().ShowPanel1(text);
    if (Conn) {
        Conn->Progress.Position = received_;
        window_.Slots().ShowProgress(*Conn);
    }
}

// True means that the line was counted, also when the article was then hard-killed; false means it
// was dropped and changed no count.
bool THeaderDownload::ParseOverviewLine(std::string_view Line)
{
    TOverviewLine f;
    SplitOverviewLine(Line, f);
    int32_t number = 0;
    if (!ParseOverviewNumber(f.Fields[ofNumber], number) || number < 1)
        return false;
    // Only numbers of the run asked for: anything else the server sends
    // is not ours to record.
    if (!Wanted(number))
        return false;
    const bool xpat = openMode_ == omXpatHits;
    const int64_t index = int64_t(number) - state_.GroupCopy->Low;
    // A search hit does not raise LastNumber, because the next download of new headers starts
    // there and would pass over the numbers between. If nothing was seen yet, it is set to Low.
    if (!xpat && number > state_.LastNumber)
        state_.LastNumber = number;
    else if (state_.LastNumber < 0)
        state_.LastNumber = state_.GroupCopy->Low;
    // A present number would get a second record. Killed ones are let through for a search.
    if (state_.PresentSet.Get(index) || (!xpat && state_.KilledSet.Get(index)))
        return false;

    subject_.assign(f.Fields[ofSubject]);
    if (HasEncodedWord(subject_))
        DecodeEncodedWords(subject_);
    from_.assign(f.Fields[ofFrom]);
    if (HasEncodedWord(from_))
        DecodeEncodedWords(from_);
    // The address is split after decoding, so the plonker and the scorer see readable names.
    ParseAddress(from_, fromName_, fromAddress_);

    int32_t score = 0;
    bool forceTop = false;
    if (window_.plonker_ && window_.plonker_->IsPlonked(fromName_, fromAddress_))
        score = kKilledScore;

    const std::string_view messageId = f.Fields[ofMessageId];
    const std::string_view references = f.Fields[ofReferences];
    // Only undecided and unread articles are looked at, so a plonked poster's reply raises no
    // notification.
    if (!references.empty() && EffectiveOf(score, forceTop) == 0 && runOptions_.ReplyNotify != 0 &&
        !state_.ReadSet.Get(index)) {
        std::string_view token;
        if (IsReplyToOwnPost(references, messageId, token) &&
            ReplyNotifies(references, token, runOptions_.ReplyNotify)) {
            forceTop = true;
            replyToMeSeen_ = true;
        }
    }
    // Also fills others_ with the newsgroups for the record. The killed score does not beat a
    // forced top, so a reply to an own post survives the cross-post limit.
    if (ReadXref(f.Fields[ofXref], state_.GroupCopy->Name, runOptions_.MaxXPostKill, others_))
        score = kKilledScore;

    int32_t lines = 100, bytes = 1000;
    // The default is set again because a failed parse may have changed the variable.
    if (!ParseOverviewNumber(f.Fields[ofLines], lines))
        lines = 100;
    if (!ParseOverviewNumber(f.Fields[ofBytes], bytes))
        bytes = 1000;

    // Counted before the kill decision, so the progress includes killed lines.
    ++received_;
    ++receivedTotal_;
    // LastReference works on the view it is given, so a copy is passed and references stays whole
    // for StoreIds.
    std::string_view refsCut = references;
    LastReference(refsCut);
    if (xpat) {
        // A hit is shown as unread even if it had been read.
        state_.ReadSet.Clear(index);
        if (!window_.reconstructOrigin_)
            score = lists_.XpatScore;
    } else {
        // Scoring is skipped once a rule above has decided, so the score file cannot undo a plonk
        // or a forced top.
        if (EffectiveOf(score, forceTop) == 0 && runOptions_.Scoring && state_.SelectedSections.Count()) {
            TScoreFields sf;
            sf.Subject = subject_;
            sf.FromName = fromName_;
            sf.FromAddress = fromAddress_;
            sf.MessageId = messageId;
            sf.References = refsCut;
            sf.XRef = others_;
            sf.Lines = lines;
            score = GetScore(state_.SelectedSections, sf);
        }
        if (runOptions_.HardKill && EffectiveOf(score, forceTop) <= kKilledScore) {
            // The killed bit is all that remains of the article, and it keeps later downloads from
            // asking for the number again.
            state_.KilledSet.Set(index);
            ++killedCount_;
            return true;
        }
    }

    // The date: GMT plus the local offset that holds then (looked up once
    // per hour of dates).
    TDateTime date = ParseArticleDate(f.Fields[ofDate]);
    // 0 stands for a date that could not be read and stays 0, without an offset.
    if (date != 0) {
        // The whole hour is the key of the one-entry cache: 45000.52 and 45000.53 both give hour
        // 1080012, so the second needs no lookup. A value that is not finite must not be cast to
        // an integer, hence the check.
        const double hours = std::floor(date * 24.0);
        const int64_t hour = std::isfinite(hours) ? int64_t(hours) : 0;
        if (hour != offsetHour_) {
            offsetHour_ = hour;
            offsetDays_ = LocalOffsetDays(date);
        }
        date += offsetDays_;
    }

    auto owned = lists_.NewArticle();
    TArticle* a = owned.get();
    a->Number = number;
    // Posters and subjects come again and again: their bytes are shared.
    const TArenaPtr& arena = a->Arena();
    a->SetSubject(shared_.Share(arena, subject_));
    a->SetFromName(shared_.Share(arena, fromName_));
    a->SetFromAddress(shared_.Share(arena, fromAddress_));
    a->Date = date;
    StoreIds(*a, arena, messageId, references);
    // An article that names itself as its parent would become its own child in the thread tree.
    // The check needs the IDs that StoreIds has just set.
    if (!a->ParentId().empty() && a->ParentId() == a->MessageId())
        a->SetParentId({});
    a->Bytes = bytes;
    a->Lines = lines;
    a->SetNewsgroups(others_);
    a->SetScore(score);
    if (forceTop)
        a->SetFlag(afForceTop, true);
    state_.PresentSet.Set(index);
    // Marks can exist before the record does, for instance from the newsrc, so the flags come from
    // the sets.
    a->SetKept(state_.KeptSet.Get(index));
    a->SetRead(state_.ReadSet.Get(index));
    // Ownership passes to the lists here, after the record is complete.
    lists_.AddArrived(std::move(owned));
    if (state_.CacheBox)
        state_.CacheBox->Dirty = true;
    return true;
}

// References as SetArticleReferences keeps them, and the Message-ID. The
// replies to one article share their References, and a reply's References
// are its parent's followed by the parent's Message-ID: so an article's
// References and Message-ID are stored as one string, and a later article
// whose References are the same bytes as either the whole or its first
// part takes them from there.
void THeaderDownload::StoreIds(TArticle& A, const TArenaPtr& Arena, std::string_view MessageId,
                               std::string_view References)
{
    if (!Arena) {
        A.SetMessageId(MessageId);
        SetArticleReferences(A, References);
        return;
    }
    std::string_view refs = References;
    const std::string_view parent = LastReference(refs);
    // Without references there is nothing to share, and the parent stays unset.
    if (refs.empty()) {
        A.SetMessageId(MessageId);
        return;
    }
    // If "<a@x> <b@x>" was stored for article b, a reply to b has exactly these references and
    // finds the whole; another reply to a has "<a@x>" and finds the first part.
    std::string_view stored = shared_.Find(Arena, refs);
    if (!stored.empty()) {
        A.SetReferences(stored);
        A.SetMessageId(MessageId);
    } else {
        refsAndId_.assign(refs);
        refsAndId_ += ' ';
        refsAndId_ += MessageId;
        const std::string_view both = shared_.Share(Arena, refsAndId_);
        A.SetReferences(both.substr(0, refs.size()));
        // The one added is the space between the references and the ID.
        A.SetMessageId(both.substr(refs.size() + 1));
        stored = A.References();
        // Share has remembered only the whole string; the first part is entered separately, so
        // that siblings find it.
        shared_.Remember(stored);
    }
    // Both strings have the same bytes, so the parent's offset in the line holds in the stored
    // copy. The view has to point there, because the line's buffer does not last as long as the
    // record.
    if (!parent.empty())
        A.SetParentId(stored.substr(size_t(parent.data() - refs.data()), parent.size()));
}

bool THeaderDownload::IsReplyToOwnPost(std::string_view References, std::string_view MessageId,
                                            std::string_view& Token) const
{
    // The token must be in the references but not in the article's own Message-ID, so a follow-up
    // by the same identity is no reply to it. An empty token would be found in any string and is
    // refused.
    auto matches = [&](const TID& id) {
        const std::string& t = id.IDToken;
        return !t.empty() && References.find(t) != std::string_view::npos &&
               MessageId.find(t) == std::string_view::npos;
    };
    // The group's own identity comes before the list. Token refers to the identity's string and is
    // valid only while that string is unchanged.
    if (matches(state_.Identity)) {
        Token = state_.Identity.IDToken;
        return true;
    }
    for (const auto& entry : IDList)
        if (entry.second && matches(*entry.second)) {
            Token = entry.second->IDToken;
            return true;
        }
    return false;
}


