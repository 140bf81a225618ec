/*
 * Turns one stored message into the lines of one or more articles or a mail. Plan reads the stored
 * text and attachment list and fixes the layout; then, for each article, BeginArticle resets the
 * per-article state and Write runs a state machine until it returns ArticleEnd. NextPart then
 * moves on to the next article, or returns true when nothing is left. The read position in the
 * body, the open file and FileIndex survive between articles, so a part that was cut goes on
 * exactly where the last one stopped. Part numbers are announced before the data is read, so a
 * file whose size changes after Plan makes the send fail.
 */
#include "net/WireForm.h"

#include "model/HeaderText.h"
#include "model/Settings.h"
#include "model/StoredMessage.h"
#include "model/TextUtils.h"
#include "net/Codec.h"
#include "net/LineSock.h"
#include "net/Mime.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/MessageBoxes.h"
#include "platform/MimeTypes.h"
#include "platform/NameCheck.h"
#include "platform/Version.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <random>

namespace {

uint32_t Random0To65534()
{
    static std::mt19937 gen{std::random_device{}()};
    return gen() % 65535;
}

std::string DayNumberText()
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", UtcToLocal(NowUtc()));
    return buf;
}

std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return buf;
}

int32_t Digits(int32_t n)
{
    return int32_t(std::to_string(n).size());
}

std::string ZeroPadded(int32_t n, int32_t width)
{
    char buf[32];
    // The precision of %d pads with zeros, so 3 at width 2 gives "03".
    std::snprintf(buf, sizeof buf, "%.*d", int(width), int(n));
    return buf;
}

// A header field name as RFC 5322 has it: printable ASCII without the colon.
bool IsFieldName(std::string_view name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c <= 32 || c >= 127 || c == ':')
            return false;
    return true;
}

// What the stored form keeps for itself: the private address and identity,
// the local paths, and the stored Date and Lines.
bool IsStoredOnlyHeader(std::string_view name)
{
    // Date is among them because WriteHeaders writes a fresh one, and a second would contradict
    // it.
    return IsPrivateStoredField(name) || SameTextAscii(name, "date") || SameTextAscii(name, "lines");
}

bool IsMimeHeader(std::string_view name)
{
    return SameTextAscii(name, "mime-version") || SameTextAscii(name, "content-type") ||
           SameTextAscii(name, "content-transfer-encoding") || SameTextAscii(name, "content-disposition");
}

// A display name as a phrase: quoted when it holds a character that would
// otherwise split or end it.
std::string DisplayName(std::string_view name)
{
    std::string clean = SafeHeaderValue(name);
    // A name already in quotes is kept as it is; the size test stops a lone quote from counting as
    // both ends. Otherwise a name such as Doe, John gets quotes, since its comma would split the
    // address list.
    if (clean.size() >= 2 && clean.front() == '"' && clean.back() == '"')
        return clean;
    if (clean.find_first_of("()<>[]:;@\\,.\"") == std::string::npos)
        return clean;
    std::string out = "\"";
    for (char c : clean) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The file's base name as the part headers and the begin line carry it.
std::string WireFileName(std::string_view path)
{
    std::string name = SafeDecodedFileName(path);
    // The name is later put between double quotes, which one of its own would end early.
    for (char& c : name)
        if (c == '"')
            c = '_';
    return name;
}

std::string WireDate()
{
    // The time is UTC, which is why the zone is a fixed +0000, and the day and month names are
    // English whatever the user's language.
    return FormatDateTime("ddd, dd mmm yyyy hh:nn:ss", NowUtc(), EnglishDateNames()) + " +0000";
}

// Big reads for the encoder, a whole number of encoded lines each.
constexpr size_t kReadChunk = 45 * 1456;

} // namespace

// Pads the number to the width of the total, so that subjects sort in order: part 3 of 12 gives "
// (03/12)". A total of zero or below means an uncut message and gives no counter.
std::string PartCounter(int32_t PartNo, int32_t PartTotal)
{
    if (PartTotal <= 0)
        return {};
    return " (" + ZeroPadded(PartNo, Digits(PartTotal)) + "/" + std::to_string(PartTotal) + ")";
}

std::string FileCounter(int32_t FileNo, int32_t FileCount, int32_t StoredNo, int32_t StoredCount)
{
    // Numbers stored with the message replace the computed ones, for a message that is itself one
    // file of a larger series.
    if (StoredNo >= 1) {
        FileNo = StoredNo;
        FileCount = StoredCount;
    }
    return " - File " + ZeroPadded(FileNo, Digits(FileCount)) + " of " + std::to_string(FileCount);
}

std::string MakeBoundary()
{
    // Base64 text has no underscore, so an encoded line cannot match the boundary. The equals
    // signs oblige the headers to put it in quotes.
    return "==_=_====____" + DayNumberText() + Hex(Random0To65534()) + Hex(Random0To65534()) + "==";
}

std::string MakeSetId(std::string_view Address)
{
    std::string id = DayNumberText() + Hex(Random0To65534()) + "@";
    // The id goes between quotes in the message/partial header, so characters that would break
    // that value are left out.
    for (char c : Address)
        if (!IsBlankOrControl(c) && c != '"' && c != '<' && c != '>')
            id += c;
    return id;
}

std::string MessageIdDomain(const TLineSock& Conn)
{
    const std::string& f = Settings.FQDN;
    // An unset domain behaves like %rip. Text that is none of the four placeholders is used as it
    // stands.
    if (f.empty() || SameTextAscii(f, "%rip"))
        return Conn.RemoteAddress();
    if (SameTextAscii(f, "%rhost"))
        return Conn.RemoteHost();
    if (SameTextAscii(f, "%lip"))
        return Conn.LocalAddress();
    if (SameTextAscii(f, "%lhost"))
        return Conn.LocalHost();
    return f;
}

std::string ExtensionContentType(std::string_view Ext)
{
    std::string type = SafeHeaderValue(MimeTypes().ContentTypeOf(Ext));
    return type.empty() ? std::string("application/octet-stream") : type;
}

std::string UserAgent()
{
    return std::string("Dovra/") + kProgramVersion;
}

TWireForm::TWireForm() = default;
TWireForm::~TWireForm() = default;

// Resets everything from an earlier message and fixes the layout before anything is sent. False
// means the message cannot go, with the reason in ErrorText. On success the first article is
// already set up, so the caller goes on with BeginArticle and not with NextPart.
bool TWireForm::Plan(const TWireSource& Source)
{
    src_ = Source;
    stored_ = Source.Stored;
    if (!stored_.empty() && stored_.back() == '\0')
        stored_.remove_suffix(1);
    file_.reset();
    fileLeft_ = 0;
    readBuf_.clear();
    readPos_ = 0;
    state_ = wsDone;
    messageComplete_ = false;
    ErrorText.clear();
    NothingToSend = false;
    subject_ = SafeHeaderValue(Source.Article->Subject());

    // The body starts behind the first empty line.
    bodyStart_ = kNone;
    for (size_t at = 0; at < stored_.size();) {
        size_t lf = stored_.find('\n', at);
        if (lf == std::string_view::npos)
            break;
        // Both LF and CR LF endings count. In "A: b" CR LF CR LF "Hi" the second line starts at 6
        // with its LF at 7, so the body starts at 8. A message with nothing behind the empty line
        // has no body, which is kNone.
        bool empty = lf == at || (lf == at + 1 && stored_[at] == '\r');
        at = lf + 1;
        if (empty) {
            bodyStart_ = at < stored_.size() ? at : kNone;
            break;
        }
    }
    body_ = bodyStart_;
    BodyLineCount = 0;
    // A last line without a line feed counts too, as NextBodyLine will also return it.
    for (size_t at = bodyStart_; at != kNone && at < stored_.size();) {
        ++BodyLineCount;
        size_t lf = stored_.find('\n', at);
        at = lf == std::string_view::npos ? kNone : lf + 1;
    }

    const THeaders& h = Source.Mime->Headers;
    SendReferences = (h.XStatus & xsNewThread) == 0;
    KeepCopy = (h.XStatus & xsKeepCopy) != 0;
    PartTotal = -1;
    PartNo = -1;
    UseMime = false;
    Option = 0;
    Boundary.clear();
    Files.clear();
    FileSizes.clear();
    ShowFileCount = false;
    CutSize = std::max(Settings.CutSize, 1);
    StoredFileNo = StoredFileCount = -1;
    TotalLines = LinesSent = 0;

    if (!h.XAttachments.empty()) {
        TStoredAttachments list;
        if (!ParseAttachmentText(h.XAttachments, list)) {
            ErrorText = "The attachment list of this message cannot be read";
            return false;
        }
        // A mail is never split, so it takes option 0, as does a value out of range.
        Option = Source.Mailing || list.Option < 0 || list.Option > 3 ? 0 : list.Option;
        // Sending the text separately would begin with an article holding no text at all. With
        // this option NextPart starts at part 1 of the first file instead.
        if (bodyStart_ == kNone && Option == aoSeparately)
            Option = aoTextInFirstZero;
        UseMime = (list.Flags & kAttachMime) != 0 || Source.Mailing;
        ShowFileCount = (list.Flags & kAttachShowCount) != 0;
        if (list.CutSize > 0)
            CutSize = list.CutSize;
        if (list.FileNo >= 1 && list.FileNo <= list.FileCount) {
            StoredFileNo = list.FileNo;
            StoredFileCount = list.FileCount;
        }
        for (const std::string& path : list.Paths) {
            int64_t size = GetFileSizeByName(path);
            // Empty files are left out, which lets NextPart and Write rely on every planned file
            // having data.
            if (size <= 0)
                continue;
            if (size >= kMaxAttachmentSize) {
                ErrorText = "Cannot send \"" + path + "\": files of 2 GiB or more cannot be attached";
                return false;
            }
            // A trial open finds an unreadable file before anything is sent; it is reported and
            // left out while the others still go.
            try {
                TFileStream probe(path, fmOpenRead | fmShareDenyNone);
            } catch (const EStreamError& e) {
                ShowError(e.what());
                continue;
            }
            Files.push_back(path);
            FileSizes.push_back(size);
            // Text lines are not in this total, which serves the progress report, so the cut below
            // adds BodyLineCount itself.
            TotalLines += EncodedLines(size);
        }
    }
    SubjectNote.clear();
    SetId.clear();
    FileCount = int32_t(Files.size());
    FileIndex = -1;
    if (Files.empty()) {
        // A message without attachments goes as plain text, in one article.
        UseMime = false;
        Option = aoTogether;
        return true;
    }
    if (Option == aoTogether) {
        if (!Source.Mailing) {
            int64_t lines = TotalLines + BodyLineCount;
            if (CutSize < lines) {
                // Rounds up: 2500 lines at a cut of 1000 give (2500 + 999) / 1000 = 3 parts.
                // Exactly 1000 lines do not get here, and PartTotal stays -1 for an uncut message.
                int64_t parts = (lines + CutSize - 1) / CutSize;
                if (parts > INT32_MAX) {
                    ErrorText = "The attachments need too many parts at this cut size";
                    return false;
                }
                PartTotal = int32_t(parts);
            }
        }
        PartNo = 1;
        if (UseMime)
            Boundary = MakeBoundary();
    } else if (Option == aoSeparately) {
        // Part 0 is the article with the text alone; the files follow from part 1.
        PartNo = 0;
    } else if (NextPart()) {
        NothingToSend = true;
    }
    return true;
}

// Must be called before each article, the first included. It resets only what belongs to one
// article; body_, file_ and FileIndex stay, because the next part continues from them.
void TWireForm::BeginArticle(std::string Domain, std::string ServerAddress)
{
    domain_ = std::move(Domain);
    serverAddress_ = std::move(ServerAddress);
    state_ = wsHeaders;
    articleLines_ = 0;
    bodyIntroDone_ = false;
    messageComplete_ = false;
}

void TWireForm::Emit(std::string_view text)
{
    // One physical line at a time: a folded header holds CR LF TAB.
    while (true) {
        auto brk = text.find("\r\n");
        std::string_view line = text.substr(0, brk);
        // A line holding a single dot ends the article for the server, so a leading dot is
        // doubled: ".sig" goes out as "..sig". Encoded data needs this too, since a uuencoded line
        // of 14 bytes starts with a dot as its length character. The 2 added to written_ stands
        // for the line end.
        if (!line.empty() && line.front() == '.') {
            std::string stuffed = "." + std::string(line);
            (*out_)(stuffed);
            written_ += stuffed.size() + 2;
        } else {
            (*out_)(line);
            written_ += line.size() + 2;
        }
        if (brk == std::string_view::npos)
            break;
        text.remove_prefix(brk + 2);
    }
}

void TWireForm::WriteHeaders()
{
    const TArticle& a = *src_.Article;
    const TID& id = *src_.Identity;
    const TMime& mime = *src_.Mime;
    const bool mailing = src_.Mailing;

    if (!src_.Newsgroups.empty()) {
        Emit(FoldHeader("Newsgroups: ", src_.Newsgroups));
        if (mailing)
            Emit(a.HasFlag(afPost) ? "Posted-and-Mailed: yes" : "Posted-and-Mailed: no");
    }
    std::string subject = "Subject: " + subject_;
    if (FileCount > 0) {
        const std::string counter = PartCounter(PartNo, PartTotal);
        // With separate files the subject names the current one, as in " - File 2 of 3 - a.zip
        // (1/4)". The text article of aoSeparately comes before any file, so its file number is 0
        // and it has no part counter.
        if (Option > 0) {
            if (PartNo >= 0) {
                std::string note = ShowFileCount ? FileCounter(FileIndex + 1, FileCount, StoredFileNo, StoredFileCount)
                                                 : std::string();
                if (!SubjectNote.empty())
                    note += " - " + SubjectNote;
                subject += note + counter;
            }
        } else if (ShowFileCount) {
            subject += " - " + std::to_string(FileCount) + " attachments" + counter;
        } else {
            subject += counter;
        }
    }
    Emit(subject);
    // A post shows the public address, while a mail carries the real one.
    Emit("From: " + SafeHeaderValue(FormatAddress(id.Name, mailing ? id.Email : id.PublicEmail)));
    Emit("Date: " + WireDate());
    if (!a.References().empty() && SendReferences)
        Emit(MakeReferencesHeader(a.References()));
    if (!id.Organization.empty())
        Emit("Organization: " + SafeHeaderValue(id.Organization));
    if (!mailing) {
        std::string token = CleanIdToken(id.IDToken);
        if (!token.empty())
            Emit(MakeMessageIdHeader(token, domain_));
    }
    Emit("User-Agent: " + UserAgent());
    if (!src_.FollowupTo.empty())
        Emit(FoldHeader("Followup-To: ", src_.FollowupTo));
    if (mailing && !a.FromAddress().empty()) {
        std::string address = SafeHeaderValue(a.FromAddress());
        if (a.FromName().empty())
            Emit("To: " + address);
        else
            Emit("To: " + DisplayName(a.FromName()) + " <" + address + ">");
    }
    if (mime.Headers.XNoArchive)
        Emit("X-No-Archive: yes");
    bool storedReplyTo = false;
    // With attachments this code writes the MIME headers itself, and stored ones would contradict
    // them. A message without attachments keeps its stored ones, which may describe its text.
    const bool ownMime = UseMime || FileCount > 0;
    if (mime.HeaderList) {
        for (const THeader& hd : *mime.HeaderList) {
            if (!IsFieldName(hd.Name) || IsStoredOnlyHeader(hd.Name))
                continue;
            if (ownMime && IsMimeHeader(hd.Name))
                continue;
            // Remembered so that the reply address from the settings does not add a second
            // Reply-To.
            if (SameTextAscii(hd.Name, "reply-to"))
                storedReplyTo = true;
            Emit(hd.Name + ": " + SafeHeaderValue(hd.Value));
        }
    }
    if (!mailing && Settings.SetReplyToInPost && !storedReplyTo && !id.Email.empty())
        Emit("Reply-To: " + SafeHeaderValue(id.Email));

    // Cleared when the header block is still open: OpenFile or the wsNoBody step then adds the
    // Content-Type and the empty line. An empty line here would push those headers into the
    // visible text.
    bool blankLine = true;
    if (UseMime && PartNo > 0) {
        Emit("Mime-Version: 1.0");
        if (PartTotal < 0) {
            if (Option == aoTogether && bodyStart_ != kNone)
                Emit("Content-Type: multipart/mixed; boundary=\"" + Boundary + "\"");
            else
                blankLine = false; // the part headers below end the block
        } else {
            // Made once per set, since a reader joins the parts by their common id. NextPart
            // clears it when a new file starts.
            if (SetId.empty())
                SetId = MakeSetId(serverAddress_);
            if (PartTotal > 1)
                Emit("Content-Type: message/partial; number=" + std::to_string(PartNo) +
                     "; total=" + std::to_string(PartTotal) + ";\r\n\tid=\"" + SetId + "\"");
            else
                blankLine = false;
        }
    }
    if (blankLine)
        Emit("");
}

void TWireForm::WriteBodyIntro()
{
    if (PartTotal > 1) {
        // The enclosed message's own header, in the first article of the set.
        Emit("Mime-Version: 1.0");
        Emit("Content-Type: multipart/mixed; boundary=\"" + Boundary + "\"");
        Emit("");
    }
    Emit("This is a MIME-encoded message.");
    Emit("--" + Boundary);
    // The empty line directly after the boundary means the part has no headers of its own, so it
    // is read as plain text by default.
    Emit("");
}

bool TWireForm::NextBodyLine(std::string_view& line)
{
    if (!BodyLeft())
        return false;
    size_t lf = stored_.find('\n', body_);
    size_t end = lf == std::string_view::npos ? stored_.size() : lf;
    line = stored_.substr(body_, end - body_);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    body_ = lf == std::string_view::npos ? stored_.size() : lf + 1;
    return true;
}

bool TWireForm::DataLeft() const
{
    if (BodyLeft() || (file_ && fileLeft_ > 0))
        return true;
    // Finds the first file not yet opened. While a file is open FileIndex still names it, so the
    // next is one further; once closed, wsFileEnd has already moved the index on. Before the first
    // file it is -1, which counts as 0.
    int32_t next = file_ ? FileIndex + 1 : std::max(FileIndex, 0);
    return next < FileCount;
}

bool TWireForm::MayCut() const
{
    // The last part is never cut and takes whatever remains, so the totals already announced stay
    // true. With 2500 lines at a cut of 1000, parts 1 and 2 stop after 1000 lines and part 3
    // carries 500. Header lines are not counted.
    if (PartTotal <= 1 || PartNo < 1 || PartNo >= PartTotal || articleLines_ < CutSize)
        return false;
    // Cutting with nothing left would leave an empty article to follow.
    if (Option == aoTogether)
        return DataLeft();
    return file_ && fileLeft_ > 0;
}

// Moving to wsDone keeps a later Write from going on with a half-sent file.
void TWireForm::Fail(std::string text)
{
    ErrorText = std::move(text);
    file_.reset();
    state_ = wsDone;
}

void TWireForm::CountLine()
{
    ++articleLines_;
    ++LinesSent;
    // Reports once per 100 encoded lines of the whole message, not of the article.
    if (LinesSent % 100 == 0 && OnProgress)
        OnProgress(TotalLines > 0 ? int32_t(std::min<int64_t>(LinesSent * 100 / TotalLines, 100)) : 100);
}

bool TWireForm::OpenFile()
{
    const std::string& path = Files[size_t(FileIndex)];
    try {
        file_ = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
    } catch (const EStreamError& e) {
        Fail(e.what());
        return false;
    }
    // This is the size from Plan, not the current one, because the part count was computed from
    // it. A change shows as a short read in EncodeLine or in the check at wsFileEnd.
    fileLeft_ = FileSizes[size_t(FileIndex)];
    readBuf_.clear();
    readPos_ = 0;
    const std::string name = WireFileName(path);
    if (UseMime) {
        if (!Boundary.empty())
            Emit("--" + Boundary);
        else if (PartTotal > 1)
            Emit("Mime-Version: 1.0"); // the enclosed message of a set
        auto dot = name.rfind('.');
        std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
        Emit("Content-Type: " + ExtensionContentType(ext) + "; name=\"" + name + "\"");
        Emit("Content-Transfer-Encoding: base64");
        Emit("");
    } else {
        Emit("");
        if (name.find(' ') != std::string::npos)
            Emit("begin 644 \"" + name + "\"");
        else
            Emit("begin 644 " + name);
    }
    return true;
}

bool TWireForm::EncodeLine()
{
    if (readPos_ >= readBuf_.size()) {
        // A refill happens only when the buffer is used up, so fileLeft_, the bytes not yet
        // encoded, is then also the bytes not yet read.
        size_t want = size_t(std::min<int64_t>(fileLeft_, int64_t(kReadChunk)));
        readBuf_.resize(want);
        readPos_ = 0;
        size_t got = 0;
        try {
            // One read may return less than asked for; only a result of zero or below ends the
            // loop early.
            while (got < want) {
                int64_t n = file_->Read(readBuf_.data() + got, int64_t(want - got));
                if (n <= 0)
                    break;
                got += size_t(n);
            }
        } catch (const EStreamError& e) {
            Fail(e.what());
            return false;
        }
        if (got < want) {
            Fail("\"" + Files[size_t(FileIndex)] + "\" changed while it was being sent");
            return false;
        }
    }
    size_t n = std::min<size_t>(kEncodeLineBytes, readBuf_.size() - readPos_);
    std::string_view bytes(readBuf_.data() + readPos_, n);
    readPos_ += n;
    fileLeft_ -= int64_t(n);
    if (UseMime)
        Base64EncodeBytes(bytes, line_);
    else
        UUEncodeBytes(bytes, line_);
    Emit(line_);
    CountLine();
    return true;
}

// Writes until about Budget bytes are out and then returns More, so that the caller can let the
// socket drain and call again. The budget is checked between steps, so a whole header block may
// exceed it. Error leaves the reason in ErrorText.
TWriteStep TWireForm::Write(const TWireLineOut& Out, size_t Budget)
{
    out_ = &Out;
    written_ = 0;
    // The two closing states ignore the budget, so the final dot goes out in the same call as the
    // data before it.
    while (written_ < Budget || state_ == wsFinish || state_ == wsCut) {
        switch (state_) {
        case wsHeaders:
            WriteHeaders();
            // body_ is kNone when the text is absent, already sent or not meant for this article.
            state_ = body_ != kNone ? wsBody : wsNoBody;
            break;
        case wsBody: {
            if (!bodyIntroDone_) {
                bodyIntroDone_ = true;
                // Only the article that starts the text gets the intro; one that resumes in the
                // middle of it must not open a second multipart.
                if (UseMime && PartNo > 0 && body_ == bodyStart_)
                    WriteBodyIntro();
            }
            std::string_view line;
            if (!NextBodyLine(line)) {
                body_ = kNone;
                // With separate files the text travels alone.
                state_ = Option > 0 ? wsCut : wsFileOpen;
                break;
            }
            Emit(line);
            ++articleLines_;
            if (Option == aoTogether && MayCut())
                state_ = wsCut;
            break;
        }
        case wsNoBody:
            // Without text WriteBodyIntro does not run, so the multipart header comes from here.
            // In an uncut message it completes the block WriteHeaders left open; in a set it
            // begins the enclosed message.
            if (bodyStart_ == kNone && Option == aoTogether && PartNo == 1 && !Boundary.empty()) {
                if (PartTotal > 1)
                    Emit("Mime-Version: 1.0");
                Emit("Content-Type: multipart/mixed; boundary=\"" + Boundary + "\"");
                Emit("");
            }
            state_ = wsFileOpen;
            break;
        case wsFileOpen:
            // A file still open was cut in the previous article, so its data goes on without new
            // part headers.
            if (file_) {
                state_ = wsFileData;
                break;
            }
            FileIndex = std::max(FileIndex, 0);
            if (FileIndex >= FileCount) {
                state_ = wsAfterFiles;
                break;
            }
            if (!OpenFile())
                return TWriteStep::Error;
            state_ = fileLeft_ > 0 ? wsFileData : wsFileEnd;
            break;
        case wsFileData:
            if (!EncodeLine())
                return TWriteStep::Error;
            if (!FileLeft())
                state_ = wsFileEnd;
            else if (MayCut())
                state_ = wsCut;
            break;
        case wsFileEnd: {
            // Catches a file that grew, which the reads cannot notice. If the size cannot be read,
            // -1 remains and counts as a change.
            int64_t now = -1;
            try {
                now = file_->Size();
            } catch (const EStreamError&) {
            }
            if (now != FileSizes[size_t(FileIndex)]) {
                Fail("\"" + Files[size_t(FileIndex)] + "\" changed while it was being sent");
                return TWriteStep::Error;
            }
            file_.reset();
            ++FileIndex;
            if (!UseMime) {
                // The backquote is a uuencoded line of length zero, which marks the end of the
                // data.
                Emit("`");
                Emit("end");
                Emit("");
            }
            // Separate files end their article here. After the last file the way leads through
            // wsFileOpen to wsFinish instead, which marks the message complete.
            if (FileIndex < FileCount && (Option > 0 || MayCut()))
                state_ = wsCut;
            else
                state_ = wsFileOpen;
            break;
        }
        case wsAfterFiles:
            if (!Boundary.empty())
                Emit("--" + Boundary + "--");
            state_ = wsFinish;
            break;
        case wsFinish:
        case wsCut:
            // The end of the message, or of an article cut short.
            (*out_)(".");
            written_ += 3;
            messageComplete_ = state_ == wsFinish;
            state_ = wsDone;
            return TWriteStep::ArticleEnd;
        case wsDone:
            // A further call after the end writes nothing, so no second dot can go out.
            return TWriteStep::ArticleEnd;
        }
    }
    return TWriteStep::More;
}

// Call it after an article has ended. First it finishes the parts of the current set, then it
// takes the next file when files go separately. With aoTextInEachZero and two one-part files the
// part numbers run 0, 1, 0, 1, the text going out in each part 0.
bool TWireForm::NextPart()
{
    if (PartTotal > 0 && PartNo > 0 && PartNo < PartTotal) {
        ++PartNo;
        return false;
    }
    if (Option > 0 && FileCount > 0 && FileIndex < FileCount) {
        FileIndex = std::max(FileIndex, 0);
        // Every planned file has a size above zero.
        int64_t lines = EncodedLines(FileSizes[size_t(FileIndex)]);
        // 2001 lines at a cut of 1000 give 3000 / 1000 = 3 parts; up to 1000 lines give one.
        int64_t parts = lines > CutSize ? (lines + CutSize - 1) / CutSize : 1;
        PartTotal = int32_t(std::min<int64_t>(parts, INT32_MAX));
        SetId.clear();
        SubjectNote = WireFileName(Files[size_t(FileIndex)]);
        // The text article is done and FileIndex has not moved past its file, so the same file now
        // starts at part 1, without the text.
        if (PartNo == 0) {
            PartNo = 1;
            body_ = kNone;
        } else if ((Option == aoTextInFirstZero && FileIndex == 0) || Option == aoTextInEachZero) {
            body_ = bodyStart_;
            // Without a text there is no part 0, and the file starts at once.
            PartNo = bodyStart_ != kNone ? 0 : 1;
        } else {
            PartNo = 1;
            body_ = kNone;
        }
        return false;
    }
    return true;
}
