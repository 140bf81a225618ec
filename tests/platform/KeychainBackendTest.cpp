#include "platform/KeychainBackend.h"

#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <optional>

namespace {

// The real backend, with the session bus pointed at nothing: it must answer
// (no store) rather than hang, and never fall back to a plain-text file.
TEST(SecretStore, KeychainBackendAnswersWithoutASecretService)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dovra-test-bus", 1);
    auto backend = MakeKeychainBackend("DovraTest", 5000);
    QEventLoop loop;
    std::optional<TSecretStatus> read, wrote;
    backend->Read("server/none", [&](TSecretStatus s, const std::string&) {
        read = s;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!read)
        loop.exec();
    ASSERT_TRUE(read.has_value());
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_EQ(*read, TSecretStatus::Unavailable) << int(*read);
    backend->Write("server/none", "secret", [&](TSecretStatus s) {
        wrote = s;
        loop.quit();
    });
    if (!wrote)
        loop.exec();
    ASSERT_TRUE(wrote.has_value());
    EXPECT_EQ(*wrote, TSecretStatus::Unavailable);
    // No plain-text copy anywhere under the private home.
    QDirIterator files(QString::fromStdString(TestHome()), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

// A backend that notes its calls and answers each at once.
class TNotingBackend : public ISecretBackend {
public:
    void Read(const std::string& key, TReadDone done) override
    {
        Calls.push_back("read " + key);
        done(TSecretStatus::Ok, "pw-" + key);
    }
    void Write(const std::string& key, const std::string& secret, TDone done) override
    {
        Calls.push_back("write " + key + "=" + secret);
        done(TSecretStatus::Ok);
    }
    void Remove(const std::string& key, TDone done) override
    {
        Calls.push_back("remove " + key);
        done(TSecretStatus::Ok);
    }
    std::vector<std::string> Calls;
};

TEST(SecretStore, DeferredBackendHoldsCallsUntilStarted)
{
    auto inner = std::make_unique<TNotingBackend>();
    TNotingBackend& noted = *inner;
    TDeferredSecretBackend backend(std::move(inner));
    std::vector<std::string> answers;
    backend.Read("a", [&](TSecretStatus s, const std::string& secret) {
        answers.push_back(secret);
        // An answer that asks again waits behind the calls held before it.
        if (s == TSecretStatus::Ok)
            backend.Read("c", [&](TSecretStatus, const std::string& again) { answers.push_back(again); });
    });
    backend.Write("b", "x", [&](TSecretStatus) { answers.push_back("wrote b"); });
    backend.Remove("b", [&](TSecretStatus) { answers.push_back("removed b"); });
    EXPECT_TRUE(noted.Calls.empty());
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(backend.Started());

    backend.StartLater(); // from the event loop only
    EXPECT_TRUE(noted.Calls.empty());
    QCoreApplication::processEvents();
    ASSERT_TRUE(backend.Started());
    using Strings = std::vector<std::string>;
    EXPECT_EQ(noted.Calls, (Strings{"read a", "write b=x", "remove b", "read c"}));
    EXPECT_EQ(answers, (Strings{"pw-a", "wrote b", "removed b", "pw-c"}));
    // Once started, calls go straight through.
    backend.Read("d", [&](TSecretStatus, const std::string& secret) { answers.push_back(secret); });
    EXPECT_EQ(answers.back(), "pw-d");
    backend.Start(); // a second start changes nothing
    EXPECT_EQ(noted.Calls.size(), 5u);
}

TEST(SecretStore, DeferredBackendDroppedBeforeItsStart)
{
    bool answered = false;
    {
        auto backend = std::make_unique<TDeferredSecretBackend>(std::make_unique<TNotingBackend>());
        backend->Read("a", [&](TSecretStatus, const std::string&) { answered = true; });
        backend->StartLater();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
