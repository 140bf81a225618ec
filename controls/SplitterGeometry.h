#pragma once
// The arithmetic of the two-pane splitter, free of widgets: clamping the
// bar's position, placing the panes, following a resize in proportion and
// hitting the bar with the mouse.
#include <QRect>

enum TSplitterOrientation { soHorizontal, soVertical };

// What a pane adds to the least position: its minimum size, and four bevel
// widths when it is framed.
struct TPaneLimits {
    int MinSize = 10;
    bool Framed = true;
    int BevelWidth = 1;
};

// Clamps v between pane 1's least size and what leaves pane 2 its own along
// an extent (client height for a horizontal bar, width for a vertical one).
// When the two bounds cross the upper one wins.
int ClampSplitterPosition(int v, int extent, int thickness, const TPaneLimits& pane1, const TPaneLimits& pane2);

struct TPaneRects {
    QRect Pane1, Pane2; // empty when that pane is not shown
};
// Where the panes go for a bar at `position`: both shown share the area on
// either side of the bar; one shown takes it all.
TPaneRects SplitPaneRects(TSplitterOrientation orientation, int width, int height, int position,
                          int thickness, bool pane1Shown, bool pane2Shown);
// The bar's rectangle.
QRect SplitterBarRect(TSplitterOrientation orientation, int width, int height, int position, int thickness);
// Position for a new extent at the kept ratio, rounded half to even.
int ProportionalPosition(int extent, double ratio);
// The mouse at `coord` along the split hits a bar at `position`.
bool SplitterBarHit(int position, int coord, int thickness);
