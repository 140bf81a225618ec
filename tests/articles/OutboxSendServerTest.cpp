// Sending the Outbox through the batch and the poster: against INN and
// aiosmtpd one message is mailed and one posted, both marked and deleted,
// a copy kept in Sent, and the window closes from the event loop after the
// run; a message with nothing to send and a deleted one go by without a
// server and are not counted; a poster error stops the run with the
// message still unsent.
#include "articles/OutboxSend.h"
#include "model/Settings.h"
#include "model/StoredMessage.h"
#include "tests/articles/BatchHost.h"
#include "tests/articles/OutboxMessages.h"
#include "tests/articles/WindowFixture.h"
#include "tests/servers/InnPoster.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Hands the sender one profile and connections from a pool, so that the server test talks to live
// servers.
class TPosterSide final : public IPosterHost {
public:
    TProfile* FindProfile(std::string_view Alias) override
    {
        return Alias == Profile.Alias ? &Profile : nullptr;
    }
    TProfile* FirstProfile() override { return &Profile; }
    TNNTP& AcquireNNTP(TProfile& P) override
    {
        TNNTP& c = Pool.AcquireNNTP(P, nullptr);
        return c;
    }
    TProfile Profile;
    TConnectionPool Pool;
};

// Stands in for the window and its message store: it keeps what the sender asks for in public
// fields that the tests read afterwards, and passes steps on to the batch host, so that batch and
// sender run through the same host.
class TOutboxSide final : public IOutboxHost {
public:
    explicit TOutboxSide(TBatchTestHost& Batch) : batch_(Batch) {}
    void PostStep(std::function<void()> F) override { batch_.PostStep(std::move(F)); }
    bool ReadStoredText(TArticle& M, TMemoryStream& Text) override
    {
        auto it = Texts.find(&M);
        // An article that has no entry in Texts counts as unreadable; the test of the lost message
        // uses this.
        if (it == Texts.end())
            return false;
        Text.WriteBuffer(it->second);
        return true;
    }
    void SaveFlags(TArticle&) override { ++FlagSaves; }
    void MarkDeleted(TArticle& M) override { M.SetDeleted(true); }
    bool AppendToSent(TArticle& M, std::string_view Text) override
    {
        Sent.emplace_back(Text);
        return true;
    }
    void RefreshArticle(TArticle&) override {}
    void ShowGauge(std::string_view Text, int32_t, int32_t) override { Gauge = std::string(Text); }
    bool HasGaugeText() override { return !Gauge.empty(); }
    void ShowError(std::string_view Text) override { Errors.emplace_back(Text); }
    // Done says whether the window may close; Ends counts the calls, and Run waits for the first
    // one.
    void SendEnded(bool Done) override
    {
        Closed = Done;
        ++Ends;
    }

    std::map<TArticle*, std::string> Texts;
    std::vector<std::string> Sent, Errors;
    std::string Gauge;
    int FlagSaves = 0, Ends = 0;
    bool Closed = false;

private:
    TBatchTestHost& batch_;
};

// The window's side: the batch's send calls go to the sender.
struct TSendWindow {
    TSendWindow()
    {
        // The callback holds this, so a TSendWindow has to stay where it was built.
        host.OnPostNext = [this](TArticle& M) { sender.PostNextQueued(M); };
        host.Batch = &batch;
    }
    // batch is destroyed before host, because members go in reverse order; clearing the pointer
    // first keeps host from holding the address of a batch that is gone.
    ~TSendWindow() { host.Batch = nullptr; }
    // Runs until the window was told the run is over.
    bool Run(int Ms = 30000)
    {
        batch.SetMode(bmSend);
        batch.StartBatch(true);
        return RunBatchUntil(
            host,
            [&] {
                // The condition is checked again and again, and endSeen sees to it that BatchDone
                // reaches the sender once. Neither endSeen nor Ends is reset, so a window serves a
                // single run.
                if (!host.Ended.empty() && !endSeen) {
                    endSeen = true;
                    sender.BatchDone(host.Ended.back());
                }
                return outbox.Ends > 0;
            },
            Ms);
    }
    // sender is built from batch, outbox and poster, and batch and outbox from host, so the order
    // of declaration has to stay.
    TBatchTestHost host;
    TBatch batch{host};
    TOutboxSide outbox{host};
    TPosterSide poster;
    TOutboxSender sender{batch, outbox, poster};
    bool endSeen = false;
};

TEST(OutboxSend, NothingToSend)
{
    TArenaPtr arena = TArenaPtr::Create();
    // Each half is due when it is asked for and not yet done; mail also needs a recipient. The
    // message has nothing to send when neither half is due.
    struct {
        bool mail, mailed, post, posted;
        const char *to, *target;
        bool nothing;
    } cases[] = {
        {true, false, false, false, "bob@x", "", false},
        {true, true, false, false, "bob@x", "", true},
        {true, false, false, false, "", "", true}, // no recipient
        {false, false, true, false, "", "inn:g", false},
        {false, false, true, true, "", "inn:g", true},
        {true, true, true, false, "bob@x", "inn:g", false}, // mailed, the post still due
        {false, false, false, false, "bob@x", "inn:g", true},
    };
    for (const auto& c : cases) {
        TArticle m(arena);
        m.SetFlag(afMail, c.mail)
            .SetFlag(afMailed, c.mailed)
            .SetFlag(afPost, c.post)
            .SetFlag(afPosted, c.posted);
        // An outgoing message keeps its recipient in the from address, and its newsgroups start
        // with the server alias, as in "inn:g".
        m.SetFromAddress(c.to);
        m.SetNewsgroups(c.target);
        EXPECT_EQ(TOutboxSender::NothingToSend(m), c.nothing) << c.mail << c.mailed << c.post << c.posted;
    }
}

TEST(OutboxSend, SkippedMessagesAndAnUnreadableOne)
{
    EnsureStartup();
    TSendWindow w;
    TArenaPtr arena = TArenaPtr::Create();
    TArticle empty(arena), gone(arena), unreadable(arena);
    empty.SetSubject("nothing in it");
    gone.SetSubject("deleted");
    gone.SetFlag(afPost, true).SetFlag(afDeleted, true);
    gone.SetNewsgroups("inn:g");
    unreadable.SetSubject("lost");
    unreadable.SetFlag(afPost, true);
    unreadable.SetNewsgroups("inn:g");
    w.batch.Append(&empty);
    w.batch.Append(&gone);
    ASSERT_TRUE(w.Run());
    // The deleted message is left out of the report, while the one with neither flag is named in
    // it.
    EXPECT_EQ(w.host.Ended, (std::vector<std::string>{"0 sent. Nothing to send in: \"nothing in it\"."}));
    EXPECT_FALSE(empty.IsDeleted());
    EXPECT_TRUE(w.outbox.Closed);
    EXPECT_EQ(w.sender.Poster(), nullptr) << "no server was asked";

    TSendWindow v;
    // unreadable was given no text, so ReadStoredText returns false and the run ends with Done
    // false.
    v.batch.Append(&unreadable);
    ASSERT_TRUE(v.Run());
    EXPECT_EQ(v.outbox.Errors, (std::vector<std::string>{"Cannot open lost"}));
    EXPECT_FALSE(v.outbox.Closed) << "a failed run leaves the window open";
    EXPECT_EQ(v.batch.Queue.front(), &unreadable) << "still queued, still unsent";
    EXPECT_FALSE(unreadable.HasFlag(afPosted));
}

TEST(OutboxSendServer, MailsAndPostsTwoMessagesThenTheWindowCloses)
{
    REQUIRE_NNTP();
    REQUIRE_SMTP();
    EnsureStartup();
    TSettings saved = Settings;
    Settings.SMTPHost = TTestServers::SmtpHost();
    Settings.XferTimeOut = 30000;
    Settings.FQDN = "dovra.test";
    const std::string group = TTestServers::NewGroup("dovra.test.outbox");
    ASSERT_FALSE(group.empty());
    // Clock and process number make the subjects differ from those of earlier runs, so that
    // FindMail finds the mail of this one.
    const std::string tag = "outbox." +
                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                            "." + std::to_string(::getpid());

    TSendWindow w;
    w.poster.Profile.Alias = "inn";
    w.poster.Profile.Host = TTestServers::NntpHost();
    w.poster.Profile.Port = TTestServers::NntpPort();
    w.sender.SmtpPort = uint16_t(TTestServers::SmtpPort());

    auto [mail, post] = OutboxPair(tag, "inn", group);
    post.KeepCopy = true;
    TStoredMessage m1, m2;
    WriteStoredMessage(mail, -1, m1);
    WriteStoredMessage(post, -1, m2);
    // The queue and Texts hold bare pointers, so m1 and m2 have to live until the run is over.
    w.outbox.Texts[m1.Outgoing.get()] = std::string(m1.Text());
    w.outbox.Texts[m2.Outgoing.get()] = std::string(m2.Text());
    w.batch.Append(m1.Outgoing.get());
    w.batch.Append(m2.Outgoing.get());

    // Run can also fail by timeout with no error recorded, hence the check before front(). On the
    // next line the message is evaluated only on failure, when Errors is not empty.
    ASSERT_TRUE(w.Run()) << (w.outbox.Errors.empty() ? "" : w.outbox.Errors.front());
    EXPECT_TRUE(w.outbox.Errors.empty()) << w.outbox.Errors.front();
    EXPECT_EQ(w.host.Ended, (std::vector<std::string>{"2 sent."}));
    EXPECT_TRUE(w.outbox.Closed);
    EXPECT_TRUE(m1.Outgoing->HasFlag(afMailed) && m1.Outgoing->IsDeleted());
    EXPECT_TRUE(m2.Outgoing->HasFlag(afPosted) && m2.Outgoing->IsDeleted());
    EXPECT_FALSE(m1.Outgoing->HasFlag(afBusy) || m2.Outgoing->HasFlag(afBusy));
    ASSERT_EQ(w.outbox.Sent.size(), 1u) << "the post asked for a copy";
    EXPECT_NE(w.outbox.Sent[0].find("Post " + tag), std::string::npos);

    // The mail may turn up a while after the send, so this waits up to 10 seconds.
    EXPECT_TRUE(WaitUntil([&] { return !TTestServers::FindMail("Mail " + tag).empty(); }, 10000));
    TInnPoster inn;
    // The group was made for this run, so the count is exact.
    EXPECT_EQ(inn.Count(group), 1);
    Settings = saved;
}

} // namespace
