/*
 * Starting values of 16 pixels, used until something sets other sizes.
 */
#include "controls/ControlMetrics.h"

int ScrollBarWidth = 16;
int ScrollBarHeight = 16;
