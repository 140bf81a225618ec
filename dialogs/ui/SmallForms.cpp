/*
 * Lays out four small windows and moves values between their controls and the logic behind them.
 * The XPAT form writes to the caller's data when it is accepted, while the storage form sends each
 * choice to its model and redraws itself from there. The two close through done(), where buttons
 * and Escape meet. The regex form is a tool window that runs a test on request and hides instead
 * of finishing, and the about box has nothing to hand back. Text and Bytes convert between Qt
 * strings and byte strings at the border.
 */
#include "dialogs/ui/SmallForms.h"

#include "controls/MyComboBox.h"
#include "dialogs/AboutText.h"
#include "dialogs/ui/FormBits.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// ---- XPAT Search

TXPatForm::TXPatForm(TXPatFormData& Data, QWidget* parent) : QDialog(parent), data_(Data)
{
    setWindowTitle(QStringLiteral("XPAT Search"));
    auto* top = new QGridLayout(this);
    top->addWidget(PlainLabel(QStringLiteral("Search for:"), this), 0, 0);
    coXPat = new TMyComboBox(this, "Software\\Dovra\\coXPat");
    coXPat->setToolTip(QStringLiteral("Enter one or more wildcard patterns, separate by space"));
    coXPat->setMinimumWidth(300);
    top->addWidget(coXPat, 0, 1, 1, 3);
    top->addWidget(PlainLabel(QStringLiteral("Example: *dovra*"), this), 1, 1, 1, 3);

    auto* headers = new QGroupBox(QStringLiteral("Search header"), this);
    auto* hl = new QGridLayout(headers);
    // Button i stands for header value i, which done() relies on when it turns the index back.
    // Three go in a row: index 4 lands in row 1, column 1.
    for (int i = 0; i < xhCount; ++i) {
        rgHeader[i] = new QRadioButton(Text(XPatHeaderName(TXPatHeader(i))), headers);
        hl->addWidget(rgHeader[i], i / 3, i % 3);
    }
    top->addWidget(headers, 2, 0, 1, 4);

    top->addWidget(PlainLabel(QStringLiteral("Assign score"), this), 3, 0);
    edScore = new QSpinBox(this);
    edScore->setRange(-20000, 20000);
    top->addWidget(edScore, 3, 1);
    cbCase = new QCheckBox(QStringLiteral("Case sensitive"), this);
    top->addWidget(cbCase, 3, 2);
    top->addWidget(PlainLabel(QStringLiteral("Range"), this), 4, 0);
    edRange = new QLineEdit(this);
    top->addWidget(edRange, 4, 1);
    lbRange = PlainLabel(Text(Data.ServerRange), this);
    top->addWidget(lbRange, 4, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bOkay = new QPushButton(QStringLiteral("Okay"), this);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bOkay->setDefault(true);
    buttons->addWidget(bOkay);
    buttons->addWidget(bCancel);
    top->addLayout(buttons, 5, 0, 1, 4);
    connect(bOkay, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Okay is enabled while the typed range passes IsArticleRange, so done() does not test the
    // range again.
    connect(edRange, &QLineEdit::textChanged, this,
            [this](const QString& t) { bOkay->setEnabled(IsArticleRange(Bytes(t))); });

    coXPat->setEditText(Text(Data.Pattern));
    // A stored header at or above xhCount would index past the array, so it falls back to
    // xhSubject.
    rgHeader[Data.Header < xhCount ? Data.Header : xhSubject]->setChecked(true);
    edScore->setValue(Data.Score);
    cbCase->setChecked(Data.CaseSensitive);
    edRange->setText(Text(Data.Range));
    // Needed besides the link above: setText sends no textChanged when the text stays the same, as
    // with an empty range in the new, empty field.
    bOkay->setEnabled(IsArticleRange(Data.Range));
}

// Okay, Cancel and Escape all arrive here. Returning without QDialog::done keeps the dialog open,
// so after a refused pattern the user can correct it and the caller's data is still untouched.
void TXPatForm::done(int r)
{
    const std::string pattern = Bytes(coXPat->currentText());
    if (r == QDialog::Accepted) {
        if (auto error = XPatPatternError(pattern)) {
            Boxes().MessageDlg(*error, TMsgDlgType::Error, mbOK);
            return;
        }
        data_.Pattern = pattern;
        for (int i = 0; i < xhCount; ++i)
            if (rgHeader[i]->isChecked())
                data_.Header = TXPatHeader(i);
        data_.Score = edScore->value();
        data_.CaseSensitive = cbCase->isChecked();
        data_.Range = Bytes(edRange->text());
        // If an empty pattern passes the check above, the dialog still closes as accepted and the
        // data is written, but Accepted() stays false. Callers have to ask Accepted(), not just
        // the dialog code.
        accepted_ = !pattern.empty();
    }
    // The pattern goes into the history on Cancel too, but not when it was refused above.
    coXPat->AddToHistory();
    QDialog::done(r);
}

// ---- Storage Options

TCacheForm::TCacheForm(TCacheOptionsData& Data, QWidget* parent) : QDialog(parent), model_(Data)
{
    setWindowTitle(QStringLiteral("Storage Options"));
    auto* top = new QVBoxLayout(this);
    auto* save = new QGroupBox(QStringLiteral("Save Options"), this);
    auto* sl = new QVBoxLayout(save);
    const char* saveTexts[3] = {"Save &headers only", "Save headers and &articles",
                                "Save &nothing (purge cache on exit)"};
    // The index is cast to TCacheSave on a click, so the texts have to stay in the order of that
    // enum.
    for (int i = 0; i < 3; ++i) {
        rgSave[i] = new QRadioButton(QString::fromLatin1(saveTexts[i]), save);
        sl->addWidget(rgSave[i]);
        // clicked comes from the user and not from setChecked, so ShowStates can set the buttons
        // without calling back into the model.
        connect(rgSave[i], &QRadioButton::clicked, this, [this, i] {
            model_.SaveChosen(TCacheSave(i));
            ShowStates();
        });
    }
    top->addWidget(save);

    rgPurge = new QGroupBox(QStringLiteral("Purge Options"), this);
    auto* pl = new QGridLayout(rgPurge);
    rbSome = new QRadioButton(QStringLiteral("Purge after"), rgPurge);
    edDays = new QSpinBox(rgPurge);
    edDays->setRange(1, 30);
    rbNever = new QRadioButton(QStringLiteral("Purge when expired on server"), rgPurge);
    pl->addWidget(rbSome, 0, 0);
    pl->addWidget(edDays, 0, 1);
    pl->addWidget(PlainLabel(QStringLiteral("days"), rgPurge), 0, 2);
    pl->addWidget(rbNever, 1, 0, 1, 3);
    top->addWidget(rgPurge);
    // The focus is set last because ShowStates may be what enables the day box, and a disabled box
    // does not take the focus.
    connect(rbSome, &QRadioButton::clicked, this, [this] {
        model_.PurgeChosen(true);
        ShowStates();
        edDays->setFocus();
    });
    connect(rbNever, &QRadioButton::clicked, this, [this] {
        model_.PurgeChosen(false);
        ShowStates();
    });
    connect(edDays, &QSpinBox::valueChanged, this, [this](int v) { model_.DaysChanged(v); });

    auto* buttons = new QHBoxLayout;
    bOk = new QPushButton(QStringLiteral("Okay"), this);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCompact = new QPushButton(QStringLiteral("Compact article file"), this);
    bOk->setDefault(true);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    buttons->addWidget(bCompact);
    top->addLayout(buttons);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog is closed with a code of its own, which done() tells apart from accept and
    // reject.
    connect(bCompact, &QPushButton::clicked, this, [this] { done(kCompactCode); });

    // The box is already linked to the model, so a value other than its starting 1 also goes
    // through DaysChanged, and after clamping: 45 arrives there as 30.
    edDays->setValue(Data.Days);
    bCompact->setEnabled(model_.CompactEnabled());
    ShowStates();
    // The second call wins: the focus ends in the day box if that is enabled, otherwise on the
    // current save choice.
    rgSave[size_t(Data.Save)]->setFocus();
    if (model_.DaysEnabled())
        edDays->setFocus();
}

// Shows the model's state and changes nothing in it, so it has to follow each call that alters the
// choice.
void TCacheForm::ShowStates()
{
    const TCacheOptionsData& d = model_.Data();
    rgSave[size_t(d.Save)]->setChecked(true);
    rgPurge->setVisible(model_.PurgeVisible());
    // Both calls are needed. Qt ignores unchecking the checked button of an exclusive pair, so the
    // mark moves through whichever call passes true: from "after days" to "never" the first has no
    // effect and the second does the work.
    rbSome->setChecked(d.PurgeSome);
    rbNever->setChecked(!d.PurgeSome);
    edDays->setEnabled(model_.DaysEnabled());
}

// Any code besides the compact one and Accepted counts as Cancel, which covers Escape and the
// window's close button.
void TCacheForm::done(int r)
{
    result_ = r == kCompactCode        ? TCacheOptionsResult::Compact
              : r == QDialog::Accepted ? TCacheOptionsResult::Ok
                                       : TCacheOptionsResult::Cancel;
    QDialog::done(r);
}

// ---- Test Regex

TRegexForm::TRegexForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Test Regex"));
    auto* top = new QGridLayout(this);
    auto* patternLabel = PlainLabel(QStringLiteral("&Pattern"), this);
    top->addWidget(patternLabel, 0, 0);
    coRegex = new TMyComboBox(this, "Software\\Dovra\\coRegexPattern");
    // The buddy makes the letter marked in the label, Alt+P here, move the focus to the combo box.
    patternLabel->setBuddy(coRegex);
    coRegex->setToolTip(QStringLiteral("Enter filter regex"));
    coRegex->setMinimumWidth(320);
    top->addWidget(coRegex, 0, 1);
    auto* stringLabel = PlainLabel(QStringLiteral("&Test string"), this);
    top->addWidget(stringLabel, 1, 0);
    coStr = new TMyComboBox(this, "Software\\Dovra\\coRegexString");
    stringLabel->setBuddy(coStr);
    top->addWidget(coStr, 1, 1);
    cbCase = new QCheckBox(QStringLiteral("Match case"), this);
    top->addWidget(cbCase, 2, 1);
    top->addWidget(PlainLabel(QStringLiteral("Result"), this), 3, 0);
    edResult = new QLineEdit(this);
    edResult->setReadOnly(true);
    top->addWidget(edResult, 3, 1);
    auto* memoLabel = PlainLabel(QStringLiteral("Matched\nstring\nand\nsub-\nexpressions"), this);
    memoLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    top->addWidget(memoLabel, 4, 0);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    // Without wrapping, a long group stays on one line, so lines and groups can be matched by eye.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    top->addWidget(Memo, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bMatch = new QPushButton(QStringLiteral("&Match"), this);
    bMatch->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(bMatch);
    buttons->addWidget(Button2);
    top->addLayout(buttons, 5, 0, 1, 2);
    connect(bMatch, &QPushButton::clicked, this, &TRegexForm::Match);
    connect(Button2, &QPushButton::clicked, this, &QWidget::hide);
    // This form is not a QDialog, so Enter in the fields does not reach the default button by
    // itself and is linked directly.
    connect(coRegex->lineEdit(), &QLineEdit::returnPressed, this, &TRegexForm::Match);
    connect(coStr->lineEdit(), &QLineEdit::returnPressed, this, &TRegexForm::Match);
    coRegex->setFocus();
}

// A plain QWidget does not close on Escape as a QDialog does. Hiding keeps the pattern, the test
// string and the last result for the next time.
void TRegexForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The old groups are cleared first, so a pattern that does not compile leaves none from an earlier
// test on screen. The result line is filled in either case, but the history takes the two texts
// just when the pattern compiled, whether or not it matched.
void TRegexForm::Match()
{
    Memo->clear();
    const TRegexTestOutput out =
        tester_.Test(Bytes(coRegex->currentText()), Bytes(coStr->currentText()), cbCase->isChecked());
    edResult->setText(Text(out.Result));
    if (!out.Compiled)
        return;
    coRegex->AddToHistory();
    coStr->AddToHistory();
    QStringList lines;
    for (const auto& g : out.Groups)
        lines << Text(g);
    Memo->setPlainText(lines.join(QLatin1Char('\n')));
}

// ---- About

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Left click=launch; Right click=copy to clipboard"));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(p);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

// The label's text is itself the address: there is no separate target, so whatever is shown has to
// be complete enough to open.
void TLinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ShellOpen(Bytes(text()));
    else
        QApplication::clipboard()->setText(text());
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Dovra"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Base));
    setPalette(p);
    // The children are placed by fixed coordinates and paintEvent draws to match them, so the size
    // may not change.
    setFixedSize(330, 150);
    Image = new QLabel(this);
    Image->setGeometry(22, 22, 32, 32);
    Image->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    Label1 = PlainLabel(Text(AboutVersionText()), this);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(80, 24, 230, 20);
    Label4 = new TLinkLabel(QString::fromLatin1(kProductAddress), this);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4->setGeometry(80, 52, 230, 20);
    Button1 = new QPushButton(QStringLiteral("Okay"), this);
    Button1->setGeometry(235, 110, 75, 26);
    Button1->setDefault(true);
    // There is nothing to confirm, so the button ends the dialog with the same code as Escape.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TAboutForm::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // QRect built from two points includes both corners, so this is 40 by 40 pixels, from 18 to
    // 57. The icon label covers 22 to 53 and keeps a margin of 4 on each side.
    painter.fillRect(QRect(QPoint(18, 18), QPoint(57, 57)), QColor(0, 187, 255));
    QFont f = painter.font();
    f.setBold(true);
    painter.setFont(f);
    // drawText takes the baseline, so the ascent is added to put the top of the text at 70.
    painter.drawText(QPoint(20, 70 + painter.fontMetrics().ascent()), QStringLiteral("Dovra"));
}
