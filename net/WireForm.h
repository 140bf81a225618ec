#pragma once
// How one stored outgoing message becomes what goes to the news server after
// POST and to the mail server after DATA: the plan (how the attachments
// travel, whether the message is cut into a message/partial set), the header
// block of each article, the body, the files in base64 with MIME or
// uuencoded without, and the step from one article to the next.
//
// An article is written in pieces, so that a large file never sits whole in
// a send queue: Write gives up to a budget of bytes and is called again until
// it reports the end of the article. Every line goes through one place that
// dot-stuffs it, header lines included; the "." line ends each article.
//
// The cutting plan counts the encoded lines of each file and the body lines
// actually stored, so the set announces exactly the articles it sends, and
// the last article of a set always carries everything that is left. A file is
// sent with the size it had when the plan was made; a file that changed by
// then ends the send with an error rather than a short or overlong set.
//
// What the stored form keeps for itself (X-ID, X-Status, X-Attachments, the
// stored Date and Lines) never reaches the wire, and no CR, LF or NUL of a
// header value does either.
#include "model/Article.h"
#include "model/GroupRecords.h"
#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TLineSock;
class TMime;

// A file at least this large is refused: the formats count its size in 32 bits.
constexpr int64_t kMaxAttachmentSize = int64_t(1) << 31;

// The formats of the subject counters, the MIME boundary and the set id.
// " (%.Wd/%d)": W the digits of Total; empty when Total is 0 or less.
std::string PartCounter(int32_t PartNo, int32_t PartTotal);
// " - File %.Wd of %d" of StoredNo and StoredCount for a one-file stored
// message (StoredNo 1 or more), else of FileNo and FileCount.
std::string FileCounter(int32_t FileNo, int32_t FileCount, int32_t StoredNo, int32_t StoredCount);
// "==_=_====____%.10f%x%x==" of the local date-time and two random numbers.
std::string MakeBoundary();
// "%.10f%x@%s" of the local date-time, a random number and Address.
std::string MakeSetId(std::string_view Address);
// The domain of generated Message-IDs by the FQDN setting: empty or "%rip"
// the server's address, "%rhost" its host name, "%lip" the local address,
// "%lhost" the local host name (any case), any other text itself.
std::string MessageIdDomain(const TLineSock& Conn);
// The system's content type of an extension (".jpg"); "application/octet-stream"
// when it knows none.
std::string ExtensionContentType(std::string_view Ext);
// "Dovra/" and the program's version.
std::string UserAgent();

// What the plan is made from. Every view and object must outlive the send.
struct TWireSource {
    std::string_view Stored;    // the stored text (a NUL at its end is ignored)
    const TMime* Mime = nullptr; // its header block, parsed with the header list kept
    const TArticle* Article = nullptr; // subject, References, the To address, afPost
    const TID* Identity = nullptr;
    std::string Newsgroups;     // the target, from the record
    std::string FollowupTo;
    bool Mailing = false;       // the plan is for the mail, else for the news server
};

// Where the lines of an article go: one physical line without its CR LF.
using TWireLineOut = std::function<void(std::string_view Line)>;

enum class TWriteStep : uint8_t {
    More,        // the budget is used up; call Write again
    ArticleEnd,  // the "." line went out
    Error,       // an attachment could not be read as planned; see ErrorText
};

class TWireForm {
public:
    TWireForm();
    ~TWireForm();
    TWireForm(const TWireForm&) = delete;
    TWireForm& operator=(const TWireForm&) = delete;

    // Makes the plan. False with ErrorText when the message cannot be sent as
    // it stands (a file of 2 GiB or more, an unreadable attachment list).
    // Files that cannot be opened are reported in the error box and left out,
    // like missing and empty ones. With options 2 and 3 the plan chooses the
    // first article, and NothingToSend tells when there is none.
    bool Plan(const TWireSource& Source);

    // The article that NextPart (or the plan) chose starts with the next
    // Write; Domain is the Message-ID domain (news), ServerAddress the news
    // server's address for the set id.
    void BeginArticle(std::string Domain, std::string ServerAddress);
    // Writes lines of the current article until Budget bytes have gone out
    // or the article ends.
    TWriteStep Write(const TWireLineOut& Out, size_t Budget);
    // Advances to the next article of the set or the next file; true when
    // nothing is left.
    bool NextPart();

    // The last article ended the message ("Done. Waiting for confirmation").
    bool MessageComplete() const { return messageComplete_; }

    // Every 100 encoded lines: the share sent, in percent.
    std::function<void(int32_t Percent)> OnProgress;

    // The plan.
    std::vector<std::string> Files;
    std::vector<int64_t> FileSizes; // as planned
    std::string Boundary;
    bool ShowFileCount = false;
    bool SendReferences = true;
    bool UseMime = false;
    std::string SubjectNote;
    int32_t Option = 0;
    int32_t FileIndex = -1;
    int32_t FileCount = 0;
    int64_t TotalLines = 0; // encoded lines of all files
    int64_t LinesSent = 0;
    int32_t CutSize = 0;
    int32_t StoredFileNo = -1;
    int32_t StoredFileCount = -1;
    int32_t PartNo = -1;
    int32_t PartTotal = -1;
    std::string SetId;
    bool KeepCopy = false;       // X-Status asks for a copy in the sent folder
    bool NothingToSend = false;  // options 2 and 3: the plan found no article
    int64_t BodyLineCount = 0;
    std::string ErrorText;

private:
    enum TState : uint8_t {
        wsHeaders,
        wsBody,
        wsNoBody,
        wsFileOpen,
        wsFileData,
        wsFileEnd,
        wsAfterFiles,
        wsFinish,
        wsCut,
        wsDone,
    };
    static constexpr size_t kNone = size_t(-1);

    void Emit(std::string_view text);
    void WriteHeaders();
    void WriteBodyIntro();
    bool NextBodyLine(std::string_view& line);
    bool BodyLeft() const { return body_ != kNone && body_ < stored_.size(); }
    bool OpenFile();
    bool EncodeLine();
    bool FileLeft() const { return fileLeft_ > 0; }
    bool MoreFilesAfterThis() const { return FileIndex + 1 < FileCount; }
    bool DataLeft() const;
    // The article is full and may end here (never the last of a set).
    bool MayCut() const;
    void Fail(std::string text);
    void CountLine();
    int64_t EncodedLines(int64_t size) const { return (size + 44) / 45; }

    TWireSource src_;
    std::string_view stored_;
    size_t bodyStart_ = kNone; // the first body line; kNone without a body
    size_t body_ = kNone;      // the next body line to send; kNone when sent or absent
    bool bodyIntroDone_ = false;
    std::string domain_;
    std::string serverAddress_;
    std::string subject_;
    TState state_ = wsDone;
    bool messageComplete_ = false;
    int64_t articleLines_ = 0;
    const TWireLineOut* out_ = nullptr;
    size_t written_ = 0;
    std::unique_ptr<TFileStream> file_;
    int64_t fileLeft_ = 0;
    std::string readBuf_;
    size_t readPos_ = 0;
    std::string line_;
};
