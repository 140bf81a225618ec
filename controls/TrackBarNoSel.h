#pragma once
// A track bar without a selection range. Min, Max and Position go through
// one range setter; OnChange fires when the user moves the thumb (mouse,
// keys, wheel), never for values the program sets.
#include <QWidget>

#include <cstdint>
#include <functional>

class QSlider;

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBarNoSel : public QWidget {
public:
    explicit TTrackBarNoSel(QWidget* parent = nullptr);

    TTrackBarOrientation Orientation() const { return orientation_; }
    // Turns the bar by a quarter: width and height swap.
    void SetOrientation(TTrackBarOrientation orientation);
    TTickMark TickMarks() const { return tickMarks_; }
    void SetTickMarks(TTickMark marks);
    TTickStyle TickStyle() const { return tickStyle_; }
    void SetTickStyle(TTickStyle style);
    int32_t LineSize() const { return lineSize_; }
    void SetLineSize(int32_t size);
    int32_t PageSize() const { return pageSize_; }
    void SetPageSize(int32_t size);
    int32_t Frequency() const { return frequency_; }
    void SetFrequency(int32_t frequency);

    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Position() const { return position_; }
    void SetMin(int32_t value) { SetParams(position_, value, max_); }
    void SetMax(int32_t value) { SetParams(position_, min_, value); }
    void SetPosition(int32_t value) { SetParams(value, min_, max_); }
    // Raises EInvalidOperation "TTrackBarNoSel.(Min > Max)" when max < min
    // (nothing changes then); the position is clamped to min .. max.
    void SetParams(int32_t position, int32_t min, int32_t max);

    std::function<void(TTrackBarNoSel&)> OnChange;

private:
    void ApplyTicks();
    void UserMoved(int value);

    QSlider* slider_;
    TTrackBarOrientation orientation_ = trHorizontal;
    TTickMark tickMarks_ = tmBottomRight;
    TTickStyle tickStyle_ = tsAuto;
    int32_t lineSize_ = 1;
    int32_t pageSize_ = 2;
    int32_t min_ = 0;
    int32_t max_ = 10;
    int32_t frequency_ = 1;
    int32_t position_ = 0;
    bool programSet_ = false;
};
