// Every slider of the program, in its shown window, driven by the keys and the wheel as the user
// gives them: a vertical zero-level slider has its minimum at the top, so Up, PageUp and the wheel
// turned away from the user move the knob up (the value down) and the zero level up with it; the
// X-Y window's horizontal slider grows to the right. Each step is stored in the record at once.
#include <QApplication>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "monitors/frmMoniWave.h"
#include "monitors/frmMoniXY.h"
#include "tests/monitors/DialogKeys.h"
#include "tests/monitors/test_barcircle_fixture.h"

namespace {

using montest::Steady;

constexpr int kFirst = 1111111;

// One notch of the wheel over the middle of the slider: +1 away from the user, -1 towards.
void Wheel(QSlider* s, int notches) {
    const QPointF at(s->width() / 2.0, s->height() / 2.0);
    QWheelEvent e(at, s->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &e);
}

class Sliders : public montest::BarCircleTest {};

TEST_F(Sliders, KeysAndWheelMoveEverySliderTheWayTheyPoint) {
    Open({Steady(kFirst)});
    gMoniWaveSet[0].OnOff = kTrue;
    gMoniWaveSet[0].Ser = kFirst;
    gMoniXYSet[0].OnOff = kTrue;
    gMoniXYSet[0].Ser = {kFirst, kFirst};
    gMoniBarSet[0].OnOff = kTrue;
    gMoniBarSet[0].Ser = {kFirst, kFirst, kFirst, kFirst};
    auto* wave = OpenKind<frmMoniWave>(MonitorKind::Wave);
    auto* xy = OpenKind<frmMoniX_Y>(MonitorKind::XY);
    auto* bar = OpenKind<frmMoniBar>(MonitorKind::Bar);
    ASSERT_TRUE(wave && xy && bar);

    struct Slider {
        const char* name;
        QSlider* slider;
        std::function<int32_t()> stored;
        bool vertical;
    };
    const Slider sliders[] = {
        {"wave zero level", wave->sdrYPos, [] { return gMoniWaveSet[0].Offset; }, true},
        {"X-Y Y zero", xy->sdrPos[0], [] { return gMoniXYSet[0].Offset[0]; }, true},
        {"X-Y X zero", xy->sdrPos[1], [] { return gMoniXYSet[0].Offset[1]; }, false},
        {"bar zero line", bar->sdrYPos, [] { return gMoniBarSet[0].Offset[3]; }, true},
    };
    struct Input {
        const char* name;
        std::function<void(QSlider*)> give;
        int sign;  // the direction of the value on a vertical slider: -1 is the knob moving up
        bool onHorizontal;  // also given to the horizontal slider, with the same sign
    };
    const Input inputs[] = {
        {"Up", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Up); }, -1, false},
        {"Down", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Down); }, +1, false},
        {"PageUp", [](QSlider* s) { QTest::keyClick(s, Qt::Key_PageUp); }, -1, false},
        {"PageDown", [](QSlider* s) { QTest::keyClick(s, Qt::Key_PageDown); }, +1, false},
        {"wheel away", [](QSlider* s) { Wheel(s, 1); }, -1, false},
        {"wheel towards", [](QSlider* s) { Wheel(s, -1); }, +1, false},
        {"Right", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Right); }, +1, true},
        {"Left", [](QSlider* s) { QTest::keyClick(s, Qt::Key_Left); }, -1, true},
    };
    for (const Slider& s : sliders) {
        ASSERT_TRUE(dialogkeys::Activate(s.slider->window()));
        for (const Input& in : inputs) {
            if (!s.vertical && !in.onHorizontal) continue;
            if (s.vertical && in.onHorizontal) continue;
            SCOPED_TRACE(std::string(s.name) + ", " + in.name);
            s.slider->setValue(0);
            s.slider->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            in.give(s.slider);
            const int moved = s.slider->value();
            EXPECT_NE(moved, 0) << "the slider did not move";
            EXPECT_EQ(moved > 0 ? 1 : -1, in.sign) << "value " << moved;
            EXPECT_EQ(s.stored(), moved) << "stored at once";
        }
        // Home and End go to the top (left) and the bottom (right) end.
        s.slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(s.slider, Qt::Key_Home);
        EXPECT_EQ(s.slider->value(), -10) << s.name;
        QTest::keyClick(s.slider, Qt::Key_End);
        EXPECT_EQ(s.slider->value(), 10) << s.name;
    }
    // The wave window's zero level follows its slider: a step up (towards the minimum at the top)
    // lifts the zero level above the centre of the trace.
    wave->sdrYPos->setValue(0);
    wave->sdrYPos->setFocus(Qt::TabFocusReason);
    QTest::keyClick(wave->sdrYPos, Qt::Key_Up);
    EXPECT_LT(RoundPx(WaveY(0, wave->scale, wave->basePx)), wave->scale.centreY);
}

}  // namespace
