/*
 * Drives one Qt TCP socket for a line-based client: it resolves the host, connects, queues
 * outgoing lines and turns socket failures into WinSock-style codes with texts. StartConnect
 * begins the lookup, DnsDone connects to the resulting address, and from then on Qt's signals pass
 * through Notified, which filters them by the Hooks mask and guards against the object being freed
 * by a handler. SendLine fills SendQueue and Pump moves it to the socket in limited amounts,
 * called again as bytes are written. Failures go through ReportError or FailClosed, which set
 * LastError before the handler runs. Hooks must be cleared before the socket is aborted, because
 * abort can emit signals synchronously.
 */
#include "net/LineSock.h"

#include "model/Settings.h"
#include "platform/MessageBoxes.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <exception>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

uint8_t NetIdleFlag = 0;

namespace {

// Bytes handed to Qt's socket buffer ahead of the system; the rest of the
// send queue waits for the socket to drain.
constexpr int64_t kWriteWindow = 256 * 1024;

// Returns string literals, so the pointer stays valid without an owner. The program's own codes
// such as 11111 are not in the table; a caller that reports one supplies its own text, as
// TransferTimeout does.
const char* TableText(int32_t code)
{
    switch (code) {
    case 0: return "No Error";
    case 10004: return "Interrupted system call";
    case 10009: return "Bad file number";
    case 10013: return "Permission denied";
    case 10014: return "Bad address";
    case 10022: return "Invalid argument";
    case 10024: return "Too many open files";
    case 10035: return "Operation would block";
    case 10036: return "Operation now in progress";
    case 10037: return "Operation already in progress";
    case 10038: return "Socket operation on non-socket";
    case 10039: return "Destination address required";
    case 10040: return "Message too long";
    case 10041: return "Protocol wrong type for socket";
    case 10042: return "Protocol not available";
    case 10043: return "Protocol not supported";
    case 10044: return "Socket type not supported";
    case 10045: return "Operation not supported on socket";
    case 10046: return "Protocol family not supported";
    case 10047: return "Address family not supported by protocol family";
    case 10048: return "Address already in use";
    case 10049: return "Address not found";
    case 10050: return "Network is down";
    case 10051: return "Network is unreachable";
    case 10052: return "Network dropped connection on reset";
    case 10053: return "Connection aborted";
    case 10054: return "Connection reset by peer";
    case 10055: return "No buffer space available";
    case 10056: return "Socket is already connected";
    case 10057: return "Socket is not connected";
    case 10058: return "Can't send after socket shutdown";
    case 10059: return "Too many references: can't splice";
    case 10060: return "Connection timed out";
    case 10061: return "Connection refused";
    case 10062: return "Too many levels of symbolic links";
    case 10063: return "File name too long";
    case 10064: return "Host is down";
    case 10065: return "No route to host";
    case 10066: return "Directory not empty";
    case 10067: return "Too many processes";
    case 10068: return "Too many users";
    case 10069: return "Disc quota exceeded";
    case 10070: return "Stale NFS file handle";
    case 10071: return "Too many levels of remote in path";
    case 10091: return "Network sub-system is unusable";
    case 10092: return "WinSock DLL cannot support this application";
    case 10093: return "WinSock not initialized";
    case 11001: return "Host not found";
    case 11002: return "Non-authoritative host not found";
    case 11003: return "Non-recoverable error";
    case 11004: return "No Data";
    default: return "Unknown error";
    }
}

// Qt translates errorString() in the "QNativeSocketEngine" context, so the expected text goes
// through the same translation and the comparison holds under an installed translator. engineText
// must match Qt's source string exactly; otherwise the caller falls through to its general code.
bool ErrorStringIs(const QTcpSocket& s, const char* engineText)
{
    return s.errorString() == QCoreApplication::translate("QNativeSocketEngine", engineText);
}

// Qt's socket errors as the WinSock codes whose texts describe them.
int32_t WinSockCode(QAbstractSocket::SocketError error, const QTcpSocket& s)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return 10061;
    // SocketError returns before this mapping for a plain remote close, so through that path it is
    // the proxy case that yields 10054.
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return 10060;
    case QAbstractSocket::DatagramTooLargeError:
        return 10040;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::UnfinishedSocketOperationError:
        return 10036;
    case QAbstractSocket::TemporaryError:
        return 10035;
    case QAbstractSocket::OperationError:
        return 10022;
    case QAbstractSocket::NetworkError:
        // One Qt code for several system errors; its text tells them apart.
        if (ErrorStringIs(s, "Network unreachable"))
            return 10051;
        if (ErrorStringIs(s, "Host unreachable"))
            return 10065;
        if (ErrorStringIs(s, "Connection timed out"))
            return 10060;
        if (ErrorStringIs(s, "The bound address is already in use"))
            return 10048;
        // A network error whose text matches none of the above is reported as the general "Network
        // is down".
        return 10050;
    default:
        // Not in the table, so the user sees "-1 Unknown error".
        return -1;
    }
}

// Delayed acknowledgements make a peer that writes in pieces (with Nagle on
// its side) wait for each acknowledgement; ask for prompt ones. Linux resets
// the option after a while, so it is set again after every read.
void AckPromptly(qintptr fd)
{
#ifdef TCP_QUICKACK
    // A socket without a descriptor gives -1, which can happen when it is already closed at the
    // time of the call.
    if (fd >= 0) {
        int one = 1;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
#else
    (void)fd;
#endif
}

} // namespace

std::string SocketErrorText(int32_t code)
{
    return std::to_string(code) + " " + TableText(code);
}

std::string SocketExceptionText(int32_t code, std::string_view api)
{
    return "Windows socket error: " + SocketErrorText(code) + " (" + std::to_string(code) +
           "), on API '" + std::string(api) + "'";
}

// Hook 0 means the notification is not subject to the mask, as for the timer and the lookup. The
// mask is tested when the signal arrives, so Hook, Unhook and CloseSocket take effect at once
// without reconnecting signals.
template <class F>
void TLineSock::Notified(unsigned hook, F&& f)
{
    if (hook && !(Hooks & hook))
        return;
    // f may delete this object. The weak pointer lives on the stack and tells afterwards whether
    // Depth still exists; touching a member without that check would write to freed memory.
    std::weak_ptr<int> life = Alive;
    ++Depth;
    try {
        f();
    } catch (const std::exception& e) {
        Boxes().ShowError(e.what());
    } catch (...) {
        Boxes().ShowError("Unexpected error in a network handler");
    }
    if (!life.expired())
        --Depth;
}

TLineSock::TLineSock() : Timer(new QTimer), Socket(new QTcpSocket)
{
    Timer->setSingleShot(true);
    // The receiver context of these connections is the socket or timer itself, which is what lets
    // the destructor cut them with one disconnect call per object.
    QObject::connect(Socket, &QTcpSocket::connected, Socket,
                     [this] { Notified(hkConnect, [this] { SocketConnect(); }); });
    QObject::connect(Socket, &QTcpSocket::readyRead, Socket,
                     [this] { Notified(hkRead, [this] { SocketRead(); }); });
    QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket,
                     [this] { Notified(hkWrite, [this] { SocketWrite(); }); });
    QObject::connect(Socket, &QTcpSocket::disconnected, Socket,
                     [this] { Notified(hkClose, [this] { SocketDisconnect(); }); });
    QObject::connect(Socket, &QTcpSocket::errorOccurred, Socket,
                     [this](QAbstractSocket::SocketError e) {
                         Notified(hkError, [this, e] { SocketError(int(e)); });
                     });
    QObject::connect(Timer, &QTimer::timeout, Timer,
                     [this] { Notified(0, [this] { TransferTimeout(); }); });
}

TLineSock::~TLineSock()
{
    // Handlers and signals are cut before abort, so that closing the socket cannot call back into
    // an object whose derived part is already destroyed.
    Hooks = 0;
    OnError = nullptr;
    OnDisconnected = nullptr;
    Dns.OnDone = nullptr;
    Dns.Cancel();
    QObject::disconnect(Socket, nullptr, Socket, nullptr);
    QObject::disconnect(Timer, nullptr, Timer, nullptr);
    Timer->stop();
    Socket->abort();
    // Freed from inside one of their own notifications: Qt still uses them
    // on the way out, so they go at the next turn of the event loop.
    if (Depth > 0) {
        Socket->deleteLater();
        Timer->deleteLater();
    } else {
        delete Socket;
        delete Timer;
    }
}

bool TLineSock::IsConnected() const
{
    return Socket->state() == QAbstractSocket::ConnectedState;
}

bool TLineSock::SocketActive() const
{
    return Socket->state() != QAbstractSocket::UnconnectedState;
}

void TLineSock::SendLine(std::string_view line)
{
    if (!IsConnected())
        return;
    if (SendHead > 0 && SendHead == SendQueue.size()) {
        SendQueue.clear();
        SendHead = 0;
    }
    SendQueue.append(line);
    SendQueue.append("\r\n", 2);
    NetIdleFlag = 0;
    Pump();
}

// Tops up Qt's buffer to kWriteWindow. With 200000 bytes still in it, room is 262144 - 200000 =
// 62144, so at most that many are handed over now; the rest waits for SocketWrite to call again.
void TLineSock::Pump()
{
    while (SendHead < SendQueue.size() && IsConnected()) {
        int64_t room = kWriteWindow - Socket->bytesToWrite();
        if (room <= 0)
            break;
        int64_t n = std::min<int64_t>(room, int64_t(SendQueue.size() - SendHead));
        int64_t w = Socket->write(SendQueue.data() + SendHead, n);
        // Nothing was accepted: SendHead stays put, so the bytes remain queued for a later call.
        if (w <= 0)
            break;
        SendHead += size_t(w);
    }
    if (SendHead == SendQueue.size()) {
        SendQueue.clear();
        // Sent bytes are cut off the front only when they exceed both the window and half the
        // queue, so an erase moves fewer bytes than it removes. A queue of 1000000 bytes is
        // compacted once SendHead passes 500000; erasing after every write would copy the long
        // tail again and again.
        SendHead = 0;
    } else if (SendHead > kWriteWindow && SendHead > SendQueue.size() / 2) {
        SendQueue.erase(0, SendHead);
        SendHead = 0;
    }
}

// Adds both stages: a queue of 10000 bytes with SendHead at 4000 and 1500 bytes in Qt's buffer
// gives 7500.
size_t TLineSock::PendingOutput() const
{
    return SendQueue.size() - SendHead + size_t(std::max<int64_t>(0, Socket->bytesToWrite()));
}

// Drops only the bytes not yet given to Qt; those in its own buffer go with the abort in
// CloseSocket. shrink_to_fit asks for the memory back, since clear alone may keep a large
// capacity.
void TLineSock::ClearSendQueue()
{
    SendQueue.clear();
    SendQueue.shrink_to_fit();
    SendHead = 0;
}

void TLineSock::SocketWrite()
{
    KeepTimerAlive();
    Pump();
}

void TLineSock::SocketError(int error)
{
    // A peer's close arrives as its own notification.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    int32_t code = WinSockCode(QAbstractSocket::SocketError(error), *Socket);
    ReportError(code, SocketErrorText(code));
}

void TLineSock::SocketDisconnect()
{
    // What arrived with the close is still read first (unless a read handler
    // runs further out: it reads what is waiting when it returns).
    if (Depth == 1 && (Hooks & hkRead) && Socket->bytesAvailable() > 0) {
        std::weak_ptr<int> life = Alive;
        SocketRead();
        // The read handler may have freed the client or closed it, which clears Hooks; in both
        // cases the close must not be reported again.
        if (life.expired() || !(Hooks & hkClose))
            return;
    }
    if (OnDisconnected)
        Fire(OnDisconnected, *this);
    else
        Disconnect();
}

// With a handler assigned the socket is left as it is, and closing it is up to the handler.
// Nothing is touched after the call, since the handler may free the client.
void TLineSock::ReportError(int32_t code, const std::string& msg)
{
    LastError = code;
    if (OnError)
        Fire(OnError, *this, code, msg);
    else
        Disconnect();
}

void TLineSock::FailClosed(int32_t code, const std::string& msg)
{
    Disconnect();
    // Set after Disconnect, so that whatever the derived client does there, the handler finds this
    // code.
    LastError = code;
    Fire(OnError, *this, code, msg);
}

void TLineSock::StartConnect(const std::string& host, uint16_t port, unsigned hooks)
{
    // The mask is empty while the old connection is aborted, so its closing signals are not taken
    // for events of the new one.
    Hooks = 0;
    Socket->abort();
    Hooks = hooks;
    Port = port;
    Dns.OnDone = [this](TDNS&) { Notified(0, [this] { DnsDone(); }); };
    Dns.Lookup(host);
}

void TLineSock::DnsDone()
{
    if (Dns.Error != 0 || Dns.Address.empty()) {
        ReportError(Dns.Error, SocketErrorText(Dns.Error));
        return;
    }
    QHostAddress address;
    if (!address.setAddress(BytesToText(Dns.Address))) {
        ReportError(kErrOpenFailed, SocketExceptionText(10049, "connect"));
        return;
    }
    // The address is already numeric, so Qt does no host lookup of its own.
    Socket->connectToHost(address, Port);
}

void TLineSock::CloseSocket()
{
    ClearSendQueue();
    Dns.Cancel();
    Dns.OnDone = nullptr;
    Timer->stop();
    // Cleared before abort: otherwise the disconnected signal could lead through SocketDisconnect
    // back into Disconnect.
    Hooks = 0;
    Socket->abort();
}

// Appends behind what the buffer already holds, then trims to the count really read: 100 bytes
// held, 500 announced and 480 read leave 580. A failed read restores the old length and returns
// -1.
int64_t TLineSock::ReadAvailable(std::string& buffer)
{
    int64_t avail = Socket->bytesAvailable();
    if (avail <= 0)
        return 0;
    size_t old = buffer.size();
    buffer.resize(old + size_t(avail));
    int64_t got = Socket->read(buffer.data() + old, avail);
    buffer.resize(old + size_t(std::max<int64_t>(got, 0)));
    AckPromptly(Socket->socketDescriptor());
    return got;
}

bool TLineSock::DataWaiting() const
{
    return (Hooks & hkRead) && Socket->bytesAvailable() > 0;
}

void TLineSock::ArmTimer(bool arm)
{
    if (arm && Settings.XferTimeOut > 0)
        Timer->start(Settings.XferTimeOut);
    else
        Timer->stop();
}

void TLineSock::KeepTimerAlive()
{
    // start() without an argument reuses the last interval; a stopped timer stays stopped, so
    // traffic cannot arm a time-out that ArmTimer did not.
    if (Timer->isActive())
        Timer->start();
}

void TLineSock::TransferTimeout()
{
    Timer->stop();
    if (SocketActive())
        FailClosed(kErrTransferTimeout, "Transfer timeout");
}

std::string TLineSock::RemoteAddress() const
{
    return TextToBytes(Socket->peerAddress().toString());
}

std::string TLineSock::RemoteHost() const
{
    QHostAddress peer = Socket->peerAddress();
    if (peer.isNull())
        return {};
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (peer.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&ss);
        in->sin_family = AF_INET;
        // Qt gives the IPv4 address in host byte order and sockaddr_in wants network order; the
        // IPv6 bytes below are in network order already and are copied as they are.
        in->sin_addr.s_addr = htonl(peer.toIPv4Address());
        len = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
        in6->sin6_family = AF_INET6;
        Q_IPV6ADDR a = peer.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &a, sizeof a);
        len = sizeof(sockaddr_in6);
    }
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes the call fail when there is no name, instead of returning the numeric
    // form, so the fallback to RemoteAddress is taken.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) == 0)
        return host;
    return RemoteAddress();
}

std::string TLineSock::LocalHost() const
{
    return TextToBytes(QHostInfo::localHostName());
}

std::string TLineSock::LocalAddress() const
{
    return TextToBytes(Socket->localAddress().toString());
}
