/*
 * Edits a TFilterCriteria in place, with model_ deciding how switches, scores and the closing
 * button act on it. User actions run from a widget to the model and then back through
 * ShowSwitches() or ShowScores(), so the widgets show the model's answer rather than their own
 * guess. Focus events take the same path: Watch() tags the controls and eventFilter() reports when
 * the user enters a group whose switch is off. Load() must run after the widgets exist, and done()
 * calls Store() before it asks the model for the result.
 */
#include "dialogs/ui/FilterForm.h"

#include "controls/MyComboBox.h"
#include "controls/TrackBarNoSel.h"
#include "dialogs/ui/FormBits.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox* Spin(int min, int max, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    return s;
}

// Both score bars share one range, so a position means the same on either; they differ only in the
// side that carries the ticks.
TTrackBarNoSel* Bar(TTickMark marks, QWidget* parent)
{
    auto* b = new TTrackBarNoSel(parent);
    b->SetParams(0, kFilterBarMin, kFilterBarMax);
    b->SetFrequency(2);
    b->SetTickStyle(tsAuto);
    b->SetTickMarks(marks);
    return b;
}

} // namespace

// criteria_ and model_ are set up over the same caller-owned object, which must outlive the form.
TFilterForm::TFilterForm(TFilterCriteria& Criteria, bool RemoveEnabled, bool CumulativeEnabled,
                         QWidget* parent)
    : QDialog(parent), criteria_(Criteria), model_(Criteria)
{
    setWindowTitle(QStringLiteral("Filter"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* top = new QHBoxLayout(this);

    auto* by = new QGroupBox(QStringLiteral("Filter by"), this);
    auto* byLayout = new QVBoxLayout(by);
    const char* captions[fsSwitchCount] = {"&1. Subject", "&2. From", "&3. Date", "&4. Lines", "&5. Score"};
    for (int i = 0; i < fsSwitchCount; ++i) {
        switches_[i] = new QCheckBox(QString::fromLatin1(captions[i]), by);
        byLayout->addWidget(switches_[i]);
        // clicked is emitted for the user's clicks but not for setChecked(), so ShowSwitches() can
        // set the boxes without coming back here.
        connect(switches_[i], &QCheckBox::clicked, this, [this, i](bool on) {
            const bool modifier = QApplication::keyboardModifiers() &
                                  (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            model_.SwitchClicked(TFilterSwitch(i), on, modifier);
            // All the boxes are redrawn, since the model may answer one click, above all one with
            // a modifier key, by changing other switches.
            ShowSwitches();
            if (on) {
                // Listed in TFilterSwitch order, because i indexes it. The pointers are read at
                // click time, so it does not matter that these controls are created further down.
                QWidget* focus[fsSwitchCount] = {coSubj, coFrom, edDays, edLines, BarFrom};
                focus[i]->setFocus();
            }
        });
    }
    byLayout->addStretch();
    top->addWidget(by);

    auto* middle = new QVBoxLayout;
    top->addLayout(middle);
    const char* titles[fsSwitchCount] = {"Subject", "From", "Days", "Lines", "Score"};
    for (int i = 0; i < fsSwitchCount; ++i) {
        groups_[i] = new QGroupBox(QString::fromLatin1(titles[i]), this);
        middle->addWidget(groups_[i]);
    }

    // The widget pointers are taken by reference so that one lambda can fill the members of both
    // the Subject and the From group.
    auto textGroup = [&](QGroupBox* g, const char* key, TMyComboBox*& combo, QCheckBox*& invert,
                         QCheckBox*& regEx, QCheckBox*& matchCase) {
        auto* l = new QGridLayout(g);
        combo = new TMyComboBox(g, key, 12);
        combo->setMaxVisibleItems(12);
        combo->setMinimumWidth(260);
        l->addWidget(combo, 0, 0, 1, 3);
        invert = new QCheckBox(QStringLiteral("Invert"), g);
        regEx = new QCheckBox(QStringLiteral("&RegEx"), g);
        matchCase = new QCheckBox(QStringLiteral("Match case"), g);
        l->addWidget(invert, 1, 0);
        l->addWidget(regEx, 1, 1);
        l->addWidget(matchCase, 1, 2);
    };
    textGroup(groups_[fsSubject], "Software\\Dovra\\coSubj", coSubj, cbInvert, cbRegEx, cbCase);
    textGroup(groups_[fsFrom], "Software\\Dovra\\coFrom", coFrom, cbfInvert, cbfRegEx, cbfCase);

    auto countGroup = [&](QGroupBox* g, const char* first, const char* second, QRadioButton*& a,
                          QRadioButton*& b, QSpinBox*& spin, const char* unit) {
        // Both radio buttons have the group box as parent. Qt makes sibling radio buttons
        // exclusive, so the Days pair and the Lines pair do not disturb each other.
        auto* l = new QHBoxLayout(g);
        a = new QRadioButton(QString::fromLatin1(first), g);
        b = new QRadioButton(QString::fromLatin1(second), g);
        // QSpinBox clamps to this range: a loaded count of 30000 would show as 20000, and that is
        // what Store() would read.
        spin = Spin(0, 20000, g);
        l->addWidget(a);
        l->addWidget(b);
        l->addWidget(spin);
        l->addWidget(PlainLabel(QString::fromLatin1(unit), g));
        l->addStretch();
    };
    countGroup(groups_[fsDays], "Within the last", "Older than", rbNewer, rbOlder, edDays, "day(s)");
    countGroup(groups_[fsLines], "At least", "Less than", rbMore, rbLess, edLines, "line(s)");

    {
        QGroupBox* g = groups_[fsScore];
        auto* l = new QGridLayout(g);
        edFrom = Spin(kFilterScoreMin, kFilterScoreMax, g);
        edTo = Spin(kFilterScoreMin, kFilterScoreMax, g);
        BarFrom = Bar(tmBottomRight, g);
        BarTo = Bar(tmTopLeft, g);
        l->addWidget(edFrom, 0, 0);
        l->addWidget(BarFrom, 0, 1);
        l->addWidget(edTo, 1, 0);
        l->addWidget(BarTo, 1, 1);
        // A bar reports its position and the model turns it into a score; ShowScores() then brings
        // the number fields into line.
        BarFrom->OnChange = [this](TTrackBarNoSel& b) {
            model_.BarFromMoved(b.Position());
            ShowScores();
        };
        BarTo->OnChange = [this](TTrackBarNoSel& b) {
            model_.BarToMoved(b.Position());
            ShowScores();
        };
        connect(edFrom, &QSpinBox::valueChanged, this, [this](int v) {
            // setValue() emits valueChanged when the number changes. Without this test, a refresh
            // by ShowScores() would be sent to the model as if the user had typed it.
            if (loading_)
                return;
            model_.ScoreFromChanged(v);
            ShowScores();
        });
        connect(edTo, &QSpinBox::valueChanged, this, [this](int v) {
            if (loading_)
                return;
            model_.ScoreToChanged(v);
            ShowScores();
        });
    }

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    auto* boolBox = new QGroupBox(QStringLiteral("Boolean"), this);
    auto* boolLayout = new QVBoxLayout(boolBox);
    rbAnd = new QRadioButton(QStringLiteral("AND"), boolBox);
    rbOr = new QRadioButton(QStringLiteral("OR"), boolBox);
    boolLayout->addWidget(rbAnd);
    boolLayout->addWidget(rbOr);
    right->addWidget(boolBox);
    cbCumulative = new QCheckBox(QStringLiteral("A&dd to existing filter"), this);
    right->addWidget(cbCumulative);
    right->addStretch();
    bApply = new QPushButton(QStringLiteral("&Apply Filter"), this);
    bRemove = new QPushButton(QStringLiteral("&Undo Filter"), this);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bApply->setDefault(true);
    right->addWidget(bApply);
    right->addWidget(bRemove);
    right->addWidget(bCancel);
    connect(bApply, &QPushButton::clicked, this, [this] {
        // The histories are filled before accept(), because done() may replace the edit texts with
        // lowered ones; this way they get the text as typed.
        coSubj->AddToHistory();
        coFrom->AddToHistory();
        accept();
    });
    // The code 3 differs from Accepted (1) and Rejected (0), which lets done() tell the three
    // buttons apart.
    connect(bRemove, &QPushButton::clicked, this, [this] { done(kRemoveCode); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    bRemove->setEnabled(RemoveEnabled);
    // Must come before Load(), which ticks this box only if it is enabled.
    cbCumulative->setEnabled(CumulativeEnabled);

    // The watches come after all the controls are built, since Watch() tags only the children that
    // exist when it is called.
    Watch(coSubj, fsSubject);
    Watch(cbInvert, fsSubject);
    Watch(cbRegEx, fsSubject);
    Watch(cbCase, fsSubject);
    Watch(coFrom, fsFrom);
    Watch(cbfInvert, fsFrom);
    Watch(cbfRegEx, fsFrom);
    Watch(cbfCase, fsFrom);
    Watch(rbNewer, fsDays);
    Watch(rbOlder, fsDays);
    Watch(edDays, fsDays);
    Watch(rbMore, fsLines);
    Watch(rbLess, fsLines);
    Watch(edLines, fsLines);
    Watch(edFrom, fsScore);
    Watch(edTo, fsScore);
    Watch(BarFrom, fsScore);
    Watch(BarTo, fsScore);

    Load();
    if (QScreen* screen = QApplication::primaryScreen()) {
        // The size has to be settled first, because the centring below uses the form's own
        // rectangle.
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
}

// Ties a control to its switch through a dynamic property that eventFilter() reads back. Inner
// widgets are tagged too, so focus landing on a part of a combo or spin box counts for the same
// group.
void TFilterForm::Watch(QWidget* w, TFilterSwitch S)
{
    w->setProperty("dovraSwitch", int(S));
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>()) {
        child->setProperty("dovraSwitch", int(S));
        child->installEventFilter(this);
    }
}

bool TFilterForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        const QVariant s = watched->property("dovraSwitch");
        // A widget without the tag yields an invalid QVariant; toInt() alone would make that 0,
        // the first switch. A group already switched on is left alone, so moving about inside it
        // changes nothing.
        if (s.isValid() && !model_.Switch(TFilterSwitch(s.toInt()))) {
            model_.GroupEntered(TFilterSwitch(s.toInt()));
            ShowSwitches();
        }
    }
    // The focus event is only observed, never consumed, so the control still receives it.
    return QDialog::eventFilter(watched, event);
}

void TFilterForm::ShowSwitches()
{
    for (int i = 0; i < fsSwitchCount; ++i) {
        switches_[i]->setChecked(model_.Switch(TFilterSwitch(i)));
        QFont f = groups_[i]->font();
        // The model names at most one group as bold, so the group that was bold before loses its
        // weight in this same pass.
        f.setBold(model_.BoldGroup() == i);
        groups_[i]->setFont(f);
        // The group's controls keep the normal weight.
        for (QWidget* child : groups_[i]->findChildren<QWidget*>()) {
            QFont cf = child->font();
            cf.setBold(false);
            child->setFont(cf);
        }
    }
}

// Refreshes all four score controls from the criteria and the model, since a change to one end may
// have moved the other.
void TFilterForm::ShowScores()
{
    // The earlier flag is put back rather than cleared, so a call made while loading_ is already
    // set does not end that guard early.
    const bool was = loading_;
    loading_ = true;
    edFrom->setValue(criteria_.ScoreFrom);
    edTo->setValue(criteria_.ScoreTo);
    BarFrom->SetPosition(model_.BarFrom());
    BarTo->SetPosition(model_.BarTo());
    loading_ = was;
}

// Fills the widgets from the criteria. Checking one radio button of a pair clears the other, so
// only the chosen one is set.
void TFilterForm::Load()
{
    loading_ = true;
    const TFilterCriteria& c = criteria_;
    coSubj->setEditText(Text(c.SubjectText));
    cbInvert->setChecked(c.SubjectInvert);
    cbRegEx->setChecked(c.SubjectRegEx);
    cbCase->setChecked(c.SubjectCase);
    coFrom->setEditText(Text(c.FromText));
    cbfInvert->setChecked(c.FromInvert);
    cbfRegEx->setChecked(c.FromRegEx);
    cbfCase->setChecked(c.FromCase);
    (c.Older ? rbOlder : rbNewer)->setChecked(true);
    edDays->setValue(c.DayCount);
    (c.Less ? rbLess : rbMore)->setChecked(true);
    edLines->setValue(c.LineCount);
    (c.BoolMode == 1 ? rbOr : rbAnd)->setChecked(true);
    // A disabled box is shown unticked even when the criteria ask for a cumulative filter.
    cbCumulative->setChecked(c.Cumulative && cbCumulative->isEnabled());
    loading_ = false;
    ShowScores();
    ShowSwitches();
}

// Reads back what the model has not been told about. Scores and switches are absent because their
// handlers have already passed them on.
void TFilterForm::Store()
{
    TFilterCriteria& c = criteria_;
    c.SubjectText = Bytes(coSubj->currentText());
    c.SubjectInvert = cbInvert->isChecked();
    c.SubjectRegEx = cbRegEx->isChecked();
    c.SubjectCase = cbCase->isChecked();
    c.FromText = Bytes(coFrom->currentText());
    c.FromInvert = cbfInvert->isChecked();
    c.FromRegEx = cbfRegEx->isChecked();
    c.FromCase = cbfCase->isChecked();
    c.Older = rbOlder->isChecked();
    c.DayCount = edDays->value();
    c.Less = rbLess->isChecked();
    c.LineCount = edLines->value();
    // Load() shows OR only for 1 and AND for anything else, so a mode of 2 would come back as 0.
    c.BoolMode = rbOr->isChecked() ? 1 : 0;
    c.Cumulative = cbCumulative->isEnabled() && cbCumulative->isChecked();
}

// Every way of closing ends here, Escape and the window's close button included; those arrive as
// Rejected and count as Cancel.
void TFilterForm::done(int r)
{
    // Stored for all outcomes, even Cancel, because Close() is the one that settles what the
    // criteria hold for the button pressed.
    Store();
    const TFilterDialogResult pressed = r == QDialog::Accepted ? TFilterDialogResult::Apply
                                        : r == kRemoveCode     ? TFilterDialogResult::RemoveAll
                                                               : TFilterDialogResult::Cancel;
    // Set before the base call ends exec(), so Result() is ready when the caller goes on.
    result_ = model_.Close(pressed);
    // The texts as they are used: lowered where the case does not count.
    coSubj->setEditText(Text(criteria_.SubjectText));
    coFrom->setEditText(Text(criteria_.FromText));
    QDialog::done(r);
}
