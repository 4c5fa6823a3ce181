// The maintenance windows against simulated instruments through the real library: instruments
// connected as start-up connects them, with checks that answer at once.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <functional>

#include "link/mdlConnect.h"
#include "platform/testing/DialogDoubles.h"
#include "tests/integration/SimFixture.h"
#include "tests/support/WhenModal.h"

namespace mainttest {

class NoLog : public ConnectLogBox {
public:
    void Clear() override {}
    void Append(const std::string& t) override { text += t; }
    std::string text;
};

// An instrument whose checks and card answer without delay, with an initialised (empty) card.
inline kmsim::MeterConfig Quick(int serial, int model = 2) {
    kmsim::MeterConfig c = simtest::Meter(serial, model);
    c.led_check_ms = 0;
    c.card_check_ms = 0;
    c.card = kmsim::CardKind::kEmpty;
    return c;
}

using qttest::WhenModal;

// A click the user makes while the program is busy: the window system queues it, and it is handled
// when the program next looks at its events.
inline void PostClick(QWidget& target) {
    const QPointF at = QRectF(target.rect()).center();
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(&target, new QMouseEvent(type, at, target.mapToGlobal(at), Qt::LeftButton,
                                                             type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                              : Qt::NoButton,
                                                             Qt::NoModifier));
}

class MaintenanceTest : public simtest::SimLinkTest {
public:
    // Connects the instruments as start-up does.
    void Connect(const std::vector<kmsim::MeterConfig>& meters, int32_t expected = kConnectDone) {
        Start(meters);
        NoLog log;
        ASSERT_EQ(ConnectMeters(true, log), expected) << log.text;
        Km5534SetReadTimeout(1);
        ClearTranscript();
    }
    void Fault(size_t meter, const std::string& word, kmsim::FaultKind kind, int param = -1, int count = 1) {
        kmsim::Fault f;
        f.word = word;
        f.kind = kind;
        f.param = param;
        f.count = count;
        server().InjectFault(handle(meter), f);
    }
    void Modify(size_t meter, const std::function<void(kmsim::MeterState&)>& change) {
        server().Modify(handle(meter), change);
    }
    std::vector<std::string> BoxTitles() {
        std::vector<std::string> out;
        for (const auto& b : box.shown) out.push_back(b.title);
        return out;
    }
    platform::testing::ScriptedDialogs dialogs;
};

}  // namespace mainttest
