/*
 * Plays the window's part for a batch, so that a test can run the batch on its own thread and then
 * read what it asked for. The batch posts closures into Steps; Drain runs them, and RunBatchUntil
 * repeats that along with the event loop until the test's condition holds. For network work
 * StartBatchJob borrows a connection, notes it in Conn and has its handlers call the batch through
 * Batch, so the test sets Batch, Pool and Profile first. ReleaseBatchConnection or Drop ends that
 * loan. UUEncodedSet makes article texts for such runs.
 */
#pragma once
// A window around a batch for its tests: posted steps are kept and run by
// Drain (one at a time, from a flat loop, as the event loop would), local
// texts come from a map, folder appends and marks are recorded. Network
// work borrows real connections from a pool, and the connection events are
// wired the way the window's slots wire them: banner, group, then the batch
// job; its data to BatchData; 423 and 430 to ArticleMissing; a drop to
// ConnectionBroken.
#include "articles/Batch.h"
#include "frame/ConnectionPool.h"
#include "model/GroupRecords.h"
#include "net/NNTP.h"
#include "tests/support/WaitUntil.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TBatchTestHost final : public IBatchHost {
public:
    // ---- the event loop
    void PostStep(std::function<void()> F) override { Steps.push_back(std::move(F)); }
    // Runs posted steps until none is left or Max ran; returns how many ran.
    int Drain(int Max = 1000000)
    {
        int n = 0;
        while (!Steps.empty() && n < Max) {
            // The step leaves the queue before it runs, because it may post more steps or call
            // Drain itself and must not be found again. Steps posted meanwhile run in this same
            // call, as long as Max allows.
            auto f = std::move(Steps.front());
            Steps.pop_front();
            ++depth_;
            // The depth passes 1 only when a step calls Drain from inside, so a MaxDepth of 1
            // shows that the steps ran flat.
            MaxDepth = std::max(MaxDepth, depth_);
            f();
            --depth_;
            ++n;
        }
        return n;
    }

    bool NetworkWork() override { return Network; }
    void StartBatchJob(TArticle& A) override
    {
        ++JobsStarted;
        // Without a pool or profile only the error text is kept: no handler is set and the batch
        // gets no call back.
        if (!Pool || !Profile) {
            Errors.push_back("no server");
            return;
        }
        TNNTP& conn = Pool->AcquireNNTP(*Profile, nullptr);
        Conn = &conn;
        conn.Job = njBatch;
        // Batch is looked up when the event arrives, not captured here, so a test can swap it or
        // set it to null while a connection lives on. The handlers hold copies of this lambda
        // because they outlast the call.
        auto ready = [this](TNNTP& c) {
            if (Batch)
                Batch->BatchJob(c);
        };
        conn.OnBanner = [this, ready](TNNTP& c) {
            if (Group.empty())
                ready(c);
            else
                c.SelectGroup(Group);
        };
        conn.OnGroup = ready;
        conn.OnData = [this](TNNTP& c) {
            if (Batch)
                Batch->BatchData(c);
        };
        conn.OnError = [this](TLineSock& s, int32_t code, const std::string& msg) {
            auto& c = static_cast<TNNTP&>(s);
            // These two replies mean that one article is absent while the connection stays usable.
            // The reply is closed first, then the batch hears of it. Other codes are recorded and
            // cost the connection.
            if (code == 423 || code == 430) {
                c.EndReply();
                Batch->ArticleMissing(c);
                return;
            }
            Errors.push_back(msg);
            Drop(c);
        };
        conn.OnDisconnected = [this](TLineSock& s) { Drop(static_cast<TNNTP&>(s)); };
        // An open, idle connection sends no second banner, so the job has to be started from here.
        // The group is selected again only if the connection stands in another one.
        if (conn.IsConnected() && !conn.IsBusy()) {
            if (Group.empty() || conn.GroupName == Group)
                ready(conn);
            else
                conn.SelectGroup(Group);
        } else {
            // A connection that is still open here is busy with an earlier exchange. It is closed
            // and opened anew, and the job then starts from the banner handler.
            if (conn.IsConnected())
                conn.Disconnect();
            conn.Connect();
        }
    }
    void Drop(TNNTP& c)
    {
        // Only the connection on loan counts. Conn is cleared before Disconnect, so a disconnect
        // event raised by that call, or a late one from a released connection, ends here and
        // Broken rises once per loss.
        if (Conn != &c)
            return;
        Conn = nullptr;
        ++Broken;
        c.SetInUse(false);
        c.Disconnect();
        // This comes last: if the batch starts a new job from here, the Conn set by that job is
        // not cleared again.
        Batch->ConnectionBroken(KeepModeOnBreak);
    }
    void ReleaseBatchConnection(TNNTP* C) override
    {
        ++Releases;
        // Releases counts all calls, also those with null or with a connection that was already
        // dropped. The one on loan is handed back still open, so the next job can use it without
        // connecting.
        if (C && C == Conn) {
            Conn = nullptr;
            C->Job = njNone;
            C->SetInUse(false);
        }
    }
    bool FetchByMessageId() override { return ById; }
    bool ReadLocalText(TArticle& A, std::string& Text) override
    {
        auto it = Local.find(&A);
        if (it == Local.end())
            return false;
        Text = it->second;
        return true;
    }
    TMailboxKind FolderKind() override { return Kind; }
    bool AppendToTarget(const TFolderInfo& To, TArticle& A, std::string_view Text) override
    {
        TargetNames.push_back(To.Name);
        // The index is the number of texts stored so far: with 2, two appends succeed and the
        // third fails. A failure stores nothing, so further appends fail too until the test
        // changes the value. The default of -1 turns this off.
        if (FailAppendAt >= 0 && int(Target.size()) == FailAppendAt)
            return false;
        Target.emplace_back(&A, std::string(Text));
        return true;
    }
    bool StoreBody(TArticle& A, std::string_view Text) override
    {
        Stored.emplace_back(&A, std::string(Text));
        return true;
    }
    void MarkRead(TArticle& A, bool Read) override { A.SetRead(Read); }
    void MarkDeleted(TArticle& A) override { A.SetDeleted(true); }
    void RefreshArticle(TArticle&) override {}
    void RefreshQueueFrom(int32_t) override {}
    void QueueChanged() override { ++QueueChanges; }
    void ShowGauge(std::string_view Text, int32_t, int32_t) override { Gauge = std::string(Text); }
    void ShowError(std::string_view Text) override { Errors.emplace_back(Text); }
    void BatchEnded(TBatchMode Mode, std::string_view Message) override
    {
        Ended.emplace_back(Message);
        EndedModes.push_back(Mode);
    }
    void PostNextQueued(TArticle& M) override
    {
        Posted.push_back(&M);
        if (OnPostNext)
            OnPostNext(M);
    }
    bool IsMine(const TArticle& A) override { return A.FromAddress() == MyAddress; }
    std::string CancelGroup() override { return Group; }
    void LaunchFile(const std::string& Path) override { Launched.push_back(Path); }
    std::vector<TArticle*> ThreadOf(TArticle& A) override
    {
        if (!Set.empty())
            return Set;
        // The qualified name calls the interface's own version; a plain ThreadOf(A) would call
        // this override again without end.
        return IBatchHost::ThreadOf(A);
    }
    int64_t Now() override { return Clock; }

    TBatch* Batch = nullptr;
    std::deque<std::function<void()>> Steps;
    int MaxDepth = 0;
    bool Network = false;
    TMailboxKind Kind = mkFolder;
    std::vector<std::string> TargetNames;
    bool ById = false;
    bool KeepModeOnBreak = false;
    TConnectionPool* Pool = nullptr;
    TProfile* Profile = nullptr;
    std::string Group;
    TNNTP* Conn = nullptr;
    int JobsStarted = 0, Releases = 0, Broken = 0, QueueChanges = 0;
    int FailAppendAt = -1;
    std::map<TArticle*, std::string> Local;
    std::vector<std::pair<TArticle*, std::string>> Target, Stored;
    std::vector<TArticle*> Posted;
    std::function<void(TArticle&)> OnPostNext;
    std::vector<TArticle*> Set; // the thread of every article, when set
    std::string MyAddress = "me@example.com";
    std::string Gauge;
    std::vector<std::string> Errors, Ended, Launched;
    std::vector<TBatchMode> EndedModes;
    int64_t Clock = 0;

private:
    int depth_ = 0;
};

// Runs the event loop and the posted steps until Done holds.
inline bool RunBatchUntil(TBatchTestHost& Host, const std::function<bool()>& Done, int Ms = 10000)
{
    return WaitUntil(
        [&] {
            // The steps run before the question is asked, so Done sees the effects of all that was
            // posted up to then.
            Host.Drain();
            return Done();
        },
        Ms);
}

// A uuencoded binary cut into Parts articles: each article's text (headers,
// blank line, body) with CR LF line ends. Article 1 holds the begin line,
// the last one the end line.
inline std::vector<std::string> UUEncodedSet(const std::string& Data, const std::string& Name, int Parts,
                                             const std::string& Subject, const std::string& Domain)
{
    // Zero becomes a backquote instead of a space, which could get lost at a line's end. A full
    // line's length of 45 becomes 'M' (45 + 32 = 77).
    auto enc = [](unsigned v) { return char(v ? (v & 63) + 32 : '`'); };
    std::vector<std::string> lines;
    for (size_t i = 0; i < Data.size(); i += 45) {
        const size_t n = std::min<size_t>(45, Data.size() - i);
        std::string l(1, enc(unsigned(n)));
        for (size_t k = 0; k < n; k += 3) {
            // Bytes missing from the last group of three stay zero. The length character tells a
            // decoder how many bytes count, so the padding is not taken for data.
            unsigned char b[3] = {0, 0, 0};
            for (size_t j = 0; j < 3 && i + k + j < Data.size() && k + j < n; ++j)
                b[j] = static_cast<unsigned char>(Data[i + k + j]);
            // Three bytes become four 6-bit values. "Cat" (67, 97, 116) gives 16, 54, 5 and 52,
            // written as "0V%T".
            l += enc(b[0] >> 2);
            l += enc(((b[0] & 3) << 4) | (b[1] >> 4));
            l += enc(((b[1] & 15) << 2) | (b[2] >> 6));
            l += enc(b[2] & 63);
        }
        lines.push_back(l);
    }
    std::vector<std::string> out;
    // Rounded up so that no line is left over: 60000 bytes make 1334 lines, and three parts take
    // 445, 445 and 444. Rounding down would lose two lines. Parts must be at least 1.
    const size_t per = (lines.size() + size_t(Parts) - 1) / size_t(Parts);
    for (int p = 1; p <= Parts; ++p) {
        std::string a = "From: Poster <p@example.com>\r\nSubject: " + Subject + " (" + std::to_string(p) + "/" +
                        std::to_string(Parts) + ")\r\nMessage-ID: <part" + std::to_string(p) + "@" + Domain +
                        ">\r\n\r\n";
        if (p == 1)
            a += "begin 644 " + Name + "\r\n";
        for (size_t i = size_t(p - 1) * per; i < std::min(lines.size(), size_t(p) * per); ++i)
            a += lines[i] + "\r\n";
        if (p == Parts)
            a += "`\r\nend\r\n";
        out.push_back(a);
    }
    return out;
}
