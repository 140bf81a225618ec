/*
 * Ties the article list, the viewer pane, the status bar and the actions of one window to a
 * TArticlesWindowModel, which calls back through the host interface this widget implements. Menu
 * items and shortcuts end in a QAction whose trigger goes through Run to the command bound under
 * its name, with UpdateActions refreshing the state before and after. The list holds no text: it
 * fetches rows by index from the model's Rows, and rowsChanging_ keeps readers away between
 * RowsAboutToChange and RowsChanged. After construction comes doConnect or doOpen, which adds the
 * columns, and at the end FormCloseQuery, which saves the layout before it closes the model.
 * lastPane_ follows the focus and decides which pane the view commands act on.
 */
#include "articles/ui/ArticlesWindow.h"

#include "articles/ArticlesActions.h"
#include "articles/ArticlesWindowCommands.h"
#include "articles/CloseQuery.h"
#include "articles/ui/ArticleViewer.h"
#include "articles/ui/ArticlesDialogs.h"
#include "articles/ui/ArticlesWindowBatch.h"
#include "controls/AdvSplitter.h"
#include "controls/ColorFont.h"
#include "controls/ImageList.h"
#include "controls/MyComboBox.h"
#include "controls/MyListView.h"
#include "controls/MyRichEdit.h"
#include "controls/PostedClose.h"
#include "controls/Progress.h"
#include "frame/WindowOpener.h"
#include "model/Bag.h"
#include "model/GroupRecords.h"
#include "model/Mailbox.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/MessageBoxes.h"
#include "platform/TextCodec.h"
#include "model/TextUtils.h"
#include "scoring/Plonker.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>

namespace {

// A status panel holds its set width while there is room and gives way
// before the bar's parts would overlap in a narrow window.
class TPanelLabel final : public QLabel {
public:
    TPanelLabel(QWidget* parent, int width) : QLabel(parent), width_(width)
    {
        // The set width is both the hint and the maximum, so spare room in the bar goes to the
        // stretching widgets and not to the panels.
        setMaximumWidth(width);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // The width comes from the setting and not from the text, so a longer status text does not
    // shift the rest of the bar.
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    // A panel of 110 pixels may shrink to 40; one set to 30 keeps 30, so the minimum does not
    // exceed the maximum.
    QSize minimumSizeHint() const override { return {std::min(width_, 40), QLabel::minimumSizeHint().height()}; }

private:
    int width_;
};

// The menus, by the first and last action of each in the table.
struct TMenuSpan {
    const char* Title;
    // First and Last are looked up by name and the menu takes the positions between them, both
    // ends included. The order of the action table therefore decides what a menu holds.
    const char* First;
    const char* Last;
};
const TMenuSpan kMenus[] = {
    {"&Group", "acaRefresh", "acaCatchUpPurge"},
    {"&Article", "acaPost", "acaScanScore"},
    {"&View", "acvThreaded", "acvSwitchView"},
    {"Fi&lter", "acvFilter", "acvShowThGt0Score"},
};

// Starting widths in pixels by column index. A folder window uses them for the columns before
// hcScore and gives the others 100.
const int kWidths[hcCount_] = {350, 28, 60, 150, 110, 50, 60};

// The lowest byte is red and the third is blue: 0x800000 gives red 0, green 0, blue 128.
QColor Bgr(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Gives 0 to 9 for a key of the numeric pad, whatever the state of Num Lock, and -1 for other
// keys.
int KeypadDigit(const QKeyEvent& k)
{
    // The digits of the main keyboard and the separate arrow keys come without this modifier and
    // keep their ordinary meaning.
    if (!(k.modifiers() & Qt::KeypadModifier))
        return -1;
    if (k.key() >= Qt::Key_0 && k.key() <= Qt::Key_9)
        return k.key() - Qt::Key_0;
    // The keypad's arrows and paging keys with Num Lock off.
    switch (k.key()) {
    case Qt::Key_Insert: return 0;
    case Qt::Key_End: return 1;
    case Qt::Key_Down: return 2;
    case Qt::Key_PageDown: return 3;
    case Qt::Key_Left: return 4;
    // The 5 in the middle of the pad has no arrow; with Num Lock off it arrives as Clear.
    case Qt::Key_Clear: return 5;
    case Qt::Key_Right: return 6;
    case Qt::Key_Home: return 7;
    case Qt::Key_Up: return 8;
    case Qt::Key_PageUp: return 9;
    default: return -1;
    }
}

// Esc with Shift, Ctrl or Alt does not count, so such combinations stay free for other uses.
bool PlainEsc(const QKeyEvent& k)
{
    return k.key() == Qt::Key_Escape &&
           !(k.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

TArticlesWindow::TArticlesWindow(IArticlesDialogs& Dialogs, IWindowOpener* Opener, const TImageList* Images,
                                 QWidget* parent)
    : QWidget(parent), dialogs_(Dialogs), opener_(Opener), images_(Images)
{
    setObjectName(QStringLiteral("ArticlesWindow"));
    IArticlesWindowHost& host = *this;
    // The model comes first because BindCommands stores references into it.
    model_ = std::make_unique<TArticlesWindowModel>(&host);
    // The actions must exist before the layout and the menus, which look them up for their buttons
    // and items; MakeMenus in turn needs the memo_ that MakeLayout creates.
    MakeActions();
    MakeLayout();
    MakeMenus();
    BindCommands();
    MakeBatch();
    MakeReading();

    hintTimer_ = new QTimer(this);
    hintTimer_->setInterval(1000);
    hintTimer_->setSingleShot(true);
    hintTimer_->setTimerType(Qt::PreciseTimer);
    // The row and column are read when the timer fires, so the label is for the cell of the last
    // mouse move and not for the one that first started the timer.
    connect(hintTimer_, &QTimer::timeout, this, [this] {
        HideItemLabel();
        ShowItemLabel(hintRow_, hintColumn_);
    });
    hintOffTimer_ = new QTimer(this);
    hintOffTimer_->setInterval(3000);
    hintOffTimer_->setSingleShot(true);
    hintOffTimer_->setTimerType(Qt::PreciseTimer);
    connect(hintOffTimer_, &QTimer::timeout, this, [this] { HideItemLabel(); });
    // No interval is set here: SetItemCount starts this timer with what remains of its 100 ms.
    rowsTimer_ = new QTimer(this);
    rowsTimer_->setSingleShot(true);
    connect(rowsTimer_, &QTimer::timeout, this, [this] { FlushGrowth(); });
    // Unlike the other timers this one repeats, once a second, until StopReconTimer or the closing
    // of the window stops it.
    reconTimer_ = new QTimer(this);
    reconTimer_->setInterval(1000);
    connect(reconTimer_, &QTimer::timeout, this, [this] { model_->ReconTimerTimer(); });

    ApplyFontsAndColors();
    // The window is not opened yet, so the actions decided by the general rule in UpdateActions
    // start out disabled.
    UpdateActions();
}

TArticlesWindow::~TArticlesWindow()
{
    // The focus moves while the child widgets go, after this part is gone.
    disconnect(focusWatch_);
    // The handlers of these timers reach into the model, which goes further down.
    reconTimer_->stop();
    hintTimer_->stop();
    // The menus of kMenus were made without a parent, so nothing else here deletes them; popup_
    // and viewerPopup_ belong to the window and go with it.
    for (QMenu* m : menus_)
        delete m;
    menus_.clear();
    // The list reads no row once the model goes.
    rowsChanging_ = true;
    hdrs_->SetItemCount(0);
    batch_.reset();
    // The reset leaves model_ null, which HdrsData tests, so a late request for row data while the
    // child widgets are destroyed finds nothing to read.
    model_.reset();
}

// ---- making ------------------------------------------------------------------

void TArticlesWindow::MakeActions()
{
    // defs_, commands_, hidden_ and actions_ share one index, the position in the action table.
    // Whatever reorders one of them must reorder the others.
    for (const TActionDef& d : ArticlesActionDefs())
        defs_.push_back(d);
    registry_ = std::make_unique<TActionRegistry>(defs_);
    commands_.resize(defs_.size());
    hidden_.assign(defs_.size(), false);
    for (size_t i = 0; i < defs_.size(); ++i) {
        auto* act = new QAction(BytesToText(defs_[i].Caption), this);
        act->setObjectName(QString::fromLatin1(defs_[i].Name));
        act->setCheckable(defs_[i].Checkable);
        // The key comes from the registry, not straight from the definition, so that the same
        // source serves here and in OnShortCutChanged.
        act->setShortcut(QKeySequence(ShortCutToQtKey(registry_->ShortCut(i))));
        // The shortcut works while the focus is inside this window, so several article windows can
        // carry the same keys without Qt finding them ambiguous.
        act->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A QAction's shortcut takes effect only once the action is added to a widget; having a
        // parent is not enough.
        addAction(act);
        connect(act, &QAction::triggered, this, [this, i] { Run(i); });
        actions_.push_back(act);
    }
    registry_->OnShortCutChanged = [this](size_t i) {
        actions_[i]->setShortcut(QKeySequence(ShortCutToQtKey(registry_->ShortCut(i))));
    };
}

void TArticlesWindow::MakeLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    splitter_ = new TAdvSplitter(this);
    splitter_->setObjectName(QStringLiteral("Splitter"));
    // With soHorizontal the position is measured along the height, so the panes lie one above the
    // other; acvSplitAlignExecute changes between the two.
    splitter_->SetOrientation(soHorizontal);
    splitter_->AutoUpdate = true;
    splitter_->ProportionalResize = true;
    layout->addWidget(splitter_, 1);

    auto* listLayout = new QVBoxLayout(splitter_->Pane1());
    listLayout->setContentsMargins(0, 0, 0, 0);
    hdrs_ = new TMyListView(splitter_->Pane1());
    hdrs_->setObjectName(QStringLiteral("Hdrs"));
    // The list keeps only a row count and asks OnData for the content of a row when it needs it.
    hdrs_->SetOwnerData(true);
    hdrs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    hdrs_->setSelectionBehavior(QAbstractItemView::SelectRows);
    hdrs_->SetSmallImages(images_);
    hdrs_->SetHeaderImages(images_);
    hdrs_->SetGridLines(Settings.DrawGrids);
    // Without tracking, move events would come only with a button pressed, and neither the hand
    // cursor nor the cell labels would work.
    hdrs_->setMouseTracking(true);
    hdrs_->OnData = [this](TListItem& item) { HdrsData(item); };
    hdrs_->OnDrawItem = [this](TMyListView&, int item, const QRect& rect, TOwnerDrawState state) {
        HdrsDrawItem(item, rect, state);
    };
    listLayout->addWidget(hdrs_);
    connect(hdrs_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        model_->Lists().HdrsColumnClick(column, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        UpdateActions();
    });
    // Selecting many rows can raise this signal many times; the queue turns the burst into one
    // update.
    connect(hdrs_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { QueueActionUpdate(); });
    connect(hdrs_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { QueueActionUpdate(); });
    // Keys and focus events arrive at the list itself, mouse events at its viewport, so
    // eventFilter has to watch both.
    hdrs_->installEventFilter(this);
    hdrs_->viewport()->installEventFilter(this);
    // The connection is kept so that the destructor can cut it: the signal comes from the
    // application, which outlives the window.
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });

    // A plain widget around the title and the memo, so that SetViewer can put another viewer in
    // the same place.
    viewerPane_ = new QWidget(splitter_->Pane2());
    viewerPane_->setObjectName(QStringLiteral("pnMBase"));
    auto* paneLayout = new QVBoxLayout(splitter_->Pane2());
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(viewerPane_);
    auto* viewerLayout = new QVBoxLayout(viewerPane_);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    viewerLayout->setSpacing(0);
    pnTitle_ = new QLabel(viewerPane_);
    pnTitle_->setObjectName(QStringLiteral("pnTitle"));
    // The title carries text from articles; without this QLabel would detect markup in it and
    // render it.
    pnTitle_->setTextFormat(Qt::PlainText);
    pnTitle_->setFixedHeight(24);
    // ShowTitle changes the palette's background colour, which a label paints only when it fills
    // its background.
    pnTitle_->setAutoFillBackground(true);
    pnTitle_->setContentsMargins(4, 0, 4, 0);
    viewerLayout->addWidget(pnTitle_);
    memo_ = new TArticleViewer(viewerPane_);
    memo_->setObjectName(QStringLiteral("Memo"));
    memo_->setReadOnly(true);
    memo_->setAcceptRichText(false);
    memo_->installEventFilter(this);
    viewerLayout->addWidget(memo_, 1);
    // viewer_ is the widget that takes focus and keys; it starts as the memo and SetViewer may
    // point it elsewhere, while memo_ stays what it is.
    viewer_ = memo_;
    ShowTitle({}, nullptr, nullptr);

    splitter_->OnPaneResize = [this](TAdvSplitter&) {};

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Panel0"));
    bar->setFixedHeight(24);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(1, 0, 1, 0);
    row->setSpacing(2);
    auto panel = [&](const char* name, int width) {
        auto* l = new TPanelLabel(bar, width);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        row->addWidget(l);
        return l;
    };
    panel1_ = panel("Panel1", DisplayBag ? DisplayBag->ReadInteger("Panel1Width", 110) : 110);
    // The panels also act as buttons: in eventFilter a mouse release on the first switches the
    // view and one on the second toggles full screen.
    panel1_->installEventFilter(this);
    panel2_ = panel("Panel2", DisplayBag ? DisplayBag->ReadInteger("Panel2Width", 150) : 150);
    panel2_->installEventFilter(this);

    pnFilter_ = new QWidget(bar);
    pnFilter_->setObjectName(QStringLiteral("pnFilter"));
    pnFilter_->setAutoFillBackground(true);
    auto* filterRow = new QHBoxLayout(pnFilter_);
    filterRow->setContentsMargins(2, 1, 2, 1);
    filterRow->setSpacing(2);
    coFilter_ = new TMyComboBox(pnFilter_, "Software\\Dovra\\coFilter");
    coFilter_->setObjectName(QStringLiteral("coFilter"));
    coFilter_->setEditable(true);
    coFilter_->setInsertPolicy(QComboBox::NoInsert);
    coFilter_->setMinimumWidth(80);
    coFilter_->Loaded();
    // The text is cleared before editTextChanged is connected, so starting with an empty box does
    // not count as a filter change.
    coFilter_->setEditText(QString());
    coFilter_->installEventFilter(this);
    // In an editable combo box the keys go to the inner line edit, so the filter is needed there
    // too; eventFilter treats both as the filter box.
    if (coFilter_->lineEdit())
        coFilter_->lineEdit()->installEventFilter(this);
    connect(coFilter_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Text put in by SetFilterBoxText comes from the model and must not be handed back to it
        // as if it had been typed.
        if (settingFilterText_)
            return;
        model_->Lists().coFilterChange(TextToBytes(text));
        UpdateActions();
    });
    bThreaded_ = new QCheckBox(QStringLiteral("Threaded"), pnFilter_);
    bThreaded_->setObjectName(QStringLiteral("bThreaded"));
    // clicked comes from the user only, unlike toggled. UpdateActions and ThreadedChanged can set
    // the box without starting another change of the threading.
    connect(bThreaded_, &QCheckBox::clicked, this, [this](bool on) {
        model_->Lists().SetThreaded(on, true);
        UpdateActions();
    });
    filterRow->addWidget(coFilter_, 1);
    filterRow->addWidget(bThreaded_);
    row->addWidget(pnFilter_, 1);

    auto button = [&](const char* name, const char* action) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The default action gives the button its text, its enabled state and its command. An
        // unknown name leaves an empty button without one.
        if (QAction* a = Action(action))
            b->setDefaultAction(a);
        row->addWidget(b);
        return b;
    };
    const char* catchUp = "acaCatchUp";
    // Chooses which catch-up command the one button carries: 2 gives acaCatchUpKillXPost, and a
    // value outside 1 to 3 gives the plain acaCatchUp. It is read once, when the window is made.
    switch (Settings.CatchUpButton) {
    case 1: catchUp = "acaCatchUpNoKeep"; break;
    case 2: catchUp = "acaCatchUpKillXPost"; break;
    case 3: catchUp = "acaCatchUpPurge"; break;
    default: break;
    }
    button("bCatchUp", catchUp);
    MakeStoreButtons(bar, row);
    bStop_ = new QToolButton(bar);
    bStop_->setObjectName(QStringLiteral("bStop"));
    bStop_->setText(QStringLiteral("Stop"));
    bStop_->setAutoRaise(true);
    // Stays disabled until the model calls SetStopEnabled.
    bStop_->setEnabled(false);
    connect(bStop_, &QToolButton::clicked, this, [this] { bStopClick(); });
    row->addWidget(bStop_);
    button("bRefresh", "acaRefresh");

    gauge_ = new TProgress(bar);
    gauge_->setObjectName(QStringLiteral("Gauge"));
    gauge_->setMinimumWidth(80);
    gauge_->UpdateFrequency = DisplayBag ? DisplayBag->ReadInteger("GaugeUpdateDelay", 500) : 500;
    {
        // The text is combined with the bar by exclusive-or: a white pen
        // shows black over the empty part and light over the filled one.
        QPalette p = gauge_->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        gauge_->setPalette(p);
        gauge_->SetForeColor(0x800000); // navy
    }
    row->addWidget(gauge_, 1);
    layout->addWidget(bar);

    // The tooltip flag makes this label a window of its own, so it can reach past the edge of the
    // list, while the parent still owns it.
    hintWindow_ = new QLabel(this, Qt::ToolTip);
    hintWindow_->setObjectName(QStringLiteral("HintWindow"));
    hintWindow_->setTextFormat(Qt::PlainText);
    hintWindow_->setForegroundRole(QPalette::ToolTipText);
    hintWindow_->setBackgroundRole(QPalette::ToolTipBase);
    hintWindow_->setAutoFillBackground(true);
    hintWindow_->setPalette(QToolTip::palette());
    hintWindow_->hide();
}

void TArticlesWindow::MakeMenus()
{
    for (const TMenuSpan& span : kMenus) {
        auto* m = new QMenu(QString::fromLatin1(span.Title));
        m->setObjectName(QString::fromLatin1(span.Title).remove(QLatin1Char('&')));
        const int32_t first = registry_->Find(span.First);
        const int32_t last = registry_->Find(span.Last);
        // Runs by table position with the last action included. An unknown first name gives -1 and
        // ends the loop at once; an unknown last name does so as well, and the menu stays empty.
        for (int32_t i = first; i >= 0 && i <= last; ++i)
            m->addAction(actions_[size_t(i)]);
        // The state is brought up to date just before the menu shows, so its items do not depend
        // on an update still waiting in the queue.
        connect(m, &QMenu::aboutToShow, this, &TArticlesWindow::UpdateActions);
        menus_.push_back(m);
    }
    popup_ = new QMenu(this);
    connect(popup_, &QMenu::aboutToShow, this, &TArticlesWindow::UpdateActions);
    viewerPopup_ = new QMenu(this);
    viewerPopup_->setObjectName(QStringLiteral("poMemo"));
    connect(viewerPopup_, &QMenu::aboutToShow, this, &TArticlesWindow::UpdateActions);
    QAction* copy = viewerPopup_->addAction(QStringLiteral("&Copy"));
    connect(copy, &QAction::triggered, this, [this] { memo_->copy(); });
    QAction* copyAll = viewerPopup_->addAction(QStringLiteral("Copy &All"));
    connect(copyAll, &QAction::triggered, this, [this] {
        QApplication::clipboard()->setText(memo_->toPlainText());
    });
    // With this policy Qt emits customContextMenuRequested and does not call the viewer's own
    // contextMenuEvent, so the window's menu is shown.
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ViewerPopup()->popup(memo_->mapToGlobal(at)); });
}

QMenu* TArticlesWindow::ViewerPopup()
{
    if (!viewerPopupPrepared_) {
        // The flag is set before the call, so the menu is prepared once even if the handler asks
        // for it again. PrepareViewerPopup has to be assigned before the first use; a later
        // assignment is not called.
        viewerPopupPrepared_ = true;
        if (PrepareViewerPopup)
            PrepareViewerPopup(*viewerPopup_);
    }
    return viewerPopup_;
}

QAction* TArticlesWindow::Action(std::string_view Name) const
{
    const int32_t i = registry_->Find(Name);
    // Null for an unknown name, so callers test the result before they use it.
    return i < 0 ? nullptr : actions_[size_t(i)];
}

QMenu* TArticlesWindow::Popup()
{
    if (!popupPrepared_) {
        // The same rule as in ViewerPopup: one preparation, at first use, with the flag set before
        // the handler runs.
        popupPrepared_ = true;
        if (PreparePopup)
            PreparePopup(*popup_);
    }
    return popup_;
}

void TArticlesWindow::Bind(std::string_view Name, std::function<void()> Command)
{
    const int32_t i = registry_->Find(Name);
    // A name missing from the table is dropped silently, and binding a name again replaces its
    // command. An action without a command is disabled by UpdateActions.
    if (i >= 0)
        commands_[size_t(i)] = std::move(Command);
}

void TArticlesWindow::BindCommands()
{
    // The commands keep these references, so model_ must not be replaced while the actions can
    // still run.
    TArticleLists& l = model_->Lists();
    TArticlesWindowModel& m = *model_;
    Bind("acaRefresh", [&m] { m.acaRefreshExecute(false); });
    Bind("acaRefreshEx", [&m] { m.acaRefreshExecute(true); });
    Bind("acaThread", [&l] { l.SetThreaded(true, true); });
    Bind("acaMarkAllRead", [&m] { m.acaMarkAllExecute(TMarkAllCommand::Read); });
    Bind("acaMarkAllUnread", [&m] { m.acaMarkAllExecute(TMarkAllCommand::Unread); });
    Bind("acaMarkAllDelete", [&m] { m.acaMarkAllExecute(TMarkAllCommand::Delete); });
    Bind("acaMarkAllUndelete", [&m] { m.acaMarkAllExecute(TMarkAllCommand::Undelete); });
    Bind("acaCatchUp", [&m] { m.acaCatchUpExecute(laCatchUp); });
    Bind("acaCatchUpNoKeep", [&m] { m.acaCatchUpExecute(laCatchUpNoKeep); });
    Bind("acaCatchUpKillXPost", [&m] { m.acaCatchUpExecute(laCatchUpKillXPost); });
    Bind("acaCatchUpPurge", [&m] { m.acaCatchUpExecute(laCatchUpPurge); });
    Bind("acaEditSubject", [this] { acaEditSubjectExecute(); });
    Bind("acaKill", [this] { acaKillExecute(); });
    const std::pair<const char*, TMarkCommand> marks[] = {
        {"acaMarkRead", TMarkCommand::Read},         {"acaMarkUnread", TMarkCommand::Unread},
        {"acaMarkKeep", TMarkCommand::Keep},         {"acaMarkUnkeep", TMarkCommand::Unkeep},
        {"acaMarkDelete", TMarkCommand::Delete},     {"acaMarkUndelete", TMarkCommand::Undelete},
        {"acaMarkHiScore", TMarkCommand::HiScore},   {"acaMark0Score", TMarkCommand::ZeroScore},
        {"acaToggleScore", TMarkCommand::ToggleScore},
    };
    // The value is copied into the command, since the loop variable is gone by the time the action
    // is triggered.
    for (const auto& [name, command] : marks)
        Bind(name, [&m, c = command] { m.acaMarkExecute(c); });
    Bind("acaSelectAll", [this] { hdrs_->selectAll(); });
    Bind("acaInvertSelection", [this] {
        const int n = hdrs_->ItemCount();
        // Each row is set to the opposite of its own state, which works for a selection with gaps:
        // of five rows with 0 and 3 selected, 1, 2 and 4 are selected afterwards.
        for (int i = 0; i < n; ++i)
            hdrs_->SetSelected(i, !hdrs_->IsSelected(i));
    });
    Bind("acaNextHiScore", [this] { GotoArticle(TGotoKind::NextHiScore); });
    Bind("acaNextScore", [this] { GotoArticle(TGotoKind::NextScore); });
    Bind("acaNextNew", [this] { GotoArticle(TGotoKind::NextNew); });
    Bind("acvThreaded", [&l] { l.SetThreaded(!l.Threaded, true); });
    // The focused row is read when the command runs, not when it is bound.
    Bind("acvExpand", [this, &l] { l.ExpandThread(hdrs_->FocusedIndex(), Settings.AutoCollapse); });
    Bind("acvCollapse", [this, &l] { l.CollapseThread(hdrs_->FocusedIndex()); });
    Bind("acvExpandAll", [&l] { l.FlattenRowsInBackground(true); });
    Bind("acvCollapseAll", [&l] { l.FlattenRowsInBackground(false); });
    Bind("acvAllExpanded", [&l] { l.SetAllExpanded(!l.AllExpanded); });
    Bind("acvFS", [this] { acvFSExecute(); });
    Bind("acvSplitAlign", [this] { acvSplitAlignExecute(); });
    Bind("acvToggleWidth", [this] { acvToggleWidthExecute(); });
    Bind("acvStatsForm", [&m] {
        // The statistics are for newsgroups; in a folder window the command does nothing.
        if (m.IsNewsgroup())
            m.ShowStatsForm(TStatsFormMode::Statistics);
    });
    Bind("acvSwitchView", [this] { acvSwitchViewExecute(); });
    Bind("acvFilter", [&l] { l.acvFilterExecute(); });
    Bind("acvRemoveFilter", [&l] { l.acvRemoveFilterExecute(); });
    Bind("acvUndoFilter", [&l] { l.acvUndoFilterExecute(); });
    Bind("acvInvertFilter", [&l] { l.acvEZFilterExecute(fkInvert); });
    Bind("acvFilterBox", [this] { acvFilterBoxExecute(); });
    Bind("acvSwitchFilterColumn", [&l] { l.acvSwitchFilterColumnExecute(); });
    const std::pair<const char*, TFilterKind> quick[] = {
        {"acvShowBin", fkHideIncomplete}, {"acvShowMBin", fkBinariesOnly}, {"acvShowNew", fkNewOnly},
        {"acvShowQ", fkQueued},           {"acvShowUnread", fkUnread},     {"acvShowCached", fkCached},
    };
    for (const auto& [name, kind] : quick)
        Bind(name, [&l, k = kind] { l.acvEZFilterExecute(k); });
    const std::pair<const char*, TFilterKind> threads[] = {
        {"acvShowThNew", fkThreadNew},
        {"acvShowThQ", fkThreadQueued},
        {"acvShowThUnread", fkThreadUnread},
        {"acvShowThGt0Score", fkThreadScore},
    };
    for (const auto& [name, kind] : threads)
        Bind(name, [&l, k = kind] { l.acvThFilterExecute(k); });
    BindPostingCommands();
}

void TArticlesWindow::Run(size_t Index)
{
    // The enabled test below must see the present state: a change of focus or selection may still
    // be waiting in the queue.
    UpdateActions();
    if (Index >= commands_.size() || !commands_[Index] || !actions_[Index]->isEnabled())
        return;
    // The command has to leave the window alive, since its state is read again right after. This
    // is why CloseWindow posts the close and does not carry it out on the spot.
    commands_[Index]();
    UpdateActions();
}

// ---- opening and closing -------------------------------------------------------

void TArticlesWindow::HideForWindowKind()
{
    for (std::string_view name : HiddenForKind(model_->IsNewsgroup(), model_->FolderKind())) {
        const int32_t i = registry_->Find(name);
        if (i < 0)
            continue;
        // UpdateActions recomputes the visibility each time, so the fact is kept here; otherwise
        // the next update would show the action again.
        hidden_[size_t(i)] = true;
        actions_[size_t(i)]->setVisible(false);
        actions_[size_t(i)]->setEnabled(false);
    }
    // Auto Browse has no place yet.
    if (const int32_t i = registry_->Find("acvAutoBrowse"); i >= 0) {
        hidden_[size_t(i)] = true;
        actions_[size_t(i)]->setVisible(false);
    }
}

void TArticlesWindow::Opened()
{
    // From here on UpdateActions may enable the actions that are not decided by the command state.
    opened_ = true;
    HideForWindowKind();
    // The columns of the window's kind; their layout follows with the
    // group's properties.
    for (int c = 0; c < hcCount_; ++c) {
        // Columns of numbers are set to the right, so that their digits line up.
        const bool right = c == hcLines || c == hcScore || c == hcNumber;
        // In a folder window the columns from hcScore on take the folder's captions, a common
        // width and the default alignment.
        if (!model_->IsNewsgroup() && c >= hcScore)
            hdrs_->AddColumn(BytesToText(ColumnCaption(c, false, model_->FolderKind())), 100);
        else
            hdrs_->AddColumn(BytesToText(ColumnCaption(c, model_->IsNewsgroup(), model_->FolderKind())),
                             kWidths[c], right ? TAlignment::taRightJustify : TAlignment::taLeftJustify);
    }
}

void TArticlesWindow::doConnect(IServerNewsrc* Newsrc, TProfile& Profile, TGrpInfo& Group, TOpenMode Mode)
{
    // The kind is set first: Opened hides actions and picks column captions by it.
    model_->Lists().SetKind(true);
    Opened();
    // An alias "home" and a group "comp.lang.c" give the title "home: comp.lang.c".
    setWindowTitle(BytesToText(EscapeWindowTitle(Profile.Alias + ": " + Group.Name)));
    model_->doConnect(Newsrc, Profile, Group, Mode);
    UpdateActions();
}

void TArticlesWindow::doOpen(const TFolderInfo& Info)
{
    model_->Lists().SetKind(false, Info.Kind);
    Opened();
    setWindowTitle(BytesToText(EscapeWindowTitle(Info.Name)));
    model_->doOpen(Info, Info.Kind);
    // Runs after doOpen and before the closing UpdateActions, so the state of the actions takes in
    // what it does.
    FolderLoaded();
    UpdateActions();
}

bool TArticlesWindow::ListPaneShown() const
{
    return splitter_->Pane1Setting().Visible();
}

bool TArticlesWindow::ViewerPaneShown() const
{
    return splitter_->Pane2Setting().Visible();
}

bool TArticlesWindow::FormCloseQuery()
{
    // Once a close has been agreed, later questions get the same answer without asking the user,
    // saving the layout or closing the model again.
    if (closeChecked_)
        return true;
    TCloseFacts f;
    QAction* fs = Action("acvFS");
    f.FullScreen = fs && fs->isChecked();
    f.ViewerShown = ViewerPaneShown();
    f.LeaveActionSet = model_->LeaveAction() != laNone;
    // An owner that has not set these callbacks counts as not closing.
    f.FrameClosing = FrameClosing && FrameClosing();
    f.GroupsClosing = GroupsClosing && GroupsClosing();
    f.ConnectionHeld = model_->ConnectionHeld();
    // The leading colons pick the free function of the same name, which weighs the facts and may
    // ask through the message boxes.
    const TCloseVerdict v = ::FormCloseQuery(f, Boxes());
    if (!v.Close) {
        // A refused close can stand for "back to the list" where the viewer was in front.
        if (v.SwitchToList)
            acvSwitchViewExecute();
        if (v.ResetClosing) {
            // The whole closing is called off: what was to happen on leaving is forgotten, and the
            // owner is told so that it can stop closing other windows.
            model_->SetLeaveAction(laNone);
            if (OnClosingRefused)
                OnClosingRefused();
        }
        return false;
    }
    // Set before the steps below, so that a question asked again while they run is answered at
    // once.
    closeChecked_ = true;
    reconTimer_->stop();
    HideItemLabel();
    // The layout is saved while the columns and the model are still in place; model_->Close comes
    // last.
    SaveLayout();
    coFilter_->SaveHistory();
    model_->Close();
    return true;
}

void TArticlesWindow::SaveLayout()
{
    // Before Opened there are no columns, and saving then would store an empty layout.
    if (!opened_)
        return;
    // A subject column widened by acvToggleWidthExecute is a passing state; the width from before
    // is put back so that this one is stored.
    if (savedSubjectWidth_ >= 0) {
        if (TListColumn* c = hdrs_->ColumnAt(hcSubject))
            c->SetWidth(savedSubjectWidth_);
        savedSubjectWidth_ = -1;
    }
    // The split is stored when it differs from the position in splitterTag_ and both panes are
    // shown; with one pane hidden the position says nothing about the split.
    if (MetricsBag && splitterTag_ >= 0 && splitter_->Position() != splitterTag_ && ListPaneShown() &&
        ViewerPaneShown()) {
        const int extent = splitter_->Orientation() == soHorizontal ? splitter_->height() : splitter_->width();
        // Stored as a share in hundred-thousandths, so it fits a window of another size: 220 of
        // 400 pixels gives 55000. The product is formed in 64 bits, since 30000 times 100000 no
        // longer fits in 32.
        if (extent > 0)
            MetricsBag->WriteInteger("splitter-" + columnLayout_,
                                     int32_t(int64_t(splitter_->Position()) * 100000 / extent));
    }
    hdrs_->SaveColumns();
}

void TArticlesWindow::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- layout ---------------------------------------------------------------------

void TArticlesWindow::ApplyGroupProperties(const TGrpProp& Props)
{
    // Kept for SaveLayout, which writes the split under the same layout name as it is read from
    // here.
    columnLayout_ = Props.ColumnLayout;
    // The key must be set before LoadColumns. Newsgroups and folders have separate branches, so a
    // layout name used by both keeps two sets of columns.
    hdrs_->SaveSettings.RegistryKey = std::string(model_->IsNewsgroup() ? "Software\\Dovra\\Article\\"
                                                                        : "Software\\Dovra\\Foldr\\") +
                                      Props.ColumnLayout + "\\Columns";
    hdrs_->LoadColumns();
    // An empty order makes HdrsDrawItem read it from the header again, now that the columns may
    // have moved.
    hdrs_->ColumnOrder.clear();
    // This toggles the direction, and so counts on the splitter still being as MakeLayout left it.
    if (Props.VerticalSplit)
        acvSplitAlignExecute();
    int32_t ratio = MetricsBag ? MetricsBag->ReadInteger("splitter-" + Props.ColumnLayout, 55000) : 55000;
    // A share below 1% or above 100% cannot be a usable split, so the default of 55% takes its
    // place.
    if (ratio < 1000 || ratio > 100000)
        ratio = 55000;
    splitterRatio_ = ratio;
    if (Props.FullScreen) {
        // acvFSExecute is a toggle too, hence the test that full screen is not on yet.
        if (QAction* fs = Action("acvFS"); fs && !fs->isChecked())
            acvFSExecute();
    }
    // While the first real size is still due the split can be applied now, and resizeEvent repeats
    // it at the final size. After that the position on screen is left alone.
    if (resizeAttached_)
        FormResize();
}

void TArticlesWindow::FormResize()
{
    // A negative share means that ApplyGroupProperties has not run yet.
    if (splitterRatio_ < 0)
        return;
    const int extent = splitter_->Orientation() == soVertical ? splitter_->width() : splitter_->height();
    // Adding 50000 rounds to the nearest pixel: a share of 55000 over 501 pixels is 275.55 and
    // gives 276.
    const int position = int((int64_t(splitterRatio_) * extent + 50000) / 100000);
    splitter_->Pane1Setting().SetMinSize(50);
    splitter_->Pane2Setting().SetMinSize(50);
    splitter_->SetPosition(position);
    // The position is read back, since the splitter may not take the exact value. SaveLayout
    // compares with it to tell a split that was moved from one that was merely applied.
    splitterTag_ = splitter_->Position();
}

void TArticlesWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stored split is applied once, at the first real size.
    if (resizeAttached_ && splitterRatio_ >= 0 && isVisible()) {
        // Cleared first, so that a resize caused by the steps below does not apply the split a
        // second time.
        resizeAttached_ = false;
        // The splitter gets its new size here; otherwise FormResize would measure the old one.
        layout()->activate();
        FormResize();
    }
}

void TArticlesWindow::acvFSExecute()
{
    QAction* fs = Action("acvFS");
    // True when one pane is hidden, that is, when full screen is already on and this call has to
    // end it.
    const bool on = !ListPaneShown() || !ViewerPaneShown();
    if (!on) {
        splitterTag_ = splitter_->Position();
        // The pane used last fills the window. With the focus last in the filter box, which counts
        // as neither, the list is kept.
        const bool viewer = lastPane_ == TPane::Memo;
        splitter_->Pane1Setting().SetVisible(!viewer);
        splitter_->Pane2Setting().SetVisible(viewer);
    } else {
        splitter_->Pane1Setting().SetVisible(true);
        splitter_->Pane2Setting().SetVisible(true);
    }
    // The check mark is set from the panes, which also corrects whatever triggering a checkable
    // action did to it.
    if (fs)
        fs->setChecked(!on);
}

void TArticlesWindow::acvSplitAlignExecute()
{
    // The split can be turned only with both panes shown, so full screen ends first.
    if (!ListPaneShown() || !ViewerPaneShown())
        acvFSExecute();
    if (splitter_->Orientation() == soVertical) {
        splitter_->SetOrientation(soHorizontal);
        // The list gets a little less than half: at a height of 500 the split lies at 230.
        splitter_->SetPosition(splitter_->height() / 2 - 20);
    } else {
        splitter_->SetOrientation(soVertical);
        splitter_->SetPosition(splitter_->width() / 2);
    }
    // Long lines wrap when the setting says so or when the viewer is narrower than three quarters
    // of the window: in a window of 1000 pixels, below 750.
    memo_->setLineWrapMode(Settings.ViewerWordWrap || memo_->width() < width() * 3 / 4 ? QTextEdit::WidgetWidth
                                                                                         : QTextEdit::NoWrap);
    if (QAction* wrap = Action("acvWordWrap"))
        wrap->setChecked(memo_->lineWrapMode() != QTextEdit::NoWrap);
}

void TArticlesWindow::acvSwitchViewExecute()
{
    // Full screen: the other pane; else the focus goes across.
    const bool full = !ListPaneShown() || !ViewerPaneShown();
    if (full) {
        // In full screen the pane now shown decides: from the list to the viewer and back.
        const bool toViewer = ListPaneShown();
        splitter_->Pane1Setting().SetVisible(!toViewer);
        splitter_->Pane2Setting().SetVisible(toViewer);
        (toViewer ? static_cast<QWidget*>(viewer_) : hdrs_)->setFocus();
    } else if (lastPane_ == TPane::Hdrs) {
        viewer_->setFocus();
    } else {
        // Also reached from the filter box, where lastPane_ is None.
        hdrs_->setFocus();
    }
}

void TArticlesWindow::acvToggleWidthExecute()
{
    TListColumn* subject = hdrs_->ColumnAt(hcSubject);
    if (!subject)
        return;
    // A saved width means that the column is widened now, so this call puts the old width back; -1
    // stands for not widened.
    if (savedSubjectWidth_ >= 0) {
        subject->SetWidth(savedSubjectWidth_);
        savedSubjectWidth_ = -1;
        return;
    }
    const TArticleLists& l = model_->Lists();
    const QFontMetrics fm(hdrs_->font());
    const int imageWidth = images_ ? images_->Width() : 0;
    const int top = std::max(hdrs_->TopIndex(), 0);
    // Only the rows in view are measured, which keeps this quick in a long list. An empty list
    // makes last -1, and the loop does not run.
    const int last = std::min<int>(top + hdrs_->RowsPerPage(), int(l.Rows.size()) - 1);
    int w = 0;
    for (int r = top; r <= last; ++r) {
        const TNode* n = l.Rows[size_t(r)];
        // Adds the room for the indent and the image to the text: at depth 2 with images of 16
        // pixels that is 3 * 16 + 2 = 50 pixels.
        w = std::max(w, fm.horizontalAdvance(BytesToText(n->Subject())) + (n->Depth + 1) * imageWidth + 2);
    }
    savedSubjectWidth_ = subject->Width();
    subject->SetWidth(w);
}

void TArticlesWindow::acvFilterBoxExecute()
{
    // The focus normally sits in the inner line edit of the box, so both are tested. When the box
    // already has it, the command leads back to the pane that is shown.
    if (!coFilter_->hasFocus() && !(coFilter_->lineEdit() && coFilter_->lineEdit()->hasFocus()))
        coFilter_->setFocus();
    else if (ListPaneShown())
        hdrs_->setFocus();
    else
        viewer_->setFocus();
}

void TArticlesWindow::acaEditSubjectExecute()
{
    const int32_t row = hdrs_->FocusedIndex();
    const TArticleLists& l = model_->Lists();
    if (row < 0 || size_t(row) >= l.Rows.size())
        return;
    // A copy, since the input box changes the text in place and the row's subject must stay as it
    // is on Cancel.
    std::string text(l.Rows[size_t(row)]->Subject());
    if (!InputText("Edit subject", "Enter new subject", text))
        return;
    EditSubject(*model_, row, text);
}

void TArticlesWindow::acaKillExecute()
{
    const int32_t row = hdrs_->FocusedIndex();
    const TArticleLists& l = model_->Lists();
    TPlonker* plonker = model_->Plonker();
    if (row < 0 || size_t(row) >= l.Rows.size() || !plonker)
        return;
    const TNode* node = l.Rows[size_t(row)];
    const TAThread* t = AsThread(node);
    // A thread row stands for its first article, whose author is the one to be killed.
    const TArticle* a = t ? (t->Articles.empty() ? nullptr : t->Articles.front())
                          : static_cast<const TArticle*>(node);
    if (!a)
        return;
    int32_t days = 100;
    if (!InputInteger("Kill " + std::string(a->FromName()) + ":" + std::string(a->FromAddress()),
                      "Expire after how many days? (0=never)", 0, 365, days))
        return;
    // Whole days since 1970, counted in UTC.
    const int32_t today = int32_t(std::time(nullptr) / 86400);
    // Zero days is stored as 0, meaning no expiry; otherwise the last day is stored: today 20000
    // with 100 days gives 20100. A negative result means that the poster was already in the file.
    const bool added = plonker->Add(a->FromName(), a->FromAddress(), days == 0 ? 0 : today + days, false) >= 0;
    // Position -1 changes the text and leaves the bar where it is.
    SetGauge(added ? "Poster added to plonk file." : "Poster already plonked.", -1);
}

void TArticlesWindow::SetViewer(QWidget* Viewer)
{
    if (!Viewer || Viewer == viewer_)
        return;
    auto* l = static_cast<QVBoxLayout*>(viewerPane_->layout());
    // The memo is hidden and not deleted: the fonts, the banner and the popup go on using it.
    memo_->hide();
    Viewer->setParent(viewerPane_);
    l->addWidget(Viewer, 1);
    // Needed for the window's keys to work in the new viewer and for its focus changes to refresh
    // the actions.
    Viewer->installEventFilter(this);
    viewer_ = Viewer;
}

QString TArticlesWindow::Caption() const
{
    return windowTitle();
}

// ---- the command state ----------------------------------------------------------

void TArticlesWindow::UpdateActions()
{
    // Everything the decision rests on is gathered first, then the command state is worked out,
    // and only after that are the actions touched.
    TMenuInputs in = MenuInputsFromModel(*model_);
    in.FocusedPane = lastPane_;
    in.SelectedRows = hdrs_->SelCount();
    in.RowCount = hdrs_->ItemCount();
    BatchMenuInputs(in);
    ReadingMenuInputs(in);
    // From the start each time: the window's kind is known only once it opens.
    commandState_ = TArticlesCommandState();
    HideForKind(commandState_, model_->IsNewsgroup(), model_->FolderKind());
    PostingInputs(in);
    ::UpdateMenu(in, commandState_);
    std::vector<bool> decided(actions_.size(), false);
    for (size_t c = 0; c < size_t(TArticlesCommand::Count_); ++c) {
        const auto command = TArticlesCommand(c);
        const int32_t i = registry_->Find(ArticlesCommandName(command));
        if (i < 0)
            continue;
        // Marks the action as settled, so that the general rule further down leaves it alone.
        decided[size_t(i)] = true;
        QAction* a = actions_[size_t(i)];
        // Two things can hide an action: the state computed now and the lasting marks of
        // HideForWindowKind.
        const bool visible = commandState_.IsVisible(command) && !hidden_[size_t(i)];
        a->setVisible(visible);
        // An action nobody has bound stays grey even where the state would allow it.
        a->setEnabled(visible && commandState_.Runnable(command) && commands_[size_t(i)] != nullptr);
    }
    // The rest: enabled where the window has the command, while it is open.
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (decided[i])
            continue;
        // While rows are being rebuilt these actions are off, since their commands could reach
        // rows that are about to go.
        actions_[i]->setEnabled(!hidden_[i] && commands_[i] != nullptr && opened_ && !rowsChanging_);
    }
    // The batch part and the store buttons run after the general rule, so what they set is not
    // overwritten by it.
    BatchActionStates();
    StoreButtonStates();
    const TArticleLists& l = model_->Lists();
    if (QAction* a = Action("acvThreaded"))
        a->setChecked(l.Threaded);
    if (QAction* a = Action("acvAllExpanded"))
        a->setChecked(l.AllExpanded);
    // From here on the enabled state is only narrowed: a command ruled out above is not switched
    // on again.
    if (QAction* a = Action("acvUndoFilter"))
        a->setEnabled(a->isEnabled() && l.UndoView != TViewId::None); // the filter box keeps one too
    if (QAction* a = Action("acvRemoveFilter"))
        a->setEnabled(a->isEnabled() && l.RemoveFilterEnabled);
    if (QAction* a = Action("acvInvertFilter"))
        a->setEnabled(a->isEnabled() && l.RemoveFilterEnabled);
    bThreaded_->setChecked(l.Threaded);
}

void TArticlesWindow::QueueActionUpdate()
{
    // Requests made while one is waiting are covered by it.
    if (actionUpdateQueued_)
        return;
    actionUpdateQueued_ = true;
    // While a download runs, at most every 100 ms.
    QTimer::singleShot(model_->ConnectionHeld() ? 100 : 0, this, [this] {
        // Cleared before the update, so that a change raised during the update queues a new one
        // and is not lost.
        actionUpdateQueued_ = false;
        UpdateActions();
    });
}

// ---- rows ---------------------------------------------------------------------------

TRowContext TArticlesWindow::RowContext() const
{
    // Built anew for each use, so a changed setting shows at the next paint without further
    // notice.
    TRowContext c;
    c.IsNewsgroup = model_->IsNewsgroup();
    c.FolderKind = model_->FolderKind();
    c.MaxThreadDepth = Settings.MaxThreadDepth;
    return c;
}

void TArticlesWindow::HdrsData(TListItem& Item)
{
    if (rowsChanging_ || !model_)
        return;
    const TArticleLists& l = model_->Lists();
    // The list's count can differ from the number of rows for a while, for instance when
    // SetItemCount holds back growth, so the index is tested against the rows themselves.
    if (Item.Index < 0 || size_t(Item.Index) >= l.Rows.size())
        return;
    const TRowCells cells = RowCells(l, Item.Index, RowContext());
    Item.Caption = BytesToText(cells.Text[0]);
    Item.ImageIndex = cells.Image;
    Item.Indent = cells.Indent;
    Item.SubItems.clear();
    // The caption is column 0, so the text of column c lands at position c - 1 of SubItems.
    for (int c = 1; c < hcCount_; ++c)
        Item.SubItems << BytesToText(cells.Text[size_t(c)]);
}

void TArticlesWindow::HdrsDrawItem(int Item, const QRect& Rect, unsigned State)
{
    QPainter* p = hdrs_->Canvas();
    if (!p)
        return;
    // The background of the list before any selection colour; the areas outside the row are filled
    // with it at the end.
    const QColor b0 = p->brush().color();
    const int clientRight = hdrs_->viewport()->width();
    const int top = Rect.top();
    // One past the last pixel row, unlike QRect::bottom(): a top of 10 and a height of 18 give 28,
    // not 27.
    const int bottom = Rect.top() + Rect.height();
    const TArticleLists& l = model_->Lists();
    // The space is still filled when there is no row to read, or old pixels would stay on screen
    // during a rebuild.
    if (rowsChanging_ || Item < 0 || size_t(Item) >= l.Rows.size()) {
        p->fillRect(QRect(0, top, clientRight, bottom - top), b0);
        return;
    }
    const TRowCells cells = RowCells(l, Item, RowContext());
    QFont listFont = hdrs_->font();
    const QFont rowFont = cells.ReadFont ? readFont_ : listFont;
    p->setFont(rowFont);
    if (cells.ReadFont && readColor_.isValid())
        p->setPen(readColor_);
    // Comes after the colour for read articles, so selection colours win over it. A list without
    // the focus shows its selection in the button colours.
    if (State & odSelected) {
        if (hdrs_->hasFocus()) {
            p->setBrush(ToQColor(Settings.HighLightColor));
            p->setPen(ToQColor(Settings.HighLightTextColor));
        } else {
            p->setBrush(hdrs_->palette().color(QPalette::Button));
            p->setPen(hdrs_->palette().color(QPalette::ButtonText));
        }
    }
    const QColor b1 = p->brush().color();
    // The row's text colour is kept, since the score cell sets its own pen and has to give this
    // one back.
    const QColor f1 = p->pen().color();
    p->fillRect(QRect(Rect.left(), top, clientRight - Rect.left(), bottom - top), b1);

    if (hdrs_->ColumnOrder.empty())
        hdrs_->ReadColumnOrder();
    int x = Rect.left();
    // Follows the order of the columns on screen, not their indexes, since the user can move them.
    for (int32_t c : hdrs_->ColumnOrder) {
        TListColumn* column = hdrs_->ColumnAt(c);
        if (!column)
            continue;
        const int cellLeft = x;
        const int width = column->Width();
        const int right = cellLeft + width;
        const QString text = BytesToText(cells.Text[size_t(c)]);
        const int flags = int(Qt::AlignVCenter | Qt::TextSingleLine);
        if (c == hcSubject) {
            if (images_) {
                // With an indent of 2 and images of 16 pixels the image starts 32 pixels in and
                // the text at 32 + 16 + 2 = 50.
                x += cells.Indent * images_->Width();
                images_->Draw(*p, x, top + 1, cells.Image);
                // Read and kept marks over the image.
                if (cells.Overlay != TRowOverlay::None) {
                    // A mark is a third of the image wide but at least 3 pixels: 5 for an image of
                    // 16. It sits in the lower right corner.
                    const int s = std::max(images_->Width() / 3, 3);
                    const QRect mark(x + images_->Width() - s, top + 1 + images_->Height() - s, s, s);
                    const bool read = cells.Overlay == TRowOverlay::Read || cells.Overlay == TRowOverlay::ReadKept;
                    const bool kept = cells.Overlay == TRowOverlay::Kept || cells.Overlay == TRowOverlay::ReadKept;
                    if (read)
                        p->fillRect(mark, QColor(0, 128, 0));
                    // The mark for kept lies one pixel above the place of the one for read, so
                    // both can be seen together.
                    if (kept)
                        p->fillRect(mark.adjusted(0, -s - 1, 0, -s - 1), QColor(0, 0, 192));
                }
                x += images_->Width() + 2;
            } else {
                x += 2;
            }
            // A deep indent can pass the right edge of the column; then no text is drawn, and none
            // runs into the next column.
            if (right > x)
                p->drawText(QRect(x, top, right - x, bottom - top), flags | Qt::AlignLeft,
                            QFontMetrics(p->font()).elidedText(text, Qt::ElideRight, right - x));
        } else if (c == hcScore && model_->IsNewsgroup() && !text.isEmpty() && cells.Band != TScoreBand::None) {
            const TBandColors bc = BandColors(cells.Band);
            const QRect band(cellLeft + 2, top + 2, width - 4, bottom - top - 4);
            p->fillRect(band, Bgr(bc.Background));
            QFont small = p->font();
            // The size is held at 1 point or more, because a font set in pixels reports -1 and Qt
            // refuses sizes that are not positive.
            small.setPointSizeF(std::max(1.0, small.pointSizeF() - 1));
            p->setFont(small);
            p->setPen(Bgr(bc.Text));
            p->drawText(band, int(Qt::AlignCenter | Qt::TextSingleLine), text);
            p->setFont(rowFont);
            p->setPen(f1);
        } else if (c == hcQueue && !text.isEmpty()) {
            // Starts from the list's font and not from the row's, so the queue text looks the same
            // for read and unread articles.
            QFont q = listFont;
            q.setPointSizeF(std::max(1.0, q.pointSizeF() - 2));
            q.setBold(cells.IsThread);
            p->setFont(q);
            p->setPen(f1);
            p->drawText(QRect(cellLeft, top, width, bottom - top), int(Qt::AlignCenter | Qt::TextSingleLine), text);
            p->setFont(rowFont);
        } else if (!text.isEmpty() && right > x + 2) {
            // Two pixels stay free on either side, and text that does not fit ends in an ellipsis.
            const QRect r(x + 2, top, right - x - 4, bottom - top);
            const Qt::Alignment a = column->Alignment() == TAlignment::taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
            p->drawText(r, flags | int(a), QFontMetrics(p->font()).elidedText(text, Qt::ElideRight, r.width()));
        }
        // The next cell starts at the edge of the column, however far the indent or the image
        // moved x.
        x = right;
    }
    if (State & odFocused) {
        QPen pen(f1);
        pen.setStyle(Qt::DotLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // An outline of one pixel is drawn one pixel beyond the width and height of its rectangle,
        // so the rectangle is made smaller to stay within the row.
        p->drawRect(Rect.adjusted(0, 0, -1, -1));
    }
    p->fillRect(QRect(x, top, clientRight - x, bottom - top), b0);
    const int clientBottom = hdrs_->viewport()->height();
    // No row covers the space below the last one, so the last row clears it; the first visible row
    // does the same for a gap above it.
    if (Item == hdrs_->ItemCount() - 1 && bottom < clientBottom)
        p->fillRect(QRect(0, bottom, clientRight, clientBottom - bottom), b0);
    if (Item == hdrs_->TopIndex() && top > 0)
        p->fillRect(QRect(0, 0, clientRight, top), b0);
}

void TArticlesWindow::ApplyFontsAndColors()
{
    if (DisplayBag) {
        // Each value is applied only when it is stored, so that an absent one leaves the widget's
        // own look unchanged.
        if (DisplayBag->Exists("ArticleListColor"))
            hdrs_->SetColor(DisplayBag->ReadCardinal("ArticleListColor", 0));
        if (DisplayBag->Exists("ArticleListFont"))
            ApplyFont(*hdrs_, DisplayBag->ReadFont("ArticleListFont", {}));
        if (DisplayBag->Exists("ViewerFont"))
            ApplyFont(*memo_, DisplayBag->ReadFont("ViewerFont", {}));
        if (DisplayBag->Exists("StatusFont")) {
            const QFont f = ToQFont(DisplayBag->ReadFont("StatusFont", {}));
            for (QWidget* w : {static_cast<QWidget*>(panel1_), static_cast<QWidget*>(panel2_),
                               static_cast<QWidget*>(gauge_), static_cast<QWidget*>(pnTitle_)})
                w->setFont(f);
        }
    }
    // Read articles in their own font; the list's without one.
    readFont_ = hdrs_->font();
    // An invalid colour means none of its own: HdrsDrawItem then keeps the list's text colour for
    // read articles.
    readColor_ = QColor();
    if (DisplayBag && DisplayBag->Exists("ArticleReadFont")) {
        const TFontDesc f = DisplayBag->ReadFont("ArticleReadFont", {});
        readFont_ = ToQFont(f);
        readColor_ = FontColor(f);
    }
    hdrs_->viewport()->update();
}

// ---- the cell labels ------------------------------------------------------------------

void TArticlesWindow::HdrsMouseMove(const QPoint& Pos)
{
    const int row = hdrs_->rowAt(Pos.y());
    const int logical = hdrs_->columnAt(Pos.x());
    if (row < 0 || logical < 0) {
        hdrs_->viewport()->unsetCursor();
        return;
    }
    QAction* fs = Action("acvFS");
    // The hand shows over the queue column, and over the subject while the window is not in full
    // screen.
    const bool hand = logical == hcQueue || (logical == hcSubject && !(fs && fs->isChecked()));
    hdrs_->viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!Settings.ShowPopUp)
        return;
    // Qt can report a move although the mouse stands still; without this test such an event would
    // hide a label already shown.
    if (row == hintRow_ && logical == hintColumn_ && Pos == hintCursor_)
        return;
    HideItemLabel();
    hintRow_ = row;
    hintColumn_ = logical;
    hintCursor_ = Pos;
    // Starting a running timer begins its interval again, so the label appears a second after the
    // last movement.
    hintTimer_->start();
}

void TArticlesWindow::ShowItemLabel(int32_t Row, int32_t Column)
{
    const TArticleLists& l = model_->Lists();
    // A second has passed since the mouse moved, so the row may be gone or the list hidden by now.
    if (rowsChanging_ || !isVisible() || !ListPaneShown() || Row < 0 || size_t(Row) >= l.Rows.size())
        return;
    const std::string text = CellHintText(l, Row, Column, RowContext(), Settings.DateFmtLong);
    if (text.empty())
        return;
    QRect cell;
    // In the subject column only the label part is asked for, without the indent and the image, so
    // that the label lies over the text.
    if (!TMyListView::GetSubItemRect(*hdrs_, Row, Column, Column == 0 ? TSubItemPart::Label : TSubItemPart::Bounds,
                                     cell))
        return;
    const QString shown = BytesToText(text);
    const int w = QFontMetrics(hdrs_->font()).horizontalAdvance(shown);
    // The width of the cell and of the text both go into the decision, so a label need not repeat
    // what is readable already.
    if (!CellLabelWanted(Column, l.Rows[size_t(Row)]->Depth, cell.width(), w))
        return;
    hintWindow_->setText(shown);
    const int labelWidth = hintWindow_->fontMetrics().horizontalAdvance(shown) + 7;
    const QPoint at = hdrs_->viewport()->mapToGlobal(QPoint(cell.left() + 2, cell.top()));
    hintWindow_->setGeometry(at.x(), at.y(), labelWidth, std::max(cell.height(), hintWindow_->sizeHint().height()));
    hintWindow_->show();
    hintOffTimer_->start();
}

void TArticlesWindow::HideItemLabel()
{
    hintOffTimer_->stop();
    if (hintWindow_)
        hintWindow_->hide();
}

// ---- keys ----------------------------------------------------------------------------

bool TArticlesWindow::event(QEvent* event)
{
    // Qt sends this event before it matches shortcuts, and a disabled action does not answer to
    // its key. The state is refreshed so that a key works right after a change.
    if (event->type() == QEvent::ShortcutOverride)
        UpdateActions();
    // The label is a window of its own and would otherwise stay above the window that comes to the
    // front.
    if (event->type() == QEvent::WindowDeactivate)
        HideItemLabel();
    return QWidget::event(event);
}

bool TArticlesWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool inFilter = watched == coFilter_ || (coFilter_ && watched == coFilter_->lineEdit());
    if (event->type() == QEvent::ShortcutOverride && !inFilter) {
        // The keypad digits are the window's own before any shortcut.
        auto* k = static_cast<QKeyEvent*>(event);
        if (KeypadDigit(*k) >= 0 && ListPaneShown()) {
            // Accepting this event makes Qt deliver the key as an ordinary key press and not run a
            // shortcut; the press then reaches KeypadKey.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (inFilter) {
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Enter stores the text in the box's history, then tells the lists.
                coFilter_->AddToHistory();
                model_->Lists().coFilterKeyPress();
                UpdateActions();
                return true;
            }
            if (PlainEsc(*k))
                return false; // the box keeps Esc
            return false;
        }
        // The window's own keys come before the list's, and what neither takes goes on to the
        // widget that has the focus.
        if (FormKeyDown(k))
            return true;
        if (watched == hdrs_ && HdrsKeyDown(k))
            return true;
    }
    // The queue column sees the mouse first; what it takes does not reach the label and
    // double-click handling below.
    if (watched == hdrs_->viewport() && QColumnMouse(event))
        return true;
    if (watched == gauge_ && event->type() == QEvent::MouseButtonRelease)
        ShowProgressClick();
    if (watched == hdrs_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: HdrsMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint()); break;
        // Stops a label still waiting to appear over a cell the mouse has left.
        case QEvent::Leave: hintTimer_->stop(); break;
        case QEvent::MouseButtonPress: HideItemLabel(); break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                ReadRow(hdrs_->FocusedIndex());
                // The double click ends here, so the list does not add a reaction of its own.
                return true;
            }
            break;
        default: break;
        }
    }
    if (watched == hdrs_ && event->type() == QEvent::FocusOut)
        HideItemLabel();
    if ((watched == hdrs_ || watched == viewer_) && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QueueActionUpdate();
    if (watched == panel1_ && event->type() == QEvent::MouseButtonRelease)
        acvSwitchViewExecute();
    if (watched == panel2_ && event->type() == QEvent::MouseButtonRelease)
        acvFSExecute();
    return QWidget::eventFilter(watched, event);
}

void TArticlesWindow::keyPressEvent(QKeyEvent* event)
{
    // Gets the keys that arrive at the window itself, outside the filtered children, so they work
    // the same from there.
    if (FormKeyDown(event))
        return;
    QWidget::keyPressEvent(event);
}

bool TArticlesWindow::FormKeyDown(QKeyEvent* Key)
{
    if (PlainEsc(*Key)) {
        EscapePressed();
        return true;
    }
    // Ctrl+Up and Ctrl+Down move the split by 5 pixels. The arrows of the keypad are left out,
    // since they count as digits below.
    if ((Key->key() == Qt::Key_Up || Key->key() == Qt::Key_Down) &&
        (Key->modifiers() & Qt::ControlModifier) && !(Key->modifiers() & Qt::KeypadModifier)) {
        if (ListPaneShown() && ViewerPaneShown()) {
            splitter_->SetPosition(splitter_->Position() + (Key->key() == Qt::Key_Up ? -5 : 5));
            return true;
        }
        return false;
    }
    // Space without Shift, Ctrl or Alt, and only from the list: in the viewer the same key pages
    // through the text.
    if (Key->key() == Qt::Key_Space && !(Key->modifiers() & ~Qt::KeypadModifier) && hdrs_->hasFocus()) {
        ToggleSelect();
        return true;
    }
    const int digit = KeypadDigit(*Key);
    if (digit >= 0 && ListPaneShown())
        return KeypadKey(digit, Key->modifiers());
    return false;
}

bool TArticlesWindow::KeypadKey(int Digit, Qt::KeyboardModifiers)
{
    const TArticleLists& l = model_->Lists();
    // The meaning of the digit depends on the focused row, the number of rows and the page size;
    // the switch only carries out the move.
    const TKeypadMove m = KeypadMove(Digit, hdrs_->FocusedIndex(), int32_t(l.Rows.size()), hdrs_->RowsPerPage());
    switch (m.Action) {
    // A digit without effect still counts as used, so it does not start a search by typing in the
    // list.
    case TKeypadAction::None: return true;
    case TKeypadAction::FocusRow: FocusRow(m.Row); return true;
    case TKeypadAction::PrevUnread:
    case TKeypadAction::NextUnread:
        hdrs_->setFocus();
        // Goes through the action, so the command is skipped when it is disabled.
        if (QAction* a = Action(m.Action == TKeypadAction::PrevUnread ? "acaPrevUnread" : "acaNextUnread"))
            a->trigger();
        return true;
    case TKeypadAction::ToggleOrRead: {
        TNode* n = l.Rows[size_t(m.Row)];
        if (const TAThread* t = AsThread(n)) {
            if (t->Expanded)
                model_->Lists().CollapseThread(m.Row);
            else
                model_->Lists().ExpandThread(m.Row, true);
            UpdateActions();
            return false; // the key goes on to the focused control
        }
        if (ViewerPaneShown())
            viewer_->setFocus();
        return true;
    }
    }
    return true;
}

void TArticlesWindow::EscapePressed()
{
    // Esc ends the innermost activity first: a pending reconnect, then a running transfer or
    // batch, then the full-screen viewer, and only then the window.
    if (reconTimer_->isActive()) {
        CancelPendingResume();
        ClearGauge();
        return;
    }
    // A running batch stops before the window would close.
    if (model_->ConnectionHeld() || Batch().Running()) {
        bStop_->click();
        if (!bStop_->isEnabled())
            bStopClick();
        return;
    }
    QAction* fs = Action("acvFS");
    if (fs && fs->isChecked() && ViewerPaneShown()) {
        // In a full-screen viewer Esc leads back to the list, and a second Esc can close.
        acvSwitchViewExecute();
        return;
    }
    CloseWindow();
}

// ---- IArticleListHost -------------------------------------------------------------------

void TArticlesWindow::RowsAboutToChange()
{
    rowsTimer_->stop();
    grownCount_ = -1; // the rebuild gives its own count
    // From here until RowsChanged the list draws blank rows and new counts are put aside.
    rowsChanging_ = true;
    pendingCount_ = -1;
    hintTimer_->stop();
    HideItemLabel();
}

void TArticlesWindow::RowsChanged()
{
    // Cleared before SetItemCount is called, or the count would be put aside again.
    rowsChanging_ = false;
    const int32_t count = pendingCount_;
    pendingCount_ = -1;
    // A count that came during the rebuild is applied now; without one the number of rows is
    // unchanged and a repaint is enough.
    if (count >= 0)
        SetItemCount(count, pendingKeepScroll_);
    else
        hdrs_->InvalidateRows(0, hdrs_->ItemCount() - 1);
}

void TArticlesWindow::SetItemCount(int32_t Count, bool KeepScroll)
{
    if (rowsChanging_) {
        // The list would ask for rows at once, so the count waits for RowsChanged; of several
        // counts the last one holds.
        pendingCount_ = Count;
        pendingKeepScroll_ = KeepScroll;
        return;
    }
    // A download grows the list after every chunk; each growth costs the
    // list more than the chunk took to arrive. While it runs, growth shows
    // at most every 100 ms (the timer or the next reader of the list shows
    // the rest); a shrink or a rebuild shows at once.
    if (model_->ConnectionHeld() && Count > std::max(hdrs_->ItemCount(), grownCount_) && rowsShown_.isValid() &&
        rowsShown_.elapsed() < 100) {
        // If the list shows 1000 rows and 1200 are reported 40 ms after the last showing, 1200 is
        // noted and the timer runs for the other 60 ms.
        grownCount_ = Count;
        // A timer already running is not started again, so a steady stream of growth cannot put
        // off the showing for good.
        if (!rowsTimer_->isActive())
            rowsTimer_->start(int(100 - rowsShown_.elapsed()));
        return;
    }
    grownCount_ = -1;
    rowsTimer_->stop();
    rowsShown_.start();
    hdrs_->SetItemCount(Count, KeepScroll ? TItemCountFlags::NoScroll : TItemCountFlags::None);
    hdrs_->InvalidateRows(0, Count - 1);
    QueueActionUpdate();
}

void TArticlesWindow::FlushGrowth()
{
    // The count equals the one noted or is smaller, so the test for growth in SetItemCount fails
    // and it shows at once. The limit covers rows that went since the count was noted.
    if (grownCount_ >= 0 && !rowsChanging_)
        SetItemCount(std::min<int32_t>(grownCount_, int32_t(model_->Lists().Rows.size())), true);
    grownCount_ = -1;
}

void TArticlesWindow::SetSortIndicator(int32_t Column, TSortIndicator Indicator)
{
    // A negative Column clears the mark, whatever the direction.
    hdrs_->SetSortIndicator(Column, Column < 0 ? -1 : Indicator == TSortIndicator::Ascending ? 5 : 6);
}

void TArticlesWindow::RedrawRows(int32_t First, int32_t Last)
{
    if (!rowsChanging_)
        hdrs_->InvalidateRows(First, Last);
}

void TArticlesWindow::FocusRow(int32_t Row)
{
    if (rowsChanging_)
        return;
    // The row may be among those held back; they must be in the list before one of them can take
    // the focus.
    FlushGrowth();
    // The rest of the selection is cleared row by row and Row itself is skipped, so a row already
    // selected is not dropped and chosen again.
    for (const TRowRange& r : hdrs_->SelectedRanges())
        for (int i = r.First; i <= r.Last; ++i)
            if (i != Row)
                hdrs_->SetSelected(i, false);
    hdrs_->FocusItem(Row);
}

int32_t TArticlesWindow::FocusedRow()
{
    // Readers of the list first get the growth held back, so that the answer fits the rows as they
    // are.
    FlushGrowth();
    return hdrs_->FocusedIndex();
}

int32_t TArticlesWindow::VisibleRowCount()
{
    return hdrs_->RowsPerPage();
}

void TArticlesWindow::SetGauge(std::string_view Text, int32_t Position)
{
    const QString text = BytesToText(Text);
    // Compared before the text is replaced; a change of position alone forces no paint here.
    const bool changed = text != gauge_->Text();
    gauge_->SetText(text);
    // A negative position means text only; others are kept within the range of the bar.
    if (Position >= 0)
        gauge_->SetProgress(std::clamp(Position, gauge_->MinValue(), gauge_->MaxValue()));
    // Long work may follow without the event loop: the new text shows now.
    if (changed && gauge_->isVisible()) {
        // At most every 100 ms at once; the rest with the next paint.
        if (!gaugePainted_.isValid() || gaugePainted_.elapsed() >= 100) {
            // repaint draws before it returns, while update waits for the event loop.
            gauge_->repaint();
            gaugePainted_.start();
        } else {
            gauge_->update();
        }
    }
}

void TArticlesWindow::ShowPanel1(std::string_view Text)
{
    panel1_->setText(BytesToText(Text));
}

void TArticlesWindow::ShowPanel2(std::string_view Text)
{
    panel2_->setText(BytesToText(Text));
}

void TArticlesWindow::ShowStats()
{
    // The free function of the same name makes the text from the lists.
    panel1_->setText(BytesToText(::ShowStats(model_->Lists())));
}

void TArticlesWindow::UpdateMenu()
{
    // Queued, so that many calls from the model in a row cost one update.
    QueueActionUpdate();
}

void TArticlesWindow::ThreadedChanged(bool Threaded)
{
    bThreaded_->setChecked(Threaded);
    if (QAction* a = Action("acvThreaded"))
        a->setChecked(Threaded);
}

void TArticlesWindow::AllExpandedChanged(bool AllExpanded)
{
    if (QAction* a = Action("acvAllExpanded"))
        a->setChecked(AllExpanded);
}

void TArticlesWindow::FilterStateChanged()
{
    const TArticleLists& l = model_->Lists();
    QPalette p = pnFilter_->palette();
    // Taken from the window and not from the panel, whose own palette may still hold the colour of
    // the last state.
    QColor c = palette().color(QPalette::Window);
    // Yellow marks a filter at work, or text in the box, and red one that is not valid; other
    // states get the plain window colour.
    if (l.FilterPanel == TFilterPanel::Active && (l.RemoveFilterEnabled || !l.FilterText.empty()))
        c = QColor(255, 255, 160);
    else if (l.FilterPanel == TFilterPanel::Invalid)
        c = QColor(255, 160, 160);
    p.setColor(QPalette::Window, c);
    pnFilter_->setPalette(p);
    static const char* const columns[] = {"S", "F", "G"};
    // Columns 0 and 1 have their own letter; 2 and above share the last, which also keeps the
    // index inside the array.
    coFilter_->setToolTip(QStringLiteral("Filter on ") + QString::fromLatin1(columns[std::min<int>(l.FilterColumn, 2)]));
    QueueActionUpdate();
}

void TArticlesWindow::SetFilterBoxText(std::string_view Text)
{
    // Makes the handler of editTextChanged ignore this change; otherwise the model would be told
    // of a filter it has set itself.
    settingFilterText_ = true;
    coFilter_->setEditText(BytesToText(Text));
    settingFilterText_ = false;
}

void TArticlesWindow::FilterBoxEntered(bool Threaded)
{
    if (Threaded) {
        if (ListPaneShown())
            hdrs_->setFocus();
        else
            viewer_->setFocus();
    } else if (coFilter_->lineEdit()) {
        // With the text selected, the next key typed replaces the whole filter.
        coFilter_->lineEdit()->selectAll();
    }
}

void TArticlesWindow::ScrollToArt(TArticle* Article)
{
    if (!Article || rowsChanging_)
        return;
    TAThread* t = Article->Thread;
    // An article in a collapsed thread has no row to go to, so the thread is opened first.
    if (t && !t->Expanded && t->Row >= 0)
        model_->Lists().ExpandThread(t->Row, false);
    // Read only after the expansion, which can give the article its row. A negative row means it
    // is not shown, and the focus stays.
    if (Article->Row >= 0)
        FocusRow(Article->Row);
}

void TArticlesWindow::CheckAutoCollapse(TNode* Node)
{
    TArticleLists& l = model_->Lists();
    QAction* auto_ = Action("acvAllExpanded");
    // Nothing is collapsed when the setting is off, when all threads are to stay open, or when the
    // remembered row is out of range.
    if (!Settings.AutoCollapse || (auto_ && auto_->isChecked()) || l.LastExpandedRow < 0 ||
        size_t(l.LastExpandedRow) >= l.Rows.size())
        return;
    const TNode* last = l.Rows[size_t(l.LastExpandedRow)];
    // The node still belongs to the thread opened last, so that one stays open.
    if (Node && !AsThread(Node) && static_cast<TArticle*>(Node)->Thread == last)
        return;
    l.CollapseThread(l.LastExpandedRow);
    // Collapsing moves the rows below, so the article is found again by its own row and not by an
    // old row number.
    if (Node && !AsThread(Node))
        ScrollToArt(static_cast<TArticle*>(Node));
}

TFilterDialogResult TArticlesWindow::RunFilterDialog(TFilterCriteria& Criteria, bool RemoveEnabled,
                                                     bool CumulativeEnabled)
{
    return dialogs_.RunFilterDialog(Criteria, RemoveEnabled, CumulativeEnabled);
}

// ---- IArticlesWindowHost ------------------------------------------------------------------

void TArticlesWindow::ShowProgressBar(std::string_view Text, int32_t Max, int32_t Position)
{
    // The maximum is at least 1, so that work of size 0 does not leave the bar with an empty
    // range.
    gauge_->SetAll(BytesToText(Text), 0, std::max(Max, 1), Position);
}

void TArticlesWindow::ClearGauge()
{
    gauge_->SetAll(QString(), 0, 1, 0);
}

void TArticlesWindow::EnableServerActions(bool Enable)
{
    // Switches these actions directly, and only where a command is bound and the action is
    // visible. The next UpdateActions works the state out again.
    for (const char* name : {"acaRefresh", "acaRefreshEx", "acaXPAT", "acaReConsThread"})
        if (QAction* a = Action(name); a && commands_[size_t(registry_->Find(name))])
            a->setEnabled(Enable && a->isVisible());
}

void TArticlesWindow::SetStopEnabled(bool Enable)
{
    bStop_->setEnabled(Enable);
}

void TArticlesWindow::RefreshNode(TNode* Node)
{
    if (!Node || rowsChanging_)
        return;
    if (Node->Row >= 0)
        hdrs_->InvalidateRows(Node->Row, Node->Row);
    // An article's change can show in the row of its thread as well, so both rows are repainted
    // where they have one.
    if (!AsThread(Node))
        if (TAThread* t = static_cast<TArticle*>(Node)->Thread; t && t->Row >= 0)
            hdrs_->InvalidateRows(t->Row, t->Row);
}

bool TArticlesWindow::AutoResumeChecked()
{
    return AutoResume ? AutoResume() : Settings.AutoResume;
}

bool TArticlesWindow::EnableScoringChecked()
{
    // Without a callback scoring counts as enabled, while the two tests beside it fall back on the
    // settings.
    return !EnableScoring || EnableScoring();
}

bool TArticlesWindow::HardKillChecked()
{
    return HardKill ? HardKill() : Settings.HardKill;
}

bool TArticlesWindow::CanTransfer()
{
    // The answer rests on commandState_, which may be behind while an update waits in the queue.
    UpdateActions();
    return ::CanTransfer(commandState_, BatchRun());
}

void TArticlesWindow::StartReconTimer()
{
    reconTimer_->start();
}

void TArticlesWindow::StopReconTimer()
{
    reconTimer_->stop();
}

void TArticlesWindow::RunAutoexecList(std::string& List)
{
    bool once = false;
    std::vector<std::string> names;
    size_t start = 0;
    // Splits at commas and trims blanks: "acaRefresh, !, acvExpandAll" gives two names and sets
    // once. The test includes the end, so the last piece needs no comma after it.
    while (start <= List.size()) {
        size_t end = List.find(',', start);
        if (end == std::string::npos)
            end = List.size();
        std::string name = List.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        const auto last = name.find_last_not_of(" \t");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        if (name == "!")
            once = true;
        else if (!name.empty())
            names.push_back(std::move(name));
        start = end + 1;
    }
    // The caller's list is emptied, so a list containing "!" runs one time.
    if (once)
        List.clear();
    // Run from the event loop: the list may be asked for inside a network
    // event, and an action may open a dialog.
    QTimer::singleShot(0, this, [this, names = std::move(names)] {
        for (const std::string& name : names) {
            // Each action can change what the next may do, so the state is refreshed for every
            // name.
            UpdateActions();
            QAction* a = Action(name);
            if (!a && FindMainAction)
                a = FindMainAction(name);
            // Unknown or disabled actions are passed over, and the rest of the list still runs.
            if (a && a->isEnabled()) {
                SetGauge("Autoexec " + name, -1);
                a->trigger();
                SetGauge({}, -1);
            }
        }
    });
}

void TArticlesWindow::CloseWindow()
{
    // The model is inside a command when it asks.
    PostClose(*this, OnCloseRequest);
}

bool TArticlesWindow::RunStatsForm(TStatsFormData& Data)
{
    TGroupState& s = model_->PrepareState();
    // The form works on the sets of the model itself through these pointers, so Data must not be
    // used once that state is gone.
    Data.PresentSet = &s.PresentSet;
    Data.ReadSet = &s.ReadSet;
    Data.KilledSet = &s.KilledSet;
    return dialogs_.RunStatsForm(Data);
}

void TArticlesWindow::GroupLeft(bool OpenNext)
{
    if (OnGroupLeft)
        OnGroupLeft(OpenNext);
}

void TArticlesWindow::ShowBanner(std::string_view Banner)
{
    // The banner fills an empty viewer and does not replace an article being read.
    if (!model_->ViewedArticle())
        memo_->SetPlainBytes(Banner);
}

bool TArticlesWindow::ViewerFocused()
{
    // Asks for the pane used last, not the widget with the focus now, so the answer holds while a
    // dialog or another window has it.
    return lastPane_ == TPane::Memo;
}

void TArticlesWindow::FocusMoved(QWidget* Now)
{
    // Null means that no widget of the program has the focus, as when another program is in front;
    // the last pane is kept then.
    if (!Now)
        return;
    // A widget counts as in a pane when it is the pane or lies inside it, such as the list's
    // viewport.
    auto within = [Now](QWidget* w) { return w && (w == Now || w->isAncestorOf(Now)); };
    if (within(hdrs_))
        lastPane_ = TPane::Hdrs;
    else if (within(viewer_) || within(memo_))
        lastPane_ = TPane::Memo;
    else if (within(coFilter_))
        lastPane_ = TPane::None; // the filter box counts as neither
}

void TArticlesWindow::GotoNextUnread()
{
    // Goes through the action, so the same conditions apply as for the key or the menu.
    if (QAction* a = Action("acaNextUnread"))
        a->trigger();
}

std::vector<int32_t> TArticlesWindow::SelectedRows()
{
    std::vector<int32_t> rows;
    // Opens the ranges into single rows: 2 to 4 and 7 to 7 give 2, 3, 4, 7.
    for (const TRowRange& r : hdrs_->SelectedRanges())
        for (int i = r.First; i <= r.Last; ++i)
            rows.push_back(i);
    return rows;
}

bool TArticlesWindow::Dragging()
{
    return qDragging_;
}

void TArticlesWindow::ShowTitle(std::string_view Text, const TArticle* Article, const THeaders* Headers)
{
    // The free function decides the text and the style; only the colours and the label are set
    // here.
    const TTitle t = ::ShowTitle(Text, Article, Headers);
    const TBandColors c = TitleColors(t.Style);
    QPalette p = pnTitle_->palette();
    p.setColor(QPalette::Window, Bgr(c.Background));
    p.setColor(QPalette::WindowText, Bgr(c.Text));
    pnTitle_->setPalette(p);
    pnTitle_->setText(BytesToText(t.Text));
}
