#pragma once
// "Select directory" before a decode run: the folder and the launch box.
#include "dialogs/DecodeDirModel.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TDecodeDirForm final : public QDialog {
    Q_OBJECT
public:
    TDecodeDirForm(TDecodeDirData& Data, QWidget* parent = nullptr);
    void done(int r) override;

    QLineEdit* edDir = nullptr;
    QPushButton* bBrowse = nullptr;
    QCheckBox* cbLaunch = nullptr;
    QPushButton *bOk = nullptr, *bCancel = nullptr;

private:
    TDecodeDirData& data_;
};
