/*
 * Runs the client side of a mail conversation over a line socket. Each command records in Awaiting
 * which reply it expects, SocketRead collects bytes until a whole reply is there, and Judge
 * decides by Awaiting whether it was good. A good reply raises OnReady, whose handler issues the
 * next command; a refused one goes to OnError, or is thrown when no handler is set.
 */
#include "net/SMTP.h"

#include "platform/NameCheck.h"

#include <netdb.h>
#include <netinet/in.h>

namespace {

uint16_t ServicePort(const char* name, uint16_t fallback)
{
    // The services database gives the port in network byte order, hence ntohs; without an entry
    // the fallback is used.
    const servent* s = ::getservbyname(name, "tcp");
    return s ? ntohs(uint16_t(s->s_port)) : fallback;
}

} // namespace

TSMTP::TSMTP() = default;

TSMTP::~TSMTP()
{
    // The handlers go first, so that closing the socket cannot call back into an owner that is
    // itself being torn down.
    OnReady = nullptr;
    OnError = nullptr;
    OnDisconnected = nullptr;
    Disconnect();
}

void TSMTP::Open()
{
    ClearSendQueue();
    LineBuffer.clear();
    LineStart = ScanPos = 0;
    StartConnect(Host, Port ? Port : ServicePort("smtp", 25), hkWrite | hkConnect | hkClose | hkError);
}

void TSMTP::SocketConnect()
{
    LineBuffer.clear();
    LineStart = ScanPos = 0;
    State = Awaiting = scConnected;
    Hook(hkRead);
    ArmTimer(true);
}

void TSMTP::CheckConnected()
{
    if (!IsConnected()) {
        State = Awaiting = scIdle;
        throw ESMTPError("SMTP Error: not connected");
    }
}

void TSMTP::Command(TSMTPState state, const std::string& line)
{
    // Set before the line goes out, so that Judge knows which command the next reply answers.
    State = Awaiting = state;
    SendLine(line);
    ArmTimer(true);
}

void TSMTP::Helo()
{
    CheckConnected();
    Command(scHelo, "HELO " + LocalHost());
}

void TSMTP::MailFrom(const std::string& address)
{
    CheckConnected();
    // A line break would end the command early and turn the rest of the address into a second one.
    if (HasLineBreakOrNul(address))
        throw ESMTPError("SMTP Error: CR, LF or NUL in an address");
    Command(scMailFrom, "MAIL FROM:<" + address + ">");
}

void TSMTP::RcptTo(const std::string& address)
{
    CheckConnected();
    if (HasLineBreakOrNul(address))
        throw ESMTPError("SMTP Error: CR, LF or NUL in an address");
    Command(scRcptTo, "RCPT TO:<" + address + ">");
}

void TSMTP::Data()
{
    CheckConnected();
    Command(scData, "DATA");
}

void TSMTP::Quit()
{
    if (!IsConnected())
        return;
    Command(scQuit, "QUIT");
}

void TSMTP::Disconnect()
{
    State = Awaiting = scIdle;
    CloseSocket();
}

void TSMTP::SocketRead()
{
    std::weak_ptr<int> life = Life();
    while (IsConnected()) {
        if (ReadAvailable(LineBuffer) <= 0)
            return;
        KeepTimerAlive();
        // A reply ends with its first line that is not a continuation (a
        // hyphen after the code); only the new bytes are searched.
        size_t end = std::string::npos;
        size_t lf;
        while ((lf = LineBuffer.find('\n', ScanPos)) != std::string::npos) {
            // For "250-a" CR LF "250 ok" CR LF, the hyphen at index 3 moves LineStart to 7, and
            // the second line ends the reply at 15.
            bool more = lf - LineStart >= 4 && LineBuffer[LineStart + 3] == '-';
            LineStart = ScanPos = lf + 1;
            if (!more) {
                end = lf + 1;
                break;
            }
        }
        if (end == std::string::npos) {
            ScanPos = LineBuffer.size();
            if (LineBuffer.size() > kMaxLineLength) {
                FailClosed(kErrLineTooLong, "Reply line too long");
                return;
            }
        } else {
            Judge(end);
            // A handler run by Judge may have destroyed this object, so no member is touched
            // before this check.
            if (life.expired())
                return;
        }
        if (!DataWaiting())
            return;
    }
}

void TSMTP::Judge(size_t replyEnd)
{
    ArmTimer(false);
    bool good = false;
    switch (Awaiting) {
    // No reply is awaited in these states, so whatever arrived is dropped.
    case scIdle:
    case scFailed:
        LineBuffer.clear();
        LineStart = ScanPos = 0;
        return;
    case scData:
        good = LineBuffer.compare(0, 3, "354") == 0;
        break;
    default:
        good = !LineBuffer.empty() && LineBuffer[0] == '2';
        break;
    }
    if (good) {
        LineBuffer.clear();
        LineStart = ScanPos = 0;
        if (Awaiting == scData) {
            Awaiting = scBodySent;
            ArmTimer(true);
            std::weak_ptr<int> life = Life();
            Fire(OnReady, *this);
            // If the handler disconnected, State is already scIdle and must stay so.
            if (!life.expired() && State == scData)
                State = scBodySent;
        } else {
            State = Awaiting;
            Fire(OnReady, *this);
        }
        return;
    }
    if (State != scIdle)
        State = Awaiting = scFailed;
    std::string text = LineBuffer.substr(0, replyEnd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (OnError)
        Fire(OnError, *this, 0, text);
    else
        throw ESMTPError(text);
}
