#pragma once
// The server side of one loopback connection for the network client
// targets: a listening socket made once, the client's connection accepted
// per input, bytes written in the pieces a target chooses with the event
// loop turned between them, and a reset at the end (no TIME_WAIT is left,
// so thousands of connections a second do not use up the ports).
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

inline void EnsureCoreApp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// TakeInput for the network targets: an event loop, and no transfer timer
// (the peer answers at once or not at all).
inline bool TakeNetworkInput(size_t size)
{
    EnsureCoreApp();
    Settings.XferTimeOut = 0;
    return TakeInput(size);
}

inline void TurnEventLoop()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class TLoopbackPeer {
public:
    TLoopbackPeer()
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        port_ = ntohs(a.sin_port);
    }
    ~TLoopbackPeer() { Reset(); ::close(listen_); }

    uint16_t Port() const { return port_; }
    bool Open() const { return fd_ >= 0; }

    // Turns the event loop until the client's connection is accepted.
    bool Accept()
    {
        Reset();
        for (int i = 0; i < 2000 && fd_ < 0; ++i) {
            fd_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd_ >= 0)
                break;
            TurnEventLoop();
            pollfd p{listen_, POLLIN, 0};
            ::poll(&p, 1, 1);
        }
        Received.clear();
        return fd_ >= 0;
    }

    // Writes Bytes; while the client's side is full the event loop turns,
    // and a client that reads nothing for long ends the piece. False when
    // the connection is gone.
    bool Send(std::string_view bytes)
    {
        int stalls = 0;
        while (!bytes.empty() && fd_ >= 0) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(size_t(n));
                stalls = 0;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < 200) {
                TurnEventLoop();
                Drain();
                continue;
            }
            return false;
        }
        return fd_ >= 0;
    }

    // Reads what the client sent (kept, up to a bound).
    void Drain()
    {
        char buf[16384];
        while (fd_ >= 0) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (Received.size() < (1u << 20))
                Received.append(buf, size_t(n));
        }
    }

    // An orderly close of the server's side.
    void Close()
    {
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_WR);
    }

    // Ends the connection with a reset.
    void Reset()
    {
        if (fd_ < 0)
            return;
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd_);
        fd_ = -1;
    }

    std::string Received;

private:
    int listen_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The one listening peer of a target's process.
inline TLoopbackPeer& FuzzPeer()
{
    static TLoopbackPeer peer;
    return peer;
}

// Cuts Wire into pieces of 1 to Max bytes from a small generator, so that
// a status line, a data line or a line end can be split anywhere.
class TSplitter {
public:
    TSplitter(uint32_t seed, size_t max) : state_(seed | 1), max_(max ? max : 1) {}
    size_t Next(size_t left)
    {
        state_ = state_ * 1103515245u + 12345u;
        return std::min(left, 1 + size_t(state_ >> 8) % max_);
    }

private:
    uint32_t state_;
    size_t max_;
};

// Connects through Open (the client's own connect), then plays Wire as the
// server: in pieces of up to 2^(Flags >> 4) bytes, the event loop turned
// after each, Check run after each; with Flags bit 2 an orderly close at the
// end; then a reset. Aborts when the client never connects.
template <class FOpen, class FCheck>
void PlayServer(TLoopbackPeer& peer, std::string_view wire, uint8_t flags, size_t size, FOpen&& open,
                FCheck&& check)
{
    open();
    if (!peer.Accept())
        std::abort();
    for (int i = 0; i < 3; ++i)
        TurnEventLoop();
    TSplitter split(uint32_t(size) * 2654435761u ^ flags, size_t(1) << (flags >> 4 & 0xF));
    while (!wire.empty() && peer.Open()) {
        size_t n = split.Next(wire.size());
        if (!peer.Send(wire.substr(0, n)))
            break;
        wire.remove_prefix(n);
        TurnEventLoop();
        peer.Drain();
        check();
    }
    if (flags & 4)
        peer.Close(); // the server ends the conversation, then goes
    TurnEventLoop();
    peer.Reset();
    for (int i = 0; i < 3; ++i)
        TurnEventLoop();
}
