// What a user does, as the window system hands it to the program: a click, a key, a close request
// (the frame's close box), each marked as coming from outside. Built on the UI thread, they can be
// posted from any thread at a chosen moment (for example by the simulated instrument as it
// answers), so they wait in the program's queue exactly as input given during a blocking call does.
#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <utility>
#include <vector>

namespace testsupport {

class UserInput {
public:
    // A left click in the middle of `w`.
    static UserInput Click(QWidget* w) {
        UserInput in;
        const QPointF at = QPointF(w->rect().center());
        const QPointF global = QPointF(w->mapToGlobal(w->rect().center()));
        in.add(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        in.add(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        return in;
    }
    // Any event for `target`, given at the same moment as the rest (an agent that acts then).
    static UserInput Posted(QObject* target, QEvent* event) {
        UserInput in;
        in.events_.emplace_back(target, event);
        return in;
    }
    // A key pressed and released in `w` (the widget with the focus).
    static UserInput Key(QWidget* w, Qt::Key key, const QString& text = {}) {
        UserInput in;
        in.add(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        in.add(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        return in;
    }
    // The close box of the top-level window `w` (shown, so it has its window-system window).
    static UserInput CloseRequest(QWidget* w) {
        UserInput in;
        in.add(w->window()->windowHandle(), new QCloseEvent);
        return in;
    }

    UserInput() = default;
    UserInput(UserInput&&) = default;
    UserInput& operator=(UserInput&&) = default;
    ~UserInput() {
        for (auto& p : events_) delete p.second;
    }

    // This input followed by `more`, given at the same moment.
    UserInput operator+(UserInput&& more) && {
        for (auto& e : more.events_) events_.push_back(e);
        more.events_.clear();
        return std::move(*this);
    }

    // Queues the input for the UI thread; callable once, from any thread.
    void post() {
        for (auto& [target, event] : events_) {
            if (target) QCoreApplication::postEvent(target, event);
            else delete event;
            event = nullptr;
        }
        events_.clear();
    }

private:
    void add(QObject* target, QEvent* event) {
        QSpontaneKeyEvent::setSpontaneous(event);
        events_.emplace_back(target, event);
    }
    std::vector<std::pair<QPointer<QObject>, QEvent*>> events_;
};

}  // namespace testsupport
