#pragma once
// The two connection slots of an articles window: starting a job on a free
// slot, the events of a borrowed connection, giving it back, errors and the
// automatic resume.
//
// Any call that can raise connection events (connecting, sending, a
// continuation) may end the job on the spot: the slot is released, or even
// taken by a new job. After such a call the code checks that its slot still
// holds its connection for the same job start before it goes on.
#include "net/NNTP.h"

#include <cstdint>
#include <functional>
#include <string>

class TArticleLists;
class TArticlesWindowModel;
struct TGroupState;
class TNode;
struct TProfile;

// The continuation of a job: runs once the connection is connected, logged
// in and in the group.
using TJobContinuation = std::function<void(TNNTP& Conn)>;

class TConnectionSlots {
public:
    // Most attempts of the automatic resume in a row before an error goes
    // to the error box instead.
    static constexpr int32_t kMaxResumeAttempts = 5;

    explicit TConnectionSlots(TArticlesWindowModel& Window);
    // Gives back the connections still held (closed), without a host call.
    ~TConnectionSlots();
    TConnectionSlots(const TConnectionSlots&) = delete;
    TConnectionSlots& operator=(const TConnectionSlots&) = delete;

    // ---- reads
    TNNTP* PrimaryConn() const { return primary_; } // lent by the pool
    TNNTP* SecondaryConn() const { return secondary_; }
    bool ConnectionHeld() const { return primary_ || secondary_; }
    TProfile* OverrideServer() const { return overrideServer_; }
    int32_t OverrideIndex() const { return overrideIndex_; }
    uint16_t PendingJobs() const { return pendingJobs_; }
    TNode* ResumeNode() const { return resumeNode_; }
    const std::string& ResumeRefId() const { return resumeRefId_; }
    int32_t ReconTag() const { return reconTag_; }
    bool ReconRunning() const { return reconRunning_; }
    int32_t ResumeAttempts() const { return resumeAttempts_; }
    // The connection is still in one of the slots, for the same job start.
    bool Holds(const TNNTP* Conn, uint32_t Serial) const;
    uint32_t SerialOf(const TNNTP* Conn) const;

    // ---- commands
    // The server the read and batch jobs (and folders) go to: 1-based in
    // the profile list; 0 none.
    void SetOverrideIndex(int32_t Index) { overrideIndex_ = Index; }
    // Starts Job on a free slot; false when refused or when the continuation
    // did not run yet (it runs from a connection event).
    bool GetFreeSocket(TNNTPJob Job, TNode* Node, const std::string& Text, TJobContinuation OnReady);
    void ReleaseSocket(TNNTP* Conn, bool Error, bool AllowResume, bool Dropped);
    // Gives back both connections (closed), without a host call.
    void GiveBackAll();
    void ShowProgress(TNNTP& Conn);
    // The automatic resume's one-second tick.
    void ReconTimerTimer();
    // A new load drops a pending automatic resume.
    void CancelResume();
    // A job ended well: the resume counts from 0 again.
    void JobSucceeded() { resumeAttempts_ = 0; }
    // The "Kill connection" questions of the Stop button, for the
    // secondary, then the primary connection.
    void KillConnections();

    // ---- connection events
    void NNTPConnected(TNNTP& Conn);
    void NNTPBanner(TNNTP& Conn);
    void NNTPGroup(TNNTP& Conn);
    void NNTPData(TNNTP& Conn);
    void NNTPDisconnected(TNNTP& Conn);
    void NNTPError(TNNTP& Conn, int32_t Code, const std::string& Msg);

private:
    void WireEvents(TNNTP& Conn);
    // Selects the group on a connected connection; false when the job lost it.
    bool SelectGroupOn(TNNTP& Conn);
    void ArmResume(bool AtOnce, TNNTPJob Job);

    TArticlesWindowModel& window_;
    TGroupState& state_;  // the window's
    TNNTP* primary_ = nullptr;
    TNNTP* secondary_ = nullptr;
    TProfile* overrideServer_ = nullptr;
    int32_t overrideIndex_ = 0;
    uint16_t pendingJobs_ = 0; // job kinds to redo on the automatic resume
    TNode* resumeNode_ = nullptr;
    std::string resumeRefId_;
    int32_t reconTag_ = 0; // the countdown: minus the seconds left
    bool reconRunning_ = false;
    int32_t resumeAttempts_ = 0; // automatic resumes since a job last ended well
    uint32_t serial_[2] = {0, 0}; // per slot: counts job starts
    uint32_t nextSerial_ = 0;
};
