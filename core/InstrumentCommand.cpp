#include "core/InstrumentCommand.h"

#include <QAbstractButton>
#include <QPointer>
#include <memory>
#include <utility>

#include "core/mdlMain.h"

void RunInstrumentCommand(QObject* owner, std::function<void()> command) {
    if (!command) return;
    RunOutsideMonitorCycle([window = QPointer<QObject>(owner), command = std::move(command)] {
        if (window) command();
    });
}

std::function<void()> InstrumentCommand(QObject* owner, std::function<void()> command) {
    auto waiting = std::make_shared<bool>(false);
    return [owner = QPointer<QObject>(owner), waiting, command = std::move(command)] {
        if (*waiting || !owner) return;
        *waiting = true;
        RunInstrumentCommand(owner, [waiting, command] {
            *waiting = false;
            command();
        });
    };
}

void ConnectInstrumentCommand(QAbstractButton* button, QObject* owner, std::function<void()> command) {
    QObject::connect(button, &QAbstractButton::clicked, owner, InstrumentCommand(owner, std::move(command)));
}
