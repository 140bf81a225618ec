#pragma once
// The system's secret store as the program sees it: a key-value store that
// answers asynchronously and may not be there at all.
#include <functional>
#include <string>

enum class TSecretStatus {
    Ok,
    NotFound,    // the store answered: no such entry
    Unavailable, // no secret store answers
    Failed,      // the store refused (access denied, ...)
};

// A secret store of the system. Every call answers exactly once, on the
// event loop's thread, possibly from inside the call.
class ISecretBackend {
public:
    using TReadDone = std::function<void(TSecretStatus status, const std::string& secret)>;
    using TDone = std::function<void(TSecretStatus status)>;

    virtual ~ISecretBackend() = default;
    virtual void Read(const std::string& key, TReadDone done) = 0;
    virtual void Write(const std::string& key, const std::string& secret, TDone done) = 0;
    // Removing a key the store does not hold answers Ok.
    virtual void Remove(const std::string& key, TDone done) = 0;
};
