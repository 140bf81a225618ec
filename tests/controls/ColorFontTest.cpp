// Stored colours and fonts made into the toolkit's.
#include "controls/ColorFont.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Checks the conversions between stored and Qt colours, fixed ones in both directions and system
// ones against the live palette, then the making of fonts and their application to a widget.
TEST(ColorFont, Colours)
{
    struct Case {
        uint32_t stored;
        QColor colour;
    };
    const Case cases[] = {
        {0x0000FF, QColor(255, 0, 0)}, // BBGGRR
        {0x00FF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x99FFFF, QColor(255, 255, 0x99)},
        {0x000000, QColor(0, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToQColor(c.stored), c.colour) << std::hex << c.stored;
        EXPECT_EQ(FromQColor(c.colour), c.stored);
    }
    const QPalette pal = QApplication::palette();
    // Compared with the palette in use and not with fixed values, so the checks hold under any
    // desktop theme.
    EXPECT_EQ(ToQColor(clHighlight), pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(ToQColor(clHighlightText), pal.color(QPalette::Active, QPalette::HighlightedText));
    EXPECT_EQ(ToQColor(clWindow), pal.color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(ToQColor(clBtnFace), pal.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(ToQColor(clBtnText), pal.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(ToQColor(kSystemColorBit | 200), pal.color(QPalette::Active, QPalette::Base)); // unknown index
}

TEST(ColorFont, Fonts)
{
    TFontDesc d;
    d.Name = "DejaVu Sans Mono";
    d.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut;
    d.Pitch = 2;
    // A negative height is the size of the characters themselves, so -15 gives 15 pixels.
    d.Height = -15;
    QFont f = ToQFont(d);
    EXPECT_EQ(f.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_TRUE(f.strikeOut());
    EXPECT_TRUE(f.fixedPitch());
    EXPECT_EQ(f.pixelSize(), 15);

    d = TFontDesc();
    d.Height = 20; // a cell height: the line fits in it
    f = ToQFont(d);
    // One pixel of leeway for rounding; the lower bound below catches a font shrunk far more than
    // the cell requires.
    EXPECT_LE(QFontMetrics(f).height(), 21);
    EXPECT_GE(f.pixelSize(), 12);
    EXPECT_FALSE(f.bold());

    // With no height the size in points decides.
    d.Height = 0;
    d.Size = 12;
    EXPECT_EQ(ToQFont(d).pointSize(), 12);

    QWidget w;
    d = TFontDesc();
    d.Color = 0x00FF00;
    ApplyFont(w, d);
    // Applied after the font, and must leave the text colour set by it alone.
    ApplyColor(w, 0x000000);
    EXPECT_EQ(w.palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(w.palette().color(QPalette::Base), QColor(0, 0, 0));
    // The size an untouched TFontDesc gives.
    EXPECT_EQ(w.font().pixelSize(), 13);
}

} // namespace
