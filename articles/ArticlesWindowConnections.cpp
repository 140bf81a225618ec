// The two connection slots of an articles window: starting a job on a free
// slot, the events of a borrowed connection, giving it back, errors and the
// automatic resume.
//
// Any call that can raise connection events (connecting, sending, a
// continuation) may end the job on the spot: the slot is released, or even
// taken by a new job. After such a call the code checks that its slot
// still holds its connection for the same job start before it goes on.
#include "articles/ArticlesWindowModel.h"

#include "frame/ConnectionPool.h"
#include "frame/Profiles.h"
#include "model/MailboxFormat.h"
#include "model/Settings.h"
#include "platform/MessageBoxes.h"

#include <exception>

namespace {

bool IsReadJob(uint8_t job)
{
    return job == njArticle || job == njReference || job == njHead;
}

std::string CutMessage(const std::string& msg)
{
    return msg.size() > 200 ? msg.substr(0, 200) : msg;
}

} // namespace

// Gives the number the slot received when its job started. 0 means the connection is in neither
// slot, since no job start is given 0.
uint32_t TArticlesWindowModel::SerialOf(const TNNTP* Conn) const
{
    if (Conn && Conn == PrimaryConn)
        return serial_[0];
    if (Conn && Conn == SecondaryConn)
        return serial_[1];
    return 0;
}

// The pointer alone does not prove that the job is the same, because a connection can be given
// back and borrowed again. If it started under serial 7 and now runs under 8, Holds(Conn, 7) is
// false.
bool TArticlesWindowModel::Holds(const TNNTP* Conn, uint32_t Serial) const
{
    return Conn && Serial != 0 && SerialOf(Conn) == Serial;
}

// The assignments replace whatever handlers an earlier borrower left on the connection.
void TArticlesWindowModel::WireEvents(TNNTP& Conn)
{
    // No exception leaves a handler: the connection goes back closed and
    // the error box tells.
    auto guarded = [this](auto f) {
        // The generic lambda lets one wrapper serve handlers with different arguments. The sender
        // may arrive as the base TLineSock, and the cast down holds because the wrapper is set on
        // a TNNTP.
        return [this, f](auto& c, auto&&... args) {
            TNNTP& conn = static_cast<TNNTP&>(c);
            try {
                (this->*f)(conn, args...);
            } catch (const std::exception& e) {
                // The handler may have given the connection back before it threw, so ownership is
                // tested again. No resume is allowed here.
                if (PrimaryConn == &conn || SecondaryConn == &conn)
                    ReleaseSocket(&conn, true, false, false);
                Boxes().ShowError(e.what());
            }
        };
    };
    Conn.OnData = guarded(&TArticlesWindowModel::NNTPData);
    Conn.OnGroup = guarded(&TArticlesWindowModel::NNTPGroup);
    Conn.OnBanner = guarded(&TArticlesWindowModel::NNTPBanner);
    Conn.OnConnected = guarded(&TArticlesWindowModel::NNTPConnected);
    Conn.OnDisconnected = [g = guarded(&TArticlesWindowModel::NNTPDisconnected)](TLineSock& s) { g(s); };
    Conn.OnError = [g = guarded(&TArticlesWindowModel::NNTPError)](TLineSock& s, int32_t code,
                                                                        const std::string& msg) {
        g(s, code, msg);
    };
    // Posting events belong to the cancel job's code.
    Conn.OnBeginPost = nullptr;
    Conn.OnEndPost = nullptr;
}

// True means the slot still belongs to the same job start after the command was sent, not that the
// server has answered; the answer arrives in NNTPGroup.
bool TArticlesWindowModel::SelectGroupOn(TNNTP& Conn)
{
    const uint32_t serial = SerialOf(&Conn);
    Host().SetGauge("GROUP " + GroupCopy->Name);
    try {
        Conn.SelectGroup(GroupCopy->Name);
    } catch (const ENNTPError& e) {
        // Sending may already have released the slot through an event. The error is shown either
        // way.
        if (Holds(&Conn, serial))
            ReleaseSocket(&Conn, true, false, false);
        Boxes().ShowError(e.Message());
        return false;
    }
    return Holds(&Conn, serial);
}

// True means the connection was ready and the continuation, if any, has already run. False covers
// both a refusal and a start that carries on later in the connection events, so it does not by
// itself mean failure.
bool TArticlesWindowModel::GetFreeSocket(TNNTPJob Job, TNode* Node, const std::string& Text,
                                         TJobContinuation OnReady)
{
    // Starting a job cancels its waiting resume. The mask has 16 bits, so higher job numbers have
    // none; job 3 would clear 0x0008.
    if (Job <= 15)
        PendingJobs &= uint16_t(~(1u << Job));
    // Besides needing an empty slot, a job is refused while the other slot runs the same kind, so
    // the two slots never start on equal jobs.
    if ((PrimaryConn && SecondaryConn) || (PrimaryConn && PrimaryConn->Job == Job) ||
        (SecondaryConn && SecondaryConn->Job == Job))
        return false;
    const bool primary = PrimaryConn == nullptr;

    // The override server applies to folders and to the read and batch jobs.
    OverrideServer = nullptr;
    // OverrideIndex counts from 1: index 1 picks ProfileList[0], and a value below 1 means no
    // override.
    if (OverrideIndex >= 1 && size_t(OverrideIndex) <= ProfileList.size() &&
        (!IsNewsgroup() || Job == njArticle || Job == njBatch)) {
        TProfile* p = ProfileList[size_t(OverrideIndex - 1)].second.get();
        // Picking the window's own profile counts as no override.
        OverrideServer = p != Profile ? p : nullptr;
    }
    // Null for a missing node and for a thread, which then has no article to supply a server or
    // group.
    const auto* article = dynamic_cast<const TArticle*>(Node);
    if (!IsNewsgroup()) {
        // In a folder the group comes from the article itself. With an override server the name is
        // cleared, which makes the code below skip the GROUP command.
        if (!OverrideServer && article)
            SetGroupFromArticle(*article, *GroupCopy);
        else if (OverrideServer)
            GroupCopy->Name.clear();
    }
    TProfile* server = OverrideServer;
    if (!server)
        server = IsNewsgroup() ? Profile : (article ? ProfileOfArticle(*article) : nullptr);
    // A folder window gets here without a server when there is no override and Node is not an
    // article. No slot has been taken yet, so nothing needs undoing.
    if (!server || !Pool)
        return false;

    TNNTP& conn = Pool->AcquireNNTP(*server, GroupCopy.get());
    // When the counter wraps to 0 it is advanced once more, because 0 stands for no job: after
    // 4294967295 comes 1.
    const uint32_t serial = ++nextSerial_ ? nextSerial_ : ++nextSerial_;
    (primary ? PrimaryConn : SecondaryConn) = &conn;
    serial_[primary ? 0 : 1] = serial;
    // The slot, serial, handlers and job fields must be in place before the connection is used,
    // since connecting can raise events that read them.
    WireEvents(conn);
    conn.IsPrimary = primary;
    conn.Job = Job;
    conn.OnReady = std::move(OnReady);
    conn.RequestNode = Node;
    conn.RequestText = Text;

    const bool overrideInGroup = IsNewsgroup() && OverrideServer;
    const bool needGroup = !overrideInGroup && !GroupCopy->Name.empty();
    // A connection that is connected but not ready cannot take a command.
    if (conn.IsBusy())
        conn.Disconnect();
    bool result = false;
    // The continuation runs from one of three places: after a connect from NNTPBanner or
    // NNTPGroup, after a group change from NNTPGroup, and otherwise right here.
    if (!conn.IsConnected()) {
        Host().SetGauge("Connecting...");
        conn.Connect();
    } else if (needGroup && (Job == njXover || conn.GroupName != GroupCopy->Name)) {
        // A header download selects the group again even if it is already current, because the
        // GROUP reply brings the server's present article range.
        SelectGroupOn(conn);
    } else if (!conn.IsBusy()) {
        result = true;
        if (conn.OnReady) {
            // Called through a copy: the job may end inside the call, and ReleaseSocket would then
            // clear the very function that is running.
            TJobContinuation go = conn.OnReady;
            go(conn);
        }
    }
    // Connecting or selecting may have failed and released the slot already, so the viewer is
    // prepared only if this start still holds it.
    if (!result && Holds(&conn, serial) && IsReadJob(Job))
        Host().StartArticle();

    const bool connected = (PrimaryConn && PrimaryConn->IsConnected()) ||
                           (SecondaryConn && SecondaryConn->IsConnected());
    Host().SetStopEnabled(connected);
    if (!IsNewsgroup())
        EnableServerActions(!PrimaryConn && !SecondaryConn);
    return result;
}

void TArticlesWindowModel::NNTPConnected(TNNTP& Conn)
{
    Host().SetStopEnabled(true);
}

void TArticlesWindowModel::NNTPBanner(TNNTP& Conn)
{
    if (!ViewedArticle)
        Host().ShowBanner(Conn.Banner);
    // With a group to select, the continuation waits for NNTPGroup. An override server in a
    // newsgroup window gets no GROUP, so its job goes on from here.
    if (!GroupCopy->Name.empty() && !(IsNewsgroup() && OverrideServer)) {
        SelectGroupOn(Conn);
        return;
    }
    if (Conn.OnReady) {
        TJobContinuation go = Conn.OnReady;
        go(Conn);
    }
}

void TArticlesWindowModel::NNTPGroup(TNNTP& Conn)
{
    if (Conn.OnReady) {
        TJobContinuation go = Conn.OnReady;
        go(Conn);
    }
}

// The last argument marks the connection as dropped, which makes it eligible for a resume even if
// LastError is below 10000.
void TArticlesWindowModel::NNTPDisconnected(TNNTP& Conn)
{
    ReleaseSocket(&Conn, true, true, true);
}

// Codes from 10000 up are socket errors; lower ones are the server's reply codes. A socket error
// closes the connection, while some server refusals leave it usable.
void TArticlesWindowModel::NNTPError(TNNTP& Conn, int32_t Code, const std::string& Message)
{
    Host().SetGauge({}, 0);
    const std::string msg = CutMessage(Message);
    // Read now, because ReleaseSocket resets the connection's job.
    const uint8_t job = Conn.Job;
    // Judged by the code alone: the client reports its own time-out as
    // 11111, whatever words a server's text holds.
    if (Code >= 10000) {
        const bool resumable = job == njXover || job == njArticle || job == njReference ||
                               job == njXpat || job == njBatch;
        // ArmResume raises the counter, so 2 before and 3 after means a resume is waiting. At the
        // limit ReleaseSocket sets it to 0 instead, and the error box appears.
        const int32_t attempts = ResumeAttempts;
        ReleaseSocket(&Conn, true, true, false);
        // Only a resume that was actually armed replaces the error box.
        const bool armed = resumable && ResumeAttempts > attempts;
        if (armed)
            Host().SetGauge(msg);
        else
            Boxes().ShowError(msg);
        return;
    }
    if (IsReadJob(job) || job == njBatch) {
        // In NNTP 423 means no article with that number and 430 none with that message id. The
        // connection itself is fine, so it is kept; a batch even keeps its slot and lets the host
        // continue.
        if (Code == 423 || Code == 430) {
            Conn.EndReply();
            if (job == njBatch) {
                Host().BatchArticleMissing(Conn);
                return;
            }
            ReleaseSocket(&Conn, false, true, false);
            Host().ArticleMissing(TNNTPJob(job), Code);
            return;
        }
        // Any other refusal of a read or batch job closes the connection, and a code this low does
        // not arm a resume.
        ReleaseSocket(&Conn, true, true, false);
        Boxes().ShowError(msg);
        return;
    }
    // A run without a single article is normal: it is marked present and
    // killed, and the download goes on.
    if (job == njXover && overview_.TakeRefusal(Conn, Code))
        return;
    // The status line was the whole reply: the connection can be used again.
    Conn.EndReply();
    ReleaseSocket(&Conn, false, true, false);
    Boxes().ShowError(msg);
}

void TArticlesWindowModel::ArmResume(bool AtOnce, TNNTPJob Job)
{
    // The tag counts up to 0, one step per timer tick. A delay of 30 starts at -30 and resumes on
    // the 30th tick; a start at 0 becomes 1 and resumes on the first.
    ReconTag = AtOnce ? 0 : -Settings.AutoResumeDelay;
    // The bit is added to the mask, so jobs from both slots can wait for the same timer.
    PendingJobs |= uint16_t(1u << Job);
    ++ResumeAttempts;
    ReconRunning = true;
    // Stopping first restarts a countdown that is already running.
    Host().StopReconTimer();
    Host().StartReconTimer();
}

// Gives a borrowed connection back and tidies up after its job. Error closes the connection,
// AllowResume permits another try, and Dropped marks a lost link. A null or foreign connection
// changes no slot and only refreshes the buttons.
void TArticlesWindowModel::ReleaseSocket(TNNTP* Conn, bool Error, bool AllowResume, bool Dropped)
{
    if (Conn && Conn != PrimaryConn && Conn != SecondaryConn)
        Conn = nullptr; // not ours (any more)
    if (Conn) {
        const uint8_t job = Conn->Job;
        // A reply still arriving would reach the next borrower.
        const bool midReply = Conn->IsBusy();
        Conn->SetInUse(false);
        // Cleared early so that nothing that happens during the release can start the finished
        // job's continuation.
        Conn->OnReady = nullptr;
        if (job == njXover)
            DisposeXoverState();
        if (job == njArticle || job == njReference || job == njXpat || job == njHead) {
            Fetching = false;
            Host().FetchingDone();
        }
        if (job == njXover || job == njXpat)
            EnableServerActions(true);
        if (job == njArticle && ViewedArticle && ViewedArticle->HasFlag(afBusy)) {
            ViewedArticle->SetFlag(afBusy, false);
            Host().RefreshNode(ViewedArticle);
        }
        if (!Error) {
            Conn->Job = njNone;
            Conn->EndReply();
            // A normal finish resets the count, so the limit applies to failures in a row.
            ResumeAttempts = 0;
            if (midReply)
                Conn->Disconnect();
        } else {
            // A resume needs the caller's permission, the user's option, a lost link or socket
            // error, and a job of a kind that can be repeated.
            const bool wanted = AllowResume && Host().AutoResumeChecked() &&
                                (Dropped || Conn->LastError >= 10000) &&
                                (job == njXover || job == njBatch || IsReadJob(job));
            const bool autoResume = wanted && ResumeAttempts < kMaxResumeAttempts;
            if (wanted && !autoResume) {
                // Starting again from 0 gives the next job its full number of attempts.
                ResumeAttempts = 0;
                Boxes().ShowError("The connection failed " + std::to_string(kMaxResumeAttempts) +
                                  " times in a row; automatic resume stopped.");
            }
            // A transfer time-out tries again on the next tick; other failures wait for the
            // configured delay.
            const bool atOnce = autoResume && Conn->LastError == kErrTransferTimeout;
            if (job == njXover) {
                // The two XPAT open modes are left out, so a broken download there is not
                // restarted.
                if (autoResume && OpenMode != omXpatHits && OpenMode != omXpat)
                    ArmResume(atOnce, njXover);
            } else if (IsReadJob(job)) {
                Host().ReadJobBroken();
                if (autoResume) {
                    // Both request fields are saved here because the connection loses its node
                    // further down, before the timer can fire.
                    ResumeNode = Conn->RequestNode;
                    ResumeRefId = Conn->RequestText;
                    ArmResume(atOnce, TNNTPJob(job));
                }
            } else if (job == njBatch) {
                Host().BatchBroken(autoResume);
                if (autoResume)
                    ArmResume(atOnce, njBatch);
            }
            Host().ClearGauge();
            Host().ShowPanel2({});
            // The job is cleared before disconnecting, so an event raised by the disconnect finds
            // no job for which to arm a second resume.
            Conn->Job = njNone;
            Conn->Disconnect();
        }
        Conn->RequestNode = nullptr;
        if (Conn == PrimaryConn) {
            PrimaryConn = nullptr;
            serial_[0] = 0;
        } else {
            SecondaryConn = nullptr;
            serial_[1] = 0;
        }
    }
    // The other slot may still be in use, in which case Stop stays enabled.
    Host().SetStopEnabled(PrimaryConn || SecondaryConn);
    if (IsNewsgroup())
        Host().UpdateMenu();
    else
        EnableServerActions(!PrimaryConn && !SecondaryConn);
}

// A newsgroup window passes the request to the host, a queue folder does so and updates the menu
// as well, and other folders do nothing.
void TArticlesWindowModel::EnableServerActions(bool Enable)
{
    if (IsNewsgroup() || FolderKind() == mkQueue)
        Host().EnableServerActions(Enable);
    if (!IsNewsgroup() && FolderKind() == mkQueue)
        Host().UpdateMenu();
}

void TArticlesWindowModel::ShowProgress(TNNTP& Conn)
{
    Host().ShowProgressBar((Conn.IsPrimary ? "1. " : "2. ") + Conn.Progress.Text, Conn.Progress.Max,
                           Conn.Progress.Position);
}

void TArticlesWindowModel::ReconTimerTimer()
{
    // Ignores a tick that arrives after the countdown has ended.
    if (!ReconRunning)
        return;
    ++ReconTag;
    Host().SetGauge("Auto resume in " + std::to_string(ReconTag < 0 ? -ReconTag : ReconTag) +
                    " secs.  Press Esc to cancel.");
    if (ReconTag < 0)
        return;
    ReconTag = 0;
    ReconRunning = false;
    Host().StopReconTimer();
    Host().SetGauge("Resuming...");
    // The resumed jobs start through GetFreeSocket, which clears bits in PendingJobs, so the tests
    // below work on a copy.
    const uint16_t jobs = PendingJobs;
    // The bit alone is not enough: without a remembered node there is nothing to read again.
    if ((jobs & (1u << njArticle)) && ResumeNode)
        Host().ResumeRead(ResumeNode);
    if ((jobs & (1u << njReference)) && !ResumeRefId.empty())
        Host().ResumeReference(ResumeRefId);
    if (jobs & (1u << njXover))
        acaRefreshExecute(false);
    if (jobs & (1u << njBatch))
        Host().ResumeBatch();
}

// Asks about the second connection first. Yes closes it and stops there, All closes both, No goes
// on to ask about the first, and Cancel leaves both open. Resume is not allowed in these releases,
// so a connection closed here does not start again by itself.
void TArticlesWindowModel::KillConnections()
{
    if (SecondaryConn) {
        const int answer = Boxes().MessageDlg("Kill connection #2 ?", TMsgDlgType::Confirmation,
                                              mbYes | mbNo | mbCancel | mbAll);
        if (answer == mrCancel)
            return;
        // The slot is read again after the dialog; if it has emptied meanwhile, ReleaseSocket
        // accepts the null pointer.
        if (answer == mrYes || answer == mrAll)
            ReleaseSocket(SecondaryConn, true, false, false);
        if (answer == mrYes)
            return;
        if (answer == mrAll) {
            // The first slot may be empty here, which ReleaseSocket also accepts.
            ReleaseSocket(PrimaryConn, true, false, false);
            return;
        }
    }
    if (PrimaryConn &&
        Boxes().MessageDlg("Kill connection #1 ?", TMsgDlgType::Confirmation, mbYesNo) == mrYes)
        ReleaseSocket(PrimaryConn, true, false, false);
}
