#include "controls/ColorFont.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace {

struct TSysRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The system colour indices, in order from 0 (scroll bar) to 30 (menu bar).
const TSysRole kSysRoles[] = {
    {QPalette::Active, QPalette::Button},          // scroll bar
    {QPalette::Active, QPalette::Dark},            // desktop
    {QPalette::Active, QPalette::Highlight},       // active caption
    {QPalette::Inactive, QPalette::Highlight},     // inactive caption
    {QPalette::Active, QPalette::Window},          // menu
    {QPalette::Active, QPalette::Base},            // window
    {QPalette::Active, QPalette::Shadow},          // window frame
    {QPalette::Active, QPalette::WindowText},      // menu text
    {QPalette::Active, QPalette::Text},            // window text
    {QPalette::Active, QPalette::HighlightedText}, // caption text
    {QPalette::Active, QPalette::Window},          // active border
    {QPalette::Active, QPalette::Window},          // inactive border
    {QPalette::Active, QPalette::Mid},             // application workspace
    {QPalette::Active, QPalette::Highlight},       // highlight
    {QPalette::Active, QPalette::HighlightedText}, // highlighted text
    {QPalette::Active, QPalette::Button},          // button face
    {QPalette::Active, QPalette::Dark},            // button shadow
    {QPalette::Disabled, QPalette::Text},          // grey text
    {QPalette::Active, QPalette::ButtonText},      // button text
    {QPalette::Inactive, QPalette::HighlightedText}, // inactive caption text
    {QPalette::Active, QPalette::Light},           // button highlight
    {QPalette::Active, QPalette::Shadow},          // 3-D dark shadow
    {QPalette::Active, QPalette::Midlight},        // 3-D light
    {QPalette::Active, QPalette::ToolTipText},     // info text
    {QPalette::Active, QPalette::ToolTipBase},     // info background
    {QPalette::Active, QPalette::Window},          // (unused)
    {QPalette::Active, QPalette::Link},            // hot light
    {QPalette::Active, QPalette::Highlight},       // gradient active caption
    {QPalette::Inactive, QPalette::Highlight},     // gradient inactive caption
    {QPalette::Active, QPalette::Highlight},       // menu highlight
    {QPalette::Active, QPalette::Window},          // menu bar
};

} // namespace

QColor ToQColor(uint32_t color)
{
    if (color & kSystemColorBit) {
        uint32_t index = color & 0xFF;
        const TSysRole& r = index < std::size(kSysRoles) ? kSysRoles[index] : kSysRoles[5];
        return QApplication::palette().color(r.Group, r.Role);
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& color)
{
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

QFont ToQFont(const TFontDesc& desc)
{
    QFont f(QString::fromUtf8(desc.Name.data(), qsizetype(desc.Name.size())));
    f.setBold(desc.Style & fsBold);
    f.setItalic(desc.Style & fsItalic);
    f.setUnderline(desc.Style & fsUnderline);
    f.setStrikeOut(desc.Style & fsStrikeOut);
    if (desc.Pitch == 2) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::TypeWriter);
    }
    if (desc.Height < 0) {
        f.setPixelSize(-desc.Height);
    } else if (desc.Height > 0) {
        // A cell height includes the leading: shrink the character height
        // until the line fits.
        f.setPixelSize(desc.Height);
        int cell = QFontMetrics(f).height();
        if (cell > desc.Height)
            f.setPixelSize(std::max(1, desc.Height * desc.Height / cell));
    } else if (desc.Size > 0) {
        f.setPointSize(desc.Size);
    }
    return f;
}

void ApplyColor(QWidget& widget, uint32_t color)
{
    QPalette pal = widget.palette();
    QColor c = ToQColor(color);
    pal.setColor(QPalette::Base, c);
    pal.setColor(QPalette::Window, c);
    widget.setPalette(pal);
}

void ApplyFont(QWidget& widget, const TFontDesc& font)
{
    widget.setFont(ToQFont(font));
    QPalette pal = widget.palette();
    QColor c = FontColor(font);
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    widget.setPalette(pal);
}
