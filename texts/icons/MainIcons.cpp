/*
 * Draws the main window's icons in code rather than loading images. Each public function hands a
 * drawing lambda to Paint, which paints on a transparent pixmap with antialiasing and wraps the
 * result in a QIcon. The helpers below draw shapes that recur across icons: a dog-eared sheet, a
 * wave, an arrow, an instrument and a gear. They take coordinates in pixels of the target pixmap
 * and use the shared colours. ShortCut picks its drawing by index, Meter by button kind, Contents
 * by a text label and Layout by an arrangement of boxes.
 */
#include "texts/icons/MainIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace mainicons {

namespace {

// Shortcut icons are 32 pixels square; every coordinate in ShortCut is written for this size, so
// changing it alone leaves the drawings off-centre or clipped.
constexpr int kSize = 32;

const QColor kInk(40, 40, 40);
const QColor kBlue(40, 90, 180);
const QColor kGreen(30, 150, 60);
const QColor kRed(200, 40, 40);
const QColor kAmber(220, 150, 20);
const QColor kPaper(250, 250, 245);

// The fill is needed because a new QPixmap's pixels are undefined; the painter is ended before the
// pixmap goes into the QIcon so all drawing is finished.
template <typename Draw>
QIcon Paint(int w, int h, Draw draw) {
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

// Outlines a page whose top right corner is cut 6 pixels diagonally; for r (3, 3, 15, 22) the
// corners are (3,3), (12,3), (18,9), (18,25) and (3,25). The pen and brush stay set for the
// caller.
void Sheet(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kPaper);
    QPolygonF page{{r.left(), r.top()},
                   {r.right() - 6, r.top()},
                   {r.right(), r.top() + 6},
                   {r.right(), r.bottom()},
                   {r.left(), r.bottom()}};
    p.drawPolygon(page);
}

// One S-shaped period from the left middle to the right middle: up toward the top at a quarter,
// back through the centre at half, down toward the bottom at three quarters. Because both control
// points of a curve coincide, its extreme reaches only three quarters of the way. For r (7, 13,
// 18, 11) the centre y is 18.5 and the crest lies at (2 * 18.5 + 6 * 13) / 8 = 14.375. NoBrush
// keeps the open path from being filled.
void Wave(QPainter& p, const QRectF& r, const QColor& c) {
    QPainterPath path(QPointF(r.left(), r.center().y()));
    const double w = r.width();
    path.cubicTo(r.left() + w * 0.25, r.top(), r.left() + w * 0.25, r.top(), r.left() + w * 0.5, r.center().y());
    path.cubicTo(r.left() + w * 0.75, r.bottom(), r.left() + w * 0.75, r.bottom(), r.right(), r.center().y());
    p.setPen(QPen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Draws the shaft, then a filled head from the unit direction u and its normal n. The tip lies 2
// pixels past `to`, and the base lies 6 pixels back, 4 to each side. For (12,9) to (22,9) the head
// is (24,9), (16,13), (16,5). The length is floored at 1, so equal end points do not divide by
// zero. The painter is left with no pen and brush c, so callers set their own pen afterwards.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
    p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::max(1.0, std::hypot(d.x(), d.y()));
    const QPointF u(d.x() / len, d.y() / len), n(-u.y(), u.x());
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF{to + u * 2, to - u * 6 + n * 4, to - u * 6 - n * 4});
}

// A grey rounded body with a dark display inset 3 pixels, covering the left 55 percent of the
// width.
void Instrument(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(210, 215, 222));
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(QColor(60, 70, 80));
    p.drawRect(QRectF(r.left() + 3, r.top() + 3, r.width() * 0.55, r.height() - 6));
}

// Sixteen vertices every 22.5 degrees alternate between the full radius and 0.72 of it, giving
// eight teeth. A paper hub of 0.3 of the radius sits on top; radius 8 gives tips at 8, roots at
// 5.76 and a hub of 2.4.
void Gear(QPainter& p, QPointF c, double radius) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(170, 175, 185));
    QPolygonF teeth;
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double rr = (i % 2 == 0) ? radius : radius * 0.72;
        teeth << QPointF(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
    }
    p.drawPolygon(teeth);
    p.setBrush(kPaper);
    p.drawEllipse(c, radius * 0.3, radius * 0.3);
}

}  // namespace

// The index is captured by value so the lambda carries it into Paint.
QIcon ShortCut(int index) {
    return Paint(kSize, kSize, [index](QPainter& p) {
        switch (index) {
            case 0:  // open a data file
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(QColor(240, 200, 90));
                p.drawRect(QRectF(3, 9, 26, 19));
                p.drawRect(QRectF(3, 6, 10, 4));
                Wave(p, QRectF(7, 13, 18, 11), kBlue);
                break;
            case 1:  // data to CSV
                Sheet(p, QRectF(3, 3, 15, 22));
                Wave(p, QRectF(5, 9, 11, 9), kBlue);
                Sheet(p, QRectF(16, 8, 13, 21));
                p.setPen(QPen(kInk, 1));
                for (int y = 13; y < 28; y += 4) p.drawLine(QPointF(18, y), QPointF(27, y));
                p.drawLine(QPointF(22, 11), QPointF(22, 28));
                break;
            case 2:  // read the instrument's card
                Instrument(p, QRectF(2, 4, 20, 14));
                Arrow(p, QPointF(12, 18), QPointF(20, 26), kBlue);
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(QColor(90, 150, 220));
                p.drawRect(QRectF(21, 20, 9, 10));
                break;
            case 3:  // measurement settings
                Instrument(p, QRectF(2, 6, 22, 16));
                Gear(p, QPointF(23, 22), 8);
                break;
            case 4:  // monitor settings
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(QColor(30, 30, 35));
                p.drawRect(QRectF(3, 4, 24, 18));
                p.drawLine(QPointF(15, 22), QPointF(15, 26));
                p.drawLine(QPointF(9, 27), QPointF(21, 27));
                Wave(p, QRectF(5, 7, 20, 12), kGreen);
                Gear(p, QPointF(25, 24), 6);
                break;
            case 5:  // balance
                p.setPen(QPen(kInk, 2));
                p.drawLine(QPointF(16, 5), QPointF(16, 27));
                p.drawLine(QPointF(5, 10), QPointF(27, 10));
                p.drawLine(QPointF(9, 27), QPointF(23, 27));
                p.setBrush(kAmber);
                p.setPen(QPen(kInk, 1));
                // Chord angles are in sixteenths of a degree: the sweep goes from 0 to -180 * 16,
                // clockwise from three o'clock through the bottom, so each pan is the lower half
                // of its ellipse.
                p.drawChord(QRectF(2, 12, 12, 10), 0, -180 * 16);
                p.drawChord(QRectF(18, 12, 12, 10), 0, -180 * 16);
                break;
            case 6:  // calibration output
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(kPaper);
                p.drawRect(QRectF(3, 3, 26, 26));
                p.setPen(QPen(kRed, 2.2));
                // A square wave of two periods on the white sheet.
                p.drawPolyline(QPolygonF{{5, 22}, {10, 22}, {10, 9}, {18, 9}, {18, 22}, {22, 22}, {22, 9}, {27, 9}});
                break;
            case 7:  // self check
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(kPaper);
                p.drawRect(QRectF(5, 3, 20, 26));
                p.setPen(QPen(kGreen, 2.5, Qt::SolidLine, Qt::RoundCap));
                p.drawPolyline(QPolygonF{{9, 16}, {14, 22}, {23, 9}});
                break;
            case 8:  // settings list
                Sheet(p, QRectF(5, 3, 22, 26));
                p.setPen(QPen(kInk, 1.2));
                for (int y = 9; y < 27; y += 4) {
                    p.drawLine(QPointF(9, y), QPointF(11, y));
                    p.drawLine(QPointF(13, y), QPointF(24, y));
                }
                break;
            case 9:  // initialise the card
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(QColor(90, 150, 220));
                p.drawPolygon(QPolygonF{{6, 3}, {22, 3}, {27, 8}, {27, 29}, {6, 29}});
                p.setBrush(kPaper);
                p.drawRect(QRectF(10, 14, 13, 11));
                p.setPen(QPen(kRed, 2.2));
                p.drawLine(QPointF(12, 16), QPointF(21, 23));
                p.drawLine(QPointF(21, 16), QPointF(12, 23));
                break;
            case 10:  // reconnect
            // Any index outside 0 to 9, negative ones included, draws the reconnect icon.
            default:
                p.setPen(QPen(kInk, 1.2));
                p.setBrush(QColor(200, 200, 205));
                p.drawRect(QRectF(3, 12, 9, 8));
                p.drawRect(QRectF(20, 12, 9, 8));
                Arrow(p, QPointF(12, 9), QPointF(22, 9), kGreen);
                Arrow(p, QPointF(20, 24), QPointF(10, 24), kGreen);
                break;
        }
    });
}

// With no pen every shape is filled only; a value matching none of the cases leaves the 20 by 20
// icon transparent.
QIcon Meter(MeterButton which) {
    return Paint(20, 20, [which](QPainter& p) {
        p.setPen(Qt::NoPen);
        switch (which) {
            case MeterButton::Start:
                p.setBrush(kGreen);
                p.drawPolygon(QPolygonF{{5, 3}, {17, 10}, {5, 17}});
                break;
            case MeterButton::Stop:
                p.setBrush(kRed);
                p.drawRect(QRectF(4, 4, 12, 12));
                break;
            case MeterButton::Trigger:
                p.setBrush(kAmber);
                p.drawPolygon(QPolygonF{{11, 1}, {4, 11}, {9, 11}, {7, 19}, {16, 8}, {11, 8}, {13, 1}});
                break;
        }
    });
}

QIcon Contents(int index) {
    return Paint(20, 16, [index](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        // Index 0 gives "No", 1 gives "CF", and every other value gives "M/S".
        const char* label = index == 0 ? "No" : index == 1 ? "CF" : "M/S";
        p.drawText(QRectF(0, 0, 20, 16), Qt::AlignCenter, label);
    });
}

// Draws on 32 by 16 pixels. Index 0 draws a row of boxes; any other index draws one 12-pixel
// square beside two rows of three 5-pixel squares.
QIcon Layout(int index) {
    return Paint(32, 16, [index](QPainter& p) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(235, 235, 235));
        if (index == 0) {
            // Boxes 6 pixels wide every 8 pixels start at x 1, 9, 17 and 25, so the last ends at
            // 31.
            for (int i = 0; i < 4; ++i) p.drawRect(QRectF(1 + i * 8, 4, 6, 8));
        } else {
            p.drawRect(QRectF(1, 2, 12, 12));
            for (int i = 0; i < 3; ++i) {
                p.drawRect(QRectF(15 + i * 6, 2, 5, 5));
                p.drawRect(QRectF(15 + i * 6, 9, 5, 5));
            }
        }
    });
}

}  // namespace mainicons
