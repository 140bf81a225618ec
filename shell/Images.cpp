#include "shell/Images.h"

#include <QPixmap>
#include <QString>

namespace {

QString ImagePath(int index)
{
    return QStringLiteral(":/images/%1.png").arg(index, 2, 10, QLatin1Char('0'));
}

} // namespace

TImageList& ListImages()
{
    static TImageList list = [] {
        Q_INIT_RESOURCE(shell);
        TImageList l(16, 16);
        for (int i = 0; i < liImageCount; ++i)
            l.Add(QPixmap(ImagePath(i)));
        return l;
    }();
    return list;
}

QIcon ListIcon(int index)
{
    const TImageList& l = ListImages();
    return index >= 0 && index < l.Count() ? QIcon(l.Image(index)) : QIcon();
}

QIcon WindowIconOf(TWindowIcon icon)
{
    switch (icon) {
    case TWindowIcon::Outbox:
        return ListIcon(liOutbox);
    case TWindowIcon::Queue:
        return ListIcon(liQueue);
    case TWindowIcon::Folder:
        return ListIcon(liFolder);
    case TWindowIcon::None:
        break;
    }
    return {};
}

QIcon ProgramIcon()
{
    ListImages(); // the resources are registered
    return QIcon(QStringLiteral(":/images/dovra.png"));
}
