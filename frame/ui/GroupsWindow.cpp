#include "frame/ui/GroupsWindow.h"

#include "controls/ColorFont.h"
#include "controls/ImageList.h"
#include "controls/MyComboBox.h"
#include "controls/MyListView.h"
#include "controls/PostedClose.h"
#include "frame/ConnectionPool.h"
#include "frame/GroupRows.h"
#include "model/Bag.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/MessageBoxes.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Indexes in the shared list images.
int ImageIndex(TGroupImage Image)
{
    switch (Image) {
    case TGroupImage::Subscribed: return 0;
    case TGroupImage::Unsubscribed: return 1;
    case TGroupImage::New: return 2;
    case TGroupImage::FolderOpen: return 7;
    case TGroupImage::FolderShut: return 8;
    case TGroupImage::None: break;
    }
    return -1;
}
constexpr int kSortUp = 5;
constexpr int kSortDown = 6;

TKeyMods ModsOf(Qt::KeyboardModifiers m)
{
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

// The menu "&Group", in order; "-" a separator.
const char* const kGroupMenu[] = {"acgPost",
                                  "acgFind",
                                  "acgFindAgain",
                                  "acgXPAT",
                                  "acgCopy",
                                  "-",
                                  "acgSubs",
                                  "acgUnSubs",
                                  "acgCatchUp",
                                  "acgClearKeep",
                                  "acgUnCatchUp",
                                  "-",
                                  "acgMsgCount",
                                  "acgAllMsgCount",
                                  "acgListNew",
                                  "acgListAll",
                                  "-",
                                  "acgNewFolder",
                                  "acgReloadDovraRC",
                                  "acgHideEmpty"};
const char* const kPopupItems[] = {"miOpen",   "miReload",   "miOffline", "-",
                                   "miRename", "miEditRead", "miAdd",     "miDel"};

const int kWidths[gcColumnCount] = {300, 80, 80, 200, 80, 80, 120};

} // namespace

QMimeData* GroupsDragData(const std::string& Names)
{
    auto* mime = new QMimeData;
    const QString text = BytesToText(Names);
    mime->setData(QString::fromLatin1(kGroupsDragMimeType), text.toUtf8());
    mime->setText(text);
    return mime;
}

TGroupsWindow::TGroupsWindow(IGroupsWindowOpener& Opener, TConnectionPool& Pool, const TImageList* Images,
                             QWidget* parent)
    : QWidget(parent), images_(Images)
{
    setObjectName(QStringLiteral("GroupsWindow"));
    IGroupsWindowHost& host = *this;
    model_ = std::make_unique<TGroupsWindowModel>(host, Opener, Pool);

    // Actions first: the lists and the bar show them.
    for (const TGroupsAction& a : GroupsActions()) {
        const bool checkable =
            a.Command == TGroupsCommand::HideEmpty || a.Command == TGroupsCommand::ShowFolders;
        defs_.push_back({a.Name, a.Caption, TextToShortCut(a.DefaultKey), checkable});
    }
    registry_ = std::make_unique<TActionRegistry>(defs_);
    for (size_t i = 0; i < defs_.size(); ++i) {
        auto* act = new QAction(BytesToText(defs_[i].Caption), this);
        act->setObjectName(QString::fromLatin1(defs_[i].Name));
        act->setCheckable(defs_[i].Checkable);
        act->setShortcut(QKeySequence(ShortCutToQtKey(registry_->ShortCut(i))));
        act->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(act);
        const TGroupsCommand command = GroupsActions()[i].Command;
        connect(act, &QAction::triggered, this, [this, command] { Run(command); });
        actions_.push_back(act);
    }
    registry_->OnShortCutChanged = [this](size_t i) {
        actions_[i]->setShortcut(QKeySequence(ShortCutToQtKey(registry_->ShortCut(i))));
    };
    Action(TGroupsCommand::ShowFolders)->setChecked(true);
    // The bar's buttons take short names; their hints give the whole caption.
    const std::pair<TGroupsCommand, const char*> shortNames[] = {
        {TGroupsCommand::Post, "Post"},
        {TGroupsCommand::NewFolder, "New Folder"},
        {TGroupsCommand::ReloadFolders, "Reload"},
        {TGroupsCommand::HideEmpty, "Hide Empty"},
        {TGroupsCommand::ShowFolders, "Folders"},
    };
    for (const auto& [command, name] : shortNames) {
        Action(command)->setIconText(QString::fromLatin1(name));
        Action(command)->setToolTip(BytesToText(defs_[size_t(command)].Caption));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pages_ = new QStackedWidget(this);
    grps_ = MakeList(TGroupsTab::Subscribed);
    allGrps_ = MakeList(TGroupsTab::All);
    pages_->addWidget(grps_);
    pages_->addWidget(allGrps_);
    layout->addWidget(pages_, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFixedHeight(24);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(1, 0, 1, 0);
    row->setSpacing(1);
    auto tab = [&](const char* name, const char* caption, TGroupsTab to) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(BytesToText(caption));
        b->setCheckable(true);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, to] {
            if (model_->Tab() != to)
                Run(TGroupsCommand::SwitchTab);
            else
                ShowTab(to);
        });
        row->addWidget(b);
        return b;
    };
    bSubs_ = tab("bSubs", "Subscribed", TGroupsTab::Subscribed);
    bAll_ = tab("bAll", "All", TGroupsTab::All);
    bSubs_->setChecked(true);
    row->addSpacing(4);
    saveNewsrc_ = new QToolButton(bar);
    saveNewsrc_->setAutoRaise(true);
    saveNewsrc_->hide();
    row->addWidget(saveNewsrc_);
    for (TGroupsCommand c : {TGroupsCommand::Post, TGroupsCommand::Subscribe, TGroupsCommand::Unsubscribe})
        row->addWidget(ToolButton(Action(c)));

    pnFilter_ = new QWidget(bar);
    pnFilter_->setObjectName(QStringLiteral("pnFilter"));
    pnFilter_->setAutoFillBackground(true);
    auto* filterRow = new QHBoxLayout(pnFilter_);
    filterRow->setContentsMargins(2, 1, 2, 1);
    filterRow->setSpacing(1);
    cbBegin_ = new QToolButton(pnFilter_);
    cbBegin_->setObjectName(QStringLiteral("cbBegin"));
    cbBegin_->setText(QStringLiteral("["));
    cbBegin_->setCheckable(true);
    cbBegin_->setToolTip(QStringLiteral("Match start of string"));
    coFilter_ = new TMyComboBox(pnFilter_, "Software\\Dovra\\coGrpFilter");
    coFilter_->setObjectName(QStringLiteral("coFilter"));
    coFilter_->setEditable(true);
    coFilter_->setInsertPolicy(QComboBox::NoInsert);
    coFilter_->setMinimumWidth(160);
    coFilter_->setToolTip(QStringLiteral("Enter filter text here"));
    coFilter_->Loaded();
    coFilter_->setEditText(QString());
    auto* clear = new QToolButton(pnFilter_);
    clear->setObjectName(QStringLiteral("pnFilterClear"));
    clear->setText(QStringLiteral("X"));
    clear->setAutoRaise(true);
    clear->setToolTip(QStringLiteral("Click X to remove filter"));
    filterRow->addWidget(cbBegin_);
    filterRow->addWidget(coFilter_, 1);
    filterRow->addWidget(clear);
    row->addWidget(pnFilter_, 1);
    pnFilter_->hide();
    auto filterChanged = [this] {
        if (!showingFilter_)
            model_->FilterChanged(TextToBytes(coFilter_->currentText()), cbBegin_->isChecked());
    };
    connect(coFilter_, &QComboBox::editTextChanged, this, filterChanged);
    connect(cbBegin_, &QToolButton::toggled, this, filterChanged);
    connect(clear, &QToolButton::clicked, this, [this] { model_->ClearFilter(); });
    coFilter_->installEventFilter(this);

    folderTools_ = new QWidget(bar);
    auto* tools = new QHBoxLayout(folderTools_);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(1);
    for (TGroupsCommand c : {TGroupsCommand::NewFolder, TGroupsCommand::ReloadFolders,
                             TGroupsCommand::HideEmpty, TGroupsCommand::ShowFolders})
        tools->addWidget(ToolButton(Action(c)));
    row->addWidget(folderTools_);

    pnStatus_ = new QLabel(bar);
    pnStatus_->setObjectName(QStringLiteral("pnStatus"));
    pnStatus_->setTextFormat(Qt::PlainText);
    pnStatus_->setAutoFillBackground(true);
    pnStatus_->setMinimumWidth(120);
    pnStatus_->setContentsMargins(4, 0, 4, 0);
    QPalette sp = pnStatus_->palette();
    sp.setColor(QPalette::Window, Qt::black);
    sp.setColor(QPalette::WindowText, QColor(0, 255, 0));
    pnStatus_->setPalette(sp);
    row->addWidget(pnStatus_, 1);
    layout->addWidget(bar);

    ApplyListStyle();
    rowsTimer_ = new QTimer(this);
    rowsTimer_->setSingleShot(true);
    connect(rowsTimer_, &QTimer::timeout, this, [this] { FlushAllRows(); });
    updateTimer_ = new QTimer(this);
    connect(updateTimer_, &QTimer::timeout, this, [this] { model_->UpdateTimerTick(); });

    groupMenu_ = new QMenu(QStringLiteral("&Group"));
    groupMenu_->setObjectName(QStringLiteral("Group"));
    for (const char* name : kGroupMenu) {
        if (std::string_view(name) == "-")
            groupMenu_->addSeparator();
        else
            groupMenu_->addAction(actions_[size_t(registry_->Find(name))]);
    }
    connect(groupMenu_, &QMenu::aboutToShow, this, &TGroupsWindow::UpdateActions);
    popup_ = new QMenu(this);
    for (const char* name : kPopupItems) {
        if (std::string_view(name) == "-")
            popup_->addSeparator();
        else
            popup_->addAction(actions_[size_t(registry_->Find(name))]);
    }
    connect(popup_, &QMenu::aboutToShow, this, &TGroupsWindow::UpdateActions);
    UpdateActions();
}

TGroupsWindow::~TGroupsWindow()
{
    updateTimer_->stop();
    delete groupMenu_;
    // The model goes before the lists it tells, and leaves the server's
    // newsrc link first.
    newsrcAttachment_.reset();
    model_.reset();
}

TMyListView* TGroupsWindow::MakeList(TGroupsTab Tab)
{
    auto* list = new TMyListView(pages_);
    list->setObjectName(Tab == TGroupsTab::Subscribed ? QStringLiteral("Grps") : QStringLiteral("AllGrps"));
    list->SaveSettings.RegistryKey = Tab == TGroupsTab::Subscribed ? "Software\\Dovra\\Groups\\Columns"
                                                                   : "Software\\Dovra\\AllGroups\\Columns";
    list->SetOwnerData(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->SetSmallImages(images_);
    list->SetHeaderImages(images_);
    for (int c = 0; c < gcColumnCount; ++c)
        list->AddColumn(BytesToText(GroupColumnCaption(Tab, c)), kWidths[c],
                        c == gcName || c == gcRead || c == gcKeep ? TAlignment::taLeftJustify
                                                                  : TAlignment::taRightJustify);
    list->OnData = [this, Tab](TListItem& item) { RowData(Tab, item); };
    list->OnDataFind = [this](const QString& text, int start) {
        return int(model_->FindRowByPrefix(TextToBytes(text), start, true));
    };
    list->OnDrawItem = [](TMyListView& l, int item, const QRect& rect, TOwnerDrawState state) {
        DrawListViewRow(l, item, rect, state);
    };
    list->SetGridLines(Settings.DrawGrids);
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, Tab](int column) {
        model_->ColumnClicked(Tab, column, ModsOf(QApplication::keyboardModifiers()));
        UpdateActions();
    });
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        model_->OpenFocused(ModsOf(QApplication::keyboardModifiers()));
        UpdateActions();
    });
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    // The actions' states follow the focus and the selection, so that their
    // keys run exactly when the commands may.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { QueueActionUpdate(); });
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { QueueActionUpdate(); });
    if (Tab == TGroupsTab::Subscribed)
        list->viewport()->setAcceptDrops(true);
    return list;
}

void TGroupsWindow::RowData(TGroupsTab Tab, TListItem& Item) const
{
    const TGroupsView& view = model_->View();
    TGroupRow row;
    if (Tab == TGroupsTab::Subscribed) {
        if (Item.Index < 0 || size_t(Item.Index) >= view.SubscribedRows().size())
            return;
        row = view.SubscribedRows()[size_t(Item.Index)];
    } else {
        row.Group = view.GroupAt(TGroupsTab::All, Item.Index);
        if (!row.Group)
            return;
    }
    const bool folders = Tab == TGroupsTab::Subscribed && view.ShowFolders;
    const TGroupCell caption = GroupCell(row, gcName, folders);
    Item.Caption = BytesToText(caption.Text);
    Item.ImageIndex = ImageIndex(caption.Image);
    Item.Indent = caption.Indent;
    Item.SubItems.clear();
    for (int c = 1; c < gcColumnCount; ++c)
        Item.SubItems << BytesToText(GroupCell(row, c, folders).Text);
}

void TGroupsWindow::ApplyListStyle()
{
    if (!DisplayBag)
        return;
    // Both lists look alike; what the settings lack stays as it is.
    for (TMyListView* list : {grps_, allGrps_}) {
        if (DisplayBag->Exists("GroupListColor"))
            list->SetColor(DisplayBag->ReadCardinal("GroupListColor", 0));
        if (DisplayBag->Exists("GroupListFont"))
            ApplyFont(*list, DisplayBag->ReadFont("GroupListFont", {}));
    }
    // The status line keeps its own colours.
    if (DisplayBag->Exists("StatusFont"))
        pnStatus_->setFont(ToQFont(DisplayBag->ReadFont("StatusFont", {})));
}

QToolButton* TGroupsWindow::ToolButton(QAction* Action)
{
    auto* b = new QToolButton(this);
    b->setDefaultAction(Action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Never cut: the status line gives way first.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
}

void TGroupsWindow::SetSaveNewsrcAction(QAction* Save)
{
    saveNewsrc_->setDefaultAction(Save);
    saveNewsrc_->setVisible(Save != nullptr);
}

void TGroupsWindow::OpenServer(TProfile& Profile)
{
    grps_->LoadColumns();
    allGrps_->LoadColumns();
    model_->OpenServer(Profile);
    UpdateActions();
}

bool TGroupsWindow::CloseQuery()
{
    grps_->SaveColumns();
    allGrps_->SaveColumns();
    coFilter_->SaveHistory();
    return model_->CloseQuery();
}

bool TGroupsWindow::SaveNewsrc()
{
    try {
        model_->Groups().SaveNewsRC(false);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

TMyListView* TGroupsWindow::ListOf(TGroupsTab View) const
{
    if (View == TGroupsTab::Subscribed)
        return grps_;
    FlushAllRows();
    return allGrps_;
}

void TGroupsWindow::FlushAllRows() const
{
    if (pendingAllRows_ < 0)
        return;
    const int32_t rows = pendingAllRows_;
    pendingAllRows_ = -1;
    rowsTimer_->stop();
    allGrps_->SetItemCount(rows);
    allGrps_->viewport()->update();
    rowsShown_.start();
    // Held back only in SetRowCount, which is not const.
    const_cast<TGroupsWindow*>(this)->QueueActionUpdate();
}

TMyListView* TGroupsWindow::CurrentList() const
{
    return ListOf(model_->Tab());
}

QString TGroupsWindow::StatusText() const
{
    return pnStatus_->text();
}

void TGroupsWindow::Run(TGroupsCommand Command)
{
    if (Command == TGroupsCommand::Find) {
        FindCommand();
        return;
    }
    if (Command == TGroupsCommand::FindAgain && findText_.empty()) {
        FindCommand();
        return;
    }
    model_->Execute(Command, ModsOf(QApplication::keyboardModifiers()));
    UpdateActions();
}

void TGroupsWindow::FindCommand()
{
    std::string text = findText_;
    if (!InputText("Find", "Find what:", text) || text.empty())
        return;
    findText_ = text;
    model_->FindText(text);
    UpdateActions();
}

void TGroupsWindow::UpdateActions()
{
    const std::vector<TGroupsCommandState> states = model_->UpdateMenu();
    for (size_t i = 0; i < states.size() && i < actions_.size(); ++i) {
        QAction* a = actions_[i];
        a->setEnabled(states[i].Enabled);
        if (a->isCheckable())
            a->setChecked(states[i].Checked);
        a->setText(BytesToText(states[i].Caption.empty() ? defs_[i].Caption : states[i].Caption));
    }
}

void TGroupsWindow::QueueActionUpdate()
{
    // Once per burst of changes (a command moves the focus and the
    // selection row by row).
    if (actionUpdateQueued_)
        return;
    actionUpdateQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        actionUpdateQueued_ = false;
        UpdateActions();
    });
}

QMenu* TGroupsWindow::Popup()
{
    if (!popupPrepared_) {
        popupPrepared_ = true;
        if (PreparePopup)
            PreparePopup(*popup_);
    }
    return popup_;
}

// ---- events ---------------------------------------------------------------

bool TGroupsWindow::event(QEvent* event)
{
    // A key about to run an action: the action's state must be current.
    if (event->type() == QEvent::ShortcutOverride)
        UpdateActions();
    return QWidget::event(event);
}

bool TGroupsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == coFilter_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                coFilter_->AddToHistory();
                CurrentList()->setFocus();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                model_->ClearFilter();
                CurrentList()->setFocus();
                return true;
            }
        }
        return false;
    }
    for (TMyListView* list : {grps_, allGrps_}) {
        if (!list)
            continue; // still being made
        if (watched == list && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                model_->OpenFocused(ModsOf(key->modifiers()));
                UpdateActions();
                return true;
            }
        }
        if (watched != list->viewport())
            continue;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            UpdateActions();
            if (m->button() != Qt::LeftButton)
                break;
            dragStart_ = m->position().toPoint();
            const int row = list->rowAt(dragStart_.y());
            if (list == CurrentList() && row >= 0 && TMyListView::SubItemHit(*list, dragStart_.x(), row)) {
                model_->IconClicked(row);
                UpdateActions();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            if ((m->buttons() & Qt::LeftButton) && (m->position().toPoint() - dragStart_).manhattanLength() >=
                                                       QApplication::startDragDistance()) {
                StartDrag(*list);
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(event);
            if (list != grps_ || !grps_->Dragging) {
                d->ignore();
                return true;
            }
            grps_->DropRow = grps_->rowAt(d->position().toPoint().y());
            grps_->viewport()->update();
            d->acceptProposedAction();
            return true;
        }
        case QEvent::DragLeave:
            grps_->DropRow = -1;
            grps_->viewport()->update();
            break;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(event);
            if (list != grps_ || !grps_->Dragging)
                return true;
            const int target = grps_->rowAt(d->position().toPoint().y());
            d->acceptProposedAction();
            model_->Drop(target, ModsOf(d->modifiers()));
            UpdateActions();
            return true;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TGroupsWindow::StartDrag(TMyListView& List)
{
    std::string names;
    if (model_->GetSelectedGroups(names) == 0 && List.FocusedIndex() < 0)
        return;
    auto* drag = new QDrag(&List);
    drag->setMimeData(GroupsDragData(names));
    // Only the subscribed list takes its own rows back, as moves.
    List.Dragging = &List == grps_;
    List.DropRow = -1;
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    List.Dragging = false;
    List.DropRow = -1;
    List.viewport()->update();
}

void TGroupsWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !coFilter_->isAncestorOf(focusWidget())) {
        model_->EscapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TGroupsWindow::contextMenuEvent(QContextMenuEvent* event)
{
    UpdateActions();
    Popup()->popup(event->globalPos());
}

void TGroupsWindow::closeEvent(QCloseEvent* event)
{
    if (!closeChecked_ && !CloseQuery()) {
        event->ignore();
        return;
    }
    closeChecked_ = true;
    event->accept();
}

// ---- IGroupsWindowHost ------------------------------------------------------

void TGroupsWindow::SetRowCount(TGroupsTab View, int32_t Count)
{
    // A long list grows the all-groups view after every chunk; each growth
    // would paint the whole list again, costing more than the chunk took to
    // arrive. While a request runs, growth shows at most every 100 ms (the
    // rest waits for the timer or for the next call that reads the view);
    // a shrink shows at once.
    if (View == TGroupsTab::All && model_->Conversation().Busy() &&
        Count > std::max(allGrps_->ItemCount(), pendingAllRows_) && rowsShown_.isValid() &&
        rowsShown_.elapsed() < 100) {
        pendingAllRows_ = Count;
        if (!rowsTimer_->isActive())
            rowsTimer_->start(int(100 - rowsShown_.elapsed()));
        return;
    }
    if (View == TGroupsTab::All)
        rowsShown_.start();
    ListOf(View)->SetItemCount(Count);
    ListOf(View)->viewport()->update();
    QueueActionUpdate();
}

void TGroupsWindow::RedrawRows(TGroupsTab View, int32_t First, int32_t Last)
{
    ListOf(View)->InvalidateRows(First, Last);
}

int32_t TGroupsWindow::FocusedRow(TGroupsTab View)
{
    return ListOf(View)->FocusedIndex();
}

void TGroupsWindow::FocusRow(TGroupsTab View, int32_t Row)
{
    TMyListView* list = ListOf(View);
    for (const TRowRange& r : list->SelectedRanges())
        for (int i = r.First; i <= r.Last; ++i)
            if (i != Row)
                list->SetSelected(i, false);
    list->FocusItem(Row);
}

bool TGroupsWindow::IsSelected(TGroupsTab View, int32_t Row)
{
    return ListOf(View)->IsSelected(Row);
}

void TGroupsWindow::SetSelected(TGroupsTab View, int32_t Row, bool Selected)
{
    ListOf(View)->SetSelected(Row, Selected);
}

int32_t TGroupsWindow::SelectedCount(TGroupsTab View)
{
    return ListOf(View)->SelCount();
}

void TGroupsWindow::ShowTab(TGroupsTab View)
{
    QueueActionUpdate();
    const bool all = View == TGroupsTab::All;
    pages_->setCurrentWidget(ListOf(View));
    bSubs_->setChecked(!all);
    bAll_->setChecked(all);
    folderTools_->setVisible(!all);
    pnFilter_->setVisible(all);
    if (isVisible() && !coFilter_->hasFocus())
        ListOf(View)->setFocus();
}

void TGroupsWindow::ShowFilter(const std::string& Text, bool Active)
{
    showingFilter_ = true;
    if (TextToBytes(coFilter_->currentText()) != Text)
        coFilter_->setEditText(BytesToText(Text));
    showingFilter_ = false;
    QPalette p = pnFilter_->palette();
    p.setColor(QPalette::Window, Active ? QColor(255, 255, 160) : palette().color(QPalette::Window));
    pnFilter_->setPalette(p);
}

void TGroupsWindow::SetSortIndicator(TGroupsTab View, int32_t Column, bool Ascending)
{
    ListOf(View)->SetSortIndicator(Column, Column < 0 ? -1 : Ascending ? kSortUp : kSortDown);
}

void TGroupsWindow::ShowViewOptions(bool HideEmpty, bool ShowFolders)
{
    Action(TGroupsCommand::HideEmpty)->setChecked(HideEmpty);
    Action(TGroupsCommand::ShowFolders)->setChecked(ShowFolders);
}

void TGroupsWindow::ShowStatus(const std::string& Text)
{
    pnStatus_->setText(BytesToText(Text));
    // A long list reports after every chunk it receives: paint at once (the
    // work may go on without the event loop) at most every 100 ms, and
    // leave the rest to the next paint.
    if (!statusPainted_.isValid() || statusPainted_.elapsed() >= 100) {
        pnStatus_->repaint();
        statusPainted_.start();
    } else {
        pnStatus_->update();
    }
}

void TGroupsWindow::SetBusyCursor(bool Busy)
{
    if (!Busy)
        FlushAllRows();
    for (TMyListView* list : {grps_, allGrps_}) {
        if (Busy)
            list->viewport()->setCursor(Qt::BusyCursor);
        else
            list->viewport()->unsetCursor();
    }
}

void TGroupsWindow::AttachNewsrcLink(TServerNewsrcLink& Link)
{
    newsrcAttachment_ = std::make_unique<TServerNewsrcAttachment>(Link, model_->Groups());
}

void TGroupsWindow::NewsrcDirtyChanged(bool Dirty)
{
    if (OnNewsrcDirty)
        OnNewsrcDirty(Dirty);
}

void TGroupsWindow::StartUpdateTimer(int32_t IntervalMs)
{
    updateTimer_->start(IntervalMs);
}

void TGroupsWindow::StopUpdateTimer()
{
    updateTimer_->stop();
}

void TGroupsWindow::CopyToClipboard(const std::string& Text)
{
    QApplication::clipboard()->setText(BytesToText(Text));
}

void TGroupsWindow::CloseWindow()
{
    // The model is inside a command when it asks.
    PostClose(*this, OnCloseRequest);
}
