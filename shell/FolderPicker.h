#pragma once
// "Select folder": the folder registry as a list of name and file, for the
// "&more..." items of the Folder and Transfer menus. "O&kay" is enabled
// only for a row the caller may take (any folder for opening; for a
// transfer what the source window can move into).
#include "frame/FolderRegistry.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

class TFolderPicker : public QDialog {
    Q_OBJECT
public:
    // source nullptr: a folder is to be opened.
    TFolderPicker(const TTransferSource* source, QWidget* parent);
    // The chosen registry index after OK; -1 none.
    int Chosen() const;
    QTreeWidget* List() const { return list_; }
    QPushButton* OkayButton() const { return okay_; }

private:
    void SelectionChanged();

    const TTransferSource* source_;
    QTreeWidget* list_;
    QPushButton* okay_;
};
