#pragma once
// Stored colours and fonts (BBGGRR values, system colours, TFontDesc) made
// into the toolkit's QColor and QFont, in one place.
#include "model/Bag.h"
#include "model/Settings.h"

#include <QColor>
#include <QFont>

#include <cstdint>

class QWidget;

// System colours beyond those the settings name; the low byte is the index.
constexpr uint32_t clBtnFace = kSystemColorBit | 15;
constexpr uint32_t clBtnText = kSystemColorBit | 18;
constexpr uint32_t clWindowText = kSystemColorBit | 8;
constexpr uint32_t clBtnHighlight = kSystemColorBit | 20;

// Plain colours (BBGGRR).
constexpr uint32_t clBlack = 0x000000;
constexpr uint32_t clWhite = 0xFFFFFF;
constexpr uint32_t clRed = 0x0000FF;
constexpr uint32_t clLime = 0x00FF00;
constexpr uint32_t clSilver = 0xC0C0C0;

// A stored colour as a QColor: BBGGRR, or with kSystemColorBit the colour of
// that system element in the application's palette.
QColor ToQColor(uint32_t color);
// The reverse for plain colours (what a colour picker hands back).
uint32_t FromQColor(const QColor& color);

// A stored font as a QFont: face, style bits, pitch, and the height in
// pixels (negative: character height; positive: cell height; 0: Size points).
QFont ToQFont(const TFontDesc& font);
inline QColor FontColor(const TFontDesc& font) { return ToQColor(font.Color); }

// A widget's background colour (base and window roles) and its font with
// the font colour (text roles).
void ApplyColor(QWidget& widget, uint32_t color);
void ApplyFont(QWidget& widget, const TFontDesc& font);
