// The start classifier, the hand-over message, and the lock and socket.
#include "platform/SingleInstance.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(ClassifyStart, Table)
{
    using K = TStartKind;
    // The switches ignore case and the first that decides wins: "/m" before "/url=" asks for a
    // second instance, the reverse order gives the link. Other arguments are passed over, and
    // "/url=" with nothing after it is still a link request, with an empty link.
    const struct {
        std::vector<std::string> args;
        TStartRequest request;
    } cases[] = {
        {{}, {K::Wake, ""}},
        {{"/URL=news:dovra.test"}, {K::Url, "news:dovra.test"}},
        {{"news"}, {K::Wake, ""}}, // an alias is not handed over
        {{"/m", "/url=news:x"}, {K::SecondInstance, ""}},
        {{"/url=news:x", "/m"}, {K::Url, "news:x"}},
        {{"/Multiple"}, {K::SecondInstance, ""}},
        {{"/d:/tmp/x", "alias", "/url="}, {K::Url, ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyStart(c.args), c.request);
}

TEST(HandOverMessage, RoundTripsAndRefuses)
{
    const TStartRequest url{TStartKind::Url, "news:dovra.test"};
    // Two messages in one buffer, as a stream may deliver them. The decoder reports how many bytes
    // the first one took, and erasing just those must leave the second readable.
    std::string bytes = EncodeHandOver(url) + EncodeHandOver({});
    TStartRequest r;
    size_t used = 0;
    ASSERT_EQ(DecodeHandOver(bytes, r, used), TDecodeResult::Ok);
    EXPECT_EQ(r, url);
    bytes.erase(0, used);
    ASSERT_EQ(DecodeHandOver(bytes, r, used), TDecodeResult::Ok);
    EXPECT_EQ(r.Kind, TStartKind::Wake);
    // Six bytes hold the four-byte length and only part of the body; the two bytes below do not
    // even complete the length. Both mean wait, not failure.
    EXPECT_EQ(DecodeHandOver(EncodeHandOver(url).substr(0, 6), r, used), TDecodeResult::NeedMore);
    EXPECT_EQ(DecodeHandOver(std::string("\0\0", 2), r, used), TDecodeResult::NeedMore);

    // An empty result is the encoder's refusal. It covers a link that fills the limit by itself, a
    // link with line breaks, and a second-instance request, which is not something to hand over.
    EXPECT_TRUE(EncodeHandOver({TStartKind::Url, std::string(kMaxHandOver, 'x')}).empty());
    EXPECT_TRUE(EncodeHandOver({TStartKind::Url, "news:a\r\nQUIT"}).empty());
    EXPECT_TRUE(EncodeHandOver({TStartKind::SecondInstance, ""}).empty());
    // The length is announced as 0x7fffffff, high byte first. It must be refused from these four
    // bytes alone, or the reader would go on waiting for a body of 2 GB.
    const std::string huge("\x7f\xff\xff\xff", 4);
    EXPECT_EQ(DecodeHandOver(huge, r, used), TDecodeResult::Bad);
    const std::string junk = std::string("\0\0\0\4", 4) + "junk";
    EXPECT_EQ(DecodeHandOver(junk, r, used), TDecodeResult::Bad);
    // The length of 7 matches "url a", the line break and "b", so the framing is right and the
    // line break alone makes it bad.
    const std::string crlf = std::string("\0\0\0\7", 4) + "url a\nb";
    EXPECT_EQ(DecodeHandOver(crlf, r, used), TDecodeResult::Bad);
}

// Gives each test a data folder of its own with the socket in a private folder below it, and plays
// later starts from other threads.
class SingleInstanceTest : public ::testing::Test {
protected:
    std::string Socket() const { return dir_.Path() + "runtime/dovra.sock"; }
    void SetUp() override { ::mkdir((dir_.Path() + "runtime").c_str(), 0700); }
    // A later start, in a thread of its own as it would be a process.
    std::future<bool> SendLater(TStartRequest r)
    {
        // The path and the request are captured by value because the thread works on them apart
        // from the caller's variables.
        return std::async(std::launch::async, [s = Socket(), r] { return TSingleInstance::SendRequest(s, r, 3000); });
    }
    bool Wait(std::future<bool>& f)
    {
        // The first instance lives on this thread and has to handle the connection while the
        // sender waits for its answer. Going straight to get() would block both, so the future is
        // polled first.
        WaitUntil([&] { return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
        return f.get();
    }
    TTempDir dir_;
};

TEST_F(SingleInstanceTest, FirstInstanceQueuesUntilReady)
{
    TSingleInstance first(dir_.Path(), Socket());
    ASSERT_EQ(first.Start({}), TInstanceOutcome::First);
    ASSERT_TRUE(first.Listening());
    // Two quick starts before the window is ready.
    auto a = SendLater({TStartKind::Url, "news:one"});
    // The sender gets its true before any handler is set, so a start is accepted as soon as it is
    // queued.
    EXPECT_TRUE(Wait(a));
    auto b = SendLater({TStartKind::Url, "news:two"});
    EXPECT_TRUE(Wait(b));
    std::vector<std::string> got;
    // The held requests are delivered in order during this call, which is why the list can be
    // checked right after it. A request that comes later arrives through the event loop and needs
    // the wait below.
    first.SetReady([&](const TStartRequest& r) { got.push_back(r.Url); });
    EXPECT_EQ(got, (std::vector<std::string>{"news:one", "news:two"}));
    auto c = SendLater({});
    EXPECT_TRUE(Wait(c));
    EXPECT_TRUE(WaitUntil([&] { return got.size() == 3; }));
}

TEST_F(SingleInstanceTest, StaleSocketIsTakenOver)
{
    // A socket file left by an instance that died.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", Socket().c_str());
    // Binding creates the socket file and closing the descriptor does not remove it, so the path
    // exists with nobody behind it. The folder's lock is free, and Start must replace the file and
    // listen.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    TSingleInstance first(dir_.Path(), Socket());
    ASSERT_EQ(first.Start({TStartKind::Url, "news:x"}), TInstanceOutcome::First);
    EXPECT_TRUE(first.Listening());
}

TEST_F(SingleInstanceTest, OversizedMessageIsDropped)
{
    TSingleInstance first(dir_.Path(), Socket());
    ASSERT_EQ(first.Start({}), TInstanceOutcome::First);
    std::vector<TStartRequest> got;
    first.SetReady([&](const TStartRequest& r) { got.push_back(r); });
    auto sent = std::async(std::launch::async, [s = Socket()] {
        QLocalSocket sock;
        sock.connectToServer(QString::fromStdString(s));
        if (!sock.waitForConnected(2000))
            return false;
        // The header announces 0x00010000, which is 65536 bytes, and that many really follow, so
        // the message is refused for its size and not for being incomplete.
        const std::string big = std::string("\0\1\0\0", 4) + std::string(65536, 'u');
        sock.write(big.data(), qint64(big.size()));
        sock.waitForBytesWritten(2000);
        sock.waitForDisconnected(3000);
        // True only if the other side closed the connection; this side does not hang up by itself.
        return sock.state() == QLocalSocket::UnconnectedState;
    });
    EXPECT_TRUE(Wait(sent));
    EXPECT_TRUE(got.empty());
    // Dropping one bad sender must not stop the instance from serving the next.
    auto after = SendLater({TStartKind::Url, "news:ok"});
    EXPECT_TRUE(Wait(after));
    EXPECT_TRUE(WaitUntil([&] { return got.size() == 1; }));
}

TEST_F(SingleInstanceTest, SecondStartsOnOneDataFolder)
{
    TSingleInstance first(dir_.Path(), Socket());
    ASSERT_EQ(first.Start({}), TInstanceOutcome::First);
    // "/m" on the folder in use is refused; elsewhere it runs.
    TSingleInstance again(dir_.Path(), Socket());
    // The lock works between two objects in one process as well, so no second process is needed to
    // find the folder taken.
    EXPECT_EQ(again.Start({TStartKind::SecondInstance, ""}), TInstanceOutcome::DataDirInUse);
    TTempDir other;
    TSingleInstance second(other.Path(), Socket());
    // First means that the data folder was won and says nothing about the socket; Listening()
    // tells that apart.
    EXPECT_EQ(second.Start({TStartKind::SecondInstance, ""}), TInstanceOutcome::First);
    EXPECT_FALSE(second.Listening()); // the socket stays the first one's
}

TEST_F(SingleInstanceTest, LockHeldButNobodyAnswers)
{
    // Takes the lock by hand, without a socket, to look like an instance that holds the folder but
    // does not answer. LOCK_NB makes a lock already taken fail the test instead of hanging it.
    const int held = ::open(TSingleInstance::LockPath(dir_.Path()).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // The folder is held but nobody listens: the start gives up after its
    // retries.
    auto outcome = std::async(std::launch::async, [&] {
        TSingleInstance late(dir_.Path(), Socket());
        return late.Start({}, 400);
    });
    EXPECT_EQ(outcome.get(), TInstanceOutcome::NoAnswer);
    ::close(held);
    TSingleInstance after(dir_.Path(), Socket());
    // Closing the descriptor above released the lock although the file is still there, so the
    // file's existence alone must not count as in use.
    EXPECT_EQ(after.Start({}), TInstanceOutcome::First); // a lock goes with its holder
}

TEST_F(SingleInstanceTest, LockFileNamesThisProcess)
{
    // Whatever an older start left, shorter or longer, gives way to our number.
    for (const char* old : {"", "1\n", "123456789012345678901234567890\n"}) {
        SCOPED_TRACE(old);
        {
            // The stream is a temporary, so the old text is written out and the file closed before
            // the instance starts.
            std::ofstream(TSingleInstance::LockPath(dir_.Path()), std::ios::binary | std::ios::trunc) << old;
            TSingleInstance first(dir_.Path(), Socket());
            ASSERT_EQ(first.Start({}), TInstanceOutcome::First);
            std::ifstream in(TSingleInstance::LockPath(dir_.Path()), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The exact comparison catches leftovers: writing a shorter number over the 30 digits
            // without truncating would leave their tail behind. The instance is still alive here,
            // so the file can be read while it is locked.
            EXPECT_EQ(text, std::to_string(::getpid()) + "\n");
        }
    }
}

TEST_F(SingleInstanceTest, SocketIsOnlyThisUsersInAnyFolder)
{
    // In a private folder the folder keeps others out; in an open one, the
    // socket itself.
    for (mode_t mode : {mode_t(0700), mode_t(0755)}) {
        SCOPED_TRACE(mode);
        const std::string folder = dir_.Path() + "sock" + std::to_string(mode);
        // The umask may take bits away from the mode given to mkdir, so it is set again afterwards
        // to get exactly 0755 in the open case.
        ASSERT_EQ(::mkdir(folder.c_str(), mode), 0);
        ::chmod(folder.c_str(), mode);
        const std::string socket = folder + "/dovra.sock";
        // Both rounds use the same data folder, so this instance has to be gone at the end of a
        // round for the next to be First.
        TSingleInstance first(dir_.Path(), socket);
        ASSERT_EQ(first.Start({}), TInstanceOutcome::First);
        ASSERT_TRUE(first.Listening());
        struct stat st {};
        ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        // Only the open folder needs the socket's own mode to shut out group and others.
        EXPECT_TRUE(mode == 0700 || (st.st_mode & 077) == 0) << std::oct << st.st_mode;
        bool handled = false;
        first.SetReady([&](const TStartRequest&) { handled = true; });
        auto sent = std::async(std::launch::async,
                               [socket] { return TSingleInstance::SendRequest(socket, {TStartKind::Wake, ""}, 3000); });
        EXPECT_TRUE(Wait(sent));
        // The sender's answer can come before the handler has run, so the flag is waited for
        // separately.
        EXPECT_TRUE(WaitUntil([&] { return handled; }));
    }
}

} // namespace
