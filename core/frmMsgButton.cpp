/*
 * Builds a message box that closes itself. After loading, Timer1 waits one second and hands over
 * to Timer2, which ticks every 200 ms from countDown 50 and writes the seconds left into lblSub2.
 * Below zero it sets unloading and ends the dialog. Escape is swallowed by the empty reject, and
 * closeEvent refuses any close until unloading is set. Both timers are registered with
 * TickDuringExchanges so the count keeps running during instrument exchanges.
 */
#include "core/frmMsgButton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "core/mdlTexts.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"

namespace {
using platform::qt::TwipsToPixels;

QRect Twips(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}
}  // namespace

frmMsgButton::frmMsgButton(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setFixedSize(TwipsToPixels(5115), TwipsToPixels(1830));
    lblMain = new QLabel(this);
    lblMain->setGeometry(Twips(120, 180, 4875, 495));
    lblMain->setWordWrap(true);
    lblMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSub1 = new QLabel(this);
    lblSub1->setGeometry(Twips(120, 720, 1515, 375));
    lblSub2 = new QLabel(this);
    lblSub2->setGeometry(Twips(1740, 720, 3255, 375));
    cmdClose = new QPushButton("OK", this);
    cmdClose->setGeometry(Twips(3960, 1200, 1035, 495));
    cmdClose->setAutoDefault(false);
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(200);
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
    // The box counts down while the program waits on an instrument too: it is shown while the
    // program's own polling goes on, and closes on time however slow the answers are.
    platform::TickDuringExchanges(Timer1);
    platform::TickDuringExchanges(Timer2);
    Form_Load();
}

void frmMsgButton::Form_Load() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    // 50 ticks and a 51st that reaches −1: 51 × 200 ms = 10.2 s after Timer1's 1 s.
    countDown = 50;
    Timer1->start();
}

void frmMsgButton::Timer1_Timer() {
    // Stopped at once, so Timer1 fires a single time.
    Timer1->stop();
    Timer2->start();
}

void frmMsgButton::Timer2_Timer() {
    countDown -= 1;
    // Nearest whole second, a half to the even one; -0.2 on the closing tick shows as 0.
    const int seconds = static_cast<int>(std::nearbyint(countDown / 5.0));
    // Text 736 follows the number on the line.
    lblSub2->setText(QString::number(seconds) + " " + QString::fromStdString(GetText(736)));
    if (countDown < 0) {
        Timer2->stop();
        // Set before done() so that closeEvent, if it is reached, lets this close through.
        unloading = true;
        done(QDialog::Accepted);
    }
}

void frmMsgButton::closeEvent(QCloseEvent* event) {
    // Only the countdown's own close reaches the base handler; every other close is ignored and
    // the window stays.
    if (unloading)
        QDialog::closeEvent(event);
    else
        event->ignore();
}
