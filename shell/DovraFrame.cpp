/*
 * Runs the main window: it builds the menu bar, holds the child windows in an MDI area and takes
 * the program from loading its configuration to the exit. Requests for a window go through
 * ShowChild, which brings up a child of the same identity or makes a new one, and the task bar's
 * list of forms then serves as the list of children. Activating a child swaps its menus and keys
 * in and those of the previous child out, with merged_ recording whose are in place. An event
 * filter on the application handles closing children, notes user activity and suppresses tooltips.
 * The stored windows return once the frame is first shown, and the frame accepts a close after the
 * exit sequence has reported Done.
 */
#include "shell/DovraFrame.h"

#include "dialogs/KeyMapModel.h"
#include "dialogs/PlonkEditor.h"
#include "dialogs/SettingsDialog.h"
#include "dialogs/ToolDialogs.h"
#include "dialogs/ui/ArticleDialogs.h"
#include "dialogs/ui/ConfigForm.h"
#include "dialogs/ui/KeysForm.h"
#include "dialogs/ui/PlonkForm.h"
#include "dialogs/ui/SearchForm.h"
#include "frame/ArticlesChild.h"
#include "frame/ConnectionPool.h"
#include "frame/FolderList.h"
#include "frame/FolderRegistry.h"
#include "frame/MainActions.h"
#include "frame/OpenedWindows.h"
#include "frame/Profiles.h"
#include "frame/StartPlan.h"
#include "model/Bag.h"
#include "model/Folder.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "net/LineSock.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/KeyState.h"
#include "platform/KeychainBackend.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/TextCodec.h"
#include "platform/Version.h"
#include "scoring/ScoreEval.h"
#include "scoring/ScoreFile.h"
#include "shell/ActionBinder.h"
#include "shell/ChildForm.h"
#include "shell/ComposerChild.h"
#include "shell/DovraFrameHost.h"
#include "shell/SettingsHost.h"
#include "shell/FolderPicker.h"
#include "shell/Images.h"
#include "shell/PowerOff.h"
#include "shell/TaskBar.h"
#include "articles/ArticleReader.h"
#include "articles/NewsUrl.h"
#include "articles/ui/ArticlesWindow.h"
#include "shell/WindowOpeners.h"
#include "frame/ui/FoldersWindow.h"
#include "frame/ui/GroupsWindow.h"

#include <QScreen>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// The key of the frame's own place in MetricsBag; children are stored under the MetricsKey of
// their identity.
const char* const kMain = "main";

// A maximised or minimised window gives the rectangle it would return to, so its temporary size is
// not stored as the normal one. Where Qt has no such rectangle, the current geometry is taken.
TWindowPlacement PlacementOf(const QWidget& w)
{
    TWindowPlacement p;
    const QRect r = w.isMaximized() || w.isMinimized() ? w.normalGeometry() : w.geometry();
    const QRect g = r.isValid() ? r : w.geometry();
    p.Left = g.x();
    p.Top = g.y();
    // Right and Bottom lie one past the last pixel: x 100 and width 800 give 900, where
    // QRect::right() would give 899. A minimised window gets the same ShowCmd as a normal one, so
    // that state is not kept.
    p.Right = g.x() + g.width();
    p.Bottom = g.y() + g.height();
    p.ShowCmd = w.isMaximized() ? 3 : 1;
    return p;
}

// True means that params can be applied as it stands. No bag, no such key, an unreadable value or
// a width or height that is not positive gives false, and the caller then works out a place of its
// own. After false, params may be partly filled and must not be used.
bool ReadPlacement(const std::string& key, TCreateParams& params, bool allowMax)
{
    if (!MetricsBag || !MetricsBag->Exists(key))
        return false;
    try {
        MetricsBag->ReadPlacement(key, params, allowMax);
    } catch (const std::exception&) {
        return false; // a damaged value: the window keeps its own place
    }
    return params.Width > 0 && params.Height > 0;
}

// The file's modification time in milliseconds, or -1 when it does not exist. AppActivate depends
// on the negative value to tell a missing file from a changed one.
int64_t FileAge(const std::string& path)
{
    const QFileInfo fi(QFile::decodeName(path.c_str()));
    return fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : -1;
}

QString Q(std::string_view s)
{
    return BytesToText(s);
}

} // namespace

// The order of the steps matters: the binder must exist before BuildMenus and BindMainActions look
// up its actions, and the menus, host_ and openers_ before FormCreate loads the configuration,
// which may call back through the host. The stored placement is looked up after that load.
TDovraFrame::TDovraFrame(TConfigEnvironment env) : PowerOff(PowerOffMachine), idle_(NetIdleFlag)
{
    // A real articles window's form offers the commands their calls.
    ArticlesOf = [](TChildForm& c) { return dynamic_cast<IArticlesChild*>(c.Content()); };
    setObjectName(QStringLiteral("TDovraFrame"));
    setWindowTitle(QStringLiteral("Dovra"));
    setWindowIcon(ProgramIcon());
    host_ = std::make_unique<TDovraFrameHost>(*this);
    openers_ = std::make_unique<TFrameOpeners>(*this);
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MdiArea"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    taskBar_ = new TTaskBar(this);
    addToolBar(Qt::BottomToolBarArea, taskBar_);
    // The task bar deals in plain widgets. The cast holds because ShowChild hands it TChildForm
    // objects; a button for another kind of widget would break this and Children().
    connect(taskBar_, &TTaskBar::TaskClicked, this,
            [this](QWidget* form) { TaskClick(static_cast<TChildForm*>(form)); });
    connect(mdi_, &QMdiArea::subWindowActivated, this, &TDovraFrame::SubWindowActivated);
    mainActions_ = std::make_unique<TActionRegistry>(MainActionDefs());
    mainBinder_ = std::make_unique<TActionBinder>(*mainActions_, this);
    shutDownTimer_ = new QTimer(this);
    shutDownTimer_->setInterval(TIdleShutDown::kIntervalMs);
    connect(shutDownTimer_, &QTimer::timeout, this, &TDovraFrame::ShutDownTimerTimer);
    BuildMenus();
    BindMainActions();
    // Set on the application, the filter also sees the events of child windows and dialogs. The
    // destructor removes it first, before the members it uses are gone.
    qApp->installEventFilter(this);
    FormCreate(std::move(env));

    TCreateParams p;
    if (ReadPlacement(kMain, p, true)) {
        // The normal geometry is set before the maximised state, so that leaving that state has a
        // rectangle to return to.
        setGeometry(p.X, p.Y, p.Width, p.Height);
        if (p.Maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        // With no screen the area is an empty QRect, so FirstStartSize has to cope with a width
        // and height of 0.
        const QRect avail = screen() ? screen()->availableGeometry() : QRect();
        const TFrameSize size = FirstStartSize(avail.width(), avail.height());
        resize(size.Width, size.Height);
    }
}

// Takes things down against the direction of their dependence: first the hooks that call into the
// frame, then the children, then the dialogs, and last the profiles' host and the configuration,
// which the others may use until they are gone.
TDovraFrame::~TDovraFrame()
{
    qApp->removeEventFilter(this);
    // The callback holds a pointer to this frame; left in place, the next append to a folder would
    // call into a destroyed object.
    TFolder::OnAppend = nullptr;
    // The children go first: they hold connections and profiles.
    disconnect(mdi_, nullptr, this, nullptr);
    // The activation signal is disconnected by now, so nothing else would clear merged_ when its
    // form is deleted.
    merged_ = nullptr;
    // Children() returns a copy, so the list stays valid during the loop. Deleting a sub-window
    // deletes the form inside it, without the Close event on which CloseCheck and ChildClosing
    // depend.
    for (TChildForm* c : Children())
        delete SubWindowOf(c);
    // Also the windows already closed whose deletion is still posted: none
    // may outlive the openers and the newsrc links they hold.
    delete mdi_;
    mdi_ = nullptr;
    search_.reset();
    keys_.reset();
    plonk_.reset();
    settings_.reset();
    SetProfilesHost(nullptr);
    FreeConfiguration();
}

// The host is in place for the profiles and in env before LoadConfiguration runs, so calls made
// during the load already find it.
void TDovraFrame::FormCreate(TConfigEnvironment env)
{
    Closing = false;
    SetProfilesHost(host_.get());
    env.Host = host_.get();
    // The passwords are read with the profiles, but the store (the session
    // bus) is reached only after the start: nothing logs in before that.
    if (env.SecretBackend) {
        auto deferred = std::make_unique<TDeferredSecretBackend>(std::move(env.SecretBackend));
        // Ownership goes to env on the next line. The plain pointer is kept so that FormShow can
        // start the store, and must not be deleted here.
        secrets_ = deferred.get();
        env.SecretBackend = std::move(deferred);
    }
    LoadConfiguration(std::move(env));
    TFolder::OnAppend = [this](const TFolderInfo& f, const TArticle& rec, int64_t, int64_t, std::string_view) {
        NotifyFolderAppend(f, rec);
    };
}

// ---- menus -------------------------------------------------------------

void TDovraFrame::BuildMenus()
{
    QMenuBar* bar = menuBar();
    mnOpen_ = bar->addMenu(QStringLiteral("&Server"));
    mnOpen_->setObjectName(QStringLiteral("mnOpen"));
    mnFolders_ = bar->addMenu(QStringLiteral("F&older"));
    mnFolders_->setObjectName(QStringLiteral("mnFolders"));
    mnTransfer_ = bar->addMenu(QStringLiteral("&Transfer"));
    mnTransfer_->setObjectName(QStringLiteral("mnTransfer"));
    mnSpecial_ = bar->addMenu(QStringLiteral("S&pecial"));
    mnSpecial_->setObjectName(QStringLiteral("mnSpecial"));
    mnWindow_ = bar->addMenu(QStringLiteral("&Window"));
    mnWindow_->setObjectName(QStringLiteral("mnWindow"));
    mnHelp_ = bar->addMenu(QStringLiteral("&Help"));
    mnHelp_->setObjectName(QStringLiteral("mnHelp"));

    // Filled for the first time here, from whatever ProfileList holds; code that changes the list
    // has to call it again.
    UpdateServerMenu();

    // Both menus share one layout: Outbox at position 0, Sent at 1, a separator at 2 and the New
    // submenu at 3. UpdateFolders and mnTransferShow address the items by these positions and take
    // those from 4 on as the registry's entries, so an item added here means changing both.
    for (int transfer = 0; transfer < 2; ++transfer) {
        QMenu* m = transfer ? mnTransfer_ : mnFolders_;
        const char* pre = transfer ? "-> " : "";
        for (int i = 0; i < 2; ++i) {
            QAction* a = m->addAction(Q(std::string(pre) + (i == 0 ? "&Outbox" : "&Sent")));
            a->setIcon(ListIcon(i == 0 ? liOutbox : liFolder));
            // The loop index is passed on as a position in FolderList, so the registry must keep
            // the outbox first and the sent folder second.
            connect(a, &QAction::triggered, this, [this, i, transfer] {
                if (transfer)
                    miTransferClick(i);
                else
                    miFolderClick(i);
            });
        }
        m->addSeparator();
        QMenu* sub = m->addMenu(QStringLiteral("&New"));
        for (int q = 0; q < 2; ++q) {
            QAction* a = sub->addAction(q ? QStringLiteral("&Queue") : QStringLiteral("&Archive"));
            a->setObjectName(q ? QStringLiteral("miNewQueue") : QStringLiteral("miNewArchive"));
            connect(a, &QAction::triggered, this, [this, q, transfer] {
                // On success the last entry of FolderList is taken to be the folder just made. The
                // Folder menu opens it, while the Transfer menu sends the active window's
                // selection to it.
                if (!NewFolder(q != 0, {}))
                    return;
                if (!transfer)
                    OpenFolderWindow(*FolderList.back().second, true);
                else
                    miTransferClick(int(FolderList.size()) - 1);
            });
        }
    }
    // The states depend on the active child and its selection, so they are worked out each time
    // the menu opens and not kept up to date in between.
    connect(mnTransfer_, &QMenu::aboutToShow, this, &TDovraFrame::mnTransferShow);

    const TActionBinder& b = *mainBinder_;
    // The menu shows the binder's own actions, not copies, so a check mark or key changed
    // elsewhere appears here as well.
    auto add = [&](const char* name) { mnSpecial_->addAction(b.Find(name)); };
    add("acmEnableScoring");
    add("acmEditScore");
    add("acmReloadScore");
    add("acmRescore");
    QAction* dump = mnSpecial_->addAction(QStringLiteral("Dump Score Debug Info"));
    dump->setObjectName(QStringLiteral("miSDebug"));
    connect(dump, &QAction::triggered, this, &TDovraFrame::miSDebugClick);
    add("acmHardKill");
    add("acmViewPlonk");
    mnSpecial_->addSeparator();
    miAutoresume_ = mnSpecial_->addAction(QStringLiteral("Auto resume"));
    miAutoresume_->setObjectName(QStringLiteral("miAutoresume"));
    miAutoresume_->setCheckable(true);
    connect(miAutoresume_, &QAction::triggered, this, [this] { miShutDownClick(true); });
    miShutDown_ = mnSpecial_->addAction(QStringLiteral("Shutdown on Idle"));
    miShutDown_->setObjectName(QStringLiteral("miShutDown"));
    miShutDown_->setCheckable(true);
    connect(miShutDown_, &QAction::triggered, this, [this] { miShutDownClick(false); });
    mnSpecial_->addSeparator();
    add("acmSaveNewsrc");
    add("acmExportNewsRC");
    add("acmIgnoreChanges");
    mnSpecial_->addSeparator();
    add("acmFind");
    add("acmDeja");
    mnSpecial_->addSeparator();
    add("acmKeys");
    add("acmTestRegex");
    add("acmConfig");
    b.Find("acmConfig")->setText(QStringLiteral("&Setup Dovra"));

    // The list of children and the check mark change without telling the menu, so it is rebuilt
    // whenever it is about to show.
    connect(mnWindow_, &QMenu::aboutToShow, this, &TDovraFrame::UpdateWindowMenu);
    UpdateWindowMenu();

    connect(mnHelp_->addAction(QStringLiteral("&Manual")), &QAction::triggered, this, &TDovraFrame::miManualClick);
    connect(mnHelp_->addAction(QStringLiteral("A&bout Dovra")), &QAction::triggered, this,
            &TDovraFrame::miAboutClick);
}

// Gives the frame's actions their handlers. The three toggles merely beep: their check mark is the
// setting itself, read when needed through EnableScoringChecked, HardKillChecked and
// IgnoreNewsrcChanges.
void TDovraFrame::BindMainActions()
{
    TActionBinder& b = *mainBinder_;
    for (const char* toggle : {"acmEnableScoring", "acmHardKill", "acmIgnoreChanges"})
        b.Bind(toggle, [] { Boxes().Beep(TBeep::Default); });
    b.Find("acmEnableScoring")->setChecked(true);
    b.Find("acmTabs")->setChecked(true);
    // The check mark has already changed when the handler runs, so the new state is read here and
    // not flipped again.
    b.Bind("acmTabs", [this] { taskBar_->setVisible(mainBinder_->Find("acmTabs")->isChecked()); });
    b.Bind("acmFolders", [this] { OpenFoldersWindow(); });
    b.Bind("acmEditScore", [this] { acmEditScoreExecute(); });
    b.Bind("acmReloadScore", [this] { acmReloadScoreExecute(true); });
    b.Bind("acmRescore", [this] { acmRescoreExecute(); });
    b.Bind("acmViewPlonk", [this] { acmViewPlonkExecute(); });
    b.Bind("acmFind", [this] { acmFindExecute(); });
    b.Bind("acmSaveNewsrc", [this] { acmSaveNewsrcExecute(false); });
    b.Bind("acmExportNewsRC", [this] { acmSaveNewsrcExecute(true); });
    b.Bind("acmDeja", [] { ShellOpen(Settings.DejaPage); });
    b.Bind("acmKeys", [this] { acmKeysExecute(); });
    b.Bind("acmConfig", [this] { acmConfigExecute(); });
    b.Bind("acmTestRegex", [this] { ShowRegexTester(this); });
}

// The handlers capture positions in ProfileList, counted from 1, so the menu must be rebuilt after
// a profile is added, removed or moved; otherwise an item would open the wrong server. Shift is
// read at the click, not when the menu is built.
void TDovraFrame::UpdateServerMenu()
{
    mnOpen_->clear();
    QAction* n = mnOpen_->addAction(QStringLiteral("&New..."));
    n->setObjectName(QStringLiteral("miNewServer"));
    connect(n, &QAction::triggered, this, &TDovraFrame::miNewServerClick);
    for (size_t i = 0; i < ProfileList.size(); ++i) {
        QAction* a = mnOpen_->addAction(ListIcon(liServer), Q(ProfileList[i].first));
        const int position = int(i) + 1;
        connect(a, &QAction::triggered, this, [this, position] { miServerClick(position, ShiftDown()); });
    }
}

// A server counts as open while a groups child with its alias exists, even a minimised one.
bool TDovraFrame::IsServerOpen(const TProfile& Profile) const
{
    return FindChild(TChildIdentity::Groups(Profile.Alias)) != nullptr;
}

// position counts from 1 and the dialog's index from 0: position 2 stands for ProfileList[1] and
// passes 1 to the settings. Positions outside the list are ignored. With Shift the server's
// settings come first, and a result other than mrOk leaves the window unopened.
void TDovraFrame::miServerClick(int position, bool shift)
{
    if (position < 1 || size_t(position) > ProfileList.size())
        return;
    TProfile& p = *ProfileList[size_t(position - 1)].second;
    if (shift && SettingsDialog().Open(TConfigOpenMode::Server, position - 1) != mrOk)
        return;
    OpenGroupsWindow(p);
}

void TDovraFrame::miNewServerClick()
{
    if (!NewProfile(-1, {}))
        return;
    // The dialog writes servers.ini in this mode even when cancelled.
    SettingsDialog().Open(TConfigOpenMode::NewServer);
    UpdateServerMenu();
    // Takes the last profile as the one just made. Shift is passed as false, so the settings just
    // closed do not come up again.
    if (!ProfileList.empty())
        miServerClick(int(ProfileList.size()), false);
}

// Made on first use and then kept until the destructor; an override takes precedence. The host
// comes before the form because the form is built on it.
ISettingsDialog& TDovraFrame::SettingsDialog()
{
    if (settingsOverride_)
        return *settingsOverride_;
    if (!settings_) {
        settingsHost_ = std::make_unique<TSettingsHost>(*this);
        settings_ = std::make_unique<TConfigForm>(*settingsHost_, this);
    }
    return *settings_;
}

void TDovraFrame::acmConfigExecute()
{
    SettingsDialog().Open(TConfigOpenMode::Normal);
}

// Brings the menus, the folders window and the search window in line with FolderList. Menu
// handlers hold positions in that list, so this must follow a change to it. Rewrite also saves the
// registry, which a caller can leave out when the change is already on disk.
void TDovraFrame::UpdateFolders(bool Rewrite)
{
    const auto entries = TFolderRegistry::MenuEntries();
    for (int transfer = 0; transfer < 2; ++transfer) {
        QMenu* m = transfer ? mnTransfer_ : mnFolders_;
        const auto actions = m->actions();
        // Positions 0 to 3 are the fixed items from BuildMenus. removeAction does not delete an
        // action, so that is done separately. actions is a copy, so the index stays right while
        // the menu shrinks: of 7 items, those at 4, 5 and 6 go.
        for (qsizetype i = 4; i < actions.size(); ++i) {
            m->removeAction(actions[i]);
            delete actions[i];
        }
        for (const TFolderMenuEntry& e : entries) {
            QAction* a = m->addAction(Q(transfer ? e.TransferCaption : e.FolderCaption));
            // A negative Registry marks the entry that opens the folder picker. It names no
            // folder, so it must not reach the lookup in FolderList below.
            if (e.Registry < 0) {
                connect(a, &QAction::triggered, this, [this, transfer] { miMoreFoldersClick(transfer != 0); });
                continue;
            }
            a->setIcon(ListIcon(FolderList[size_t(e.Registry)].second->Kind == mkQueue ? liQueue : liFolder));
            const int reg = e.Registry;
            if (transfer)
                connect(a, &QAction::triggered, this, [this, reg] { miTransferClick(reg); });
            else
                connect(a, &QAction::triggered, this, [this, reg] { miFolderClick(reg); });
        }
    }
    if (Rewrite)
        TFolderRegistry::Write();
    if (TFoldersWindow* w = openers_->FoldersWindow())
        w->RefreshList();
    // The search's folder rows follow the registry by position.
    if (ISearchWindow* s = SearchWindowIfMade())
        s->RefreshFolders();
}

bool TDovraFrame::NewFolder(bool IsQueue, std::string_view Name)
{
    if (!TFolderRegistry::NewFolder(IsQueue, Name))
        return false;
    UpdateFolders(false); // the registry wrote folders.ini
    return true;
}

void TDovraFrame::miFolderClick(int registry)
{
    if (registry >= 0 && size_t(registry) < FolderList.size())
        OpenFolderWindow(*FolderList[size_t(registry)].second, true);
}

// Describes the active child for the rules that enable transfers. Without an articles window in
// front the defaults of TTransferSource stand. Shows is null for a newsgroup, and also for a
// folder window whose folder the registry does not find.
TTransferSource TDovraFrame::TransferSource() const
{
    TTransferSource src;
    TChildForm* active = ActiveChild();
    if (active && active->Kind() == TChildKind::Articles) {
        src.IsArticles = true;
        src.CanTransfer = active->CanTransfer();
        src.QueueEnabled = active->QueueEnabled();
        src.ShowsNewsgroup = !active->Identity().IsFolder;
        const int32_t f = active->Identity().IsFolder ? TFolderRegistry::IndexOf(active->Identity().Folder) : -1;
        src.Shows = f >= 0 ? FolderList[size_t(f)].second.get() : nullptr;
    }
    return src;
}

void TDovraFrame::miTransferClick(int registry)
{
    // Ctrl held at the click asks for a copy, otherwise the articles are moved. The same positions
    // serve the fixed items and the registry's entries.
    const bool copy = CtrlDown();
    TChildForm* active = ActiveChild();
    if (active && active->Kind() == TChildKind::Articles && registry >= 0 && size_t(registry) < FolderList.size())
        active->ArchiveTo(*FolderList[size_t(registry)].second, copy);
}

// Works by position on the layout from BuildMenus: st.Entries runs beside the items from position
// 4 on, so Entries[2] sets actions[6]. The second test in the loop keeps the index inside a menu
// shorter than the list of entries.
void TDovraFrame::mnTransferShow()
{
    const TTransferSource src = TransferSource();
    const auto entries = TFolderRegistry::MenuEntries();
    const TTransferStates st = TFolderRegistry::TransferStates(src, entries);
    const auto actions = mnTransfer_->actions();
    actions[0]->setEnabled(st.ToOutbox);
    actions[1]->setEnabled(st.ToSent);
    if (QMenu* sub = actions[3]->menu()) {
        sub->actions()[0]->setEnabled(st.NewArchive);
        sub->actions()[1]->setEnabled(st.NewQueue);
    }
    for (size_t i = 0; i < st.Entries.size() && 4 + qsizetype(i) < actions.size(); ++i)
        actions[4 + qsizetype(i)]->setEnabled(st.Entries[i]);
}

void TDovraFrame::miMoreFoldersClick(bool transfer)
{
    // The key is read before the picker opens, since Ctrl may have been released by the time a
    // folder is chosen.
    const bool copy = CtrlDown();
    const TTransferSource src = TransferSource();
    TFolderPicker picker(transfer ? &src : nullptr, this);
    if (picker.exec() != QDialog::Accepted || picker.Chosen() < 0)
        return;
    const TFolderInfo& chosen = *FolderList[size_t(picker.Chosen())].second;
    // Looked up after the picker has closed, so the articles come from the child that is active
    // then.
    TChildForm* active = ActiveChild();
    if (!transfer)
        OpenFolderWindow(chosen, true);
    else if (active && active->Kind() == TChildKind::Articles)
        active->ArchiveTo(chosen, copy);
}

// A child is matched by the folder's name. Newsgroup windows are passed over by the IsFolder test.
void TDovraFrame::NotifyFolderAppend(const TFolderInfo& Folder, const TArticle& Record)
{
    for (TChildForm* c : Children())
        if (c->Identity().IsFolder && c->Identity().Folder == Folder.Name)
            c->MessageAppended(Record);
}

// ---- children ----------------------------------------------------------

std::vector<TChildForm*> TDovraFrame::Children() const
{
    // The task bar is the record of open children: a form enters it in ShowChild and leaves it in
    // ChildClosing, so a closed window awaiting deletion is not returned. The copy lets callers
    // close windows while they walk the list.
    std::vector<TChildForm*> out;
    for (QWidget* w : taskBar_->Forms())
        out.push_back(static_cast<TChildForm*>(w));
    return out;
}

QMdiSubWindow* TDovraFrame::SubWindowOf(TChildForm* form) const
{
    return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
}

TChildForm* TDovraFrame::ActiveChild() const
{
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    return sub ? qobject_cast<TChildForm*>(sub->widget()) : nullptr;
}

TChildForm* TDovraFrame::FindChild(const TChildIdentity& identity) const
{
    // Front to back, as the windows lie.
    const auto subs = mdi_->subWindowList(QMdiArea::StackingOrder);
    // Qt lists the topmost window last in stacking order, hence the walk from the end.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto* c = qobject_cast<TChildForm*>((*it)->widget()); c && c->Identity().SameWindow(identity))
            return c;
    return nullptr;
}

// Holds back painting where a switch would flicker: with no child yet, or, if Maximised is passed,
// with the active child filling the area. A single flag records the lock, so calls do not nest;
// UnlockRedraw must follow before the next LockRedraw.
void TDovraFrame::LockRedraw(bool Maximised)
{
    QMdiSubWindow* active = mdi_->activeSubWindow();
    RedrawLocked = mdi_->subWindowList().isEmpty() || (Maximised && active && active->isMaximized());
    if (RedrawLocked)
        mdi_->setUpdatesEnabled(false);
}

void TDovraFrame::UnlockRedraw()
{
    if (RedrawLocked)
        mdi_->setUpdatesEnabled(true);
    RedrawLocked = false;
}

// Returns the child with this identity, made if need be. make runs just for a new window, which is
// how callers learn whether there is something to load; an empty make gives a plain TChildForm.
// With activate false, an existing child stays where it lies.
TChildForm* TDovraFrame::ShowChild(const TChildIdentity& identity, bool activate,
                                   const std::function<TChildForm*()>& make)
{
    if (TChildForm* found = FindChild(identity)) {
        if (activate && ActiveChild() != found) {
            LockRedraw(true);
            QMdiSubWindow* sub = SubWindowOf(found);
            if (sub->isMinimized())
                sub->showNormal();
            mdi_->setActiveSubWindow(sub);
            UnlockRedraw();
        }
        return found;
    }
    // Both values are taken before the new window joins the area. alone lets a stored maximised
    // state apply to the first child, and before is the window to return to when the new one
    // should stay behind.
    const bool alone = mdi_->subWindowList().isEmpty();
    QMdiSubWindow* before = mdi_->activeSubWindow();
    LockRedraw(false);
    // Set before make() runs, so the key already names the new window while its form is being
    // built.
    ChildKey = MetricsKey(identity);
    TChildForm* form = make ? make() : new TChildForm(identity, *mainBinder_);
    QMdiSubWindow* sub = mdi_->addSubWindow(form);
    // Closing the sub-window destroys it together with the form, so pointers to either must be
    // dropped in ChildClosing.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    const QString caption = Q(ChildCaption(identity));
    sub->setWindowTitle(caption);
    const QIcon icon = WindowIconOf(WindowIcon(identity));
    sub->setWindowIcon(icon.isNull() ? ListIcon(TaskImage(identity)) : icon);
    TCreateParams p;
    const bool placed = ReadPlacement(ChildKey, p, alone);
    if (placed)
        sub->setGeometry(p.X, p.Y, p.Width, p.Height);
    else {
        // Each new window a step below and right of the one before.
        // Wide enough for the window's own bars where the area allows.
        const int step = 24 * int(mdi_->subWindowList().size() - 1);
        const QSize hint = sub->sizeHint();
        // The new window is already counted, so the first has step 0, the fourth 72, and the
        // eleventh 240, which wraps to 0. The size is four fifths of the area, or more if the hint
        // asks for it and the room right of the step allows: with an area 1000 wide, a hint of 950
        // and step 72, max(320, 800, min(950, 928)) gives 928.
        const int width = std::max({320, mdi_->width() * 4 / 5, std::min(hint.width(), mdi_->width() - step % 240)});
        const int height = std::max({220, mdi_->height() * 4 / 5, std::min(hint.height(), mdi_->height() - step % 240)});
        sub->setGeometry(step % 240, step % 240, width, height);
    }
    // The button is added before the window is shown, because the activation that follows makes
    // SubWindowActivated press it.
    taskBar_->AddTaskButton(form, Q(AbbreviateGroupCaption(ChildCaption(identity))), ListIcon(TaskImage(identity)),
                            caption);
    if (placed && p.Maximized)
        sub->showMaximized();
    else
        sub->show();
    // If no window was active before, the new one comes to the front even with activate false.
    if (activate || !before)
        mdi_->setActiveSubWindow(sub);
    else
        mdi_->setActiveSubWindow(before); // made, but left behind the active one
    UnlockRedraw();
    return form;
}

// made stays null when the server's window was already open, and OpenServer is then not run on it
// again.
void TDovraFrame::OpenGroupsWindow(TProfile& Profile)
{
    TGroupsWindow* made = nullptr;
    ShowChild(TChildIdentity::Groups(Profile.Alias), true,
              [&] { return openers_->MakeGroupsChild(Profile, made); });
    // The server opens once its window shows: it may ask for the group list.
    if (made)
        made->OpenServer(Profile);
}

// With LoadReadArticles set, Mode 0 becomes 5 and 5 becomes 0, while other modes pass unchanged.
// The result counts just for a window made by this call.
void TDovraFrame::OpenGroupWindow(TProfile& Profile, TGrpInfo& Group, uint8_t Mode)
{
    const TChildIdentity identity = TChildIdentity::Newsgroup(Profile.Alias, Group.Name);
    TArticlesWindow* made = nullptr;
    TChildForm* form = ShowChild(identity, true, [&] { return openers_->MakeArticlesChild(identity, made); });
    // Groups open with their read articles: the new-only and reload modes
    // trade places.
    if (Settings.LoadReadArticles && (Mode == 0 || Mode == 5))
        Mode = uint8_t(5 - Mode);
    // A window already open keeps its mode.
    if (!made)
        return;
    form->OpenMode = Mode;
    openers_->OpenNewsgroup(*made, Profile, Group, Mode);
}

void TDovraFrame::OpenFolderWindow(const TFolderInfo& Info, bool Activate)
{
    const TChildIdentity identity = TChildIdentity::FolderWindow(Info.Name, Info.Kind);
    TArticlesWindow* made = nullptr;
    ShowChild(identity, Activate, [&] { return openers_->MakeArticlesChild(identity, made); });
    if (made)
        made->doOpen(Info);
}

void TDovraFrame::OpenFoldersWindow()
{
    ShowChild(TChildIdentity::FoldersWindow(), true, [this] { return openers_->MakeFoldersChild(); });
}

// The caption in the identity uses the same fallback for an empty subject as MakeComposerChild,
// and the two must stay alike. The lambda may hold Request by reference because ShowChild runs it
// before returning.
void TDovraFrame::OpenComposer(const TComposeRequest& Request)
{
    ShowChild(TChildIdentity::Composer(Request.Subject.empty() ? "New message" : Request.Subject), true,
              [&] {
                  return MakeComposerChild(Request, *mainBinder_,
                                           [this] { SettingsDialog().Open(TConfigOpenMode::Identities); });
              });
}

// Brings a child to the front for the task bar, the Window menu and a fetched article. A child
// that is active but minimised or hidden is not skipped, so a click on its button still restores
// it.
void TDovraFrame::TaskClick(TChildForm* form)
{
    QMdiSubWindow* sub = SubWindowOf(form);
    if (!sub || (ActiveChild() == form && sub->isVisible() && !sub->isMinimized()))
        return;
    LockRedraw(true);
    if (sub->isMinimized())
        sub->showNormal();
    mdi_->setActiveSubWindow(sub);
    UnlockRedraw();
}

// Moves the merged menus and keys from the previous child to this one. A signal for the child
// already merged changes nothing. A null sub means that no child is active, and then the old menus
// are just taken out. While restoring_ is set the signals are dropped, and FormShow makes up for
// them with one call.
void TDovraFrame::SubWindowActivated(QMdiSubWindow* sub)
{
    TChildForm* form = sub ? qobject_cast<TChildForm*>(sub->widget()) : nullptr;
    if (form == merged_ || restoring_)
        return;
    if (merged_) {
        merged_->Deactivated();
        for (QMenu* m : merged_->Menus())
            menuBar()->removeAction(m->menuAction());
    }
    merged_ = form;
    if (!form)
        return;
    // Inserting before the Window menu keeps Window and Help at the end of the bar.
    for (QMenu* m : form->Menus())
        menuBar()->insertMenu(mnWindow_->menuAction(), m);
    // Comes after the previous child's Deactivated, since Qt treats a shortcut held by two enabled
    // actions at once as ambiguous and triggers neither.
    form->Activated();
    taskBar_->PressTaskButton(form);
}

// Runs from the event filter while the window still exists. This is the moment to store its place,
// take its menus off the bar and clear merged_; left for later, they would refer to a deleted
// form. Removing the button also takes the form out of Children().
void TDovraFrame::ChildClosing(QMdiSubWindow* sub)
{
    auto* form = qobject_cast<TChildForm*>(sub->widget());
    if (!form)
        return;
    // The last argument passes on the maximised state that SaveOpenedWindows noted at the start of
    // the exit; at other times it is false.
    if (MetricsBag)
        MetricsBag->WritePlacement(MetricsKey(form->Identity()), PlacementOf(*sub), sub->isMaximized(),
                                   Closing && ChildMaximized);
    if (form == merged_) {
        form->Deactivated();
        for (QMenu* m : form->Menus())
            menuBar()->removeAction(m->menuAction());
        merged_ = nullptr;
    }
    taskBar_->RemoveTaskButton(form);
}

// ---- Window and Help menus ---------------------------------------------

void TDovraFrame::UpdateWindowMenu()
{
    // clear() deletes the items the menu made itself. The two actions taken from mainBinder_
    // belong elsewhere, so they survive and can be added again.
    mnWindow_->clear();
    connect(mnWindow_->addAction(QStringLiteral("Tile &Horizontally")), &QAction::triggered, this,
            &TDovraFrame::TileHorizontally);
    connect(mnWindow_->addAction(QStringLiteral("Tile &Vertically")), &QAction::triggered, this,
            &TDovraFrame::TileVertically);
    connect(mnWindow_->addAction(QStringLiteral("&Cascade")), &QAction::triggered, this, &TDovraFrame::Cascade);
    // Minimised children line up at the bottom by themselves.
    mnWindow_->addAction(QStringLiteral("&Arrange Icons"));
    mnWindow_->addAction(mainBinder_->Find("acmTabs"));
    mnWindow_->addAction(mainBinder_->Find("acmFolders"));
    const auto children = Children();
    if (!children.empty())
        mnWindow_->addSeparator();
    TChildForm* active = ActiveChild();
    int n = 0;
    for (TChildForm* c : children) {
        ++n;
        // The first nine children get their digit as the menu key. From the tenth on the caption
        // stands alone, as one digit could not tell 10 from 1.
        const QString text = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(Q(c->Caption())) : Q(c->Caption());
        QAction* a = mnWindow_->addAction(text);
        a->setCheckable(true);
        a->setChecked(c == active);
        connect(a, &QAction::triggered, this, [this, c] { TaskClick(c); });
    }
}

// Shares the area among the children that are not minimised, in task bar order, as rows or as
// columns. Integer division leaves the remainder free at the far edge: three rows in 400 pixels
// are 133 high and leave 1.
void TDovraFrame::Tile(bool rows)
{
    std::vector<QMdiSubWindow*> subs;
    for (TChildForm* c : Children())
        if (QMdiSubWindow* s = SubWindowOf(c); s && !s->isMinimized())
            subs.push_back(s);
    if (subs.empty())
        return;
    const QRect area = mdi_->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        // A maximised window has to return to its normal state first, or the geometry set below
        // would not show.
        subs[size_t(i)]->showNormal();
        if (rows) {
            const int h = area.height() / n;
            subs[size_t(i)]->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            subs[size_t(i)]->setGeometry(i * w, 0, w, area.height());
        }
    }
}

void TDovraFrame::TileHorizontally()
{
    Tile(true);
}

void TDovraFrame::TileVertically()
{
    Tile(false);
}

void TDovraFrame::Cascade()
{
    mdi_->cascadeSubWindows();
}

// Flips the task bar from code, setting the check mark and the visibility together so that the two
// agree.
void TDovraFrame::acmTabsExecute()
{
    QAction* a = mainBinder_->Find("acmTabs");
    a->setChecked(!a->isChecked());
    taskBar_->setVisible(a->isChecked());
}

// Looks beside the program, then in the share directory next to the program's own, then in two
// system directories. If none has the manual, the first path is returned although nothing is
// there, so that miManualClick can name it in its message.
std::string TDovraFrame::ManualPath()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/manual.html");
    if (QFileInfo::exists(beside))
        return TextToBytes(beside);
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/dovra/manual.html");
    if (QFileInfo::exists(installed))
        return TextToBytes(QFileInfo(installed).canonicalFilePath());
    for (const char* dir : {"/usr/local/share/doc/dovra/", "/usr/share/doc/dovra/"})
        if (QFileInfo::exists(QString::fromLatin1(dir) + QStringLiteral("manual.html")))
            return std::string(dir) + "manual.html";
    return TextToBytes(beside);
}

void TDovraFrame::miManualClick()
{
    const std::string path = ManualPath();
    if (!FileExists(path)) {
        ShowError(path + " not found.");
        return;
    }
    ShellOpen(path);
}

void TDovraFrame::miAboutClick()
{
    RunAboutBox(this);
}

// ---- Special menu --------------------------------------------------------

bool TDovraFrame::AutoResumeChecked() const
{
    return miAutoresume_->isChecked();
}

bool TDovraFrame::EnableScoringChecked() const
{
    return mainBinder_->Find("acmEnableScoring")->isChecked();
}

bool TDovraFrame::HardKillChecked() const
{
    return mainBinder_->Find("acmHardKill")->isChecked();
}

bool TDovraFrame::IgnoreNewsrcChanges() const
{
    return mainBinder_->Find("acmIgnoreChanges")->isChecked();
}

// Like the plonk dialog and the search window below, made on first use and kept until the
// destructor, with an override taking precedence.
IKeysDialog& TDovraFrame::KeysDialog()
{
    if (keysOverride_)
        return *keysOverride_;
    if (!keys_)
        keys_ = std::make_unique<TKeysForm>(this);
    return *keys_;
}

IPlonkDialog& TDovraFrame::PlonkDialog()
{
    if (plonkOverride_)
        return *plonkOverride_;
    if (!plonk_)
        plonk_ = std::make_unique<TPlonkForm>(this);
    return *plonk_;
}

ISearchWindow& TDovraFrame::SearchWindow()
{
    if (searchOverride_)
        return *searchOverride_;
    if (!search_)
        search_ = std::make_unique<TSearchForm>(*host_); // a window of its own, no owner
    return *search_;
}

// For callers that merely refresh the window: it gives nullptr where SearchWindow() would create
// one.
ISearchWindow* TDovraFrame::SearchWindowIfMade() const
{
    return searchOverride_ ? searchOverride_ : search_.get();
}

std::vector<IArticlesChild*> TDovraFrame::ArticlesChildren() const
{
    std::vector<IArticlesChild*> out;
    const auto children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->Kind() == TChildKind::Articles && ArticlesOf)
            if (IArticlesChild* a = ArticlesOf(**it))
                out.push_back(a);
    return out;
}

// Edits the frame's keys together with those of the active child, if that is an articles or groups
// window. childBag stays null otherwise, and the later steps use it to tell whether the child's
// section takes part.
void TDovraFrame::acmKeysExecute()
{
    if (!MainKeysBag)
        return;
    TKeyMapModel model;
    TChildForm* active = ActiveChild();
    const TChildKind kind = active ? active->Kind() : TChildKind::Folders;
    TBag* childBag = nullptr;
    if (active && (kind == TChildKind::Articles || kind == TChildKind::Groups)) {
        childBag = kind == TChildKind::Articles ? ArticleKeysBag : GroupKeysBag;
        TActionRegistry& own = active->Actions().Registry();
        // Reads the child's section into its registry first, so the dialog starts from the stored
        // keys and not from what the registry happens to hold.
        if (childBag)
            LoadActionShortCuts(*childBag, own);
        model.AddActions(kind == TChildKind::Articles ? "Articles" : "Groups", own);
    }
    model.AddActions("Main", *mainActions_);
    if (KeysDialog().Execute(model) != mrOk)
        return;
    // The accepted keys go into the bags first; the frame's actions and the active child then take
    // theirs from there, so bags and actions agree before the bags are saved.
    model.Okay(*MainKeysBag, GroupKeysBag, ArticleKeysBag);
    LoadActionShortCuts(*MainKeysBag, *mainActions_);
    // Only the active child holds its keys; the other windows of its kind
    // take theirs from the section when they are activated.
    if (childBag)
        active->Activated();
    try {
        MainKeysBag->Save(false);
        if (childBag)
            childBag->Save(false);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// Without Export each groups child writes through its own SaveNewsrc; with it, the export goes
// straight to the groups model, and children without a real groups window are passed over. A
// failure is shown and the loop goes on, so one bad file does not keep the others from being
// written.
void TDovraFrame::acmSaveNewsrcExecute(bool Export)
{
    // Every articles window commits its read state first, then each groups
    // window writes, both from the last child to the first.
    for (IArticlesChild* a : ArticlesChildren())
        a->SaveReadState();
    const auto children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        TChildForm& c = **it;
        if (c.Kind() != TChildKind::Groups)
            continue;
        if (!Export) {
            if (!c.SaveNewsrc())
                ShowError("The newsrc of " + c.Caption() + " could not be written.");
            continue;
        }
        // The standard export leaves the ordinary newsrc as it is.
        if (auto* w = dynamic_cast<TGroupsWindow*>(c.Content())) {
            try {
                w->Model().Groups().SaveNewsRC(true);
            } catch (const std::exception& e) {
                ShowError(e.what());
            }
        }
    }
}

// A missing score file is created after a question; a refusal or a failed write ends here, before
// an editor is started on a file that does not exist. Without a configured editor the file itself
// is given to ShellOpen.
void TDovraFrame::acmEditScoreExecute()
{
    const std::string& file = Settings.ScoreFileName;
    if (!FileExists(file)) {
        if (Boxes().MessageDlg("No score file found.  Create new?", TMsgDlgType::Confirmation, mbYesNo) != mrYes)
            return;
        try {
            WriteFileAtomic(file, "% score file for Dovra\r\n% read scoring.txt for instruction\r\n");
        } catch (const std::exception& e) {
            ShowError(e.what());
            return;
        }
    }
    if (!Settings.ScoreFileEditor.empty())
        ShellOpen(Settings.ScoreFileEditor, file);
    else
        ShellOpen(file);
}

// Loads the list again and makes the open articles windows choose their sections anew. Just the
// active one has its scores applied again, and that only after a successful load asked for with
// FromMenu; the others keep their scores until a rescore.
void TDovraFrame::acmReloadScoreExecute(bool FromMenu)
{
    const bool loaded = ScoreSectionList && LoadScoreFile(*ScoreSectionList, Settings.ScoreFileName);
    TChildForm* active = ActiveChild();
    IArticlesChild* rescore =
        loaded && FromMenu && active && active->Kind() == TChildKind::Articles && ArticlesOf ? ArticlesOf(*active)
                                                                                             : nullptr;
    // No window keeps a section of the list just discarded; after a failed
    // load the list is empty, so they select nothing.
    for (IArticlesChild* a : ArticlesChildren())
        if (a == rescore)
            a->ReApplyScores();
        else
            a->ReselectScores();
    // Noted after a failed load as well, so AppActivate does not bring up the same unchanged file
    // again.
    ScoreFileAge = FileAge(Settings.ScoreFileName);
    // The score-rule dialog fills itself again from the new list.
    if (loaded)
        MarkAddScoreStale();
}

void TDovraFrame::acmRescoreExecute()
{
    TChildForm* active = ActiveChild();
    if (active && active->Kind() == TChildKind::Articles && ArticlesOf)
        if (IArticlesChild* a = ArticlesOf(*active))
            a->ReApplyScores();
}

void TDovraFrame::miSDebugClick()
{
    if (ScoreSectionList && !DumpScores(DataDir, *ScoreSectionList))
        ShowError("Cannot write " + DataDir + "scores-dump.txt");
}

void TDovraFrame::acmViewPlonkExecute()
{
    if (!PlonkList)
        return;
    TPlonkEditor editor(*PlonkList);
    PlonkDialog().Execute(editor);
    // Written now rather than only at the end, so a crash loses no edit.
    if (PlonkList->Modified())
        PlonkList->Save();
}

void TDovraFrame::acmFindExecute()
{
    SearchWindow().ShowSearch();
}

// Serves both checkable items, whose marks have already changed when it runs. The idle watch
// follows its item's mark, and the timer runs only while the watch is enabled.
void TDovraFrame::miShutDownClick(bool autoResume)
{
    Boxes().Beep(TBeep::Default);
    if (autoResume)
        return; // the item checks itself
    idle_.SetEnabled(miShutDown_->isChecked());
    if (idle_.Enabled())
        shutDownTimer_->start();
    else
        shutDownTimer_->stop();
}

// The timer is stopped and the item unchecked before the exit begins. The exit may show boxes that
// keep the event loop running, and a further tick would then start it again. After a refused exit
// the user has to check the item anew.
void TDovraFrame::ShutDownTimerTimer()
{
    switch (idle_.Tick()) {
    case TIdleTick::Off:
        shutDownTimer_->stop();
        return;
    case TIdleTick::Wait:
        return;
    case TIdleTick::ShutDown:
        shutDownTimer_->stop();
        miShutDown_->setChecked(false);
        RunIdleExit();
        return;
    }
}

// Runs the full exit before the machine is switched off, so windows and settings are saved by
// then. If a child refuses, nothing is switched off and the frame stays.
void TDovraFrame::RunIdleExit()
{
    if (RunExit() != TExitResult::Done)
        return;
    // Set before PowerOff, so that a close of the frame from here on does not run the exit a
    // second time. A refusal takes it back, and a later close then goes through the whole exit
    // again.
    exitDone_ = true;
    if (idle_.Action == TIdleAction::PowerOff) {
        if (std::string refusal = PowerOff(); !refusal.empty()) {
            ShowError(refusal);
            exitDone_ = false;
            return; // the main window stays
        }
    }
    close();
}

// ---- start and exit ----------------------------------------------------

void TDovraFrame::showEvent(QShowEvent* event)
{
    // The frame can be shown more than once, and shown_ limits the start to the first time. The
    // zero timer lets this event finish, so the start's windows and questions come up from the
    // event loop.
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        QTimer::singleShot(0, this, &TDovraFrame::FormShow);
    }
}

// Collects what the start depends on, lets TStartPlan decide and carries out its steps in order.
void TDovraFrame::FormShow()
{
    TStartInput in;
    for (const auto& p : ProfileList)
        in.ProfileAliases.push_back(p.first);
    for (const auto& f : FolderList)
        in.FolderNames.push_back(f.first);
    in.Opened = TOpenedWindows::Read(IniFile(DataDir + "Dovra.ini"));
    in.StartAlias = StartAlias;
    in.StartUrl = StartURL;
    in.DefaultProfile = DefaultProfile;
    // The windows come up in one go: the menus merge and the frame paints
    // once, for the child that ends up in front.
    restoring_ = true;
    setUpdatesEnabled(false);
    for (const TStartStep& s : TStartPlan::Make(in)) {
        switch (s.Kind) {
        case TStartStepKind::NewServer:
            // The first start asks for a server in boxes over the frame,
            // which must paint meanwhile.
            setUpdatesEnabled(true);
            miNewServerClick();
            setUpdatesEnabled(false);
            break;
        case TStartStepKind::OpenServer:
            // Steps count profiles from 0 and miServerClick from 1, hence the added one.
            miServerClick(s.Index + 1, false);
            break;
        case TStartStepKind::OpenFolders:
            OpenFoldersWindow();
            break;
        case TStartStepKind::OpenFolder:
            OpenFolderWindow(*FolderList[size_t(s.Index)].second, true);
            break;
        case TStartStepKind::CheckOutbox: {
            // The outbox stands at position 0 of the registry. Its window opens when its index
            // loads and at least one article is still unsent; a missing file means there is
            // nothing to look at.
            const TFolderInfo& outbox = *FolderList[0].second;
            if (!FileExists(outbox.FileName))
                break;
            TFolder folder(outbox);
            TArticleList list;
            if (folder.LoadIndex(list) &&
                std::any_of(list.begin(), list.end(), [](const auto& a) { return IsUnsent(*a); }))
                OpenFolderWindow(outbox, true);
            break;
        }
        case TStartStepKind::OpenUrl:
            // This merely posts the work, so the URL is handled when control returns to the event
            // loop.
            HandleNewsURL(s.Url);
            break;
        }
    }
    restoring_ = false;
    setUpdatesEnabled(true);
    // Activations during the loop were ignored, so the menus and keys of the child now in front
    // are merged by this call.
    SubWindowActivated(mdi_->activeSubWindow());
    if (secrets_)
        secrets_->StartLater();
}

// The frame comes to the front for every kind of request, and a URL is opened in addition.
void TDovraFrame::HandleRequest(const TStartRequest& Request)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (Request.Kind == TStartKind::Url)
        HandleNewsURL(Request.Url);
}

// Opens what a news URL names. PlanNewsUrl decides, and the parts run in a fixed order: a new
// profile, the server's window, the group, the message. The URL is captured by value because the
// work runs after this call has returned, and with this as the timer's context it is dropped if
// the frame is gone by then.
void TDovraFrame::HandleNewsURL(const std::string& Url)
{
    lastUrl_ = Url;
    // From the event loop: the URL may come in a socket's handler, and
    // a new server asks for its alias.
    QTimer::singleShot(0, this, [this, Url] {
        auto say = [this](const std::string& Text) {
            statusBar()->show();
            statusBar()->showMessage(Q(Text));
        };
        // A URL with a line break does nothing at all.
        const TNewsUrl parsed = Url.find_first_of("\r\n") == std::string::npos ? ParseNewsUrl(Url) : TNewsUrl();
        std::vector<TProfileAddress> servers;
        for (const auto& entry : ProfileList)
            servers.push_back({entry.second->Host, entry.second->Port});
        const TNewsUrlPlan plan = PlanNewsUrl(parsed, servers, DefaultProfile);
        if (plan.Nothing) {
            say("Cannot open " + Url);
            return;
        }
        int32_t index = plan.OpenProfile;
        if (plan.NewProfile) {
            // The port is added only when it is given: port 1119 yields the host followed by
            // ":1119", while 0 leaves the host alone.
            const std::string server = plan.NewPort > 0 ? plan.NewHost + ":" + std::to_string(plan.NewPort) : plan.NewHost;
            const size_t before = ProfileList.size();
            // The size is compared as well because the next lines take the last entry to be the
            // new profile; without growth they would change an older one.
            if (!NewProfile(-1, server) || ProfileList.size() == before)
                return;
            SaveProfiles();
            index = int32_t(ProfileList.size() - 1);
            if (!plan.NewsrcGroup.empty()) {
                // The group is added to a newsrc the alias may already have.
                const std::string& path = ProfileList[size_t(index)].second->NewsRC;
                std::string existing;
                // An existing newsrc that cannot be read stops the work. Going on with an empty
                // text would replace the file with the new group alone.
                if (FileExists(path) && !ReadWholeFile(path, existing)) {
                    ShowError("Could not read " + path);
                    return;
                }
                try {
                    // Written before OpenGroupsWindow below, so that the group is in the file when
                    // the server's window opens.
                    WriteFileAtomic(path, NewsrcWithGroup(existing, plan.NewsrcGroup));
                } catch (const std::exception& e) {
                    ShowError(e.what());
                    return;
                }
            }
            UpdateServerMenu();
        }
        TProfile* profile = index >= 0 && size_t(index) < ProfileList.size() ? ProfileList[size_t(index)].second.get()
                                                                              : nullptr;
        if (profile)
            OpenGroupsWindow(*profile);
        if (!plan.OpenGroup.empty()) {
            // The active child is tried first, which also serves a plan without a profile. If it
            // is not a groups window, the one of the profile is looked up.
            TChildForm* active = ActiveChild();
            auto* groups = active ? qobject_cast<TGroupsWindow*>(active->Content()) : nullptr;
            if (!groups && profile)
                if (TChildForm* f = FindChild(TChildIdentity::Groups(profile->Alias)))
                    groups = qobject_cast<TGroupsWindow*>(f->Content());
            if (groups)
                groups->Model().OpenGroupByName(plan.OpenGroup);
        }
        if (!plan.FetchMessageId.empty()) {
            const TProfile* wanted = plan.FetchInProfile >= 0 && size_t(plan.FetchInProfile) < ProfileList.size()
                                         ? ProfileList[size_t(plan.FetchInProfile)].second.get()
                                         : nullptr;
            std::vector<TChildForm*> children = Children();
            // The active child is put in front so that it is asked first. It then stands in the
            // list twice, which does no harm, as the loop ends at the first window that fits.
            if (TChildForm* active = ActiveChild())
                children.insert(children.begin(), active);
            for (TChildForm* c : children) {
                auto* w = qobject_cast<TArticlesWindow*>(c->Content());
                if (!w || !w->Model().IsNewsgroup() || (wanted && w->Model().Profile() != wanted))
                    continue;
                // The window comes to the front only if it got the article. The search ends at
                // this window either way.
                if (w->Reader().GetArtByMsgID(plan.FetchMessageId))
                    TaskClick(c);
                return;
            }
            say("Open a newsgroup of the server to fetch " + plan.FetchMessageId);
        }
    });
}

// Closing and ChildMaximized are set while the children are still open. The active window changes
// as they close one after another, and ChildClosing reads both values for its placement.
void TDovraFrame::SaveOpenedWindows()
{
    Closing = true;
    QMdiSubWindow* active = mdi_->activeSubWindow();
    ChildMaximized = active && active->isMaximized();
    std::vector<TChildIdentity> order;
    for (TChildForm* c : Children())
        order.push_back(c->Identity());
    IniFile ini(DataDir + "Dovra.ini");
    try {
        TOpenedWindows::Write(ini, TOpenedWindows::Build(order));
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TDovraFrame::ClearClosing()
{
    Closing = false;
}

// The children's places enter the bag in ChildClosing, so a save made before they close would miss
// them.
void TDovraFrame::WriteMetrics()
{
    if (!MetricsBag)
        return;
    MetricsBag->WritePlacement(kMain, PlacementOf(*this), isMaximized(), false);
    try {
        MetricsBag->Save(true);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// Gives the children to the exit sequence in task bar order, with the frame itself supplying the
// steps that save and close. The batch ends after the sequence so that a failed write can be
// shown; it does not change the result.
TExitResult TDovraFrame::RunExit()
{
    std::vector<IExitChild*> kids;
    for (TChildForm* c : Children())
        kids.push_back(c);
    // [Opened] and [Metrics] go to Dovra.ini in one save.
    IniFile ini(DataDir + "Dovra.ini");
    std::optional<IniBatch> batch(std::in_place, ini);
    const TExitResult r = TExitSequence::Run(*this, kids);
    try {
        batch.reset();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    return r;
}

// A result other than Done keeps the frame open. exitDone_ lets the close at the end of
// RunIdleExit pass without a second exit.
void TDovraFrame::closeEvent(QCloseEvent* event)
{
    if (!exitDone_) {
        if (RunExit() != TExitResult::Done) {
            event->ignore();
            return;
        }
        exitDone_ = true;
    }
    event->accept();
}

// Sees events before the objects they are meant for. Returning true ends the delivery, as for a
// suppressed tooltip or a refused close; other events go on to their target.
bool TDovraFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        idle_.NoteActivity();
        break;
    case QEvent::ToolTip:
        if (!Settings.ShowToolTip)
            return true;
        break;
    case QEvent::Close:
        // Limited to the sub-windows of this frame's area. The check comes before ChildClosing
        // because that call already removes the menus and the task button, which a window that
        // stays open still needs.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && sub->mdiArea() == mdi_) {
            // A window that refuses (its newsrc cannot be written) stays.
            if (auto* form = qobject_cast<TChildForm*>(sub->widget()); form && !form->CloseCheck()) {
                event->ignore();
                return true;
            }
            ChildClosing(sub);
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Compares the score file's time with the one noted at the last load. ScoreFileLoadOpt 2 turns the
// check off, 0 reloads without a question and other values ask. Without a noted time, or with the
// file missing now, nothing happens.
void TDovraFrame::AppActivate()
{
    if (Settings.ScoreFileLoadOpt == 2 || ScoreFileAge < 0)
        return;
    const int64_t age = FileAge(Settings.ScoreFileName);
    if (age < 0 || age == ScoreFileAge)
        return;
    if (Settings.ScoreFileLoadOpt == 0) {
        acmReloadScoreExecute();
        return;
    }
    // An answer other than Yes notes the new time, so the question returns only after the file's
    // time has changed again.
    if (Boxes().MessageDlg("Score file may have changed.  Reload?", TMsgDlgType::Confirmation, mbYesNoCancel) == mrYes)
        acmReloadScoreExecute();
    else
        ScoreFileAge = age;
}

void TDovraFrame::AppDeactivate()
{
    // The articles windows hide their hover labels when they stand here.
}
