/*
 * Cuts every picture out of one block of raw RGBA pixels held in the resources. The block has no
 * index: the offsets are worked out from the fixed order of list images, program icon and style
 * pictures, so the two enums and the block must keep the same order.
 */
#include "shell/Images.h"

#include <QResource>
#include <QImage>
#include <QPixmap>

// The resources of a static library are registered by hand, outside any namespace.
static void InitShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace {

constexpr int kSmall = 16;
constexpr int kIcon = 32;

// The raw pixels of every picture, in the order the drawing script writes them.
// They are stored uncompressed, so they are read in place from the program.
const QByteArray& Pixels()
{
    static const QByteArray bytes = [] {
        InitShellResources();
        const QResource r(QStringLiteral(":/images/pictures.rgba"));
        if (!r.isValid())
            return QByteArray();
        if (r.compressionAlgorithm() != QResource::NoCompression)
            return r.uncompressedData();
        // No copy is made; the array points into the resource data, which stays registered while
        // the program runs.
        return QByteArray::fromRawData(reinterpret_cast<const char*>(r.data()), qsizetype(r.size()));
    }();
    return bytes;
}

QPixmap Picture(qsizetype offset, int size)
{
    const QByteArray& px = Pixels();
    // A missing or short block gives a null pixmap instead of a read past its end.
    if (px.size() < offset + qsizetype(size) * size * 4)
        return {};
    const QImage image(reinterpret_cast<const uchar*>(px.constData() + offset), size, size, size * 4,
                       QImage::Format_RGBA8888);
    // The QImage only borrows the pixels, so the copy gives the pixmap's source memory of its own.
    return QPixmap::fromImage(image.copy());
}

} // namespace

TImageList& ListImages()
{
    static TImageList list = [] {
        TImageList l(kSmall, kSmall);
        // One list image takes 16 * 16 * 4 = 1024 bytes, so image 2 starts at byte 2048.
        for (int i = 0; i < liImageCount; ++i)
            l.Add(Picture(qsizetype(i) * kSmall * kSmall * 4, kSmall));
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
    static const QIcon icon(Picture(qsizetype(liImageCount) * kSmall * kSmall * 4, kIcon));
    return icon;
}

QIcon StylePicture(TStylePicture picture)
{
    // The style pictures follow the program icon, which takes 32 * 32 * 4 = 4096 bytes after the
    // list images.
    const qsizetype first = qsizetype(liImageCount) * kSmall * kSmall * 4 + qsizetype(kIcon) * kIcon * 4;
    return QIcon(Picture(first + qsizetype(picture) * kSmall * kSmall * 4, kSmall));
}
