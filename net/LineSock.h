#pragma once
// The common base of the NNTP and SMTP clients: one client socket on the GUI
// thread, its host lookup, lines sent without blocking, socket failures
// turned into one error event with a numeric code, and the transfer timer.
// Reading and judging replies is the derived client's.
//
// Nothing here runs a nested event loop: SendLine appends to the send queue,
// which is handed to the socket as it drains. A handler may free the client
// (or stop it) from inside any event; the client checks before it goes on.
#include "net/DNS.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTcpSocket;
class QTimer;

// The program's own error codes, beside the WinSock-style ones.
constexpr int32_t kErrTooManyConnections = 9999;
constexpr int32_t kErrLockedSocket = 10001;
constexpr int32_t kErrOpenFailed = 10065;
constexpr int32_t kErrTransferTimeout = 11111;
constexpr int32_t kErrLineTooLong = 11112;

// The longest line (or unparsed tail of a reply) accepted from a peer.
constexpr size_t kMaxLineLength = size_t(1) << 20;

// The decimal code, a blank and the text of the error table; "Unknown error"
// for a code not in the table ("10061 Connection refused").
std::string SocketErrorText(int32_t code);
// The text of a failure of the socket layer itself:
// "Windows socket error: 10049 Address not found (10049), on API 'connect'".
std::string SocketExceptionText(int32_t code, std::string_view api);

// The idle flag of the idle shut-down: every line sent and every read of a
// reply's data sets it to 0; the main window's shut-down timer sets it to 1.
extern uint8_t NetIdleFlag;

class TLineSock {
public:
    TLineSock();
    virtual ~TLineSock();
    TLineSock(const TLineSock&) = delete;
    TLineSock& operator=(const TLineSock&) = delete;

    // Resets the derived client's state machine and closes the socket.
    virtual void Disconnect() = 0;

    bool IsConnected() const;
    // Sends Line and CR LF, after whatever is still queued. Dropped silently
    // when the connection is not established.
    void SendLine(std::string_view line);
    // Bytes sent but not yet taken by the system.
    size_t PendingOutput() const;

    std::string RemoteAddress() const;
    // By a reverse lookup of the peer's address (the address when none).
    std::string RemoteHost() const;
    std::string LocalHost() const;
    std::string LocalAddress() const;

    std::function<void(TLineSock&)> OnDisconnected;
    std::function<void(TLineSock&, int32_t code, const std::string& msg)> OnError;

    std::string LineBuffer;  // received text not yet judged (SMTP)
    int32_t LastError = 0;
    TDNS Dns;
    QTimer* Timer = nullptr; // the transfer time-out

    // Raised by the read handler of a client; public for the tests that
    // re-enter it on purpose.
    virtual void SocketRead() {}

protected:
    enum THook : unsigned { hkConnect = 1, hkRead = 2, hkWrite = 4, hkClose = 8, hkError = 16 };
    void Hook(unsigned hooks) { Hooks |= hooks; }
    void Unhook(unsigned hooks) { Hooks &= ~hooks; }

    // Closes what was open, sets the socket notifications to Hooks, resolves
    // Host through Dns and then connects to its address at Port.
    void StartConnect(const std::string& host, uint16_t port, unsigned hooks);
    // Cancels the lookup, stops the timer, empties the send queue, unhooks
    // every socket notification and closes the socket.
    void CloseSocket();
    void ClearSendQueue();
    // The socket is not closed (it connects, or is connected).
    bool SocketActive() const;

    // Appends everything the socket holds to Buffer; the count read, 0 when
    // nothing waits, -1 on a failed read. Acknowledges promptly.
    int64_t ReadAvailable(std::string& buffer);
    bool DataWaiting() const;

    // The time-out: armed (when the setting is not 0) or stopped; kept alive
    // (restarted only when running) on every read and every write.
    void ArmTimer(bool arm);
    void KeepTimerAlive();

    // LastError := Code; OnError when assigned, otherwise Disconnect.
    void ReportError(int32_t code, const std::string& msg);
    // Closes first, then reports (time-out, line too long).
    void FailClosed(int32_t code, const std::string& msg);

    virtual void SocketConnect() {}

    // Expires when this object is destroyed; taken before raising an event
    // after which the caller goes on.
    std::weak_ptr<int> Life() const { return Alive; }

    // Invokes a copy of an event handler, so that it may be replaced or
    // cleared (even the object freed) from inside.
    template <class F, class... A>
    static void Fire(const F& handler, A&&... args)
    {
        if (handler) {
            F copy = handler;
            copy(std::forward<A>(args)...);
        }
    }

private:
    void SocketWrite();
    void SocketError(int code);
    void SocketDisconnect();
    void DnsDone();
    void TransferTimeout();
    void Pump();
    // Runs a socket or timer notification: counts the depth (so that the
    // objects are not freed under Qt), and stops exceptions at the edge.
    template <class F>
    void Notified(unsigned hook, F&& f);

    QTcpSocket* Socket = nullptr;
    unsigned Hooks = 0;
    uint16_t Port = 0;
    int Depth = 0;
    std::string SendQueue;
    size_t SendHead = 0;
    std::shared_ptr<int> Alive = std::make_shared<int>(0);
};
