/*
 * Places two panes on either side of a bar and lets the mouse move that bar. Geometry changes made
 * through the splitter or its pane settings end in LayoutPanes, which clamps position_, moves the
 * shown panes and renews ratio_, the basis for a proportional resize. Between BeginLoading and
 * Loaded that layout is held back. In a drag, ChooseCursor decides whether the pointer is on the
 * bar, the press captures it, and DragStep either lays out at once or moves an outline that the
 * release takes away.
 */
#include "controls/AdvSplitter.h"

#include "controls/ColorFont.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The outline bar of a drag without live update. Painted by exclusive-or
// over what lies beneath: the checkered form inverts every other pixel, the
// solid form all of them; hiding it restores the picture.
class TOutline : public QWidget {
public:
    TOutline(QWidget* parent, const TAdvSplitter& splitter) : QWidget(parent), splitter_(splitter)
    {
        // The outline lies under the pointer during a drag, so it must let mouse events through to
        // the widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // A bar of colour 0 gets the solid form even when the style is ssCheckered.
        bool checkered = splitter_.SplitterStyle == ssCheckered && splitter_.SplitterColor() != 0;
        p.fillRect(rect(), QBrush(Qt::white, checkered ? Qt::Dense4Pattern : Qt::SolidPattern));
    }

private:
    const TAdvSplitter& splitter_;
};

} // namespace

// ---- TAdvPane

TAdvPane::TAdvPane(int slot, QWidget* parent) : QFrame(parent), Tag(slot), color_(clBtnFace)
{
    // Without this a child widget does not paint the Window colour that ApplyColor puts in the
    // palette.
    setAutoFillBackground(true);
    ApplyColor(*this, color_);
    ApplyFrame();
}

void TAdvPane::SetFrameStyle(TAdvFrameStyle style)
{
    frameStyle_ = style;
    ApplyFrame();
}

void TAdvPane::SetBevelWidth(uint16_t width)
{
    bevelWidth_ = width;
    ApplyFrame();
}

void TAdvPane::SetColor(uint32_t color)
{
    color_ = color;
    ApplyColor(*this, color);
}

void TAdvPane::ApplyFrame()
{
    // Inner and outer bevel, each BevelWidth wide.
    switch (frameStyle_) {
    case ftNone:
        setFrameStyle(QFrame::NoFrame);
        return;
    case ftRaised:
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        // A panel has a single line where a box has two, so the width is doubled here to give both
        // the same frame. With a bevel width of 3, the panel line is 6 and the box is 3 + 3.
        setLineWidth(2 * bevelWidth_);
        break;
    case ftLowered:
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2 * bevelWidth_);
        break;
    case ftCarved:
        setFrameStyle(QFrame::Box | QFrame::Sunken);
        setLineWidth(bevelWidth_);
        break;
    case ftBump:
        setFrameStyle(QFrame::Box | QFrame::Raised);
        setLineWidth(bevelWidth_);
        break;
    }
    setMidLineWidth(0);
}

// ---- TAdvPaneSetting

TAdvPane& TAdvPaneSetting::Pane() const
{
    return *splitter_.panes_[index_];
}

uint32_t TAdvPaneSetting::Color() const
{
    return Pane().Color();
}

void TAdvPaneSetting::SetColor(uint32_t color)
{
    Pane().SetColor(color);
}

TAdvFrameStyle TAdvPaneSetting::FrameStyle() const
{
    return Pane().FrameStyle();
}

void TAdvPaneSetting::SetFrameStyle(TAdvFrameStyle style)
{
    Pane().SetFrameStyle(style);
    // Frame style and width are part of the pane's Limits, so the bar may have to move to stay
    // within them.
    splitter_.LayoutPanes();
}

uint16_t TAdvPaneSetting::FrameWidth() const
{
    return Pane().BevelWidth();
}

void TAdvPaneSetting::SetFrameWidth(uint16_t width)
{
    Pane().SetBevelWidth(width);
    splitter_.LayoutPanes();
}

uint16_t TAdvPaneSetting::MinSize() const
{
    return Pane().MinSize;
}

void TAdvPaneSetting::SetMinSize(uint16_t size)
{
    Pane().MinSize = size;
    splitter_.LayoutPanes();
}

bool TAdvPaneSetting::Visible() const
{
    return splitter_.shown_[index_];
}

void TAdvPaneSetting::SetVisible(bool visible)
{
    // Kept as a separate flag because QWidget::isVisible is also false while a parent is hidden,
    // which would upset the layout.
    splitter_.shown_[index_] = visible;
    Pane().setVisible(visible);
    splitter_.LayoutPanes();
    splitter_.update();
}

// ---- TAdvSplitter

TAdvSplitter::TAdvSplitter(QWidget* parent)
    : QFrame(parent),
      panes_{new TAdvPane(1, this), new TAdvPane(2, this)},
      settings_{TAdvPaneSetting(*this, 0), TAdvPaneSetting(*this, 1)},
      outline_(new TOutline(this, *this)),
      splitterColor_(clBtnFace)
{
    // Needed to get move events with no button down, so that the cursor can change over the bar.
    setMouseTracking(true);
    resize(100, 100);
    LayoutPanes();
}

TAdvSplitter::~TAdvSplitter() = default;

void TAdvSplitter::Loaded()
{
    // Must be cleared first, since LayoutPanes returns at once while loading.
    loading_ = false;
    LayoutPanes();
    update();
}

int TAdvSplitter::Extent() const
{
    QRect c = contentsRect();
    return orientation_ == soHorizontal ? c.height() : c.width();
}

int TAdvSplitter::Clamp(int v) const
{
    return ClampSplitterPosition(v, Extent(), thickness_, panes_[0]->Limits(), panes_[1]->Limits());
}

void TAdvSplitter::SetBorderStyle(TBorderStyle style)
{
    border_ = style;
    setFrameStyle(style == TBorderStyle::bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
    LayoutPanes();
}

void TAdvSplitter::SetOrientation(TSplitterOrientation orientation)
{
    // The position keeps its number of pixels across the change, now counted along the other axis,
    // and is clamped to the new extent.
    orientation_ = orientation;
    LayoutPanes();
    update();
}

void TAdvSplitter::SetPosition(int position)
{
    if (loading_) {
        position_ = position;
        if (int e = Extent())
            ratio_ = double(position) / e;
        return;
    }
    position_ = Clamp(position);
    LayoutPanes();
    update();
}

void TAdvSplitter::SetThickness(int thickness)
{
    thickness_ = thickness;
    LayoutPanes();
    update();
}

void TAdvSplitter::SetSplitterColor(uint32_t color)
{
    splitterColor_ = color;
    update();
}

void TAdvSplitter::LayoutPanes()
{
    if (loading_)
        return;
    position_ = Clamp(position_);
    const QRect c = contentsRect();
    // These rectangles count from the corner of the contents area, hence the shift past the frame
    // below.
    TPaneRects r = SplitPaneRects(orientation_, c.width(), c.height(), position_, thickness_, shown_[0], shown_[1]);
    const QRect* rects[2] = {&r.Pane1, &r.Pane2};
    for (int i = 0; i < 2; ++i) {
        if (shown_[i])
            panes_[i]->setGeometry(rects[i]->translated(c.topLeft()));
        panes_[i]->update();
    }
    // Runs before ratio_ is renewed, so a handler that reads PositionRatio still gets the previous
    // value. A handler that causes another layout re-enters this function.
    if (OnPaneResize)
        OnPaneResize(*this);
    // An empty extent keeps the ratio it had, for the next resize.
    if (int e = Extent())
        ratio_ = double(position_) / e;
}

void TAdvSplitter::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Uses the ratio from before the resize: a bar at 30 of 100 has 0.3 and lands near 60 when the
    // extent becomes 200. If clamping moves it, the ratio of the clamped position counts from then
    // on.
    if (ProportionalResize)
        SetPosition(ProportionalPosition(Extent(), ratio_));
    LayoutPanes();
    if (!loading_ && OnResize)
        OnResize(*this);
}

void TAdvSplitter::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect c = contentsRect();
    if (BothShown()) {
        QRect bar = SplitterBarRect(orientation_, c.width(), c.height(), position_, thickness_);
        p.fillRect(bar.translated(c.topLeft()), ToQColor(splitterColor_));
    } else if (!shown_[0] && !shown_[1]) {
        p.fillRect(c, palette().color(QPalette::Window));
    }
}

QPoint TAdvSplitter::ClientPoint(const QPoint& widgetPoint) const
{
    return widgetPoint - contentsRect().topLeft();
}

void TAdvSplitter::ChooseCursor(const QPoint& pt)
{
    const QRect c = contentsRect();
    int along = orientation_ == soHorizontal ? pt.y() : pt.x();
    bool inside = pt.x() >= 0 && pt.y() >= 0 && pt.x() < c.width() && pt.y() < c.height();
    if (inside && BothShown() && AllowResize && SplitterBarHit(position_, along, thickness_)) {
        overBar_ = true;
        setCursor(orientation_ == soHorizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    } else {
        overBar_ = false;
        unsetCursor();
    }
}

void TAdvSplitter::DragStep(int x, int y)
{
    if (!BothShown())
        return;
    const QRect c = contentsRect();
    const bool horizontal = orientation_ == soHorizontal;
    // The release passes -1, -1, which skips the live branch and reaches the outline clean-up
    // below.
    if (AutoUpdate && x >= 0 && y >= 0) {
        auto barArea = [&] {
            QRect bar = SplitterBarRect(orientation_, c.width(), c.height(), position_, thickness_);
            return (horizontal ? bar.adjusted(0, -2, 0, 2) : bar.adjusted(-2, 0, 2, 0)).translated(c.topLeft());
        };
        // The lambda reads position_ at each call, so this repaints the old place of the bar and
        // the second call the new one, each with two extra pixels on both sides.
        update(barArea());
        position_ = Clamp(horizontal ? y : x);
        update(barArea());
        LayoutPanes();
        return;
    }
    if (lastX_ >= 0 || lastY_ >= 0)
        outline_->hide();
    lastX_ = x;
    lastY_ = y;
    // On release overBar_ is already false, so the step ends here with the outline hidden and both
    // last coordinates at -1.
    if (!overBar_)
        return;
    // Only the position and the outline move here; the panes stay put until the release lays them
    // out.
    position_ = Clamp(horizontal ? y : x);
    if (horizontal)
        lastY_ = position_;
    else
        lastX_ = position_;
    QRect bar = SplitterBarRect(orientation_, c.width(), c.height(), position_, thickness_);
    outline_->setGeometry(bar.translated(c.topLeft()));
    // The outline has to be above the panes, as it inverts what they have painted.
    outline_->raise();
    outline_->show();
}

void TAdvSplitter::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = ClientPoint(event->position().toPoint());
    // Tests the bar afresh, as the splitter may have changed since the last mouse move.
    ChooseCursor(pt);
    if (event->button() == Qt::LeftButton && overBar_) {
        captured_ = true;
        DragStep(pt.x(), pt.y());
        return;
    }
    QFrame::mousePressEvent(event);
}

void TAdvSplitter::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pt = ClientPoint(event->position().toPoint());
    if (!captured_) {
        ChooseCursor(pt);
        return;
    }
    const int along = orientation_ == soHorizontal ? pt.y() : pt.x();
    // Moves beyond a minimum size are dropped, not clamped: with an extent of 100 and both
    // minimums 10, only 10 to 90 pass, and a pointer at 95 leaves the bar where it was.
    if (along < panes_[0]->MinSize || along > Extent() - panes_[1]->MinSize || along == position_)
        return;
    if (overBar_)
        DragStep(pt.x(), pt.y());
}

void TAdvSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (!overBar_) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    captured_ = false;
    // Has to come before DragStep, which would otherwise take -1 as a new position and show the
    // outline again.
    overBar_ = false;
    DragStep(-1, -1);
    LayoutPanes();
    update();
}
