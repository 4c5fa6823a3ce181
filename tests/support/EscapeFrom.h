// For tables of windows that Escape closes (or not): Escape pressed in a window with the focus on
// each of its widgets in turn, as the user would press it.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/InstrumentWaitTesting.h"

namespace testsupport {

// For each of `targets`: shows `window` (again), puts the focus on the target, presses Escape there,
// delivers what the press queued and calls `check`, traced with `name` and the target's class.
inline void EscapeFromEach(QWidget& window, const std::vector<QWidget*>& targets, const std::string& name,
                           const std::function<void()>& check) {
    for (QWidget* target : targets) {
        SCOPED_TRACE(name + ", focus on " + target->metaObject()->className());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        DeliverQueuedInput();
        check();
    }
}

}  // namespace testsupport
