#pragma once
// The status gauge: a bar that fills from left to right with a status text
// over it, drawn so that the text stays readable over both parts. The bulk
// update used while data arrive is throttled to one repaint per
// UpdateFrequency milliseconds, except at the start and end of the range.
#include "controls/ControlTypes.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

enum TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };

// The whole percentage of progress in min .. max, truncated toward zero; 0
// for an empty range. Computed in 64 bits: totals come from servers, and a
// bulk update may lie outside the range.
int64_t GaugePercent(int32_t minValue, int32_t maxValue, int32_t progress);
// What the gauge writes: "37%" or nothing without a text; with one,
// "Loading -- [25%]", or the text alone while the percentage is 0 or less.
QString GaugeText(const QString& text, int64_t percent);

// Lets a throttled update through when at least `frequency` ms passed since
// the last one let through; the first one always passes.
class TGaugeThrottle {
public:
    bool Admit(uint32_t now, int32_t frequency);
    uint32_t LastTick = 0;

private:
    bool started_ = false;
};

class TProgress : public QWidget {
public:
    explicit TProgress(QWidget* parent = nullptr);

    int32_t MinValue() const { return min_; }
    // Raises EInvalidOperation when above MaxValue.
    void SetMinValue(int32_t value);
    int32_t MaxValue() const { return max_; }
    // Raises EInvalidOperation when below MinValue.
    void SetMaxValue(int32_t value);
    int32_t Progress() const { return progress_; }
    // Clamped to the range; repaints only when the whole percentage changes.
    void SetProgress(int32_t value);
    TGaugeKind Kind() const { return kind_; }
    void SetKind(TGaugeKind kind);
    bool ShowText() const { return showText_; }
    void SetShowText(bool show);
    TBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TBorderStyle style);
    uint32_t ForeColor() const { return fore_; } // stored colour form
    void SetForeColor(uint32_t color);
    uint32_t BackColor() const { return back_; }
    void SetBackColor(uint32_t color);
    QString Text() const { return text_; }
    void SetText(const QString& text);
    uint32_t LastTick() const { return throttle_.LastTick; }
    int32_t UpdateFrequency = 0; // ms between throttled updates; 0: none

    int64_t PercentDone() const { return GaugePercent(min_, max_, progress_); }
    // The bulk update: stores all four as given (no range check) and
    // repaints, unless throttled (see TGaugeThrottle): only updates with a
    // text and a progress strictly inside min .. max are throttled.
    void SetAll(const QString& text, int32_t minValue, int32_t maxValue, int32_t progress);

    // Milliseconds of a steady clock; tests put their own.
    std::function<uint32_t()> TickCount;

    // The control's picture as painted.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Stores a drawn property and repaints, only when it changed.
    template <class T>
    void Change(T& field, const T& value)
    {
        if (field != value) {
            field = value;
            update();
        }
    }

    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t progress_ = 0;
    TGaugeKind kind_ = gkHorizontalBar;
    bool showText_ = true;
    TBorderStyle border_ = TBorderStyle::bsSingle;
    uint32_t fore_ = 0x000000;
    uint32_t back_ = 0xFFFFFF;
    QString text_;
    TGaugeThrottle throttle_;
};
