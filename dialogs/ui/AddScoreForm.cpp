/*
 * Builds the score-rule dialog and ties its controls to a TAddScoreModel owned by the caller,
 * which must outlive the form. A user's change is written to the model first, and ShowStates then
 * sets checks and enabling from the model, so the controls hold no rules of their own. ShowAll
 * also refills texts, lists and numbers, for the start and after a preset. The showing_ flag marks
 * updates made by the form itself, so that their signals do not write back into the model. Copy
 * and Apply both close the dialog, but only Apply hands the file name to the model.
 */
#include "dialogs/ui/AddScoreForm.h"

#include "controls/MyCheckBox.h"
#include "dialogs/ui/FormBits.h"
#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr const char* kToggleCaption[shHeaderCount] = {"Subject", "From", "References",
                                                       "XRef",    "Lines", "Message-ID"};
// The tag by which the model knows each header's pattern, in the same order as the captions. Lines
// has a number instead of a pattern, so its 0 is not used as a tag.
constexpr int32_t kTag[shHeaderCount] = {ptSubject, ptFrom, ptRefs, ptXRef, 0, ptMsgID};

// Clearing and refilling changes the box's current index and text, so call it with showing_ set
// when the box is connected.
void SetItems(QComboBox* box, const std::vector<std::string>& entries)
{
    box->clear();
    for (const auto& e : entries)
        box->addItem(Text(e));
}

void SetTextColour(QWidget* w, bool error)
{
    QPalette p = w->palette();
    // The normal colour comes from the application's palette, because the widget's own may still
    // hold the red of an earlier error.
    p.setColor(QPalette::Text, error ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    w->setPalette(p);
}

} // namespace

// Controls are created with Qt parents, which delete them. The connections are made after all the
// controls exist, and ShowAll comes last to fill them from the model.
TAddScoreForm::TAddScoreForm(TAddScoreModel& Model, std::string FileName, QWidget* parent)
    : QDialog(parent), model_(Model), fileName_(std::move(FileName))
{
    setWindowTitle(QStringLiteral("Add to score file"));
    auto* top = new QGridLayout(this);

    // 1. The section.
    auto* g1 = new QGroupBox(QStringLiteral("1. Add to which section"), this);
    auto* l1 = new QGridLayout(g1);
    rbExisting = new QRadioButton(QStringLiteral("Existing section"), g1);
    rbNew = new QRadioButton(QStringLiteral("New section"), g1);
    edExisting = new QComboBox(g1);
    edNew = new QComboBox(g1);
    edNew->setEditable(true);
    cbInvert = new QCheckBox(QStringLiteral("Invert"), g1);
    l1->addWidget(rbExisting, 0, 0);
    l1->addWidget(edExisting, 0, 1, 1, 2);
    l1->addWidget(rbNew, 1, 0);
    l1->addWidget(edNew, 1, 1);
    l1->addWidget(cbInvert, 1, 2);
    top->addWidget(g1, 0, 0, 1, 2);

    // 2. The score.
    auto* g2 = new QGroupBox(QStringLiteral("2. Score value"), this);
    auto* l2 = new QHBoxLayout(g2);
    rbAdd = new QRadioButton(QStringLiteral("Add"), g2);
    rbAssign = new QRadioButton(QStringLiteral("Assign"), g2);
    edScore = new QSpinBox(g2);
    edScore->setRange(-9999, 9999);
    rbm9999 = new QRadioButton(QStringLiteral("KILL"), g2);
    rb9999 = new QRadioButton(QStringLiteral("9999"), g2);
    // Add/Assign and the fixed scores are two choices: separate groups.
    auto* modeGroup = new QButtonGroup(g2);
    modeGroup->addButton(rbAdd);
    modeGroup->addButton(rbAssign);
    auto* fixedGroup = new QButtonGroup(g2);
    // Neither button is checked while the model's Fixed is None, which an exclusive group would
    // not allow once one had been checked. ShowStates keeps the two from being checked together.
    fixedGroup->setExclusive(false);
    fixedGroup->addButton(rbm9999);
    fixedGroup->addButton(rb9999);
    for (auto [button, colour] : {std::pair{rbm9999, QColor(Qt::red)}, std::pair{rb9999, QColor(0, 128, 0)}}) {
        QFont f = button->font();
        f.setBold(true);
        button->setFont(f);
        QPalette p = button->palette();
        // Both text roles are set, since styles may draw a button's caption with either.
        p.setColor(QPalette::WindowText, colour);
        p.setColor(QPalette::ButtonText, colour);
        button->setPalette(p);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{rbAdd, rbAssign, edScore, rbm9999, rb9999})
        l2->addWidget(w);
    top->addWidget(g2, 1, 0);

    // 3. The expiry.
    auto* g3 = new QGroupBox(QStringLiteral("3. Expires in"), this);
    auto* l3 = new QHBoxLayout(g3);
    edExpires = new QSpinBox(g3);
    edExpires->setRange(1, 365);
    cbExpires = new QCheckBox(QStringLiteral("Never expire"), g3);
    l3->addWidget(edExpires);
    l3->addWidget(PlainLabel(QStringLiteral("days"), g3));
    l3->addWidget(cbExpires);
    top->addWidget(g3, 1, 1);

    // 4. The headers.
    auto* g4 = new QGroupBox(QStringLiteral("4. Select one or more headers"), this);
    auto* l4 = new QGridLayout(g4);
    for (int h = 0; h < shHeaderCount; ++h) {
        Toggles[h] = new TMyCheckBox(QString::fromLatin1(kToggleCaption[h]), g4);
        Toggles[h]->SetLikeButton(true);
        Toggles[h]->setMinimumWidth(90);
        Panels[h] = new QWidget(g4);
        auto* pl = new QHBoxLayout(Panels[h]);
        pl->setContentsMargins(0, 0, 0, 0);
        Kinds[h] = new QComboBox(Panels[h]);
        // The lines header gets a number field and two comparisons, and no pattern box, which is
        // why later loops test Patterns[h] before using it.
        if (h == shLines) {
            Kinds[h]->addItems({QStringLiteral("more than"), QStringLiteral("not more than")});
            edLines = new QSpinBox(Panels[h]);
            edLines->setRange(0, 999999999);
            pl->addWidget(Kinds[h]);
            pl->addWidget(edLines);
            pl->addStretch();
        } else {
            // The item index is cast to TMatchKind and back, so these items must stay in the order
            // of that type's values.
            Kinds[h]->addItems({QStringLiteral("matches"), QStringLiteral("doesn't match"),
                                QStringLiteral("matches case"), QStringLiteral("doesn't match case")});
            Patterns[h] = new QComboBox(Panels[h]);
            Patterns[h]->setEditable(true);
            Patterns[h]->setMinimumWidth(300);
            Patterns[h]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            pl->addWidget(Kinds[h]);
            pl->addWidget(Patterns[h], 1);
        }
        // Header h takes grid row 2h and leaves row 2h + 1 free; below the references header that
        // row holds the four radio buttons.
        l4->addWidget(Toggles[h], 2 * h, 0);
        l4->addWidget(Panels[h], 2 * h, 1);
        if (h == shRefs) {
            // A parent of their own makes these four radio buttons exclude one another, and lets
            // ShowStates enable or disable them in one call.
            auto* radios = new QWidget(g4);
            auto* rl = new QHBoxLayout(radios);
            rl->setContentsMargins(0, 0, 0, 0);
            rbThis = new QRadioButton(QStringLiteral("this article"), radios);
            rbTop = new QRadioButton(QStringLiteral("top of thread"), radios);
            rbEither = new QRadioButton(QStringLiteral("either"), radios);
            rbCustom = new QRadioButton(QStringLiteral("custom"), radios);
            for (QRadioButton* r : {rbThis, rbTop, rbEither, rbCustom})
                rl->addWidget(r);
            rl->addStretch();
            l4->addWidget(radios, 2 * h + 1, 1);
        }
    }
    top->addWidget(g4, 2, 0, 1, 2);

    // 5. AND or OR, and the buttons.
    auto* g5 = new QGroupBox(QStringLiteral("5. Boolean"), this);
    auto* l5 = new QHBoxLayout(g5);
    rbAnd = new QRadioButton(QStringLiteral("AND"), g5);
    rbOr = new QRadioButton(QStringLiteral("OR"), g5);
    l5->addWidget(rbAnd);
    l5->addWidget(rbOr);
    top->addWidget(g5, 3, 0);

    auto* presets = new QGroupBox(QStringLiteral("Presets (Select one then click Apply)"), this);
    auto* lp = new QVBoxLayout(presets);
    const char* presetTexts[4] = {"&Kill entire thread", "Kill &from here", "\"&Watch\" entire thread",
                                  "Watc&h from here"};
    for (int i = 0; i < 4; ++i) {
        rgPresets[i] = new QRadioButton(QString::fromLatin1(presetTexts[i]), presets);
        lp->addWidget(rgPresets[i]);
        // The button's index is cast to TAddScorePreset, so the captions must follow that type's
        // order. As clicked also comes for a button already checked, a preset can be applied
        // again.
        connect(rgPresets[i], &QRadioButton::clicked, this, [this, i] { Preset(TAddScorePreset(i)); });
    }
    // Spans rows 3 and 4, beside both the AND/OR box and the button row.
    top->addWidget(presets, 3, 1, 2, 1);

    auto* buttons = new QHBoxLayout;
    bCopy = new QPushButton(QStringLiteral("&Copy to clipboard"), this);
    cbRescore = new QCheckBox(QStringLiteral("&Rescore on apply"), this);
    cbRescore->setToolTip(QStringLiteral("Rescore current window"));
    bApply = new QPushButton(QStringLiteral("&Apply"), this);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bApply->setDefault(true);
    buttons->addWidget(bCopy);
    buttons->addWidget(cbRescore);
    buttons->addStretch();
    buttons->addWidget(bApply);
    buttons->addWidget(bCancel);
    top->addLayout(buttons, 4, 0);
    lbErr = PlainLabel({}, this);
    top->addWidget(lbErr, 5, 0, 1, 2);

    // ---- the model follows the controls
    auto changed = [this](auto&& f) {
        // Wraps a model update into a slot: nothing happens while the form itself is setting
        // controls, otherwise f stores the value and ShowStates brings the dependent controls into
        // line. f is captured by value because the slot runs long after this constructor has
        // returned.
        return [this, f] {
            if (showing_)
                return;
            f();
            ShowStates();
        };
    };
    connect(rbExisting, &QRadioButton::clicked, this, changed([this] { model_.NewSection = false; }));
    connect(rbNew, &QRadioButton::clicked, this, changed([this] { model_.NewSection = true; }));
    connect(edExisting, &QComboBox::currentIndexChanged, this,
            changed([this] { model_.ExistingIndex = edExisting->currentIndex(); }));
    // Pattern texts skip the wrapper because they need more than a stored value: the check, the
    // colour and the error line.
    connect(edNew, &QComboBox::editTextChanged, this,
            [this](const QString& t) { PatternEdited(ptNew, edNew, t); });
    connect(cbInvert, &QCheckBox::clicked, this, changed([this] { model_.Invert = cbInvert->isChecked(); }));
    // Choosing Add or Assign also drops a fixed score and so gives the number field back. This
    // works even when the button is already checked, since clicked is sent all the same.
    connect(rbAdd, &QRadioButton::clicked, this, changed([this] {
                model_.Assign = false;
                model_.Fixed = TScoreFixed::None;
            }));
    connect(rbAssign, &QRadioButton::clicked, this, changed([this] {
                model_.Assign = true;
                model_.Fixed = TScoreFixed::None;
            }));
    // A second click would uncheck the button, as its group is not exclusive, but Fixed stays Kill
    // and ShowStates checks it again.
    connect(rbm9999, &QRadioButton::clicked, this, changed([this] { model_.Fixed = TScoreFixed::Kill; }));
    connect(rb9999, &QRadioButton::clicked, this, changed([this] { model_.Fixed = TScoreFixed::Top; }));
    connect(edScore, &QSpinBox::valueChanged, this, changed([this] { model_.Value = edScore->value(); }));
    connect(edExpires, &QSpinBox::valueChanged, this, changed([this] { model_.ExpireDays = edExpires->value(); }));
    connect(cbExpires, &QCheckBox::clicked, this, changed([this] { model_.NeverExpire = cbExpires->isChecked(); }));
    for (int h = 0; h < shHeaderCount; ++h) {
        Toggles[h]->OnClick = [this, h](TMyCheckBox& t) {
            model_.Headers[size_t(h)].On = t.Checked();
            ShowStates();
        };
        connect(Kinds[h], &QComboBox::currentIndexChanged, this,
                changed([this, h] { model_.Headers[size_t(h)].Kind = TMatchKind(Kinds[h]->currentIndex()); }));
        if (Patterns[h]) {
            QComboBox* box = Patterns[h];
            const int32_t tag = kTag[h];
            // The tag and the box are captured by value, as the loop's variables are gone when the
            // user types.
            connect(box, &QComboBox::editTextChanged, this,
                    [this, tag, box](const QString& t) { PatternEdited(tag, box, t); });
        }
    }
    connect(edLines, &QSpinBox::valueChanged, this, changed([this] { model_.LinesValue = edLines->value(); }));
    const std::pair<QRadioButton*, TRefsChoice> refs[] = {
        {rbThis, TRefsChoice::This}, {rbTop, TRefsChoice::Top}, {rbEither, TRefsChoice::Either},
        {rbCustom, TRefsChoice::Custom}};
    // c = choice gives each slot its own copy of the loop's value.
    for (auto [button, choice] : refs)
        connect(button, &QRadioButton::clicked, this, changed([this, c = choice] { model_.Refs = c; }));
    connect(rbAnd, &QRadioButton::clicked, this, changed([this] { model_.Or = false; }));
    connect(rbOr, &QRadioButton::clicked, this, changed([this] { model_.Or = true; }));
    connect(cbRescore, &QCheckBox::clicked, this, changed([this] { model_.Rescore = cbRescore->isChecked(); }));
    connect(bCopy, &QPushButton::clicked, this, &TAddScoreForm::Copy);
    connect(bApply, &QPushButton::clicked, this, &TAddScoreForm::Apply);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    ShowAll();
}

// Hands the new text to the model under its tag, then shows the verdict: the box turns red when
// the text is refused, and the error line shows the model's present message. ShowStates follows
// because the edit can change whether Copy and Apply are enabled.
void TAddScoreForm::PatternEdited(int32_t Tag, QComboBox* Box, const QString& Text)
{
    if (showing_)
        return;
    const bool ok = model_.PatternChanged(Tag, Bytes(Text));
    SetTextColour(Box, !ok);
    // The leading :: is needed because the parameter Text hides the function of that name.
    lbErr->setText(::Text(model_.ErrorText()));
    ShowStates();
}

// Loads everything from the model, including texts and numbers, which ShowStates leaves alone.
void TAddScoreForm::ShowAll()
{
    // Must be set before the first list is touched. Clearing edExisting reports index -1 and
    // adding its first item reports 0; without the flag either would overwrite
    // model_.ExistingIndex before it is shown below.
    showing_ = true;
    SetItems(edExisting, model_.ExistingEntries);
    edExisting->setCurrentIndex(model_.ExistingIndex);
    edNew->clear();
    edNew->addItem(Text(model_.NewText));
    edNew->setEditText(Text(model_.NewText));
    edScore->setValue(model_.Value);
    edExpires->setValue(model_.ExpireDays);
    for (int h = 0; h < shHeaderCount; ++h) {
        if (Patterns[h]) {
            SetItems(Patterns[h], model_.Headers[size_t(h)].Entries);
            Patterns[h]->setEditText(Text(model_.Headers[size_t(h)].Text));
            // Colours are set again from the model's errors, because the guarded PatternEdited
            // does not run for texts set here.
            SetTextColour(Patterns[h], model_.PatternErrors().count(kTag[h]) > 0);
        }
    }
    SetTextColour(edNew, model_.PatternErrors().count(ptNew) > 0);
    edLines->setValue(model_.LinesValue);
    lbErr->setText(Text(model_.ErrorText()));
    showing_ = false;
    // The lists must be filled by now, since ShowStates selects and enables what is in them.
    ShowStates();
}

// Brings checks, enabling and comparison choices into line with the model. It does not set texts
// or numbers, so it can run after each keystroke without disturbing the field being typed in.
void TAddScoreForm::ShowStates()
{
    // The earlier value is put back at the end, so a call made while the flag is already set does
    // not lift the guard too soon.
    const bool was = showing_;
    showing_ = true;
    const TAddScoreModel& m = model_;
    // Qt ignores unchecking the checked button of an exclusive set, so it is the setChecked(true)
    // on the other button that makes the switch. Both are set, which covers either direction.
    rbExisting->setChecked(!m.NewSection);
    rbNew->setChecked(m.NewSection);
    rbExisting->setEnabled(!m.ExistingEntries.empty());
    edExisting->setEnabled(!m.NewSection);
    edNew->setEnabled(m.NewSection);
    cbInvert->setEnabled(m.NewSection);
    cbInvert->setChecked(m.Invert);
    (m.Assign ? rbAssign : rbAdd)->setChecked(true);
    rbm9999->setChecked(m.Fixed == TScoreFixed::Kill);
    rb9999->setChecked(m.Fixed == TScoreFixed::Top);
    // A fixed score takes the place of the number, so the field is locked until Add or Assign is
    // clicked.
    edScore->setEnabled(m.Fixed == TScoreFixed::None);
    cbExpires->setChecked(m.NeverExpire);
    edExpires->setEnabled(!m.NeverExpire);
    for (int h = 0; h < shHeaderCount; ++h) {
        const auto& header = m.Headers[size_t(h)];
        Toggles[h]->SetChecked(header.On);
        Panels[h]->setEnabled(header.On);
        // The lines box has only two items, so any kind but mkMatches shows as the second; the
        // other boxes use the kind's value as their index.
        Kinds[h]->setCurrentIndex(h == shLines ? (header.Kind == mkMatches ? 0 : 1) : int(header.Kind));
    }
    // The references pattern can be typed only under "custom". Its panel must be enabled as well,
    // because a child of a disabled widget stays disabled.
    Patterns[shRefs]->setEnabled(m.Refs == TRefsChoice::Custom);
    rbThis->setChecked(m.Refs == TRefsChoice::This);
    rbTop->setChecked(m.Refs == TRefsChoice::Top);
    rbEither->setChecked(m.Refs == TRefsChoice::Either);
    rbCustom->setChecked(m.Refs == TRefsChoice::Custom);
    rbThis->parentWidget()->setEnabled(m.Headers[shRefs].On);
    (m.Or ? rbOr : rbAnd)->setChecked(true);
    cbRescore->setChecked(m.Rescore);
    bCopy->setEnabled(m.CopyEnabled());
    bApply->setEnabled(m.ApplyEnabled());
    showing_ = was;
}

void TAddScoreForm::Copy()
{
    QApplication::clipboard()->setText(Text(model_.ComposeRule(true)));
    Boxes().Beep(TBeep::Default);
    result_ = TAddScoreResult::Cancelled;
    // 2 is neither Accepted nor Rejected, so the value exec() returns tells a copy apart from
    // Apply and Cancel.
    done(2);
}

// Closes the dialog only when the model's Apply returns. If it throws an Exception, the message is
// shown, result_ keeps its earlier value and the form stays open with the input intact.
void TAddScoreForm::Apply()
{
    try {
        result_ = model_.Apply(fileName_);
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    accept();
}

void TAddScoreForm::Preset(TAddScorePreset Preset)
{
    model_.ApplyPreset(Preset);
    // A preset may change texts and numbers as well as checks, so the full reload is needed here.
    ShowAll();
}
