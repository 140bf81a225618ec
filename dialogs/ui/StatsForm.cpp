/*
 * Draws article sets as coloured strips and runs the statistics dialog, where a slider, a number
 * box and a total field all edit one set point. Each control hands its change to model_, and
 * ShowSetPoint then writes the model's values to all three. done() copies the position and the
 * chosen option to the caller's data.
 */
#include "dialogs/ui/StatsForm.h"

#include "controls/TrackBarNoSel.h"
#include "dialogs/ui/FormBits.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TBitRunPicture::TBitRunPicture(QColor Color, QWidget* parent) : QWidget(parent), color_(Color)
{
    setMinimumSize(120, 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The columns are kept for the width they were worked out for. New bits at the same width do not
// pass this test, so code that changes the bits has to invalidate spansWidth_ as well, or the old
// columns are drawn again.
void TBitRunPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!bits_)
        return;
    // At most one rectangle per column, however many runs the set has; the
    // runs are walked once per size, not at every paint.
    if (spansWidth_ != width()) {
        spans_ = BitRunColumns(*bits_, width());
        spansWidth_ = width();
    }
    // First and Last are both inside the span, hence the + 1: a span from 3 to 3 is one pixel
    // wide. A black line stays free above and below.
    for (const TColumnSpan& s : spans_)
        p.fillRect(QRect(s.First, 1, s.Last - s.First + 1, height() - 2), color_);
}

TStatsForm::TStatsForm(TStatsFormData& Data, const TStatsBits& Bits, QWidget* parent)
    : QDialog(parent), data_(Data), bits_(Bits)
{
    setWindowTitle(Text(Data.Caption));
    auto* top = new QVBoxLayout(this);

    auto* gbSet = new QGroupBox(QStringLiteral("Lowest unread article number"), this);
    auto* set = new QGridLayout(gbSet);
    lbFrom = PlainLabel({}, gbSet);
    lbTo = PlainLabel({}, gbSet);
    lbTo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Trackbar = new TTrackBarNoSel(gbSet);
    Trackbar->SetTickMarks(tmBottomRight);
    set->addWidget(lbFrom, 0, 0);
    set->addWidget(Trackbar, 0, 1, 1, 3);
    set->addWidget(lbTo, 0, 4);
    set->addWidget(PlainLabel(QStringLiteral("Set point"), gbSet), 1, 0);
    edNum = new QSpinBox(gbSet);
    edNum->setMaximumWidth(110);
    set->addWidget(edNum, 1, 1);
    edTotal = new QLineEdit(gbSet);
    edTotal->setMaximumWidth(110);
    set->addWidget(edTotal, 1, 2);
    set->addWidget(PlainLabel(QStringLiteral("articles"), gbSet), 1, 3);
    lbEst = PlainLabel({}, gbSet);
    set->addWidget(PlainLabel(QStringLiteral("Server total estimate:"), gbSet), 2, 0, 1, 2);
    set->addWidget(lbEst, 2, 2);
    imXovers = new TBitRunPicture(Qt::cyan, gbSet);
    imReads = new TBitRunPicture(QColor(0, 255, 0), gbSet);
    imKills = new TBitRunPicture(Qt::red, gbSet);
    int row = 3;
    for (auto [label, picture] : {std::pair{"Retrieved", imXovers}, std::pair{"Read", imReads},
                                  std::pair{"Killed", imKills}}) {
        set->addWidget(PlainLabel(QString::fromLatin1(label), gbSet), row, 0);
        set->addWidget(picture, row, 1, 1, 4);
        ++row;
    }
    bClear = new QPushButton(QStringLiteral("Clear"), gbSet);
    bClear->setToolTip(QStringLiteral("Clear killed"));
    // The loop leaves row one past the last strip: it starts at 3, three strips make it 6, and row
    // - 1 is the "Killed" row. Column 5 lies just right of the strips, which span columns 1 to 4.
    set->addWidget(bClear, row - 1, 5);
    top->addWidget(gbSet);

    auto* middle = new QHBoxLayout;
    top->addLayout(middle);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    const char* optionTexts[4] = {"Set read and retrieve headers", "Retrieve headers only", "Set read only",
                                  "Do nothing"};
    for (int i = 0; i < 4; ++i) {
        rgOptions[i] = new QRadioButton(QString::fromLatin1(optionTexts[i]), options);
        optionsLayout->addWidget(rgOptions[i]);
    }
    middle->addWidget(options);

    // Adds one box of figures to the middle row. Labels and values share one index, while the
    // order array sets the place on screen, so the killed figure, index 0 in the data, comes last.
    // Without withKilled that entry is skipped and labels[0] is not assigned.
    auto figures = [&](const char* title, std::array<QLabel*, 5>& labels, const std::string* values,
                       bool withKilled) {
        auto* g = new QGroupBox(QString::fromLatin1(title), this);
        auto* l = new QGridLayout(g);
        // The data order: killed, total, unread, multipart sets, complete sets.
        const char* names[5] = {"Killed articles:", "Total articles:", "Unread articles:",
                                "Multipart binaries:", "Complete multiparts:"};
        const int order[5] = {1, 2, 3, 4, 0};
        int r = 0;
        for (int k : order) {
            if (k == 0 && !withKilled)
                continue;
            labels[k] = PlainLabel(Text(values[k]), g);
            labels[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->addWidget(PlainLabel(QString::fromLatin1(names[k]), g), r, 0);
            l->addWidget(labels[k], r, 1);
            ++r;
        }
        middle->addWidget(g);
    };
    figures("All Stats", AllFigures, Data.AllFigures, true);
    figures("Stats of last filter", FilterFigures, Data.FilterFigures, false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bOkay = new QPushButton(QStringLiteral("Okay"), this);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bOkay->setDefault(true);
    buttons->addWidget(bOkay);
    buttons->addWidget(bCancel);
    top->addLayout(buttons);
    connect(bOkay, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The caller's setup, before the controls are linked.
    model_.SetMin(Data.Min);
    model_.SetMax(Data.Max);
    model_.SetPos(Data.Position);
    // The limits are read back from the model, not from Data, so the labels show what the slider
    // will use.
    lbFrom->setText(QString::number(model_.Min()));
    lbTo->setText(QString::number(model_.Max()));
    lbEst->setText(QString::number(Data.Estimate));
    // A stored option outside 0 to 3 selects "Do nothing" instead of indexing past the buttons.
    rgOptions[size_t(Data.Option) < 4 ? size_t(Data.Option) : 3]->setChecked(true);
    imXovers->SetBits(bits_.Retrieved);
    imReads->SetBits(bits_.Read);
    imKills->SetBits(bits_.Killed);
    // The killed set may be null; there is then nothing to clear.
    bClear->setEnabled(bits_.Killed != nullptr);
    // The first fill runs before the links below are made, so it is not taken for a change by the
    // user.
    ShowSetPoint();

    Trackbar->OnChange = [this](TTrackBarNoSel& b) {
        model_.TrackChanged(b.Position());
        ShowSetPoint();
    };
    // editingFinished comes on Enter or when the focus leaves, so a half-typed number does not
    // move the set point.
    connect(edNum, &QSpinBox::editingFinished, this, [this] {
        model_.NumLeft(edNum->value());
        ShowSetPoint();
    });
    // textEdited reports typing and not setText, so ShowSetPoint can write to this field without
    // feeding the model.
    connect(edTotal, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.TotalEdited(Bytes(text));
        ShowSetPoint();
    });
    // This clears the caller's own set at once, so Cancel does not bring the marks back.
    connect(bClear, &QPushButton::clicked, this, [this] {
        if (bits_.Killed)
            bits_.Killed->ClearAll();
        imKills->Refresh();
    });
}

// Setting the controls can make them report a change, whose handler calls this method again. The
// showing_ flag ends such a nested call at once.
void TStatsForm::ShowSetPoint()
{
    if (showing_)
        return;
    showing_ = true;
    Trackbar->SetParams(model_.Position(), model_.Min(), model_.Max());
    Trackbar->SetFrequency(model_.TickSpacing());
    Trackbar->SetLineSize(model_.LineStep());
    Trackbar->SetPageSize(model_.PageStep());
    // The range goes in before the value, since a spin box clamps to the range it has: 500 set
    // under an old range ending at 100 would become 100.
    edNum->setRange(model_.NumMin(), model_.NumMax());
    edNum->setValue(model_.NumValue());
    // setText moves the cursor to the end, so an unchanged text is left alone and the user can go
    // on typing in the middle of it.
    if (edTotal->text() != Text(model_.TotalText()))
        edTotal->setText(Text(model_.TotalText()));
    showing_ = false;
}

// A number still being edited is taken over first, as the dialog can close while the box has the
// focus. Position and option are then written whatever the code is, so the caller has to look at
// the dialog's result before using them.
void TStatsForm::done(int r)
{
    if (edNum->hasFocus())
        model_.NumLeft(edNum->value());
    data_.Position = model_.GetPos();
    for (size_t i = 0; i < rgOptions.size(); ++i)
        if (rgOptions[i]->isChecked())
            data_.Option = TRangeMode(i);
    QDialog::done(r);
}
