// The card reader's Cancel under openbox, clicked through the X server while a save waits on the
// instrument, with the click handed to the program only after the exchange it was given in has
// ended (a window manager starved of the processor holds a click on a window until it has looked
// at it): the click still stops the run.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "XProbe.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/frmRouteDirectory.h"
#include "datafiles/mdlCardTransfer.h"
#include "platform/InputTimes.h"
#include "platform/qt/RunGuard.h"
#include "tests/datafiles/CardRecordings.h"
#include "tests/integration/SimFixture.h"

#include <xcb/xcb.h>
// Last: Xlib defines names (None, Bool, Status) that clash with the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kSerial = 1234567;

// Counts the button releases the program's X connection receives for one window, before the
// program judges them (the newest native filter is asked first). Readable from any thread.
class ReleasesReceived : public QAbstractNativeEventFilter {
public:
    explicit ReleasesReceived(xwm::Xid window) : window_(window) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11->connection();
        constexpr const char* kXInput = "XInputExtension";
        xcb_query_extension_reply_t* xi = xcb_query_extension_reply(
            c, xcb_query_extension(c, static_cast<uint16_t>(std::strlen(kXInput)), kXInput), nullptr);
        if (xi && xi->present) codes_.xinputOpcode = xi->major_opcode;
        std::free(xi);
        qApp->installNativeEventFilter(this);
    }
    ~ReleasesReceived() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto input = platform::ReadXUserInput(message, 32, codes_);
        if (input && input->kind == platform::XInputKind::Button && !input->press && input->window == window_ &&
            FromThePointer(message))
            ++count;
        return false;
    }
    std::atomic<int> count{0};

private:
    // The X server reports a button twice to a program that asks for X Input 2 events of every
    // device: as the device that gave it (the test's XTest device; the X server hands that report
    // over at once, grab or no grab, and Qt makes no click of it) and as the pointer, which the grab
    // holds. Only the pointer's report is the program's click. In the event as xcb hands it over
    // (4 bytes more after the first 32 than on the wire) the device is at 10, the source at 56.
    static bool FromThePointer(const void* message) {
        const auto* e = static_cast<const uint8_t*>(message);
        if ((e[0] & 0x7F) != XCB_GE_GENERIC) return true;
        uint16_t device, source;
        std::memcpy(&device, e + 10, sizeof device);
        std::memcpy(&source, e + 56, sizeof source);
        return device != source;
    }
    xwm::Xid window_;
    platform::XEventCodes codes_;
};

// Holds the clicks given on the screen in the X server, stamped with the time they were given, until
// it hands them over: as a window manager's click-to-focus grab does while the window manager has not
// looked at them (a starved one hands them over long after). A passive grab of the first button on
// the root window, in the mode that freezes the pointer once it takes a press; the press is then
// handed on to the window under the pointer as if the grab were not there, the release after it.
class HeldClicks {
public:
    HeldClicks() : d_(XOpenDisplay(nullptr)) {
        if (!d_) throw std::runtime_error("no X display");
        XGrabButton(d_, Button1, AnyModifier, DefaultRootWindow(d_), False, ButtonPressMask, GrabModeSync,
                    GrabModeAsync, 0, 0);
        XSync(d_, False);
    }
    ~HeldClicks() {
        handOver();
        XCloseDisplay(d_);
    }
    HeldClicks(const HeldClicks&) = delete;
    HeldClicks& operator=(const HeldClicks&) = delete;
    // Hands the held click over and holds no more. Any thread.
    void handOver() {
        std::lock_guard lock(m_);
        if (handedOver_) return;
        handedOver_ = true;
        XAllowEvents(d_, ReplayPointer, CurrentTime);
        XUngrabButton(d_, Button1, AnyModifier, DefaultRootWindow(d_));
        XSync(d_, False);
    }

private:
    Display* d_;
    std::mutex m_;
    bool handedOver_ = false;
};

// The program's instrument wait, with the click given inside one exchange and handed over only
// during the next (or after the run): once the instrument has taken `word`, the click is given at the end of that call
// (still inside its exchange) and held in the X server while the exchange ends. The next call hands
// it over and, on its own thread, waits until the program has received it before it goes to the
// instrument.
class ClickHandedOverLate : public platform::InstrumentWait {
public:
    // `inTheRun`: handed over in the next exchange; else left to the test, once the run is over.
    ClickHandedOverLate(xwm::XScheduler& input, HeldClicks& held, const ReleasesReceived& received, QPoint at,
                        bool inTheRun)
        : input_(input), held_(held), received_(received), at_(at), inTheRun_(inTheRun),
          inner_(&platform::instrumentWait()) {
        platform::setInstrumentWait(this);
    }
    ~ClickHandedOverLate() override { platform::setInstrumentWait(inner_); }
    void carryOutKeptInput() override { inner_->carryOutKeptInput(); }
    void run(const std::function<void()>& call) override {
        inner_->run([&] {
            if (stage_ == Stage::Given && inTheRun_) {
                stage_ = Stage::HandedOver;
                receivedInTheExchange = received_.count.load() > 0;
                held_.handOver();
                const auto limit = std::chrono::steady_clock::now() + 30s;
                while (received_.count.load() == 0 && std::chrono::steady_clock::now() < limit)
                    std::this_thread::sleep_for(2ms);
            }
            call();
            if (stage_ == Stage::Waiting && wordTaken.load()) {
                stage_ = Stage::Given;
                input_.after(0ms, [at = at_](xwm::XProbe& p) { p.click(at); });
                input_.waitIdle(30s);
            }
        });
    }
    bool handedOver() const { return stage_ == Stage::HandedOver; }

    std::atomic<bool> wordTaken{false};  // set from the simulator's thread
    std::atomic<bool> receivedInTheExchange{false};  // the click was not held after all

private:
    enum class Stage { Waiting, Given, HandedOver };
    std::atomic<Stage> stage_{Stage::Waiting};
    xwm::XScheduler& input_;
    HeldClicks& held_;
    const ReleasesReceived& received_;
    QPoint at_;
    bool inTheRun_;
    platform::InstrumentWait* inner_;
};

class CardReaderUnderWm : public simtest::SimLinkTest {
protected:
    void SetUp() override {
        simtest::SimLinkTest::SetUp();
        Start({simtest::Meter(kSerial)});
        ASSERT_EQ(Km5534CountDevices(), 1);
        gMeters[1].SerialNo = kSerial;
        gMeters[1].DevIndex = 1;
        save = DataHome() / "save";
        fs::create_directories(save);
        gDataFolder = save.string() + "/";
        server().Modify(handle(0), [](kmsim::MeterState& s) {
            s.card = {cardtest::Rec("DATA0001", 4, 1000, 100, 400), cardtest::Rec("DATA0002", 2, 3000, 1000, 299),
                      cardtest::Rec("DATA0003", 1, 7000, 10, 320)};
        });
        ASSERT_EQ(ReadDirectory(kSerial), 0);
        gDialogResult = kSerial;
        window = std::make_unique<frmRouteDirectory>();
        window->move(40, 60);
        window->show();
        ASSERT_TRUE(xwm::waitManaged(x, *window));
        window->selectPage(2);
        for (int row = 1; row <= 3; ++row) window->setRowChecked(row, true);
        platform::InstallInstrumentWait();
        ClearTranscript();
    }
    void TearDown() override {
        OnLogLine(nullptr);
        platform::setInstrumentWait(nullptr);
        window.reset();
        simtest::SimLinkTest::TearDown();
    }
    std::vector<std::string> Saved() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(save)) names.push_back(e.path().filename().string());
        return names;
    }

    xwm::XProbe x;
    fs::path save;
    std::unique_ptr<frmRouteDirectory> window;
};

// A click given while the first header of a save is asked for and handed over late. On Cancel,
// during the next exchange: the run ends once that exchange has returned, says "canceled.", asks for
// no other recording and shows no box. On a row of the list, during the next exchange, or on Cancel
// once the run is over: refused, the run saves every recording and the window stays as it was.
TEST_F(CardReaderUnderWm, ACancelClickHandedOverAfterItsExchangeStillStopsTheRunAndNothingElseGetsThrough) {
    struct Case {
        const char* name;
        bool onCancel;
        bool inTheRun;
    } cases[] = {
        {"Cancel, handed over in the next exchange", true, true},
        {"a row, handed over in the next exchange", false, true},
        {"Cancel, handed over after the run", true, false},
    };
    QTreeWidgetItem* last = window->lvwFileName->topLevelItem(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        window->lvwFileName->setCurrentItem(window->lvwFileName->topLevelItem(0));
        ClearTranscript();
        xwm::XScheduler input;
        ReleasesReceived received(window->winId());
        HeldClicks held;
        QWidget* on = c.onCancel ? window->cmdCancel : window->lvwFileName->viewport();
        const QPoint at = c.onCancel ? on->rect().center() : window->lvwFileName->visualItemRect(last).center();
        ClickHandedOverLate wait(input, held, received, on->mapToGlobal(at), c.inTheRun);
        OnLogLine([&wait](const std::string& line) {
            if (line.find(" RX HFL") != std::string::npos) wait.wordTaken = true;
        });
        QTest::mouseClick(window->cmdBinSave, Qt::LeftButton, {}, QPoint(6, window->cmdBinSave->height() / 2));
        OnLogLine(nullptr);
        ASSERT_TRUE(input.waitIdle(30s));
        ASSERT_EQ(wait.handedOver(), c.inTheRun) << "the run ended before the click was handed over";
        ASSERT_FALSE(wait.receivedInTheExchange) << "the click was not held: it reached the program in its exchange";
        held.handOver();
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.count.load() > 0; }, 30000))
            << "the program never received the click";
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);

        bool askedForTheLast = false;
        for (const std::string& command : CommandsOf(kSerial))
            askedForTheLast = askedForTheLast || command.find("DATA0003") != std::string::npos;
        if (c.onCancel && c.inTheRun) {
            EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(745)) << "the run went on";
            EXPECT_FALSE(askedForTheLast) << "the run went on to the last recording";
        } else {
            EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747)) << "the click was carried out";
            EXPECT_TRUE(askedForTheLast) << "the run was stopped";
            EXPECT_NE(window->lvwFileName->currentItem(), last) << "the click on the row was carried out";
        }
        EXPECT_TRUE(box.shown.empty());
        EXPECT_TRUE(window->isVisible()) << "Cancel closed the window after the run";
        EXPECT_TRUE(window->cmdBinSave->isEnabled());
    }
}

}  // namespace
