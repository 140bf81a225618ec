// The reading half of the articles window: the view and the reader beside
// the model, the viewer's links and keys, the goto actions over the
// navigator, the history, Find and the pattern searches.
#include "articles/ui/ArticlesWindow.h"

#include "articles/ArticleReader.h"
#include "articles/ArticleView.h"
#include "articles/Navigation.h"
#include "articles/PatternSearch.h"
#include "articles/ViewerActions.h"
#include "articles/ViewerLinks.h"
#include "articles/ui/ArticleViewer.h"
#include "articles/ui/FindDialog.h"
#include "controls/MyComboBox.h"
#include "controls/MyListView.h"
#include "dialogs/XPatModel.h"
#include "model/Perlre.h"
#include "model/Settings.h"
#include "platform/MessageBoxes.h"
#include "platform/NameCheck.h"
#include "platform/Shell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <memory>

// Bundles the reader, the view it fills and the history, and answers the reader's calls by passing
// them to the window. The window creates it in MakeReading and keeps it in reading_.
class TArticlesWindow::TReading final : public IReaderHost {
public:
    // Members are built in the order of their declaration, not of this list. view has to stay
    // declared before reader, which is handed the view, and the window's model must exist by now.
    explicit TReading(TArticlesWindow& W) : w(W), reader(*W.model_, view, *this) {}

    void ShowText() override
    {
        if (auto* v = w.ArticleViewer())
            v->ShowView(view);
    }
    void SetTitle(std::string_view Title) override
    {
        w.ShowTitle(Title, w.model_->ViewedArticle(), &view.ViewerMime.Headers);
    }
    void AddToHistory(TArticle* Article) override
    {
        if (!selecting)
            history.Add(Article);
    }
    void ShowActive() override { w.ScrollToArt(w.model_->ViewedArticle()); }

    TArticlesWindow& w;
    TArticleView view;
    TArticleReader reader;
    THistory history;
    bool reconstructMark = false;
    bool selecting = false; // a history step reads: it adds no entry
    // The dialog is a child of the window, so Qt deletes it with its parent; the QPointer turns
    // null whenever the dialog goes.
    QPointer<TFindDialog> find;
    TPerlre findRe{false, PCRE_CASELESS};
    std::string findText;
};

// Defined here because delete needs the complete type, which is known only in this file; the
// header gets by with a declaration.
void TArticlesWindow::TReadingDeleter::operator()(TReading* R) const
{
    delete R;
}

TArticleViewer* TArticlesWindow::ArticleViewer() const
{
    // The cast is unchecked: memo_ must hold a TArticleViewer or be null.
    return static_cast<TArticleViewer*>(memo_);
}

// View, Reader and History follow reading_ without a test, so MakeReading has to run before any of
// them is called.
TArticleView& TArticlesWindow::View()
{
    return reading_->view;
}

TArticleReader& TArticlesWindow::Reader()
{
    return reading_->reader;
}

THistory& TArticlesWindow::History()
{
    return reading_->history;
}

namespace {

// MakeReading binds each of these command names to Goto with the action beside it, so a new goto
// command needs its pair here.
const std::pair<const char*, TGotoAction> kGotos[] = {
    {"acaForward", TGotoAction::Forward},         {"acaBack", TGotoAction::Back},
    {"acaNext", TGotoAction::Next},               {"acaPrev", TGotoAction::Prev},
    {"acaNextUnread", TGotoAction::NextUnread},   {"acaPrevUnread", TGotoAction::PrevUnread},
    {"acaNextNew", TGotoAction::NextNew},         {"acaNextThread", TGotoAction::NextThread},
    {"acaPrevThread", TGotoAction::PrevThread},   {"acaNextQueue", TGotoAction::NextQueue},
    {"acaSkipDown", TGotoAction::SkipDown},       {"acaSkipDownOut", TGotoAction::SkipDownOut},
    {"acaNextHiScore", TGotoAction::NextHiScore}, {"acaNextScore", TGotoAction::NextScore},
    {"acaScanScore", TGotoAction::ScanScore},
};

// Null for no node and for a thread's own row, so the callers can treat both as "no article here".
TArticle* ArticleOf(TNode* Node)
{
    return Node && !AsThread(Node) ? static_cast<TArticle*>(Node) : nullptr;
}

} // namespace

// Creates the reading half and ties it to the model, the viewer and the commands. The model and
// the viewer must be there already: the reader takes the model, and the viewer's callbacks are set
// without a null test.
void TArticlesWindow::MakeReading()
{
    reading_.reset(new TReading(*this));
    TReading& r = *reading_;
    r.view.Options.SkipHeaders = Settings.SkipHeaders;
    r.view.Options.NoHeadersInSplitScreen = Settings.NoHeadersInSplitScreen;
    r.view.Options.FullScreen = Settings.FullScreen;
    // Zero or less keeps the built-in cap. The shift turns MiB into bytes, so 8 becomes 8388608;
    // widening first matters, as 2048 MiB no longer fits 32 bits. The view and its raw text get
    // the same figure.
    if (Settings.BodyCapMiB > 0) {
        r.view.BodyCap = int64_t(Settings.BodyCapMiB) << 20;
        r.view.RawText.SetCap(r.view.BodyCap);
    }

    r.history.OnSelect = [this](TNode* Node) {
        TArticle* a = ArticleOf(Node);
        if (!a)
            return;
        // Raised for just this read, so that AddToHistory ignores it. It has to come down again
        // afterwards, or later reads would leave no trace in the history.
        reading_->selecting = true;
        ScrollToArt(a);
        reading_->reader.GetArticle(a);
        reading_->selecting = false;
    };
    r.history.OnChanged = [this] { QueueActionUpdate(); };
    model_->OnRecordsFreed = [this](const std::unordered_set<const TNode*>* Freed) {
        if (!reading_) // the window is going
            return;
        // A set names the records that are going; null means all of them. The history holds plain
        // pointers to records, so its entries have to go along with them.
        if (Freed)
            reading_->history.Forget(*Freed);
        else
            reading_->history.Clear();
    };

    TArticleViewer* v = ArticleViewer();
    v->OnNextUnread = [this] { GotoNextUnread(); };
    v->OnSwitchToList = [this] {
        acvSwitchViewExecute();
        CheckAutoCollapse(nullptr);
    };
    v->OnLink = [this](const TLink& Link) { OpenLink(Link); };
    v->OnEditUrl = [](const std::string& Url) {
        // The address is copied because the question edits it in place. A cancelled or emptied
        // answer opens nothing.
        std::string value = Url;
        if (Boxes().InputQuery("Open URL", "URL:", value, false) && !value.empty())
            ShellOpen(value);
    };

    // A structured binding cannot be captured directly before C++20, hence the copies made in the
    // capture lists here and in the options loop.
    for (const auto& [name, action] : kGotos)
        Bind(name, [this, a = action] { Goto(a); });
    Bind("acaFind", [this] { FindExecute(false); });
    Bind("acaFindAgain", [this] { FindExecute(true); });
    Bind("acvShowActive", [this] { ScrollToArt(model_->ViewedArticle()); });
    // The command does nothing by itself; Goto reads its check mark and treats it like Scroll
    // Lock.
    Bind("acvMoveWithoutReading", [] {});
    // The viewer's options: each toggles its check, then the article is
    // rendered again.
    const std::pair<const char*, bool TViewOptions::*> options[] = {
        {"acvQuoted", &TViewOptions::QuotedText},
        {"acvRaw", &TViewOptions::Raw},
        {"acvShowallheaders", &TViewOptions::ShowAllHeaders},
        {"acvFixedFont", &TViewOptions::FixedFont},
    };
    // The pointer to member lets one handler serve all four options. The check marks start from
    // the view's options here; later each command copies its check back into the option. An action
    // that is missing counts as off.
    for (const auto& [name, member] : options) {
        if (QAction* a = Action(name))
            a->setChecked(r.view.Options.*member);
        Bind(name, [this, n = std::string(name), m = member] {
            const QAction* a = Action(n);
            reading_->view.Options.*m = a && a->isChecked();
            reading_->reader.RedisplayArticle();
        });
    }
    Bind("acvWordWrap", [this] {
        const QAction* a = Action("acvWordWrap");
        memo_->setLineWrapMode(a && a->isChecked() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    });
    Bind("acvROT13", [this] {
        QAction* a = Action("acvROT13");
        if (ArticleViewer()->Rot13Selection()) {
            if (a) // the selection was turned; the option stays as it was
                a->setChecked(!a->isChecked());
            return;
        }
        // Reached only when no selection was turned: the whole article is then shown with the
        // option's new state.
        reading_->view.Options.Rot13 = a && a->isChecked();
        reading_->reader.RedisplayArticle();
    });
    // The loop above has already copied the option to the check mark, so a setting applied this
    // late has to change both.
    if (QAction* a = Action("acvShowallheaders"); a && Settings.ShowAllHeaders) {
        a->setChecked(true);
        r.view.Options.ShowAllHeaders = true;
    }
    if (QAction* a = Action("acvWordWrap"); a && Settings.ViewerWordWrap)
        a->setChecked(true);
    Bind("acaSaveAs", [this] { SaveOrPrint(false); });
    Bind("acaPrint", [this] { SaveOrPrint(true); });
    // Takes the article of the focused row. A thread's row, or no row at all, falls back to the
    // viewed article.
    Bind("acaReConsThread", [this] {
        TArticle* a = ArticleOf(hdrs_->FocusedIndex() >= 0 &&
                                        size_t(hdrs_->FocusedIndex()) < model_->Lists().Rows.size()
                                    ? model_->Lists().Rows[size_t(hdrs_->FocusedIndex())]
                                    : nullptr);
        if (!a)
            a = model_->ViewedArticle();
        if (!a)
            return;
        // Raised before the start, so that ReconstructingThread already answers true to anything
        // that asks while the reader starts. A start that fails takes it back; after a good one it
        // stays until ClearReconstructMark.
        reading_->reconstructMark = true;
        if (!reading_->reader.ReconstructThread(a))
            reading_->reconstructMark = false;
    });
}

namespace {

// A name typed without a folder goes to the home folder, not the program's
// working folder.
std::string InHome(const std::string& Name)
{
    // "/tmp/a.txt" stays as it is, while "a.txt" and "out/a.txt" land below the home folder. An
    // empty name stays empty, so it never turns into the folder itself.
    if (Name.empty() || Name.front() == '/')
        return Name;
    return QDir::homePath().toStdString() + "/" + Name;
}

} // namespace

// Save As appends the raw article to a file; Print writes the viewer's text
// to a PDF file after the question.
void TArticlesWindow::SaveOrPrint(bool Print)
{
    const TArticleView& v = reading_->view;
    // With no raw text loaded there is nothing to save, and Print does not ask either.
    if (v.RawText.TotalSize() == 0)
        return;
    const TArticle* a = model_->ViewedArticle();
    const std::string subject = a ? std::string(a->Subject()) : v.ViewerMime.Headers.Subject;
    // A subject can hold characters that do not belong in a file name, such as a slash, so it is
    // first turned into a single path component. An empty subject becomes "article".
    const std::string base = SafePathComponent(subject.empty() ? "article" : subject, "article", 80);
    if (Print && Boxes().MessageDlg(PrintQuestion(subject), TMsgDlgType::Confirmation, mbYesNo) != mrYes)
        return;
    std::string path = Print ? base + ".pdf" : SaveAsFileName(base);
    // The name made from the subject is only a suggestion; cancelling or clearing it ends the
    // command without a file.
    if (!Boxes().InputQuery(Print ? "Print" : "Save As", "File name:", path) || path.empty())
        return;
    path = InHome(path);
    if (Print) {
        if (!ArticleViewer()->PrintToPdf(QString::fromStdString(path)))
            Boxes().ShowError("Could not write " + path);
        return;
    }
    std::string error;
    if (!AppendRawText(v.RawText, path, error))
        Boxes().ShowError(error);
}

void TArticlesWindow::ReadingMenuInputs(TMenuInputs& In) const
{
    // Before MakeReading has run the inputs keep the values the caller gave them.
    if (!reading_)
        return;
    const TArticleView& v = reading_->view;
    In.HeadersComplete = v.HeadersSeen;
    In.BodyShown = v.BodyShown;
}

bool TArticlesWindow::ViewedRawText(std::string& Text) const
{
    if (!reading_ || !model_->ViewedArticle())
        return false;
    const TArticleView& v = reading_->view;
    // Only an article whose headers and body are both shown and whose text is still held in memory
    // qualifies. On false Text is untouched, and PostingText turns to the store.
    if (!v.HeadersSeen || !v.BodyShown || v.RawText.Spilled() || v.RawText.Bytes().empty())
        return false;
    std::string_view bytes = v.RawText.Bytes();
    // Takes off every trailing NUL, where the posting half's ReadStoredText removes one at most.
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.remove_suffix(1);
    Text = std::string(bytes);
    return true;
}

bool TArticlesWindow::ReadRow(int32_t Row)
{
    const TArticleLists& l = model_->Lists();
    // While the rows are being changed an index may point at the wrong row or at none, so nothing
    // is read then.
    if (rowsChanging_ || Row < 0 || size_t(Row) >= l.Rows.size())
        return false;
    TArticle* a = ArticleOf(l.Rows[size_t(Row)]);
    if (!a)
        return false;
    const bool ok = reading_->reader.GetArticle(a);
    UpdateActions();
    return ok;
}

// Enter on the list reads the focused row's article (Space there queues it;
// in the viewer it pages and moves on at the end).
bool TArticlesWindow::HdrsKeyDown(QKeyEvent* Key)
{
    // Qt marks keys of the numeric pad with a modifier of their own; masking it out lets the pad's
    // Enter work like Return. With any other modifier the key is left for others to handle.
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
    const bool enter = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
    if (!enter || mods != Qt::NoModifier)
        return false;
    const TArticleLists& l = model_->Lists();
    const int32_t row = hdrs_->FocusedIndex();
    if (row < 0 || size_t(row) >= l.Rows.size())
        return false;
    TArticle* a = ArticleOf(l.Rows[size_t(row)]);
    // The row is in range, so no article here means a thread, and the result of AsThread is used
    // without a test.
    if (!a) {
        // A thread's row: Enter opens or closes it.
        if (AsThread(l.Rows[size_t(row)])->Expanded)
            model_->Lists().CollapseThread(row);
        else
            model_->Lists().ExpandThread(row, true);
        UpdateActions();
        return true;
    }
    // The key counts as handled even when the read fails.
    ReadRow(row);
    return true;
}

// Gathers the state of the window into a context, lets PlanGoto decide, and then carries out the
// plan. The decision is kept apart from the widgets: nothing below chooses a target on its own.
void TArticlesWindow::Goto(TGotoAction What)
{
    if (rowsChanging_)
        return;
    if (What == TGotoAction::Back || What == TGotoAction::Forward) {
        // Back and Forward are left to the history and need no plan; a step it cannot make ends in
        // a beep.
        if (!(What == TGotoAction::Back ? reading_->history.Back() : reading_->history.Forward()))
            Boxes().Beep(TBeep::Default);
        return;
    }
    const TArticleLists& l = model_->Lists();
    TGotoContext ctx;
    ctx.Fetching = model_->Fetching();
    // An editable combo box gives the keyboard focus to its line edit, so both are asked. When
    // neither the filter nor the viewer has it, the list is assumed.
    ctx.Focus = coFilter_ && (coFilter_->hasFocus() || (coFilter_->lineEdit() && coFilter_->lineEdit()->hasFocus()))
                    ? TGotoContext::Filter
                : viewer_ && viewer_->hasFocus() ? TGotoContext::Viewer
                                                 : TGotoContext::List;
    ctx.ListShown = ListPaneShown();
    ctx.ViewerShown = ViewerPaneShown();
    // Full screen here means that one of the two panes is hidden.
    ctx.FullScreen = !ctx.ListShown || !ctx.ViewerShown;
    ctx.SwitchViewAtThreadEnd = Settings.SwitchViewAtThreadEnd;
    const QAction* still = Action("acvMoveWithoutReading");
    ctx.ScrollLock = ScrollLockToggled() || (still && still->isChecked());
    ctx.FocusedRow = hdrs_->FocusedIndex();
    ctx.Viewed = model_->ViewedArticle();
    // Set by GotoArticle just for the length of its call; commands from the user find it false.
    ctx.NothingToFind = gotoNothing_;
    const TNavigator nav(l.TopLevel, l.Rows);
    const TGotoPlan plan = PlanGoto(nav, l.Rows, What, ctx);
    if (plan.FocusFirst == TGotoContext::List && ctx.ListShown)
        hdrs_->setFocus();
    else if (plan.FocusFirst == TGotoContext::Viewer && ctx.ViewerShown)
        viewer_->setFocus();
    if (plan.ShowActive)
        ScrollToArt(model_->ViewedArticle());
    if (plan.SwitchView)
        acvSwitchViewExecute();
    // Collapsing may renumber the rows, so it comes before the scroll and the focus steps.
    if (plan.CheckAutoCollapse)
        CheckAutoCollapse(plan.CollapseNode);
    if (plan.ScrollToFound)
        ScrollToArt(plan.Found);
    // The row is read from the node only now, after the steps that can move it. A negative one
    // means the node has no row on display.
    if (plan.FocusNode && plan.FocusNode->Row >= 0)
        FocusRow(plan.FocusNode->Row);
    if (plan.Read && plan.Found)
        reading_->reader.GetArticle(plan.Found);
    if (plan.Beep)
        Boxes().Beep(TBeep::Default);
    UpdateActions();
}

bool TArticlesWindow::GotoArticle(TGotoKind Kind)
{
    if (rowsChanging_)
        return false;
    // Every kind but the two score ones is treated as NextNew.
    const TGotoAction action = Kind == TGotoKind::NextHiScore ? TGotoAction::NextHiScore
                               : Kind == TGotoKind::NextScore ? TGotoAction::NextScore
                                                              : TGotoAction::NextNew;
    const TArticle* before = model_->ViewedArticle();
    const int32_t row = hdrs_->FocusedIndex();
    // Worked out before the call and lowered right after it, so that it holds for this one Goto.
    gotoNothing_ = model_->Lists().GotoFindsNothing(Kind);
    Goto(action);
    gotoNothing_ = false;
    // Success is judged by the effect: another article is viewed or another row has the focus. The
    // old pointer is only compared and never followed, since its record may be gone.
    return model_->ViewedArticle() != before || hdrs_->FocusedIndex() != row;
}

void TArticlesWindow::OpenLink(const TLink& Link)
{
    switch (Link.Kind) {
    case TLinkKind::None: return;
    case TLinkKind::Url: ShellOpen(Link.Link); return;
    case TLinkKind::NewsUrl:
        if (OnNewsUrl)
            OnNewsUrl(Link.Link);
        return;
    case TLinkKind::MessageId: {
        std::string id = Link.Link;
        // A newsgroup window looks the article up by its id, angle brackets included. A folder
        // window turns to the archive search on the web, which gets the bare id.
        if (model_->IsNewsgroup()) {
            reading_->reader.GetArtByMsgID(id);
            return;
        }
        // The size test keeps size() - 2 from wrapping around on a short id. "<1@x>" has five
        // characters, so three are taken from index 1: "1@x".
        if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
            id = id.substr(1, id.size() - 2);
        const std::string url = ArchiveSearchUrl(Settings.DejaQuery, id);
        if (!url.empty())
            ShellOpen(url);
        return;
    }
    case TLinkKind::Attachment: {
        TMime& mime = reading_->view.ViewerMime;
        // Part is checked against the article in the view now, as the link carries just an index
        // and not the part itself.
        if (Link.Part < 0 || size_t(Link.Part) >= mime.Parts.size())
            return;
        TAttachment part;
        mime.GetPart(Link.Part, part);
        if (part.IsFile) {
            // A saved file opens through the launch policy: known safe types
            // open, others ask, programs and scripts warn first.
            const TLaunch how = LaunchPolicy(part.Name, Settings.LaunchTypes);
            if (how == TLaunch::Open ||
                Boxes().MessageDlg(how == TLaunch::Warn ? part.Name + " may be a program. Open it anyway?"
                                                        : "Open " + part.Name + "?",
                                   how == TLaunch::Warn ? TMsgDlgType::Warning : TMsgDlgType::Confirmation,
                                   mbYesNo) == mrYes)
                ShellOpen(part.Name);
            return;
        }
        // A part in memory is saved where the user says; nothing opens.
        std::string path = SafeDecodedFileName(part.Name);
        // The name that came with the part is only a suggestion; a cancelled or empty answer saves
        // nothing.
        if (!Boxes().InputQuery("Save Attachment", "File name:", path) || path.empty())
            return;
        path = InHome(path);
        std::string error;
        if (!SaveAttachment(mime, Link.Part, path, error))
            Boxes().ShowError(error);
        return;
    }
    }
}

void TArticlesWindow::FindExecute(bool Again)
{
    TReading& r = *reading_;
    // Works in two rounds: the first gets a pattern, the second searches for it. Find Again
    // without an earlier pattern starts with the first round too.
    if (!Again || r.findText.empty()) {
        std::string text = r.findText;
        // When AskFindPattern is set it answers on the spot and the search goes on below. The
        // dialog does not wait: this call returns, and its OnFind comes back later with the
        // pattern stored and Again true.
        if (AskFindPattern) {
            if (!AskFindPattern(text))
                return;
        } else {
            // Made once and used again afterwards, so OnFind is set a single time and the dialog
            // only gets the last pattern anew.
            if (!r.find) {
                r.find = new TFindDialog(this);
                r.find->OnFind = [this](const std::string& Text) {
                    reading_->findText = Text;
                    FindExecute(true);
                };
            }
            r.find->SetText(text);
            r.find->show();
            r.find->raise();
            return;
        }
        r.findText = text;
    }
    if (const std::string problem = CheckSearchPattern(r.findText); !problem.empty()) {
        if (r.find)
            r.find->ShowProblem(problem);
        else
            Boxes().ShowError(problem);
        return;
    }
    // Compiling can still throw for a pattern that passed the check. It is caught here because
    // exceptions must not travel through Qt's event handling.
    try {
        r.findRe.CompileIfChanged(r.findText);
    } catch (const std::exception& e) {
        if (r.find)
            r.find->ShowProblem(e.what());
        else
            Boxes().ShowError(e.what());
        return;
    }
    bool found = false;
    // The viewer's text is searched if it has the focus or is the only pane on show; otherwise the
    // list is searched, starting from the focused row.
    if (viewer_ == memo_ && (memo_->hasFocus() || !ListPaneShown())) {
        found = ArticleViewer()->FindNext(r.findRe);
    } else {
        int32_t row = -1;
        TArticle* member = nullptr;
        found = FindInRows(model_->Lists().Rows, hdrs_->FocusedIndex(), r.findRe, row, member);
        if (found) {
            // A hit may be an article and not a row; ScrollToArt then goes to it, while a plain
            // row hit is focused by its index.
            if (member)
                ScrollToArt(member);
            else
                FocusRow(row);
        }
    }
    if (!found)
        Boxes().Beep(TBeep::Default);
}

bool TArticlesWindow::StartPatternSearch(std::string_view Header, std::string_view Range, std::string_view Pattern,
                                         bool CaseSensitive, int32_t Score)
{
    const std::string command = XpatFreeCommand(Header, Range, Pattern, CaseSensitive);
    // An empty command means that none could be built. The pattern is checked again only to give a
    // more exact message; if it is sound, the general one is shown.
    if (command.empty()) {
        const std::string problem = CheckSearchPattern(Pattern);
        Boxes().ShowError(problem.empty() ? "The search cannot be sent to the server." : problem);
        return false;
    }
    return reading_->reader.StartXpatSearch(command, Score);
}

void TArticlesWindow::ForgetRecords(const std::unordered_set<const TNode*>* Freed)
{
    model_->RecordsFreeing(Freed);
}

// ---- the model's calls about reading ---------------------------------------------

void TArticlesWindow::StartArticle()
{
    // The view is started anew and drawn at once, before any data of the new article has arrived.
    reading_->view.StartArticle(true, true);
    ArticleViewer()->ShowView(reading_->view);
}

void TArticlesWindow::JobData(TNNTP& Conn)
{
    // The batch's jobs are its own.
    if (Conn.Job == njBatch) {
        BatchJobData(Conn);
        return;
    }
    reading_->reader.JobData(Conn);
}

void TArticlesWindow::ArticleMissing(TNNTPJob Job, int32_t)
{
    std::string id = model_->ViewedRefId();
    // Only a failed read of the viewed article itself marks it gone. When a reference was asked
    // for, the viewed article is not at fault and stays unmarked, and the question names the id
    // that was looked for.
    if (TArticle* a = model_->ViewedArticle(); a && Job != njReference) {
        a->SetFlag(afGone, true);
        RefreshNode(a);
        id = std::string(a->MessageId());
    }
    // The reference never came up, so the history is told to select its current entry again.
    if (Job == njReference)
        reading_->history.Reselect();
    // The question shows the id as it is; only the archive search needs it without the brackets.
    std::string bare = id;
    if (bare.size() >= 2 && bare.front() == '<' && bare.back() == '>')
        bare = bare.substr(1, bare.size() - 2);
    // Asked from the event loop, never inside the socket's handler.
    QTimer::singleShot(0, this, [id, bare] {
        if (Boxes().MessageDlg(TArticleReader::MissingQuestion(id), TMsgDlgType::Confirmation, mbYesNo) !=
            mrYes)
            return;
        // Built after the answer; an empty result opens nothing.
        const std::string url = ArchiveSearchUrl(Settings.DejaQuery, bare);
        if (!url.empty())
            ShellOpen(url);
    });
}

void TArticlesWindow::ReadJobBroken()
{
    reading_->reader.ReadJobBroken();
    UpdateActions();
}

void TArticlesWindow::FetchingDone()
{
    UpdateMenu();
}

void TArticlesWindow::ResumeRead(TNode* Node)
{
    reading_->reader.GetArticle(ArticleOf(Node));
}

void TArticlesWindow::ResumeReference(const std::string& MessageId)
{
    reading_->reader.GetArtByMsgID(MessageId);
}

TArticle* TArticlesWindow::ReconstructTarget()
{
    return reading_->reader.ReconstructTarget();
}

bool TArticlesWindow::ReconstructingThread()
{
    return reading_->reconstructMark;
}

void TArticlesWindow::ClearReconstructMark()
{
    reading_->reconstructMark = false;
}

void TArticlesWindow::ExecutePatternSearch()
{
    // A handler set from outside replaces the dialog and is called at once.
    if (OnPatternSearch) {
        OnPatternSearch();
        return;
    }
    // Asked for from a server reply: the dialog opens from the event loop.
    QTimer::singleShot(0, this, [this] {
        TXPatFormData d;
        // Nothing is sent unless the form was accepted with a pattern in it.
        if (AskXPatSearch(d))
            StartPatternSearch(XPatHeaderName(d.Header), d.Range, d.Pattern, d.CaseSensitive, d.Score);
    });
}
