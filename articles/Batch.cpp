/*
 * Works through a queue of articles one at a time, to decode, save, store, move, copy, send or
 * cancel them. StartBatch leads to NextInBatch, which handles local articles itself or asks the
 * host for a connection; that comes back through BatchJob, its data through BatchData, and
 * Batch1Done finishes the article and posts NextInBatch again. An article's QueuePos mirrors its
 * index in Queue and is -1 outside it, so every change of the queue renumbers. CurrentArticle has
 * left the queue but is not finished; KillBatch puts it back, while EndRun closes a run whose
 * queue is empty or that was told to stop after a file.
 */
#include "articles/Batch.h"

#include "articles/CancelMessage.h"
#include "articles/Multipart.h"
#include "articles/SaveNames.h"
#include "model/BufStream.h"
#include "model/MailboxFormat.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "net/NNTP.h"
#include "platform/TickCount.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The link itself is looked at, not its target, so a dangling link counts as existing. An empty
// path does not exist.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

// Closes an output without the part-done event: a broken or finished
// article's output, not a decoded file.
void CloseStream(std::unique_ptr<TStream>& out)
{
    // The stream is moved out first, so the caller's pointer is null even when closing fails. A
    // memory stream needs no Close and is just freed here.
    std::unique_ptr<TStream> s = std::move(out);
    if (!s)
        return;
    try {
        if (auto* part = dynamic_cast<TPartFile*>(s.get()))
            part->Close();
        else if (auto* file = dynamic_cast<TFileStream*>(s.get()))
            file->Close();
    } catch (const EFileError&) {
        // The file is left as far as it got; the run reports its own end.
    }
}

std::string Plural(int32_t n, const char* word)
{
    return std::to_string(n) + " " + word;
}

} // namespace

// An article outside a thread stands as a set of one, so callers need no case for it.
std::vector<TArticle*> IBatchHost::ThreadOf(TArticle& A)
{
    if (A.Thread)
        return A.Thread->Articles;
    return {&A};
}

int64_t IBatchHost::Now()
{
    return TickCount();
}

TBatch::TBatch(IBatchHost& Host) : TMime(false), host_(Host)
{
    DecodeTo = dtFiles;
    OverwriteMode = uint8_t(Settings.DecodeOpt == 1 ? 1 : 2);
    UseSmartDecode = Settings.UseSmartDecode;
    StateDir = TempDir;
    // Decoding counts files here, not articles in Batch1Done: a file spread over five articles
    // adds 1 to Finished. CloseStream does not raise this event, so a broken output is not counted
    // or launched.
    OnPartDone = [this](TMime&, TMimeEvent Code) {
        if (Code != mvPartClosed)
            return;
        ++Finished;
        if (LaunchDecoded && !PartName.empty())
            host_.LaunchFile(PartName);
    };
}

// The queued articles are the window's and may be gone already: their
// positions are left alone.
TBatch::~TBatch()
{
    // The handler is taken off first, so that closing the output cannot call back into an object
    // being destroyed.
    OnPartDone = nullptr;
    CloseStream(Out);
}

// ---- the queue

void TBatch::Append(TArticle* A)
{
    // A position of 0 or more means already queued, so adding an article twice changes nothing.
    if (!A || A->QueuePos >= 0)
        return;
    A->QueuePos = int32_t(Queue.size());
    Queue.push_back(A);
    ++Count;
}

void TBatch::InsertAt(int32_t Index, TArticle* A)
{
    if (!A || A->QueuePos >= 0)
        return;
    // An index out of range means the end. Articles from the insertion point on are renumbered, as
    // Remove relies on QueuePos.
    if (Index < 0 || Index > QueueLength())
        Index = QueueLength();
    Queue.insert(Queue.begin() + Index, A);
    for (size_t i = size_t(Index); i < Queue.size(); ++i)
        Queue[i]->QueuePos = int32_t(i);
    // Count is the total shown in "2 of 5", with the articles already taken, so queueing during a
    // run raises it.
    ++Count;
}

bool TBatch::Remove(TArticle* A)
{
    // The slot must point back to this article; a stale position would otherwise take out a
    // different one.
    if (!A || A->QueuePos < 0 || A->QueuePos >= QueueLength() || Queue[size_t(A->QueuePos)] != A)
        return false;
    const size_t at = size_t(A->QueuePos);
    Queue.erase(Queue.begin() + long(at));
    A->QueuePos = -1;
    for (size_t i = at; i < Queue.size(); ++i)
        Queue[i]->QueuePos = int32_t(i);
    if (Count > 0)
        --Count;
    return true;
}

// CurrentArticle is not in the queue and stays as it is. The result tells whether there was
// anything to clear.
bool TBatch::Clear()
{
    const bool had = !Queue.empty();
    for (TArticle* a : Queue)
        a->QueuePos = -1;
    Queue.clear();
    Done = 0;
    Count = 0;
    Changed();
    return had;
}

// Queues an article, or a thread's members in their order, at Index; members already queued keep
// their places.
void TBatch::EnqueueNode(int32_t Index, TNode* Node, bool MultiPartThreading)
{
    if (Index < 0 || Index >= QueueLength())
        Index = QueueLength();
    if (auto* a = dynamic_cast<TArticle*>(Node)) {
        InsertAt(Index, a);
        return;
    }
    auto* t = dynamic_cast<TAThread*>(Node);
    if (!t)
        return;
    int32_t prev = -1;
    bool first = true;
    for (TArticle* m : t->Articles) {
        // With multipart threading a repeated part is left out: parts 1, 2, 2, 3 queue as 1, 2, 3.
        // Negative part numbers are not compared, so articles without a part are not taken for
        // twins.
        const bool twin = MultiPartThreading && !first && m->PartNumber >= 0 && m->PartNumber == prev;
        prev = m->PartNumber;
        first = false;
        if (twin || m->QueuePos >= 0)
            continue;
        // Index moves on only after an insertion, so the new members stand together without gaps.
        InsertAt(Index++, m);
    }
}

void TBatch::EnqueueAt(int32_t Index, TNode* Node, bool MultiPartThreading)
{
    // EnqueueNode gets the index by value, so it is corrected here as well; the repaint below must
    // start at the real position.
    if (Index < 0 || Index >= QueueLength())
        Index = QueueLength();
    EnqueueNode(Index, Node, MultiPartThreading);
    host_.RefreshQueueFrom(Index);
    Changed();
}

bool TBatch::Dequeue(TNode* Node)
{
    bool removed = false;
    if (auto* a = dynamic_cast<TArticle*>(Node)) {
        removed = Remove(a);
        if (removed)
            host_.RefreshArticle(*a);
    } else if (auto* t = dynamic_cast<TAThread*>(Node)) {
        for (TArticle* m : t->Articles)
            if (Remove(m)) {
                removed = true;
                host_.RefreshArticle(*m);
            }
    }
    host_.RefreshQueueFrom(0);
    Changed();
    return removed;
}

void TBatch::QueueAll(const std::vector<TNode*>& TopLevel)
{
    // Append refuses an article whose QueuePos is 0 or more, so the old positions must go before
    // the new queue is built.
    for (TArticle* a : Queue)
        a->QueuePos = -1;
    Queue.clear();
    Done = 0;
    Count = 0;
    for (TNode* n : TopLevel) {
        if (auto* t = dynamic_cast<TAThread*>(n)) {
            for (TArticle* m : t->Articles)
                Append(m);
        } else if (auto* a = dynamic_cast<TArticle*>(n)) {
            Append(a);
        }
    }
    host_.RefreshQueueFrom(0);
    Changed();
}

// Builds the queue anew from the positions the given articles carry. The old pointers are dropped
// without being followed, so the records behind them may be gone already.
void TBatch::Rebuild(const std::vector<TArticle*>& Articles)
{
    Queue.clear();
    Done = 0;
    for (TArticle* a : Articles)
        if (a && a->QueuePos >= 0)
            Queue.push_back(a);
    std::stable_sort(Queue.begin(), Queue.end(),
                     [](const TArticle* x, const TArticle* y) { return x->QueuePos < y->QueuePos; });
    // Closes the gaps left by articles that did not come back: positions 0, 3 and 7 become 0, 1
    // and 2.
    for (size_t i = 0; i < Queue.size(); ++i)
        Queue[i]->QueuePos = int32_t(i);
    Count = QueueLength();
    Changed();
}

void TBatch::ToggleSelected(const std::vector<TSelectedRow>& Rows, bool MultiPartThreading)
{
    for (const TSelectedRow& r : Rows) {
        if (auto* t = dynamic_cast<TAThread*>(r.Node)) {
            // An expanded thread with member rows selected: the members
            // count by themselves.
            if (t->Expanded && r.MemberRowsSelected)
                continue;
            // A thread with even one queued member is emptied; the next toggle then queues it
            // whole.
            bool any = false;
            for (TArticle* m : t->Articles)
                any = any || m->QueuePos >= 0;
            if (any) {
                for (TArticle* m : t->Articles)
                    Remove(m);
            } else {
                EnqueueNode(QueueLength(), t, MultiPartThreading);
            }
        } else if (auto* a = dynamic_cast<TArticle*>(r.Node)) {
            if (a->QueuePos >= 0)
                Remove(a);
            else
                Append(a);
        }
    }
    host_.RefreshQueueFrom(0);
    Changed();
}

bool TBatch::IsQueuedNode(const TNode* Node)
{
    return Node && Node->IsQueued();
}

void TBatch::SetQueued(TNode* Node, bool Queued, bool MultiPartThreading)
{
    // A thread goes on even when its state seems to match, since it may be queued in part. A null
    // node counts as not queued, so it cannot reach the cast below.
    if (IsQueuedNode(Node) == Queued && !dynamic_cast<TAThread*>(Node))
        return;
    if (Queued) {
        EnqueueNode(QueueLength(), Node, MultiPartThreading);
    } else if (auto* t = dynamic_cast<TAThread*>(Node)) {
        for (TArticle* m : t->Articles)
            Remove(m);
    } else {
        Remove(static_cast<TArticle*>(Node));
    }
    host_.RefreshQueueFrom(0);
    Changed();
}

int64_t TBatch::QueueBytes() const
{
    int64_t n = 0;
    for (const TArticle* a : Queue)
        n += a->Bytes;
    return n;
}

void TBatch::Changed()
{
    // The current article has left the queue but its bytes are still to come, so they are added to
    // the queue's.
    BytesLeft = double((CurrentArticle ? CurrentArticle->Bytes : 0) + QueueBytes());
    if (OnChange)
        OnChange(*this);
    host_.QueueChanged();
}

// ---- texts

std::string TBatch::EndMessage() const
{
    // Reads Mode, Finished and MissingSubjects, so it must be called before they are reset. A send
    // run may give: 2 sent. Nothing to send in: "A", "B".
    const char* word = "";
    switch (Mode) {
    case bmDecode:
        word = "files decoded";
        break;
    case bmSaveEach:
    case bmSaveAll:
        word = "saved";
        break;
    case bmStore:
        word = "stored";
        break;
    case bmTransfer:
        word = "transferred";
        break;
    case bmCopy:
        word = "copied";
        break;
    case bmSend:
        word = "sent";
        break;
    case bmCancel:
        word = "cancel requests sent";
        break;
    case bmIdle:
        break;
    }
    std::string text = Plural(Finished, word) + ".";
    if (Mode == bmSend && !MissingSubjects.empty()) {
        text += " Nothing to send in:";
        for (size_t i = 0; i < MissingSubjects.size(); ++i)
            text += (i ? ", \"" : " \"") + MissingSubjects[i] + "\"";
        text += ".";
    }
    return text;
}

std::string TBatch::ProgressText(std::string_view Verb) const
{
    // Verb is a stem without its ending: "Decod" gives "Decoding 2 of 5".
    return std::string(Verb) + "ing " + std::to_string(Done) + " of " + std::to_string(Count);
}

// Done is the bytes of finished articles plus what the connection has received. With 3072 KB done
// and 1024 KB left after 3 seconds, the rate is 1024 KB/s and the rest takes 0:01.
std::string TBatch::ShowTransferStats(int64_t NowMs) const
{
    if (!StatsRunning || Mode == bmIdle)
        return {};
    const double secs = double(NowMs - StartTick) / 1000.0;
    double done = BytesDone;
    if (Connection)
        done += double(Connection->BytesReceived);
    // More bytes may arrive than the articles were listed with, so the rest is held at 0.
    const double left = std::max(0.0, BytesDone + BytesLeft - done);
    char text[160];
    // Under a second, or with nothing received, there is no usable rate, and the division below
    // would fail.
    if (secs < 1 || done <= 0) {
        std::snprintf(text, sizeof text, "%d of %d: %.0f KB left", Done, Count, left / 1024.0);
        return text;
    }
    const double rate = done / secs;
    const long rest = long(left / rate + 0.5);
    std::snprintf(text, sizeof text, "%d of %d: %.0f KB done, %.0f KB left, %.1f KB/s, %ld:%02ld left", Done,
                  Count, done / 1024.0, left / 1024.0, rate / 1024.0, rest / 60, rest % 60);
    return text;
}

// ---- the run

void TBatch::Post(void (TBatch::*Step)())
{
    // A posted step can outlive both the batch and its run. The weak pointer covers the first and
    // is tested before any member is read; the serial covers the second, as start, end and kill
    // raise it.
    std::weak_ptr<int> alive = alive_;
    const int32_t serial = runSerial_;
    host_.PostStep([this, alive, serial, Step] {
        if (alive.expired() || serial != runSerial_)
            return;
        (this->*Step)();
    });
}

// Starts a run over the present queue; Mode must be set before, or NextInBatch returns at once.
// Resume passes false to keep the save file it has just reopened.
void TBatch::StartBatch(bool ResetOutput)
{
    Finished = 0;
    Done = 0;
    Count = QueueLength();
    if (ResetOutput) {
        CloseStream(Out);
        PartInProgress = false;
    }
    Pause = bpNone;
    Connection = nullptr;
    CurrentArticle = nullptr;
    MissingSubjects.clear();
    Refused.clear();
    ++runSerial_;
    NextInBatch();
}

void TBatch::StartTransfer(const TFolderInfo& To, bool Copy)
{
    if (Mode != bmIdle)
        return;
    Target = To;
    Mode = Copy ? bmCopy : bmTransfer;
    StartBatch(true);
}

void TBatch::ReleaseConnection()
{
    TNNTP* c = Connection;
    // The member is cleared before the host is called, so a call back into the batch finds no
    // connection to give back twice. The post handlers go too, since they belong to this job and
    // the connection may serve another.
    Connection = nullptr;
    if (c) {
        c->OnBeginPost = nullptr;
        c->OnEndPost = nullptr;
        host_.ReleaseBatchConnection(c);
    }
}

void TBatch::CloseOutput()
{
    CloseStream(Out);
    articleOutput_.clear();
    articleStart_ = -1;
}

void TBatch::EndRun()
{
    if (UseSmartDecode && CurrentArticle) {
        std::error_code ec;
        fs::remove(DecodeStateFile(StateDir, CurrentArticle->MessageId()), ec);
    }
    CurrentArticle = nullptr;
    ReleaseConnection();
    // Mode and message are taken before the reset below, which wipes what they are made from.
    const TBatchMode mode = Mode;
    const std::string message = EndMessage();
    if (mode != bmSend)
        host_.ShowGauge(message, 0, 0);
    // Moved to a local, because a run started from BatchEnded would clear Refused before the box
    // is shown.
    std::vector<std::string> refused = std::move(Refused);
    Done = 0;
    Count = 0;
    Finished = 0;
    CloseStream(Out);
    SaveAllPath.clear();
    articleOutput_.clear();
    PartInProgress = false;
    Mode = bmIdle;
    Pause = bpNone;
    StatsRunning = false;
    // Raised before the host is told, so steps still waiting from this run cannot act on one that
    // BatchEnded may start.
    ++runSerial_;
    host_.BatchEnded(mode, message);
    // Refusals go to one box, now that the connection is back.
    if (!refused.empty()) {
        std::string text;
        for (const std::string& s : refused)
            text += (text.empty() ? "" : "\r\n") + CancelRefusal(s);
        host_.ShowError(text);
    }
}

void TBatch::TakeFirst(bool)
{
    // The queue must not be empty. Afterwards the article is held by CurrentArticle alone, and
    // Done already counts it.
    TArticle* a = Queue.front();
    Queue.erase(Queue.begin());
    a->QueuePos = -1;
    for (size_t i = 0; i < Queue.size(); ++i)
        Queue[i]->QueuePos = int32_t(i);
    CurrentArticle = a;
    ++Done;
    host_.RefreshArticle(*a);
}

void TBatch::WriteOut(std::string_view Bytes)
{
    if (Out)
        Out->WriteBuffer(Bytes);
}

void TBatch::NextInBatch()
{
    if (Mode == bmIdle)
        return;
    // A stop after the file waits while an output is open, so a file spread over several articles
    // is completed first.
    if (Queue.empty() || (!Out && Pause == bpStopAfterFile)) {
        EndRun();
        return;
    }
    Connection = nullptr;
    // A pause takes effect here, between two articles. The queue and Mode stay, and ContinuePaused
    // goes on from this point.
    if (Pause == bpRequested) {
        host_.ShowGauge("Queue paused. Click here to resume", 0, 0);
        Pause = bpPaused;
        return;
    }
    if (Pause == bpPaused)
        return;
    // The article stays in the queue until BatchJob takes it, so waiting for a connection leaves
    // the queue unchanged.
    if (host_.NetworkWork()) {
        host_.StartBatchJob(*Queue.front());
        return;
    }
    TArticle& a = *Queue.front();
    TakeFirst(false);
    Reset();
    // Stems indexed by the mode's value, so their order must follow TBatchMode; ProgressText adds
    // the ending.
    static const char* const verbs[] = {"", "Decod", "Sav", "Sav", "Stor", "Transferr", "Copy", "Send", "Cancell"};
    verb_ = verbs[Mode];
    try {
        if (Mode == bmSaveEach) {
            Out = CreateSaveEachFile(OutDir, a.Subject(), Done);
            articleOutput_ = static_cast<TPartFile*>(Out.get())->FileName();
        } else if (Mode == bmSaveAll) {
            // Where this article begins in the common file, noted before the separator is written,
            // so that BreakArticle can cut it off with its separator.
            articleStart_ = Out ? Out->Position() : -1;
            WriteOut(MakeSeparatorLine(a.Bytes, a.Date));
        }
    } catch (const EFileError& e) {
        host_.ShowError(e.Message());
        KillBatch();
        return;
    }
    host_.ShowGauge(ProgressText(verb_), 0, 0);
    // The host carries on with the sending; MessageDone takes the run further.
    if (Mode == bmSend) {
        host_.PostNextQueued(a);
        return;
    }
    std::string text;
    if (host_.ReadLocalText(a, text)) {
        if (Mode == bmTransfer || Mode == bmCopy) {
            // A sent message moved back into the Outbox is to be sent again.
            if (host_.FolderKind() == mkSent && Target.Kind == mkOutbox) {
                a.SetFlag(afMailed, false);
                a.SetFlag(afPosted, false);
            }
            // On a refusal KillBatch puts the article back at the front. A moved article is marked
            // deleted only after its text has reached the target.
            if (!host_.AppendToTarget(Target, a, text)) {
                KillBatch();
                return;
            }
            ++Finished;
            if (Mode == bmTransfer)
                host_.MarkDeleted(a);
        } else {
            bool eof = false;
            try {
                DecodeArticle(nullptr, text, eof);
            } catch (const EFileError& e) {
                host_.ShowError(e.Message());
                KillBatch();
                return;
            }
        }
    }
    Batch1Done();
}

// Prepares smart decoding of a part. Part 1 may jump ahead to the part where an earlier run broke
// off; a later part loads its own saved state. False means that this state exists but could not be
// used.
bool TBatch::BeforePart(TArticle& A)
{
    const std::string state = DecodeStateFile(StateDir, A.MessageId());
    if (A.PartNumber == 1) {
        ResumeData.Part1 = state;
        int32_t n = 0;
        std::string id;
        if (ReadResumeMark(state, n, id)) {
            // The broken part is looked for in the queue: decoding goes on
            // there, with the earlier parts already in the file. A part
            // posted again after it was lost carries a new Message-ID: the
            // first queued part of that number stands in for it then.
            size_t i = 0;
            // Relies on the parts standing in ascending order in the queue.
            while (i < Queue.size() && Queue[i]->PartNumber < n)
                ++i;
            size_t found = Queue.size();
            for (size_t k = i; k < Queue.size() && Queue[k]->PartNumber == n; ++k) {
                if (Queue[k]->MessageId() == id) {
                    found = k;
                    break;
                }
                if (found == Queue.size())
                    found = k;
            }
            if (found < Queue.size()) {
                i = found;
                TArticle* b = Queue[i];
                const std::string brokenState = DecodeStateFile(StateDir, id);
                // The queue is touched only once the state is loaded; otherwise decoding starts at
                // part 1. With parts 2, 3, 4, 5 queued and a break at part 4, i is 2: three
                // entries leave the queue, part 4 becomes current and Done grows by 3.
                if (LoadResumeState(*this, brokenState, n) == TResumeResult::Resumed) {
                    for (size_t k = 0; k <= i; ++k)
                        Queue[k]->QueuePos = -1;
                    Queue.erase(Queue.begin(), Queue.begin() + long(i) + 1);
                    for (size_t k = 0; k < Queue.size(); ++k)
                        Queue[k]->QueuePos = int32_t(k);
                    host_.RefreshArticle(A);
                    CurrentArticle = b;
                    Done += int32_t(i) + 1;
                    host_.RefreshArticle(*b);
                    // The snapshot replaces the whole record, so the path of part 1's file is set
                    // again after it.
                    ResumeData = TakeResumeSnapshot(*this, n);
                    ResumeData.Part1 = state;
                    std::error_code ec;
                    fs::remove(brokenState, ec);
                }
            }
        }
        // The mark is used up; left behind, it would send a later decode of this set to the same
        // part again.
        std::error_code ec;
        fs::remove(state, ec);
        return true;
    }
    // Kept aside because the snapshot below overwrites ResumeData, while BreakArticle may still
    // need the path.
    const std::string part1 = ResumeData.Part1;
    const TResumeResult r = LoadResumeState(*this, state, A.PartNumber);
    if (r == TResumeResult::Failed)
        return false;
    if (Out) {
        ResumeData = TakeResumeSnapshot(*this, A.PartNumber);
        ResumeData.Part1 = part1;
    }
    std::error_code ec;
    fs::remove(state, ec);
    return true;
}

void TBatch::BatchJob(TNNTP& Conn)
{
    // The run may have been stopped or the queue emptied while the connection was on its way. It
    // is given back, and the posted step ends a run that is still on.
    if (Mode == bmIdle || Queue.empty()) {
        Connection = &Conn;
        ReleaseConnection();
        Post(&TBatch::NextInBatch);
        return;
    }
    // The clock starts with the first connection, so waiting for it does not lower the rate. The
    // test must come before TakeFirst, which raises Done.
    if (Done == 0) {
        BytesDone = 0;
        BytesLeft = double(QueueBytes());
        StartTick = host_.Now();
        StatsRunning = true;
    }
    Connection = &Conn;
    TArticle& a = *Queue.front();
    TakeFirst(false);
    Reset();
    articleOutput_.clear();
    articleStart_ = -1;
    try {
        switch (Mode) {
        case bmDecode:
            verb_ = "Scann";
            if (UseSmartDecode && (a.MultipartState == msPart || a.MultipartState == msComplete) &&
                a.PartNumber >= 1 && !BeforePart(a)) {
                host_.ShowError("Unable to resume but I'm too lazy to tell you what went wrong!");
                KillBatch();
                return;
            }
            break;
        case bmSaveEach:
            verb_ = "Sav";
            Out = CreateSaveEachFile(OutDir, a.Subject(), a.Number);
            articleOutput_ = static_cast<TPartFile*>(Out.get())->FileName();
            break;
        case bmSaveAll:
            verb_ = "Sav";
            articleStart_ = Out ? Out->Position() : -1;
            WriteOut(MakeSeparatorLine(a.Bytes, a.Date));
            break;
        case bmStore:
        case bmTransfer:
        case bmCopy:
            verb_ = Mode == bmStore ? "Fetch" : Mode == bmTransfer ? "Transferr" : "Copy";
            // The text is gathered in memory and handed over whole in Batch1Done, so an article
            // that breaks leaves nothing in the target.
            Out = std::make_unique<TMemoryStream>();
            break;
        case bmCancel:
            verb_ = "Cancell";
            break;
        default:
            verb_ = "Send";
            break;
        }
    } catch (const EFileError& e) {
        host_.ShowError(e.Message());
        KillBatch();
        return;
    }
    // A resumed decode may have moved on to a later part of the set.
    TArticle& cur = *CurrentArticle;
    // The gauge is set up for the article now current, which after a resume differs from the one
    // taken from the queue.
    Conn.Job = njBatch;
    lines_ = 0;
    Conn.Progress.Text = ProgressText(verb_);
    Conn.Progress.Max = cur.Lines;
    Conn.Progress.Position = 0;
    host_.ShowGauge(Conn.Progress.Text, cur.Lines, 0);

    if (Mode == bmCancel) {
        // A foreign article sends nothing; its subject waits for the single box that EndRun shows.
        if (host_.IsMine(cur)) {
            SendCancel(Conn);
        } else {
            Refused.push_back(std::string(cur.Subject()));
            CurrentArticle = nullptr;
            ReleaseConnection();
            Post(&TBatch::NextInBatch);
        }
        return;
    }
    std::string text;
    // The text is here already, so the connection goes back before the work. A store has nothing
    // left to do and does not count the article; other modes read the text as if it had arrived.
    if (host_.ReadLocalText(cur, text)) {
        ReleaseConnection();
        if (Mode == bmStore) {
            CloseOutput();
            CurrentArticle = nullptr;
            Post(&TBatch::NextInBatch);
            return;
        }
        bool eof = false;
        try {
            DecodeArticle(nullptr, text, eof);
        } catch (const EFileError& e) {
            host_.ShowError(e.Message());
            KillBatch();
            return;
        }
        Batch1Done();
        return;
    }
    try {
        // An article number means something only in the group selected on the connection; without
        // a group or a number the Message-ID is used.
        if (host_.FetchByMessageId() || Conn.GroupName.empty() || cur.Number <= 0)
            Conn.Article(std::string(cur.MessageId()));
        else
            Conn.ArticleByNumber(cur.Number);
    } catch (const ENNTPError& e) {
        host_.ShowError(e.Message());
        KillBatch();
    }
}

void TBatch::SendCancel(TNNTP& Conn)
{
    // The text is built now and copied into the handler, which runs later, when the server is
    // ready for the post.
    const std::string message = BuildCancelMessage(BatchCancelSource(*CurrentArticle, host_.CancelGroup()));
    std::weak_ptr<int> alive = alive_;
    Conn.OnBeginPost = [this, alive, message](TNNTP& c) {
        if (alive.expired())
            return;
        std::string_view rest = message;
        // SendLine gets each line without its CRLF. A last line without one is sent whole, and a
        // CRLF at the very end adds no empty line.
        while (!rest.empty()) {
            const size_t end = rest.find("\r\n");
            c.SendLine(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        }
    };
    Conn.OnEndPost = [this, alive](TNNTP& c) {
        if (!alive.expired())
            CancelSent(c);
    };
    try {
        Conn.Post();
    } catch (const ENNTPError& e) {
        host_.ShowError(e.Message());
        KillBatch();
    }
}

void TBatch::CancelSent(TNNTP& Conn)
{
    Conn.EndReply();
    // The article is marked deleted here, after the post has ended. The pointer is empty when the
    // run was stopped in the meantime.
    if (TArticle* a = CurrentArticle) {
        host_.MarkDeleted(*a);
        ++Finished;
        CurrentArticle = nullptr;
        host_.RefreshArticle(*a);
    }
    host_.ShowGauge({}, 1, 0);
    ReleaseConnection();
    Post(&TBatch::NextInBatch);
}

// Feeds Cursor to the parser line by line and returns the unread rest. Conn is null for local
// text, which leaves out the progress. An output error passes through as EFileError, and the
// callers stop the batch.
std::string_view TBatch::DecodeArticle(TNNTP* Conn, std::string_view Cursor, bool& Eof)
{
    std::string line;
    const bool decode = Mode == bmDecode;
    const bool online = Conn != nullptr;
    while (!Eof) {
        const size_t before = Cursor.size();
        ParseLine(Cursor, line, Eof, decode, online, nullptr);
        if (LastEvent == mvNeedMore)
            break;
        // An end that took no text brings no line, so nothing is counted or written for it.
        const bool took = Cursor.size() != before;
        if (!took && Eof)
            break;
        if (online && LastEvent != mvHeader && (++lines_ & 31) == 0) {
            if (decode)
                Conn->Progress.Text = (LastEvent == mvData ? "Decoding " : "Scanning ") + std::to_string(Done) +
                                      " of " + std::to_string(Count);
            Conn->Progress.Position = std::min(lines_, Conn->Progress.Max);
            host_.ShowGauge(Conn->Progress.Text, Conn->Progress.Max, Conn->Progress.Position);
        }
        // The other modes copy the article as it is; the parser took the line end off, so it is
        // put back.
        if (!decode) {
            WriteOut(line);
            WriteOut("\r\n");
        }
    }
    if (Eof && online)
        Conn->Progress.Position = Conn->Progress.Max;
    return Cursor;
}

void TBatch::BatchData(TNNTP& Conn)
{
    // Data that come late, after a stop or on another connection, are left alone.
    if (Mode == bmIdle || &Conn != Connection || !CurrentArticle)
        return;
    bool eof = false;
    std::string_view rest;
    try {
        rest = DecodeArticle(&Conn, Conn.GetBuffer(), eof);
    } catch (const EFileError& e) {
        Conn.SetBuffer({});
        host_.ShowError(e.Message());
        KillBatch();
        return;
    }
    if (!eof) {
        // The unfinished line stays in the buffer, and the next data are added behind it.
        Conn.SetBuffer(rest);
        return;
    }
    // The "." line ends the reply.
    const size_t lf = rest.find('\n');
    Conn.SetBuffer(lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1));
    Conn.EndReply();
    CurrentArticle->SetFlag(afGone, false);
    host_.ShowGauge({}, 1, 0);
    // The connection goes back before the article is finished; the next one asks the host again.
    ReleaseConnection();
    Batch1Done();
}

void TBatch::Batch1Done()
{
    if (Mode == bmIdle || !CurrentArticle)
        return;
    TArticle& x = *CurrentArticle;
    if (Mode != bmStore)
        host_.MarkRead(x, true);
    host_.RefreshArticle(x);
    // The size moves from one sum to the other, so their total, which ShowTransferStats works
    // from, stays the same.
    BytesDone += x.Bytes;
    BytesLeft -= x.Bytes;
    const bool network = host_.NetworkWork();
    // A view into the memory of Out, to be used before CloseOutput frees it.
    auto bytes = [this] {
        auto* m = dynamic_cast<TMemoryStream*>(Out.get());
        return m ? m->Bytes() : std::string_view();
    };
    switch (Mode) {
    case bmSaveEach:
        if (Out) {
            ++Finished;
            CloseOutput();
        }
        break;
    // The common file stays open for the next article. Clearing the start marks this one as
    // complete, so a later break does not cut it off.
    case bmSaveAll:
        ++Finished;
        articleStart_ = -1;
        break;
    case bmStore:
        if (Out) {
            ++Finished;
            host_.StoreBody(x, bytes());
            CloseOutput();
        }
        break;
    case bmTransfer:
    case bmCopy:
        // Without the network NextInBatch has appended and counted the article already. On a
        // refusal CurrentArticle is still set, so KillBatch can put it back.
        if (network && Out) {
            ++Finished;
            if (!host_.AppendToTarget(Target, x, bytes())) {
                KillBatch();
                return;
            }
            CloseOutput();
        }
        break;
    default:
        break;
    }
    CurrentArticle = nullptr;
    // Posted rather than called, so a long queue does not nest calls and the event loop gets its
    // turn between articles.
    Post(&TBatch::NextInBatch);
}

void TBatch::MessageDone(bool Sent)
{
    if (Mode != bmSend)
        return;
    if (TArticle* m = CurrentArticle) {
        if (Sent)
            ++Finished;
        else if (!m->IsDeleted())
            MissingSubjects.push_back(std::string(m->Subject()));
        CurrentArticle = nullptr;
        host_.RefreshArticle(*m);
    }
    Post(&TBatch::NextInBatch);
}

void TBatch::BreakArticle(TArticle& X)
{
    // Noted before the output is closed, as the renaming below must know whether this article had
    // a file open.
    const bool hadOut = Out != nullptr;
    const std::string name = Mode == bmDecode ? PartName : articleOutput_;
    if (Mode == bmSaveAll) {
        // The save file goes back to where the broken article began.
        if (Out && articleStart_ >= 0) {
            try {
                auto* f = dynamic_cast<TFileStream*>(Out.get());
                if (f) {
                    // The flush empties the stream's buffer before the cut; written out later, it
                    // would put the broken text back. An article begun at 4096 leaves the file
                    // 4096 bytes long.
                    f->Seek(articleStart_, soBeginning);
                    f->Flush();
                    if (::ftruncate(f->Handle(), off_t(articleStart_)) != 0)
                        host_.ShowError("Cannot truncate " + SaveAllPath);
                }
            } catch (const EFileError&) {
            }
        }
        articleStart_ = -1;
        return;
    }
    if (Mode != bmDecode && Mode != bmSaveEach) {
        CloseStream(Out); // the memory of a store, move or copy
        return;
    }
    CloseStream(Out);
    articleOutput_.clear();
    // Only an output open for this article is touched: a file finished
    // before it keeps its name.
    if (!hadOut || name.empty() || !Exists(name))
        return;
    std::error_code ec;
    if (Mode == bmSaveEach && fs::file_size(name, ec) == 0 && !ec) {
        fs::remove(name, ec); // made for this article, and nothing came
        return;
    }
    // Without smart decoding the partial file just gets its error name, in place of an older one.
    if (!UseSmartDecode || Mode != bmDecode) {
        const std::string e = ErrorFileName(name, 0);
        if (Exists(e) && !fs::remove(e, ec))
            return;
        fs::rename(name, e, ec);
        return;
    }
    const std::string e = ErrorFileName(name, X.PartNumber);
    const std::string state = DecodeStateFile(StateDir, X.MessageId());
    // Looks for part 1, whose state file holds the mark. Members without a part number are passed
    // over; a higher part first means that part 1 is not there.
    for (TArticle* m : host_.ThreadOf(X)) {
        if (m->PartNumber == 1) {
            ResumeData.Part1 = DecodeStateFile(StateDir, m->MessageId());
            break;
        }
        if (m->PartNumber > 1)
            break;
    }
    try {
        // The mark names the broken part, and BeforePart follows it from part 1. For part 1 itself
        // the mark and the state would be the same file, so none is written.
        if (!ResumeData.Part1.empty() && ResumeData.Part1 != state)
            WriteResumeMark(ResumeData.Part1, X.PartNumber, X.MessageId());
        if (Exists(e) && !fs::remove(e, ec))
            return;
        // The rename comes before the state, which records the new name and the size reached.
        fs::rename(name, e, ec);
        if (ec)
            return;
        std::error_code sec;
        const auto size = fs::file_size(e, sec);
        WriteDecodeState(state, ResumeData, e, sec ? 0 : int64_t(size));
    } catch (const Exception& ex) {
        host_.ShowError(ex.Message());
    }
}

void TBatch::Requeue(TArticle& X)
{
    // With a saved state, decoding can go on at this part, so it alone is put back. Without one
    // the file must be decoded from its first part, so the whole set returns.
    const bool whole = Mode == bmDecode &&
                       !(UseSmartDecode && Exists(DecodeStateFile(StateDir, X.MessageId())));
    if (!whole) {
        InsertAt(0, &X);
        host_.MarkRead(X, false);
        return;
    }
    int32_t at = 0;
    std::vector<TArticle*> set = host_.SetToRequeue(X);
    if (std::find(set.begin(), set.end(), &X) == set.end())
        set.insert(set.begin(), &X);
    for (TArticle* m : set) {
        host_.MarkRead(*m, false);
        // Parts still queued keep their places. If part 3 broke with 4 and 5 waiting, then 1, 2
        // and 3 go in at 0, 1 and 2.
        if (m->QueuePos < 0)
            InsertAt(at++, m);
    }
}

void TBatch::KillBatch()
{
    host_.ShowGauge("Stopped.", 0, 0);
    if (Mode == bmIdle)
        return;
    // Raised first, so a step already posted does not go on with the stopped run.
    ++runSerial_;
    TArticle* x = CurrentArticle;
    CurrentArticle = nullptr;
    if (x) {
        // The order matters: Requeue looks for the state file that BreakArticle writes, and both
        // read Mode, so it becomes idle only afterwards.
        BreakArticle(*x);
        Requeue(*x);
        host_.RefreshArticle(*x);
    }
    CloseStream(Out);
    articleOutput_.clear();
    Count = QueueLength();
    Mode = bmIdle;
    StatsRunning = false;
    ReleaseConnection();
    host_.RefreshQueueFrom(0);
    Changed();
}

// The server does not have the article: its output is broken off as in a stop, but it is not
// queued again and the run goes on.
void TBatch::ArticleMissing(TNNTP& Conn)
{
    TArticle* x = CurrentArticle;
    CurrentArticle = nullptr;
    if (x && Mode == bmDecode) {
        int32_t part = 0, total = 0;
        std::string key;
        if (ParseMultipartSubject(x->Subject(), part, total, key) && total > 1) {
            // The rest of a broken set is not fetched.
            while (!Queue.empty()) {
                int32_t p = 0, t = 0;
                std::string k;
                if (!ParseMultipartSubject(Queue.front()->Subject(), p, t, k) || k != key)
                    break;
                TArticle* a = Queue.front();
                Remove(a);
                host_.RefreshArticle(*a);
            }
        }
    }
    if (x) {
        BreakArticle(*x);
        if (Mode == bmDecode)
            PartInProgress = false;
        x->SetFlag(afGone, true);
        host_.RefreshArticle(*x);
    }
    Connection = &Conn;
    ReleaseConnection();
    Changed();
    Post(&TBatch::NextInBatch);
}

void TBatch::ConnectionBroken(bool KeepMode)
{
    // The connection is being given back by its owner already.
    Connection = nullptr;
    const TBatchMode mode = Mode;
    const std::string saveAll = SaveAllPath;
    KillBatch();
    // The mode is put back so that Resume can start again; the broken article is already at the
    // front of the queue.
    if (KeepMode) {
        Mode = mode;
        SaveAllPath = saveAll;
    }
}

void TBatch::Resume()
{
    if (Mode == bmIdle)
        return;
    // The stop closed the common file, so it is opened again at its end, behind the last complete
    // article.
    if (Mode == bmSaveAll && !OpenSaveAllFile(SaveAllPath, true)) {
        KillBatch();
        return;
    }
    StartBatch(false);
}

void TBatch::CancelResume()
{
    // A run already under way again is stopped properly first, which returns its article to the
    // queue.
    if (Connection || CurrentArticle)
        KillBatch();
    Mode = bmIdle;
    SaveAllPath.clear();
    host_.ShowGauge({}, 1, 0);
}

void TBatch::ContinuePaused()
{
    // A pause that was requested but has not taken effect yet is not lifted here.
    if (Pause != bpPaused)
        return;
    Pause = bpNone;
    NextInBatch();
}

// Makes Path the common output and reports failure with a box and false. Append falls back to a
// new file when none exists.
bool TBatch::OpenSaveAllFile(const std::string& Path, bool Append)
{
    CloseStream(Out);
    try {
        std::unique_ptr<TBufStream> f;
        if (Append && Exists(Path)) {
            f = std::make_unique<TBufStream>(Path, fmOpenReadWrite, 32768);
            f->Seek(0, soEnd);
        } else {
            f = std::make_unique<TBufStream>(Path, fmCreate, 32768);
        }
        // The stream becomes the output only when opening and seeking have worked; after a failure
        // Out is null and SaveAllPath keeps its old value.
        Out = std::move(f);
    } catch (const EFileError& e) {
        host_.ShowError(e.Message());
        return false;
    }
    SaveAllPath = Path;
    return true;
}
