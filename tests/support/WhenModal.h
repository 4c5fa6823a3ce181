// Driving a modal dialog from a test: the dialog's exec() blocks the test, so what the user would
// do in it is queued beforehand and done as soon as the dialog is shown.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <functional>

namespace qttest {

// Runs `act` on the modal dialog of type D as soon as it is shown.
template <typename D>
void WhenModal(std::function<void(D&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* d = dynamic_cast<D*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(*d);
        }
    });
    poll->start();
}

}  // namespace qttest
