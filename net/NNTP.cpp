/*
 * Drives one connection to a news server as a state machine: a command method sets State and sends
 * a line, and SocketRead later uses State to decide what the reply means. Login runs from greeting
 * through MODE READER and an optional user name and password to nsReady. Replies with a body
 * switch to nsData, where OnData takes lines through NextDataLine or GetBuffer and SetBuffer.
 * DataPos and ScanPos index ReceiveBuffer and must change with it. Handlers may destroy the
 * object, so the read path checks Life() after calling them.
 */
#include "net/NNTP.h"

#include <algorithm>

#include "model/GroupRecords.h"
#include "model/Settings.h"
#include "model/TextUtils.h"
#include "platform/MessageBoxes.h"
#include "platform/NameCheck.h"
#include "platform/TickCount.h"

#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// A string shorter than the prefix gives false, since substr then returns fewer characters.
bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// The whole word must be a number: "480" gives 480, while "48x" or an empty word gives 0.
int32_t CodeNumber(std::string_view code)
{
    TCursor c(code);
    int32_t n = 0;
    return TryNextInt(c, n) && c.AtEnd() ? n : 0;
}

// A number read where it stands; an unreadable one leaves the cursor where
// it was, so the numbers behind it cannot be read either.
bool ReadNumber(TCursor& c, int32_t& value)
{
    const char* at = c.Pos();
    if (TryNextInt(c, value))
        return true;
    c.MoveTo(at);
    return false;
}

} // namespace

// 5 and 9 give "XOVER 5-9"; when last is not above first, only first is asked for, so 5 and 5 give
// "XOVER 5".
std::string XoverText(int32_t first, int32_t last)
{
    return first < last ? "XOVER " + std::to_string(first) + "-" + std::to_string(last)
                        : "XOVER " + std::to_string(first);
}

// Line is a view into the caller's text. With "abc\r\nde" the first call returns "abc" and leaves
// "de"; the second returns More and leaves "de" in place until its line feed arrives. The end line
// is consumed too.
TDataLine NextDataLine(std::string_view& Text, std::string_view& Line)
{
    const void* lf = std::memchr(Text.data(), '\n', Text.size());
    if (!lf) {
        Line = {};
        return TDataLine::More;
    }
    const size_t len = size_t(static_cast<const char*>(lf) - Text.data());
    Line = Text.substr(0, len);
    Text.remove_prefix(len + 1);
    if (!Line.empty() && Line.back() == '\r')
        Line.remove_suffix(1);
    return EndOfData(Line) ? TDataLine::End : TDataLine::Line;
}

TNNTP::TNNTP() = default;

// SetInUse(false) leaves OnReady set, so it is cleared separately; both must precede Disconnect so
// that closing the socket calls no handler of a former user.
TNNTP::~TNNTP()
{
    SetInUse(false);
    OnReady = nullptr;
    Disconnect();
}

// DataPos is where untaken data begins and ScanPos how far the search for a line feed has got.
// Both are offsets into the buffer, so neither may outlive its contents.
void TNNTP::ClearReceive()
{
    ReceiveBuffer.clear();
    DataPos = ScanPos = 0;
}

void TNNTP::Connect()
{
    ClearSendQueue();
    ClearReceive();
    LastLine.clear();
    GroupName.clear();
    LastError = 0;
    // A refused attempt never reaches nsConnecting or the socket. It is reported through OnError,
    // or thrown when no handler is set.
    if (Server && Limits && Limits->ConnLimitReached(*Server)) {
        std::string msg = "Too many simultaneous connections; Maximum=" +
                          std::to_string(Settings.MaxConnPerServer);
        LastError = kErrTooManyConnections;
        if (!OnError)
            throw ENNTPError(msg);
        Fire(OnError, *this, kErrTooManyConnections, msg);
        return;
    }
    int32_t port = Server ? Server->Port : 0;
    State = nsConnecting;
    // A password prompt still pending from an earlier connection compares this number and gives up
    // when it has changed.
    ++Serial;
    ArmTimer(false);
    // Ports outside 1 to 65535 fall back to 119, so 0 and 70000 both do.
    StartConnect(Server ? Server->Host : std::string(), uint16_t(port > 0 && port < 65536 ? port : 119),
                 hkConnect | hkClose | hkError);
}

void TNNTP::SocketConnect()
{
    ClearReceive();
    ClearSendQueue();
    LastLine.clear();
    GroupName.clear();
    Hook(hkRead | hkWrite);
    // The server speaks first, so the next status line is taken as its greeting.
    State = nsBanner;
    // A server that accepts and then says nothing is timed out like a
    // stalled transfer; the timer stops once the connection is ready.
    ArmTimer(true);
    Fire(OnConnected, *this);
}

void TNNTP::Disconnect()
{
    ClearReceive();
    LastLine.clear();
    GroupName.clear();
    State = nsIdle;
    ++Serial;
    CloseSocket();
}

bool TNNTP::IsBusy() const
{
    return IsConnected() && State != nsReady;
}

// The view covers what has not been taken yet and is valid only until ReceiveBuffer changes, at
// the latest on the next read that brings data.
std::string_view TNNTP::GetBuffer() const
{
    return std::string_view(ReceiveBuffer).substr(DataPos);
}

// Hands back what the caller did not parse. A tail of ReceiveBuffer only moves the offsets: with
// 100 bytes held and the last 30 returned, DataPos becomes 70.
void TNNTP::SetBuffer(std::string_view rest)
{
    const char* base = ReceiveBuffer.data();
    const char* end = base + ReceiveBuffer.size();
    if (rest.empty()) {
        DataPos = ScanPos = ReceiveBuffer.size();
    } else if (rest.data() >= base && rest.data() <= end && rest.data() + rest.size() == end) {
        DataPos = ScanPos = size_t(rest.data() - base);
    } else {
        // Text that is not such a tail is copied before the swap, because it may still point into
        // the old buffer.
        std::string copy(rest);
        ReceiveBuffer.swap(copy);
        DataPos = ScanPos = 0;
    }
}

TDataLine TNNTP::NextDataLine(std::string_view& line)
{
    const char* base = ReceiveBuffer.data();
    size_t size = ReceiveBuffer.size();
    // Bytes already searched without finding a line feed are skipped, so a long line arriving in
    // pieces is scanned once; the line itself still starts at DataPos.
    size_t from = std::max(ScanPos, DataPos);
    const void* lf = from < size ? std::memchr(base + from, '\n', size - from) : nullptr;
    if (!lf) {
        ScanPos = size;
        line = {};
        return TDataLine::More;
    }
    size_t start = DataPos;
    size_t end = size_t(static_cast<const char*>(lf) - base);
    DataPos = ScanPos = end + 1;
    // The comparison with start keeps an empty line from looking at a byte of the line before it.
    if (end > start && base[end - 1] == '\r')
        --end;
    line = std::string_view(base + start, end - start);
    return EndOfData(line) ? TDataLine::End : TDataLine::Line;
}

// Giving the connection back drops the borrower's handlers and queued data but leaves the socket
// and State alone; ReadData discards whatever a running transfer still brings.
void TNNTP::SetInUse(bool value)
{
    InUse = value;
    if (value)
        return;
    OnBanner = nullptr;
    OnConnected = nullptr;
    OnGroup = nullptr;
    OnData = nullptr;
    OnBeginPost = nullptr;
    OnEndPost = nullptr;
    OnError = nullptr;
    OnDisconnected = nullptr;
    ClearSendQueue();
    ClearReceive();
}

void TNNTP::CheckConnected()
{
    if (!IsConnected()) {
        State = nsIdle;
        throw ENNTPError("NNTP Error: not connected");
    }
}

// A line break would end the command early and make the server read the rest as another command.
// Callers check before changing State or sending anything.
void TNNTP::CheckArgument(std::string_view arg)
{
    if (HasLineBreakOrNul(arg))
        throw ENNTPError("NNTP Error: CR, LF or NUL in a command argument");
}

void TNNTP::StartCommand(bool arm)
{
    BytesReceived = 0;
    CommandStart = TickCount();
    ArmTimer(arm);
}

void TNNTP::SelectGroup(const std::string& name)
{
    CheckConnected();
    CheckArgument(name);
    // The name stays empty until a good reply has been parsed, so a refused group leaves none
    // selected.
    GroupName.clear();
    StartCommand(true);
    State = nsGroup;
    SendLine("GROUP " + name);
}

// Without armTimer the byte count, start time and timer carry on, so several ranges can be
// measured as one transfer.
void TNNTP::Xover(int32_t first, int32_t last, bool armTimer)
{
    CheckConnected();
    if (armTimer)
        StartCommand(true);
    State = nsXover;
    SendLine(XoverText(first, last));
}

// Sends a further range without touching State, timer or counters. While State is nsData, its
// reply goes to OnData behind the current one, status line included.
void TNNTP::QueueXover(int32_t first, int32_t last)
{
    CheckConnected();
    SendLine(XoverText(first, last));
}

void TNNTP::Xpat(const std::string& args)
{
    CheckConnected();
    CheckArgument(args);
    StartCommand(true);
    State = nsXpat;
    SendLine("XPAT " + args);
}

void TNNTP::ListGroups(const std::string& since)
{
    CheckConnected();
    CheckArgument(since);
    StartCommand(true);
    State = nsList;
    SendLine(since.empty() ? std::string("LIST") : "NEWGROUPS " + since + " GMT");
}

void TNNTP::Head(const std::string& id)
{
    CheckConnected();
    CheckArgument(id);
    StartCommand(true);
    State = nsHead;
    SendLine("HEAD " + id);
}

void TNNTP::HeadByNumber(int32_t number)
{
    Head(std::to_string(number));
}

void TNNTP::Article(const std::string& id)
{
    CheckConnected();
    CheckArgument(id);
    // Stays -1 unless the reply names a number: "220 4711 <id>" sets 4711.
    ArticleNumber = -1;
    StartCommand(true);
    State = nsArticle;
    SendLine("ARTICLE " + id);
}

void TNNTP::ArticleByNumber(int32_t number)
{
    Article(std::to_string(number));
}

void TNNTP::Post()
{
    CheckConnected();
    State = nsPost;
    // Not a command start (the counters stay), but guarded: the time-out
    // counts silence in either direction while the article goes out.
    ArmTimer(true);
    SendLine("POST");
}

void TNNTP::SocketRead()
{
    // A handler that runs the event loop can bring a second call here. It reads nothing, so the
    // bytes stay in the socket for the loop of the outer call.
    if (Busy) {
        LastError = kErrLockedSocket;
        if (SocketActive() && OnError)
            Fire(OnError, *this, kErrLockedSocket, std::string("10001 Locked socket"));
        return;
    }
    std::weak_ptr<int> life = Life();
    // Busy goes back to 0 however the handler ends, unless it freed us.
    struct TBusy {
        TNNTP& Self;
        std::weak_ptr<int> Life;
        ~TBusy()
        {
            if (Life.expired())
                return;
            Self.Busy = false;
            if (Self.State == nsReady)
                Self.Timer->stop();
        }
    } busy{*this, life};
    Busy = true;
    KeepTimerAlive();
    // A handler that re-entered the event loop leaves data in the socket
    // that Qt will not announce again: read on while any is waiting.
    while (ReadOnce() && !life.expired() && DataWaiting()) {
    }
}

bool TNNTP::ReadOnce()
{
    // Taken bytes are removed only now, so views from NextDataLine last until the next read. With
    // DataPos 70 and ScanPos 90, the erase leaves ScanPos at 20.
    if (DataPos > 0) {
        ReceiveBuffer.erase(0, DataPos);
        ScanPos -= std::min(ScanPos, DataPos);
        DataPos = 0;
    }
    size_t old = ReceiveBuffer.size();
    int64_t got = ReadAvailable(ReceiveBuffer);
    if (got <= 0)
        return false;
    if (State == nsData)
        return ReadData(old, got);
    return ReadStatus(got);
}

bool TNNTP::ReadData(size_t oldSize, int64_t got)
{
    NetIdleFlag = 0;
    if (!OnData) {
        // Given back during a transfer: nobody wants the rest.
        ClearReceive();
        return true;
    }
    // Only the new bytes are searched below, because any complete line among the older ones was
    // already offered to OnData.
    BytesReceived += got;
    // Only a chunk that completes a line gives the borrower anything to parse.
    if (!std::memchr(ReceiveBuffer.data() + oldSize, '\n', size_t(got))) {
        if (ReceiveBuffer.size() - DataPos > kMaxLineLength) {
            FailClosed(kErrLineTooLong, "Reply line too long");
            return false;
        }
        return true;
    }
    return DeliverData();
}

bool TNNTP::DeliverData()
{
    std::weak_ptr<int> life = Life();
    Fire(OnData, *this);
    if (life.expired())
        return false;
    // The handler ends the transfer by changing State; nothing here looks for the end line.
    // Leftover bytes are dropped so that the next status line starts in an empty buffer.
    if (State != nsData) {
        ClearReceive();
        return true;
    }
    // Everything the handler left untaken counts as one unfinished line, so a handler that never
    // takes its data runs into this limit.
    if (ReceiveBuffer.size() - DataPos > kMaxLineLength) {
        FailClosed(kErrLineTooLong, "Reply line too long");
        return false;
    }
    return true;
}

bool TNNTP::ReadStatus(int64_t got)
{
    size_t skip = ReceiveBuffer.find_first_not_of("\r\n");
    if (skip == std::string::npos) {
        ClearReceive();
        return true;
    }
    if (skip > 0) {
        ReceiveBuffer.erase(0, skip);
        ScanPos -= std::min(ScanPos, skip);
    }
    size_t lf = ReceiveBuffer.find('\n', ScanPos);
    if (lf == std::string::npos) {
        // A partial status line waits for its line feed.
        ScanPos = ReceiveBuffer.size();
        if (ReceiveBuffer.size() > kMaxLineLength) {
            FailClosed(kErrLineTooLong, "Reply line too long");
            return false;
        }
        return true;
    }
    size_t end = lf;
    if (end > 0 && ReceiveBuffer[end - 1] == '\r')
        --end;
    LastLine.assign(ReceiveBuffer, 0, end);
    TCursor cursor(LastLine);
    std::string code(NextWordSkipWhite(cursor));
    bool good = !code.empty() && code[0] == '2';
    std::weak_ptr<int> life = Life();
    bool failure = false;

    switch (State) {
    case nsBanner:
        if (good) {
            ClearReceive();
            Banner = LastLine;
            // A greeting of 201 also passes as good but means no posting. The MODE READER reply
            // does not change this flag.
            PostingAllowed = StartsWith(code, "200");
            State = nsModeReader;
            SendLine("MODE READER");
        } else {
            failure = true;
        }
        break;
    case nsModeReader: // the reply is not judged
        ClearReceive();
        if (Server && !Server->UserName.empty())
            SendUser();
        else
            LoggedIn();
        break;
    case nsAuthUser:
        if (code == "381" && Server) {
            ClearReceive();
            State = nsAuthPass;
            // The password stored for the server goes before the one typed earlier in this
            // session; the user is asked only when both are empty.
            const std::string& stored = Server->Password.empty() ? Server->SessionPassword : Server->Password;
            if (stored.empty())
                AskPassword();
            else
                SendPassword(stored);
        } else if (code == "281") { // logged in without a password (RFC 4643)
            ClearReceive();
            LoggedIn();
        } else {
            failure = true;
        }
        break;
    case nsAuthPass:
        if (code == "281") {
            ClearReceive();
            LoggedIn();
        } else {
            if (Server)
                Server->SessionPassword.clear();
            failure = true;
        }
        break;
    case nsGroup:
        if (good) {
            ClearReceive();
            ParseGroup(LastLine);
            // State is ready before the handler runs, so the handler can start the next command
            // and its new State is kept.
            State = nsReady;
            Fire(OnGroup, *this);
        } else {
            failure = true;
        }
        break;
    case nsXover:
    case nsXpat:
    case nsArticle:
    case nsHead:
    case nsList:
        NetIdleFlag = 0;
        if (!good) {
            failure = true;
            break;
        }
        if (State == nsArticle) {
            int32_t n = -1;
            cursor.SkipBlanks();
            ArticleNumber = ReadNumber(cursor, n) ? n : -1;
        }
        // Only the status line goes; whatever came behind it in the same read is already the body.
        ReceiveBuffer.erase(0, lf + 1);
        DataPos = ScanPos = 0;
        State = nsData;
        if (!ReceiveBuffer.empty())
            BytesReceived += got;
        // OnData is called even when no body bytes have arrived yet, so handlers must cope with an
        // empty buffer.
        return DeliverData();
    case nsPost:
        if (code == "340") {
            ClearReceive();
            // Set before the handler runs, so that the reply to the article it sends is judged as
            // the result of the post.
            State = nsPostData;
            Fire(OnBeginPost, *this);
        } else {
            failure = true;
        }
        break;
    case nsPostData:
        if (code == "240") {
            ClearReceive();
            State = nsReady;
            Fire(OnEndPost, *this);
        } else {
            failure = true;
        }
        break;
    default: // idle, connecting, ready: nothing is expected
        ClearReceive();
        break;
    }
    if (life.expired())
        return false;
    if (failure) {
        ClearReceive();
        Fail(CodeNumber(code), LastLine);
        return !life.expired();
    }
    // One read handles one status line: anything behind it is dropped.
    if (State != nsData)
        ClearReceive();
    return true;
}

// With a live socket and a handler, State is left for the handler to settle; otherwise the
// connection becomes ready again, unless it was idle.
void TNNTP::Fail(int32_t code, const std::string& message)
{
    LastError = code;
    if (SocketActive() && OnError)
        Fire(OnError, *this, code, message);
    else if (State != nsIdle)
        State = nsReady;
}

// Every successful login ends here, with or without a password. OnBanner therefore fires once
// commands can be sent, not when the greeting arrives.
void TNNTP::LoggedIn()
{
    State = nsReady;
    ArmTimer(false);
    Fire(OnBanner, *this);
}

void TNNTP::SendUser()
{
    if (HasLineBreakOrNul(Server->UserName)) {
        State = nsAuthUser;
        // Code 0 marks an error found here rather than one reported by the server.
        Fail(0, "NNTP Error: the user name holds CR, LF or NUL");
        return;
    }
    State = nsAuthUser;
    SendLine("AUTHINFO USER " + Server->UserName);
}

void TNNTP::SendPassword(const std::string& password)
{
    if (HasLineBreakOrNul(password)) {
        Server->SessionPassword.clear();
        Fail(0, "NNTP Error: the password holds CR, LF or NUL");
        return;
    }
    // AskPassword stopped the timer while the user typed; waiting for the server's answer is
    // guarded again.
    ArmTimer(true);
    SendLine("AUTHINFO PASS " + password);
}

void TNNTP::AskPassword()
{
    // The box is modal: it is shown from the event loop, not from inside
    // the read handler, and the time-out waits for the user.
    ArmTimer(false);
    std::weak_ptr<int> life = Life();
    uint32_t serial = Serial;
    // Tested before and after the box, since its event loop may destroy this object or replace the
    // connection, and the password must not go to another login.
    auto stillAsked = [this, life, serial] {
        return !life.expired() && serial == Serial && State == nsAuthPass && IsConnected() && Server;
    };
    QTimer::singleShot(0, Timer, [this, stillAsked] {
        if (!stillAsked())
            return;
        std::string typed;
        bool ok = Boxes().InputQuery("Password required", "Enter password for " + Server->Host, typed, true);
        if (!stillAsked())
            return;
        // A cancelled box sends an empty password, so the server's reply still decides how the
        // login ends.
        Server->SessionPassword = ok ? typed : std::string();
        SendPassword(Server->SessionPassword);
    });
}

// "211 3 10 12 misc.test" gives Count 3, First 10 and Last 12. For an empty group sent as "211 0 0
// 0 misc.test", First is raised to 1 and Last stays 0, which is not swapped.
void TNNTP::ParseGroup(std::string_view line)
{
    TCursor c(line);
    NextWordSkipWhite(c);
    c.SkipBlanks();
    int32_t count = 0, first = 0, last = 0;
    Count = ReadNumber(c, count) ? std::max(count, 0) : 0;
    First = ReadNumber(c, first) && first > 0 ? first : 1;
    // Without a last number it is First + Count, which must not overflow.
    Last = ReadNumber(c, last) ? last : int32_t(std::min<int64_t>(int64_t(First) + Count, INT32_MAX));
    // An empty group reports its last number one below its first; only a
    // reversed pair is swapped.
    if (Last < First && !(Count == 0 && Last == First - 1))
        std::swap(First, Last);
    GroupName = std::string(NextWord(c));
}
