/*
 * Keeps secrets in memory in front of an asynchronous backend. Fetch fills the memory, Get reads
 * nothing else, and Put and Remove change it before they pass the change on. The backend's answers
 * come through callbacks that hold the shared state weakly, so an answer arriving after the store
 * is destroyed touches no state. One Unavailable answer switches the backend off for the rest of
 * the store's life.
 */
#include "model/SecretStore.h"

#include <cstdint>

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
    // Other failures leave the backend in use; after construction nothing sets Lasting back to
    // true.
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
            // Done is moved out and cleared before the call, so that a late or nested answer
            // cannot run it twice.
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
        // A Put during the read raises the count, say from 0 to 1; the late answer then fails the
        // comparison and is dropped.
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
        // If the backend answers Unavailable inside Read itself, done has already run and the
        // remaining keys are not asked.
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
        // Runs even when the store is gone, unlike the done of Fetch.
        if (done)
            done(s == TSecretStatus::Ok);
    });
}

void TSecretStore::Remove(const std::string& key, std::function<void(bool)> done)
{
    state_->Known.erase(key);
    ++state_->Generation[key];
    // Without a backend nothing is left to remove, which counts as success; a backend switched off
    // may still hold the secret, hence false.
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
