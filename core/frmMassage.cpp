/*
 * Builds the modeless printing notice: a sunken panel holds two icons stacked in one place, a
 * one-line caption and a word-wrapped second text, all laid out in twips converted to pixels, and
 * the window is then placed on the primary screen.
 */
#include "core/frmMassage.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include "platform/qt/QtServices.h"

namespace {
using platform::qt::TwipsToPixels;

// Each of the four values is converted on its own, so a rectangle's edges follow the same rounding
// as the sizes set elsewhere with TwipsToPixels.
QRect Twips(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}
}  // namespace

frmMassage::frmMassage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setFixedSize(TwipsToPixels(5130), TwipsToPixels(1230));
    picMassage = new QFrame(this);
    picMassage->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    picMassage->setLineWidth(2);
    picMassage->setGeometry(Twips(120, 60, 4935, 1035));

    // The two icons share one place; the printing shows the one that fits.
    const QRect iconPlace = Twips(240, 180, 480, 480);
    Image1 = new QLabel(picMassage);
    Image1->setGeometry(iconPlace);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    Image2 = new QLabel(picMassage);
    Image2->setGeometry(iconPlace);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    // Starts hidden, so only the information icon shows until the printing swaps them.
    Image2->hide();

    lblmassage1 = new QLabel(picMassage);
    lblmassage1->setGeometry(Twips(900, 180, 3975, 255));
    lblMassage2 = new QLabel(picMassage);
    lblMassage2->setGeometry(Twips(900, 480, 3975, 570));
    lblMassage2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMassage2->setWordWrap(true);
    lblDmmy = new QLabel(this);
    lblDmmy->setGeometry(Twips(4920, 1125, 135, 195));
    // Runs last because placement reads width() and height(), which the fixed size above sets.
    Form_Load();
}

void frmMassage::Form_Load() {
    // Horizontally centred, at a third of the free height, so it does not hide the middle.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // For example, a 1920×1080 screen at the origin and an 82-pixel-high window give y = (1080
        // − 82) / 3 = 332, where centring would give 499.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 3);
    }
}
