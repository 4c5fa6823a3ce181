// The wave monitor window inside the real main window, fed by the monitor pass from simulated
// instruments through the real library, or by hand where the exact timing matters. The time axis
// runs on the manual clock.
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

#include "monitors/frmMoniWavSet.h"
#include "monitors/frmMoniWave.h"
#include "tests/monitors/MonitorFixture.h"

namespace {

using montest::Steady;

// kFirst is the only instrument given to Open; kNobody is a serial that no instrument answers to.
constexpr int kFirst = 1111111;
constexpr int kNobody = 3333333;

// Each test opens a wave window on its own record and feeds it through the monitor pass or by
// hand. The clock only moves when a test advances it.
class WaveWindow : public montest::MonitorTest {
protected:
    void TearDown() override {
        if (frmMoniWavSet* d = frmMoniWavSet::Current()) delete d;
        montest::MonitorTest::TearDown();
    }
    // Turns the record on for the given serial and channel, opens the window, and runs its first
    // relayout 300 ms later. Returns null when no window was opened.
    frmMoniWave* OpenWave(int index, int32_t serial, int32_t ch = 1) {
        MoniWaveSet& r = gMoniWaveSet[static_cast<size_t>(index)];
        r.OnOff = kTrue;
        r.Ser = serial;
        r.Ch = ch;
        gMainWindowHooks.openMonitor(MonitorKind::Wave, index);
        frmMoniWave* w = Wave(index);
        if (w) {
            clock.advance(300);
            w->tmrResize_Timer();
        }
        return w;
    }
    static frmMoniWave* Wave(int index) { return MonitorForm<frmMoniWave>(MonitorKind::Wave, index); }
    // One reading `ms` after the previous one.
    void Feed(frmMoniWave* w, const std::string& field, int64_t ms) {
        clock.advance(ms);
        w->Monitoring(field);
    }
    // The picture on screen: the trace buffer with the grid drawn over it.
    static const platform::qt::QtPicture& Trace(frmMoniWave* w) { return w->picWave->picture(); }
    // Returns, from top to bottom, the rows of column x that hold exactly the given colour. The
    // list is empty when the colour is not in that column.
    static std::vector<int> RowsIn(const platform::Picture& p, int x, uint32_t colour) {
        std::vector<int> rows;
        for (int y = 0; y < p.height(); ++y)
            if (p.point(x, y) == colour) rows.push_back(y);
        return rows;
    }
    // The row the window should draw a value on, from its current scale and zero-cancel baseline,
    // rounded as the drawing code rounds.
    static int Row(frmMoniWave* w, float value) { return RoundPx(WaveY(value, w->scale, w->basePx)); }
};

TEST_F(WaveWindow, LiveValuesFromTheInstrumentDrawTheTraceAtTheRightRowAfterTheFirstSample) {
    Open({Steady(kFirst, {1234, -50, 7, 0})});
    frmMoniWave* w = OpenWave(0, kFirst);
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->picWave->isHidden());
    EXPECT_EQ(w->lblSerNum->text(), "Ser: 1111111");
    EXPECT_EQ(w->lblChNum->text(), "Ch: 1");
    // Ten divisions of 10 ms make the 100 ms picture width that the scroll arithmetic below relies
    // on.
    EXPECT_EQ(w->lblXScale->text(), "X:10msec/div");

    MonitorCycle();
    EXPECT_EQ(w->lblMonitor->text(), "1234");
    // The first reading has no earlier time to measure from, so nothing scrolls or is drawn.
    EXPECT_EQ(w->traceCopies(), 0) << "the first reading only starts the time base";

    const uint32_t fore = static_cast<uint32_t>(gMoniWaveSet[0].Fore);
    const int W = Trace(w).width();
    // 20 ms of a 100 ms picture is one fifth of the width; for example, 500 pixels give a
    // 100-pixel scroll.
    clock.advance(20);  // a fifth of the 100 ms picture
    MonitorCycle();
    EXPECT_EQ(w->traceCopies(), 1);
    EXPECT_EQ(w->shiftPx, RoundPx(W / 5.0));
    const int row = Row(w, 1234);
    // The newest column holds the value at one row only.
    EXPECT_EQ(RowsIn(Trace(w), W - 1, fore), std::vector<int>{row});
    // The rows left of the new column hold only the flat joining line of the same value.
    EXPECT_EQ(RowsIn(Trace(w), W - w->shiftPx, fore), std::vector<int>{row});
    // The column just left of the new span is background at that row. The join starts inside the
    // span and does not reach into the older trace.
    EXPECT_EQ(Trace(w).point(W - w->shiftPx - 1, row), static_cast<uint32_t>(gMoniWaveSet[0].Back));
}

// Scrolls of less than a pixel are kept as a fraction and added up instead of being dropped.
TEST_F(WaveWindow, ReadingsWithinOnePixelAreNotDrawnAndTheCarryPaysOutAtTheThird) {
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    // Speed 11 makes the picture width 600000 ms. Record changes take effect through
    // setInitMoniNum.
    gMoniWaveSet[0].Speed = 11;  // 600000 ms per picture width
    w->setInitMoniNum();
    const int W = Trace(w).width();
    // The time worth 0.4 pixel. With W of 500, that is 600000 / 500 × 0.4 = 480 ms. The carry
    // reaches 0.4, 0.8 and then 1.2, so only the third reading scrolls, by one pixel.
    const int64_t pointFour = RoundPx(600000.0 / W * 0.4);
    Feed(w, "+01000", 0);
    std::vector<int> copies;
    for (int i = 0; i < 3; ++i) {
        Feed(w, "+01000", pointFour);
        copies.push_back(w->traceCopies());
    }
    EXPECT_EQ(copies, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(w->shiftPx, 1);
}

TEST_F(WaveWindow, PauseIgnoresReadingsAndDoesNotScrollTheTimeSpentPaused) {
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    Feed(w, "+01000", 0);
    Feed(w, "+01000", 10);
    const int copies = w->traceCopies();
    w->chkPause->click();
    // Ten seconds paused with a different value. Neither the label, the maximum nor the trace may
    // change.
    Feed(w, "+09000", 10000);
    EXPECT_EQ(w->lblMonitor->text(), "1000");
    EXPECT_EQ(w->maxValue, 1000);
    EXPECT_EQ(w->traceCopies(), copies);
    w->chkPause->click();
    Feed(w, "+01000", 10);
    // 10 ms of the 100 ms picture is a tenth of the width. The paused time adds no scroll.
    EXPECT_EQ(w->shiftPx, RoundPx(Trace(w).width() / 10.0)) << "only the 10 ms after the release scroll";
}

TEST_F(WaveWindow, ZeroCancelPutsTheMeanOnTheZeroLevelAfterTwentyReadingsAndReleaseRestoresIt) {
    Open({Steady(kFirst, {1234, 0, 0, 0})});
    frmMoniWave* w = OpenWave(0, kFirst);
    const int zero = w->scale.centreY;
    // The uncancelled row: 1234 units above the zero row.
    const int raw = RoundPx(zero - 1234 * static_cast<double>(w->scale.pxPerUnit));
    w->chkOff->click();
    EXPECT_EQ(gMoniWaveSet[0].CupOn, kTrue);
    // Nineteen passes leave the capture of twenty readings one short.
    for (int i = 0; i < 19; ++i) {
        clock.advance(5);
        MonitorCycle();
    }
    EXPECT_EQ(w->basePx, 0) << "the baseline is used only when the capture is complete";
    clock.advance(5);
    MonitorCycle();
    // The captured baseline is stored in the record, so reopening or applying the record can use
    // it.
    EXPECT_EQ(gMoniWaveSet[0].CupValue, static_cast<float>(w->basePx));
    clock.advance(5);
    MonitorCycle();
    const uint32_t fore = static_cast<uint32_t>(gMoniWaveSet[0].Fore);
    const int W = Trace(w).width();
    // With the mean of a steady 1234 taken as the baseline, the newest point sits on the zero row.
    EXPECT_EQ(RowsIn(Trace(w), W - 1, fore), std::vector<int>{zero});

    w->chkOff->click();  // released
    EXPECT_EQ(gMoniWaveSet[0].CupOn, kFalse);
    // Releasing clears the baseline at once, so the next reading is drawn at its raw row.
    EXPECT_EQ(w->basePx, 0);
    clock.advance(5);
    MonitorCycle();
    EXPECT_EQ(RowsIn(Trace(w), W - 1, fore), std::vector<int>{raw});
}

TEST_F(WaveWindow, ApplyingTheRecordFollowsTheStoredZeroCancel) {
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    struct Case {
        const char* name;
        bool pressedBefore;
        int16_t cupOn;
        bool capturing;
        int32_t basePx;
    };
    // Each case sets the button state before applying and the stored switch, then checks the
    // button, the capture, and the baseline used. A stored 7.4 is expected as a baseline of 7.
    const Case cases[] = {
        {"released, stored on: pressed, capture starts, stored baseline used meanwhile", false, kTrue, true, 7},
        {"pressed, stored on: no new capture", true, kTrue, false, 7},
        {"pressed, stored off: released", true, kFalse, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clicking only when the state differs brings the button to the case's starting state
        // without toggling it twice.
        if (w->chkOff->isChecked() != c.pressedBefore) w->chkOff->click();
        // Cleared so the case shows only whether applying starts a capture.
        w->baseCapture = false;
        gMoniWaveSet[0].CupOn = c.cupOn;
        gMoniWaveSet[0].CupValue = 7.4f;
        w->setInitMoniNum();
        EXPECT_EQ(w->chkOff->isChecked(), c.cupOn == kTrue);
        EXPECT_EQ(w->baseCapture, c.capturing);
        EXPECT_EQ(w->basePx, c.basePx);
        EXPECT_EQ(w->baseCount, 0);
    }
}

// The strip beside the trace marks the maximum and minimum seen; cmdReset clears both.
TEST_F(WaveWindow, PeakStripMarksMaxAndMinAndClearEmptiesIt) {
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    const platform::qt::QtPicture& strip = w->picMaxMin->picture();
    const int H = strip.height();
    Feed(w, "+02000", 0);
    // Max at its row, min (still +1E10) yellow along the top.
    EXPECT_EQ(strip.point(5, Row(w, 2000)), kMaxMarkColour);
    // After one reading, the minimum is still at its start value of +1E10, off the strip, and is
    // marked in the beyond-strip colour at the top row.
    EXPECT_EQ(strip.point(5, 0), kBeyondStripColour);
    Feed(w, "-01000", 5);
    EXPECT_EQ(strip.point(5, Row(w, -1000)), kMinMarkColour);
    // Once a real minimum exists, the top row goes back to the background.
    EXPECT_EQ(strip.point(5, 0), static_cast<uint32_t>(gMoniWaveSet[0].Back));

    w->cmdReset->click();
    // Every row is checked, because a clear must leave no marker anywhere in the strip.
    for (int y = 0; y < H; ++y) ASSERT_EQ(strip.point(5, y), static_cast<uint32_t>(gMoniWaveSet[0].Back)) << y;
    Feed(w, "+00500", 5);
    EXPECT_EQ(strip.point(5, Row(w, 500)), kMaxMarkColour);
    EXPECT_EQ(strip.point(5, 0), kBeyondStripColour) << "the min marker is yellow at the top";
}

TEST_F(WaveWindow, SliderMovesTheZeroLevelAndStoresTheOffset) {
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    // A slider value of 4 puts zero two divisions below the centre. At 1000 per division, as the
    // default label shows, the label reads 2000.
    w->sdrYPos->setValue(4);
    EXPECT_EQ(w->lblOffSet->text(), "2000");
    EXPECT_EQ(gMoniWaveSet[0].Offset, 4);
    EXPECT_EQ(w->sdrYPos->toolTip(), "Gnd Level");
    const int divisionsPx = RoundPx(2 * 1000 * static_cast<double>(w->scale.pxPerUnit));
    EXPECT_EQ(Row(w, 0), w->scale.centreY + divisionsPx) << "zero two divisions below the centre";
}

// Fields that are not numbers are ignored. The unused field shows "unused" and clears the strip. A
// disconnect freezes the trace and writes its labels only once.
TEST_F(WaveWindow, UnusedDisconnectAndOtherTexts) {
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    Feed(w, "+01000", 0);
    Feed(w, "+01000", 20);
    // "*" and "abc" leave the last value on the label.
    w->Monitoring("*");
    w->Monitoring("abc");
    EXPECT_EQ(w->lblMonitor->text(), "1000");
    w->Monitoring("------");
    EXPECT_EQ(w->lblMonitor->text(), "unused");
    // The unused display still counts as live, unlike a disconnect.
    EXPECT_TRUE(w->moniLive);
    const platform::qt::QtPicture& strip = w->picMaxMin->picture();
    for (int y = 0; y < strip.height(); ++y) ASSERT_EQ(strip.point(5, y), static_cast<uint32_t>(gMoniWaveSet[0].Back));

    const QImage before = Trace(w).image();
    w->MoniDisConnect();
    EXPECT_EQ(w->lblMonitor->text(), "---");
    EXPECT_EQ(w->lblUnitNum->text(), "");
    EXPECT_EQ(Trace(w).image(), before) << "the frozen trace under the same grid";
    // A second disconnect in a row does not write the label again, so the marker text survives.
    w->lblMonitor->setText("painted once");
    w->MoniDisConnect();
    EXPECT_EQ(w->lblMonitor->text(), "painted once");
}

// A unit is set for the meter in use, yet the window shows none, and the Y label has no unit for
// an instrument that is not connected.
TEST_F(WaveWindow, InstrumentNotConnectedEmptiesTheUnitAndShowsTheDisconnectDisplay) {
    Open({Steady(kFirst)});
    gMeters[1].Unit[1] = 5;
    frmMoniWave* w = OpenWave(1, kNobody);
    EXPECT_EQ(w->lblUnitNum->text(), "");
    EXPECT_EQ(w->lblYScale->text(), "Y:1000/div");
    MonitorCycle();
    EXPECT_EQ(w->lblMonitor->text(), "---");
    // No monitor command is sent for an instrument that is not connected.
    EXPECT_TRUE(MonCommands().empty());
}

TEST_F(WaveWindow, RelayoutSizesTheTraceFromTheClientAreaAndStoresThePlace) {
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    QMdiSubWindow* frame = MonitorWindowsOf(MonitorKind::Wave).window(0);
    // 30, 45 and 600 pixels are stored as 450, 675 and 9000 units.
    frame->setGeometry(30, 45, 600, 300);
    clock.advance(300);
    w->tmrResize_Timer();
    // The trace takes the client width less the fixed columns: 92 to its left, 10, 1 and 48 to its
    // right. Its height is the client height less 32.
    EXPECT_EQ(Trace(w).width(), w->width() - 92 - 10 - 1 - 48);
    EXPECT_EQ(Trace(w).height(), w->height() - 32);
    // The strip starts one pixel right of the trace.
    EXPECT_EQ(w->picMaxMin->x(), 92 + Trace(w).width() + 1);
    EXPECT_EQ(w->sdrYPos->height(), Trace(w).height() + 15);
    // The off-screen buffer is kept the same width as the visible trace.
    EXPECT_EQ(w->picWaveSub.width(), Trace(w).width());
    EXPECT_EQ(gMoniWaveSet[0].Left, 30 * 15);
    EXPECT_EQ(gMoniWaveSet[0].Top, 45 * 15);
    EXPECT_EQ(gMoniWaveSet[0].Width, 600 * 15);
    // The relayout leaves the trace empty but for the grid: no trace colour anywhere.
    const uint32_t fore = static_cast<uint32_t>(gMoniWaveSet[0].Fore);
    // Every seventh column is enough to find a trace segment left over from the old layout.
    for (int x = 0; x < Trace(w).width(); x += 7) ASSERT_TRUE(RowsIn(Trace(w), x, fore).empty()) << x;
}

// The first point drawn after a relayout starts a trace of its own: the last point taken before
// it lies on the old layout's rows and is not joined to the new one, whether the trace was running
// or the record had just been applied (its first sample only starting the time base).
TEST_F(WaveWindow, TheFirstPointAfterARelayoutIsNotJoinedToTheOldLayoutsLastPoint) {
    // The first case draws a point before the resize while the trace is running. In the second,
    // the record is applied just before, so the last old sample only restarts the time base.
    const struct {
        const char* name;
        bool applied;  // the record applied just before the last sample of the old layout
    } cases[] = {{"trace running", false}, {"record just applied", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open({Steady(kFirst)});
        frmMoniWave* w = OpenWave(0, kFirst);
        ASSERT_NE(w, nullptr);
        Feed(w, "+04000", 0);
        Feed(w, "+04000", 20);
        if (c.applied) w->setInitMoniNum();
        Feed(w, "+04000", 20);
        // The resize changes the rows, so the old point's row means nothing in the new layout.
        MonitorWindowsOf(MonitorKind::Wave).window(0)->resize(640, 330);
        clock.advance(300);
        w->tmrResize_Timer();
        const int copies = w->traceCopies();
        Feed(w, "-04000", 20);
        ASSERT_EQ(w->traceCopies(), copies + 1) << "the sample was drawn";
        const uint32_t fore = static_cast<uint32_t>(gMoniWaveSet[0].Fore);
        const int W = Trace(w).width();
        EXPECT_EQ(RowsIn(Trace(w), W - 1, fore), std::vector<int>{Row(w, -4000)});
        // The columns of the new span except the newest are checked in the buffer, where the grid
        // cannot hide a joining line.
        for (int x = W - w->shiftPx; x < W - 1; ++x)
            ASSERT_TRUE(RowsIn(w->picWaveSub, x, fore).empty()) << "a line joins the old layout's last point at " << x;
        // Each case needs a fresh fixture and window, so the fixture is torn down and set up again
        // by hand inside the loop.
        TearDown();
        SetUp();
    }
}

// An hour's gap scrolls everything out, and a value far off the scale draws no long line.
TEST_F(WaveWindow, AGapLongerThanThePictureScrollsEverythingOutAndAFarValueIsDrawnCheaply) {
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    Feed(w, "+00000", 0);
    Feed(w, "+00000", 10);
    // At 0.1 per division, 99999 lies about a million divisions from zero.
    gMoniWaveSet[0].Full = 0.1f;  // 99999 readings lie tens of thousands of pixels away
    w->setInitMoniNum();
    Feed(w, "+00000", 0);
    // One hour against a 100 ms picture is far more than one width of scroll.
    Feed(w, "+99999", 3'600'000);
    const uint32_t fore = static_cast<uint32_t>(gMoniWaveSet[0].Fore);
    EXPECT_EQ(w->shiftPx >= Trace(w).width(), true);
    EXPECT_TRUE(RowsIn(Trace(w), 0, fore).empty()) << "the old trace scrolled out";
    // The far value leaves at most one row of trace colour in the newest column.
    EXPECT_FALSE(RowsIn(Trace(w), Trace(w).width() - 1, fore).size() > 1);
}

TEST_F(WaveWindow, TheTraceShownIsTheBufferWithTheGridAndCentreLinesDrawnOverIt) {
    // After every reading, through a change of scale and grid colour, one of the centre lines'
    // colour alone (black and white) and a relayout to another size.
    Open({Steady(kFirst)});
    frmMoniWave* w = OpenWave(0, kFirst);
    // Rebuilds the expected screen from the buffer by drawing the grid and centre lines over a
    // copy. It then compares the whole image and where drawing stopped.
    const auto check = [&] {
        platform::qt::QtPicture want = w->picWaveSub;
        const MoniWaveSet& r = gMoniWaveSet[0];
        DrawDivisionGrid(want, w->scale.centreX, w->scale.centreY, static_cast<uint32_t>(r.Grid));
        DrawCentreLines(want, w->scale.centreX, w->scale.centreY, static_cast<uint32_t>(r.Gnd));
        ASSERT_TRUE(Trace(w).image() == want.image());
        EXPECT_EQ(Trace(w).currentX(), want.currentX());
        EXPECT_EQ(Trace(w).currentY(), want.currentY());
    };
    const char* readings[] = {"+00000", "+00300", "-00800", "+01200", "+00050", "-00020", "+00700"};
    // Round 1 changes the scale and grid colour, round 2 the zero-line colour, and round 3 the
    // size.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            gMoniWaveSet[0].Full = 500;
            gMoniWaveSet[0].Grid = 0x00FFFFFF;
            w->setInitMoniNum();
        }
        if (round == 2) {
            gMoniWaveSet[0].Gnd = 0x00000000;
            w->setInitMoniNum();
        }
        if (round == 3) {
            MonitorWindowsOf(MonitorKind::Wave).window(0)->resize(560, 260);
            clock.advance(300);
            w->tmrResize_Timer();
        }
        for (const char* v : readings) {
            SCOPED_TRACE(v);
            const int copies = w->traceCopies();
            Feed(w, v, 37);
            // Only readings that copied the buffer to the screen are checked. Others leave the
            // screen as it was.
            if (w->traceCopies() > copies) check();
        }
    }
    EXPECT_GT(w->traceCopies(), 10);
}

// Uses records 0 and 1 on the same instrument, so both windows read the same stream.
TEST_F(WaveWindow, WritingOnlyTheChangedPixelsGivesThePicturesOfTheWholeRedrawAfterEveryReading) {
    // Two windows fed the same readings at the same times, one redrawing the whole trace for every
    // reading: after every reading their buffers and pictures are the same, through clears, the
    // disconnect and unused displays, relayouts, other speeds (scrolls of every size, past the width too),
    // colours, zero levels and sizes, and readings far off the scale at both ends.
    Open({Steady(kFirst)});
    frmMoniWave* spans = OpenWave(0, kFirst);
    frmMoniWave* whole = OpenWave(1, kFirst);
    ASSERT_TRUE(spans && whole);
    // The second window redraws the whole trace for every reading, as the reference for the
    // span-by-span window.
    whole->setWholeTraceOnly(true);
    const std::array<frmMoniWave*, 2> both{spans, whole};
    const auto resizeBoth = [&](int width, int height) {
        for (int i = 0; i < 2; ++i) MonitorWindowsOf(MonitorKind::Wave).window(i)->resize(width, height);
        clock.advance(300);
        for (frmMoniWave* w : both) w->tmrResize_Timer();
    };
    const auto apply = [&](const std::function<void(MoniWaveSet&)>& change) {
        for (int i = 0; i < 2; ++i) change(gMoniWaveSet[static_cast<size_t>(i)]);
        for (frmMoniWave* w : both) w->setInitMoniNum();
    };
    resizeBoth(520, 190);
    // Compares the buffers, the screens, the peak strips, the pen positions of buffer and screen,
    // and the copy counts.
    const auto same = [&] {
        ASSERT_EQ(spans->picWaveSub.image().size(), whole->picWaveSub.image().size());
        ASSERT_TRUE(spans->picWaveSub.image() == whole->picWaveSub.image());
        ASSERT_TRUE(Trace(spans).image() == Trace(whole).image());
        ASSERT_TRUE(spans->picMaxMin->picture().image() == whole->picMaxMin->picture().image());
        for (auto [a, b] : {std::pair{&spans->picWaveSub, &whole->picWaveSub},
                            std::pair{&spans->picWave->picture(), &whole->picWave->picture()}}) {
            ASSERT_EQ(a->currentX(), b->currentX());
            ASSERT_EQ(a->currentY(), b->currentY());
        }
        ASSERT_EQ(spans->traceCopies(), whole->traceCopies());
    };

    // A fixed seed makes every run use the same readings and steps. The multiplier and increment
    // are the usual linear congruential constants.
    uint32_t seed = 2026;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits of the state, reduced to 0 to n-1.
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    int value = 0;
    for (int pass = 0; pass < 700; ++pass) {
        SCOPED_TRACE(pass);
        switch (pass) {
            case 80: for (frmMoniWave* w : both) w->cmdReset->click(); break;
            case 140: for (frmMoniWave* w : both) w->MoniDisConnect(); break;
            case 200: apply([](MoniWaveSet& r) { r.Speed = 2; }); break;  // 500 ms a picture
            case 260: for (frmMoniWave* w : both) w->Monitoring("------"); break;
            case 300:
                apply([](MoniWaveSet& r) {
                    r.Speed = 0;
                    r.Fore = 0x0000FF;
                    r.Back = 0x202020;
                    r.Grid = 0x00FF00;
                    r.Gnd = 0xFFFFFF;
                });
                break;
            case 360: resizeBoth(430, 260); break;
            case 390: for (frmMoniWave* w : both) w->layoutMoni(); break;  // the same size again
            // A negative slider value moves the zero level the other way.
            case 420: for (frmMoniWave* w : both) w->sdrYPos->setValue(-6); break;
            case 480: apply([](MoniWaveSet& r) { r.Full = 700; }); break;
            case 540: for (frmMoniWave* w : both) w->chkOff->click(); break;
            // A trace in the background colour, so spans must still match when the trace cannot be
            // seen.
            case 600: apply([](MoniWaveSet& r) { r.Fore = r.Back; }); break;
            case 640: apply([](MoniWaveSet& r) { r.Fore = 0xFF00FF; r.Speed = 5; }); break;
            default: break;
        }
        // Mostly a walk over the picture and a little past its edges, now and then a jump or a
        // reading far off the scale.
        const int kind = next(20);
        // One reading in twenty is a jump: half of these far off the scale at ±99999, half
        // anywhere within ±6000. The rest walk by up to ±400 within ±6000.
        if (kind == 0)
            value = next(2) ? 99999 : -99999;
        else if (kind == 1)
            value = next(12001) - 6000;
        else
            value = std::clamp(value + next(801) - 400, -6000, 6000);
        char field[8];
        // Sign and five digits, as the instrument sends them; for example, -99999 becomes
        // "-99999".
        std::snprintf(field, sizeof field, "%c%05d", value < 0 ? '-' : '+', std::abs(value));
        // Steps of no scroll up to past the whole picture.
        const int step = next(40) == 0 ? 150 + next(400) : next(12);
        clock.advance(step);
        for (frmMoniWave* w : both) w->Monitoring(field);
        same();
        // Stops at the first mismatch so the trace names the pass where the windows parted.
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(spans->traceCopies(), 400);
    // Most drawn readings should take the span path, and the reference window never does.
    EXPECT_GT(spans->spanPasses(), spans->traceCopies() * 3 / 4) << "most readings scroll by spans";
    EXPECT_EQ(whole->spanPasses(), 0);
}

}  // namespace
