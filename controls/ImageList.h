#pragma once
// A list of small pictures of one size, drawn by index (row images of the
// lists, sort arrows of their headers). Windows share one and lend it.
#include <QPixmap>

#include <vector>

class QPainter;

class TImageList {
public:
    TImageList(int width, int height) : width_(width), height_(height) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return int(images_.size()); }
    // Scaled to the list's size when it differs; returns the new index.
    int Add(const QPixmap& image);
    const QPixmap& Image(int index) const { return images_[size_t(index)]; }
    // Draws image `index` with its top left at (x, y); nothing for an index
    // that is not in the list.
    void Draw(QPainter& painter, int x, int y, int index) const;

private:
    int width_;
    int height_;
    std::vector<QPixmap> images_;
};
