#include "platform/SingleInstance.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kAck[] = "ok";

QString Text(const std::string& s)
{
    return QFile::decodeName(QByteArray(s.data(), qsizetype(s.size())));
}

// The peer runs as this user; anything else is not heard.
bool SameUser(const QLocalSocket& s)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    const int fd = int(s.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

// A folder of this user's that nobody else can enter.
bool OwnPrivateFolder(const std::string& dir)
{
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The same, made when it is missing.
bool PrivateFolder(const std::string& dir)
{
    ::mkdir(dir.c_str(), 0700);
    return OwnPrivateFolder(dir);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

TSingleInstance::TSingleInstance(std::string dataDir, std::string socketPath)
    : dataDir_(std::move(dataDir)), socketPath_(socketPath.empty() ? DefaultSocketPath() : std::move(socketPath))
{
}

TSingleInstance::~TSingleInstance()
{
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

std::string TSingleInstance::DefaultSocketPath()
{
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt && PrivateFolder(rt))
        return std::string(rt) + "/dovra.sock";
    const std::string dir = "/tmp/dovra-" + std::to_string(::getuid());
    PrivateFolder(dir); // a folder we do not own fails the listen later
    return dir + "/dovra.sock";
}

std::string TSingleInstance::LockPath(const std::string& dataDir)
{
    return dataDir + "dovra.lock";
}

bool TSingleInstance::SendRequest(const std::string& socketPath, const TStartRequest& request, int timeoutMs)
{
    const std::string msg = EncodeHandOver(request);
    struct stat st {};
    if (msg.empty() || ::lstat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false; // nobody listens: no instance runs, or it is starting
    QLocalSocket s;
    s.connectToServer(Text(socketPath));
    if (!s.waitForConnected(timeoutMs))
        return false;
    s.write(msg.data(), qint64(msg.size()));
    if (!s.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    while (answer.size() < 2 && t.elapsed() < timeoutMs) {
        if (!s.waitForReadyRead(int(timeoutMs - t.elapsed())))
            break;
        answer += s.readAll();
    }
    return answer.startsWith(kAck);
}

TInstanceOutcome TSingleInstance::Start(const TStartRequest& request, int retryMs)
{
    const bool own = request.Kind == TStartKind::SecondInstance;
    if (!own && SendRequest(socketPath_, request, 1000))
        return TInstanceOutcome::HandedOver;
    // A lock on an open file: the system drops it when the process ends,
    // however it ends, so a lock is never stale.
    lockFd_ = ::open(LockPath(dataDir_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QElapsedTimer t;
    t.start();
    while (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (own)
            return TInstanceOutcome::DataDirInUse;
        // The instance that holds the folder is still starting.
        if (SendRequest(socketPath_, request, 500))
            return TInstanceOutcome::HandedOver;
        if (t.elapsed() > retryMs)
            return TInstanceOutcome::NoAnswer;
        QThread::msleep(100);
    }
    if (lockFd_ >= 0) {
        // The number is for people; the lock is what counts. Written over
        // the last one, and cut only when that was longer: a truncation
        // waits for the file system's journal.
        const std::string pid = std::to_string(::getpid()) + "\n";
        struct stat st {};
        const bool written = ::pwrite(lockFd_, pid.data(), pid.size(), 0) == ssize_t(pid.size());
        if (written && ::fstat(lockFd_, &st) == 0 && st.st_size > off_t(pid.size()))
            static_cast<void>(::ftruncate(lockFd_, off_t(pid.size())));
    }
    Listen();
    return TInstanceOutcome::First;
}

void TSingleInstance::Listen()
{
    const QString name = Text(socketPath_);
    // A second instance ("/m") leaves a live socket to its owner (a listen
    // would silently take its name); a stale one, whose owner is gone, is
    // taken over.
    struct stat st {};
    if (::lstat(socketPath_.c_str(), &st) == 0) {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(300))
            return;
    }
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    // In a folder only we can enter the socket is ours already; elsewhere Qt
    // makes it in a private folder of its own first and moves it in.
    if (!OwnPrivateFolder(FolderOf(socketPath_)))
        server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name))
        return;
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

bool TSingleInstance::Listening() const
{
    return server_ && server_->isListening();
}

void TSingleInstance::Accept()
{
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        if (!SameUser(*s)) {
            s->abort();
            continue;
        }
        auto buffer = std::make_shared<std::string>();
        auto pump = [this, s, buffer] {
            const QByteArray got = s->readAll();
            buffer->append(got.constData(), size_t(got.size()));
            TStartRequest r;
            size_t used = 0;
            switch (DecodeHandOver(*buffer, r, used)) {
            case TDecodeResult::NeedMore:
                if (buffer->size() > kMaxHandOver + 4)
                    s->abort();
                return;
            case TDecodeResult::Bad:
                s->abort();
                return;
            case TDecodeResult::Ok:
                s->write(kAck, 2);
                s->flush();
                s->disconnectFromServer();
                Deliver(r);
                return;
            }
        };
        connect(s, &QLocalSocket::readyRead, this, pump);
        if (s->bytesAvailable() > 0)
            pump();
    }
}

void TSingleInstance::Deliver(const TStartRequest& r)
{
    if (handler_)
        handler_(r);
    else
        queued_.push_back(r);
}

void TSingleInstance::SetReady(std::function<void(const TStartRequest&)> handler)
{
    handler_ = std::move(handler);
    while (handler_ && !queued_.empty()) {
        TStartRequest r = std::move(queued_.front());
        queued_.pop_front();
        handler_(r);
    }
}
