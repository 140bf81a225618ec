/*
 * Paints a check box or a push-button look by hand so that the caption can be aligned and wrapped.
 * The look setters go through Restyle, which asks for a new layout and a repaint when a value
 * changes. paintEvent and sizeHint share TextRect and TextFlags, so the measured caption is
 * wrapped as the painted one is. Clicks are passed on to OnClick from the clicked signal.
 */
#include "controls/MyCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

TMyCheckBox::TMyCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    // clicked is emitted for the user's moves (and click()), not for setChecked.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            OnClick(*this);
    });
}

void TMyCheckBox::SetHorAlignment(THorizontalAlignment alignment)
{
    Restyle(hor_, alignment);
}

void TMyCheckBox::SetVerAlignment(TVerticalAlignment alignment)
{
    Restyle(ver_, alignment);
}

void TMyCheckBox::SetLikeButton(bool likeButton)
{
    Restyle(likeButton_, likeButton);
}

void TMyCheckBox::SetWordWrap(bool wrap)
{
    Restyle(wordWrap_, wrap);
}

int TMyCheckBox::TextFlags() const
{
    int flags = Qt::TextShowMnemonic;
    flags |= hor_ == haCenter ? Qt::AlignHCenter : hor_ == haRight ? Qt::AlignRight : Qt::AlignLeft;
    flags |= ver_ == vaTop ? Qt::AlignTop : ver_ == vaBottom ? Qt::AlignBottom : Qt::AlignVCenter;
    flags |= wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine;
    return flags;
}

QRect TMyCheckBox::TextRect() const
{
    QStyleOptionButton opt;
    opt.initFrom(this);
    // A button look has no indicator, so the caption gets the whole contents area; otherwise it
    // starts right of the indicator, at 22 for an indicator of 16 and a spacing of 6.
    if (likeButton_)
        return style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
    int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, this);
    return rect().adjusted(indicator + spacing, 0, 0, 0);
}

void TMyCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    if (likeButton_) {
        opt.features = QStyleOptionButton::None;
        // Held down looks the same as checked, so the button gives feedback before the state
        // changes on release.
        if (isDown() || isChecked())
            opt.state |= QStyle::State_Sunken | QStyle::State_On;
        else
            opt.state |= QStyle::State_Raised;
        p.drawControl(QStyle::CE_PushButtonBevel, opt);
    } else {
        opt.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
        if (isDown())
            opt.state |= QStyle::State_Sunken;
        int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
        int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, this);
        // In a box 30 high, an indicator of 16 starts at 0, 7 or 14 for top, centre and bottom.
        int y = ver_ == vaTop ? 0 : ver_ == vaBottom ? height() - h : (height() - h) / 2;
        opt.rect = QRect(0, y, w, h);
        p.drawPrimitive(QStyle::PE_IndicatorCheckBox, opt);
    }
    style()->drawItemText(&p, TextRect(), TextFlags(), palette(), isEnabled(), text(),
                          likeButton_ ? QPalette::ButtonText : QPalette::WindowText);
}

bool TMyCheckBox::hitButton(const QPoint& pos) const
{
    // The whole widget takes clicks, since an aligned caption can lie far from the indicator.
    return rect().contains(pos);
}

QSize TMyCheckBox::sizeHint() const
{
    QSize base = QCheckBox::sizeHint();
    if (!wordWrap_)
        return base;
    // Wrapped captions keep the width they are given and grow in height.
    QRect text = fontMetrics().boundingRect(QRect(0, 0, std::max(1, TextRect().width()), 10000), TextFlags(), this->text());
    return QSize(base.width(), std::max(base.height(), text.height() + 4));
}
