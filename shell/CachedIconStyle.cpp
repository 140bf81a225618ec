#include "shell/CachedIconStyle.h"

QIcon TCachedIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (option) // drawn for one state of one control: not shared
        return QProxyStyle::standardIcon(icon, option, widget);
    auto it = icons_.find(int(icon));
    if (it == icons_.end())
        it = icons_.insert(int(icon), QProxyStyle::standardIcon(icon, nullptr, widget));
    return *it;
}
