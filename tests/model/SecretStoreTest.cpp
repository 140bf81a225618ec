/*
 * Drives TSecretStore over an in-memory backend to pin what it remembers, when it calls back and
 * what it does when the backend fails. The fixture and the backend share one TShared, so a test
 * can set the status, change entries and look at the calls while the store holds the backend. With
 * Immediate off, answers wait in Pending until AnswerAll runs them in order, which lets a test
 * place other calls between a request and its answer.
 */
#include "model/SecretStore.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// A store that answers when told to, so tests choose the order of answers.
class TFakeBackend : public ISecretBackend {
public:
    // Held by the fixture and by each queued answer, so it outlives the backend.
    struct TShared {
        std::map<std::string, std::string> Entries;
        TSecretStatus Status = TSecretStatus::Ok; // what every call answers
        bool Immediate = true;
        std::deque<std::function<void()>> Pending;
        std::vector<std::string> Calls;
    };
    explicit TFakeBackend(std::shared_ptr<TShared> s) : s_(std::move(s)) {}

    void Read(const std::string& key, TReadDone done) override
    {
        // Noted when the call is made, so Calls shows a request whose answer still waits.
        s_->Calls.push_back("read " + key);
        // The answer captures the shared state and not this, because it may run after the backend
        // is destroyed.
        auto s = s_;
        // Status and entries are looked at when the answer runs, so a test can still change them
        // after the request.
        Answer([s, key, done] {
            auto it = s->Entries.find(key);
            if (s->Status != TSecretStatus::Ok)
                done(s->Status, {});
            else if (it == s->Entries.end())
                done(TSecretStatus::NotFound, {});
            else
                done(TSecretStatus::Ok, it->second);
        });
    }
    void Write(const std::string& key, const std::string& secret, TDone done) override
    {
        s_->Calls.push_back("write " + key);
        auto s = s_;
        Answer([s, key, secret, done] {
            if (s->Status == TSecretStatus::Ok)
                s->Entries[key] = secret;
            done(s->Status);
        });
    }
    void Remove(const std::string& key, TDone done) override
    {
        s_->Calls.push_back("remove " + key);
        auto s = s_;
        Answer([s, key, done] {
            if (s->Status == TSecretStatus::Ok)
                s->Entries.erase(key);
            done(s->Status);
        });
    }

private:
    void Answer(std::function<void()> f)
    {
        // An immediate answer calls done before Read, Write or Remove has returned.
        if (s_->Immediate)
            f();
        else
            s_->Pending.push_back(std::move(f));
    }
    std::shared_ptr<TShared> s_;
};

struct Fixture {
    std::shared_ptr<TFakeBackend::TShared> shared = std::make_shared<TFakeBackend::TShared>();
    std::unique_ptr<TSecretStore> store;
    Fixture() { store = std::make_unique<TSecretStore>(std::make_unique<TFakeBackend>(shared)); }
    void AnswerAll()
    {
        while (!shared->Pending.empty()) {
            // Each answer leaves the queue before it runs, as it may make the store call the
            // backend again and add to Pending; the loop then runs those too.
            auto f = std::move(shared->Pending.front());
            shared->Pending.pop_front();
            f();
        }
    }
};

TEST(SecretStore, FetchLearnsWhatTheStoreHolds)
{
    Fixture f;
    f.shared->Entries = {{"server/a", "pa"}, {"server/b", std::string("p\0b", 3)}};
    f.shared->Immediate = false;
    int done = 0;
    // Three keys share one callback, which runs after the last answer: done goes from 0 to 1, not
    // to 3.
    f.store->Fetch({"server/a", "server/b", "server/c"}, [&] { ++done; });
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(f.store->Has("server/a"));
    f.AnswerAll();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(f.store->Get("server/a"), "pa");
    EXPECT_EQ(f.store->Get("server/b"), std::string("p\0b", 3));
    EXPECT_EQ(f.store->Get("server/c"), std::nullopt);
    EXPECT_TRUE(f.store->Lasting());
    // Known keys are not asked again; nothing to ask answers at once.
    f.shared->Calls.clear();
    f.store->Fetch({"server/a"}, [&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(f.shared->Calls.empty());
}

TEST(SecretStore, APutDuringAReadWins)
{
    Fixture f;
    f.shared->Entries = {{"k", "old"}};
    f.shared->Immediate = false;
    f.store->Fetch({"k"});
    bool stored = false;
    f.store->Put("k", "new", [&](bool ok) { stored = ok; });
    // The new value can be read at once, before the backend has answered anything.
    EXPECT_EQ(f.store->Get("k"), "new");
    f.AnswerAll(); // the read answers "old" first, then the write
    EXPECT_EQ(f.store->Get("k"), "new");
    EXPECT_TRUE(stored);
    EXPECT_EQ(f.shared->Entries["k"], "new");

    f.store->Fetch({"gone"});
    // The entry appears after the request, so the waiting read does answer "x"; the removal made
    // meanwhile must win over it.
    f.shared->Entries["gone"] = "x";
    f.store->Remove("gone");
    f.AnswerAll();
    EXPECT_FALSE(f.store->Has("gone"));
}

TEST(SecretStore, WithoutAnAnsweringStoreSecretsLiveForTheRun)
{
    Fixture f;
    f.shared->Status = TSecretStatus::Unavailable;
    int done = 0;
    f.store->Fetch({"a", "b", "c"}, [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(f.store->Lasting());
    EXPECT_EQ(f.shared->Calls, std::vector<std::string>{"read a"}); // gave up after the first

    // Starts as true, so false can come only from the callback.
    bool stored = true;
    f.store->Put("a", "pw", [&](bool ok) { stored = ok; });
    EXPECT_FALSE(stored);
    EXPECT_EQ(f.store->Get("a"), "pw");
    EXPECT_EQ(f.shared->Calls.size(), 1u); // not asked again

    TSecretStore runOnly(nullptr);
    EXPECT_FALSE(runOnly.Lasting());
    runOnly.Put("x", "y", [&](bool ok) { stored = ok; });
    EXPECT_FALSE(stored);
    EXPECT_EQ(runOnly.Get("x"), "y");
    bool removed = false;
    runOnly.Remove("x", [&](bool ok) { removed = ok; });
    // Removing succeeds without a backend, whereas Put reports false because the secret was not
    // stored lastingly.
    EXPECT_TRUE(removed);
    EXPECT_FALSE(runOnly.Has("x"));
    runOnly.Fetch({"x"}, [&] { ++done; });
    EXPECT_EQ(done, 2);
}

TEST(SecretStore, ARefusedWriteKeepsTheSecretForTheRun)
{
    Fixture f;
    f.shared->Status = TSecretStatus::Failed;
    bool stored = true;
    f.store->Put("k", "pw", [&](bool ok) { stored = ok; });
    EXPECT_FALSE(stored);
    EXPECT_EQ(f.store->Get("k"), "pw");
    EXPECT_TRUE(f.store->Lasting()); // the store answered; it may accept the next one
}

TEST(SecretStore, AnswersAfterTheStoreIsGoneAreIgnored)
{
    Fixture f;
    f.shared->Immediate = false;
    int done = 0;
    f.store->Fetch({"a"}, [&] { ++done; });
    f.store->Put("b", "x");
    // The queued answers survive in the shared state and still run below, but must not reach the
    // callback.
    f.store.reset();
    f.AnswerAll();
    EXPECT_EQ(done, 0);
}

} // namespace
