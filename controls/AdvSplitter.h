#pragma once
// Two panes separated by a bar the user can drag: top and bottom
// (soHorizontal) or side by side (soVertical). The bar keeps within the
// panes' minimum sizes, either pane can be hidden (the other then takes the
// whole area), the bar can keep its fraction of the extent on resize, and a
// drag moves the panes live or shows an inverted outline until the button
// is released.
#include "controls/ControlTypes.h"
#include "controls/SplitterGeometry.h"

#include <QFrame>

#include <cstdint>
#include <functional>

enum TSplitterStyle { ssCheckered, ssSolid };
enum TAdvFrameStyle { ftNone, ftRaised, ftLowered, ftCarved, ftBump };

class TAdvSplitter;

class TAdvPane : public QFrame {
public:
    TAdvPane(int slot, QWidget* parent);

    int Tag; // slot, 1 or 2
    uint16_t MinSize = 10;
    TAdvFrameStyle FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TAdvFrameStyle style);
    uint16_t BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(uint16_t width);
    uint32_t Color() const { return color_; } // stored colour form
    void SetColor(uint32_t color);
    TPaneLimits Limits() const { return {MinSize, frameStyle_ != ftNone, bevelWidth_}; }

private:
    void ApplyFrame();
    TAdvFrameStyle frameStyle_ = ftLowered;
    uint16_t bevelWidth_ = 1;
    uint32_t color_;
};

// The owning window's view on one pane; writes go through the splitter so
// that the bar is clamped and the panes laid out again.
class TAdvPaneSetting {
public:
    uint32_t Color() const;
    void SetColor(uint32_t color);
    TAdvFrameStyle FrameStyle() const;
    void SetFrameStyle(TAdvFrameStyle style);
    uint16_t FrameWidth() const;
    void SetFrameWidth(uint16_t width);
    uint16_t MinSize() const;
    void SetMinSize(uint16_t size);
    bool Visible() const;
    void SetVisible(bool visible);

private:
    friend class TAdvSplitter;
    TAdvPaneSetting(TAdvSplitter& splitter, int index) : splitter_(splitter), index_(index) {}
    TAdvPane& Pane() const;
    TAdvSplitter& splitter_;
    int index_; // 0 pane 1, 1 pane 2
};

class TAdvSplitter : public QFrame {
public:
    explicit TAdvSplitter(QWidget* parent = nullptr);
    ~TAdvSplitter() override;

    bool AllowResize = true;
    bool AutoUpdate = false; // panes follow the mouse; else an outline until release
    bool ProportionalResize = false;
    TSplitterStyle SplitterStyle = ssCheckered;
    std::function<void(TAdvSplitter&)> OnResize;     // own size changed (not while loading)
    std::function<void(TAdvSplitter&)> OnPaneResize; // after every layout of the panes

    TBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TBorderStyle style);
    TSplitterOrientation Orientation() const { return orientation_; }
    void SetOrientation(TSplitterOrientation orientation);
    int Position() const { return position_; }
    // Clamped, and the panes laid out; while loading only stored (with the
    // ratio to the current extent).
    void SetPosition(int position);
    int Thickness() const { return thickness_; }
    void SetThickness(int thickness);
    uint32_t SplitterColor() const { return splitterColor_; }
    void SetSplitterColor(uint32_t color);
    double PositionRatio() const { return ratio_; }

    TAdvPane* Pane1() const { return panes_[0]; }
    TAdvPane* Pane2() const { return panes_[1]; }
    TAdvPaneSetting& Pane1Setting() { return settings_[0]; }
    TAdvPaneSetting& Pane2Setting() { return settings_[1]; }

    // Between these, property writes are only stored, as while a form is
    // read; Loaded lays the panes out.
    void BeginLoading() { loading_ = true; }
    void Loaded();
    bool Loading() const { return loading_; }

    // Where the outline bar was last drawn; -1 when none is drawn.
    int LastOutlineX() const { return lastX_; }
    int LastOutlineY() const { return lastY_; }

    void LayoutPanes();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TAdvPaneSetting;
    int Extent() const;
    int Clamp(int v) const;
    bool BothShown() const { return shown_[0] && shown_[1]; }
    QPoint ClientPoint(const QPoint& widgetPoint) const;
    void ChooseCursor(const QPoint& client);
    void DragStep(int x, int y);

    TAdvPane* panes_[2];
    bool shown_[2] = {true, true};
    TAdvPaneSetting settings_[2];
    QWidget* outline_;
    TBorderStyle border_ = TBorderStyle::bsNone;
    TSplitterOrientation orientation_ = soVertical;
    int position_ = 50;
    int thickness_ = 2;
    uint32_t splitterColor_;
    double ratio_ = 0.5;
    bool loading_ = false;
    bool overBar_ = false;
    bool captured_ = false;
    int lastX_ = -1;
    int lastY_ = -1;
};
