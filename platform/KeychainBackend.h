#pragma once
// The secret store of the desktop session, reached through QtKeychain.
#include "platform/SecretBackend.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <string>

// The desktop's secret store through QtKeychain (never its plain-text
// fallback). A job that gets no answer within timeoutMs counts as
// Unavailable.
std::unique_ptr<ISecretBackend> MakeKeychainBackend(const std::string& service = "Dovra",
                                                    int timeoutMs = 15000);

// A backend that holds every call until Start and then passes them on, in
// order; later calls go straight through. The start reads the passwords at
// once but reaches the session bus only after the window is up. Calls still
// held when it goes are dropped with it (their answers would find no store).
class TDeferredSecretBackend : public ISecretBackend {
public:
    explicit TDeferredSecretBackend(std::unique_ptr<ISecretBackend> backend);
    ~TDeferredSecretBackend() override;

    void Read(const std::string& key, TReadDone done) override;
    void Write(const std::string& key, const std::string& secret, TDone done) override;
    void Remove(const std::string& key, TDone done) override;

    void Start();
    // Start from the event loop, once the events posted before it are handled.
    void StartLater();
    bool Started() const { return started_; }

private:
    std::unique_ptr<ISecretBackend> backend_;
    std::deque<std::function<void()>> held_;
    bool started_ = false;
    bool starting_ = false;
    QObject context_; // a later start dies with the backend
};
