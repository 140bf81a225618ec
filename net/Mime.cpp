#include "net/Mime.h"

#include "model/Perlre.h"
#include "model/Settings.h"
#include "model/Startup.h" // SigDashRegex
#include "model/TextUtils.h"
#include "net/Codec.h"
#include "platform/NameCheck.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

// The marker line of a cut between two articles of a uuencoded file.
TPerlre& CutHereRegex()
{
    static std::unique_ptr<TPerlre> re;
    if (!re) {
        re = std::make_unique<TPerlre>(true, PCRE_CASELESS);
        re->Compile("cut.+here");
    }
    return *re;
}

bool IsCutHere(std::string_view line)
{
    return !line.empty() && line[0] != 'M' && CutHereRegex().Match(line);
}

bool IsSigDash(std::string_view line)
{
    return SigDashRegex && SigDashRegex->IsCompiled() && SigDashRegex->Match(line);
}

// Lines up to this length are searched the fast way.
constexpr size_t kShortLine = 4096;
// Quoted-printable lines are joined up to this length, so that a text of
// nothing but soft breaks costs linear time however it arrives.
constexpr size_t kMaxJoinedLine = 1 << 20;

bool IsMemoryMode(TMimeDecodeTo to)
{
    return to == dtMemory || to == dtMemoryAutoSave;
}

bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// Nothing but blanks and TABs (or nothing).
bool IsBlankLine(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), IsBlankOrTab);
}

// The line is `mark` followed by nothing but blanks and TABs, as senders may
// pad a boundary line.
bool IsPaddedLine(std::string_view line, std::string_view mark)
{
    return line.size() >= mark.size() && line.compare(0, mark.size(), mark) == 0 &&
           IsBlankLine(line.substr(mark.size()));
}

bool IsUUEnd(std::string_view line)
{
    return (!line.empty() && line[0] == '`') || line == "end";
}

bool IsOctalMode(std::string_view s)
{
    if (s.size() < 3 || s.size() > 4)
        return false;
    for (char c : s)
        if (c < '0' || c > '7')
            return false;
    return true;
}

// The file name of a uuencode begin line: "begin", a blank, an octal mode,
// blanks and a name; empty when the line is not one.
std::string UUBeginName(std::string_view line)
{
    if (line.size() < 6 || line.compare(0, 6, "begin ") != 0)
        return {};
    TCursor c(line);
    NextWord(c); // "begin" and the blanks behind it
    std::string_view mode = NextWord(c);
    if (!IsOctalMode(mode))
        return {};
    std::string_view name = c.Rest();
    if (!name.empty() && name.front() == '"')
        name.remove_prefix(1);
    if (!name.empty() && name.back() == '"')
        name.remove_suffix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    if (name.empty())
        return {};
    return MakeFileNameSafe(name);
}

bool IsUUBeginLine(std::string_view line)
{
    return !UUBeginName(line).empty();
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

TMime::TMime(bool KeepHeaderList)
{
    if (KeepHeaderList)
        HeaderList = std::make_unique<std::vector<THeader>>();
    Reset();
}

TMime::~TMime() = default;

void TMime::Reset()
{
    if (!PartInProgress) {
        UULineLength = -1;
        MimeVersionSeen = false;
        ContentKind = ckOther;
        ContentType = "application/unknown";
        Encoding = ceNone;
        PartName.clear();
        PartCount = 0;
        Boundaries.clear();
        PartTotal = 0;
        BodyText.Clear();
        base64Carry_ = TBase64Carry();
        base64Started_ = false;
        if (IsMemoryMode(DecodeTo)) {
            Parts.clear();
            Out.reset();
        }
    }
    LastHeaderName.clear();
    PartNumber = 0;
    SigSeen = false;
    LastEvent = mvHeader;
    lastTaken_ = mvHeader;
    ParseState = mpsLeadingBlank;
    if (HeaderList)
        HeaderList->clear();
    Headers = THeaders();
    rawValue_.clear();
    listedLast_ = false;
    pendingListName_.clear();
    replyTo_.clear();
    articleIsPartial_ = false;
    joining_ = false;
    joined_.clear();
}

// ---- lines

TMime::TTake TMime::Peek(std::string_view text, size_t pos, bool online, TTaken& taken) const
{
    const char* base = text.data();
    const size_t size = text.size();
    if (online) {
        const void* lf = pos < size ? std::memchr(base + pos, '\n', size - pos) : nullptr;
        if (!lf)
            return TTake::NeedMore;
        size_t nl = size_t(static_cast<const char*>(lf) - base);
        if (base[pos] == '.' && (base[pos + 1] == '\r' || base[pos + 1] == '\n'))
            return TTake::Dot;
        size_t start = base[pos] == '.' ? pos + 1 : pos; // dot-stuffing
        size_t end = nl > start && base[nl - 1] == '\r' ? nl - 1 : nl;
        taken.Line = text.substr(start, end - start);
        taken.Next = nl + 1;
        return TTake::Line;
    }
    if (pos >= size)
        return TTake::End;
    // Offline a CR or an LF ends the line. The usual short line is found with
    // memchr; a long one by one pass over its bytes, so that no search runs
    // past the line it is looking for.
    size_t end = size;
    const size_t window = std::min(size, pos + kShortLine);
    if (const void* lf = std::memchr(base + pos, '\n', window - pos)) {
        end = size_t(static_cast<const char*>(lf) - base);
        if (const void* cr = std::memchr(base + pos, '\r', end - pos))
            end = size_t(static_cast<const char*>(cr) - base);
    } else {
        for (end = pos; end < size && base[end] != '\r' && base[end] != '\n'; ++end) {
        }
    }
    size_t next = end;
    if (next < size && base[next] == '\r')
        ++next;
    if (next < size && base[next] == '\n')
        ++next;
    taken.Line = text.substr(pos, end - pos);
    taken.Next = next;
    return TTake::Line;
}

void TMime::CopyLine(std::string_view line, bool online, TStream* copyTo)
{
    if (online && copyTo) {
        copyTo->WriteBuffer(line);
        copyTo->WriteBuffer("\r\n");
    }
}

void TMime::ParseLine(std::string_view& Cursor, std::string& Line, bool& Eof, bool Decode, bool Online,
                      TStream* CopyTo)
{
    Line.clear();
    Eof = false;
    decoding_ = Decode;
    // A call that found no whole line reported nothing; the kind of the last
    // line taken stands, whatever the chunks of the text were.
    if (LastEvent == mvNeedMore)
        LastEvent = lastTaken_;
    if (joining_) {
        // A quoted-printable line whose lines so far are taken goes on.
        if (Decode) {
            if (JoinSoftBreaks(Cursor, Line, Online, CopyTo) == TStep::NeedMore) {
                lastTaken_ = LastEvent;
                LastEvent = mvNeedMore;
            } else if (!Online && Cursor.empty()) {
                EndOfText(Eof, Decode, Online, CopyTo);
            }
            return;
        }
        joining_ = false; // a pass without decoding joins nothing
        joined_.clear();
    }
    TTaken t;
    size_t pos = 0;
    for (;;) {
        TTake k = Peek(Cursor, pos, Online, t);
        if (k != TTake::Line) {
            Cursor.remove_prefix(pos); // skipped blank lines are gone
            if (k == TTake::NeedMore) {
                lastTaken_ = LastEvent;
                LastEvent = mvNeedMore;
            } else {
                EndOfText(Eof, Decode, Online, CopyTo);
            }
            return;
        }
        if (ParseState != mpsLeadingBlank)
            break;
        if (!t.Line.empty()) {
            ParseState = mpsHeaders;
            break;
        }
        pos = t.Next;
    }
    Cursor.remove_prefix(pos);
    t.Next -= pos;

    // The states that may take more than this one line decide first, before
    // anything is copied or consumed, so that mvNeedMore leaves no trace;
    // only a quoted-printable join keeps the lines it has taken.
    TStep step = TStep::Taken;
    if (Decode && ParseState == mpsUUResync) {
        step = Resync(Cursor, Line, Online, CopyTo);
    } else if (Decode && (ParseState == mpsBody || ParseState == mpsAfterEncoded)) {
        step = BodyLine(Cursor, t, Line, Online, CopyTo);
    } else {
        std::string_view line = t.Line;
        Line.assign(line.data(), line.size());
        CopyLine(line, Online, CopyTo);
        Cursor.remove_prefix(t.Next);
        if (!Decode) {
            if (ParseState == mpsHeaders) {
                if (!line.empty()) {
                    ParseHeaderLine(line);
                    LastEvent = mvHeader;
                } else {
                    LastEvent = mvHeadersEnd;
                    Headers.EndOfHeaders = true;
                    ParseState = mpsBody;
                }
            } else {
                LastEvent = mvText;
            }
        } else {
            switch (ParseState) {
            case mpsHeaders:
                if (!line.empty()) {
                    ParseHeaderLine(line);
                    LastEvent = mvHeader;
                } else {
                    HeadersEnd();
                }
                break;
            case mpsPartHeaders:
                if (!line.empty()) {
                    ParseHeaderLine(line);
                    LastEvent = mvPartHeader;
                } else {
                    LastEvent = mvPartHeadersEnd;
                    ParseState = mpsBody;
                }
                break;
            case mpsPreamble:
                if (IsBoundary(line)) {
                    NewPart();
                } else if (IsClosingBoundary(line)) {
                    CloseBoundary();
                } else if (PartCount == 0) {
                    // Until a part opens these lines are the text, so that a
                    // message whose first boundary is missing still shows.
                    if (!SigSeen && IsSigDash(line))
                        SigSeen = true;
                    LastEvent = mvText;
                } else {
                    LastEvent = mvSkipped;
                }
                break;
            case mpsUUBody:
                UUBodyLine(line);
                break;
            default: // mpsEpilogue
                LastEvent = mvSkipped;
                break;
            }
        }
    }
    if (step == TStep::NeedMore) {
        lastTaken_ = LastEvent;
        LastEvent = mvNeedMore;
    } else if (step == TStep::Ended || (!Online && Cursor.empty()))
        EndOfText(Eof, Decode, Online, CopyTo);
}

void TMime::ParseHeaders(std::string_view& Cursor)
{
    Reset();
    std::string line;
    bool eof = false;
    do
        ParseLine(Cursor, line, eof, false, false, nullptr);
    while (!eof && LastEvent != mvHeadersEnd);
}

void TMime::HeadersEnd()
{
    LastEvent = mvHeadersEnd;
    Headers.EndOfHeaders = true;
    ParseState = ContentKind == ckMultipart && !Boundaries.empty() ? mpsPreamble : mpsBody;
    if (PartInProgress) {
        // A message/partial article goes on with the set: the first one
        // carries the enclosed message's headers. Any other article continues
        // a uuencoded file, MIME headers or not.
        if (articleIsPartial_)
            ParseState = PartNumber == 1 ? mpsPartHeaders : mpsBody;
        else
            ParseState = mpsUUResync;
    }
}

void TMime::EndOfText(bool& Eof, bool Decode, bool Online, TStream* CopyTo)
{
    Eof = true;
    if (LastEvent == mvHeader)
        LastEvent = mvHeadersEnd;
    else if (LastEvent == mvPartHeader)
        LastEvent = mvPartHeadersEnd;
    if (Online && CopyTo)
        CopyTo->WriteBuffer(std::string_view("\0", 1));
    if (!Decode)
        return;
    // A part that cannot go on in the next article ends with the text: any
    // part when nothing is in progress, and the set at its last article. A
    // uuencoded file and an unfinished set stay open.
    bool lastOfSet = PartTotal > 0 && PartNumber == PartTotal;
    if (!PartInProgress || lastOfSet) {
        if (Out && (Encoding == ceBase64 || Encoding == ceUUEncode || lastOfSet))
            ClosePart(false);
        PartInProgress = false;
    }
}

// ---- boundaries

bool TMime::IsBoundary(std::string_view line) const
{
    return !Boundaries.empty() && IsPaddedLine(line, Boundaries.front());
}

bool TMime::IsClosingBoundary(std::string_view line) const
{
    if (Boundaries.empty())
        return false;
    const std::string& b = Boundaries.front();
    return line.size() >= b.size() + 2 && line.compare(0, b.size(), b) == 0 &&
           IsPaddedLine(line.substr(b.size()), "--");
}

void TMime::CloseBoundary()
{
    Boundaries.erase(Boundaries.begin());
    ParseState = Boundaries.empty() ? mpsEpilogue : mpsPreamble;
    LastEvent = mvClosingBoundary;
    if (Encoding != ceNone)
        ClosePart(false);
}

void TMime::NewPart()
{
    LastEvent = mvNewPart;
    ClosePart(false);
    LastHeaderName.clear();
    PartName.clear();
    ParseState = mpsPartHeaders;
    ContentKind = ckTextPlain;
    ContentType = "text/plain";
    Encoding = ceNone;
    ++PartCount;
}

// ---- body

TMime::TStep TMime::BodyLine(std::string_view& Cursor, const TTaken& first, std::string& Line, bool Online,
                     TStream* CopyTo)
{
    std::string_view line = first.Line;
    if (!SigSeen && IsSigDash(line))
        SigSeen = true;
    if (IsBoundary(line) || IsClosingBoundary(line)) {
        Line.assign(line.data(), line.size());
        CopyLine(line, Online, CopyTo);
        Cursor.remove_prefix(first.Next);
        if (IsBoundary(line))
            NewPart();
        else
            CloseBoundary();
        return TStep::Taken;
    }
    if (ParseState == mpsAfterEncoded) {
        Line.assign(line.data(), line.size());
        CopyLine(line, Online, CopyTo);
        Cursor.remove_prefix(first.Next);
        LastEvent = mvText;
        return TStep::Taken;
    }

    if (Encoding == ceQuotedPrintable) {
        joined_.assign(line);
        const bool soft = QPDecodeLine(joined_, false);
        CopyLine(line, Online, CopyTo);
        Cursor.remove_prefix(first.Next);
        joining_ = soft;
        return JoinSoftBreaks(Cursor, Line, Online, CopyTo);
    }

    Line.assign(line.data(), line.size());
    CopyLine(line, Online, CopyTo);
    Cursor.remove_prefix(first.Next);
    if (Encoding == ceBase64) {
        if (line.empty() || static_cast<unsigned char>(line[0]) <= 32 || line[0] == 127) {
            if (!base64Started_ && IsBlankLine(line)) {
                LastEvent = mvSkipped; // mailers may leave a blank line before the data
            } else {
                ParseState = mpsAfterEncoded;
                LastEvent = mvText;
                EndBase64Data();
            }
        } else {
            LastEvent = mvData; // before the decoding, which may raise
            base64Started_ = true;
            Base64DecodeLine(line);
        }
        return TStep::Taken;
    }
    if (StartUUFile(line))
        return TStep::Taken;
    int length = UULineLengthOf(line);
    if (MimeVersionSeen && Encoding == ceUUEncode && length >= 0) {
        // uuencoded data that its Content-Transfer-Encoding announced, without a begin line
        UULineLength = length;
        ParseState = mpsUUBody;
        LastEvent = mvData;
        UUDecodeLine(line.substr(1), length);
        return TStep::Taken;
    }
    LastEvent = mvText;
    return TStep::Taken;
}

// Lines while the joined line ends in a soft break. A boundary or the end of
// the message ends the joined line instead, and is left for the next call.
TMime::TStep TMime::JoinSoftBreaks(std::string_view& Cursor, std::string& Line, bool Online, TStream* CopyTo)
{
    while (joining_ && joined_.size() < kMaxJoinedLine) {
        TTaken t;
        TTake k = Peek(Cursor, 0, Online, t);
        if (k == TTake::NeedMore)
            return TStep::NeedMore;
        if (k != TTake::Line || IsBoundary(t.Line) || IsClosingBoundary(t.Line))
            break;
        piece_.assign(t.Line);
        joining_ = QPDecodeLine(piece_, false);
        joined_ += piece_;
        CopyLine(t.Line, Online, CopyTo);
        Cursor.remove_prefix(t.Next);
    }
    joining_ = false;
    Line.swap(joined_);
    joined_.clear();
    LastEvent = mvText;
    return TStep::Taken;
}

bool TMime::StartUUFile(std::string_view line)
{
    if (!IsUUBeginLine(line))
        return false;
    UULineLength = -1;
    ParseState = mpsUUBody;
    PartInProgress = true;
    LastEvent = mvUUBegin;
    UUBegin(line);
    return true;
}

void TMime::UUBodyLine(std::string_view line)
{
    // Inside a multipart message a boundary ends the file, finished or not.
    if (IsBoundary(line) || IsClosingBoundary(line)) {
        PartInProgress = false;
        UULineLength = -1;
        ClosePart(false);
        Encoding = ceNone;
        if (IsBoundary(line))
            NewPart();
        else
            CloseBoundary();
        return;
    }
    if (IsUUEnd(line)) {
        LastEvent = mvPartClosed;
        ParseState = mpsBody;
        PartInProgress = false;
        UULineLength = -1;
        ClosePart(true);
        Encoding = ceNone;
        return;
    }
    int length = UULineLengthOf(line);
    if (length < 0 || IsCutHere(line)) {
        // The data of this article ends; the file stays open for the next one.
        ParseState = mpsAfterEncoded;
        LastEvent = mvText;
        return;
    }
    UULineLength = length;
    LastEvent = mvData;
    UUDecodeLine(line.substr(1), length);
}

TMime::TStep TMime::Resync(std::string_view& Cursor, std::string& Line, bool Online, TStream* CopyTo)
{
    // Lines before the continuation of the file are skipped without events;
    // only the accepted line (or a new begin line) is reported.
    std::vector<std::string_view> skipped;
    size_t pos = 0;
    auto consume = [&](size_t upTo) {
        for (std::string_view l : skipped)
            CopyLine(l, Online, CopyTo);
        Cursor.remove_prefix(upTo);
    };
    for (;;) {
        TTaken t;
        TTake k = Peek(Cursor, pos, Online, t);
        if (k != TTake::Line) {
            consume(pos);
            return k == TTake::NeedMore ? TStep::NeedMore : TStep::Ended;
        }
        std::string_view line = t.Line;
        skipped.push_back(line);
        if (IsUUBeginLine(line)) {
            consume(t.Next);
            Line.assign(line.data(), line.size());
            StartUUFile(line);
            return TStep::Taken;
        }
        int length = UULineLengthOf(line);
        bool accept = false;
        if (length < 0 || length > 45 || IsCutHere(line)) {
            accept = false;
        } else if (length == UULineLength) {
            accept = true;
        } else {
            // Another length is the short last line only when the end of the
            // file follows; that line is looked at, not taken.
            TTaken after;
            TTake ka = Peek(Cursor, t.Next, Online, after);
            if (ka == TTake::NeedMore) {
                skipped.pop_back();
                consume(pos);
                return TStep::NeedMore;
            }
            accept = ka == TTake::Line && IsUUEnd(after.Line);
        }
        if (accept) {
            consume(t.Next);
            Line.assign(line.data(), line.size());
            UULineLength = length;
            ParseState = mpsUUBody;
            LastEvent = mvData;
            UUDecodeLine(line.substr(1), length);
            return TStep::Taken;
        }
        pos = t.Next;
    }
}

// ---- parts

void TMime::WriteDecoded(const char* p, size_t n)
{
    if (n == 0)
        return;
    if (Out)
        Out->WriteBuffer(p, int64_t(n));
    if (IsMemoryMode(DecodeTo) && (ContentKind == ckTextPlain || ContentKind == ckText))
        BodyText.WriteBuffer(p, int64_t(n));
}

void TMime::Base64DecodeLine(std::string_view Data)
{
    if (DecodeTo != dtNone && !Out)
        OpenPart();
    scratch_.resize(Base64DecodedMax(Data.size()));
    WriteDecoded(scratch_.data(), Base64DecodeBytes(Data, scratch_.data(), base64Carry_));
}

void TMime::EndBase64Data()
{
    char last[3];
    WriteDecoded(last, Base64FlushBytes(base64Carry_, last));
}

void TMime::UUDecodeLine(std::string_view Data, int Count)
{
    if (DecodeTo != dtNone && !Out)
        OpenPart();
    char buf[kUUDecodedMax];
    WriteDecoded(buf, UUDecodeBytes(Data, Count, buf));
}

bool TMime::UUBegin(std::string_view Line)
{
    std::string name = UUBeginName(Line);
    if (name.empty())
        return false;
    ClosePart(false); // a file left open by an earlier begin line ends here
    PartName = name;
    Encoding = ceUUEncode;
    ContentKind = ExtInList(name, kTextFileExtensions) ? ckTextPlain : ckOther;
    OpenPart();
    return true;
}

bool TMime::OpenPart()
{
    if (DecodeTo == dtNone)
        return false;
    std::string name;
    if (!PartName.empty()) {
        name = SafeDecodedFileName(PartName);
    } else {
        const std::string n = std::to_string(PartCount + 1);
        std::string ext;
        ContentTypeExtension(ContentType, ext);
        if (!ext.empty())
            name = SafeDecodedFileName("untitled-" + n + ext);
        else
            name = SafeDecodedFileName(MakeFileNameSafe(ContentType) + "-" + n);
    }
    if (DecodeTo == dtFiles) {
        std::unique_ptr<TPartFile> file;
        if (OverwriteMode == 1)
            file = std::make_unique<TPartFile>(IncludeBackslash(OutDir) + name, false);
        else
            file = CreateUniqueFile(IncludeBackslash(OutDir) + name);
        PartName = file->FileName();
        Out = std::move(file);
    } else {
        PartName = name;
        Out = std::make_unique<TMemoryStream>();
    }
    return true;
}

bool TMime::ClosePart(bool Final)
{
    EndBase64Data();
    base64Started_ = false;
    if (!Out || DecodeTo == dtNone)
        return false;
    if (Final)
        LastEvent = mvPartClosed;
    // The output is dropped and the encoding ended first, so that a failure
    // below leaves no half-closed part behind.
    std::unique_ptr<TStream> out = std::move(Out);
    Encoding = ceNone;
    if (DecodeTo == dtFiles) {
        if (auto* file = dynamic_cast<TPartFile*>(out.get()))
            file->Close();
        else if (auto* fs = dynamic_cast<TFileStream*>(out.get()))
            fs->Close();
    } else {
        KeepPart(std::move(out));
    }
    if (OnPartDone)
        OnPartDone(*this, mvPartClosed);
    return true;
}

void TMime::KeepPart(std::unique_ptr<TStream> out)
{
    std::unique_ptr<TMemoryStream> mem(dynamic_cast<TMemoryStream*>(out.get()));
    if (!mem)
        return; // not a part of ours
    out.release();
    Parts.push_back(TMimePart{PartName, std::move(mem)});
    const std::string_view bytes = Parts.back().Stream->Bytes();
    if (DecodeTo == dtMemory && SearchDirs) {
        // A copy saved earlier (same name, same bytes) stands for the part.
        for (const std::string& dir : *SearchDirs) {
            std::string path = IncludeBackslash(dir) + SafeDecodedFileName(PartName);
            if (SameFileContents(path, bytes)) {
                PartName = path;
                Parts.back().Name = path;
                break;
            }
        }
    } else if (DecodeTo == dtMemoryAutoSave) {
        if (Settings.AutoSaveAttachments || ExtInList(PartName, Settings.SaveTypes)) {
            PartName = SaveOnce(IncludeBackslash(OutDir) + SafeDecodedFileName(PartName), bytes);
            Parts.back().Name = PartName;
        }
    }
}

bool TMime::TakeBodyText(std::string& Text, bool All)
{
    Text.clear();
    std::string_view bytes = BodyText.Bytes();
    if (bytes.empty())
        return false;
    if (All) {
        Text.assign(bytes);
        BodyText.Clear();
        return true;
    }
    size_t lf = bytes.rfind('\n');
    if (lf == std::string_view::npos)
        return false;
    size_t end = lf > 0 && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    Text.assign(bytes.substr(0, end));
    std::string rest(bytes.substr(lf + 1));
    BodyText.Clear();
    BodyText.WriteBuffer(rest);
    return true;
}

void TMime::GetPart(int Index, TAttachment& Info) const
{
    if (Parts.empty())
        return;
    if (Index == -1)
        Index = int(Parts.size()) - 1;
    if (Index < 0 || size_t(Index) >= Parts.size())
        return;
    const TMimePart& part = Parts[size_t(Index)];
    Info.Name = part.Name;
    Info.IsFile = part.Name.size() > 1 && part.Name[0] == '/' && IsRegularFile(part.Name);
    Info.Stream = part.Stream.get();
}
