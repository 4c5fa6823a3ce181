// Two simulated instruments connected as start-up connects them, and the program's main window
// shown under openbox: the opening the window-manager tests of the guard and of the background
// exchanges share.
#pragma once

#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "XProbe.h"
#include "core/mdlMain.h"
#include "link/mdlConnect.h"
#include "mainwin/mdiMain.h"
#include "tests/integration/SimFixture.h"

namespace wmtest {

constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;

class MainWindowUnderWm : public simtest::SimLinkTest {
protected:
    // Connects both instruments and makes the main window (status polling stopped; the test polls
    // when it wants to), the status panel in its first layout. `place` puts it on the screen
    // before it is shown.
    template <typename Place>
    void OpenMainWindow(Place place) {
        OpenMainWindow(place, {kFirst, kSecond});
    }
    // The same with the instruments of `serials`, in slot order.
    template <typename Place>
    void OpenMainWindow(Place place, const std::vector<int>& serials) {
        std::vector<kmsim::MeterConfig> meters;
        for (int serial : serials) meters.push_back(simtest::Meter(serial));
        Start(meters);
        NoLog log;
        ASSERT_EQ(ConnectMeters(true, log), kConnectDone);
        gStatusMode = 0;
        gSelMeterNo = 1;
        gStatusContents = 0;
        window = std::make_unique<mdiMain>();
        window->tmrStatus->stop();
        place(*window);
        window->show();
        ASSERT_TRUE(xwm::waitManaged(x, *window));
    }

    xwm::XProbe x;
    std::unique_ptr<mdiMain> window;

private:
    class NoLog : public ConnectLogBox {
    public:
        void Clear() override {}
        void Append(const std::string&) override {}
    };
};

}  // namespace wmtest
