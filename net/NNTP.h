#pragma once
// The news-server client: one NNTP connection for one server profile. It
// connects, reads the greeting, switches to reader mode, logs in when the
// profile has a user name, and then runs one command at a time for whoever
// borrowed it from the connection pool. Status lines are judged here; the
// data of a multi-line reply stays in the receive buffer, OnData is raised
// as it arrives, and the borrower takes complete lines out of it (GetBuffer
// and SetBuffer, or NextDataLine) and sets the state ready at the "." line.
// The overview download does this in TOverviewPipeline (net/OverviewPipeline.h).
#include "net/LineSock.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct TProfile;
class TNode;

class ENNTPError : public Exception {
public:
    using Exception::Exception;
};

enum TNNTPState : uint8_t {
    nsIdle = 0,       // not connected
    nsConnecting = 1, // lookup and connect under way
    nsBanner = 2,     // connected, waiting for the greeting
    nsReady = 3,
    nsGroup = 4,
    nsAuthUser = 5,
    nsAuthPass = 6,
    nsModeReader = 7,
    nsXover = 8,
    nsXpat = 9,
    nsData = 10,      // the data of a multi-line reply is arriving
    nsArticle = 11,
    nsHead = 13,
    nsList = 14,      // LIST or NEWGROUPS
    nsPost = 15,
    nsPostData = 16,  // article sent, waiting for the verdict
};

// What the borrower asked for; written and read by the borrower only.
enum TNNTPJob : uint8_t {
    njNone = 0,
    njGroupCount = 1,
    njXover = 2,
    njArticle = 3,
    njReference = 4,
    njXpat = 5,
    njGroupList = 6,
    njBatch = 7,
    njCancel = 8,
    njHead = 9,
};

// A connection's progress, written by the borrower and shown on its gauge.
struct TOp {
    std::string Text;
    int32_t Max = 0;      // units expected
    int32_t Position = 0; // units done
};

// One step of NextDataLine.
enum class TDataLine : uint8_t {
    Line, // a complete data line, dot-stuffing undone
    End,  // the "." line that ends the reply
    More, // no complete line left: wait for the next OnData
};

// Whoever lends a connection holds it to the server's limit of
// simultaneous connections: asked before the connection opens a socket.
class IConnectionLimits {
public:
    virtual ~IConnectionLimits() = default;
    // True when the profile's server has no connection to spare.
    virtual bool ConnLimitReached(const TProfile& profile) const = 0;
};

// "XOVER first", or "XOVER first-last" when first < last.
std::string XoverText(int32_t first, int32_t last);

// The rule of a data line whose line end is cut: true for the "." line
// that ends the reply; else a leading dot of a dot-stuffed line goes.
inline bool EndOfData(std::string_view& line)
{
    if (line.size() == 1 && line[0] == '.')
        return true;
    if (!line.empty() && line[0] == '.')
        line.remove_prefix(1);
    return false;
}

// NextDataLine over text that is not a connection's buffer (a stored
// reply): takes the next complete line out of Text.
TDataLine NextDataLine(std::string_view& Text, std::string_view& Line);

class TNNTP : public TLineSock {
public:
    TNNTP();
    ~TNNTP() override;

    // Looks up and connects to the profile's server (Server must be set).
    void Connect();
    void Disconnect() override;
    // Connected and not ready for a command.
    bool IsBusy() const;

    // The received text not yet parsed.
    std::string_view GetBuffer() const;
    // Hands the unparsed tail back: a part of GetBuffer running to its end
    // (any other text replaces the buffer).
    void SetBuffer(std::string_view rest);
    // Takes the next complete line out of the buffer. The view is valid until
    // the handler returns. The search for a line end resumes where the last
    // one stopped, so a long partial line is not scanned again.
    TDataLine NextDataLine(std::string_view& line);

    // Taken from the pool (true) or given back (false): giving back clears
    // every event and both buffers; the connection stays as it is.
    void SetInUse(bool value);

    // Commands. Each raises ENNTPError when the connection is not
    // established, and refuses an argument holding CR, LF or NUL.
    void SelectGroup(const std::string& name);
    void Xover(int32_t first, int32_t last, bool armTimer);
    // XOVER behind a reply whose data is arriving: no command start and no
    // change of state; the caller reads its status line from the data.
    void QueueXover(int32_t first, int32_t last);
    void Xpat(const std::string& args);
    // NEWGROUPS since "yymmdd hhnnss" (GMT), or LIST when Since is empty.
    void ListGroups(const std::string& since);
    void Head(const std::string& id);
    void HeadByNumber(int32_t number);
    void Article(const std::string& id);
    void ArticleByNumber(int32_t number);
    void Post();
    // The borrower is done with a reply that was only a status line, or
    // hands the connection back in order: it takes a command again.
    void EndReply() { State = nsReady; }

    void SocketRead() override;

    std::string GroupName;       // from the last good GROUP reply
    TProfile* Server = nullptr;  // not owned; set by the pool
    // Not owned; set by the pool that lends the connection. nullptr: no limit.
    const IConnectionLimits* Limits = nullptr;
    bool Busy = false;           // the read handler runs
    bool PostingAllowed = false; // the greeting was exactly 200
    int32_t First = 0;
    int32_t Last = 0;
    int32_t Count = 0;
    int64_t BytesReceived = 0;   // since the last command was sent
    int32_t ArticleNumber = -1;  // from the 220 reply of ARTICLE
    TNNTPState State = nsIdle;
    std::string Banner;

    std::function<void(TNNTP&)> OnBanner;    // ready: greeting, reader mode, login done
    std::function<void(TNNTP&)> OnConnected; // the socket connected
    std::function<void(TNNTP&)> OnGroup;
    std::function<void(TNNTP&)> OnData;      // once per arriving chunk, not per line
    std::function<void(TNNTP&)> OnBeginPost; // 340: send the article
    std::function<void(TNNTP&)> OnEndPost;   // 240: accepted

    TNNTPJob Job = njNone;
    bool InUse = false;          // lent by the pool
    int64_t CommandStart = 0;    // tick count when the last command was sent
    std::string LastLine;        // the last status line (the text of a protocol error)
    bool IsPrimary = false;      // the borrower's first slot
    TOp Progress;
    std::function<void(TNNTP&)> OnReady; // the borrower's continuation
    TNode* RequestNode = nullptr;        // not owned
    std::string RequestText;

private:
    void SocketConnect() override;
    void CheckConnected();
    static void CheckArgument(std::string_view arg);
    void StartCommand(bool arm);
    // One pass over what the socket holds; false when the handler must end.
    bool ReadOnce();
    bool ReadStatus(int64_t got);
    bool ReadData(size_t oldSize, int64_t got);
    bool DeliverData();
    void Fail(int32_t code, const std::string& message);
    void LoggedIn();
    void SendUser();
    void SendPassword(const std::string& password);
    void AskPassword();
    void ParseGroup(std::string_view line);
    void ClearReceive();

    std::string ReceiveBuffer;
    size_t DataPos = 0; // the unparsed text starts here
    size_t ScanPos = 0; // no line feed between DataPos and here
    uint32_t Serial = 0; // counts connects and disconnects
};
