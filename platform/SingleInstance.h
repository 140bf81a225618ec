#pragma once
// One running instance per user, and one per data folder. The first
// instance holds a lock on a file in its data folder and listens on a local
// socket in the user's runtime folder (mode 0700, and only the same user's
// processes are heard). A later start hands its request over through the
// socket and ends; while the first instance is still starting (it holds the
// lock but is not listening yet) the hand-over is retried for a while, and
// a request that arrives before the main window is ready is queued.
#include "platform/StartRequest.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

enum class TInstanceOutcome : uint8_t {
    First,       // this process runs; it holds the lock (and the socket)
    HandedOver,  // the running instance took the request: end with 0
    DataDirInUse,// "/m" on a data folder another instance uses
    NoAnswer,    // an instance holds the lock but never answered
};

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // socketPath empty: the default one of this user.
    explicit TSingleInstance(std::string dataDir, std::string socketPath = {});
    ~TSingleInstance() override;

    // $XDG_RUNTIME_DIR/dovra.sock, else a 0700 folder of ours under /tmp.
    static std::string DefaultSocketPath();
    static std::string LockPath(const std::string& dataDir);

    TInstanceOutcome Start(const TStartRequest& request, int retryMs = 4000);

    // Requests from later starts go to handler from now on; those that came
    // before are given to it at once, in order.
    void SetReady(std::function<void(const TStartRequest&)> handler);
    bool Listening() const;

    // Sends one request to the instance at socketPath and waits for its
    // answer; false when nobody took it. Usable from any thread.
    static bool SendRequest(const std::string& socketPath, const TStartRequest& request, int timeoutMs);

private:
    void Listen();
    void Accept();
    void Deliver(const TStartRequest& r);

    std::string dataDir_;
    std::string socketPath_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::deque<TStartRequest> queued_;
    std::function<void(const TStartRequest&)> handler_;
};
