// Where a window shows ink: the box around the pixels a widget paints, or around the pixels of a
// picture that differ from its back colour. Used to tell whether two things painted in one place
// lie over each other.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace inkbox {

// The box around the pixels a grab of `w` paints (its transparent background left out), in the
// coordinates of `to`.
inline QRect PaintedInk(QWidget* w, QWidget* to) {
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) ink |= QRect(x, y, 1, 1);
    return ink.isEmpty() ? ink : ink.translated(w->mapTo(to, QPoint(0, 0)));
}

// The box around the pixels of `img` that differ from `back`.
inline QRect PictureInk(const QImage& img, QRgb back) {
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (back & 0xFFFFFF)) ink |= QRect(x, y, 1, 1);
    return ink;
}

}  // namespace inkbox
