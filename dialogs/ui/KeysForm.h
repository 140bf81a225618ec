#pragma once
// "Keyboard Mapping": the form over TKeyMapModel. The list shows the rows;
// the capture box takes the new key; "Set" gives it to the chosen row. The
// main window makes one, keeps it, and opens it through IKeysDialog.
#include "dialogs/ToolDialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TKeyCaptureBox;
class TKeyMapModel;
class TMyListView;

class TKeysForm final : public QDialog, public IKeysDialog {
public:
    explicit TKeysForm(QWidget* parent = nullptr);

    TModalResult Execute(TKeyMapModel& Model) override;

    // The parts, for tests and pictures.
    TMyListView* LV() const { return lv_; }
    TKeyCaptureBox* HotKey() const { return hotKey_; }
    QPushButton* SetButton() const { return bSet_; }
    QPushButton* OkButton() const { return bOk_; }
    QLabel* FuncLabel() const { return lbFunc_; }
    QLabel* UsedLabel() const { return lbUsed_; }
    // Loads the rows without showing (Execute does this, then shows).
    void Load(TKeyMapModel& Model);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RowChosen();
    void KeyPressed();
    void bSetClick();
    void UpdateControls();

    TKeyMapModel* model_ = nullptr;
    TMyListView* lv_ = nullptr;
    QLabel* lbFunc_ = nullptr;
    QLabel* lbUsed_ = nullptr;
    TKeyCaptureBox* hotKey_ = nullptr;
    QPushButton* bSet_ = nullptr;
    QPushButton* bOk_ = nullptr;
    QPushButton* bCancel_ = nullptr;
};
