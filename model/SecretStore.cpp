#include "model/SecretStore.h"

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
        job->setAutoDelete(true);
        job->setInsecureFallback(false); // never a plain-text copy
        job->setKey(BytesToText(key));
        // Whichever comes first, the answer or the time-out, is the one reported.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(job, &QKeychain::Job::finished, &context_, [answered, finished](QKeychain::Job* j) {
            if (*answered)
                return;
            *answered = true;
            finished(j, StatusOf(j->error()));
        });
        QTimer::singleShot(timeoutMs_, &context_, [answered, timedOut] {
            if (*answered)
                return;
            *answered = true;
            timedOut();
        });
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

std::string ServerPasswordKey(const std::string& alias)
{
    return "server/" + alias;
}

struct TSecretStore::TState {
    std::unique_ptr<ISecretBackend> Backend;
    bool Lasting = true;
    std::map<std::string, std::string> Known;
    // Bumped by every Put and Remove, so a read that was under way when the
    // key changed does not bring an older secret back.
    std::map<std::string, uint64_t> Generation;

    bool UseBackend() const { return Backend && Lasting; }
    void Answered(TSecretStatus s)
    {
        if (s == TSecretStatus::Unavailable)
            Lasting = false;
    }
};

TSecretStore::TSecretStore(std::unique_ptr<ISecretBackend> backend) : state_(std::make_shared<TState>())
{
    state_->Backend = std::move(backend);
    state_->Lasting = state_->Backend != nullptr;
}

TSecretStore::~TSecretStore() = default;

bool TSecretStore::Lasting() const
{
    return state_->UseBackend();
}

std::optional<std::string> TSecretStore::Get(const std::string& key) const
{
    auto it = state_->Known.find(key);
    if (it == state_->Known.end())
        return std::nullopt;
    return it->second;
}

void TSecretStore::Fetch(const std::vector<std::string>& keys, std::function<void()> done)
{
    std::vector<std::string> ask;
    if (state_->UseBackend())
        for (const auto& k : keys)
            if (!state_->Known.count(k))
                ask.push_back(k);
    struct TFetch {
        size_t Pending;
        std::function<void()> Done;
        void Finish()
        {
            Pending = 0;
            if (auto d = std::move(Done)) {
                Done = nullptr;
                d();
            }
        }
    };
    auto fetch = std::make_shared<TFetch>(TFetch{ask.size(), std::move(done)});
    if (ask.empty()) {
        fetch->Finish();
        return;
    }
    std::weak_ptr<TState> weak = state_;
    for (const auto& k : ask) {
        uint64_t generation = state_->Generation[k];
        state_->Backend->Read(k, [weak, k, generation, fetch](TSecretStatus s, const std::string& secret) {
            auto st = weak.lock();
            if (!st)
                return;
            st->Answered(s);
            if (s == TSecretStatus::Ok && st->Generation[k] == generation)
                st->Known[k] = secret;
            // Without a store the other keys would only wait in vain.
            if (s == TSecretStatus::Unavailable || fetch->Pending <= 1)
                fetch->Finish();
            else
                --fetch->Pending;
        });
        if (!state_->UseBackend())
            break;
    }
}

void TSecretStore::Put(const std::string& key, const std::string& secret, std::function<void(bool)> done)
{
    state_->Known[key] = secret;
    ++state_->Generation[key];
    if (!state_->UseBackend()) {
        if (done)
            done(false);
        return;
    }
    std::weak_ptr<TState> weak = state_;
    state_->Backend->Write(key, secret, [weak, done](TSecretStatus s) {
        if (auto st = weak.lock())
            st->Answered(s);
        if (done)
            done(s == TSecretStatus::Ok);
    });
}

void TSecretStore::Remove(const std::string& key, std::function<void(bool)> done)
{
    state_->Known.erase(key);
    ++state_->Generation[key];
    if (!state_->UseBackend()) {
        if (done)
            done(!state_->Backend);
        return;
    }
    std::weak_ptr<TState> weak = state_;
    state_->Backend->Remove(key, [weak, done](TSecretStatus s) {
        if (auto st = weak.lock())
            st->Answered(s);
        if (done)
            done(s == TSecretStatus::Ok);
    });
}
