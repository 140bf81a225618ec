/*
 * Shows the entries of FolderList as rows, each carrying its index in that list, and uses the
 * index to turn the selected row back into a folder. Every change of selection asks the registry
 * whether the source may take the folder, and the state of the accept button records the answer.
 * The indices are taken once, in the constructor, so FolderList must not shrink or change its
 * order while the dialog is in use.
 */
#include "shell/FolderPicker.h"

#include "frame/ChildIdentity.h"
#include "frame/FolderList.h"
#include "model/Settings.h"
#include "platform/TextCodec.h"
#include "shell/Images.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFolderPicker::TFolderPicker(const TTransferSource* source, QWidget* parent)
    : QDialog(parent), source_(source), list_(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("Select folder"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("File")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    list_->setUniformRowHeights(true);
    if (Settings.DrawGrids)
        list_->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid palette(mid); }"));
    for (size_t i = 0; i < FolderList.size(); ++i) {
        const TFolderInfo& f = *FolderList[i].second;
        auto* row = new QTreeWidgetItem(list_, {BytesToText(f.Name), BytesToText(TFolderRegistry::RelativeFile(f))});
        const int image = f.Kind == mkQueue ? liQueue : f.Kind == mkFolder ? liArchive : liOutbox;
        row->setIcon(0, ListIcon(image));
        // The index is stored with the row, so readers of the selection need not know where the
        // row stands.
        row->setData(0, Qt::UserRole, int(i));
    }
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(this);
    okay_ = buttons->addButton(QStringLiteral("O&kay"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    okay_->setDefault(true);
    // No row is selected yet, so there is nothing to accept until SelectionChanged has approved
    // one.
    okay_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &TFolderPicker::SelectionChanged);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click does not pass through the button, so its state is checked here; without
        // that a refused folder could be accepted.
        if (okay_->isEnabled())
            accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(420, 320);
}

void TFolderPicker::SelectionChanged()
{
    // Switched off first, so the return below for an empty selection leaves it off.
    okay_->setEnabled(false);
    const auto sel = list_->selectedItems();
    if (sel.size() != 1)
        return;
    const int i = sel.front()->data(0, Qt::UserRole).toInt();
    okay_->setEnabled(TFolderRegistry::PickerAccepts(*FolderList[size_t(i)].second, source_));
}

int TFolderPicker::Chosen() const
{
    const auto sel = list_->selectedItems();
    return sel.size() == 1 ? sel.front()->data(0, Qt::UserRole).toInt() : -1;
}
