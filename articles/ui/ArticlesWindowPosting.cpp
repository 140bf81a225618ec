// The articles window's posting actions (new posts, follow-ups, replies,
// forwards, supersedes, queued edits), the score rule, the pattern search
// and storage dialogs, and what the main window's commands ask of it.
#include "articles/ui/ArticlesWindow.h"

#include "articles/CancelMessage.h"
#include "articles/ui/ArticlesDialogs.h"
#include "controls/MyListView.h"
#include "frame/Profiles.h"
#include "frame/WindowOpener.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/HeaderText.h"
#include "platform/Stream.h"
#include "platform/TextCodec.h"
#include "scoring/ScoreFile.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

// The score a free pattern search gives, for the whole run.
int32_t XPatScore = 10000;

// The stored text of an article, without the NUL the store puts behind it.
bool ReadStoredText(TMailbox* Box, const TArticle& Article, std::string& Text)
{
    // A negative BodyOffset marks a record with no stored body. On false Text is left as it was,
    // and the callers go on to another source or do without.
    if (!Box || Article.BodyOffset < 0)
        return false;
    TMemoryStream m;
    if (!Box->ReadBody(Article, m))
        return false;
    std::string_view bytes = m.Bytes();
    // Just one trailing NUL is taken off, and the empty test has to come first, since back() on an
    // empty view is undefined.
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    Text.assign(bytes);
    return true;
}

// A field as one header line's value: no line break or NUL can end it.
std::string OneLine(std::string_view s)
{
    // Each such byte becomes a space and is not dropped, so "a\r\nb" turns into "a", two spaces,
    // "b". A break left in place would cut the header short in the text PostingText builds.
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

// A copy of the fields an answer reads, owning its strings: the record
// may go while a notice is up.
std::unique_ptr<TArticle> DetachedCopy(const TArticle& a)
{
    // A field not set here keeps the default of a new TArticle, so whatever an answer starts to
    // read has to be added to this list as well.
    auto c = std::make_unique<TArticle>();
    c->SetSubject(a.Subject());
    c->SetFromName(a.FromName());
    c->SetFromAddress(a.FromAddress());
    c->SetMessageId(a.MessageId());
    c->SetReferences(a.References());
    c->SetNewsgroups(a.Newsgroups());
    c->Number = a.Number;
    c->Date = a.Date;
    c->Lines = a.Lines;
    c->Bytes = a.Bytes;
    c->Flags = a.Flags;
    c->IndexPos = a.IndexPos;
    c->BodyOffset = a.BodyOffset;
    return c;
}

// The viewer shows text with "\n" line ends: Text without the CR of each
// CR LF, and a byte position of Text as a character position there.
std::string ShownForm(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    // Only a CR with an LF right behind it goes; a lone CR or one at the very end stays.
    // "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t i = 0; i < Text.size(); ++i)
        if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n'))
            out += Text[i];
    return out;
}

// Cuts the raw text at BytePos, converts that front part and measures it. In UTF-8 the length is
// counted in UTF-16 units, which is what QTextCursor positions use: for "é\r\nab" and byte 4 the
// front part is "é\n", so the result is 2. A cut between CR and LF keeps the CR and lands just
// behind the line break: in "a\r\nb" both byte 2 and byte 3 give 2.
int32_t ShownPosition(std::string_view Text, size_t BytePos, bool Utf8)
{
    // A position past the end counts as the end.
    BytePos = std::min(BytePos, Text.size());
    const std::string shown = ShownForm(Text.substr(0, BytePos));
    if (!Utf8)
        return int32_t(shown.size()); // one byte, one character
    return int32_t(QString::fromUtf8(shown.data(), qsizetype(shown.size())).size());
}

// Null when there is no viewer or the current one is not a text widget; the callers test for that.
QTextEdit* TextViewer(QWidget* Viewer)
{
    return qobject_cast<QTextEdit*>(Viewer);
}

} // namespace

void TArticlesWindow::BindPostingCommands()
{
    // The lambda keeps the bare pointer, which is fine for string literals as they live as long as
    // the program. The same names choose the action in acadoPosting, so both places must agree.
    for (const char* name : {"acaPost", "acaFollowUp", "acaFollowUpMail", "acaMail", "acaForw", "acaSupersede"})
        Bind(name, [this, name] { acadoPosting(name); });
    Bind("acaEdit", [this] { acaEditExecute(); });
    Bind("acaAddToScore", [this] { acaAddToScoreExecute(); });
    Bind("acaStorage", [this] { acaStorageExecute(); });
    Bind("acaXPAT", [this] {
        if (model_->IsNewsgroup() && !model_->Fetching())
            ExecutePatternSearch();
    });
}

// ---- what the main window asks ---------------------------------------------------

void TArticlesWindow::SaveReadState()
{
    model_->SaveReadState();
}

void TArticlesWindow::ReselectScores()
{
    model_->ReselectScores();
}

void TArticlesWindow::ReApplyScores()
{
    model_->ReApplyScores();
    SetGauge({}, -1);
    UpdateActions();
}

// Finds the record by the offset of its stored body, puts the raw text into the viewer and selects
// the hit in it. Pos counts bytes from 1 and Len is in bytes too, both in the raw text with its CR
// LF line ends. Without a matching record or a readable body the viewer stays as it is.
void TArticlesWindow::ShowSearchHit(int64_t Offset, int32_t Pos, int32_t Len)
{
    TArticle* hit = nullptr;
    for (const auto& a : model_->Lists().Articles)
        if (a->BodyOffset == Offset) {
            hit = a.get();
            break;
        }
    if (!hit)
        return;
    TGroupState& s = model_->PrepareState();
    TMailbox* box = model_->IsNewsgroup() ? static_cast<TMailbox*>(s.CacheBox.get())
                                          : static_cast<TMailbox*>(s.Folder.get());
    std::string raw;
    if (!ReadStoredText(box, *hit, raw))
        return;
    if (!ViewerPaneShown())
        acvFSExecute();
    // The viewed article, shownRawId_ and shownRaw_ are set together: ShowsRawText compares the
    // ids, so the raw text stops counting as soon as another message is viewed, without anyone
    // clearing it.
    model_->SetViewedArticle(hit);
    shownRawId_.assign(hit->MessageId());
    shownRaw_ = std::move(raw);
    const std::string shown = ShownForm(shownRaw_);
    // Decided once on the whole text, so that both ends of the hit are measured the same way.
    const bool utf8 = IsValidUtf8(shown);
    if (QTextEdit* e = TextViewer(viewer_))
        e->setPlainText(BytesToText(shown));
    ShowTitle(hit->Subject(), hit, nullptr);
    ScrollToArt(hit);
    // A Pos of 0 or less is taken as the first byte. Both ends are converted on their own, because
    // CRs and multi-byte characters inside the hit make it shorter on screen: for "x\r\nab" with
    // Pos 1 and Len 5 the start is 0 and the end 4, so four characters are selected.
    const size_t from = size_t(std::max(Pos, 1) - 1);
    const int32_t start = ShownPosition(shownRaw_, from, utf8);
    const int32_t end = ShownPosition(shownRaw_, from + size_t(std::max(Len, 0)), utf8);
    SelectViewerText(start, end - start);
    UpdateActions();
}

void TArticlesWindow::SelectViewerText(int32_t Start, int32_t Len)
{
    QTextEdit* e = TextViewer(viewer_);
    if (!e)
        return;
    // characterCount also counts the closing paragraph mark, so the last valid cursor position is
    // one less; an empty document gives 0.
    const int last = std::max(e->document()->characterCount() - 1, 0);
    const int from = std::clamp<int>(Start, 0, last);
    // With from as the lower bound the selection can shrink to nothing but never run backwards.
    // With last 10, Start 8 and Len 5 it covers 8 to 10.
    const int to = std::clamp<int>(Start + std::max(Len, 0), from, last);
    QTextCursor c(e->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    e->ensureCursorVisible();
    // The hit stays underlined when the selection moves on.
    QTextEdit::ExtraSelection mark;
    mark.cursor = c;
    mark.format.setFontUnderline(true);
    e->setExtraSelections({mark});
}

// ---- posting ------------------------------------------------------------------------

TArticle* TArticlesWindow::FocusedArticle() const
{
    // When the viewer was the last pane in use, the viewed article is meant, whatever row the list
    // has focused. With no valid row the viewed article is the fallback too, so the result may be
    // null.
    if (lastPane_ == TPane::Memo)
        return model_->ViewedArticle();
    const TArticleLists& l = model_->Lists();
    const int32_t row = hdrs_->FocusedIndex();
    if (row < 0 || size_t(row) >= l.Rows.size())
        return model_->ViewedArticle();
    TNode* n = l.Rows[size_t(row)];
    // A thread's row stands for the first article of the thread; an empty thread gives null.
    if (TAThread* t = AsThread(n))
        return t->Articles.empty() ? nullptr : t->Articles.front();
    return static_cast<TArticle*>(n);
}

bool TArticlesWindow::ShowsRawText() const
{
    const TArticle* v = model_->ViewedArticle();
    return !shownRaw_.empty() && v && v->MessageId() == shownRawId_;
}

bool TArticlesWindow::ShownRawText(std::string& Text) const
{
    // The text of a search hit goes first, as it is the whole stored message. Otherwise
    // ViewedRawText answers, and it refuses when the view does not hold the complete article.
    if (!ShowsRawText())
        return ViewedRawText(Text);
    Text = shownRaw_;
    return true;
}

std::string TArticlesWindow::PostingText(const TArticle& Article, bool& HeadersShown) const
{
    HeadersShown = false;
    std::string text;
    // Compared by address: the caller must pass the viewed record itself, as a copy would miss the
    // text on screen. FollowUp therefore calls this before it works with its detached copy.
    if (&Article == model_->ViewedArticle() && ShownRawText(text)) {
        HeadersShown = true; // shown raw, header lines and all
        return text;
    }
    TGroupState& s = model_->PrepareState();
    TMailbox* box = model_->IsNewsgroup() ? static_cast<TMailbox*>(s.CacheBox.get())
                                          : static_cast<TMailbox*>(s.Folder.get());
    // Stored text leaves HeadersShown false although it was found, since the flag speaks of what
    // the viewer shows.
    if (ReadStoredText(box, Article, text))
        return text;
    // Nothing stored: the header lines the record knows.
    std::string_view groups;
    if (model_->IsNewsgroup() && s.GroupCopy)
        groups = s.GroupCopy->Name;
    else
        NodeNewsgroupsTail(Article, groups);
    text = "Newsgroups: " + OneLine(groups) + "\r\n";
    text += "Subject: " + OneLine(Article.Subject()) + "\r\n";
    text += "From: " + OneLine(FormatAddress(Article.FromName(), Article.FromAddress())) + "\r\n";
    text += "Message-ID: " + OneLine(Article.MessageId()) + "\r\n";
    if (!Article.References().empty())
        text += "References: " + OneLine(Article.References()) + "\r\n";
    // The blank line closes the header block, so the result is a well-formed message with an empty
    // body.
    text += "\r\n";
    return text;
}

std::string TArticlesWindow::ViewerSelection() const
{
    const QTextEdit* e = TextViewer(viewer_);
    if (!e)
        return {};
    // Qt puts U+2029 between paragraphs and U+2028 at soft line breaks in a selection. Both become
    // CR LF, the line end that message text uses.
    QString s = e->textCursor().selectedText();
    s.replace(QChar(0x2029), QStringLiteral("\r\n"));
    s.replace(QChar(0x2028), QStringLiteral("\r\n"));
    return TextToBytes(s);
}

void TArticlesWindow::acadoPosting(const char* Action)
{
    if (!opener_)
        return;
    const std::string_view name = Action;
    if (name == "acaPost") {
        TComposeRequest r;
        r.Profile = model_->Profile();
        // A folder window has no single profile, so the viewed article decides it, and with
        // nothing viewed it is null. A newsgroup window uses its own profile and fills in its
        // group.
        if (!model_->IsNewsgroup())
            r.Profile = model_->ViewedArticle() ? ProfileOfArticle(*model_->ViewedArticle()) : nullptr;
        else if (model_->State().GroupCopy)
            r.Newsgroups = model_->State().GroupCopy->Name;
        opener_->OpenComposer(r);
        return;
    }
    // Follow-up is the default: a name bound in BindPostingCommands without a branch here would
    // act as a follow-up.
    TPostingAction a = TPostingAction::FollowUp;
    if (name == "acaFollowUpMail")
        a = TPostingAction::FollowUpMail;
    else if (name == "acaMail")
        a = TPostingAction::Mail;
    else if (name == "acaForw")
        a = TPostingAction::Forward;
    else if (name == "acaSupersede")
        a = TPostingAction::Supersede;
    FollowUp(a);
}

void TArticlesWindow::FollowUp(TPostingAction Action)
{
    const TArticle* viewed = model_->ViewedArticle();
    if (!viewed || !opener_)
        return;
    // All that the request needs is taken into locals before MakeComposeRequest runs, because the
    // event loop of a notice may free the viewed record or close the window.
    bool headersShown = false;
    const std::string text = PostingText(*viewed, headersShown);
    const std::string selection = ViewerSelection();
    const auto article = DetachedCopy(*viewed);
    TProfile* profile = model_->IsNewsgroup() ? model_->Profile() : ProfileOfArticle(*article);
    std::string group;
    if (model_->IsNewsgroup() && model_->State().GroupCopy)
        group = model_->State().GroupCopy->Name;
    // The request may show a notice first (replies asked by mail only).
    QPointer<TArticlesWindow> self(this);
    IWindowOpener* opener = opener_;
    const TComposeRequest r = MakeComposeRequest(Action, profile, *article, text, group, selection, headersShown);
    // A null self means the window was closed while the notice was up; the answer is then dropped.
    if (self)
        opener->OpenComposer(r);
}

void TArticlesWindow::acaEditExecute()
{
    TArticle* a = FocusedArticle();
    const TFolderInfo* folder = model_->FolderInfo();
    if (!a || !folder || !opener_)
        return;
    // The composer saves it anew: the old record is not to be sent.
    if (Batch().Remove(a)) {
        Batch().Changed();
        RefreshNode(a);
        UpdateActions();
    }
    // Stays empty when neither source has a text, and the request is made all the same.
    std::string stored;
    // The text on screen is used only if the viewer has the focus and shows this very record; in
    // every other case the folder is read.
    if (!(ViewerFocused() && a == model_->ViewedArticle() && ShownRawText(stored)))
        ReadStoredText(model_->PrepareState().Folder.get(), *a, stored);
    TComposeRequest r = MakeEditQueuedRequest(*a, stored, *folder);
    // The composer may outlive this window.
    QPointer<TArticlesWindow> self(this);
    r.QueuedMessageSaved = [self](const TArticle& Source, bool Reload) {
        if (self)
            self->QueuedMessageSaved(Source, Reload);
    };
    opener_->OpenComposer(r);
}

void TArticlesWindow::QueuedMessageSaved(const TArticle& Source, bool Reload)
{
    // Told from the composer's close: the list changes from the event loop.
    const int64_t indexPos = Source.IndexPos, offset = Source.BodyOffset;
    const int32_t stored = Source.GetFlagWord();
    // With the window as context object Qt drops the call if the window goes first. Just values
    // are captured, as Source may be gone by then; the record is looked up again by its two
    // positions.
    QTimer::singleShot(0, this, [this, Reload, indexPos, offset, stored] {
        if (Reload) {
            // The reload frees the records the queue points at: not while
            // a run works through them.
            if (Batch().Running())
                reloadAfterRun_ = true;
            else
                ReloadFolder();
            UpdateActions();
            return;
        }
        TFolder* folder = model_->PrepareState().Folder.get();
        for (const auto& a : model_->Lists().Articles) {
            // Both positions have to match. If no record fits any more, no flags are changed.
            if (a->IndexPos != indexPos || a->BodyOffset != offset)
                continue;
            // The composer's marks (mailed, posted, deleted); the run's own stay.
            a->Flags = decltype(a->Flags)((a->Flags & ~kStoredFlagsMask) | stored);
            // The record in memory is updated even without an open folder; only the write back is
            // skipped.
            if (folder)
                folder->SaveFlags(*a);
            RefreshNode(a.get());
            break;
        }
        UpdateActions();
    });
}

void TArticlesWindow::PostingInputs(TMenuInputs& In) const
{
    const TArticle* v = model_->ViewedArticle();
    In.OwnMessage = v && IsMyIdentity(model_->State().Identity, v->FromName(), v->FromAddress());
    // A search hit shows the whole stored message.
    if (ShowsRawText()) {
        // The two inputs are only ever raised here; with no search hit shown, what In already
        // holds stands.
        In.HeadersComplete = true;
        In.BodyShown = true;
    }
}

// ---- dialogs ------------------------------------------------------------------------

void TArticlesWindow::acaAddToScoreExecute()
{
    const TArticle* a = FocusedArticle();
    if (!a)
        return;
    TAddScoreArticle d;
    if (model_->IsNewsgroup()) {
        if (model_->State().GroupCopy)
            d.GroupName = model_->State().GroupCopy->Name;
        // A record in a newsgroup window hands over its newsgroups as XRef, next to the window's
        // own group; a folder message leaves XRef empty.
        d.XRef = a->Newsgroups();
    } else {
        // A folder message's stored target: the groups after the server.
        std::string_view groups;
        NodeNewsgroupsTail(*a, groups);
        d.GroupName = groups;
    }
    d.Subject = a->Subject();
    d.FromName = a->FromName();
    d.FromAddress = a->FromAddress();
    d.MessageId = a->MessageId();
    d.References = a->References();
    d.Lines = a->Lines;
    // Static, so that the reference below has a list to refer to when the model has no score
    // sections.
    static const TScoreSectionList none;
    const TScoreSectionList& all = model_->ScoreSections() ? *model_->ScoreSections() : none;
    const TAddScoreResult result = dialogs_.RunAddScoreDialog(d, all);
    // A folder window never rescores its list here, even if the dialog asks for it.
    if (result == TAddScoreResult::AppliedRescore && model_->IsNewsgroup())
        ReApplyScores();
}

bool TArticlesWindow::AskXPatSearch(TXPatFormData& Data)
{
    if (!model_->IsNewsgroup() || !model_->State().GroupCopy)
        return false;
    const TGrpInfo& g = *model_->State().GroupCopy;
    char range[32];
    // The buffer fits the worst case: two 32-bit numbers of 11 characters with the sign, the dash
    // and the NUL make 24. Low 100 and High 250 give "100-250".
    std::snprintf(range, sizeof range, "%d-%d", g.Low, g.High);
    Data.ServerRange = range;
    Data.Score = XPatScore;
    Data.Range = xpatRange_;
    if (!dialogs_.RunXPatDialog(Data) || Data.Pattern.empty())
        return false;
    // Remembered only after an accepted dialog with a pattern. The score is shared by all articles
    // windows, while the range belongs to this one.
    XPatScore = Data.Score;
    xpatRange_ = Data.Range;
    return true;
}

void TArticlesWindow::acaStorageExecute()
{
    const TCacheBox* box = model_->State().CacheBox.get();
    if (!model_->IsNewsgroup() || !box)
        return;
    TCacheOptionsData d;
    d.HasDeadSpace = box->HasDeadSpace;
    d.SaveNothing = box->SaveNothing;
    d.BodiesStored = box->BodiesStored;
    d.PurgeDays = box->PurgeDays;
    switch (dialogs_.RunCacheOptionsDialog(d)) {
    case TCacheOptionsResult::Ok:
        // Storing nothing leaves the purge days alone. Otherwise they are set along with the mode,
        // as 0 when purging is switched off.
        if (d.Save == TCacheSave::Nothing) {
            model_->SetStorage(smNothing);
        } else {
            model_->SetPurgeDays(d.PurgeSome ? d.Days : 0);
            model_->SetStorage(d.Save == TCacheSave::HeadersAndArticles ? smBodies : smHeaders);
        }
        break;
    // Compacting ignores whatever else was changed in the dialog.
    case TCacheOptionsResult::Compact: model_->CompactCache(); break;
    case TCacheOptionsResult::Cancel: break;
    }
    UpdateActions();
}
