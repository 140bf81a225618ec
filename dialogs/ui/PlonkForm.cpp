/*
 * Shows the plonk entries of a borrowed TPlonkEditor in a list that fetches its texts on demand.
 * Adding, editing and deleting all go to the editor first, and Refresh() then brings the row
 * count, the painting and the focus into line. The editor is attached by Load() and dropped when
 * Execute() returns, so the handlers test for it. Column widths are loaded in the constructor and
 * saved in the destructor, not at each closing.
 */
#include "dialogs/ui/PlonkForm.h"

#include "controls/ColorFont.h"
#include "controls/FmEdit.h"
#include "controls/MyListView.h"
#include "dialogs/PlonkEditor.h"
#include "model/Bag.h"
#include "model/Settings.h"
#include "model/Startup.h"
#include "platform/TextCodec.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TPlonkForm::TPlonkForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmPlonk"));
    setWindowTitle(QStringLiteral("Plonk File"));
    lv_ = new TMyListView(this);
    lv_->setObjectName(QStringLiteral("LV"));
    lv_->SetOwnerData(true);
    lv_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv_->setToolTip(QStringLiteral("Right click to edit item\nDel to delete"));
    lv_->SaveSettings.RegistryKey = "Software\\Dovra\\Plonk\\Columns";
    lv_->AddColumn(QStringLiteral("Poster"), 200);
    lv_->AddColumn(QStringLiteral("email"), 200);
    lv_->AddColumn(QStringLiteral("Expiry"), 90);
    // Without a display bag the list keeps its own font and colour; a colour is applied only if
    // one is stored.
    if (DisplayBag) {
        ApplyFont(*lv_, DisplayBag->ReadFont("GroupListFont", TFontDesc{}));
        if (DisplayBag->Exists("GroupListColor"))
            lv_->SetColor(uint32_t(DisplayBag->ReadInteger("GroupListColor", 0)));
    }
    lv_->SetGridLines(Settings.DrawGrids);
    // Comes after the registry key and the columns are set, since it needs both.
    lv_->LoadColumns();
    lv_->OnData = [this](TListItem& item) {
        if (!editor_ || item.Index < 0 || size_t(item.Index) >= editor_->RowCount())
            return;
        const auto t = editor_->RowTexts(size_t(item.Index));
        item.Caption = BytesToText(t[0]);
        item.SubItems = {BytesToText(t[1]), BytesToText(t[2])};
    };
    lv_->OnDataFind = [this](const QString& text, int start) {
        // A result of -1 tells the list that no row matches.
        return editor_ ? editor_->FindRow(TextToBytes(text), start, true) : -1;
    };
    lv_->viewport()->installEventFilter(this);
    lv_->installEventFilter(this);

    bAdd_ = new QPushButton(QStringLiteral("&Add"), this);
    bAdd_->setObjectName(QStringLiteral("bAdd"));
    bAdd_->setAutoDefault(false);
    connect(bAdd_, &QPushButton::clicked, this, [this] { bAddClick(); });
    bClose_ = new QPushButton(QStringLiteral("&Close"), this);
    bClose_->setObjectName(QStringLiteral("Button1"));
    bClose_->setDefault(true);
    connect(bClose_, &QPushButton::clicked, this, [this] { done(mrOk); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bAdd_);
    buttons->addStretch();
    buttons->addWidget(bClose_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lv_, 1);
    top->addLayout(buttons);
    resize(560, 380);

    // The default editor opens a box one pixel wider and higher than the cell: 200 by 20 becomes
    // 201 by 21.
    EditCell = [this](std::string& text, const QRect& cell) {
        TfmEdit box(this);
        return box.Execute(text, cell.topLeft(), cell.width() + 1, cell.height() + 1, lv_->font());
    };
}

TPlonkForm::~TPlonkForm()
{
    // The list is a child widget, which Qt deletes only after this body, so it can still be read
    // here.
    lv_->SaveColumns();
}

void TPlonkForm::Load(TPlonkEditor& Editor)
{
    editor_ = &Editor;
    lv_->SetItemCount(int(Editor.RowCount()));
}

void TPlonkForm::Execute(TPlonkEditor& Editor)
{
    Load(Editor);
    exec();
    editor_ = nullptr;
}

// Needs an attached editor. A negative focus leaves the selection and the focused row alone.
void TPlonkForm::Refresh(int focus)
{
    lv_->SetItemCount(int(editor_->RowCount()), TItemCountFlags::NoScroll);
    // An edit can change texts while the count stays the same, so the repaint is asked for
    // explicitly.
    lv_->viewport()->update();
    if (focus >= 0) {
        lv_->clearSelection();
        lv_->FocusItem(focus);
    }
}

void TPlonkForm::bAddClick()
{
    if (!editor_)
        return;
    Refresh(editor_->Add());
}

void TPlonkForm::EditInPlace(int row, int column)
{
    // Only the poster and email columns can be edited; a click on the expiry does nothing.
    if (!editor_ || row < 0 || size_t(row) >= editor_->RowCount() || (column != 0 && column != 1))
        return;
    QRect cell;
    if (!TMyListView::GetSubItemRect(*lv_, row, column, column == 0 ? TSubItemPart::Label : TSubItemPart::Bounds,
                                     cell))
        return;
    // EditCell expects screen coordinates: a cell at (0, 40) in a viewport whose corner is at
    // (300, 200) gives (300, 240).
    const QRect screen(lv_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    // The box works on a copy, so giving up leaves the editor's text alone. An emptied text also
    // counts as no change.
    std::string text = editor_->RowTexts(size_t(row))[size_t(column)];
    if (EditCell(text, screen) != 1 || text.empty())
        return;
    // ChangeCell() returns the row to focus, which need not be the row that was edited.
    Refresh(editor_->ChangeCell(size_t(row), column, text));
}

void TPlonkForm::DeleteSelected()
{
    if (!editor_ || lv_->SelCount() == 0)
        return;
    // Ranges include both ends: 2 to 4 and 7 to 7 give 2, 3, 4, 7. They are gathered and deleted
    // in one call, because removing rows one at a time would shift the later indexes.
    std::vector<size_t> rows;
    for (const TRowRange& r : lv_->SelectedRanges())
        for (int i = r.First; i <= r.Last; ++i)
            rows.push_back(size_t(i));
    if (editor_->DeleteRows(rows) == 0)
        return;
    // The selected indexes would now point at other rows.
    lv_->clearSelection();
    Refresh(-1);
}

bool TPlonkForm::eventFilter(QObject* watched, QEvent* event)
{
    if (editor_ && watched == lv_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::RightButton) {
            // The event was caught on the viewport, so its position is already in the coordinates
            // indexAt() expects.
            const QModelIndex at = lv_->indexAt(m->position().toPoint());
            if (at.isValid()) {
                EditInPlace(at.row(), at.column());
                // Consumed, so the list does not also treat the press as a selection; a right
                // press outside the rows goes through.
                return true;
            }
        }
    }
    if (editor_ && watched == lv_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
