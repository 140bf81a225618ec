// The articles window's batch: the queue commands (Space, the Q column and
// its drag), the runs (decode, fetch to storage, save, move and copy, send
// and cancel), the Stop button's steps, the gauge click, the transfer
// figures in the caption, and the folder commands a running batch forbids.
#include "articles/ui/ArticlesWindowBatch.h"

#include "articles/AutoResume.h"
#include "articles/CancelMessage.h"
#include "articles/ViewerLinks.h"
#include "articles/ui/ArticlesDialogs.h"
#include "articles/ui/ArticlesWindow.h"
#include "controls/MyListView.h"
#include "controls/Progress.h"
#include "frame/ConnectionPool.h"
#include "frame/FolderList.h"
#include "frame/Profiles.h"
#include "model/CacheBox.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "controls/MyComboBox.h"
#include "net/NNTP.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/Sound.h"
#include "platform/TextCodec.h"
#include "platform/TickCount.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <unordered_set>
#include <strings.h>

namespace {

// An empty path stays empty, since adding a slash would turn it into the root folder. A path such
// as "out" becomes "out/", and "out/" is left as it is, so a file name can be appended directly
// afterwards.
void AddSlash(std::string& Dir)
{
    if (!Dir.empty() && Dir.back() != '/')
        Dir += '/';
}

} // namespace

// ---- the window's side of the batch ------------------------------------------

TArticlesWindowBatch::TArticlesWindowBatch(TArticlesWindow& Window) : w_(Window)
{
    // The timer limits how long the transfer figures stand in the caption: one minute after the
    // last gauge click. It belongs to the window and fires once. BatchEnded stops it earlier when
    // the run ends first.
    StatTimer = new QTimer(&w_);
    StatTimer->setInterval(60000);
    StatTimer->setSingleShot(true);
    QObject::connect(StatTimer, &QTimer::timeout, &w_, [this] {
        Batch.StatsRunning = false;
        w_.RestoreCaption();
    });
}

TArticlesWindowBatch::~TArticlesWindowBatch() = default;

// The sender is made at the first call and kept for later runs. SmtpPort is copied into it only at
// that moment, so it has to be set before the first send. This object is passed twice because it
// serves the sender in two roles.
TOutboxSender& TArticlesWindowBatch::Sender()
{
    if (!sender_) {
        sender_ = std::make_unique<TOutboxSender>(Batch, *this, *this);
        sender_->SmtpPort = SmtpPort;
    }
    return *sender_;
}

// Runs F from the event loop once the current call chain has returned. Steps that stop the batch,
// clear its queue or show a box go this way when the batch itself may still be on the stack.
void TArticlesWindowBatch::PostStep(std::function<void()> F)
{
    // Bound to the window: a step still queued when it goes never runs.
    QTimer::singleShot(0, &w_, std::move(F));
}

// Tells whether a run in this window fetches from a server. ShowProgressClick asks it before it
// turns the transfer figures on, as a run over a folder's local text has no transfer to measure.
bool TArticlesWindowBatch::NetworkWork()
{
    return w_.model_->IsNewsgroup() || w_.model_->FolderKind() == mkQueue;
}

// Asks the model for a connection and hands it to BatchJob once it is ready. A false result from
// GetFreeSocket has two meanings, which are told apart by looking for a slot that already carries
// the batch job.
void TArticlesWindowBatch::StartBatchJob(TArticle& A)
{
    TArticlesWindowModel& m = *w_.model_;
    if (m.GetFreeSocket(njBatch, &A, {}, [this](TNNTP& c) { Batch.BatchJob(c); }))
        return;
    // False also while the connection is being made; a refusal (no server,
    // both connections busy) would leave the run waiting for ever.
    auto batchJob = [](const TNNTP* c) { return c && c->Job == njBatch; };
    if (batchJob(m.Slots().PrimaryConn()) || batchJob(m.Slots().SecondaryConn()))
        return;
    // The run is ended from a posted step because this method is called by the batch, which must
    // not be killed under its own feet. By the time the step runs the batch object may be gone or
    // the run over, hence both tests before KillBatch.
    PostStep([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired() || !Batch.Running())
            return;
        Batch.KillBatch();
        w_.SetStopEnabled(w_.model_->ConnectionHeld());
        Boxes().ShowError("No connection is free for the queue; it was stopped.");
        w_.UpdateMenu();
    });
}

void TArticlesWindowBatch::ReleaseBatchConnection(TNNTP* Conn)
{
    w_.model_->ReleaseSocket(Conn, false, true, false);
}

// An article number means something only within one group on one server. With another server
// chosen, in a folder, or without a known group name, the article has to be asked for by its
// message id, which is the same everywhere.
bool TArticlesWindowBatch::FetchByMessageId()
{
    const TArticlesWindowModel& m = *w_.model_;
    return m.Slots().OverrideIndex() > 0 || !m.IsNewsgroup() || !m.OrigGroup() || m.OrigGroup()->Name.empty();
}

// Reads the stored body from the cache of a newsgroup or from the open folder. A negative
// BodyOffset means that no body is stored. On false Text keeps its old content; on true it may
// still be empty, so callers must go by the result and not by the length.
bool TArticlesWindowBatch::StoredText(const TArticle& A, std::string& Text)
{
    if (A.BodyOffset < 0)
        return false;
    const TGroupState& s = w_.model_->State();
    TMailbox* box = w_.model_->IsNewsgroup() ? static_cast<TMailbox*>(s.CacheBox.get())
                                             : static_cast<TMailbox*>(s.Folder.get());
    if (!box)
        return false;
    TMemoryStream m;
    if (!box->ReadBody(A, m))
        return false;
    std::string_view b = m.Bytes();
    // One closing zero byte is not part of the message: stored bytes "abc" plus a zero give a text
    // of three characters. Only the last byte is looked at, so zeros further inside stay.
    if (!b.empty() && b.back() == '\0')
        b.remove_suffix(1);
    Text.assign(b);
    return true;
}

bool TArticlesWindowBatch::ReadLocalText(TArticle& A, std::string& Text)
{
    return StoredText(A, Text);
}

// For a newsgroup the text is the profile's alias, a colon and the group name: alias "Home" and
// group "comp.lang.c" give "Home:comp.lang.c". The colon stays even when one side is missing. In a
// folder the article's own newsgroups are passed on.
std::string TArticlesWindowBatch::TargetText(const TArticle& A) const
{
    const TArticlesWindowModel& m = *w_.model_;
    if (m.IsNewsgroup()) {
        std::string t = m.Profile() ? m.Profile()->Alias : std::string();
        return t + ":" + (m.OrigGroup() ? m.OrigGroup()->Name : std::string());
    }
    return std::string(A.Newsgroups());
}

bool TArticlesWindowBatch::AppendToTarget(const TFolderInfo& Target, TArticle& A, std::string_view Text)
{
    // One folder object for the run's target: a long move opens it once.
    if (!target_ || targetPath_ != Target.FileName) {
        // The previous folder object goes before targetInfo_ is overwritten, and the new one is
        // built from that member and not from the caller's Target. The file name is the key, so a
        // change of target in between is noticed. BatchEnded drops the object.
        target_.reset();
        targetInfo_ = Target;
        targetPath_ = Target.FileName;
        target_ = std::make_unique<TFolder>(targetInfo_);
    }
    TMemoryStream s;
    s.WriteBuffer(Text);
    return target_->AppendMessage(A, &s, int32_t(Text.size()), TargetText(A));
}

TMailboxKind TArticlesWindowBatch::FolderKind()
{
    return w_.model_->IsNewsgroup() ? TMailboxKind(0) : w_.model_->FolderKind();
}

// Writes a fetched body into the store that StoredText reads from. Dirty is set only after the
// append has succeeded; a failed one returns false and leaves the mark as it was.
bool TArticlesWindowBatch::StoreBody(TArticle& A, std::string_view Text)
{
    const TGroupState& s = w_.model_->State();
    TMailbox* box = w_.model_->IsNewsgroup() ? static_cast<TMailbox*>(s.CacheBox.get())
                                             : static_cast<TMailbox*>(s.Folder.get());
    if (!box)
        return false;
    TMemoryStream m;
    m.WriteBuffer(Text);
    if (!box->AppendBody(A, m, int32_t(Text.size())))
        return false;
    box->Dirty = true;
    return true;
}

void TArticlesWindowBatch::MarkRead(TArticle& A, bool Read)
{
    w_.model_->MarkRead(&A, Read, true);
}

void TArticlesWindowBatch::MarkDeleted(TArticle& A)
{
    w_.model_->MarkDelete(&A, true, true);
}

void TArticlesWindowBatch::RefreshArticle(TArticle& A)
{
    w_.RefreshNode(&A);
}

// The queue position passed in is ignored, as it says nothing about the row an article stands in.
// Nothing is repainted while the rows are being changed, because row numbers do not hold then.
void TArticlesWindowBatch::RefreshQueueFrom(int32_t)
{
    // The queued rows are anywhere in the list.
    if (!w_.rowsChanging_)
        w_.hdrs_->InvalidateRows(0, w_.hdrs_->ItemCount() - 1);
}

// In a queue folder the queue positions are part of what is saved, so a change of the queue must
// mark the folder for writing. In other windows the queue lives in memory and only the menu has to
// follow.
void TArticlesWindowBatch::QueueChanged()
{
    if (w_.model_->FolderKind() == mkQueue && w_.model_->State().Folder)
        w_.model_->State().Folder->Dirty = true;
    w_.UpdateMenu();
}

// Without a positive Max there is no share to draw, so only the text is set and -1 is passed as
// the position.
void TArticlesWindowBatch::ShowGauge(std::string_view Text, int32_t Max, int32_t Position)
{
    if (Max > 0)
        w_.ShowProgressBar(Text, Max, Position);
    else
        w_.SetGauge(Text, -1);
}

// Text is a view whose characters may be gone when the posted step runs, so the step takes its own
// copy.
void TArticlesWindowBatch::ShowError(std::string_view Text)
{
    // Never a box from inside a socket handler.
    QTimer::singleShot(0, &w_, [t = std::string(Text)] { Boxes().ShowError(t); });
}

// Brings the window back to rest after a run of any kind: caption, Stop button and target folder
// first, then the sender, then a reload that had to wait. The timer is stopped before the caption
// is restored, so that no later timeout acts on a finished run.
void TArticlesWindowBatch::BatchEnded(TBatchMode Mode, std::string_view Message)
{
    StatTimer->stop();
    w_.RestoreCaption();
    // A send run makes its sound in SendEnded, and only when it is done; playing it here too would
    // give it twice.
    if (Mode != bmSend && !Settings.FileDoneSound.empty())
        PlaySoundAsync(Settings.FileDoneSound);
    // Stop stays enabled while a connection is still held, for instance by a job other than the
    // batch.
    w_.SetStopEnabled(w_.model_->ConnectionHeld());
    target_.reset();
    targetPath_.clear();
    if (Mode == bmSend && sender_)
        sender_->BatchDone(Message);
    // A composer saved a queued message during the run, when a reload would have freed articles in
    // use. The mark is cleared first so that one reload is made, and the reload is posted because
    // it clears the queue of the batch that is calling here.
    if (w_.reloadAfterRun_) {
        w_.reloadAfterRun_ = false;
        PostStep([w = &w_] { w->ReloadFolder(); });
    }
    w_.UpdateMenu();
}

void TArticlesWindowBatch::PostNextQueued(TArticle& M)
{
    Sender().PostNextQueued(M);
}

bool TArticlesWindowBatch::IsMine(const TArticle& A)
{
    return IsMyAuthor(A.FromName(), A.FromAddress());
}

// The identity of the open group or folder is tried first, then that of the profile. DefaultID
// counts only when the window has no profile at all: with a profile whose identity does not match,
// the answer is false whatever DefaultID holds. The cancel commands rest on this answer.
bool TArticlesWindowBatch::IsMyAuthor(std::string_view Name, std::string_view Address)
{
    if (IsMyIdentity(w_.model_->State().Identity, Name, Address))
        return true;
    const TProfile* p = w_.model_->Profile();
    if (p)
        return IsMyIdentity(p->ID, Name, Address);
    return DefaultID && IsMyIdentity(*DefaultID, Name, Address);
}

std::string TArticlesWindowBatch::CancelGroup()
{
    return w_.model_->OrigGroup() ? w_.model_->OrigGroup()->Name : std::string();
}

void TArticlesWindowBatch::LaunchFile(const std::string& Path)
{
    // Executables and unknown types are asked about first, from the event
    // loop: a decode may end inside a socket handler.
    QTimer::singleShot(0, &w_, [Path] {
        switch (LaunchPolicy(Path, Settings.LaunchTypes)) {
        case TLaunch::Open: break;
        case TLaunch::Ask:
            if (Boxes().MessageDlg("Open " + Path + "?", TMsgDlgType::Confirmation, mbYesNo) != mrYes)
                return;
            break;
        case TLaunch::Warn:
            if (Boxes().MessageDlg(Path + " may be a program or a script. Open it anyway?", TMsgDlgType::Warning,
                                   mbYesNo) != mrYes)
                return;
            break;
        }
        // Reached at once for types that open without a question, and for the other two only after
        // a Yes. Any other answer has already returned above, leaving the file unopened.
        Shell().OpenFile(Path);
    });
}

// Unlike StoredText this reads from the open folder only, not from a newsgroup's cache, and gives
// the bytes as they are stored, with a closing zero byte if there is one.
bool TArticlesWindowBatch::ReadStoredText(TArticle& M, TMemoryStream& Text)
{
    TFolder* f = w_.model_->State().Folder.get();
    return f && M.BodyOffset >= 0 && f->ReadBody(M, Text);
}

void TArticlesWindowBatch::SaveFlags(TArticle& M)
{
    if (TFolder* f = w_.model_->State().Folder.get())
        f->SaveFlags(M);
}

// The second entry of FolderList is taken as the folder for sent messages, so the order of that
// list matters. With fewer than two entries, or an empty second one, nothing is stored and the
// result is false. The folder object lives for this one message.
bool TArticlesWindowBatch::AppendToSent(TArticle& M, std::string_view Text)
{
    if (FolderList.size() < 2 || !FolderList[1].second)
        return false;
    TFolder sent(*FolderList[1].second);
    TMemoryStream s;
    s.WriteBuffer(Text);
    return sent.AppendMessage(M, &s, int32_t(Text.size()), M.Newsgroups());
}

bool TArticlesWindowBatch::HasGaugeText()
{
    return !w_.gauge_->Text().isEmpty();
}

// Undoes what acaSendExecute set up: Stop goes off and the server actions come back, whether or
// not the send was completed. Only a completed send plays the sound and closes the window;
// otherwise it stays open with what is left.
void TArticlesWindowBatch::SendEnded(bool Done)
{
    w_.SetStopEnabled(false);
    w_.EnableServerActions(true);
    if (Done) {
        if (!Settings.FileDoneSound.empty())
            PlaySoundAsync(Settings.FileDoneSound);
        // The sender calls this from a posted step: the batch and the
        // poster, which the window owns, have returned.
        w_.CloseWindow();
    }
    w_.UpdateMenu();
}

TProfile* TArticlesWindowBatch::FindProfile(std::string_view Alias)
{
    // The leading colons pick the global function. Without them the method would call itself
    // without end.
    return ::FindProfile(Alias);
}

// With an empty profile list the window's own profile is used, which may be null, so the result
// has to be tested.
TProfile* TArticlesWindowBatch::FirstProfile()
{
    if (ProfileList.size() == 0)
        return w_.model_->Profile();
    return ProfileList[0].second.get();
}

TNNTP& TArticlesWindowBatch::AcquireNNTP(TProfile& Profile)
{
    TConnectionPool* pool = w_.model_->Pool();
    return pool->AcquireNNTP(Profile, nullptr);
}

// Called for the articles of a Q-Archive while ArchiveTo has set QArchiveTarget; outside that time
// it refuses. An article without a stored body is still added: it goes with a null stream and
// length 0, so an empty body and a missing one stay distinct.
bool TArticlesWindowBatch::StoreInQueueFolder(TArticle& A)
{
    if (!QArchiveTarget)
        return false;
    std::string text;
    const bool hasText = StoredText(A, text);
    TFolder f(*QArchiveTarget);
    TMemoryStream s;
    s.WriteBuffer(text);
    return f.AppendMessage(A, hasText ? &s : nullptr, int32_t(text.size()), TargetText(A));
}

// A newsgroup's article cannot be moved away, so it is marked read once it is in the queue folder.
// A folder's article is marked deleted, which makes the step a move, unless QArchiveCopy asks for
// a copy.
void TArticlesWindowBatch::AfterStored(TArticle& A)
{
    if (w_.model_->IsNewsgroup())
        w_.model_->MarkRead(&A, true, false);
    else if (!QArchiveCopy)
        w_.model_->MarkDelete(&A, true, false);
}

// ---- the window's batch commands ----------------------------------------------

TBatch& TArticlesWindow::Batch()
{
    return batch_->Batch;
}

const TBatch& TArticlesWindow::Batch() const
{
    return batch_->Batch;
}

// Creates the batch object before binding the commands that work through it. The event filter on
// the gauge lets the window see clicks there, which a plain gauge has no command for.
void TArticlesWindow::MakeBatch()
{
    batch_ = std::make_unique<TArticlesWindowBatch>(*this);
    Bind("acaDecode", [this] { acaDecodeExecute(false); });
    Bind("acaFetch", [this] { acaDecodeExecute(true); });
    Bind("acaSend", [this] { acaSendExecute(); });
    Bind("acaCancel", [this] { acaCancelExecute(); });
    Bind("acaArchive", [this] { acaArchiveExecute(false); });
    Bind("acaQArchive", [this] { acaArchiveExecute(true); });
    Bind("acaPurge", [this] { acaPurgeExecute(); });
    Bind("acaCompact", [this] { acaCompactExecute(); });
    Bind("acaDeleteDups", [this] { acaDeleteDupsExecute(); });
    // A folder's reload frees the records the queue points at.
    for (const bool special : {false, true})
        Bind(special ? "acaRefreshEx" : "acaRefresh", [this, special] {
            if (model_->IsNewsgroup())
                model_->acaRefreshExecute(special);
            else
                ReloadFolder();
        });
    gauge_->installEventFilter(this);
}

TBatchRun TArticlesWindow::BatchRun() const
{
    // The states of the menu can be asked for before MakeBatch has run, so a missing batch counts
    // as idle. BatchMenuInputs and BatchActionStates make the same test.
    if (!batch_)
        return TBatchRun::Idle;
    switch (Batch().Mode) {
    case bmDecode: return TBatchRun::Decode;
    case bmSaveEach: return TBatchRun::SaveEach;
    case bmSaveAll: return TBatchRun::SaveAll;
    case bmStore: return TBatchRun::Store;
    case bmTransfer: return TBatchRun::Move;
    case bmCopy: return TBatchRun::Copy;
    case bmSend: return TBatchRun::Send;
    case bmCancel: return TBatchRun::Cancel;
    case bmIdle: break;
    }
    return TBatchRun::Idle;
}

void TArticlesWindow::BatchMenuInputs(TMenuInputs& In) const
{
    if (!batch_)
        return;
    In.Batch = BatchRun();
    In.BatchQueueEmpty = Batch().Queue.empty();
}

// Only takes permissions away: an action that is already disabled is never enabled here. It
// therefore has to run after the general states were set, or those would switch the store commands
// on again during a run.
void TArticlesWindow::BatchActionStates()
{
    if (!batch_)
        return;
    // These free or reload the articles the queue points at.
    const std::pair<const char*, TStoreCommand> store[] = {
        {"acaPurge", TStoreCommand::Purge},
        {"acaCompact", TStoreCommand::Compact},
        {"acaRefresh", TStoreCommand::Refresh},
        {"acaRefreshEx", TStoreCommand::Refresh},
        {"acaDeleteDups", TStoreCommand::DeleteDuplicates},
    };
    for (const auto& [name, command] : store)
        if (QAction* a = Action(name); a && !StoreCommandAllowed(Batch(), command))
            a->setEnabled(false);
    // The earlier state is kept as one of the conditions, so a refusal from the loop above stands.
    // Once duplicates have been looked for, the command stays off until FolderLoaded clears
    // dupsDeleted_.
    if (QAction* a = Action("acaDeleteDups"))
        a->setEnabled(a->isEnabled() && model_->FolderKind() == mkQueue && !model_->Lists().Articles.empty() &&
                      !dupsDeleted_);
}

// Turns the selected row numbers into nodes for the batch. Row numbers outside the list are
// skipped. For each expanded thread it also notes whether rows of its members are selected, since
// the thread's row then no longer stands for all of them.
std::vector<TBatch::TSelectedRow> TArticlesWindow::SelectedQueueRows()
{
    const TArticleLists& l = model_->Lists();
    std::vector<TBatch::TSelectedRow> rows;
    const std::vector<int32_t> selected = SelectedRows();
    // A flag for each row makes the member test below a single lookup, where searching the
    // selection for every member would be slow in a long list.
    std::vector<bool> isSelected(l.Rows.size(), false);
    for (int32_t r : selected)
        if (r >= 0 && size_t(r) < l.Rows.size())
            isSelected[size_t(r)] = true;
    for (int32_t r : selected) {
        if (r < 0 || size_t(r) >= l.Rows.size())
            continue;
        TBatch::TSelectedRow row;
        row.Node = l.Rows[size_t(r)];
        if (const TAThread* t = AsThread(row.Node); t && t->Expanded)
            for (const TArticle* m : t->Articles)
                if (m->Row >= 0 && size_t(m->Row) < isSelected.size() && isSelected[size_t(m->Row)])
                    row.MemberRowsSelected = true;
        rows.push_back(row);
    }
    return rows;
}

void TArticlesWindow::ToggleSelect()
{
    // Rows threaded on the second core are taken first.
    model_->Lists().Settle();
    Batch().ToggleSelected(SelectedQueueRows(), model_->Lists().MultiPartThreading);
    UpdateActions();
}

// A queue that already holds something wins over the selection. The test also keeps the toggle
// from working backwards: with nothing queued it can add articles but not take any out.
void TArticlesWindow::FillQueueFromSelection()
{
    if (Batch().Queue.empty())
        ToggleSelect();
}

std::vector<TArticle*> TArticlesWindow::SelectedArticles()
{
    std::vector<TArticle*> out;
    for (const TBatch::TSelectedRow& r : SelectedQueueRows()) {
        // A selected thread row stands for all its members unless some of them are selected
        // themselves. With an expanded thread in row 4 and members in rows 5 and 6, selecting 4
        // alone gives both members, while selecting 4 and 6 gives only the member in row 6.
        if (const TAThread* t = AsThread(r.Node)) {
            if (!r.MemberRowsSelected)
                out.insert(out.end(), t->Articles.begin(), t->Articles.end());
        } else {
            out.push_back(static_cast<TArticle*>(r.Node));
        }
    }
    return out;
}

// Common start of the decode, store, send and cancel runs; the caller has checked that nothing
// runs and that the queue is filled. Stop is enabled before StartBatch, so that a run which ends
// within that call leaves the button as BatchEnded set it.
void TArticlesWindow::StartBatchRun(TBatchMode Mode)
{
    TBatch& b = Batch();
    b.StateDir = TempDir;
    b.SetMode(Mode);
    SetStopEnabled(true);
    b.StartBatch(true);
    UpdateActions();
}

// With Store the bodies go into the window's own storage, so no folder is needed and the whole
// block about the decode folder is skipped. Cancelling the folder dialog starts nothing, but
// articles queued from the selection stay queued.
void TArticlesWindow::acaDecodeExecute(bool Store)
{
    TBatch& b = Batch();
    if (b.Running())
        return;
    FillQueueFromSelection();
    if (b.Queue.empty())
        return;
    if (!Store) {
        TDecodeDirData d;
        // The configured folder is used, or the data folder when none is set. If the user is not
        // asked, a folder chosen in an earlier run has no effect, because OutDir is looked at only
        // inside the prompt branch.
        d.Dir = Settings.DecodeDir.empty() ? DataDir : Settings.DecodeDir;
        d.Launch = Settings.LaunchAfterDecode;
        // Asked, the last run's folder comes first.
        if (Settings.PromptDecodeDir) {
            if (!b.OutDir.empty())
                d.Dir = b.OutDir;
            if (!dialogs_.RunDecodeDirDialog(d))
                return;
        }
        AddSlash(d.Dir);
        b.OutDir = d.Dir;
        b.LaunchDecoded = d.Launch;
        b.UseSmartDecode = Settings.UseSmartDecode;
    }
    StartBatchRun(Store ? bmStore : bmDecode);
}

// True means that the run was started, not that the articles are saved; the saving goes on
// afterwards. False is returned for a running batch, an empty queue or a file that could not be
// opened, and in each case no mode is set.
bool TArticlesWindow::SaveQueue(const std::string& Path, bool All, bool Append)
{
    model_->Lists().Settle();
    TBatch& b = Batch();
    if (b.Running())
        return false;
    FillQueueFromSelection();
    if (b.Queue.empty())
        return false;
    if (All) {
        if (!b.OpenSaveAllFile(Path, Append))
            return false;
    } else {
        std::string dir = Path;
        AddSlash(dir);
        b.OutDir = dir;
    }
    TBatch& run = b;
    run.StateDir = TempDir;
    run.SetMode(All ? bmSaveAll : bmSaveEach);
    SetStopEnabled(true);
    // A save-all file opened above stays open for the run.
    run.StartBatch(!All);
    UpdateActions();
    return true;
}

void TArticlesWindow::acaSendExecute()
{
    TBatch& b = Batch();
    const TArticleLists& l = model_->Lists();
    if (l.Rows.empty() || b.Running())
        return;
    if (Boxes().MessageDlg("Ready to send messages?", TMsgDlgType::Confirmation, mbYesNoCancel) != mrYes)
        return;
    // Several selected rows are sent as selected. One or none means the whole folder: with 10
    // messages and the focus on one of them all 10 are queued, because a single row is selected
    // merely by moving about. A queue filled earlier is taken as it stands.
    if (b.Queue.empty()) {
        if (hdrs_->SelCount() > 1)
            ToggleSelect();
        else
            b.QueueAll(std::vector<TNode*>(l.TopLevel.begin(), l.TopLevel.end()));
    }
    if (b.Queue.empty())
        return;
    // Called for its side effect: the sender must exist before the run starts, since BatchEnded
    // reports the end only to a sender that is already there. The server actions turned off next
    // come back in SendEnded.
    batch_->Sender();
    EnableServerActions(false);
    StartBatchRun(bmSend);
}

void TArticlesWindow::acaCancelExecute()
{
    TBatch& b = Batch();
    if (b.Mode == bmCancel)
        return;
    // From the viewer, or while a run of another kind goes on: the viewed
    // article by itself.
    if (ViewerFocused() || b.Running()) {
        SingleCancel();
        return;
    }
    // A whole queue is cancelled only from the list itself. With the focus elsewhere, such as in
    // the filter box, the command does nothing.
    if (!hdrs_->hasFocus())
        return;
    FillQueueFromSelection();
    if (b.Queue.empty())
        return;
    // The user's own articles are counted so that the question can tell how many of the queued
    // ones they are. The count only shapes the question; the queue is not reduced by it.
    int32_t own = 0;
    for (const TArticle* a : b.Queue)
        if (batch_->IsMine(*a))
            ++own;
    if (Boxes().MessageDlg(BatchCancelQuestion(own, b.QueueLength()), TMsgDlgType::Confirmation, mbYesNo) != mrYes)
        return;
    StartBatchRun(bmCancel);
}

// Cancels the viewed article without touching the queue or a run in progress, on a job of its own.
// The source is PostingText, which takes the text the viewer shows, else the stored one, else the
// header lines.
void TArticlesWindow::SingleCancel()
{
    TArticle* viewed = model_->ViewedArticle();
    if (!viewed || !model_->IsNewsgroup())
        return;
    bool headersShown = false;
    const TSingleCancel c = SingleCancelOf(PostingText(*viewed, headersShown));
    // Refused before anything is sent.
    if (!batch_->IsMyAuthor(c.FromName, c.FromAddress)) {
        Boxes().ShowError(CancelRefusal(c.Subject));
        return;
    }
    // The connection may be ready much later, when the window is closed or the article record
    // freed. The callback therefore holds a pointer that becomes null with the window, and its own
    // copies of the message and the subject.
    QPointer<TArticlesWindow> self(this);
    const std::string message = BuildCancelMessage(c.Source), subject = c.Subject;
    TArticlesWindowModel& m = *model_;
    if (m.GetFreeSocket(njCancel, viewed, {}, [self, message, subject](TNNTP& Conn) {
            if (self)
                self->StartCancel(Conn, message, subject);
        }))
        return;
    // False also while the connection is being made.
    auto cancelJob = [](const TNNTP* Conn) { return Conn && Conn->Job == njCancel; };
    if (!cancelJob(m.Slots().PrimaryConn()) && !cancelJob(m.Slots().SecondaryConn()))
        Boxes().ShowError("No connection is free for the cancel.");
    UpdateActions();
}

void TArticlesWindow::StartCancel(TNNTP& Conn, const std::string& Message, const std::string& Subject)
{
    SetGauge("Cancelling " + Subject, 0);
    // The message is kept by value, as the lambda outlives this call. It is cut at each CR LF and
    // sent line by line: "A", CR LF, "B" gives the lines "A" and "B". A CR LF at the very end adds
    // no empty line, but a doubled one inside sends the blank line between header and body.
    Conn.OnBeginPost = [Message](TNNTP& c) {
        std::string_view rest = Message;
        while (!rest.empty()) {
            const size_t end = rest.find("\r\n");
            c.SendLine(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        }
    };
    QPointer<TArticlesWindow> self(this);
    Conn.OnEndPost = [self](TNNTP& c) {
        if (!self)
            return;
        // The reply is finished while the connection still belongs to this job; only then is it
        // given back for others to use.
        c.EndReply();
        self->SetGauge({}, 0);
        self->model_->ReleaseSocket(&c, false, true, false);
        self->UpdateActions();
        // Never a box from inside a socket handler.
        QTimer::singleShot(0, self, [] {
            Boxes().MessageDlg("Cancel request sent.", TMsgDlgType::Information, mbOK);
        });
    };
    // If the post cannot be started, OnEndPost has not done the clean-up, so the gauge is cleared
    // and the connection released here. The error text is copied, because the exception is gone
    // when the posted box comes up.
    try {
        Conn.Post();
    } catch (const ENNTPError& e) {
        SetGauge({}, 0);
        model_->ReleaseSocket(&Conn, true, false, false);
        const std::string text = e.Message();
        QTimer::singleShot(0, this, [text] { Boxes().ShowError(text); });
    }
}

// Names are compared without regard to case and the first match wins, with empty entries skipped.
// The returned record belongs to FolderList and must not be deleted by the caller.
const TFolderInfo* TArticlesWindow::FolderNamed(const std::string& Name) const
{
    for (size_t i = 0; i < FolderList.size(); ++i)
        if (FolderList[i].second && strcasecmp(FolderList[i].second->Name.c_str(), Name.c_str()) == 0)
            return FolderList[i].second.get();
    return nullptr;
}

// The folder names come from the properties of the group or folder. An unset name is passed over
// in silence, while a name that no longer exists is reported. Holding Ctrl makes the transfer a
// copy.
void TArticlesWindow::acaArchiveExecute(bool Queue)
{
    const std::string& name = Queue ? model_->Props().Queue : model_->Props().Archive;
    if (name.empty())
        return;
    if (const TFolderInfo* f = FolderNamed(name))
        ArchiveTo(*f, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    else
        Boxes().ShowError("Folder " + name + " not found");
}

// Gathers the facts of the moment into one record and lets ArchiveRoute choose the way. The
// Transfer menu and both archive actions meet here, so a queue folder as target leads to queue
// handling whichever of them was used.
void TArticlesWindow::ArchiveTo(const TFolderInfo& Target, bool Copy)
{
    model_->Lists().Settle();
    TBatch& b = Batch();
    const TFolderInfo* own = model_->FolderInfo();
    TArchiveSituation s;
    s.OwnFolder = !model_->IsNewsgroup() && own && own->FileName == Target.FileName;
    s.TargetIsQueue = Target.Kind == mkQueue;
    s.QArchive = s.TargetIsQueue;
    s.Newsgroup = model_->IsNewsgroup();
    s.InQueueFolder = !s.Newsgroup && model_->FolderKind() == mkQueue;
    s.ViewerFocused = ViewerFocused();
    // The filter box counts as part of the list, and so does every other place except the viewer.
    // ListFocused can thus be false only when the viewer has the focus, and a command from a menu
    // or button still finds a pane to act on.
    s.ListFocused = hdrs_->hasFocus() || coFilter_->hasFocus() ||
                    (coFilter_->lineEdit() && coFilter_->lineEdit()->hasFocus()) || !s.ViewerFocused;
    s.ViewedShown = model_->ViewedArticle() != nullptr;
    s.Mode = b.Mode;
    switch (ArchiveRoute(s)) {
    case TArchiveRoute::Nothing: return;
    case TArchiveRoute::Refused: Boxes().ShowError("You can only Q-Archive to a queue folder"); return;
    case TArchiveRoute::ViewedOnly: {
        TArticle* a = model_->ViewedArticle();
        std::string text;
        // A sent message put back into the outbox must count as unsent again. The flags are
        // cleared before the append, which takes the article as it is then.
        if (model_->FolderKind() == mkSent && Target.Kind == mkOutbox) {
            a->SetFlag(afMailed, false);
            a->SetFlag(afPosted, false);
        }
        // The text the viewer holds, else the stored one.
        const bool stored =
            (ShownRawText(text) || batch_->ReadLocalText(*a, text)) && batch_->AppendToTarget(Target, *a, text);
        if (!stored) {
            SetGauge({}, 0);
            return;
        }
        // The original is marked deleted only after the append has succeeded, so a failed transfer
        // loses nothing. Articles of a newsgroup are left alone.
        if (!model_->IsNewsgroup() && !Copy)
            model_->MarkDelete(a, true, true);
        SetGauge(std::string(Copy ? "1 copied to " : "1 transferred to ") + Target.Name, 0);
        return;
    }
    case TArchiveRoute::QueueRun:
        FillQueueFromSelection();
        if (b.Queue.empty())
            return;
        b.StateDir = TempDir;
        SetStopEnabled(true);
        b.StartTransfer(Target, Copy);
        UpdateActions();
        return;
    case TArchiveRoute::QueueFolder: {
        const bool running = b.Running();
        if (!running)
            FillQueueFromSelection();
        // During a run the queue belongs to that run, so the selection is taken instead and the
        // articles are only copied. Otherwise the queue is used, as a separate list, so that
        // QArchive can take articles out of the queue while it goes through them.
        const std::vector<TArticle*> articles = running ? SelectedArticles() : b.Queue;
        // The target is only lent for the call to QArchive and cleared right after it, since
        // Target belongs to the caller. StoreInQueueFolder and AfterStored read these two fields
        // during the loop.
        batch_->QArchiveTarget = &Target;
        batch_->QArchiveCopy = running || Copy;
        SetGauge("Queuing...", 0);
        QArchive(b, articles, !running, running || Copy, Target.Name, *batch_);
        batch_->QArchiveTarget = nullptr;
        UpdateActions();
        return;
    }
    }
}

// A send run has its own question, whatever keys are held. For other runs Ctrl asks to stop after
// the file and Shift to pause after the part, and Ctrl wins when both are down. These only set
// Pause, which the run acts on later; a plain click stops at once.
void TArticlesWindow::bStopClick()
{
    TBatch& b = Batch();
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    if (b.Mode == bmSend) {
        const int r = Boxes().MessageDlg("Do you want to finish sending current article?\r\n"
                                         "Yes = Wait until finished with this article.\r\n"
                                         "No = Stop immediately.\r\n"
                                         "Cancel = Oops, never mind.",
                                         TMsgDlgType::Warning, mbYesNoCancel);
        if (r == mrYes)
            b.Pause = bpStopAfterFile;
        else if (r == mrNo)
            batch_->Sender().Stop();
        return;
    }
    if (b.Running() && (mods & Qt::ControlModifier)) {
        if (Boxes().MessageDlg("Stop when done with current file?", TMsgDlgType::Confirmation, mbYesNoCancel) ==
            mrYes)
            b.Pause = bpStopAfterFile;
        return;
    }
    if (b.Running() && (mods & Qt::ShiftModifier)) {
        if (Boxes().MessageDlg("Pause when done with current part?", TMsgDlgType::Confirmation, mbYesNoCancel) ==
            mrYes)
            b.Pause = bpRequested;
        return;
    }
    // With a connection held, cutting it is the whole job here, and the lines for a local run are
    // not reached.
    if (model_->ConnectionHeld()) {
        model_->KillConnections();
        return;
    }
    // A local run holds no connection: it ends at once.
    if (b.Running())
        b.KillBatch();
    SetStopEnabled(model_->ConnectionHeld());
    UpdateActions();
}

void TArticlesWindow::ShowProgressClick()
{
    // A click during the countdown plays all its remaining ticks at once. The loop ends as soon as
    // a tick stops the timer, and the limit of kMaxAutoResumeDelay keeps it finite if none does.
    if (reconTimer_->isActive()) {
        // The countdown ends now: the pending jobs start again.
        for (int32_t i = 0; i <= kMaxAutoResumeDelay && reconTimer_->isActive(); ++i)
            model_->ReconTimerTimer();
        return;
    }
    TBatch& b = Batch();
    // Starting the timer again gives the figures a full minute from this click, even if they were
    // already shown.
    if (b.Running() && batch_->NetworkWork()) {
        b.StatsRunning = true;
        batch_->StatTimer->start();
    }
    if (b.CurrentArticle)
        ScrollToArt(b.CurrentArticle);
    if (b.Pause == bpPaused)
        b.ContinuePaused();
}

// Called for each arrival of batch data, and does something only while StatsRunning is set by a
// gauge click. An empty text means there is nothing to show yet, and the caption stays.
void TArticlesWindow::ShowBatchStats()
{
    TBatch& b = Batch();
    if (!b.StatsRunning)
        return;
    if (!batch_->StatTimer->isActive())
        batch_->StatTimer->start();
    const std::string text = b.ShowTransferStats(batch_->Now());
    if (text.empty())
        return;
    // The normal title is kept only at the first change. Saving it each time would store the
    // figures themselves as the title to go back to. RestoreCaption empties the copy, which marks
    // that the caption is the normal one again.
    if (normalCaption_.isEmpty())
        normalCaption_ = windowTitle();
    setWindowTitle(BytesToText(text));
}

void TArticlesWindow::RestoreCaption()
{
    if (normalCaption_.isEmpty())
        return;
    setWindowTitle(normalCaption_);
    normalCaption_.clear();
}

// A pending restart is held both by the connection slots and by the batch. Both are dropped along
// with the timer, so that neither a tick nor a later resume brings the jobs back.
void TArticlesWindow::CancelPendingResume()
{
    model_->Slots().CancelResume();
    Batch().CancelResume();
    StopReconTimer();
}

bool TArticlesWindow::QColumnMouse(QEvent* Event)
{
    const auto type = Event->type();
    // The release comes before the test for background threading, so a drag ends even if the rows
    // are being rebuilt by then. It is used up only if a drag was on; other releases go on to the
    // list.
    if (type == QEvent::MouseButtonRelease) {
        const bool was = qDragging_;
        qDragging_ = false;
        qDragRow_ = -1;
        return was;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove)
        return false;
    // The viewport's every event passes here (paints too): while the rows
    // are rebuilt beside the event loop there is no row to click, and
    // waiting for them would stall the window.
    if (model_->Lists().ThreadingInBackground())
        return false;
    auto* m = static_cast<QMouseEvent*>(Event);
    const QPoint at = m->position().toPoint();
    const int row = hdrs_->rowAt(at.y());
    const TArticleLists& l = model_->Lists();
    if (row < 0 || size_t(row) >= l.Rows.size())
        return false;
    if (type == QEvent::MouseButtonPress) {
        // Only a plain left press in the Q column starts a drag. With Shift or Ctrl held the press
        // is left to the list, which uses those keys for selecting.
        if (m->button() != Qt::LeftButton || hdrs_->columnAt(at.x()) != hcQueue || m->modifiers() != Qt::NoModifier)
            return false;
        // The first row is toggled; the rest of the drag gives every row
        // that row's new state.
        TNode* n = l.Rows[size_t(row)];
        qDragValue_ = !TBatch::IsQueuedNode(n);
        qDragging_ = true;
        qDragRow_ = row;
        Batch().SetQueued(n, qDragValue_, l.MultiPartThreading);
        hdrs_->FocusItem(row);
        UpdateActions();
        return true;
    }
    // While a drag is on, moves within the same row are used up without any work, so that the list
    // does not start selecting. Without a drag the move is passed on.
    if (!qDragging_ || !(m->buttons() & Qt::LeftButton) || row == qDragRow_)
        return qDragging_;
    qDragRow_ = row;
    hdrs_->scrollTo(hdrs_->model()->index(row, 0));
    TNode* n = l.Rows[size_t(row)];
    // Rows that already have the wanted state are left alone. If the press queued row 3, dragging
    // over row 4, already queued, changes nothing, and row 5, not queued, is added.
    if (TBatch::IsQueuedNode(n) != qDragValue_)
        Batch().SetQueued(n, qDragValue_, l.MultiPartThreading);
    UpdateActions();
    return true;
}

void TArticlesWindow::RecordsAboutToBeFreed(const std::vector<TArticle*>& Records)
{
    // Nothing the viewer keeps may point at them.
    const std::unordered_set<const TNode*> freed(Records.begin(), Records.end());
    ForgetRecords(&freed);
}

// The pointers do not own the records and hold only until the next load or deletion. Callers
// collect them anew each time.
std::vector<TArticle*> TArticlesWindow::AllRecords() const
{
    std::vector<TArticle*> records;
    for (const auto& a : model_->Lists().Articles)
        records.push_back(a.get());
    return records;
}

// Has to follow each load of a folder's list, as the queue otherwise stays empty after Clear. The
// new records may hold duplicates again, so that command is allowed once more.
void TArticlesWindow::FolderLoaded()
{
    if (model_->IsNewsgroup())
        return;
    // A queue folder keeps its queue in the index.
    Batch().Rebuild(AllRecords());
    dupsDeleted_ = false;
    UpdateMenu();
}

// The order matters: first the viewer lets go of the records, then the queue, and only then does
// LoadHeaders replace them. The other way round both would point at freed articles. The purge and
// compact commands keep the same order.
void TArticlesWindow::ReloadFolder()
{
    if (!StoreCommandAllowed(Batch(), TStoreCommand::Refresh))
        return;
    RecordsAboutToBeFreed(AllRecords());
    Batch().Clear();
    model_->LoadHeaders(true);
    FolderLoaded();
}

void TArticlesWindow::MakeStoreButtons(QWidget* Bar, QHBoxLayout* Row)
{
    auto make = [&](const char* name, const char* text) {
        auto* b = new QToolButton(Bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setText(QString::fromLatin1(text));
        Row->addWidget(b);
        return b;
    };
    bArchive_ = make("bArchive", "Archive");
    bArchive_->setToolTip(QStringLiteral("Archive (with Shift: Q-Archive)"));
    connect(bArchive_, &QToolButton::clicked, this,
            [this] { bArchiveClick(QApplication::keyboardModifiers()); });

    bStorage_ = make("bStorage", "Storage");
    poStorage_ = new QMenu(bStorage_);
    poStorage_->setObjectName(QStringLiteral("poStorage"));
    auto* saves = new QActionGroup(poStorage_);
    for (const TStorageItem item : {TStorageItem::CompactFile, TStorageItem::SaveNothing,
                                    TStorageItem::SaveHeadersAndArticles, TStorageItem::SaveHeaders}) {
        QAction* a = poStorage_->addAction(BytesToText(StorageItemCaption(item)));
        a->setData(int(item));
        // Compacting is a one-time command and gets no check mark. The other three are choices of
        // which one holds, so they share an action group that keeps a single one checked.
        if (item == TStorageItem::CompactFile) {
            poStorage_->addSeparator();
        } else {
            a->setCheckable(true);
            saves->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, item] { moStorageClick(item); });
    }
    poStorage_->addSeparator();
    // The action must exist by now, so the actions are made before these buttons. It carries no
    // item number, by which poStoragePopup knows to leave it alone.
    if (QAction* dialog = Action("acaStorage"))
        poStorage_->addAction(dialog);
    connect(poStorage_, &QMenu::aboutToShow, this, [this] { poStoragePopup(); });
    bStorage_->setMenu(poStorage_);
    bStorage_->setPopupMode(QToolButton::InstantPopup);

    bPurge_ = make("bPurge", "Purge");
    bPurge_->setToolTip(QStringLiteral("Purge Folder and close it"));
    connect(bPurge_, &QToolButton::clicked, this, [this] { acaPurgeExecute(true); });
}

void TArticlesWindow::StoreButtonStates()
{
    // The three buttons are made together, so testing one is enough to tell whether the states can
    // be set yet.
    if (!bArchive_)
        return;
    using C = TArticlesCommand;
    bArchive_->setVisible(commandState_.IsVisible(C::ArchiveButton));
    bArchive_->setEnabled(commandState_.Runnable(C::ArchiveButton));
    // Disabled with the command it runs (a batch run forbids a purge).
    QAction* purge = Action("acaPurge");
    bPurge_->setVisible(commandState_.IsVisible(C::PurgeButton));
    bPurge_->setEnabled(commandState_.Runnable(C::PurgeButton) && purge && purge->isEnabled());
    bStorage_->setVisible(model_->IsNewsgroup());
    bStorage_->setEnabled(model_->IsNewsgroup() && opened_ && model_->State().CacheBox != nullptr);
    bStorage_->setToolTip(BytesToText(StorageButtonHint(commandState_.Storage)));
}

// The states are brought up to date before the test, because an update may still be waiting in the
// event loop and the action would be judged by old facts. Ctrl is not looked at here;
// acaArchiveExecute reads it for itself.
void TArticlesWindow::bArchiveClick(Qt::KeyboardModifiers Modifiers)
{
    QAction* a = Action(Modifiers & Qt::ShiftModifier ? "acaQArchive" : "acaArchive");
    UpdateActions();
    if (a && a->isEnabled())
        a->trigger();
}

void TArticlesWindow::poStoragePopup()
{
    const TCacheBox* box = model_->State().CacheBox.get();
    // Without a cache the item for headers alone is shown as checked. The marks are set anew at
    // every opening of the menu, which corrects whatever a click did to them.
    const TStorageItem checked = box ? CheckedStorageItem(box->SaveNothing, box->BodiesStored)
                                     : TStorageItem::SaveHeaders;
    for (QAction* a : poStorage_->actions()) {
        if (!a->data().isValid())
            continue;
        const auto item = TStorageItem(a->data().toInt());
        if (item == TStorageItem::CompactFile)
            a->setEnabled(box && box->HasDeadSpace);
        else
            a->setChecked(item == checked);
    }
}

void TArticlesWindow::moStorageClick(TStorageItem Item)
{
    if (!model_->IsNewsgroup() || !model_->State().CacheBox)
        return;
    if (Item == TStorageItem::CompactFile)
        model_->CompactCache();
    else
        model_->SetStorage(StorageItemMode(Item));
    UpdateActions();
}

// With CloseAfter, as from the Purge button, the window closes once the emptied folder is loaded.
// Answering anything but Yes leaves the folder and the window as they were.
void TArticlesWindow::acaPurgeExecute(bool CloseAfter)
{
    TFolder* f = model_->State().Folder.get();
    if (model_->IsNewsgroup() || !f || !StoreCommandAllowed(Batch(), TStoreCommand::Purge))
        return;
    if (Boxes().MessageDlg("Are you sure you want to purge this folder?", TMsgDlgType::Confirmation,
                           mbYesNoCancel) != mrYes)
        return;
    RecordsAboutToBeFreed(AllRecords());
    Batch().Clear();
    f->Purge();
    // If the viewer fills the window and the list is hidden, the view is switched back to the
    // list, since the article on show is about to vanish.
    if (QAction* fs = Action("acvFS"); fs && fs->isChecked() && !ListPaneShown())
        acvSwitchViewExecute();
    // Loaded again (empty) before a close, so that no record of the old
    // list is written back.
    model_->LoadHeaders(true);
    FolderLoaded();
    if (CloseAfter)
        CloseWindow();
}

void TArticlesWindow::acaCompactExecute()
{
    TFolder* f = model_->State().Folder.get();
    if (model_->IsNewsgroup() || !f || !StoreCommandAllowed(Batch(), TStoreCommand::Compact))
        return;
    SetGauge("Compacting...", -1);
    // Compacting works on the records in memory, so they are let go only after it has succeeded.
    // On failure the list and the queue stay in use as they are; on success the list is read again
    // from the rewritten folder.
    if (!f->Compact(model_->Lists().Articles)) {
        SetGauge({}, -1);
        Boxes().ShowError("Error while compacting folder");
        return;
    }
    RecordsAboutToBeFreed(AllRecords());
    Batch().Clear();
    model_->LoadHeaders(true);
    FolderLoaded();
    SetGauge({}, -1);
}

void TArticlesWindow::acaDeleteDupsExecute()
{
    TFolder* f = model_->State().Folder.get();
    TArticleLists& l = model_->Lists();
    if (model_->FolderKind() != mkQueue || !f || !StoreCommandAllowed(Batch(), TStoreCommand::DeleteDuplicates))
        return;
    SetGauge("Deleting duplicates...", -1);
    TDuplicateRules rules;
    // The override counts from 1, so 2 means the second entry, ProfileList[1]. With 0, or a number
    // past the end, the default profile gives the preferred server, and without a valid default
    // the preference stays unset.
    const int32_t over = model_->Slots().OverrideIndex();
    if (over > 0 && size_t(over) <= ProfileList.size())
        rules.PreferredServer = ProfileList[size_t(over - 1)].second->Alias;
    else if (DefaultProfile >= 0 && size_t(DefaultProfile) < ProfileList.size())
        rules.PreferredServer = ProfileList[size_t(DefaultProfile)].second->Alias;
    for (size_t i = 0; i < ProfileList.size(); ++i)
        rules.Profiles.push_back(ProfileList[i].second->Alias);
    const TBatch& b = Batch();
    // Queued articles and the one being worked on are reported as busy, since the batch holds
    // pointers to them.
    rules.Busy = [&b](const TArticle& a) { return a.QueuePos >= 0 || &a == b.CurrentArticle; };
    std::vector<TArticle*> articles;
    for (const auto& a : l.Articles)
        articles.push_back(a.get());
    const std::vector<size_t> gone = FindDuplicates(articles, rules);
    // A search without a find also sets the mark: the list would give the same answer until it is
    // loaded again, so the command is switched off.
    if (gone.empty()) {
        SetGauge({}, -1);
        dupsDeleted_ = true;
        return;
    }
    std::vector<TArticle*> freed;
    std::vector<bool> drop(articles.size(), false);
    for (size_t i : gone)
        if (i < drop.size()) {
            drop[i] = true;
            freed.push_back(articles[i]);
        }
    // From here on the order protects the pointers: the viewer and the model let go of the
    // articles, the window is told that the rows are about to change, and the threads are freed
    // before the articles they refer to.
    RecordsAboutToBeFreed(freed);
    if (std::find(freed.begin(), freed.end(), model_->ViewedArticle()) != freed.end())
        model_->SetViewedArticle(nullptr);
    RowsAboutToChange();
    l.FreeThreads();
    // The kept articles move up in their old order. With five articles and numbers 1 and 3
    // dropped, 0, 2 and 4 land in places 0, 1 and 2, and cutting the list to 3 frees what is left
    // over.
    size_t k = 0;
    for (size_t i = 0; i < l.Articles.size(); ++i)
        if (!drop[i])
            l.Articles[k++] = std::move(l.Articles[i]);
    l.Articles.resize(k);
    l.ThreadArticles(false, l.Threaded, false, fkNone);
    RowsChanged();
    SetItemCount(int32_t(l.Rows.size()), true);
    f->Dirty = true;
    // The bodies of the dropped articles are still in the folder file, and only a later compaction
    // gives the space back. Both marks are set before SaveIndex, so they are in place when the
    // index is written.
    f->HasDeadSpace = true;
    SetGauge("Saving headers...", -1);
    f->SaveIndex(l.Articles, true);
    SetGauge({}, -1);
    dupsDeleted_ = true;
    UpdateActions();
}

// ---- the model's batch calls ----------------------------------------------------

const TArticle* TArticlesWindow::BatchCurrentArticle()
{
    // The model may ask before the batch exists; null then means that no article is being worked
    // on.
    return batch_ ? batch_->Batch.CurrentArticle : nullptr;
}

// The caption is brought up to date first, because BatchData may finish the run, and BatchEnded
// must have the last word on the caption.
void TArticlesWindow::BatchJobData(TNNTP& Conn)
{
    ShowBatchStats();
    Batch().BatchData(Conn);
}

void TArticlesWindow::BatchArticleMissing(TNNTP& Conn)
{
    Batch().ArticleMissing(Conn);
}

void TArticlesWindow::BatchBroken(bool KeepMode)
{
    Batch().ConnectionBroken(KeepMode);
    UpdateMenu();
}

// Stop is enabled first, so that a run which ends within Resume is not followed by a button left
// enabled.
void TArticlesWindow::ResumeBatch()
{
    SetStopEnabled(true);
    Batch().Resume();
}
