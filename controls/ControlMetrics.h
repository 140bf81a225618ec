#pragma once
// Sizes of the toolkit's own parts that window layouts reckon with.

// Scroll-bar width and height; the windowed program sets them from its style.
extern int ScrollBarWidth;
extern int ScrollBarHeight;
