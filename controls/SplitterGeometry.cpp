/*
 * Computes where the bar and the panes of a split area lie, with no state between calls. A
 * position is the bar's leading edge: pane 1 ends there and pane 2 starts `thickness` pixels
 * later. The rectangle functions take the position as given, so minimum sizes hold only if it went
 * through ClampSplitterPosition first.
 */
#include "controls/SplitterGeometry.h"

#include <algorithm>
#include <cmath>

int ClampSplitterPosition(int v, int extent, int thickness, const TPaneLimits& pane1, const TPaneLimits& pane2)
{
    // With extent 200, thickness 4 and default limits, low is 10 + 4 = 14 and high is 185 + 1 - 4
    // = 182. At 182 pane 2 keeps 200 - 182 - 4 = 14 pixels, the same least size as pane 1.
    int low = pane1.MinSize + (pane1.Framed ? 4 * pane1.BevelWidth : 0);
    int high = extent - thickness - pane2.MinSize - 1;
    if (pane2.Framed)
        high = high + 1 - 4 * pane2.BevelWidth;
    v = std::max(v, low);
    return std::min(v, high);
}

TPaneRects SplitPaneRects(TSplitterOrientation orientation, int width, int height, int position,
                          int thickness, bool pane1Shown, bool pane2Shown)
{
    TPaneRects r;
    const int p = position, t = thickness;
    // The lower bound of 0 keeps a pane from getting a negative size when the bar reaches past an
    // edge: height 50, position 48 and thickness 4 would leave -2.
    if (pane1Shown && pane2Shown) {
        if (orientation == soHorizontal) {
            r.Pane1 = QRect(0, 0, width, std::max(0, p));
            r.Pane2 = QRect(0, p + t, width, std::max(0, height - p - t));
        } else {
            r.Pane1 = QRect(0, 0, std::max(0, p), height);
            r.Pane2 = QRect(p + t, 0, std::max(0, width - p - t), height);
        }
    } else if (pane1Shown) {
        r.Pane1 = QRect(0, 0, width, height);
    } else if (pane2Shown) {
        r.Pane2 = QRect(0, 0, width, height);
    }
    return r;
}

QRect SplitterBarRect(TSplitterOrientation orientation, int width, int height, int position, int thickness)
{
    if (orientation == soHorizontal)
        return QRect(0, position, width, thickness);
    return QRect(position, 0, thickness, height);
}

// At ratio 0.5, an extent of 101 gives 50.5 and so 50, while 103 gives 51.5 and so 52.
int ProportionalPosition(int extent, double ratio)
{
    // nearbyint rounds in the current mode: to nearest, halves to even.
    return int(std::nearbyint(double(extent) * ratio));
}

bool SplitterBarHit(int position, int coord, int thickness)
{
    // The zone reaches `thickness` pixels to both sides of the leading edge: position 100 and
    // thickness 4 accept 96 to 104.
    return std::abs(position - coord) <= thickness;
}
