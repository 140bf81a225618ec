#include "shell/CachedIconStyle.h"

#include "shell/Images.h"

namespace {

// The pictures of the child windows' title bars and of the tool bar are
// our own, drawn like the rest; the others come from the style.
QIcon OwnIcon(QStyle::StandardPixmap icon)
{
    switch (icon) {
    case QStyle::SP_TitleBarMenuButton: // a child window's picture until it gets its own
        return ProgramIcon();
    case QStyle::SP_TitleBarCloseButton:
        return StylePicture(TStylePicture::TitleClose);
    case QStyle::SP_TitleBarMaxButton:
        return StylePicture(TStylePicture::TitleMax);
    case QStyle::SP_TitleBarMinButton:
        return StylePicture(TStylePicture::TitleMin);
    case QStyle::SP_TitleBarNormalButton:
        return StylePicture(TStylePicture::TitleNormal);
    case QStyle::SP_ToolBarHorizontalExtensionButton:
    case QStyle::SP_ToolBarVerticalExtensionButton: // the task bar lies flat only
        return StylePicture(TStylePicture::ToolBarMore);
    default:
        return {};
    }
}

} // namespace

QIcon TCachedIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    auto it = icons_.find(int(icon));
    if (it != icons_.end())
        return *it;
    // Our own pictures look the same in every state.
    if (QIcon own = OwnIcon(icon); !own.isNull())
        return *icons_.insert(int(icon), own);
    if (option) // drawn for one state of one control: not shared
        return QProxyStyle::standardIcon(icon, option, widget);
    return *icons_.insert(int(icon), QProxyStyle::standardIcon(icon, nullptr, widget));
}
