/*
 * Turns raw message bytes into font-tagged runs of text, keeps the raw bytes beside them, and
 * works out how far the laid-out lines have been read. StartArticle has to come before
 * ParseArticle; server data is then parsed piece by piece, while stored text goes through
 * LoadStored and Redisplay. Rendered lines collect in chunk_, Insert hands them to Emit, and Emit
 * adds them to runs_ and counts their line breaks in blocks_, which gives attachment notices their
 * line numbers. The results are drained through TakeRuns, TakeClear and TakeSkipTo. The reading
 * functions at the end use no state of the view.
 */
#include "articles/ArticleView.h"

#include "model/Article.h"
#include "model/Perlre.h"
#include "model/Startup.h"
#include "model/TextUtils.h"
#include "net/Codec.h"

#include <algorithm>

namespace {

const char kQuoteMarker[] = "> [ . . ]";

// A pattern that is nil or did not compile matches nothing, so callers need no check of their own.
bool Matches(TPerlre* re, std::string_view line)
{
    return re && re->IsCompiled() && re->Match(line);
}

bool IsEmptyLine(std::string_view line)
{
    return TrimBlankAndControl(line).empty();
}

// A name from an article shown on one line of its own.
std::string OneLine(std::string_view name)
{
    // Line breaks and NUL become '?', so "a\nb" gives "a?b". A break left in the name would add a
    // line to blocks_ and split the notice.
    std::string s(name);
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\0')
            c = '?';
    return s;
}

std::string OverCapNotice(int64_t cap)
{
    // The shift turns bytes into whole MiB: the default cap of 64 << 20 prints as 64. The text is
    // exactly one line, which NoteOverCap relies on when it adds one to blocks_.
    return "This article is larger than " + std::to_string(cap >> 20) +
           " MiB: the rest is not shown. Save As saves it whole.\n";
}

} // namespace

// ---- TCappedText

TCappedText::~TCappedText()
{
    // The file comes from std::tmpfile, so closing it also removes it.
    if (spill_)
        std::fclose(spill_);
}

void TCappedText::Clear()
{
    memory_.Clear();
    if (spill_)
        std::fclose(spill_);
    spill_ = nullptr;
    spilled_ = 0;
}

// Nothing is read back through the stream interface; the contents come out through Bytes and
// CopyTo.
int64_t TCappedText::Read(void*, int64_t)
{
    return 0;
}

// Writes only append, so the position reported is the end, whatever offset is asked for.
int64_t TCappedText::Seek(int64_t Offset, TSeekOrigin Origin)
{
    return TotalSize();
}

int64_t TCappedText::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    const char* p = static_cast<const char*>(Buffer);
    // Once a byte has spilled, memory takes no more, even if the cap is raised later; otherwise
    // later bytes would land ahead of spilled ones. With a cap of 10 and 8 bytes held, a write of
    // 5 puts 2 in memory and 3 in the file.
    int64_t room = spilled_ > 0 ? 0 : std::max<int64_t>(0, cap_ - int64_t(memory_.Bytes().size()));
    int64_t inMemory = std::min(room, Count);
    if (inMemory > 0)
        memory_.WriteBuffer(std::string_view(p, size_t(inMemory)));
    int64_t rest = Count - inMemory;
    if (rest > 0) {
        if (!spill_)
            spill_ = std::tmpfile();
        if (!spill_ || std::fwrite(p + inMemory, 1, size_t(rest), spill_) != size_t(rest))
            throw EWriteError("The article could not be kept: no room for a temporary file");
        // Counted only after the write succeeded, so Spilled and TotalSize do not include bytes
        // from a failed write.
        spilled_ += rest;
    }
    return Count;
}

void TCappedText::CopyTo(TStream& Target, bool WithoutNul) const
{
    std::string_view mem = memory_.Bytes();
    int64_t total = TotalSize();
    bool dropLast = false;
    if (WithoutNul && total > 0) {
        // The last byte of the text is in memory only if nothing spilled; otherwise it is the last
        // byte of the file. As total is above zero, mem cannot be empty here.
        if (spilled_ == 0)
            dropLast = mem.back() == '\0';
        else if (spill_) {
            std::fseek(spill_, -1, SEEK_END);
            dropLast = std::fgetc(spill_) == 0;
        }
    }
    // With 10 bytes in memory and 3 spilled, the last a NUL, keep is 12: 10 come from memory and 2
    // from the file.
    int64_t keep = total - (dropLast ? 1 : 0);
    int64_t fromMemory = std::min<int64_t>(keep, int64_t(mem.size()));
    Target.WriteBuffer(mem.substr(0, size_t(fromMemory)));
    int64_t left = keep - fromMemory;
    if (left > 0 && spill_) {
        std::fseek(spill_, 0, SEEK_SET);
        char buf[65536];
        while (left > 0) {
            size_t n = std::fread(buf, 1, size_t(std::min<int64_t>(left, sizeof buf)), spill_);
            if (n == 0)
                throw EReadError("The article's temporary file could not be read");
            Target.WriteBuffer(std::string_view(buf, n));
            left -= int64_t(n);
        }
        // Back to the end, because Write appends at the current file position and would otherwise
        // overwrite spilled bytes after a save.
        std::fseek(spill_, 0, SEEK_END);
    }
}

// ---- TArticleView

TArticleView::TArticleView()
{
    // The handler holds this object's address, so the view must not be copied or moved.
    ViewerMime.OnPartDone = [this](TMime& m, TMimeEvent e) { AttachNotify(m, e); };
}

void TArticleView::StartArticle(bool ResetRaw, bool AutoSave)
{
    PendingHeader.clear();
    clear_ = true;
    runs_.clear();
    notices_.clear();
    ViewerLines = 0;
    HeaderLinesShown = 0;
    blocks_ = 0;
    shownBytes_ = 0;
    OverCap = false;
    skipDone_ = false;
    skipTo_ = -1;
    HeadersSeen = false;
    lastTaken_ = mvHeader;
    lastFont_ = TViewerFont::None;
    chunk_ = {};
    // A redisplay passes false and keeps the raw bytes, the Rot13 choice and Complete; a new
    // article starts without them.
    if (ResetRaw) {
        Options.Rot13 = false;
        RawText.Clear();
        RawText.SetCap(BodyCap);
        Complete = false;
    }
    ViewerMime.PartInProgress = false;
    ViewerMime.DecodeTo = AutoSave ? dtMemoryAutoSave : dtMemory;
    ViewerMime.Reset();
    Decode = !Options.Raw;
    BodyShown = false;
    NoticePending = false;
    DecodeCapped = false;
}

// Sets a flag rather than writing at once, so that ParseArticle can put text belonging before the
// notice ahead of it.
void TArticleView::AttachNotify(TMime&, TMimeEvent)
{
    // Only the notice: nothing is opened because an article was read.
    NoticePending = true;
}

void TArticleView::StartChunk()
{
    // With no last font, the next line shown counts as a font change and sets the chunk's font
    // afresh.
    lastFont_ = TViewerFont::None;
}

void TArticleView::Insert()
{
    if (!chunk_.Text.empty())
        Emit(chunk_.Font, chunk_.Text);
    chunk_.Text.clear();
}

void TArticleView::InsertWithHeaderSkip()
{
    Insert();
    if (!skipDone_ && HeadersSeen && !HeadJob && Options.SkipHeaders && !Options.ShowAllHeaders &&
        HeaderLinesShown > 0 && lastTaken_ != mvHeader) {
        skipDone_ = true;
        skipTo_ = HeaderLinesShown + 1; // the blank line after the headers scrolls away too
    }
}

void TArticleView::WriteNotice()
{
    if (!NoticePending)
        return;
    NoticePending = false;
    TAttachment part;
    ViewerMime.GetPart(-1, part);
    if (ViewerMime.Parts.empty())
        return;
    // Pending text goes out first, so that blocks_ is the line number the notice will get.
    Insert();
    std::string text = (part.IsFile ? "Attachment saved: " : "Attachment decoded: ") + OneLine(part.Name);
    if (!OverCap)
        notices_.push_back({blocks_, int32_t(ViewerMime.Parts.size()) - 1, part.Name});
    Emit(TViewerFont::Misc, text + "\n");
    lastFont_ = TViewerFont::None;
}

void TArticleView::Emit(TViewerFont Font, std::string_view Text)
{
    if (OverCap || Text.empty())
        return;
    std::string text;
    if (shownBytes_ + int64_t(Text.size()) > BodyCap || RawText.Spilled()) {
        NoteOverCap();
        return;
    } else {
        text.reserve(Text.size());
        for (size_t i = 0; i < Text.size(); ++i) {
            char c = Text[i];
            // CR before LF is dropped and a lone CR becomes a space, so "a\r\nb\rc" becomes "a\nb
            // c" and LF remains the only line break that blocks_ has to count.
            if (c == '\r') {
                if (i + 1 < Text.size() && Text[i + 1] == '\n')
                    continue;
                c = ' ';
            }
            text += c;
        }
        shownBytes_ += int64_t(text.size());
    }
    blocks_ += int32_t(std::count(text.begin(), text.end(), '\n'));
    // Neighbouring text in the same font joins one run, so the number of runs follows font
    // changes, not chunks.
    if (!runs_.empty() && runs_.back().Font == Font)
        runs_.back().Text += text;
    else
        runs_.push_back({Font, std::move(text)});
}

void TArticleView::NoteOverCap()
{
    if (!OverCap) {
        OverCap = true;
        std::string notice = OverCapNotice(BodyCap);
        ++blocks_;
        // Added directly, because Emit refuses text once OverCap is set. The flag also keeps the
        // notice from appearing twice.
        runs_.push_back({TViewerFont::Misc, std::move(notice)});
    }
}

// A part decoded into memory stops at the cap: it is dropped, and the
// article (kept whole) can be saved and decoded from the file.
void TArticleView::CapDecode()
{
    DecodeCapped = true;
    // Releasing Out frees the decoded bytes, and dtNone stops the parser from collecting more.
    // StartArticle sets DecodeTo again for the next text.
    ViewerMime.Out.reset();
    ViewerMime.DecodeTo = dtNone;
    Insert();
    Emit(TViewerFont::Misc, "An attachment is larger than " + std::to_string(BodyCap >> 20) +
                                " MiB: it is not decoded here. Save As saves the article whole.\n");
    lastFont_ = TViewerFont::None;
}

bool TArticleView::IsQuoted(std::string_view Line) const
{
    // The view's own pattern wins over the global one. An empty line is never quoted, even if the
    // pattern would match it.
    return !Line.empty() && Matches(Quote ? Quote : ::QuoteRegex, Line);
}

bool TArticleView::HeaderPasses() const
{
    return HeadJob || Options.ShowAllHeaders ||
           (ViewerMime.HeaderVisible && (Options.FullScreen || !Options.NoHeadersInSplitScreen));
}

std::string_view TArticleView::ParseArticle(bool Online, std::string_view Cursor, bool& Eof)
{
    StartChunk();
    std::string line;
    // Online, the end of the message stops the loop and leaves any following bytes to the caller;
    // offline, it runs until the text is used up.
    while (!Cursor.empty() && (!Eof || !Online)) {
        ViewerMime.ParseLine(Cursor, line, Eof, Decode, Online, Online ? &RawText : nullptr);
        TMimeEvent ev = ViewerMime.LastEvent;
        // Checked after each parsed line, so a part can pass the cap by what one line adds before
        // it is dropped.
        if (ViewerMime.Out && !DecodeCapped && ViewerMime.Out->Size() > BodyCap)
            CapDecode();
        // A HEAD reply ends without a body, so its end is treated as the end of the headers; that
        // is what writes out PendingHeader below.
        if (Online && Eof && HeadJob)
            ev = mvHeadersEnd;
        if (ev == mvNeedMore)
            break;
        if (Online && Eof) {
            Complete = true;
            if (!HeadJob) {
                lastTaken_ = ev;
                break; // the "." line carries no text
            }
        }
        // Only the first end of headers counts. In an outbox or sent folder the recipient then
        // takes the sender's place, and a reply address without a name borrows the From name.
        if (ev == mvHeadersEnd && !HeadersSeen) {
            HeadersSeen = true;
            THeaders& h = ViewerMime.Headers;
            if (OutboxOrSent) {
                h.From = h.To;
                h.FromName = h.ToName;
                h.FromAddress = h.ToAddress;
            }
            if (!h.ReplyToAddress.empty() && h.ReplyToName.empty())
                h.ReplyToName = h.FromName;
        }

        bool decoded = false;
        if (Decode) {
            switch (ev) {
            case mvSkipped: continue;
            case mvHeadersEnd:
            case mvPartHeadersEnd:
                if (PendingHeader.empty()) {
                    lastTaken_ = ev;
                    continue;
                }
                // The added break plus the one appended to each line below leave a blank line
                // after the headers: "From: a\nSubject: b" goes out with two breaks at its end.
                line = PendingHeader + "\n";
                PendingHeader.clear();
                break;
            case mvNewPart:
            case mvClosingBoundary:
            case mvData:
            case mvPartClosed:
                // The first part needs no separator; later ones show their boundary line.
                if (ev == mvNewPart && ViewerMime.PartCount <= 1)
                    continue;
                if (ViewerMime.Encoding != ceNone) {
                    if (ViewerMime.ContentKind == ckTextPlain || ViewerMime.ContentKind == ckText) {
                        std::string text;
                        // The parser may hold decoded text back. The second argument is true once
                        // the message or a part has ended, when no later line would bring the
                        // remainder out.
                        if (!ViewerMime.TakeBodyText(text, Eof || NoticePending))
                            continue;
                        line = std::move(text);
                        decoded = true;
                    } else if (ev == mvData) {
                        // Encoded lines of a part that is not text are not shown; only its notice
                        // stands for it.
                        continue;
                    }
                }
                break;
            default: break;
            }
        }

        // A decoded text may be the tail of the part that just closed, so its notice waits until
        // after that text, further down.
        if (!decoded)
            WriteNotice();
        // Blank lines before the first shown line are dropped.
        if (line.empty() && ViewerLines == 0)
            continue;

        bool isHeader = ev == mvHeader || ev == mvPartHeader;
        if (Decode && isHeader && !HeaderPasses()) {
            lastTaken_ = ev;
            continue;
        }
        bool continuation = isHeader && !line.empty() && (line[0] == '\t' || line[0] == ' ');
        // Folded lines are not counted, as they are joined to the header above. Part headers are
        // left out too, since the caret skips only the main headers.
        if (Decode && ev == mvHeader && !continuation)
            ++HeaderLinesShown;

        TViewerFont font = TViewerFont::Viewer;
        if (!Decode) {
            font = TViewerFont::Fixed;
        } else if (decoded) {
            font = TViewerFont::Fixed;
        } else if (isHeader) {
            // Folded headers are joined and written as one block at the end.
            DecodeEncodedWords(line);
            // The leading blank or tab is replaced by one space: "Subject: a" followed by "\tb"
            // becomes "Subject: a b".
            if (continuation) {
                PendingHeader += ' ';
                PendingHeader.append(line, 1);
            } else {
                if (!PendingHeader.empty())
                    PendingHeader += '\n';
                PendingHeader += line;
            }
            lastTaken_ = ev;
            continue;
        } else if (ViewerMime.SigSeen || ev == mvNewPart || ev == mvClosingBoundary) {
            font = TViewerFont::Misc;
        } else if (ev == mvHeadersEnd || ev == mvPartHeadersEnd) {
            font = TViewerFont::Header;
        } else {
            if (Options.Rot13)
                line = Rot13(line);
            if (IsQuoted(line)) {
                if (!Options.QuotedText) {
                    // lastFont_ tells whether the line before was already shown as quoted; if so,
                    // the marker is there and this line is dropped.
                    if (lastFont_ == TViewerFont::Quoted) {
                        lastTaken_ = ev;
                        continue;
                    }
                    line = kQuoteMarker;
                }
                font = TViewerFont::Quoted;
            }
        }
        if (Decode && Options.FixedFont)
            font = TViewerFont::Fixed;

        // A chunk has one font, so the collected text must go out before the font changes.
        if (font != lastFont_) {
            Insert();
            chunk_.Font = font;
            lastFont_ = font;
        }
        chunk_.Text += line;
        chunk_.Text += '\n';
        ++ViewerLines;
        lastTaken_ = ev;
        if (ViewerLines % kChunkLines == 0) {
            InsertWithHeaderSkip();
            StartChunk();
        }
        WriteNotice();
        if (Online && RawText.Spilled() && !OverCap) {
            Insert();
            NoteOverCap();
        }
    }
    // Lines that were skipped above never reach the notice call in the loop, so a part closed by
    // the last of them is announced here.
    if (Eof)
        WriteNotice();
    // Flushes the unfinished chunk, so each call leaves all its text in runs_.
    InsertWithHeaderSkip();
    return Cursor;
}

void TArticleView::Redisplay()
{
    // This points into RawText's own memory. The StartArticle calls below must pass false, as
    // clearing RawText would leave it dangling.
    std::string_view raw = RawText.Bytes();
    if (!raw.empty() && raw.back() == '\0')
        raw.remove_suffix(1);
    if (Options.Raw) {
        StartArticle(false, false);
        Decode = false;
        Emit(TViewerFont::Fixed, raw);
        if (RawText.Spilled())
            NoteOverCap();
    } else {
        StartArticle(false, false);
        bool eof = false;
        ParseArticle(false, raw, eof);
        if (RawText.Spilled() && !OverCap)
            NoteOverCap();
    }
    BodyShown = !HeadJob;
}

void TArticleView::LoadStored(std::string_view Bytes)
{
    StartArticle(true, false);
    RawText.WriteBuffer(Bytes);
    // Set after StartArticle, which clears it; stored text has no "." line to set it.
    Complete = true;
    Redisplay();
}

void TakeParsedHeaders(TArticle& Article, const THeaders& Headers)
{
    // An empty field or a line count of zero means the article gave none, so the record keeps its
    // value.
    if (!Headers.FromName.empty())
        Article.SetFromName(Headers.FromName);
    if (!Headers.FromAddress.empty())
        Article.SetFromAddress(Headers.FromAddress);
    if (!Headers.Subject.empty())
        Article.SetSubject(Headers.Subject);
    if (Headers.Lines > 0)
        Article.Lines = Headers.Lines;
}

std::vector<TViewerRun> TArticleView::TakeRuns()
{
    std::vector<TViewerRun> r;
    // The swap leaves runs_ empty, but blocks_ counts on, so later notices keep line numbers valid
    // for the whole article.
    r.swap(runs_);
    return r;
}

bool TArticleView::TakeClear()
{
    bool c = clear_;
    clear_ = false;
    return c;
}

int32_t TArticleView::TakeSkipTo()
{
    int32_t s = skipTo_;
    skipTo_ = -1;
    return s;
}

// ---- reading the viewer's text

namespace {

TViewerLines OverVector(const std::vector<std::string>& Lines)
{
    // The callback refers to the caller's vector, which must outlive it; both uses finish within
    // one call.
    return {int32_t(Lines.size()), [&Lines](int32_t i) { return Lines[size_t(i)]; }};
}

} // namespace

bool MoreToRead(const std::vector<std::string>& Lines, const TBelowView& BelowView, bool SigSeen,
                TPerlre* SigDash)
{
    return MoreToRead(OverVector(Lines), BelowView, SigSeen, SigDash);
}

TSkipQuote SkipQuotedText(const std::vector<std::string>& Lines, int32_t CaretLine,
                          const TBelowView& BelowView, bool SigSeen, TPerlre* Quote, TPerlre* SigDash)
{
    return SkipQuotedText(OverVector(Lines), CaretLine, BelowView, SigSeen, Quote, SigDash);
}

bool MoreToRead(const TViewerLines& Lines, const TBelowView& BelowView, bool SigSeen, TPerlre* SigDash)
{
    int32_t last = 0;
    for (int32_t i = Lines.Count - 1; i >= 1; --i)
        if (!IsEmptyLine(Lines.At(i))) {
            last = i;
            break;
        }
    if (!BelowView(last + 1))
        return false;
    if (!SigSeen)
        return true;
    TPerlre* sig = SigDash ? SigDash : ::SigDashRegex;
    int32_t l = 0;
    // Searching upwards from the last text line finds the lowest signature mark, so an earlier
    // line that looks like one does not hide text after it. If only the signature is out of view,
    // the article counts as read.
    for (int32_t i = last; i >= 1; --i)
        if (Matches(sig, Lines.At(i))) {
            l = i;
            break;
        }
    return BelowView(l + 1);
}

TSkipQuote SkipQuotedText(const TViewerLines& Lines, int32_t CaretLine, const TBelowView& BelowView,
                          bool SigSeen, TPerlre* Quote, TPerlre* SigDash)
{
    TPerlre* quote = Quote ? Quote : ::QuoteRegex;
    if (!MoreToRead(Lines, BelowView, SigSeen, SigDash))
        return {TSkipQuote::NextUnread, -1};
    const int32_t n = Lines.Count;
    // Each line is read and matched once however often the steps look at it.
    std::vector<int8_t> kind(size_t(n), -1); // 0 empty, 1 quoted, 2 text; +4 when shorter than 15
    auto info = [&](int32_t i) -> int8_t {
        int8_t& k = kind[size_t(i)];
        if (k < 0) {
            std::string t = Lines.At(i);
            // The low two bits hold the kind and bit 4 the shortness: a short quoted line is 5,
            // where 5 & 3 is 1 and 5 & 4 is set.
            k = IsEmptyLine(t) ? 0 : Matches(quote, t) ? 1 : 2;
            if (t.size() < 15)
                k = int8_t(k + 4);
        }
        return k;
    };
    auto empty = [&](int32_t i) { return (info(i) & 3) == 0; };
    auto quoted = [&](int32_t i) { return (info(i) & 3) == 1; };
    auto shortLine = [&](int32_t i) { return (info(i) & 4) != 0; };
    // With no lines this gives 0, and the i >= n test below ends the search.
    int32_t i = std::clamp(CaretLine, 0, std::max(0, n - 1));
    // Each pass moves beyond one stretch of text already in view; the guard bounds the passes by
    // the line count.
    for (int guard = 0; guard <= n; ++guard) {
        // Text from the caret down that is in view is taken as read. If this reaches the bottom of
        // the view, the answer is a page down.
        while (i < n && !BelowView(i + 1) && !empty(i) && !quoted(i))
            ++i;
        if (i < n && BelowView(i + 1))
            return {TSkipQuote::PageDown, -1};
        // A line under 15 bytes directly above a quoted one, such as "He wrote:" with 9, is
        // skipped as its introduction.
        while (i < n && (empty(i) || quoted(i) || (shortLine(i) && i + 1 < n && quoted(i + 1))))
            ++i;
        if (i >= n)
            return {TSkipQuote::NextUnread, -1};
        int32_t j = i;
        while (j < n && !empty(j) && !quoted(j))
            ++j;
        if (j >= n || BelowView(j + 1))
            return {TSkipQuote::ScrollTo, i};
    }
    return {TSkipQuote::NextUnread, -1};
}
