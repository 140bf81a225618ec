#include "frame/ui/FoldersWindow.h"

#include "controls/ColorFont.h"
#include "controls/ImageList.h"
#include "controls/MyListView.h"
#include "model/Bag.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Fixed keys: this window's keys are not in keys.ini.
const TActionDef kFolderActions[] = {
    {"acfNewArchive", "New Archive Folder", TextToShortCut("Ins")},
    {"acfNewQueue", "New Queue Folder", TextToShortCut("Ctrl+Ins")},
    {"acfDel", "Delete Folder", TextToShortCut("Del")},
    {"acfRename", "Rename Folder", TextToShortCut("F2")},
    {"acfChangeFile", "Change File", TextToShortCut("F4")},
};
// In TFoldersCommand order.
const TFoldersCommand kCommands[] = {TFoldersCommand::NewArchive, TFoldersCommand::NewQueue,
                                     TFoldersCommand::Delete, TFoldersCommand::Rename,
                                     TFoldersCommand::ChangeFile};

int ImageIndex(TFolderImage Image)
{
    switch (Image) {
    case TFolderImage::Archive: return 8;
    case TFolderImage::Queue: return 17;
    case TFolderImage::Fixed: break;
    }
    return 4;
}

} // namespace

TFoldersWindow::TFoldersWindow(TStringObjects<TFolderInfo>& Folders, IFoldersWindowOpener& Opener,
                               const TImageList* Images, QWidget* parent)
    : QWidget(parent), model_(Folders, *this, Opener)
{
    setObjectName(QStringLiteral("FoldersWindow"));
    registry_ = std::make_unique<TActionRegistry>(kFolderActions);
    for (size_t i = 0; i < registry_->Count(); ++i) {
        auto* a = new QAction(BytesToText(registry_->Def(i).Caption), this);
        a->setObjectName(QString::fromLatin1(registry_->Def(i).Name));
        a->setShortcut(QKeySequence(ShortCutToQtKey(registry_->ShortCut(i))));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        const TFoldersCommand command = kCommands[i];
        connect(a, &QAction::triggered, this, [this, command] {
            model_.Execute(command);
            UpdateActions();
        });
        actions_.push_back(a);
    }
    registry_->OnShortCutChanged = [this](size_t i) {
        actions_[i]->setShortcut(QKeySequence(ShortCutToQtKey(registry_->ShortCut(i))));
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lv_ = new TMyListView(this);
    lv_->setObjectName(QStringLiteral("LV"));
    lv_->SaveSettings.RegistryKey = "Software\\Dovra\\Folders\\Columns";
    lv_->SetOwnerData(true);
    lv_->setSelectionMode(QAbstractItemView::SingleSelection);
    lv_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_->SetSmallImages(Images);
    lv_->SetGridLines(Settings.DrawGrids);
    lv_->AddColumn(QStringLiteral("Name"), 300);
    lv_->AddColumn(QStringLiteral("File"), 200);
    lv_->OnData = [this](TListItem& item) {
        if (item.Index < 0 || item.Index >= model_.RowCount())
            return;
        item.Caption = BytesToText(model_.NameCell(item.Index));
        item.SubItems = QStringList{BytesToText(model_.FileCell(item.Index))};
        item.ImageIndex = ImageIndex(model_.ImageOf(item.Index));
    };
    lv_->OnDataFind = [this](const QString& text, int start) {
        return int(model_.FindRowByPrefix(TextToBytes(text), start, true));
    };
    lv_->OnDrawItem = [](TMyListView& l, int item, const QRect& rect, TOwnerDrawState state) {
        DrawListViewRow(l, item, rect, state);
    };
    connect(lv_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 0)
            model_.SortByName();
        UpdateActions();
    });
    connect(lv_, &QAbstractItemView::doubleClicked, this, [this] { model_.OpenFocused(); });
    lv_->installEventFilter(this);
    lv_->viewport()->installEventFilter(this);
    layout->addWidget(lv_);
    ApplyListStyle();

    organize_ = new QMenu(QStringLiteral("&Organize"));
    organize_->setObjectName(QStringLiteral("Organize"));
    QMenu* fresh = organize_->addMenu(QStringLiteral("&New"));
    fresh->addAction(Action(TFoldersCommand::NewArchive));
    fresh->addAction(Action(TFoldersCommand::NewQueue));
    organize_->addAction(Action(TFoldersCommand::Delete));
    organize_->addSeparator();
    organize_->addAction(Action(TFoldersCommand::Rename));
    organize_->addAction(Action(TFoldersCommand::ChangeFile));
    connect(organize_, &QMenu::aboutToShow, this, &TFoldersWindow::UpdateActions);
    connect(fresh, &QMenu::aboutToShow, this, &TFoldersWindow::UpdateActions);
    RefreshList();
}

TFoldersWindow::~TFoldersWindow()
{
    delete organize_;
}

void TFoldersWindow::ApplyListStyle()
{
    if (!DisplayBag)
        return;
    if (DisplayBag->Exists("GroupListColor"))
        lv_->SetColor(DisplayBag->ReadCardinal("GroupListColor", 0));
    if (DisplayBag->Exists("GroupListFont"))
        ApplyFont(*lv_, DisplayBag->ReadFont("GroupListFont", {}));
}

void TFoldersWindow::RefreshList()
{
    model_.RefreshList();
    lv_->viewport()->update();
    UpdateActions();
}

bool TFoldersWindow::CloseQuery()
{
    lv_->SaveColumns();
    return true;
}

void TFoldersWindow::UpdateActions()
{
    for (size_t i = 0; i < actions_.size(); ++i)
        actions_[i]->setEnabled(model_.Enabled(kCommands[i]));
}

bool TFoldersWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == lv_) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                model_.OpenFocused();
                return true;
            }
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn: UpdateActions(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFoldersWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (OnCloseRequest)
            OnCloseRequest();
        else if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFoldersWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!layoutLoaded_) {
        layoutLoaded_ = true;
        lv_->LoadColumns();
        RefreshList();
    }
}

void TFoldersWindow::closeEvent(QCloseEvent* event)
{
    CloseQuery();
    event->accept();
}

void TFoldersWindow::SetRowCount(int32_t Count)
{
    lv_->SetItemCount(Count);
}

int32_t TFoldersWindow::FocusedRow()
{
    return lv_->FocusedIndex();
}

void TFoldersWindow::FocusRow(int32_t Row)
{
    lv_->FocusItem(Row);
}

int32_t TFoldersWindow::SelectedCount()
{
    return lv_->SelCount();
}

bool TFoldersWindow::ChooseMailbox(const std::string& Start, std::string& Chosen)
{
    if (OnChooseMailbox)
        return OnChooseMailbox(Start, Chosen);
    QFileDialog dialog(this, QStringLiteral("Change File"), BytesToText(Start));
    dialog.setNameFilters({QStringLiteral("Mbx files (*.mbx)"), QStringLiteral("All files (*)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!Start.empty())
        dialog.selectFile(BytesToText(Start));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Chosen = TextToBytes(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    return true;
}
