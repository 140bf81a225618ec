#pragma once
// Server passwords live in the system's secret store. The store answers
// asynchronously; TSecretStore keeps what it learnt for the run, so that the
// profile code asks it plainly whether a password is known. When no secret
// store answers, passwords are kept for the run only and the user is asked
// for them at login. Nothing here logs or shows a secret.
#include "platform/SecretBackend.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The key of a server profile's password.
std::string ServerPasswordKey(const std::string& alias);

class TSecretStore {
public:
    // Without a backend every secret lives for the run only.
    explicit TSecretStore(std::unique_ptr<ISecretBackend> backend);
    ~TSecretStore();
    TSecretStore(const TSecretStore&) = delete;
    TSecretStore& operator=(const TSecretStore&) = delete;

    // Asks the backend for every key not known yet; done runs once all of
    // them have answered (at once when there is nothing to ask).
    void Fetch(const std::vector<std::string>& keys, std::function<void()> done = {});
    // The secret when it is known: fetched, or put during this run.
    std::optional<std::string> Get(const std::string& key) const;
    bool Has(const std::string& key) const { return Get(key).has_value(); }
    // Keeps the secret for the run and writes it to the backend; done(true)
    // once it is stored there, done(false) when it is kept for the run only.
    void Put(const std::string& key, const std::string& secret, std::function<void(bool)> done = {});
    // Forgets the secret here and in the backend; done(true) once the
    // backend no longer holds it.
    void Remove(const std::string& key, std::function<void(bool)> done = {});
    // False once the backend has failed to answer: from then on secrets are
    // kept for the run only and the backend is not asked again.
    bool Lasting() const;

private:
    struct TState;
    std::shared_ptr<TState> state_;
};
