#pragma once
// The message parser: reads one news or mail message line by line and tells
// its caller what kind each line was. On the way it fills the header values,
// keeps the raw header lines when asked, follows nested multipart boundaries,
// decodes base64 and uuencoded parts into memory or files, joins
// quoted-printable lines, and follows message/partial sets and uuencoded
// files across articles.
//
// Offline it reads a whole article held in memory; online it reads a server
// reply as it arrives: dot-stuffing is undone, the "." line ends the message,
// and only complete lines are taken (mvNeedMore otherwise), so the caller can
// hand it its receive buffer and keep the unparsed tail. Quoted-printable
// lines joined by soft breaks are taken as they come and held until the
// joined line is complete, so each byte is decoded once however the text is
// split. The events and bytes never depend on where the network split the
// text.
//
// The parser never rejects a message. Failures to create or write a decoded
// file raise EFileError to the caller of ParseLine.
#include "model/GroupRecords.h"
#include "net/Attachment.h"
#include "net/Codec.h"
#include "net/Headers.h"
#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TMimeEvent : uint8_t {
    mvNeedMore = 0,        // no complete line yet (online); nothing to report yet
    mvSkipped = 1,         // a line not shown: a multipart preamble line after a part, an
                           // epilogue line, a blank line before base64 data
    mvHeader = 2,          // a header line of the message
    mvHeadersEnd = 3,      // the blank line ending the message's header block
    mvPartHeader = 4,      // a header line of a part
    mvPartHeadersEnd = 5,  // the blank line ending a part's header block
    mvNewPart = 6,         // an opening boundary
    mvClosingBoundary = 7, // a closing boundary
    mvUUBegin = 8,         // a uuencode begin line
    mvData = 9,            // encoded data, decoded into the part
    mvPartClosed = 10,     // the end of a uuencoded file (its closing line)
    mvText = 11,           // a text line to show (quoted-printable: decoded and joined)
};

enum TMimeParseState : uint8_t {
    mpsLeadingBlank = 1, // blank lines before the headers are skipped
    mpsHeaders = 2,
    mpsPartHeaders = 3,
    mpsBody = 4,
    mpsPreamble = 5,
    mpsUUBody = 6,
    mpsAfterEncoded = 8, // encoded data ended; the rest is text
    mpsUUResync = 9,     // looking for the continuation of a uuencoded file
    mpsEpilogue = 10,
};

enum TMimeEncoding : uint8_t { ceNone = 0, ceQuotedPrintable = 1, ceBase64 = 2, ceUUEncode = 3 };

enum TMimeContentKind : uint8_t {
    ckTextPlain = 0,
    ckText = 1, // other text/ types
    ckMultipart = 2,
    ckPartial = 3, // message/partial
    ckOther = 4,
};

enum TMimeDecodeTo : uint8_t {
    dtNone = 0,           // decoded data is dropped
    dtFiles = 1,          // each part written to a file in OutDir
    dtMemory = 2,         // parts kept in memory in Parts
    dtMemoryAutoSave = 3, // kept in memory and saved by the automatic rules
};

// A decoded part kept in memory: its name (or the path it was saved to).
struct TMimePart {
    std::string Name;
    std::unique_ptr<TMemoryStream> Stream;
};

class TMime {
public:
    using TPartDoneEvent = std::function<void(TMime& Sender, TMimeEvent Code)>;

    explicit TMime(bool KeepHeaderList);
    virtual ~TMime();
    TMime(const TMime&) = delete;
    TMime& operator=(const TMime&) = delete;

    // Prepares for the next message. While a part is in progress (a
    // uuencoded file or a message/partial set) the part state is kept, so
    // that the next article continues it.
    void Reset();

    // Takes the next line of Cursor (more than one when lines are skipped or
    // joined) and moves Cursor past it; the line is returned in Line and its
    // kind in LastEvent. Eof becomes true at the end of the text (offline) or
    // at the "." line (online, where Cursor is left at the "." line). CopyTo,
    // online only, receives every line taken with CR LF, as it came less
    // dot-stuffing, and one NUL byte at the end of the message.
    void ParseLine(std::string_view& Cursor, std::string& Line, bool& Eof, bool Decode, bool Online,
                   TStream* CopyTo);
    // Reset, then the header block of Cursor (offline, no decoding); Cursor
    // is left behind the blank line.
    void ParseHeaders(std::string_view& Cursor);

    // Decoded text of text parts. Without All only whole lines are taken (no
    // line break at the end), the incomplete last line stays. False, and
    // nothing taken, when there is nothing (or no whole line) to take.
    bool TakeBodyText(std::string& Text, bool All);
    // Part Index of Parts (-1: the last); Info is left alone when there is none.
    void GetPart(int Index, TAttachment& Info) const;

    // One header line of the message or of a part (continuation lines too).
    void ParseHeaderLine(std::string_view Line);
    // The parameters of Content-Type and Content-Disposition.
    void ParseParams(std::string_view Text);

    // The decoders: one body line into the open part (opened first when
    // needed). Data of UUDecodeLine starts after the length character. An
    // unfinished base64 group goes on on the next line; closing the part
    // writes what is left of it.
    void Base64DecodeLine(std::string_view Data);
    void UUDecodeLine(std::string_view Data, int Count);
    // Recognises a begin line ("begin", a blank, an octal mode, a name) and
    // opens its part.
    bool UUBegin(std::string_view Line);
    // Names and opens the output of a new part; false with dtNone.
    bool OpenPart();
    // Closes the part being decoded; false when none is open.
    bool ClosePart(bool Final);

    TMemoryStream BodyText;
    bool SigSeen = false;
    std::unique_ptr<TStream> Out;
    std::string OutDir; // ends in "/"; set by the owner
    std::string PartName;
    int32_t PartTotal = 0;
    int32_t PartNumber = 0;
    int32_t UULineLength = -1;
    int32_t PartCount = 0;
    TMimeParseState ParseState = mpsLeadingBlank;
    TMimeEncoding Encoding = ceNone;
    uint8_t OverwriteMode = 2; // 1 overwrite, 2 make a unique name; set by the owner
    TMimeDecodeTo DecodeTo = dtNone;
    TMimeContentKind ContentKind = ckOther;
    std::string ContentType;
    std::vector<std::string> Boundaries; // "--" + boundary, innermost first
    std::string LastHeaderName;          // lower case
    bool MimeVersionSeen = false;
    bool PartInProgress = false; // cleared by the owner when it starts something unrelated
    bool HeaderVisible = false;
    TMimeEvent LastEvent = mvHeader;
    THeaders Headers;
    std::unique_ptr<std::vector<THeader>> HeaderList; // only when asked at creation
    TPartDoneEvent OnPartDone;
    std::vector<TMimePart> Parts;
    const std::vector<std::string>* SearchDirs = nullptr; // not owned

private:
    enum class TTake : uint8_t { Line, NeedMore, End, Dot };
    enum class TStep : uint8_t { Taken, NeedMore, Ended };
    struct TTaken {
        std::string_view Line;
        size_t Next = 0; // offset behind the line and its line break
    };

    TTake Peek(std::string_view text, size_t pos, bool online, TTaken& taken) const;
    void CopyLine(std::string_view line, bool online, TStream* copyTo);
    void EndOfText(bool& Eof, bool Decode, bool Online, TStream* CopyTo);
    void NewPart();
    bool IsBoundary(std::string_view line) const;
    bool IsClosingBoundary(std::string_view line) const;
    void CloseBoundary();
    TStep BodyLine(std::string_view& Cursor, const TTaken& first, std::string& Line, bool Online, TStream* CopyTo);
    TStep JoinSoftBreaks(std::string_view& Cursor, std::string& Line, bool Online, TStream* CopyTo);
    void EndBase64Data();
    void UUBodyLine(std::string_view line);
    bool StartUUFile(std::string_view line);
    TStep Resync(std::string_view& Cursor, std::string& Line, bool Online, TStream* CopyTo);
    void HeadersEnd();
    void WriteDecoded(const char* p, size_t n);
    void KeepPart(std::unique_ptr<TStream> out);

    // Header parsing state of the current header line.
    void AddToHeaderList(std::string_view name, std::string_view value, bool continuation);
    std::string rawValue_;       // the current header's value, folded lines joined
    bool listedLast_ = false;    // the current header went to the header list
    std::string pendingListName_; // a header with an empty value, listed once a continuation comes
    std::string replyTo_;        // Reply-To, continuations joined

    TMimeEvent lastTaken_ = mvHeader; // LastEvent before a call that needed more
    bool articleIsPartial_ = false; // this article's own Content-Type is message/partial
    bool decoding_ = true; // the last ParseLine decodes: only then are parts closed by headers
    std::string scratch_;  // decoded bytes of one line

    TBase64Carry base64Carry_;   // the unfinished group of the last base64 line
    bool base64Started_ = false; // the part has had a base64 data line

    // A quoted-printable line joined across soft breaks, held while the next
    // line has not come.
    bool joining_ = false;
    std::string joined_;
    std::string piece_;
};
