// The two-pane splitter: clamps, pane placement and proportional resize as
// arithmetic; then the widget hiding panes and following drags.
#include "controls/AdvSplitter.h"
#include "controls/ColorFont.h"
#include "controls/SplitterGeometry.h"

#include "tests/controls/WidgetTestUtil.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Limits that take nothing from the extent: no minimum, no bevel, no frame width. A case that uses
// it for both panes depends on the extent and the bar thickness alone.
const TPaneLimits kBare{0, false, 0};

TEST(SplitterGeometry, Clamp)
{
    struct Case {
        int v, extent, thickness;
        TPaneLimits p1, p2;
        int expected;
    };
    // The upper bound is extent - thickness - minimum of pane 2 - 1. A bevel on pane 2 puts four
    // of its frame widths in place of that last 1, so row six gives 400 - 3 - 20 - 8 = 369. A
    // frame width without a bevel costs nothing, which is why row five gives 10 and not 14. With
    // extent 0 the upper bound is 0 - 2 - 0 - 1 = -3 and still beats the minimum, so the result
    // can be negative.
    const Case cases[] = {
        {500, 400, 3, kBare, kBare, 396}, // 400 - 3 - 0 - 1
        {-5, 400, 3, kBare, kBare, 0},
        {200, 400, 3, kBare, kBare, 200},
        {0, 400, 3, {10, true, 1}, kBare, 14},  // minimum 10 plus four bevel widths
        {0, 400, 3, {10, false, 1}, kBare, 10},
        {999, 400, 3, kBare, {20, true, 2}, 400 - 3 - 20 - 1 + 1 - 8},
        {50, 20, 3, {30, false, 0}, kBare, 16}, // the bounds cross: the upper one wins
        {50, 0, 2, {10, true, 1}, kBare, -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampSplitterPosition(c.v, c.extent, c.thickness, c.p1, c.p2), c.expected) << c.v << "/" << c.extent;
}

TEST(SplitterGeometry, PaneRects)
{
    struct Case {
        TSplitterOrientation o;
        bool shown1, shown2;
        QRect pane1, pane2;
    };
    // A horizontal bar stacks the panes and the position counts from the top: pane 1 has rows 0 to
    // 99, the bar 100 to 102, and pane 2 starts at 103 with 200 - 103 = 97 rows left. When one
    // pane is hidden the bar's room goes too, and the other pane gets the whole area.
    const Case cases[] = {
        {soHorizontal, true, true, QRect(0, 0, 300, 100), QRect(0, 103, 300, 97)},
        {soVertical, true, true, QRect(0, 0, 100, 200), QRect(103, 0, 197, 200)},
        {soHorizontal, false, true, QRect(), QRect(0, 0, 300, 200)},
        {soVertical, true, false, QRect(0, 0, 300, 200), QRect()},
        {soHorizontal, false, false, QRect(), QRect()},
    };
    for (const auto& c : cases) {
        TPaneRects r = SplitPaneRects(c.o, 300, 200, 100, 3, c.shown1, c.shown2);
        EXPECT_EQ(r.Pane1, c.pane1) << c.o << c.shown1 << c.shown2;
        EXPECT_EQ(r.Pane2, c.pane2) << c.o << c.shown1 << c.shown2;
    }
    EXPECT_EQ(SplitterBarRect(soHorizontal, 300, 200, 100, 3), QRect(0, 100, 300, 3));
    EXPECT_EQ(SplitterBarRect(soVertical, 300, 200, 100, 3), QRect(100, 0, 3, 200));
}

TEST(SplitterGeometry, ProportionalAndHit)
{
    EXPECT_EQ(ProportionalPosition(400, 150.0 / 600), 100);
    // 5 * 0.5 is 2.5 and 7 * 0.5 is 3.5. Expecting 2 and 4 rules out truncation, which gives 2 and
    // 3, as well as rounding halves up, which gives 3 and 4.
    EXPECT_EQ(ProportionalPosition(5, 0.5), 2); // halves to the even neighbour
    EXPECT_EQ(ProportionalPosition(7, 0.5), 4);
    EXPECT_EQ(ProportionalPosition(0, 0.3), 0);
    // The hit zone reaches one thickness to either side of the position, both ends included: 100 -
    // 3 = 97 to 100 + 3 = 103. It is wider than the bar itself, which covers only 100 to 102.
    for (int y : {97, 100, 103})
        EXPECT_TRUE(SplitterBarHit(100, y, 3)) << y;
    for (int y : {96, 104})
        EXPECT_FALSE(SplitterBarHit(100, y, 3)) << y;
}

// The articles window's settings: horizontal, thickness 3, bare panes.
struct TArticleSplitter {
    TAdvSplitter s;
    int paneResizes = 0;
    TArticleSplitter(int w, int h, int position)
    {
        s.resize(w, h);
        s.SetOrientation(soHorizontal);
        s.SetThickness(3);
        for (TAdvPaneSetting* p : {&s.Pane1Setting(), &s.Pane2Setting()}) {
            p->SetFrameWidth(0);
            p->SetFrameStyle(ftNone);
            p->SetMinSize(0);
        }
        // Set after the size, the thickness and the pane limits, because the clamp is worked out
        // from them.
        s.SetPosition(position);
        // Hooked up last, so that the layouts made during set-up are not in the count.
        s.OnPaneResize = [this](TAdvSplitter&) { ++paneResizes; };
    }
};

TEST(SplitterWidget, PositionIsClampedAndPanesPlaced)
{
    TArticleSplitter a(300, 400, 500);
    EXPECT_EQ(a.s.Position(), 396);
    a.s.SetPosition(-5);
    EXPECT_EQ(a.s.Position(), 0);
    a.s.SetPosition(150);
    EXPECT_EQ(a.s.Pane1()->geometry(), QRect(0, 0, 300, 150));
    EXPECT_EQ(a.s.Pane2()->geometry(), QRect(0, 153, 300, 247));
    // SetPosition(-5) and SetPosition(150) make one layout each; the one for 500 ran in the
    // constructor, before the counter was connected.
    EXPECT_EQ(a.paneResizes, 2); // one per layout

    a.s.Pane1Setting().SetMinSize(10);
    a.s.Pane1Setting().SetFrameStyle(ftLowered);
    a.s.Pane1Setting().SetFrameWidth(1);
    a.s.SetPosition(0);
    EXPECT_EQ(a.s.Position(), 14);
}

TEST(SplitterWidget, ProportionalResize)
{
    TArticleSplitter a(300, 600, 150);
    a.s.ProportionalResize = true;
    int resized = 0;
    a.s.OnResize = [&](TAdvSplitter&) { ++resized; };
    // Qt holds back the resize event of a hidden widget until it is shown, so the window must be
    // visible before the size changes.
    a.s.show();
    QApplication::processEvents();
    a.s.resize(300, 400);
    QApplication::processEvents();
    // The ratio 150 / 600 = 0.25 is kept, and 400 * 0.25 = 100. Below, with the property off,
    // growing back to 600 leaves the position at 100.
    EXPECT_EQ(a.s.Position(), 100);
    EXPECT_GE(resized, 1);
    a.s.ProportionalResize = false;
    a.s.resize(300, 600);
    QApplication::processEvents();
    EXPECT_EQ(a.s.Position(), 100);
}

TEST(SplitterWidget, LoadingStoresWithoutClamping)
{
    TAdvSplitter s;
    s.resize(400, 1000);
    s.SetOrientation(soHorizontal);
    s.BeginLoading();
    s.SetPosition(507);
    EXPECT_EQ(s.Position(), 507);
    // 507 / 1000: the ratio is taken along the height, the direction in which a horizontal bar
    // moves.
    EXPECT_DOUBLE_EQ(s.PositionRatio(), 0.507);
    s.Loaded();
    EXPECT_EQ(s.Position(), 507);
    EXPECT_EQ(s.Pane1()->geometry().height(), 507);
}

TEST(SplitterWidget, HidingPanes)
{
    TArticleSplitter a(300, 200, 80);
    a.s.show();
    a.s.Pane1Setting().SetVisible(false);
    EXPECT_FALSE(a.s.Pane1Setting().Visible());
    EXPECT_EQ(a.s.Pane2()->geometry(), QRect(0, 0, 300, 200));
    a.s.Pane2Setting().SetVisible(false);
    QPalette pal = a.s.palette();
    // A colour that nothing else here uses, so that finding it at the centre and near the corner
    // proves that neither pane nor the bar covers the splitter's own background.
    pal.setColor(QPalette::Window, QColor(10, 200, 30));
    a.s.setPalette(pal);
    QImage img = a.s.grab().toImage();
    EXPECT_EQ(img.pixelColor(150, 100), QColor(10, 200, 30));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(10, 200, 30));
    a.s.Pane1Setting().SetVisible(true);
    a.s.Pane2Setting().SetVisible(true);
    // The position of 80 outlives the time when both panes were hidden.
    EXPECT_EQ(a.s.Pane1()->geometry(), QRect(0, 0, 300, 80));
}

TEST(SplitterWidget, BarIsPaintedInSplitterColour)
{
    TArticleSplitter a(300, 200, 80);
    // The value holds blue in the high byte and red in the low one, so 0x00FFFF is red 255, green
    // 255, blue 0. The bar covers rows 80 to 82: row 81 lies on it and row 70 in pane 1.
    a.s.SetSplitterColor(0x00FFFF);
    a.s.show();
    QImage img = a.s.grab().toImage();
    EXPECT_EQ(img.pixelColor(150, 81), QColor(255, 255, 0));
    EXPECT_EQ(img.pixelColor(150, 70), ToQColor(clBtnFace));
}

TEST(SplitterWidget, CursorOnlyNearTheBarWithBothPanes)
{
    TArticleSplitter a(300, 200, 80);
    a.s.show();
    SendMouse(&a.s, QEvent::MouseMove, QPoint(50, 82), Qt::NoButton);
    EXPECT_EQ(a.s.cursor().shape(), Qt::SplitVCursor);
    SendMouse(&a.s, QEvent::MouseMove, QPoint(50, 90), Qt::NoButton);
    EXPECT_EQ(a.s.cursor().shape(), Qt::ArrowCursor);
    // Row 81 would hit the bar, so here and with pane 2 hidden the arrow can only come from the
    // changed setting.
    a.s.AllowResize = false;
    SendMouse(&a.s, QEvent::MouseMove, QPoint(50, 81), Qt::NoButton);
    EXPECT_EQ(a.s.cursor().shape(), Qt::ArrowCursor);
    a.s.AllowResize = true;
    a.s.Pane2Setting().SetVisible(false);
    SendMouse(&a.s, QEvent::MouseMove, QPoint(50, 81), Qt::NoButton);
    EXPECT_EQ(a.s.cursor().shape(), Qt::ArrowCursor);
}

TEST(SplitterWidget, LiveDragMovesThePanes)
{
    TArticleSplitter a(300, 200, 80);
    a.s.AutoUpdate = true;
    a.s.show();
    SendMouse(&a.s, QEvent::MouseButtonPress, QPoint(50, 81));
    SendMouse(&a.s, QEvent::MouseMove, QPoint(50, 120));
    // The position becomes the mouse's own y; the one pixel between the press at 81 and the bar's
    // edge at 80 is not carried along.
    EXPECT_EQ(a.s.Position(), 120);
    EXPECT_EQ(a.s.Pane1()->height(), 120);
    // The last allowed position is 200 - 3 - 0 - 1 = 196. A drag past it is dropped instead of
    // clamped, so the position stays at 120 and does not jump to 196.
    SendMouse(&a.s, QEvent::MouseMove, QPoint(50, 500)); // beyond pane 2's room: ignored
    EXPECT_EQ(a.s.Position(), 120);
    SendMouse(&a.s, QEvent::MouseButtonRelease, QPoint(50, 120));
    EXPECT_EQ(a.s.Pane2()->geometry(), QRect(0, 123, 300, 77));
    EXPECT_EQ(a.s.LastOutlineY(), -1);
}

TEST(SplitterWidget, OutlineDragAppliesOnRelease)
{
    TArticleSplitter a(300, 200, 80);
    a.s.AutoUpdate = false;
    a.s.show();
    // Lets pending layout and paint events run first, so that later differences from this picture
    // come from the drag alone.
    QApplication::processEvents();
    QImage before = a.s.grab().toImage();
    SendMouse(&a.s, QEvent::MouseButtonPress, QPoint(50, 81));
    SendMouse(&a.s, QEvent::MouseMove, QPoint(50, 150));
    EXPECT_EQ(a.s.Pane1()->height(), 80); // the panes keep their sizes
    EXPECT_EQ(a.s.LastOutlineY(), 150);
    QImage during = a.s.grab().toImage();
    // Counts the pixels among the first 20 of row y that differ between the two pictures; an
    // outline that inverts every other pixel changes 10 of them.
    auto changed = [&](int y) {
        int n = 0;
        for (int x = 0; x < 20; ++x)
            n += during.pixelColor(x, y) != before.pixelColor(x, y);
        return n;
    };
    EXPECT_EQ(changed(150), 10); // the checkered outline inverts every other pixel
    EXPECT_EQ(changed(140), 0);
    SendMouse(&a.s, QEvent::MouseButtonRelease, QPoint(50, 150));
    EXPECT_EQ(a.s.Pane1()->height(), 150);
    // -1 in both coordinates means that no outline is on screen.
    EXPECT_EQ(a.s.LastOutlineY(), -1);
    EXPECT_EQ(a.s.LastOutlineX(), -1);
}

} // namespace
