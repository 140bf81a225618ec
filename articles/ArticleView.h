#pragma once
// The text of the viewer without the viewer: the raw article as received or
// read from the store, fed line by line through the viewer's message parser
// and turned into runs of text, each with the font it is shown in (headers,
// quoted lines, signatures, decoded text, attachment notices). The window
// reads the runs and shows them as plain text; it never sees rich text from
// an article.
//
// Memory: the raw copy and the shown text are capped. Past the cap the raw
// bytes go on into an anonymous spill file (so Save As still writes the
// article whole), the viewer stops growing and shows one notice, and the
// text is not stored in the cache.
#include "net/Mime.h"
#include "platform/Stream.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TPerlre;

enum class TViewerFont : uint8_t { None, Viewer, Quoted, Header, Misc, Fixed };

// Text to append to the viewer in one font; lines end in "\n".
struct TViewerRun {
    TViewerFont Font = TViewerFont::Viewer;
    std::string Text;
    bool operator==(const TViewerRun&) const = default;
};

// The view options that change how a text is rendered.
struct TViewOptions {
    bool Raw = false;            // acvRaw
    bool ShowAllHeaders = false; // bHeaders
    bool FixedFont = false;      // bFont
    bool QuotedText = true;      // acvQuoted
    bool Rot13 = false;          // acvROT13
    bool FullScreen = false;     // acvFS
    bool NoHeadersInSplitScreen = false;
    bool SkipHeaders = true;
};

// Raw bytes kept in memory up to a cap, the rest in an anonymous spill file.
class TCappedText final : public TStream {
public:
    explicit TCappedText(int64_t Cap) : cap_(Cap) {}
    ~TCappedText() override;
    TCappedText(const TCappedText&) = delete;
    TCappedText& operator=(const TCappedText&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    void Clear();
    void SetCap(int64_t Cap) { cap_ = Cap; }
    // The bytes held in memory (the whole text unless Spilled).
    std::string_view Bytes() const { return memory_.Bytes(); }
    bool Spilled() const { return spilled_ > 0; }
    int64_t TotalSize() const { return int64_t(memory_.Bytes().size()) + spilled_; }
    // Writes every byte (memory, then the spill file) to Target, without the
    // terminating NUL the parser adds at the end of a message.
    void CopyTo(TStream& Target, bool WithoutNul) const;

private:
    int64_t cap_;
    TMemoryStream memory_;
    std::FILE* spill_ = nullptr;
    int64_t spilled_ = 0;
};

class TArticleView {
public:
    static constexpr int64_t kDefaultBodyCap = int64_t(64) << 20;
    static constexpr int kChunkLines = 100;

    TArticleView();
    TArticleView(const TArticleView&) = delete;
    TArticleView& operator=(const TArticleView&) = delete;

    // ---- settings of the window
    TViewOptions Options;
    int64_t BodyCap = kDefaultBodyCap; // of the raw copy and of the shown text
    TPerlre* Quote = nullptr;          // QuoteRegex when nil
    bool OutboxOrSent = false;         // a folder whose title shows the recipient
    bool HeadJob = false;              // the text being read is a HEAD reply

    // ---- state
    TMime ViewerMime{false};
    TCappedText RawText{kDefaultBodyCap};
    int32_t ViewerLines = 0;
    int32_t HeaderLinesShown = 0;
    std::string PendingHeader;
    bool Decode = true;
    bool BodyShown = false;
    bool NoticePending = false; // a part closed; its notice is not written yet
    bool OverCap = false;       // the text reached the cap (the viewer said so)
    bool Complete = false;      // the "." line of a server reply arrived
    bool HeadersSeen = false;   // mvHeadersEnd was taken
    bool DecodeCapped = false;  // a part outgrew the cap and was dropped

    // Clears the text and prepares the parser for a new one (StartArticle).
    void StartArticle(bool ResetRaw, bool AutoSave);
    // Renders lines of Cursor until it runs out or the message ends (online:
    // a server reply, its lines copied to RawText). Returns the unconsumed
    // rest (a partial line online).
    std::string_view ParseArticle(bool Online, std::string_view Cursor, bool& Eof);
    // Renders RawText again with the current options (the redisplay). In raw
    // mode the whole raw text is one fixed-font run.
    void Redisplay();
    // A text from the cache or a folder: kept as the raw text and rendered.
    void LoadStored(std::string_view Bytes);
    // The part-done handler of the parser.
    void AttachNotify(TMime& Sender, TMimeEvent Event);

    // Runs rendered since the last call, in order.
    std::vector<TViewerRun> TakeRuns();
    // The viewer is to be cleared before the runs that follow.
    bool TakeClear();
    // The line the caret is to go to once the headers are written (so the
    // article opens below them); -1 when none is due.
    int32_t TakeSkipTo();
    // Viewer lines (0-based) that hold an attachment notice the viewer
    // itself wrote, with the part index each names.
    struct TNotice {
        int32_t Line;
        int32_t Part;
        std::string Name;
    };
    const std::vector<TNotice>& Notices() const { return notices_; }
    // The lines written so far (every "\n" emitted).
    int32_t LineCount() const { return blocks_; }

    // The raw text is whole (the "." line arrived, or it was read from the
    // store) and small enough to be kept in the cache.
    bool StorableInCache() const { return Complete && !OverCap && !HeadJob; }

private:
    struct TChunk {
        std::string Text;
        TViewerFont Font = TViewerFont::None;
    };
    void StartChunk();
    void Insert();
    void InsertWithHeaderSkip();
    void WriteNotice();
    void Emit(TViewerFont Font, std::string_view Text);
    void NoteOverCap();
    void CapDecode();
    bool IsQuoted(std::string_view Line) const;
    bool HeaderPasses() const;

    TChunk chunk_;
    TViewerFont lastFont_ = TViewerFont::None;
    TMimeEvent lastTaken_ = mvHeader;
    bool skipDone_ = false;
    int32_t skipTo_ = -1;
    bool clear_ = false;
    int64_t shownBytes_ = 0;
    int32_t blocks_ = 0;
    std::vector<TViewerRun> runs_;
    std::vector<TNotice> notices_;
};

class TArticle;
// The viewed article's record takes the parsed author, subject and line
// count, each only where the article gave one.
void TakeParsedHeaders(TArticle& Article, const THeaders& Headers);

// ---- reading the viewer's text (the lines as laid out)

// Tells whether line n lies below the view (or does not exist).
using TBelowView = std::function<bool(int32_t Line)>;

// The viewer's lines read one at a time (a long article is not copied).
struct TViewerLines {
    int32_t Count = 0;
    std::function<std::string(int32_t Line)> At;
};

// The end of the article before its signature is not yet fully visible
// (MoreToRead): Lines are the viewer's lines, SigSeen the parser's flag.
bool MoreToRead(const TViewerLines& Lines, const TBelowView& BelowView, bool SigSeen,
                TPerlre* SigDash = nullptr);
bool MoreToRead(const std::vector<std::string>& Lines, const TBelowView& BelowView, bool SigSeen,
                TPerlre* SigDash = nullptr);

// Where Skip Quoted Text goes from the caret line.
struct TSkipQuote {
    enum TKind : uint8_t { NextUnread, PageDown, ScrollTo } Kind = NextUnread;
    int32_t Line = -1; // ScrollTo: the line to become the top line
};
TSkipQuote SkipQuotedText(const TViewerLines& Lines, int32_t CaretLine, const TBelowView& BelowView,
                          bool SigSeen, TPerlre* Quote = nullptr, TPerlre* SigDash = nullptr);
TSkipQuote SkipQuotedText(const std::vector<std::string>& Lines, int32_t CaretLine,
                          const TBelowView& BelowView, bool SigSeen, TPerlre* Quote = nullptr,
                          TPerlre* SigDash = nullptr);
