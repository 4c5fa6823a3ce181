#include "core/frmStatusBar.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "platform/qt/PictureQt.h"
#include "platform/qt/QtServices.h"

namespace {
using platform::qt::TwipsToPixels;
frmStatusBar* gInstance = nullptr;
}  // namespace

frmStatusBar& frmStatusBar::Get() {
    if (!gInstance) {
        gInstance = new frmStatusBar(platform::qt::OwnerWindow());
        // It belongs to the window it reports on and goes if that window goes first.
        QObject::connect(gInstance, &QObject::destroyed, [form = gInstance] {
            if (gInstance == form) gInstance = nullptr;
        });
    }
    return *gInstance;
}

void frmStatusBar::Unload() {
    if (!gInstance) return;
    frmStatusBar* form = gInstance;
    gInstance = nullptr;
    form->hide();
    form->deleteLater();
}

bool frmStatusBar::IsLoaded() { return gInstance != nullptr; }

frmStatusBar::frmStatusBar(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setFixedSize(TwipsToPixels(6915), TwipsToPixels(1365));
    lblCap = new QLabel(this);
    // The line ends where the bar begins, so the bar never covers its text.
    lblCap->setGeometry(TwipsToPixels(480), TwipsToPixels(240), TwipsToPixels(6075), TwipsToPixels(360));
    picStatus = new platform::qt::PictureBox(this);
    picStatus->setGeometry(TwipsToPixels(480), TwipsToPixels(600), TwipsToPixels(6075), TwipsToPixels(375));
    picStatus->picture().setBackColor(0xFFFFFF);
    picStatus->picture().cls();
    // An error box during the work must leave the line saying what was being done readable.
    platform::qt::KeepClearOfMessageBoxes(this);
    Form_Load();
}

void frmStatusBar::Form_Load() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
}
