/*
 * Draws a gauge into an image and decides when a change is worth a repaint. The setters for single
 * values keep the range in order and the progress inside it, while SetAll stores what it is given
 * or, when throttled, drops the whole update. A repaint runs from paintEvent to Render, which gets
 * the percentage from GaugePercent and the wording from GaugeText, fills the bar and then combines
 * the text with it. After SetAll the percentage may be below 0 or above 100, so Render limits the
 * bar itself.
 */
#include "controls/Progress.h"

#include "controls/ColorFont.h"
#include "controls/InvalidOperation.h"

#include <QPainter>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>

int64_t GaugePercent(int32_t minValue, int32_t maxValue, int32_t progress)
{
    // Widening one operand makes the whole subtraction 64-bit, so a range wider than int32_t
    // doesn't overflow. For 0 to 200 with progress 75 the result is 7500 / 200 = 37.
    int64_t range = int64_t(maxValue) - minValue;
    if (range == 0)
        return 0;
    return (int64_t(progress) - minValue) * 100 / range;
}

QString GaugeText(const QString& text, int64_t percent)
{
    QString number = QString::number(percent);
    if (text.isEmpty())
        return percent > 0 ? number + QStringLiteral("%") : QString();
    if (percent > 0)
        return text + QStringLiteral(" -- [") + number + QStringLiteral("%]");
    return text;
}

bool TGaugeThrottle::Admit(uint32_t now, int32_t frequency)
{
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
    // it is 32 ms. It is compared in 64 bits so that a negative frequency stays negative and
    // admits the update. A refused call leaves LastTick alone, so frequent calls can't postpone
    // the next admitted one.
    if (started_ && int64_t(uint32_t(now - LastTick)) < int64_t(frequency))
        return false;
    started_ = true;
    LastTick = now;
    return true;
}

namespace {

std::string Between(int64_t low, int64_t high)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "Value must be between %" PRId64 " and %" PRId64, low, high);
    return buf;
}

// Milliseconds of the steady clock, wrapping like the system tick count.
uint32_t SteadyTicks()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

TProgress::TProgress(QWidget* parent) : QWidget(parent), TickCount(SteadyTicks)
{
    resize(100, 100);
    // Tells Qt not to erase the background first; paintEvent must therefore cover the whole
    // widget, which the picture from Render does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TProgress::SetMinValue(int32_t value)
{
    if (value == min_)
        return;
    // Checked before anything is stored, so a throw leaves the gauge unchanged.
    if (value > max_)
        throw EInvalidOperation(Between(-std::numeric_limits<int32_t>::max(), int64_t(max_) - 1));
    min_ = value;
    if (progress_ < min_)
        progress_ = min_;
    update();
}

void TProgress::SetMaxValue(int32_t value)
{
    if (value == max_)
        return;
    if (value < min_)
        throw EInvalidOperation(Between(int64_t(min_) + 1, std::numeric_limits<int32_t>::max()));
    max_ = value;
    if (progress_ > max_)
        progress_ = max_;
    update();
}

void TProgress::SetProgress(int32_t value)
{
    value = std::clamp(value, min_, max_);
    if (value == progress_)
        return;
    // Taken before progress_ changes, to compare the percentages on both sides. In a range of 0 to
    // 1000, going from 101 to 109 stays at 10%: the new value is stored but nothing is repainted.
    int64_t before = PercentDone();
    progress_ = value;
    if (PercentDone() != before)
        update();
}

void TProgress::SetKind(TGaugeKind kind)
{
    Change(kind_, kind);
}

void TProgress::SetShowText(bool show)
{
    Change(showText_, show);
}

void TProgress::SetBorderStyle(TBorderStyle style)
{
    Change(border_, style);
}

void TProgress::SetForeColor(uint32_t color)
{
    Change(fore_, color);
}

void TProgress::SetBackColor(uint32_t color)
{
    Change(back_, color);
}

void TProgress::SetText(const QString& text)
{
    Change(text_, text);
}

void TProgress::SetAll(const QString& text, int32_t minValue, int32_t maxValue, int32_t progress)
{
    // Admit comes last because it records the tick when it lets an update through. Updates that
    // bypass the throttle, such as those at either end of the range, therefore don't delay the
    // next throttled one. A refused update loses its text and range as well as its progress.
    if (UpdateFrequency != 0 && !text.isEmpty() && progress != minValue && progress != maxValue &&
        !throttle_.Admit(TickCount(), UpdateFrequency))
        return;
    text_ = text;
    max_ = maxValue;
    min_ = minValue;
    progress_ = progress;
    update();
}

QImage TProgress::Render() const
{
    // Rectangles here are left/top inclusive, right/bottom exclusive.
    const int w = width(), h = height();
    // At least 1 by 1, since a QImage with a zero side is null and can't be painted on.
    QImage picture(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    // This black is also the border: with bsSingle, pr is inset by one pixel and the background
    // fill leaves the edge untouched.
    picture.fill(Qt::black);
    int prLeft = 0, prTop = 0, prRight = w, prBottom = h;
    if (border_ == TBorderStyle::bsSingle) {
        ++prLeft;
        ++prTop;
        --prRight;
        --prBottom;
    }
    const QRect pr(prLeft, prTop, std::max(0, prRight - prLeft), std::max(0, prBottom - prTop));
    const int64_t percent = PercentDone();
    {
        // The enclosing scope ends this painter before the picture's pixels are changed directly
        // further down.
        QPainter p(&picture);
        p.fillRect(pr, ToQColor(back_));
        const QColor fore = ToQColor(fore_);
        const int64_t W = prRight - prLeft + 1;
        const int64_t H = prBottom - prTop + 1;
        if (kind_ == gkHorizontalBar) {
            // f is the bar's exclusive right edge, not its width. A bordered gauge 100 wide has
            // prLeft 1 and W 99, so 50% gives f = 49 and fills pixels 1 to 48. The minimum limits
            // percentages above 100, and zero or negative ones fail the test below.
            int64_t f = std::min(W, percent * W / 100);
            if (f >= 1 && f > prLeft)
                p.fillRect(QRect(prLeft, prTop, int(f - prLeft), int(H - prTop)).intersected(pr), fore);
        } else if (kind_ == gkVerticalBar) {
            // The vertical bar grows upward from the bottom. With a border and height 100, H is
            // 99: 25% gives f = 24 and y = 75. At 100% the cap makes f 98, so y is 1, the first
            // row inside the border.
            int64_t f = percent * H / 100;
            if (f >= H)
                f = H - 1;
            int64_t y = H - f;
            if (f > 0 && W > prLeft)
                p.fillRect(QRect(prLeft, int(y), int(W - prLeft), int(H - y)).intersected(pr), fore);
        }
    }
    if (showText_) {
        const QString s = GaugeText(text_, percent);
        if (!s.isEmpty()) {
            // The text on black, then combined by exclusive-or: each glyph
            // pixel shows the font colour XOR the colour beneath.
            QImage overlay(picture.size(), QImage::Format_RGB32);
            overlay.fill(Qt::black);
            {
                QPainter t(&overlay);
                t.setFont(font());
                t.setPen(palette().color(QPalette::WindowText));
                t.setClipRect(pr);
                const QFontMetrics fm(font());
                int x = text_.isEmpty() ? (prRight - prLeft + 1 - fm.horizontalAdvance(s)) / 2 : prLeft + 1;
                int y = (prBottom - prTop + 1 - fm.height()) / 2;
                // drawText takes the baseline, so the ascent is added to the top of the centred
                // line.
                t.drawText(x, y + fm.ascent(), s);
            }
            // Overlay pixels that stayed black leave the picture as it is. Only the colour bits
            // are combined; the alpha is set again because two opaque values would cancel to 0.
            for (int y = 0; y < picture.height(); ++y) {
                auto* dst = reinterpret_cast<QRgb*>(picture.scanLine(y));
                const auto* src = reinterpret_cast<const QRgb*>(overlay.constScanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    dst[x] = 0xFF000000u | ((dst[x] ^ src[x]) & 0x00FFFFFFu);
            }
        }
    }
    return picture;
}

void TProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, Render());
}
