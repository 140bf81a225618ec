/*
 * Wraps a slider and keeps its own copy of the range, position and look, which the getters answer
 * from. User moves and program changes both arrive through the slider's valueChanged signal.
 * SetParams raises programSet_ around its slider calls, and UserMoved ignores what arrives
 * meanwhile, so OnChange hears only of the user. The other setters pass a value on only when it
 * differs from the stored one.
 */
#include "controls/TrackBarNoSel.h"

#include "controls/InvalidOperation.h"

#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

TTrackBarNoSel::TTrackBarNoSel(QWidget* parent) : QWidget(parent), slider_(new QSlider(Qt::Horizontal, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider_);
    // Focus given to this widget goes on to the slider, which is the one that handles the keys.
    setFocusProxy(slider_);
    slider_->setFocusPolicy(Qt::StrongFocus);
    resize(150, 45);
    programSet_ = true;
    slider_->setSingleStep(lineSize_);
    slider_->setPageStep(pageSize_);
    slider_->setRange(min_, max_);
    slider_->setValue(position_);
    programSet_ = false;
    ApplyTicks();
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { UserMoved(value); });
}

void TTrackBarNoSel::UserMoved(int value)
{
    if (programSet_)
        return;
    // Stored before the callback, so a handler that reads Position() gets the new value. The flag
    // is down at this point, so a handler may also call SetParams without OnChange firing again.
    position_ = value;
    if (OnChange)
        OnChange(*this);
}

void TTrackBarNoSel::SetParams(int32_t position, int32_t min, int32_t max)
{
    if (max < min)
        throw EInvalidOperation("TTrackBarNoSel.(Min > Max)");
    // Clamped to the new range, not the old one: position 8 with a range of 0 to 5 becomes 5.
    position = std::clamp(position, min, max);
    // Must cover setRange as well as setValue: narrowing 0 to 10 down to 0 to 5 with the slider at
    // 8 moves it to 5 and emits valueChanged, which would otherwise be taken for a user move.
    programSet_ = true;
    if (min != min_ || max != max_) {
        min_ = min;
        max_ = max;
        slider_->setRange(min_, max_);
    }
    position_ = position;
    slider_->setValue(position_);
    programSet_ = false;
}

void TTrackBarNoSel::SetOrientation(TTrackBarOrientation orientation)
{
    if (orientation == orientation_)
        return;
    orientation_ = orientation;
    // Turns 150 by 45 into 45 by 150. The early return above matters here, as setting the same
    // orientation twice would swap the sides back.
    resize(height(), width());
    slider_->setOrientation(orientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
    ApplyTicks();
}

void TTrackBarNoSel::SetTickMarks(TTickMark marks)
{
    if (marks != tickMarks_) {
        tickMarks_ = marks;
        ApplyTicks();
    }
}

void TTrackBarNoSel::SetTickStyle(TTickStyle style)
{
    if (style != tickStyle_) {
        tickStyle_ = style;
        ApplyTicks();
    }
}

void TTrackBarNoSel::SetLineSize(int32_t size)
{
    if (size != lineSize_) {
        lineSize_ = size;
        slider_->setSingleStep(size);
    }
}

void TTrackBarNoSel::SetPageSize(int32_t size)
{
    if (size != pageSize_) {
        pageSize_ = size;
        slider_->setPageStep(size);
    }
}

void TTrackBarNoSel::SetFrequency(int32_t frequency)
{
    if (frequency != frequency_) {
        frequency_ = frequency;
        slider_->setTickInterval(frequency);
    }
}

void TTrackBarNoSel::ApplyTicks()
{
    // Manual ticks would be placed one by one; no window places any.
    QSlider::TickPosition position = QSlider::NoTicks;
    // Qt gives TicksAbove the same value as TicksLeft, and TicksBelow the same as TicksRight, so
    // this choice serves a vertical bar too. Styles other than tsAuto keep NoTicks.
    if (tickStyle_ == tsAuto)
        position = tickMarks_ == tmTopLeft ? QSlider::TicksAbove
                   : tickMarks_ == tmBoth  ? QSlider::TicksBothSides
                                           : QSlider::TicksBelow;
    slider_->setTickPosition(position);
    slider_->setTickInterval(frequency_);
}
