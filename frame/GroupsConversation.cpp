/*
 * Runs one request at a time against the news server and chains the next one when a reply is in.
 * Start borrows a connection, wires the handlers and either connects or goes straight to Banner,
 * which sends the command that Job calls for. A count then ends in GroupReply or Error and moves
 * on through CountNextGroup, while a list arrives through Data and ends in FinishList. Each path
 * clears conn_ through Release before it starts anything new, because a held connection makes
 * Start refuse. Failures meet in Release(true) followed by Stopped, which drops the run and the
 * waiting recounts.
 */
#include "frame/GroupsConversation.h"

#include "frame/ConnectionPool.h"
#include "frame/GroupsModel.h"
#include "frame/UnreadCount.h"
#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"

#include <algorithm>
#include <exception>

namespace {

// NNTP's reply to GROUP for a newsgroup the server does not carry.
constexpr int32_t kNoSuchGroup = 411;

std::string ServersIniPath()
{
    return DataDir + "servers.ini";
}

// Gives, for example, "12 groups found (3 new)", with the prefix in front.
std::string FoundText(const TGroupListParser& p, const char* prefix = "")
{
    return std::string(prefix) + std::to_string(p.ListLines()) + " groups found (" +
           std::to_string(p.ListNew()) + " new)";
}

} // namespace

std::string ReadLastUpdated(const std::string& Alias)
{
    return IniFile(ServersIniPath()).ReadString(Alias, "LastUpdated");
}

void WriteLastUpdated(const std::string& Alias, const std::string& Value)
{
    IniFile ini(ServersIniPath());
    ini.WriteString(Alias, "LastUpdated", Value);
    ini.UpdateFile();
}

std::string NewGroupsTimeNow()
{
    // TZDays is the local offset as a fraction of a day: 14:30 at two hours ahead, 2/24, becomes
    // 12:30. In this format "nn" stands for minutes, since "mm" is the month.
    return FormatDateTime("yymmdd hhnnss", Clock().NowLocal() - Settings.TZDays);
}

TGroupsConversation::TGroupsConversation(TGroupsModel& Groups, TConnectionPool& Pool,
                                         IGroupsConversationHost& Host)
    : groups_(Groups), pool_(Pool), host_(Host)
{
}

TGroupsConversation::~TGroupsConversation()
{
    Release(true);
}

// False means that no request began. True is returned even when connecting threw: that failure has
// been reported and the run stopped, so callers must not carry on with another group.
bool TGroupsConversation::Start(TGrpInfo* Group, TNNTPJob Job, bool Force)
{
    if (host_.ProgramClosing() || Closing || conn_ || !groups_.Profile)
        return false;
    countGroup_ = Group;
    TNNTP& conn = pool_.AcquireNNTP(*groups_.Profile, nullptr);
    // A connection that is connected but not ready cannot take a command.
    if (conn.IsConnected() && conn.State != nsReady)
        conn.Disconnect();
    if (!conn.IsConnected() && !Force) {
        conn.SetInUse(false);
        return false;
    }
    // From here on Busy() is true, which the host may ask from within ConversationBusy.
    conn_ = &conn;
    forced_ = Force;
    host_.ConversationBusy(true);
    // Handlers and Job must be in place before Connect, as Banner chooses the command by Job.
    Wire(conn);
    conn.Job = Job;
    try {
        // An open connection sends no second greeting, so Banner is called by hand.
        if (conn.IsConnected()) {
            Banner(conn);
        } else {
            host_.ConversationStatus("Connecting...");
            conn.Connect();
        }
    } catch (const std::exception& e) {
        // A handler may already have given the connection back during Connect; then just the error
        // box is left to do.
        if (conn_ == &conn) {
            Release(true);
            Stopped();
        }
        ShowError(e.what());
    }
    return true;
}

void TGroupsConversation::Wire(TNNTP& Conn)
{
    // No exception leaves a handler: the connection goes back closed and the
    // error box tells.
    auto guarded = [this](auto f) {
        // The sender arrives as TNNTP or as its base TLineSock. The cast holds because these
        // handlers are set on a TNNTP alone.
        return [this, f](auto& c, auto&&... args) {
            TNNTP& conn = static_cast<TNNTP&>(c);
            try {
                (this->*f)(conn, args...);
            } catch (const std::exception& e) {
                if (conn_ == &conn) {
                    Release(true);
                    Stopped();
                }
                ShowError(e.what());
            }
        };
    };
    Conn.OnBanner = guarded(&TGroupsConversation::Banner);
    Conn.OnGroup = guarded(&TGroupsConversation::GroupReply);
    Conn.OnData = guarded(&TGroupsConversation::Data);
    Conn.OnDisconnected = [g = guarded(&TGroupsConversation::Disconnected)](TLineSock& s) { g(s); };
    Conn.OnError = [g = guarded(&TGroupsConversation::Error)](TLineSock& s, int32_t code,
                                                              const std::string& msg) {
        g(s, code, msg);
    };
    // The connection is shared through the pool, so events not used here are emptied lest a former
    // borrower's handlers run.
    Conn.OnConnected = nullptr;
    Conn.OnBeginPost = nullptr;
    Conn.OnEndPost = nullptr;
}

void TGroupsConversation::Banner(TNNTP& Conn)
{
    if (Conn.Job == njGroupCount) {
        if (!countGroup_) {
            // The group was freed while the connection was being made.
            Release(false);
            // Works only after Release, since CountNextGroup returns at once while a connection is
            // held.
            CountNextGroup();
            return;
        }
        host_.ConversationStatus("Getting article count for " + countGroup_->Name);
        Conn.SelectGroup(countGroup_->Name);
        return;
    }
    // Stays empty for a full fetch, and also when the profile has no stored time yet.
    std::string since;
    if (!fullList_)
        since = ReadLastUpdated(groups_.Profile->Alias);
    host_.ListStarted();
    host_.ConversationStatus("Getting new groups " + since);
    parser_.Begin(groups_);
    fetchStart_ = NewGroupsTimeNow();
    Conn.ListGroups(since);
}

void TGroupsConversation::GroupReply(TNNTP& Conn)
{
    TGrpInfo* g = countGroup_;
    countGroup_ = nullptr;
    if (g) {
        g->High = Conn.Last;
        g->Low = Conn.First;
        g->TotalCount = Conn.Count;
        // The article numbers may have gaps: if 100 numbers count as unread but the server reports
        // 60 articles, 60 is stored.
        g->UnreadCount = std::min(CountUnread(g->ReadRanges, Conn.First, Conn.Last), Conn.Count);
    }
    host_.ConversationStatus({});
    // Given back before GroupCounted, so the host may start a request there; CountNextGroup then
    // leaves that one alone.
    Release(false);
    if (g)
        host_.GroupCounted(*g);
    CountNextGroup();
}

void TGroupsConversation::CountNextGroup()
{
    if (conn_)
        return;
    switch (mode_) {
    case TCountMode::AllSubscribed:
        // CountAll has started index 0 itself. With three subscribed groups, 1 and 2 are started
        // here and 3 ends the run.
        ++countIndex_;
        if (countIndex_ >= 0 && size_t(countIndex_) < groups_.Subscribed.size()) {
            if (Start(groups_.Subscribed[size_t(countIndex_)], njGroupCount, true))
                return;
            break;
        }
        mode_ = TCountMode::Selection;
        // Armed when the whole walk is over, so the interval runs from its end.
        RestartUpdateTimer();
        host_.AllCountsDone();
        break;
    case TCountMode::Selection:
        if (TGrpInfo* next = host_.NextSelectedGroup())
            if (Start(next, njGroupCount, true))
                return;
        break;
    case TCountMode::Stop:
        break;
    }
    host_.ConversationBusy(false);
    // Stop keeps a queued recount from continuing into a selection walk.
    mode_ = TCountMode::Stop;
    StartQueuedRecount();
}

void TGroupsConversation::StartQueuedRecount()
{
    // One successful Start ends the loop by setting conn_; the next waiting group is taken when
    // that count finishes.
    while (!conn_ && !recounts_.empty()) {
        TGrpInfo* g = recounts_.front();
        recounts_.erase(recounts_.begin());
        mode_ = TCountMode::Stop;
        if (!Start(g, njGroupCount, false)) {
            // No idle connection to the server: the rest waits for the user.
            recounts_.clear();
            return;
        }
    }
}

void TGroupsConversation::Data(TNNTP& Conn)
{
    bool endSeen = false;
    std::string_view line;
    for (;;) {
        TDataLine got = Conn.NextDataLine(line);
        if (got == TDataLine::More)
            break;
        if (got == TDataLine::End) {
            endSeen = true;
            break;
        }
        parser_.ParseLine(line);
    }
    // Still in the data state without the end line: this chunk is used up and another will call
    // Data again.
    if (!endSeen && Conn.State == nsData) {
        host_.ListGrew();
        host_.ConversationStatus(FoundText(parser_));
        return;
    }
    FinishList(Conn, endSeen);
}

void TGroupsConversation::FinishList(TNNTP& Conn, bool EndSeen)
{
    // Start disconnects an open connection that is not ready, so the state must be reset before
    // the next borrower gets it.
    Conn.State = nsReady;
    // Absence from the list means something just when the list is whole and was read to its end.
    if (EndSeen && fullList_)
        PruneVanished();
    parser_.End();
    host_.ListGrew();
    const std::string finished = FoundText(parser_, "Finished. ");
    const std::string alias = groups_.Profile->Alias;
    Release(false);
    host_.ConversationBusy(false);
    host_.ConversationStatus(finished);
    // Only a list seen to its end brings the window up to date; the time is
    // that of the fetch's start, so a group made during it comes next time.
    if (EndSeen) {
        try {
            WriteLastUpdated(alias, fetchStart_);
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
    }
    StartQueuedRecount();
}

void TGroupsConversation::PruneVanished()
{
    std::unordered_set<const TGrpInfo*> gone;
    // A subscribed group stays whatever its Low is.
    for (const auto& g : groups_.AllGroups)
        if (g->Low < 0 && g->GetSubState() == gsUnsubscribed)
            gone.insert(g.get());
    if (gone.empty())
        return;
    // The host and Forget must drop their pointers before the erase below frees the groups;
    // afterwards the pointers in gone are dangling.
    host_.RemovingGroups(gone);
    for (const TGrpInfo* g : gone)
        Forget(*g);
    auto& all = groups_.AllGroups;
    all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& g) { return gone.count(g.get()); }),
              all.end());
    groups_.ReloadDovraRC();
}

void TGroupsConversation::Error(TNNTP& Conn, int32_t Code, const std::string& Message)
{
    // This reply answers the count rather than breaking it: the connection stays open and the run
    // goes on with the next group.
    if (Code == kNoSuchGroup && Conn.Job == njGroupCount) {
        countGroup_ = nullptr;
        Release(false);
        host_.ConversationStatus(Conn.LastLine.empty() ? Message : Conn.LastLine);
        CountNextGroup();
        return;
    }
    Release(true);
    Stopped();
    ShowError(Message);
}

void TGroupsConversation::Disconnected(TNNTP& Conn)
{
    Release(true);
    Stopped();
}

// Does not give the connection back; callers do that first, so the host sees Busy() false in these
// callbacks.
void TGroupsConversation::Stopped()
{
    countGroup_ = nullptr;
    mode_ = TCountMode::Stop;
    recounts_.clear();
    parser_.End();
    host_.ConversationBusy(false);
    host_.ConversationStatus({});
}

bool TGroupsConversation::Release(bool Disconnect)
{
    TNNTP* c = conn_;
    if (!c)
        return false;
    // Cleared before c->Disconnect(), so a handler called from there finds no connection held.
    conn_ = nullptr;
    forced_ = false;
    c->SetInUse(false);
    if (Disconnect)
        c->Disconnect();
    return true;
}

void TGroupsConversation::Disconnect()
{
    if (Release(true))
        Stopped();
}

void TGroupsConversation::CountSelection(TGrpInfo* First)
{
    if (conn_ || !First)
        return;
    mode_ = TCountMode::Selection;
    Start(First, njGroupCount, true);
}

void TGroupsConversation::CountAll(bool Forced)
{
    if (conn_ || groups_.Subscribed.empty())
        return;
    mode_ = TCountMode::AllSubscribed;
    countIndex_ = 0;
    Start(groups_.Subscribed.front(), njGroupCount, Forced);
}

void TGroupsConversation::FetchList(bool Full)
{
    if (conn_)
        return;
    fullList_ = Full;
    host_.ConversationStatus("Getting group list...");
    if (!Start(nullptr, njGroupList, true))
        host_.ConversationStatus({});
}

void TGroupsConversation::Recount(TGrpInfo& Group)
{
    if (conn_) {
        // The group being counted and one already waiting are not queued again.
        if (countGroup_ != &Group &&
            std::find(recounts_.begin(), recounts_.end(), &Group) == recounts_.end())
            recounts_.push_back(&Group);
        return;
    }
    mode_ = TCountMode::Stop;
    Start(&Group, njGroupCount, false);
}

void TGroupsConversation::RestartUpdateTimer()
{
    host_.StopUpdateTimer();
    // Minutes to milliseconds: 5 gives 300000. An interval of 0 leaves the timer stopped.
    if (Settings.UpdateCountInterval > 0)
        host_.StartUpdateTimer(Settings.UpdateCountInterval * 60000);
}

// A count already under way is not cancelled: Banner and GroupReply test countGroup_ for null and
// go on without the group.
void TGroupsConversation::Forget(const TGrpInfo& Group)
{
    if (countGroup_ == &Group)
        countGroup_ = nullptr;
    recounts_.erase(std::remove(recounts_.begin(), recounts_.end(), &Group), recounts_.end());
    parser_.Forget(Group);
}
