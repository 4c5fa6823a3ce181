// The circle monitor window fed by the monitor pass from simulated instruments: labels, needle,
// out-of-range display, peak marks, loss, layout, checked on the picture.
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <cmath>

#include "tests/monitors/test_barcircle_fixture.h"

namespace {

using montest::BarCircleTest;
using montest::Steady;

// Serial of the single simulated instrument in every test; the serial label shows it as "Ser:
// 1111111".
constexpr int kFirst = 1111111;
// Needle colour that OpenFor writes into record 0's Fore, so needle pixels can be compared against
// it.
constexpr uint32_t kFore = 0x00C000;
// Colour the tests expect where nothing is drawn over the dial: the bare face and an indicator box
// with nothing out of range.
constexpr uint32_t kBack = 0x2F2F2F;

// Fixture whose helpers read single pixels of the drawn dial, so tests check the picture itself
// rather than the window's state.
class CircleWindow : public BarCircleTest {
protected:
    // Always opens record 0 and sets its Fore before the window reads it. Tests that open other
    // records (1 in the last two tests) set their colours themselves.
    frmMoniCircle* OpenFor(int32_t serial, int32_t ch = 1) {
        gMoniCircleSet[0].Fore = static_cast<int32_t>(kFore);
        return OpenCircle(0, serial, ch);
    }
    // The pixel at distance `radii` radii from the centre, `deg` degrees counter-clockwise from 3 o'clock.
    static uint32_t At(frmMoniCircle* w, double radii, double deg) {
        // The dial's centre and radius are read after layout, so sample points follow the current
        // size of the picture.
        const auto& d = w->dial;
        // Converts to radians for cos and sin. For example, 135 degrees is about 2.356 rad,
        // pointing up and to the left (10:30).
        const double rad = deg * M_PI / 180;
        // y is subtracted because picture rows grow downward. With radii 0.5 and deg 90 the point
        // lies half a radius straight above the centre. lround picks the nearest pixel.
        return w->picWave->picture().point(static_cast<int>(std::lround(d.centreX + radii * d.radius * std::cos(rad))),
                                           static_cast<int>(std::lround(d.centreY - radii * d.radius * std::sin(rad))));
    }
    // The middle of the indicator box.
    static uint32_t Indicator(frmMoniCircle* w) {
        // The centre uses integer arithmetic on the box edges. For a box 10..20 by 4..9 it samples
        // (15, 6).
        const DialBox b = IndicatorOutline(w->dial);
        return w->picWave->picture().point(static_cast<int>((b.left + b.right) / 2), static_cast<int>((b.top + b.bottom) / 2));
    }
};

TEST_F(CircleWindow, LabelsAndTheFirstValueFromThePass) {
    // Channel 1 of the instrument reads 500, which the first cycle shows in lblMonitor.
    Open({Steady(kFirst, {500, 0, 0, 0})});
    frmMoniCircle* w = OpenFor(kFirst);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->picWave->isHidden());
    EXPECT_EQ(CircleFrame(0)->windowTitle(), "[1] ");
    EXPECT_EQ(w->lblSerNum->text(), "Ser: 1111111");
    EXPECT_EQ(w->lblChNum->text(), "Ch: 1");
    EXPECT_EQ(w->lblOffSet->text(), "0");
    // A third of the default 0..1000 scale, printed with six decimals.
    EXPECT_EQ(w->lbl1_3Scale->text(), "333.333333");
    EXPECT_EQ(w->lbl2_3Scale->text(), "666.666666");
    EXPECT_EQ(w->lblFullScale->text(), "1000");
    EXPECT_EQ(w->lblYScale->text(), "Y:1000ue[FS]");
    EXPECT_EQ(w->lblUnitNum->text(), "ue");
    EXPECT_EQ(w->picWave->width(), w->picWave->height()) << "the dial is square";
    // Before any cycle, nothing has been drawn half way out towards 3 o'clock.
    EXPECT_EQ(At(w, 0.5, 0), kBack) << "the bare dial before any value";
    // 1 - 2/radius samples two pixels inside the rim, at 45 degrees.
    EXPECT_EQ(At(w, 1.0 - 2.0 / w->dial.radius, 45), 0x8F8F8Fu) << "a major tick";

    // One cycle sends exactly one MON0 request, to the window's serial.
    Cycles(1);
    EXPECT_EQ(MonCommands(), std::vector<std::string>{"1111111:MON0"});
    EXPECT_EQ(w->lblMonitor->text(), "500");
    // The scale sweeps 270 degrees clockwise from 6 o'clock (270) to 3 o'clock (0), so the angle
    // is 270 - 270*value/1000. For 500 this is 270 - 135 = 135.
    EXPECT_EQ(At(w, 0.5, 135), kFore) << "500 of 0..1000 points to 10:30";
    EXPECT_EQ(At(w, 0.85, 135), kFore) << "the thin part";
    // With no minimum yet, the end colour lies where the end stop is, at 0 degrees.
    EXPECT_EQ(At(w, 0.5, 0), kDialEndColor) << "the minimum, not set yet, lies on the end stop";
    EXPECT_EQ(Indicator(w), kBack);
}

TEST_F(CircleWindow, ValuesAtAndBeyondTheEnds) {
    Open({Steady(kFirst)});
    frmMoniCircle* w = OpenFor(kFirst);
    struct Case {
        const char* name;
        const char* field;
        double needleDeg;  // counter-clockwise from 3 o'clock
        uint32_t indicator;
    } cases[] = {
        {"exactly the end points to 3 o'clock", "+01000", 0, kBack},
        {"above the end lies on the end stop, box in the maximum colour", "+01001", 0, kDialMaxColor},
        {"below the start lies on the start stop, box in the minimum colour", "-00001", 270, kDialMinColor},
        {"the start itself points to 6 o'clock", "+00000", 270, kBack},
    };
    // Each case starts from a reset, so peaks left by an earlier case cannot colour the indicator.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->cmdReset->click();
        // Monitoring takes the reply field directly, bypassing the pass. "+01001" is 1001, one
        // past the end.
        w->Monitoring(c.field);
        // Sampling at 0.5 and 0.9 radii checks that the whole needle lies on that angle, not just
        // a point near the centre.
        EXPECT_EQ(At(w, 0.5, c.needleDeg), kFore);
        EXPECT_EQ(At(w, 0.9, c.needleDeg), kFore);
        EXPECT_EQ(Indicator(w), c.indicator);
    }
}

// Full 0 with Offset 1000 puts the end below the start. The test expects the indicator to leave
// kBack for readings both inside and outside 0..1000.
TEST_F(CircleWindow, EndBelowStartMakesEveryValueOutOfRange) {
    Open({Steady(kFirst)});
    gMoniCircleSet[0].Full = 0;
    gMoniCircleSet[0].Offset = 1000;
    frmMoniCircle* w = OpenFor(kFirst);
    for (const char* field : {"+00500", "+01000", "-00500", "+02000"}) {
        SCOPED_TRACE(field);
        w->Monitoring(field);
        EXPECT_NE(Indicator(w), kBack);
    }
}

TEST_F(CircleWindow, PeakMarksAndClear) {
    Open({Steady(kFirst)});
    frmMoniCircle* w = OpenFor(kFirst);
    // Angle = 270 - 202.5 = 67.5 counter-clockwise from 3 o'clock, which is where the maximum mark
    // is checked.
    w->Monitoring("+00750");  // 202.5 degrees along the scale: half way from 12 to 3 o'clock
    // 250 is 67.5 degrees along the scale, so its mark lies at 270 - 67.5 = 202.5.
    w->Monitoring("+00250");  // a minimum at 67.5 along
    w->Monitoring("+00500");
    // Radius 0.95 samples the peak marks near the rim, beyond the needle's check points.
    EXPECT_EQ(At(w, 0.95, 67.5), kDialMaxColor);
    EXPECT_EQ(At(w, 0.95, 270 - 67.5), kDialMinColor);
    EXPECT_EQ(At(w, 0.95, 135), kFore);

    // After the reset, one reading sets the maximum to 500 and leaves the minimum unset, so its
    // mark returns to the end stop.
    w->cmdReset->click();
    w->Monitoring("+00500");
    EXPECT_NE(At(w, 0.95, 67.5), kDialMaxColor);
    EXPECT_EQ(At(w, 0.5, 0), kDialEndColor) << "the minimum is unset again";
    EXPECT_EQ(w->state().maxValue, 500.0f);
}

TEST_F(CircleWindow, LossKeepsTheLastNeedleAndUnusedLeavesTheFrame) {
    Open({Steady(kFirst, {500, 0, 0, 0})});
    frmMoniCircle* w = OpenFor(kFirst);
    Cycles(1);
    // Frame copies are counted after the first live reading, to show that loss adds none.
    const int frames = w->frameCopies();
    // DevIndex -1 marks slot 1 as disconnected, as the status poll would.
    gMeters[1].DevIndex = -1;
    Cycles(2);
    EXPECT_EQ(w->lblMonitor->text(), "---");
    EXPECT_EQ(w->lblUnitNum->text(), "");
    // The loss display changes labels only: no new frame is copied and the last needle picture
    // stays.
    EXPECT_EQ(w->frameCopies(), frames);
    EXPECT_EQ(At(w, 0.5, 135), kFore) << "the last needle stays";
    gMeters[1].DevIndex = 1;
    Cycles(1);
    // Reconnecting gives exactly one more frame copy in one cycle.
    EXPECT_EQ(w->frameCopies(), frames + 1);
    EXPECT_EQ(w->lblMonitor->text(), "500");

    // The unused text changes the label but copies no frame.
    w->Monitoring("------");
    EXPECT_EQ(w->lblMonitor->text(), "unused");
    EXPECT_EQ(w->frameCopies(), frames + 1);
    EXPECT_EQ(At(w, 0.5, 135), kFore);
    // A field that is neither a number nor the unused text leaves the label as it was.
    w->Monitoring("+12x45");
    EXPECT_EQ(w->lblMonitor->text(), "unused") << "other texts are ignored";
}

TEST_F(CircleWindow, DialStaysSquareAndLabelsFollowIt) {
    Open({Steady(kFirst)});
    frmMoniCircle* w = OpenFor(kFirst);
    QMdiSubWindow* f = CircleFrame(0);
    struct Case {
        const char* name;
        int width, height;
        bool byHeight;
    } cases[] = {{"wide: sized by the height", 700, 260, true}, {"tall: sized by the width", 300, 500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f->resize(c.width, c.height);
        Settle(w);
        // A wide window is limited by its height less 12 above and 16 below; a tall one by its
        // width less 76 left and 96 right. For a window height of 232, side is 204.
        const int side = c.byHeight ? w->height() - 12 - 16 : w->width() - 76 - 96;
        EXPECT_EQ(w->picWave->width(), side);
        EXPECT_EQ(w->picWave->height(), side);
        // Radius is half the side less 4, rounded. For side 204 this is 98.
        EXPECT_EQ(w->dial.radius, static_cast<int>(std::nearbyint(side / 2.0 - 4)));
        // The record stores 15 times the frame width.
        EXPECT_EQ(gMoniCircleSet[0].Width, c.width * 15);
        const int L = 76, T = 12;
        // Labels are placed from the dial's left (76) and top (12) edges, so they move with its
        // side.
        EXPECT_EQ(w->lblOffSet->y(), T + side);
        EXPECT_EQ(w->lblFullScale->x(), L + side + 2);
        EXPECT_EQ(w->lblSerNum->x(), L + side);
        EXPECT_NEAR(w->lbl2_3Scale->x() + w->lbl2_3Scale->width() / 2.0, L + side / 2.0, 1.0);
        // Level with the dial's centre, unless that lies beside the value and its unit in the
        // column under the buttons: then just under the unit.
        if (c.byHeight)
            EXPECT_NEAR(w->lbl1_3Scale->y() + w->lbl1_3Scale->height() / 2.0, T + side / 2.0, 1.0);
        else
            EXPECT_EQ(w->lbl1_3Scale->y(), w->lblUnitNum->y() + w->lblUnitNum->height() + 1);
    }
}

// Made small (down to 160 x 120, as a user may drag it) or large, the window keeps the value at its
// place with the unit under it, and the value, unit, Ser, Ch, Y labels and the whole dial inside it;
// no scale label lies over the value or its unit.
TEST_F(CircleWindow, SmallOrLargeTheValueStaysAtItsPlaceAndEverythingInTheWindow) {
    // -32768 gives the widest value text; unit 13 on channel 1 gives a long unit text.
    Open({Steady(kFirst, {-32768, 0, 0, 0})});
    gMeters[1].Unit[1] = 13;  // kg/mm2
    frmMoniCircle* w = OpenFor(kFirst);
    QMdiSubWindow* f = CircleFrame(0);
    const struct {
        const char* name;
        int width, height;
    } sizes[] = {{"default", f->width(), f->height()}, {"large", 700, 400}, {"160 x 120", 160, 120},
                 {"after the small one, default again", 280, 173}, {"flat", 600, 120}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.name);
        f->resize(c.width, c.height);
        Settle(w);
        MonitorCycle();
        EXPECT_EQ(w->lblMonitor->text(), "-32768");
        // The value and unit keep fixed positions at every size, from 160x120 up.
        EXPECT_EQ(w->lblMonitor->pos(), QPoint(4, 58));
        EXPECT_EQ(w->lblUnitNum->pos(), QPoint(4, 72));
        for (QWidget* l : {static_cast<QWidget*>(w->lblMonitor), static_cast<QWidget*>(w->lblUnitNum),
                           static_cast<QWidget*>(w->lblSerNum), static_cast<QWidget*>(w->lblChNum),
                           static_cast<QWidget*>(w->lblYScale), static_cast<QWidget*>(w->lblFullScale),
                           static_cast<QWidget*>(w->lbl1_3Scale), static_cast<QWidget*>(w->picWave)})
            EXPECT_TRUE(w->rect().contains(l->geometry()))
                << l->metaObject()->className() << " at " << l->x() << "," << l->y() << " " << l->width() << "x"
                << l->height() << " in " << w->width() << "x" << w->height();
        // At least 50 pixels of dial remain even at 160x120.
        EXPECT_GE(w->picWave->width(), 50) << "a dial to read";
        EXPECT_EQ(w->picWave->width(), w->picWave->picture().width()) << "the whole dial is drawn";
        // The value and unit column that no scale label may overlap.
        const QRect column = w->lblMonitor->geometry() | w->lblUnitNum->geometry();
        for (QWidget* l : {static_cast<QWidget*>(w->lbl1_3Scale), static_cast<QWidget*>(w->lblOffSet),
                           static_cast<QWidget*>(w->lbl2_3Scale)})
            EXPECT_FALSE(column.intersects(l->geometry())) << l->x() << "," << l->y();
    }
}

TEST_F(CircleWindow, UnitsAndTheNoneSerial) {
    Open({Steady(kFirst)});
    frmMoniCircle* w = OpenFor(kNoSerial, 3);
    // Before the first cycle the unit comes from slot 2, channel 3.
    EXPECT_EQ(w->lblUnitNum->text().toStdString(), MonitorUnitName(2, 3)) << "9999999 matches the first free slot";
    Cycles(1);
    // After a cycle the window shows the disconnect texts and an empty unit.
    EXPECT_EQ(w->lblMonitor->text(), "---");
    EXPECT_EQ(w->lblUnitNum->text(), "");

    frmMoniCircle* other = OpenCircle(1, kFirst, 2);
    gMeters[1].Unit[2] = 14;  // "kPa"
    // Refreshing units relabels lblUnitNum only; lblYScale changes at setInitMoniNum.
    RefreshMonitorUnits();
    EXPECT_EQ(other->lblUnitNum->text(), "kPa");
    EXPECT_EQ(other->lblYScale->text(), "Y:1000ue[FS]") << "the scale keeps its unit until setInitMoniNum";
}

}  // namespace

namespace {

TEST_F(CircleWindow, AFrameRestoringAndShowingOnlyWhatChangedDrawsWhatAWholeFrameDraws) {
    // Two windows on the same settings and readings; the second is laid out afresh before each
    // reading, so it restores the whole dial and shows the whole buffer every time.
    Open({Steady(kFirst)});
    frmMoniCircle* parts = OpenFor(kFirst);
    // Record 1 copies record 0, so both windows draw the same dial and needle colours.
    gMoniCircleSet[1] = gMoniCircleSet[0];
    frmMoniCircle* whole = OpenCircle(1, kFirst);
    ASSERT_TRUE(parts && whole);
    // Equal frame sizes give equal picture sizes, which the assert below depends on.
    CircleFrame(1)->resize(CircleFrame(0)->size());
    Settle(parts);
    Settle(whole);
    ASSERT_EQ(parts->picWave->picture().image().size(), whole->picWave->picture().image().size());
    // Each step runs on parts, then whole is laid out again before the same step, so whole redraws
    // its full dial every time.
    const auto both = [&](const std::function<void(frmMoniCircle*)>& step) {
        step(parts);
        whole->layoutMoni();
        step(whole);
    };
    const std::vector<std::string> readings = {"+00000", "+00400", "-00700", "+01500", "-02000", "+00999",
                                               "+00010", "-01000", "+00300", "+00300", "-00050"};
    for (size_t i = 0; i < readings.size(); ++i) {
        SCOPED_TRACE(readings[i]);
        // At reading 6 both windows clear their peaks before it.
        if (i == 6) both([](frmMoniCircle* w) { w->cmdReset->click(); });
        if (i == 8) {
            // New colours and scale from the settings: a new dial under the needle.
            gMoniCircleSet[0].Fore = gMoniCircleSet[1].Fore = 0x0000FF;
            // A new end of 2000 moves every later needle and mark, so the dial under the needle is
            // drawn anew.
            gMoniCircleSet[0].Full = gMoniCircleSet[1].Full = 2000;
            both([](frmMoniCircle* w) { w->setInitMoniNum(); });
        }
        both([&](frmMoniCircle* w) { w->Monitoring(readings[i]); });
        // Buffers equal, visible pictures equal, and parts' visible picture equals its own buffer.
        EXPECT_TRUE(parts->picWaveSub.image() == whole->picWaveSub.image());
        EXPECT_TRUE(parts->picWave->picture().image() == whole->picWave->picture().image());
        EXPECT_TRUE(parts->picWave->picture().image() == parts->picWaveSub.image());
    }
}

}  // namespace
