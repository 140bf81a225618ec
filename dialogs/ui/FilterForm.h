#pragma once
// "Filter": the form over TFilterDialogModel. The switches, the score bars
// and fields go through the model as the user works them; the texts and
// the other choices are stored into the criteria when the form closes.
#include "dialogs/FilterDialogModel.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TMyComboBox;
class TTrackBarNoSel;

class TFilterForm final : public QDialog {
    Q_OBJECT
public:
    TFilterForm(TFilterCriteria& Criteria, bool RemoveEnabled, bool CumulativeEnabled,
                QWidget* parent = nullptr);

    // Set when the form closed.
    TFilterDialogResult Result() const { return result_; }
    const TFilterDialogModel& Model() const { return model_; }
    void done(int r) override;

    // The result code of "&Undo Filter".
    static constexpr int kRemoveCode = 3;

    QCheckBox* Switch(TFilterSwitch S) const { return switches_[S]; }
    QGroupBox* Group(TFilterSwitch S) const { return groups_[S]; }
    TMyComboBox* coSubj = nullptr;
    TMyComboBox* coFrom = nullptr;
    QCheckBox *cbInvert = nullptr, *cbRegEx = nullptr, *cbCase = nullptr;
    QCheckBox *cbfInvert = nullptr, *cbfRegEx = nullptr, *cbfCase = nullptr;
    QRadioButton *rbNewer = nullptr, *rbOlder = nullptr, *rbMore = nullptr, *rbLess = nullptr;
    QSpinBox *edDays = nullptr, *edLines = nullptr, *edFrom = nullptr, *edTo = nullptr;
    TTrackBarNoSel *BarFrom = nullptr, *BarTo = nullptr;
    QRadioButton *rbAnd = nullptr, *rbOr = nullptr;
    QCheckBox* cbCumulative = nullptr;
    QPushButton *bApply = nullptr, *bRemove = nullptr, *bCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void Store();
    void ShowSwitches();
    void ShowScores();
    void Watch(QWidget* w, TFilterSwitch S);

    TFilterCriteria& criteria_;
    TFilterDialogModel model_;
    std::array<QCheckBox*, fsSwitchCount> switches_{};
    std::array<QGroupBox*, fsSwitchCount> groups_{};
    TFilterDialogResult result_ = TFilterDialogResult::Cancel;
    bool loading_ = false;
};
