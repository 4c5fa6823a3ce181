/*
 * Helpers the maintenance windows call one at a time. Only ControlsOff keeps state of its own.
 * They convert twip geometry to pixels, centre a window, disable a window's controls for a scope
 * and drain input queued meanwhile. They also switch the main window's status timer and append to
 * a log without disturbing the user's selection. The rest test whether a code point draws as a
 * sign of its own and paint button colours and small pictures in code.
 */
#include "maintenance/MaintenanceUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include "mainwin/mdiMain.h"
#include "platform/qt/QtServices.h"

namespace maint {

using platform::qt::TwipsToPixels;

// Each value is converted on its own, so the right edge can differ by rounding from
// TwipsToPixels(left + width).
QRect Twips(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

void CentreOnScreen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Integer halving of the spare room; a window larger than the screen gets a negative
        // offset and overhangs both sides equally.
        window->move(s.x() + (s.width() - window->width()) / 2, s.y() + (s.height() - window->height()) / 2);
    }
}

ControlsOff::ControlsOff(QWidget* window) {
    // findChildren searches recursively, so controls inside group boxes and frames are caught as
    // well.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QTabBar*>(w) || qobject_cast<QMenuBar*>(w);
        // Check boxes count through QAbstractButton, plain-text logs match none of these. Controls
        // already disabled are left out, so the destructor re-enables only what this object turned
        // off.
        if (!control || !w->isEnabled()) continue;
        w->setEnabled(false);
        disabled_.emplace_back(w);
    }
}

ControlsOff::~ControlsOff() {
    // A QPointer becomes null when its control was deleted meanwhile, so such a control is
    // skipped.
    for (const auto& w : disabled_)
        if (w) w->setEnabled(true);
}

void HandleInputQueuedDuringRun() {
    // The window system's events, not the program's pump: what matters here is what the user did.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SetStatusPoll(bool on) {
    mdiMain* main = mdiMain::Instance();
    if (!main || !main->tmrStatus) return;
    if (on)
        main->tmrStatus->start();
    else
        main->tmrStatus->stop();
}

void AppendToLog(QPlainTextEdit* log, const std::string& text) {
    const QTextCursor user = log->textCursor();
    // The log follows new text only when the caret is at the end with nothing selected.
    const bool following = !user.hasSelection() && user.atEnd();
    const int anchor = user.anchor();
    const int position = user.position();
    // A separate cursor does the insert, so the user's caret is never the insertion point; CR LF
    // pairs become single LF before insertion.
    QTextCursor end(log->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromStdString(text).replace("\r\n", "\n"));
    if (following) {
        // A caret at the end goes on with the log, and the view with it.
        log->ensureCursorVisible();
        return;
    }
    // What the user selected (to copy it, say) stays selected as it was, and no more: a selection
    // that reached the end would otherwise grow over the new line.
    QTextCursor kept(log->document());
    // Anchor first, then position with KeepAnchor, rebuilds the selection in its own direction:
    // anchor 10, position 4 selects backwards again.
    kept.setPosition(anchor);
    kept.setPosition(position, QTextCursor::KeepAnchor);
    log->setTextCursor(kept);
    // The caret stays put, but the view still moves to the newest line.
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
}

bool ShowsAlone(const QFont& font, char32_t cp) {
    // Categories that never draw alone are refused before any layout work.
    switch (QChar::category(cp)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Other_Control:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph: return false;
        default: break;
    }
    // Laid out as the box lays it out, with the fonts it falls back to; glyph 0 is the empty box a
    // font draws for what it lacks.
    QTextLayout layout(QString::fromUcs4(&cp, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // No glyph runs means the character produced nothing to draw.
    if (runs.isEmpty()) return false;
    for (const QGlyphRun& run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return false;
    return true;
}

void SetButtonColor(QWidget* button, unsigned int bgr) {
    QPalette p = button->palette();
    p.setColor(QPalette::Button, platform::qt::ToQColor(bgr));
    button->setPalette(p);
    button->setAutoFillBackground(true);
    // The style sheet makes the colour show on every style, the fusion style included.
    button->setStyleSheet(QString("background-color: %1;").arg(platform::qt::ToQColor(bgr).name()));
}

QPixmap LedPicture(int bgr) {
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    p.setBrush(QColor(0x50, 0x50, 0x50));
    p.drawRoundedRect(2, 2, 36, 36, 6, 6);
    // Any negative value draws the grey unlit lamp; only a lit lamp gets the highlight below.
    const QColor lit = bgr < 0 ? QColor(0x70, 0x70, 0x70) : platform::qt::ToQColor(static_cast<uint32_t>(bgr));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(lit);
    p.drawEllipse(9, 9, 22, 22);
    if (bgr >= 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 140));
        p.drawEllipse(14, 13, 7, 5);
    }
    return pm;
}

QPixmap CalPicture(int shape, bool active) {
    QPixmap pm(64, 32);
    pm.fill(active ? QColor(0xFF, 0xF0, 0x80) : QColor(0xF4, 0xF4, 0xF4));
    QPainter p(&pm);
    p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1, Qt::DotLine));
    p.drawLine(2, 16, 61, 16);
    p.setPen(QPen(active ? QColor(0xC0, 0x00, 0x00) : QColor(0x00, 0x00, 0x80), 2));
    switch (shape) {
        // Any shape other than 1 or 2 falls to the flat line.
        case 1: p.drawPolyline(QPolygon({QPoint(4, 16), QPoint(28, 16), QPoint(28, 6), QPoint(60, 6)})); break;
        case 2: p.drawPolyline(QPolygon({QPoint(4, 16), QPoint(28, 16), QPoint(28, 26), QPoint(60, 26)})); break;
        default: p.drawLine(4, 16, 60, 16); break;
    }
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(Qt::NoBrush);
    // The 63 by 31 outline with a one-pixel pen covers the outer pixels of the 64 by 32 picture.
    p.drawRect(0, 0, 63, 31);
    return pm;
}

QPixmap CautionPicture() {
    QPixmap pm(40, 36);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(0xFF, 0xD0, 0x00));
    p.drawPolygon(QPolygon({QPoint(20, 2), QPoint(38, 34), QPoint(2, 34)}));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(18, 12, 4, 13);
    p.drawEllipse(18, 27, 4, 4);
    return pm;
}

}  // namespace maint
