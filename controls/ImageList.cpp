/*
 * Brings added pictures to the list's common size, stretching them without regard to their
 * proportions, so that drawing by index needs no scaling.
 */
#include "controls/ImageList.h"

#include <QPainter>

int TImageList::Add(const QPixmap& image)
{
    if (image.width() != width_ || image.height() != height_)
        images_.push_back(image.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
        images_.push_back(image);
    return Count() - 1;
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const
{
    if (index < 0 || index >= Count())
        return;
    painter.drawPixmap(x, y, images_[size_t(index)]);
}
