/*
 * Builds the folder search window and drives search_ from the event loop. bGoClick copies the
 * ticked rows and the option boxes into the search and starts the timer, RunSlice steps the search
 * for a short while, and ShowProgress carries caption, gauge and hit count to the widgets.
 * Finished puts the controls back to idle; a stop, a start error, closing during a run and the
 * natural end all pass through it. The result list keeps no hits of its own but reads them from
 * search_ row by row.
 */
#include "dialogs/ui/SearchForm.h"

#include "controls/ColorFont.h"
#include "controls/MyComboBox.h"
#include "controls/MyListView.h"
#include "controls/Progress.h"
#include "frame/FolderList.h"
#include "model/Bag.h"
#include "model/Startup.h"
#include "platform/MessageBoxes.h"
#include "platform/TextCodec.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The widgets, the menu and the timer get this window as parent, so Qt deletes them with it. The
// host is held by reference and has to outlive the window.
TSearchForm::TSearchForm(ISearchHost& Host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), host_(Host)
{
    setObjectName(QStringLiteral("TfmSearch"));
    setWindowTitle(QStringLiteral("Search in folders"));

    coSearch_ = new TMyComboBox(this, "Software\\Dovra\\coSearch");
    coSearch_->setObjectName(QStringLiteral("coSearch"));
    coSearch_->setToolTip(QStringLiteral("Enter search regex"));
    bGo_ = new QPushButton(QStringLiteral("&Start"), this);
    bGo_->setObjectName(QStringLiteral("bGo"));
    bGo_->setToolTip(QStringLiteral("Start or continue search"));
    bGo_->setDefault(true);
    bGo_->setEnabled(false);
    connect(bGo_, &QPushButton::clicked, this, [this] { bGoClick(); });
    // During a run this button is the way to stop, so it stays enabled even when the pattern is
    // erased meanwhile. When idle it needs some text.
    connect(coSearch_, &QComboBox::editTextChanged, this,
            [this](const QString& t) { bGo_->setEnabled(search_.Running() || !t.isEmpty()); });
    // The window is a plain QWidget, where a default button does not answer Enter, so the key is
    // linked by hand. It follows the button's state: an empty pattern starts nothing, and Enter
    // during a run stops it.
    connect(coSearch_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (bGo_->isEnabled())
            bGoClick();
    });
    bClose_ = new QPushButton(QStringLiteral("&Close"), this);
    bClose_->setObjectName(QStringLiteral("bClose"));
    connect(bClose_, &QPushButton::clicked, this, &QWidget::close);

    cbLarge_ = new QCheckBox(QStringLiteral("Skip large articles"), this);
    cbLarge_->setObjectName(QStringLiteral("cbLarge"));
    cbLarge_->setToolTip(QStringLiteral("Skip articles >1000 lines"));
    cbLarge_->setChecked(true);
    cbOneMatch_ = new QCheckBox(QStringLiteral("1 match per article"), this);
    cbOneMatch_->setObjectName(QStringLiteral("cbOneMatch"));
    cbOneMatch_->setToolTip(QStringLiteral("Find only first occurence in article"));
    cbCase_ = new QCheckBox(QStringLiteral("Case sensitive"), this);
    cbCase_->setObjectName(QStringLiteral("cbCase"));

    lvWhere_ = new QListWidget(this);
    lvWhere_->setObjectName(QStringLiteral("lvWhere"));
    bWhere_ = new QPushButton(QStringLiteral("Search in"), this);
    bWhere_->setObjectName(QStringLiteral("bWhere"));
    menu_ = new QMenu(this);
    connect(menu_->addAction(QStringLiteral("&All folders")), &QAction::triggered, this, [this] { CheckAll(true); });
    connect(menu_->addAction(QStringLiteral("&Opened folders")), &QAction::triggered, this, [this] { CheckOpened(); });
    connect(menu_->addAction(QStringLiteral("&Clear all")), &QAction::triggered, this, [this] { CheckAll(false); });
    connect(menu_->addAction(QStringLiteral("&Invert selection")), &QAction::triggered, this,
            [this] { InvertSelection(); });
    // The point (0, height) is the button's lower left corner, mapped to screen coordinates so
    // that the menu drops down from it.
    connect(bWhere_, &QPushButton::clicked, this,
            [this] { menu_->popup(bWhere_->mapToGlobal(QPoint(0, bWhere_->height()))); });
    bRefresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    bRefresh_->setObjectName(QStringLiteral("bRefresh"));
    bRefresh_->setToolTip(QStringLiteral("Refresh list of folders"));
    connect(bRefresh_, &QPushButton::clicked, this, [this] { RefreshFolders(); });

    lv_ = new TMyListView(this);
    lv_->setObjectName(QStringLiteral("LV"));
    // With owner data the list is told just a row count, and OnData supplies the texts of a row
    // when asked.
    lv_->SetOwnerData(true);
    lv_->setSelectionMode(QAbstractItemView::SingleSelection);
    lv_->AddColumn(QStringLiteral("Folder"), 100);
    lv_->AddColumn(QStringLiteral("Subject"), 230);
    lv_->AddColumn(QStringLiteral("From"), 100);
    lv_->AddColumn(QStringLiteral("Pos"), 55, TAlignment::taRightJustify);
    lv_->AddColumn(QStringLiteral("Length"), 55, TAlignment::taRightJustify);
    lv_->OnData = [this](TListItem& item) {
        // The row count is set separately from the hits, so the index is checked against the
        // present vector before it is used.
        const auto& hits = search_.Hits();
        if (item.Index < 0 || size_t(item.Index) >= hits.size())
            return;
        const TSearchHit& h = hits[size_t(item.Index)];
        item.Caption = BytesToText(h.Folder);
        // The order has to follow the columns after "Folder": Subject, From, Pos, Length.
        item.SubItems = {BytesToText(h.Subject), BytesToText(h.From), QString::number(h.Pos),
                         QString::number(h.Length)};
    };
    connect(lv_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { OpenHit(i.row()); });

    panel1_ = new QLabel(this);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    // Folder names are shown as they are; without this a name that looks like markup would be
    // rendered as rich text.
    panel1_->setTextFormat(Qt::PlainText);
    panel1_->setAutoFillBackground(true);
    QPalette pal = panel1_->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    panel1_->setPalette(pal);
    gauge_ = new TProgress(this);
    gauge_->setObjectName(QStringLiteral("Gauge"));
    // The text is drawn by exclusive-or: white shows dark on the empty
    // part and light on the bar.
    QPalette gp = gauge_->palette();
    gp.setColor(QPalette::WindowText, Qt::white);
    gauge_->setPalette(gp);
    // There may be no DisplayBag; the delay is then 500, the same number that is handed to the
    // read as its default.
    gauge_->UpdateFrequency = DisplayBag ? DisplayBag->ReadInteger("GaugeUpdateDelay", 500) : 500;

    auto* row1 = new QHBoxLayout;
    row1->addWidget(coSearch_, 1);
    row1->addSpacing(20);
    row1->addWidget(bGo_);
    row1->addWidget(bClose_);
    auto* checks = new QVBoxLayout;
    checks->addWidget(cbLarge_);
    checks->addWidget(cbOneMatch_);
    checks->addWidget(cbCase_);
    checks->addWidget(bWhere_);
    checks->addWidget(bRefresh_);
    checks->addStretch();
    auto* row2 = new QHBoxLayout;
    row2->addWidget(lvWhere_, 1);
    row2->addSpacing(40);
    row2->addLayout(checks);
    auto* status = new QHBoxLayout;
    status->addWidget(panel1_, 1);
    status->addWidget(gauge_, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row1);
    top->addLayout(row2);
    top->addWidget(lv_, 1);
    top->addLayout(status);
    resize(600, 460);
    setMinimumSize(600, 460 - 80);

    timer_ = new QTimer(this);
    // A timer of 0 ms fires again as soon as waiting events are handled, so slices follow each
    // other closely while clicks and repaints still get their turn.
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] { RunSlice(); });
    coSearch_->setFocus();
}

TSearchForm::~TSearchForm() = default;

void TSearchForm::ShowSearch()
{
    show();
    raise();
    activateWindow();
}

// The fonts are read at each show, so a changed setting appears the next time the window opens; an
// empty font name leaves them alone. The folder list is filled just when it has no rows, which
// keeps the user's ticks across hiding and showing.
void TSearchForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (DisplayBag) {
        const TFontDesc f = DisplayBag->ReadFont("StatusFont", TFontDesc{});
        if (!f.Name.empty()) {
            panel1_->setFont(ToQFont(f));
            gauge_->setFont(ToQFont(f));
        }
    }
    if (lvWhere_->count() == 0)
        RefreshFolders();
}

void TSearchForm::closeEvent(QCloseEvent* event)
{
    // The window stays for the run; a search under way stops.
    if (search_.Running()) {
        search_.Stop();
        Finished();
    }
    event->accept();
}

// Rows are added in FolderList order, and CheckOpened relies on row i standing for FolderList[i].
// Rebuilding drops all ticks.
void TSearchForm::RefreshFolders()
{
    lvWhere_->clear();
    for (const auto& f : FolderList) {
        auto* item = new QListWidgetItem(BytesToText(f.first), lvWhere_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TSearchForm::CheckAll(bool On)
{
    for (int i = 0; i < lvWhere_->count(); ++i)
        lvWhere_->item(i)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

void TSearchForm::InvertSelection()
{
    for (int i = 0; i < lvWhere_->count(); ++i) {
        QListWidgetItem* it = lvWhere_->item(i);
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

// Ticks replace the earlier selection instead of adding to it. Names are compared as the bytes in
// FolderList, not as the converted row text, and the double bound keeps the index valid if
// FolderList has become shorter or longer since the rows were made.
void TSearchForm::CheckOpened()
{
    CheckAll(false);
    const std::vector<std::string> opened = host_.OpenedFolders();
    for (int i = 0; i < lvWhere_->count() && size_t(i) < FolderList.size(); ++i)
        if (std::find(opened.begin(), opened.end(), FolderList[size_t(i)].first) != opened.end())
            lvWhere_->item(i)->setCheckState(Qt::Checked);
}

void TSearchForm::bGoClick()
{
    if (search_.Running()) {
        search_.Stop();
        Finished();
        return;
    }
    coSearch_->AddToHistory();
    // One flag per row, in row order: three rows with the second ticked give false, true, false.
    search_.Ticked.assign(size_t(lvWhere_->count()), false);
    for (int i = 0; i < lvWhere_->count(); ++i)
        search_.Ticked[size_t(i)] = lvWhere_->item(i)->checkState() == Qt::Checked;
    TSearchOptions o;
    o.SkipLarge = cbLarge_->isChecked();
    o.OneMatch = cbOneMatch_->isChecked();
    o.CaseSensitive = cbCase_->isChecked();
    // Both counts go to zero together. ShowProgress touches the list when the number of hits
    // differs from shownHits_, so after a run with 5 hits a new run that also reached 5 would
    // leave the list empty if the old count stayed.
    shownHits_ = 0;
    lv_->SetItemCount(0);
    const std::string error = search_.Start(TextToBytes(coSearch_->currentText()), o);
    // An empty text means the search was accepted. On an error the controls go back to idle first,
    // so they are already in order while the message is up.
    if (!error.empty()) {
        Finished();
        ShowError(error);
        return;
    }
    bGo_->setText(QStringLiteral("&Stop"));
    bGo_->setEnabled(true);
    ShowProgress();
    // A start can succeed and leave nothing running; the controls then return to idle at once and
    // the timer stays off.
    if (search_.Running())
        timer_->start();
    else
        Finished();
}

// The clock is read after a step, so a slice does at least one step and may run over by the length
// of the last one. With steps of 4 ms the loop ends after the fourth, at 16 ms, the first reading
// not below 15.
void TSearchForm::RunSlice()
{
    QElapsedTimer clock;
    clock.start();
    while (search_.Step())
        if (clock.elapsed() >= kSliceMs)
            break;
    ShowProgress();
    if (!search_.Running())
        Finished();
}

void TSearchForm::ShowProgress()
{
    panel1_->setText(BytesToText(search_.FolderCaption()));
    // The maximum is kept at 1 or more, so a search that reports 0 does not give the gauge an
    // empty range.
    gauge_->SetMaxValue(std::max(1, search_.MaxValue()));
    gauge_->SetProgress(search_.Progress());
    gauge_->SetText(BytesToText(search_.GaugeText()));
    // The list is updated when the count has changed, not at every slice, and is asked not to
    // scroll, so the user can read earlier hits during a run.
    if (search_.Hits().size() != shownHits_) {
        shownHits_ = search_.Hits().size();
        lv_->SetItemCount(int(shownHits_), TItemCountFlags::NoScroll);
    }
}

// ShowProgress comes first so that hits from the last steps reach the list; called after the
// resets it would put the folder caption and the progress back. The button's state is worked out
// anew because the pattern may have been erased during the run.
void TSearchForm::Finished()
{
    timer_->stop();
    ShowProgress();
    gauge_->SetProgress(0);
    panel1_->clear();
    bGo_->setText(QStringLiteral("&Start"));
    bGo_->setEnabled(!coSearch_->currentText().isEmpty());
}

// The row comes from the view, so it is checked against the hits before the host is given one.
void TSearchForm::OpenHit(int Row)
{
    const auto& hits = search_.Hits();
    if (Row < 0 || size_t(Row) >= hits.size())
        return;
    host_.OpenHit(hits[size_t(Row)]);
}
