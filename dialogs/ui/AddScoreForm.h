#pragma once
// "Add to score file": the form over TAddScoreModel. Every click goes to
// the model, and the controls are shown from it again.
#include "dialogs/AddScoreModel.h"

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;
class TMyCheckBox;

class TAddScoreForm final : public QDialog {
    Q_OBJECT
public:
    // Works on Model (kept by the caller for the run) and writes FileName.
    TAddScoreForm(TAddScoreModel& Model, std::string FileName, QWidget* parent = nullptr);

    TAddScoreResult Result() const { return result_; }
    // The controls from the model, the texts too.
    void ShowAll();

    void Copy();
    void Apply();
    void Preset(TAddScorePreset Preset);

    QRadioButton *rbExisting = nullptr, *rbNew = nullptr;
    QComboBox *edExisting = nullptr, *edNew = nullptr;
    QCheckBox* cbInvert = nullptr;
    QRadioButton *rbAdd = nullptr, *rbAssign = nullptr, *rbm9999 = nullptr, *rb9999 = nullptr;
    QSpinBox* edScore = nullptr;
    QSpinBox* edExpires = nullptr;
    QCheckBox* cbExpires = nullptr;
    std::array<TMyCheckBox*, shHeaderCount> Toggles{};
    std::array<QWidget*, shHeaderCount> Panels{};
    std::array<QComboBox*, shHeaderCount> Kinds{};
    std::array<QComboBox*, shHeaderCount> Patterns{}; // nil for Lines
    QSpinBox* edLines = nullptr;
    QRadioButton *rbThis = nullptr, *rbTop = nullptr, *rbEither = nullptr, *rbCustom = nullptr;
    QRadioButton *rbAnd = nullptr, *rbOr = nullptr;
    QPushButton* bCopy = nullptr;
    QCheckBox* cbRescore = nullptr;
    QPushButton *bApply = nullptr, *bCancel = nullptr;
    std::array<QRadioButton*, 4> rgPresets{};
    QLabel* lbErr = nullptr;

private:
    // Enabled states, checks and colours from the model.
    void ShowStates();
    void PatternEdited(int32_t Tag, QComboBox* Box, const QString& Text);

    TAddScoreModel& model_;
    std::string fileName_;
    TAddScoreResult result_ = TAddScoreResult::Cancelled;
    bool showing_ = false;
};
