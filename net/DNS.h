#pragma once
// Asynchronous host-name lookup on the GUI thread. A host that is already a
// dotted numeric address is answered at once, without a lookup.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QHostInfo;
class QObject;

// The whole text is four runs of decimal digits separated by single dots.
bool IsDottedAddress(std::string_view host);

class TDNS {
public:
    TDNS();
    ~TDNS();
    TDNS(const TDNS&) = delete;
    TDNS& operator=(const TDNS&) = delete;

    // Starts a lookup (cancelling one still outstanding). OnDone fires exactly
    // once per lookup that is not cancelled, possibly before Lookup returns.
    void Lookup(const std::string& host);
    // Drops an outstanding lookup; no OnDone follows. Nothing when none is.
    void Cancel();
    bool Pending() const { return Request != 0; }

    std::function<void(TDNS&)> OnDone;
    int32_t Error = 0;     // WinSock-style code of the lookup, 0 on success
    std::string Address;   // the numeric address found, empty on failure
    int Request = 0;       // id of the outstanding lookup, 0 when none

private:
    void LookupDone(const QHostInfo& info);
    void Fire();

    // Receives the answer; bound to this object's lifetime.
    QObject* Context = nullptr;
    int CallbackDepth = 0;
    // Expires with this object, for a handler that frees it.
    std::shared_ptr<int> Alive = std::make_shared<int>(0);
};
