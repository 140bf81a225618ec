/*
 * Declares four small windows whose controls are public members, so code outside can read and set
 * them directly. The outcome is kept apart from the controls: the XPAT form fills the caller's
 * data and sets a flag, and the storage form keeps a result value, both in done().
 */
#pragma once
// The small dialogs' forms: "XPAT Search", "Storage Options", "Test Regex"
// and "About Dovra", each over its widget-free logic.
#include "dialogs/CacheOptionsModel.h"
#include "dialogs/RegexTester.h"
#include "dialogs/XPatModel.h"

#include <QDialog>
#include <QLabel>

#include <array>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TMyComboBox;

// Works on the caller's data by reference, so that object has to outlive the form. It is written
// when the form is accepted with a valid pattern.
class TXPatForm final : public QDialog {
    Q_OBJECT
public:
    TXPatForm(TXPatFormData& Data, QWidget* parent = nullptr);
    void done(int r) override;
    // OK with a pattern that can be sent.
    bool Accepted() const { return accepted_; }

    TMyComboBox* coXPat = nullptr;
    // Indexed by the TXPatHeader value.
    std::array<QRadioButton*, xhCount> rgHeader{};
    QSpinBox* edScore = nullptr;
    QCheckBox* cbCase = nullptr;
    QLineEdit* edRange = nullptr;
    QLabel* lbRange = nullptr;
    QPushButton *bOkay = nullptr, *bCancel = nullptr;

private:
    TXPatFormData& data_;
    bool accepted_ = false;
};

class TCacheForm final : public QDialog {
    Q_OBJECT
public:
    // Has to differ from QDialog's own codes, 0 for Rejected and 1 for Accepted, or done() would
    // mix up the three results.
    static constexpr int kCompactCode = 6;
    TCacheForm(TCacheOptionsData& Data, QWidget* parent = nullptr);
    void done(int r) override;
    TCacheOptionsResult Result() const { return result_; }

    // Indexed by the TCacheSave value.
    std::array<QRadioButton*, 3> rgSave{};
    QGroupBox* rgPurge = nullptr;
    QRadioButton *rbSome = nullptr, *rbNever = nullptr;
    QSpinBox* edDays = nullptr;
    QPushButton *bOk = nullptr, *bCancel = nullptr, *bCompact = nullptr;

private:
    void ShowStates();
    TCacheOptionsModel model_;
    // Reads Cancel until done() has run.
    TCacheOptionsResult result_ = TCacheOptionsResult::Cancel;
};

// Stays alive between uses: closing hides it, and it returns no result.
class TRegexForm final : public QWidget {
    Q_OBJECT
public:
    explicit TRegexForm(QWidget* parent = nullptr);
    // "&Match".
    void Match();

    TMyComboBox *coRegex = nullptr, *coStr = nullptr;
    QCheckBox* cbCase = nullptr;
    QPushButton *bMatch = nullptr, *Button2 = nullptr;
    QLineEdit* edResult = nullptr;
    QPlainTextEdit* Memo = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TRegexTester tester_;
};

// The link label: a left click opens the address, any other copies it.
class TLinkLabel final : public QLabel {
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TAboutForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    QLabel *Image = nullptr, *Label1 = nullptr;
    TLinkLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
