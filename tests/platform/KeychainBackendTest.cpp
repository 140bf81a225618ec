#include "platform/KeychainBackend.h"

#include "tests/support/TestMain.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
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

} // namespace
