// Every monitor kind draws exactly the same pixels on fixed readings: the visible picture and the
// unseen buffers of each window are compared with fingerprints taken from a known-good drawing,
// after a run of readings that crosses the alarm limits and again after the disconnect display.
// A faster drawing path must keep every one of these pictures unchanged. The numeric value is text:
// its fingerprint also follows the fonts installed on the machine (the value's family resolves
// through fontconfig).
#include <QMdiSubWindow>

#include "monitors/frmMoniWavSet.h"
#include "monitors/frmMoniWave.h"
#include "monitors/frmMoniXY.h"
#include "monitors/frmMoniXYSet.h"
#include "tests/monitors/test_barcircle_fixture.h"
#include "tests/support/PictureFingerprint.h"

namespace {

using montest::Steady;
using qttest::PictureFingerprint;

constexpr int kFirst = 1111111;

// Readings crossing zero, the alarm limits (+-300) and the full scale (1000).
const std::vector<std::string> kReadings = {"+00000", "+00120", "+00450", "+00980", "+01500", "-00200",
                                            "-00640", "-01250", "+00030", "+00310", "------", "+00005"};

class ExactPictures : public montest::BarCircleTest {
protected:
    // Feeds every reading 15 ms after the one before (item i of a multi-channel reading takes the
    // reading i places further on), and returns the fingerprints after the readings and after the
    // disconnect display.
    template <typename W, typename Feed>
    std::vector<std::string> Run(W* w, Feed feed, std::initializer_list<const platform::qt::QtPicture*> pictures) {
        std::vector<std::string> out;
        for (size_t i = 0; i < kReadings.size(); ++i) {
            clock.advance(15);
            feed(i);
        }
        for (const auto* p : pictures) out.push_back(PictureFingerprint(p->image()));
        w->MoniDisConnect();
        for (const auto* p : pictures) out.push_back(PictureFingerprint(p->image()));
        return out;
    }
    static const std::string& Reading(size_t i) { return kReadings[i % kReadings.size()]; }
};

TEST_F(ExactPictures, EveryMonitorKindDrawsTheKnownPixels) {
    Open({Steady(kFirst)});
    struct Case {
        const char* kind;
        std::function<std::vector<std::string>()> draw;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"numeric",
         [&] {
             MoniNumSet& r = gMoniNumSet[0];
             r = MoniNumSet{};
             r.OnOff = kTrue;
             r.Ser = kFirst;
             r.Point = 1;
             r.CvalOnOff = kTrue;
             r.CvalUp = 300;
             r.CvalDown = -300;
             r.CBack = 0x0000A0;
             r.CFore = 0x00FFFF;
             auto* w = OpenKind<frmMoniNum>(MonitorKind::Numeric, 0);
             if (!w) return std::vector<std::string>{};
             return Run(w, [&](size_t i) { w->Monitoring(Reading(i)); },
                        {&w->picMonitor->picture(), &w->picMoniSub});
         },
         {"265x65:546335f9aecdc3ef", "265x65:546335f9aecdc3ef", "265x65:7382f9f02c8a2462", "265x65:7382f9f02c8a2462"}},
        {"wave",
         [&] {
             MoniWaveSet& r = gMoniWaveSet[0];
             r = MoniWaveSet{};
             r.OnOff = kTrue;
             r.Ser = kFirst;
             r.CvalOnOff = kTrue;
             r.CvalUp = 300;
             r.CvalDown = -300;
             r.CupOn = kTrue;
             r.CupValue = 500;
             auto* w = OpenKind<frmMoniWave>(MonitorKind::Wave, 0);
             if (!w) return std::vector<std::string>{};
             return Run(w, [&](size_t i) { w->Monitoring(Reading(i)); },
                        {&w->picWave->picture(), &w->picWaveSub, &w->picMaxMin->picture()});
         },
         {"294x106:b1191ba66341359f", "294x106:3633caa48c7cfa7f", "10x106:0a749c9b081d8267", "294x106:b1191ba66341359f",
          "294x106:3633caa48c7cfa7f", "10x106:0a749c9b081d8267"}},
        {"x-y",
         [&] {
             MoniXYSet& r = gMoniXYSet[0];
             r = MoniXYSet{};
             r.OnOff = kTrue;
             r.Ser = {kFirst, kFirst};
             r.Ch = {1, 2};
             r.CvalOnOff = kTrue;
             r.CvalUp = {300, 300};
             r.CvalDown = {-300, -300};
             auto* w = OpenKind<frmMoniX_Y>(MonitorKind::XY, 0);
             if (!w) return std::vector<std::string>{};
             return Run(w, [&](size_t i) { w->Monitoring({Reading(i), Reading(i + 3), "", ""}); },
                        {&w->picWave->picture(), &w->picWaveSub});
         },
         {"152x152:f17c7479f6afddcd", "152x152:2f9f2b73f7eb5e01", "152x152:f17c7479f6afddcd", "152x152:2f9f2b73f7eb5e01"}},
        {"bar",
         [&] {
             MoniBarSet& r = gMoniBarSet[0];
             r = MoniBarSet{};
             r.OnOff = kTrue;
             r.Ser = {kFirst, kFirst, kFirst, kFirst};
             r.Ch = {1, 2, 3, 4};
             r.Fore = {0x0000FF, 0x00C000, 0xFF8000, 0x00C0C0};
             r.Full = {500, 1000, 2000, 100};
             r.Offset = {0, 100, -200, 0};
             r.CvalOnOff = {kTrue, kFalse, kTrue, kTrue};
             r.CvalUp = {300, 300, 300, 50};
             r.CvalDown = {-300, -300, -300, -50};
             auto* w = OpenKind<frmMoniBar>(MonitorKind::Bar, 0);
             if (!w) return std::vector<std::string>{};
             return Run(w,
                        [&](size_t i) { w->Monitoring({Reading(i), Reading(i + 1), Reading(i + 5), i % 4 ? Reading(i + 7) : "*"}); },
                        {&w->picWave->picture(), &w->picWaveSub});
         },
         {"329x127:9d2e16a4a8bb6758", "329x127:9f1713062211b3c0", "329x127:9d2e16a4a8bb6758", "329x127:9f1713062211b3c0"}},
        {"circle",
         [&] {
             MoniCircleSet& r = gMoniCircleSet[0];
             r = MoniCircleSet{};
             r.OnOff = kTrue;
             r.Ser = kFirst;
             r.Full = 1200;
             r.Offset = -100;
             r.CvalOnOff = kTrue;
             r.CvalUp = 300;
             r.CvalDown = -300;
             auto* w = OpenKind<frmMoniCircle>(MonitorKind::Circle, 0);
             if (!w) return std::vector<std::string>{};
             return Run(w, [&](size_t i) { w->Monitoring(Reading(i)); },
                        {&w->picWave->picture(), &w->picSubCircle, &w->picWaveSub});
         },
         {"100x100:db146c2d16702cd7", "100x100:23946beb754341f5", "100x100:db146c2d16702cd7", "100x100:db146c2d16702cd7",
          "100x100:23946beb754341f5", "100x100:db146c2d16702cd7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::vector<std::string> got = c.draw();
        ASSERT_FALSE(got.empty()) << "the window did not open";
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
