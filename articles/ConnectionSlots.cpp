// The connection slots of an articles window. Any call that can raise
// connection events may end the job on the spot: after such a call the code
// checks that its slot still holds its connection for the same job start.
#include "articles/ConnectionSlots.h"

#include "articles/ArticlesWindowModel.h"
#include "articles/AutoResume.h"
#include "frame/ConnectionPool.h"
#include "frame/Profiles.h"
#include "model/MailboxFormat.h"
#include "model/Settings.h"
#include "platform/MessageBoxes.h"
#include "platform/TickCount.h"

#include <cinttypes>
#include <cstdio>
#include <exception>

namespace {

// The jobs that share the handling of a single article's fetch: the start notice, the
// missing-article reply and the resume of a broken read.
bool IsReadJob(TNNTPJob job)
{
    return job == njArticle || job == njReference || job == njHead;
}

std::string CutMessage(const std::string& msg)
{
    return msg.size() > 200 ? msg.substr(0, 200) : msg;
}

} // namespace

TConnectionSlots::TConnectionSlots(TArticlesWindowModel& Window)
    : window_(Window), state_(Window.state_) {}

TConnectionSlots::~TConnectionSlots()
{
    GiveBackAll();
}

// Clearing the serials along with the slots makes Holds fail for every job start handed out
// before.
void TConnectionSlots::GiveBackAll()
{
    for (TNNTP* c : {primary_, secondary_}) {
        if (!c)
            continue;
        c->SetInUse(false);
        c->Job = njNone;
        c->OnReady = nullptr;
        c->Disconnect();
    }
    primary_ = secondary_ = nullptr;
    serial_[0] = serial_[1] = 0;
}

// The flag is cleared as well as the timer, so a tick that still arrives returns at once in
// ReconTimerTimer.
void TConnectionSlots::CancelResume()
{
    reconRunning_ = false;
    window_.Host().StopReconTimer();
}

// Gives 0 for null and for a connection that is in neither slot; no job start is numbered 0.
uint32_t TConnectionSlots::SerialOf(const TNNTP* Conn) const
{
    if (Conn && Conn == primary_)
        return serial_[0];
    if (Conn && Conn == secondary_)
        return serial_[1];
    return 0;
}

// The pointer alone is not enough, since the same connection can be released and borrowed again: a
// job started as 7 is gone once the slot holds that connection as 8. The test against 0 keeps a
// released connection from matching a serial of 0.
bool TConnectionSlots::Holds(const TNNTP* Conn, uint32_t Serial) const
{
    return Conn && Serial != 0 && SerialOf(Conn) == Serial;
}

// Wraps each handler so that it first settles the lists and then catches exceptions. The wrappers
// capture this object and take the connection from the event's argument, so one wrapper form
// serves both slots.
void TConnectionSlots::WireEvents(TNNTP& Conn)
{
    // No exception leaves a handler: the connection goes back closed and
    // the error box tells.
    auto guarded = [this](auto f) {
        return [this, f](auto& c, auto&&... args) {
            // The disconnect and error events pass the base socket type, hence the cast down.
            TNNTP& conn = static_cast<TNNTP&>(c);
            try {
                // A reply may store into the articles and their strings,
                // which a threading or sort beside the event loop reads: it
                // is handed over first.
                window_.Lists().Settle();
                (this->*f)(conn, args...);
            } catch (const std::exception& e) {
                // The handler may have released its connection before it threw; only one still in
                // a slot is given back.
                if (primary_ == &conn || secondary_ == &conn)
                    ReleaseSocket(&conn, true, false, false);
                Boxes().ShowError(e.what());
            }
        };
    };
    Conn.OnData = guarded(&TConnectionSlots::NNTPData);
    Conn.OnGroup = guarded(&TConnectionSlots::NNTPGroup);
    Conn.OnBanner = guarded(&TConnectionSlots::NNTPBanner);
    Conn.OnConnected = guarded(&TConnectionSlots::NNTPConnected);
    Conn.OnDisconnected = [g = guarded(&TConnectionSlots::NNTPDisconnected)](TLineSock& s) { g(s); };
    Conn.OnError = [g = guarded(&TConnectionSlots::NNTPError)](TLineSock& s, int32_t code,
                                                                        const std::string& msg) {
        g(s, code, msg);
    };
    // Posting events belong to the cancel job's code.
    Conn.OnBeginPost = nullptr;
    Conn.OnEndPost = nullptr;
}

// Sends the group command. The serial is taken before the call because events raised inside it can
// end the job; the result then tells whether the caller's job still owns the slot.
bool TConnectionSlots::SelectGroupOn(TNNTP& Conn)
{
    const uint32_t serial = SerialOf(&Conn);
    window_.Host().SetGauge("GROUP " + state_.GroupCopy->Name);
    try {
        Conn.SelectGroup(state_.GroupCopy->Name);
    } catch (const ENNTPError& e) {
        // An error event may already have released the connection, and the slot may hold a newer
        // job that must not be closed.
        if (Holds(&Conn, serial))
            ReleaseSocket(&Conn, true, false, false);
        Boxes().ShowError(e.Message());
        return false;
    }
    return Holds(&Conn, serial);
}

// Picks a slot and a server, borrows a connection and brings it as far as it can at once. If it
// must still connect or enter the group, the banner and group events carry on and run OnReady
// later, and the result is false, as it is for a refusal. True means that the connection was ready
// and any continuation has already run.
bool TConnectionSlots::GetFreeSocket(TNNTPJob Job, TNode* Node, const std::string& Text,
                                         TJobContinuation OnReady)
{
    // The job kinds are bits of a 16-bit mask, so starting kind 3 clears bit 3; a kind above 15
    // has no bit.
    if (Job <= 15)
        pendingJobs_ &= uint16_t(~(1u << Job));
    // Two jobs of the same kind never run side by side, even with a slot free.
    if ((primary_ && secondary_) || (primary_ && primary_->Job == Job) ||
        (secondary_ && secondary_->Job == Job))
        return false;
    const bool primary = primary_ == nullptr;

    // The override server applies to folders and to the read and batch jobs.
    overrideServer_ = nullptr;
    // The index counts from 1: 2 means ProfileList[1], and 0 or an index past the end means no
    // override. An override equal to the window's own profile counts as none.
    if (overrideIndex_ >= 1 && size_t(overrideIndex_) <= ProfileList.size() &&
        (!window_.IsNewsgroup() || Job == njArticle || Job == njBatch)) {
        TProfile* p = ProfileList[size_t(overrideIndex_ - 1)].second.get();
        overrideServer_ = p != window_.profile_ ? p : nullptr;
    }
    const auto* article = dynamic_cast<const TArticle*>(Node);
    // In a folder each article may come from another server, so the group is taken from the
    // article itself. With an override the name is emptied, and no group is selected.
    if (!window_.IsNewsgroup()) {
        if (!overrideServer_ && article)
            SetGroupFromArticle(*article, *state_.GroupCopy);
        else if (overrideServer_)
            state_.GroupCopy->Name.clear();
    }
    TProfile* server = overrideServer_;
    if (!server)
        server = window_.IsNewsgroup() ? window_.profile_ : (article ? ProfileOfArticle(*article) : nullptr);
    // A folder job without an article and without an override has no server to go to and is
    // refused here, before a slot is taken.
    if (!server || !window_.pool_)
        return false;

    TNNTP& conn = window_.pool_->AcquireNNTP(*server, state_.GroupCopy.get());
    // When the counter wraps from 4294967295 to 0 it is raised once more to 1, because 0 stands
    // for an empty slot.
    const uint32_t serial = ++nextSerial_ ? nextSerial_ : ++nextSerial_;
    (primary ? primary_ : secondary_) = &conn;
    serial_[primary ? 0 : 1] = serial;
    // Handlers, job, continuation and request are all set before Connect or SelectGroup, whose
    // events read them.
    WireEvents(conn);
    conn.IsPrimary = primary;
    conn.Job = Job;
    conn.OnReady = std::move(OnReady);
    conn.RequestNode = Node;
    conn.RequestText = Text;

    // In a newsgroup window the override server is used without selecting the group. NNTPBanner
    // applies the same rule and must stay in step with this one.
    const bool overrideInGroup = window_.IsNewsgroup() && overrideServer_;
    const bool needGroup = !overrideInGroup && !state_.GroupCopy->Name.empty();
    // A connection that is connected but not ready cannot take a command.
    if (conn.IsBusy())
        conn.Disconnect();
    bool result = false;
    // Three ways on: connect, and let the banner go further; select the group, which an njXover
    // job does even when the connection is already in it; or run the continuation now.
    if (!conn.IsConnected()) {
        window_.Host().SetGauge("Connecting...");
        conn.Connect();
    } else if (needGroup && (Job == njXover || conn.GroupName != state_.GroupCopy->Name)) {
        SelectGroupOn(conn);
    } else if (!conn.IsBusy()) {
        result = true;
        if (conn.OnReady) {
            // The continuation is copied before it runs, because it may release the slot. That
            // clears OnReady and would destroy the function while it is still executing.
            TJobContinuation go = conn.OnReady;
            go(conn);
        }
    }
    // The start is announced only for a job still waiting for its connection; one that already
    // failed has been released, and Holds is false.
    if (!result && Holds(&conn, serial) && IsReadJob(Job))
        window_.Host().StartArticle();

    const bool connected = (primary_ && primary_->IsConnected()) ||
                           (secondary_ && secondary_->IsConnected());
    window_.Host().SetStopEnabled(connected);
    // In a folder the server actions are open only while both slots are empty.
    if (!window_.IsNewsgroup())
        window_.EnableServerActions(!primary_ && !secondary_);
    return result;
}

void TConnectionSlots::NNTPConnected(TNNTP& Conn)
{
    window_.Host().SetStopEnabled(true);
}

// Second step after connecting: selects the group if one is needed, and NNTPGroup then runs the
// continuation; otherwise it runs here. The banner text is shown only while no article is viewed.
void TConnectionSlots::NNTPBanner(TNNTP& Conn)
{
    if (!window_.viewedArticle_)
        window_.Host().ShowBanner(Conn.Banner);
    if (!state_.GroupCopy->Name.empty() && !(window_.IsNewsgroup() && overrideServer_)) {
        SelectGroupOn(Conn);
        return;
    }
    if (Conn.OnReady) {
        TJobContinuation go = Conn.OnReady;
        go(Conn);
    }
}

void TConnectionSlots::NNTPGroup(TNNTP& Conn)
{
    if (Conn.OnReady) {
        // Copied for the same reason as in GetFreeSocket: the job may end inside the call.
        TJobContinuation go = Conn.OnReady;
        go(Conn);
    }
}

// Passing Dropped lets the resume start whatever LastError holds.
void TConnectionSlots::NNTPDisconnected(TNNTP& Conn)
{
    ReleaseSocket(&Conn, true, true, true);
}

// Sorts errors into three kinds: connection failures from 10000 up, which close and may resume;
// replies that an article is missing, which leave the connection usable; and other server
// refusals, handled by job.
void TConnectionSlots::NNTPError(TNNTP& Conn, int32_t Code, const std::string& Message)
{
    window_.Host().SetGauge({}, 0);
    const std::string msg = CutMessage(Message);
    // Read now, because ReleaseSocket resets the job to njNone.
    const TNNTPJob job = Conn.Job;
    // Judged by the code alone: the client reports its own time-out as
    // 11111, whatever words a server's text holds.
    if (Code >= 10000) {
        const bool resumable = job == njXover || job == njArticle || job == njReference ||
                               job == njXpat || job == njBatch;
        // Arming raises the counter, so a rise across the release shows that a resume is on its
        // way: 2 becomes 3. At the limit the counter goes from 5 to 0 instead, and the error box
        // appears.
        const int32_t attempts = resumeAttempts_;
        ReleaseSocket(&Conn, true, true, false);
        // Only a resume that was actually armed replaces the error box.
        const bool armed = resumable && resumeAttempts_ > attempts;
        if (armed)
            window_.Host().SetGauge(msg);
        else
            Boxes().ShowError(msg);
        return;
    }
    if (IsReadJob(job) || job == njBatch) {
        // 423 and 430 are the NNTP replies for no article with that number or that message id.
        // They end the reply without spoiling the connection.
        if (Code == 423 || Code == 430) {
            Conn.EndReply();
            if (job == njBatch) {
                // The batch keeps its slot and connection, so one missing article does not end it.
                window_.Host().BatchArticleMissing(Conn);
                return;
            }
            ReleaseSocket(&Conn, false, true, false);
            window_.Host().ArticleMissing(job, Code);
            return;
        }
        // Other refusals of a read or batch job close the connection, unlike the last case below.
        ReleaseSocket(&Conn, true, true, false);
        Boxes().ShowError(msg);
        return;
    }
    // A run without a single article is normal: it is marked present and
    // killed, and the download goes on.
    if (job == njXover && window_.Download().TakeRefusal(Conn, Code))
        return;
    // The status line was the whole reply: the connection can be used again.
    Conn.EndReply();
    ReleaseSocket(&Conn, false, true, false);
    Boxes().ShowError(msg);
}

// Sets the countdown as a negative number that each tick raises by one: a delay of 10 starts at
// -10 and fires on the tenth tick, while 0 fires on the first. Job bits add up, so jobs from both
// slots can be resumed together. The delay is worked out from the attempts made before this one.
void TConnectionSlots::ArmResume(bool AtOnce, TNNTPJob Job)
{
    reconTag_ = AtOnce ? 0 : -AutoResumeDelay(Settings.AutoResumeDelay, resumeAttempts_);
    pendingJobs_ |= uint16_t(1u << Job);
    ++resumeAttempts_;
    reconRunning_ = true;
    window_.Host().StopReconTimer();
    window_.Host().StartReconTimer();
}

// The one way a single job gives up its slot. Without Error the connection stays open for the next
// borrower, unless a reply was still arriving; with Error it is closed and a resume may be armed.
// Null, or a connection no longer in a slot, changes no job and only refreshes the window's
// controls.
void TConnectionSlots::ReleaseSocket(TNNTP* Conn, bool Error, bool AllowResume, bool Dropped)
{
    if (Conn && Conn != primary_ && Conn != secondary_)
        Conn = nullptr; // not ours (any more)
    if (Conn) {
        // Job and busy state are saved first, since the steps below reset the job and end the
        // reply.
        const TNNTPJob job = Conn->Job;
        // A reply still arriving would reach the next borrower.
        const bool midReply = Conn->IsBusy();
        Conn->SetInUse(false);
        Conn->OnReady = nullptr;
        if (job == njXover)
            window_.Download().Dispose();
        if (job == njArticle || job == njReference || job == njXpat || job == njHead) {
            window_.fetching_ = false;
            window_.Host().FetchingDone();
        }
        if (job == njXover || job == njXpat)
            window_.EnableServerActions(true);
        // An article left marked busy would go on showing as loading after its job has ended.
        if (job == njArticle && window_.viewedArticle_ && window_.viewedArticle_->HasFlag(afBusy)) {
            window_.viewedArticle_->SetFlag(afBusy, false);
            window_.Host().RefreshNode(window_.viewedArticle_);
        }
        if (!Error) {
            Conn->Job = njNone;
            Conn->EndReply();
            // A job that ended in order breaks the row of failures.
            resumeAttempts_ = 0;
            if (midReply)
                Conn->Disconnect();
        } else {
            // A resume needs the caller's consent, the user's setting, a lost connection rather
            // than a server's refusal, and a job kind that can be redone.
            const bool wanted = AllowResume && window_.Host().AutoResumeChecked() &&
                                (Dropped || Conn->LastError >= 10000) &&
                                (job == njXover || job == njBatch || IsReadJob(job));
            // Counts 0 to 4 arm another attempt. At 5 the counter starts again from 0 and the user
            // is told that the resume has stopped.
            const bool autoResume = wanted && resumeAttempts_ < kMaxResumeAttempts;
            if (wanted && !autoResume) {
                resumeAttempts_ = 0;
                Boxes().ShowError("The connection failed " + std::to_string(kMaxResumeAttempts) +
                                  " times in a row; automatic resume stopped.");
            }
            // A transfer that timed out is retried on the next tick instead of after the delay.
            const bool atOnce = autoResume && Conn->LastError == kErrTransferTimeout;
            if (job == njXover) {
                const TOpenMode mode = window_.Download().OpenMode();
                // Loads opened in the two omXpat modes are not repeated automatically.
                if (autoResume && mode != omXpatHits && mode != omXpat)
                    ArmResume(atOnce, njXover);
            } else if (IsReadJob(job)) {
                window_.Host().ReadJobBroken();
                if (autoResume) {
                    // Node and text are saved for ReconTimerTimer before the request node is
                    // cleared below.
                    resumeNode_ = Conn->RequestNode;
                    resumeRefId_ = Conn->RequestText;
                    ArmResume(atOnce, job);
                }
            } else if (job == njBatch) {
                // The batch hears of the break either way, and is told whether it will be resumed.
                window_.Host().BatchBroken(autoResume);
                if (autoResume)
                    ArmResume(atOnce, njBatch);
            }
            window_.Host().ClearGauge();
            window_.Host().ShowPanel2({});
            Conn->Job = njNone;
            Conn->Disconnect();
        }
        Conn->RequestNode = nullptr;
        // The slot is emptied only after the clean-up, so the calls above still find the
        // connection held.
        if (Conn == primary_) {
            primary_ = nullptr;
            serial_[0] = 0;
        } else {
            secondary_ = nullptr;
            serial_[1] = 0;
        }
    }
    window_.Host().SetStopEnabled(primary_ || secondary_);
    if (window_.IsNewsgroup())
        window_.Host().UpdateMenu();
    else
        window_.EnableServerActions(!primary_ && !secondary_);
}



void TConnectionSlots::ShowProgress(TNNTP& Conn)
{
    window_.Host().ShowProgressBar((Conn.IsPrimary ? "1. " : "2. ") + Conn.Progress.Text, Conn.Progress.Max,
                           Conn.Progress.Position);
}

// Counts down and, on reaching 0, restarts the jobs noted by ArmResume.
void TConnectionSlots::ReconTimerTimer()
{
    if (!reconRunning_)
        return;
    ++reconTag_;
    window_.Host().SetGauge("Auto resume in " + std::to_string(reconTag_ < 0 ? -reconTag_ : reconTag_) +
                    " secs.  Press Esc to cancel.");
    if (reconTag_ < 0)
        return;
    reconTag_ = 0;
    // The countdown is ended before any job restarts, so that a restart that fails at once can arm
    // a new one without having it cancelled here.
    reconRunning_ = false;
    window_.Host().StopReconTimer();
    window_.Host().SetGauge("Resuming...");
    // Works from a copy, because starting a job clears its bit in GetFreeSocket and a new failure
    // sets it again; this round redoes only what was pending when it fired.
    const uint16_t jobs = pendingJobs_;
    if ((jobs & (1u << njArticle)) && resumeNode_)
        window_.Host().ResumeRead(resumeNode_);
    if ((jobs & (1u << njReference)) && !resumeRefId_.empty())
        window_.Host().ResumeReference(resumeRefId_);
    if (jobs & (1u << njXover))
        window_.Download().acaRefreshExecute(false);
    if (jobs & (1u << njBatch))
        window_.Host().ResumeBatch();
}

// Asks about the secondary connection first. Yes closes that one and stops, No goes on to the
// primary, All closes both without another question, and Cancel closes nothing.
void TConnectionSlots::KillConnections()
{
    if (secondary_) {
        const int answer = Boxes().MessageDlg("Kill connection #2 ?", TMsgDlgType::Confirmation,
                                              mbYes | mbNo | mbCancel | mbAll);
        if (answer == mrCancel)
            return;
        if (answer == mrYes || answer == mrAll)
            ReleaseSocket(secondary_, true, false, false);
        if (answer == mrYes)
            return;
        if (answer == mrAll) {
            // The primary slot may be empty here; ReleaseSocket accepts null.
            ReleaseSocket(primary_, true, false, false);
            return;
        }
    }
    if (primary_ &&
        Boxes().MessageDlg("Kill connection #1 ?", TMsgDlgType::Confirmation, mbYesNo) == mrYes)
        ReleaseSocket(primary_, true, false, false);
}

// Updates the transfer rate, then passes the data on: njXover replies to the download, other jobs
// to the host.
void TConnectionSlots::NNTPData(TNNTP& Conn)
{
    if (Conn.CommandStart > 0) {
        const int64_t ms = TickCount() - Conn.CommandStart;
        // Waiting for a full second also keeps the divisor from being 0. Seconds are whole: 300000
        // bytes after 2900 ms show as "300000/2=150000 Bps".
        if (ms >= 1000) {
            const double secs = double(ms / 1000);
            char text[96];
            std::snprintf(text, sizeof text, "%" PRId64 "/%.0f=%.0f Bps", Conn.BytesReceived, secs,
                          double(Conn.BytesReceived) / secs);
            window_.Host().ShowPanel2(text);
        }
    }
    if (Conn.Job != njXover) {
        window_.Host().JobData(Conn);
        return;
    }
    window_.Download().DataArrived(Conn);
}
