// The user's keys and focus changes on a shown, active dialog: focus moves by real focus changes,
// text is typed key by key and keys go to the widget that has the focus, as the keyboard gives them.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace dialogkeys {

// Shows `dialog` as the active window, so that focus changes and keys reach it.
inline bool Activate(QWidget* dialog) {
    dialog->show();
    dialog->activateWindow();
    return QTest::qWaitForWindowActive(dialog);
}

// The focus moves into `w` as Tab moves it (a box entered so selects its text); a box that has the
// focus already is left and entered again.
inline void Focus(QWidget* w) {
    if (w->hasFocus()) {
        w->clearFocus();
        QCoreApplication::processEvents();
    }
    w->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

inline void Press(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    QCoreApplication::processEvents();
}

// Typing over the selected text; typing nothing is wiping it out.
inline void Type(const QString& text) {
    if (text.isEmpty())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    else
        QTest::keyClicks(QApplication::focusWidget(), text);
}

inline QString TextOf(QWidget* box) {
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->currentText();
    return static_cast<QLineEdit*>(box)->text();
}

}  // namespace dialogkeys
