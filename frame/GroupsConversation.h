#pragma once
// A groups window's talk with its news server: the article counts of its
// groups (one GROUP per group) and the server's group list, whole (LIST) or
// the groups made since the last fetch (NEWGROUPS). It never keeps a
// connection: each request borrows one from the pool, wires its own events
// into it and gives it back still connected as soon as the reply is in. One
// request runs at a time; holding a connection is the only lock.
//
// A request the window starts on its own (the count timer, a recount after
// an articles window left a group) is not forced: it runs only on an idle
// connection to the server that is already open.
#include "frame/GroupListParser.h"
#include "net/NNTP.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class TConnectionPool;
class TGroupsModel;
struct TGrpInfo;

// What happens after a GROUP reply.
enum class TCountMode : uint8_t {
    AllSubscribed = 0, // the next subscribed group
    Selection = 1,     // the next selected group
    Stop = 2,
};

// What the conversation asks of the window model.
class IGroupsConversationHost {
public:
    virtual ~IGroupsConversationHost() = default;
    // Empty: the window's default text.
    virtual void ConversationStatus(const std::string& Text) = 0;
    // A request holds a connection (the lists show the busy cursor).
    virtual void ConversationBusy(bool Busy) = 0;
    // A GROUP reply changed the counts of this group.
    virtual void GroupCounted(TGrpInfo& Group) = 0;
    // A count of every subscribed group has ended.
    virtual void AllCountsDone() = 0;
    // The next group of the selection walk, nullptr at its end.
    virtual TGrpInfo* NextSelectedGroup() = 0;
    // A list fetch is about to send its command: show the all-groups view
    // without a filter.
    virtual void ListStarted() = 0;
    // AllGroups grew during a fetch (once per arriving chunk of data).
    virtual void ListGrew() = 0;
    // These groups leave AllGroups and are freed right after this call.
    virtual void RemovingGroups(const std::unordered_set<const TGrpInfo*>& Groups) = 0;
    // The count timer: armed with an interval in milliseconds, or stopped.
    virtual void StartUpdateTimer(int32_t IntervalMs) = 0;
    virtual void StopUpdateTimer() = 0;
    // The program is shutting down: no request starts.
    virtual bool ProgramClosing() = 0;
};

class TGroupsConversation {
public:
    TGroupsConversation(TGroupsModel& Groups, TConnectionPool& Pool, IGroupsConversationHost& Host);
    // A held connection goes back disconnected.
    ~TGroupsConversation();
    TGroupsConversation(const TGroupsConversation&) = delete;
    TGroupsConversation& operator=(const TGroupsConversation&) = delete;

    // "Get Message Count": the selection, from its first group.
    void CountSelection(TGrpInfo* First);
    // "Get All Message Counts"; the timer's tick is not forced.
    void CountAll(bool Forced);
    // "Get Entire Newsgroup List" (Full) or "Get New Groups".
    void FetchList(bool Full);
    // One group counted again when an idle connection is open. During a
    // request it waits for that request's end: a running count goes on.
    void Recount(TGrpInfo& Group);
    // The timer's tick.
    void UpdateTimerTick() { CountAll(false); }
    // Re-arms the count timer from UpdateCountInterval.
    void RestartUpdateTimer();

    // A request holds a connection.
    bool Busy() const { return conn_ != nullptr; }
    // The held connection came from a forced request.
    bool Forced() const { return conn_ && forced_; }
    // Gives a held connection back and disconnects it; the run stops.
    void Disconnect();
    // A group is about to be freed: no request will touch it.
    void Forget(const TGrpInfo& Group);

    TCountMode CountMode() const { return mode_; }
    // The window answers a close request: no request starts.
    bool Closing = false;

private:
    bool Start(TGrpInfo* Group, TNNTPJob Job, bool Force);
    void Wire(TNNTP& Conn);
    void Banner(TNNTP& Conn);
    void GroupReply(TNNTP& Conn);
    void Data(TNNTP& Conn);
    void Error(TNNTP& Conn, int32_t Code, const std::string& Message);
    void Disconnected(TNNTP& Conn);
    void CountNextGroup();
    void FinishList(TNNTP& Conn, bool EndSeen);
    void PruneVanished();
    // Gives the connection back (disconnected on request); false when none was held.
    bool Release(bool Disconnect);
    void StartQueuedRecount();
    void Stopped();

    TGroupsModel& groups_;
    TConnectionPool& pool_;
    IGroupsConversationHost& host_;
    TNNTP* conn_ = nullptr;
    bool forced_ = false;
    TGrpInfo* countGroup_ = nullptr;
    TCountMode mode_ = TCountMode::Selection;
    int32_t countIndex_ = -1;
    bool fullList_ = false;
    std::string fetchStart_; // "yymmdd hhnnss" UTC
    TGroupListParser parser_;
    std::vector<TGrpInfo*> recounts_;
};

// The LastUpdated value of a profile in servers.ini; empty when none.
std::string ReadLastUpdated(const std::string& Alias);
void WriteLastUpdated(const std::string& Alias, const std::string& Value);
// Now in UTC as NEWGROUPS takes it: "yymmdd hhnnss".
std::string NewGroupsTimeNow();
