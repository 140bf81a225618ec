/*
 * Runs each read, write or removal as one QtKeychain job and turns its outcome into a
 * TSecretStatus for the caller's callback. The job races a timer, and a shared flag makes the
 * later of the two do nothing. The deferring wrapper queues calls as closures in front of another
 * backend until it is started, then replays them in order and becomes a plain pass-through. Both
 * classes tie their timers to a QObject member, so destroying the object cancels those callbacks.
 */
#include "platform/KeychainBackend.h"

#include "platform/TextCodec.h"

#include <QObject>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

TSecretStatus StatusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return TSecretStatus::Ok;
    case QKeychain::EntryNotFound: return TSecretStatus::NotFound;
    // Without a reachable secret service (no session bus, say) the
    // library reports an unknown error: no store answers.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: return TSecretStatus::Unavailable;
    default: return TSecretStatus::Failed;
    }
}

class TKeychainBackend : public ISecretBackend {
public:
    TKeychainBackend(const std::string& service, int timeoutMs)
        : service_(BytesToText(service)), timeoutMs_(timeoutMs)
    {
    }

    void Read(const std::string& key, TReadDone done) override
    {
        auto* job = new QKeychain::ReadPasswordJob(service_);
        Run(job, key, [done](QKeychain::Job* j, TSecretStatus s) {
            std::string secret;
            if (s == TSecretStatus::Ok) {
                // The cast holds because the job that finishes is the ReadPasswordJob created
                // above. Copying by length keeps NUL bytes inside a secret.
                QByteArray data = static_cast<QKeychain::ReadPasswordJob*>(j)->binaryData();
                secret.assign(data.constData(), size_t(data.size()));
            }
            done(s, secret);
        }, [done] { done(TSecretStatus::Unavailable, {}); });
    }

    void Write(const std::string& key, const std::string& secret, TDone done) override
    {
        auto* job = new QKeychain::WritePasswordJob(service_);
        job->setBinaryData(QByteArray(secret.data(), qsizetype(secret.size())));
        Run(job, key, [done](QKeychain::Job*, TSecretStatus s) { done(s); },
            [done] { done(TSecretStatus::Unavailable); });
    }

    void Remove(const std::string& key, TDone done) override
    {
        auto* job = new QKeychain::DeletePasswordJob(service_);
        Run(job, key,
            [done](QKeychain::Job*, TSecretStatus s) { done(s == TSecretStatus::NotFound ? TSecretStatus::Ok : s); },
            [done] { done(TSecretStatus::Unavailable); });
    }

private:
    template <class Finished, class TimedOut>
    void Run(QKeychain::Job* job, const std::string& key, Finished finished, TimedOut timedOut)
    {
        // The job deletes itself once it has finished, so nothing here frees it. A time-out does
        // not cancel it: a write already reported as Unavailable may still reach the store.
        job->setAutoDelete(true);
        job->setInsecureFallback(false); // never a plain-text copy
        job->setKey(BytesToText(key));
        // Whichever comes first, the answer or the time-out, is the one reported.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(job, &QKeychain::Job::finished, &context_, [answered, finished](QKeychain::Job* j) {
            if (*answered)
                return;
            *answered = true;
            // The flag is already set here, so a callback that runs a nested event loop cannot let
            // the timer answer as well.
            finished(j, StatusOf(j->error()));
        });
        QTimer::singleShot(timeoutMs_, &context_, [answered, timedOut] {
            if (*answered)
                return;
            *answered = true;
            timedOut();
        });
        // Started last, so that the handler is connected before the job can finish.
        job->start();
    }

    QString service_;
    int timeoutMs_;
    QObject context_; // pending answers die with the backend
};

} // namespace

std::unique_ptr<ISecretBackend> MakeKeychainBackend(const std::string& service, int timeoutMs)
{
    return std::make_unique<TKeychainBackend>(service, timeoutMs);
}

TDeferredSecretBackend::TDeferredSecretBackend(std::unique_ptr<ISecretBackend> backend) : backend_(std::move(backend))
{
}

TDeferredSecretBackend::~TDeferredSecretBackend() = default;

void TDeferredSecretBackend::Read(const std::string& key, TReadDone done)
{
    if (started_)
        return backend_->Read(key, std::move(done));
    // The key is copied because the caller's reference may be gone by the time of the replay. The
    // callback is moved out when the closure runs, so each closure is good for one run.
    held_.push_back([this, key, done = std::move(done)]() mutable { backend_->Read(key, std::move(done)); });
}

void TDeferredSecretBackend::Write(const std::string& key, const std::string& secret, TDone done)
{
    if (started_)
        return backend_->Write(key, secret, std::move(done));
    held_.push_back(
        [this, key, secret, done = std::move(done)]() mutable { backend_->Write(key, secret, std::move(done)); });
}

void TDeferredSecretBackend::Remove(const std::string& key, TDone done)
{
    if (started_)
        return backend_->Remove(key, std::move(done));
    held_.push_back([this, key, done = std::move(done)]() mutable { backend_->Remove(key, std::move(done)); });
}

void TDeferredSecretBackend::Start()
{
    // A callback may call Start again during the replay; that inner call returns and leaves the
    // rest to the loop already running.
    if (started_ || starting_)
        return;
    // A call may answer from inside itself and make another: that one waits
    // behind those held before it.
    starting_ = true;
    // The queue is tested afresh on each round, so calls added meanwhile run too: with A and B
    // held, and A's callback asking for C, the order is A, B, C.
    while (!held_.empty()) {
        auto call = std::move(held_.front());
        held_.pop_front();
        call();
    }
    starting_ = false;
    started_ = true;
}

void TDeferredSecretBackend::StartLater()
{
    // Asking twice does no harm, since the second timer finds the backend started and returns.
    QTimer::singleShot(0, &context_, [this] { Start(); });
}
