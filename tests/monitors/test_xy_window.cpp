// The X-Y monitor window and its settings dialog inside the real main window, fed by the monitor
// pass from simulated instruments through the real library, or by hand for exact fields.
#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <set>

#include "core/mdlTables.h"

#include "core/mdlTexts.h"
#include "core/NumberText.h"
#include "monitors/MoniWaveLogic.h"
#include "monitors/frmMoniXY.h"
#include "monitors/frmMoniXYSet.h"
#include "tests/monitors/DialogKeys.h"
#include "tests/monitors/MonitorFixture.h"

namespace {

using montest::Steady;

constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;
constexpr int kNobody = 3333333;

class XYWindow : public montest::MonitorTest {
protected:
    void TearDown() override {
        if (frmMoniX_YSet* d = frmMoniX_YSet::Current()) delete d;
        montest::MonitorTest::TearDown();
    }
    frmMoniX_Y* OpenXY(int index, int32_t serY, int32_t serX, int32_t chY = 1, int32_t chX = 2) {
        MoniXYSet& r = gMoniXYSet[static_cast<size_t>(index)];
        r.OnOff = kTrue;
        r.Ser = {serY, serX};
        r.Ch = {chY, chX};
        gMainWindowHooks.openMonitor(MonitorKind::XY, index);
        frmMoniX_Y* w = MonitorForm<frmMoniX_Y>(MonitorKind::XY, index);
        if (w) {
            clock.advance(300);
            w->tmrResize_Timer();
        }
        return w;
    }
    static const platform::qt::QtPicture& Graph(frmMoniX_Y* w) { return w->picWave->picture(); }
    // Window 0's client area resized and laid out once the resizing has settled.
    void ResizeClient(frmMoniX_Y* w, int width, int height) {
        QMdiSubWindow* frame = MonitorWindowsOf(MonitorKind::XY).window(0);
        frame->resize(frame->width() - w->width() + width, frame->height() - w->height() + height);
        clock.advance(300);
        w->tmrResize_Timer();
    }
};

TEST(XYLogic, GraphSideFieldsAndPoints) {
    EXPECT_EQ(XYGraphSide(344, 184, 92, 24), 144) << "the height limits it";
    EXPECT_EQ(XYGraphSide(200, 400, 92, 24), 12) << "the width limits it";
    struct Case {
        const char* name;
        const char* item;
        XYField kind;
    };
    const Case cases[] = {{"lost", "*", XYField::Lost},
                          {"reading", "+00500", XYField::Reading},
                          {"unused", "------", XYField::Unused},
                          {"letters", "abcdef", XYField::Error},
                          {"empty", "", XYField::Error}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyXYField(c.item), c.kind);
    }
    // 104 px: 100 usable over ten divisions of 1000 -> 0.01 px per unit.
    const XYScale s = MakeXYScale(104, 104, {1000, -1000}, {0, 2});
    const XYPoint p = XYPointOf(500, 500, s);
    EXPECT_FLOAT_EQ(p.y, 52 - 5);
    EXPECT_FLOAT_EQ(p.x, 52 - 5 + 10) << "a negative X scale mirrors the value and the shift alike";
}

// Every pixel of a picture, to compare two pictures whole.
std::vector<uint32_t> PixelsOf(const platform::Picture& p) {
    std::vector<uint32_t> v;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) v.push_back(p.point(x, y));
    return v;
}

TEST(XYLogic, GridDrawnWithinAnAreaOverAPictureShowingItElsewhereGivesTheWholeGrid) {
    // A picture showing the grid over a pattern gets a new pattern in one area; the grid drawn again
    // in that area alone must leave the same pixels as the whole grid drawn over it: every dot of a
    // line where the whole line puts it, the centre lines over the grid where they cross.
    struct Case {
        const char* name;
        int w, h, cx, cy;
        PixelArea area;
    };
    const Case cases[] = {
        {"inside, off the dot period", 104, 104, 52, 52, {37, 41, 49, 50}},
        {"one pixel on a crossing", 104, 104, 52, 52, {52, 52, 52, 52}},
        {"a column down a grid line", 61, 47, 30, 23, {12, 0, 12, 46}},
        {"the whole picture", 61, 47, 30, 23, {0, 0, 60, 46}},
        {"across the edges", 80, 64, 17, 50, {-5, -9, 90, 12}},
        {"centre near a corner", 80, 64, 3, 61, {0, 55, 11, 63}},
        {"at the right and bottom edges", 97, 71, 48, 35, {85, 59, 96, 70}},
    };
    constexpr uint32_t kGrid = 0x808080, kGnd = 0x0000FF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::qt::QtPicture shown(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) shown.pset(x, y, static_cast<uint32_t>(x * 131 + y * 977) & 0xFFFFFFu);
        DrawDivisionGrid(shown, c.cx, c.cy, kGrid);
        DrawCentreLines(shown, c.cx, c.cy, kGnd);
        // The new pattern in the area; then the grid again, within it and whole.
        for (int y = std::max(c.area.top, 0); y <= std::min(c.area.bottom, c.h - 1); ++y)
            for (int x = std::max(c.area.left, 0); x <= std::min(c.area.right, c.w - 1); ++x)
                shown.pset(x, y, static_cast<uint32_t>(x * 7 + y * 5) & 0xFFFFFFu);
        platform::qt::QtPicture whole = shown;
        DrawDivisionGrid(whole, c.cx, c.cy, kGrid);
        DrawCentreLines(whole, c.cx, c.cy, kGnd);
        DrawGridWithin(shown, c.cx, c.cy, kGrid, kGnd, c.area);
        EXPECT_EQ(PixelsOf(shown), PixelsOf(whole));
        EXPECT_EQ(shown.drawStyle(), platform::DrawStyle::Solid);
    }
}

TEST_F(XYWindow, LivePairsFromTwoInstrumentsDrawSegmentsAfterTheFirstPoint) {
    Open({Steady(kFirst, {500, 0, 0, 0}), Steady(kSecond, {0, -300, 0, 0})});
    frmMoniX_Y* w = OpenXY(0, kFirst, kSecond);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lblSerNum[0]->text(), "Y Ser: 1111111");
    EXPECT_EQ(w->lblSerNum[1]->text(), "X Ser: 2222222");
    EXPECT_EQ(w->lblChNum[1]->text(), "Ch: 2");
    EXPECT_EQ(w->lblScale[0]->text(), "1000ue/div");
    MonitorCycle();
    EXPECT_EQ(w->lblMonitor[0]->text(), "500");
    EXPECT_EQ(w->lblMonitor[1]->text(), "-300");
    EXPECT_EQ(w->traceCopies(), 0) << "the first point is only remembered";
    EXPECT_FALSE(w->shpPoint->isHidden());
    MonitorCycle();
    EXPECT_EQ(w->traceCopies(), 1);
    const XYPoint p = XYPointOf(500, -300, w->scale);
    EXPECT_EQ(Graph(w).point(RoundPx(p.x), RoundPx(p.y)), static_cast<uint32_t>(gMoniXYSet[0].Fore));
    EXPECT_EQ(w->shpPoint->geometry().center().x(), RoundPx(p.x - 3) + 2);
    EXPECT_EQ(MonCommands().size(), 4u) << "one fetch per instrument per pass";
}

TEST_F(XYWindow, ANewSegmentCopiesOnlyTheBoxAroundItOnceTheGraphMatchesTheBuffer) {
    Open({Steady(kFirst)});
    frmMoniX_Y* w = OpenXY(0, kFirst, kFirst);
    w->Monitoring({"+00000", "+00000", "", ""});
    w->Monitoring({"+00100", "+00100", "", ""});
    EXPECT_EQ(w->lastCopy(), QRect(0, 0, Graph(w).width(), Graph(w).height())) << "first copy after apply is whole";
    w->Monitoring({"+00200", "+00200", "", ""});
    EXPECT_LT(w->lastCopy().width(), 10);
    EXPECT_LT(w->lastCopy().height(), 10);
    // Clear: the old trace stays visible until the next point, which copies the cleared buffer.
    const uint32_t fore = static_cast<uint32_t>(gMoniXYSet[0].Fore);
    const XYPoint old = XYPointOf(100, 100, w->scale);
    w->cmdReset->click();
    EXPECT_EQ(Graph(w).point(RoundPx(old.x), RoundPx(old.y)), fore);
    w->Monitoring({"+00300", "+00300", "", ""});
    EXPECT_NE(Graph(w).point(RoundPx(old.x), RoundPx(old.y)), fore);
    const XYPoint now = XYPointOf(300, 300, w->scale);
    EXPECT_EQ(Graph(w).point(RoundPx(now.x), RoundPx(now.y)), fore) << "the segment starts at the last point";
}

TEST_F(XYWindow, TheGraphShowsTheTraceUnderTheWholeGridAfterEveryPoint) {
    // The grid is drawn again only where a new segment was copied; after every point, across a
    // cleared buffer, a lost axis, new settings (grid colours, scale) and a layout at another size,
    // the graph must still be the buffer with the whole grid and the centre lines over it.
    Open({Steady(kFirst)});
    frmMoniX_Y* w = OpenXY(0, kFirst, kFirst);
    ASSERT_NE(w, nullptr);
    const auto expectWholeGrid = [&](int step) {
        platform::qt::QtPicture want = w->picWaveSub;
        DrawDivisionGrid(want, w->scale.centreX, w->scale.centreY, static_cast<uint32_t>(gMoniXYSet[0].Grid));
        DrawCentreLines(want, w->scale.centreX, w->scale.centreY, static_cast<uint32_t>(gMoniXYSet[0].Gnd));
        ASSERT_EQ(PixelsOf(Graph(w)), PixelsOf(want)) << "after point " << step;
    };
    const auto field = [](int v) { return (v < 0 ? "-" : "+") + FormatNumber(std::abs(v), "00000"); };
    for (int i = 0; i < 60; ++i) {
        if (i == 15) w->cmdReset->click();
        if (i == 32) {
            gMoniXYSet[0].Grid = 0x00FFFFFF;
            gMoniXYSet[0].Gnd = 0x000000FF;
            gMoniXYSet[0].Full = {2000, 3000};
            w->setInitMoniNum();
        }
        if (i == 45) ResizeClient(w, w->width() + 60, w->height() + 40);
        const std::string x = i == 25 ? "*" : field(static_cast<int>(4000 * std::sin(i * 0.7)));
        w->Monitoring({field(static_cast<int>(4000 * std::cos(i * 0.45))), x, "", ""});
        if (i != 25) expectWholeGrid(i);
    }
}

TEST_F(XYWindow, FieldsThatAreNoReadingAndLostAxes) {
    Open({Steady(kFirst)});
    frmMoniX_Y* w = OpenXY(0, kFirst, kFirst);
    struct Case {
        const char* name;
        std::vector<std::string> items;
        QString y, x;
        bool pointShown;
    };
    const Case cases[] = {
        {"unused X plots at 0 on X", {"+00500", "------", "", ""}, "500", "unused", true},
        {"letters read error", {"+00500", "abcdef", "", ""}, "500", "error", true},
        {"lost X: pointer hidden, Y goes on", {"+00600", "*", "", ""}, "600", "---", false},
        {"both unused", {"------", "------", "", ""}, "unused", "unused", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->Monitoring(c.items);
        EXPECT_EQ(w->lblMonitor[0]->text(), c.y);
        EXPECT_EQ(w->lblMonitor[1]->text(), c.x);
        EXPECT_EQ(!w->shpPoint->isHidden(), c.pointShown);
    }
    EXPECT_EQ(w->lastY, static_cast<float>(w->scale.centreY));
    EXPECT_EQ(w->lastX, static_cast<float>(w->scale.centreX));

    w->Monitoring({"*", "*", "", ""});
    EXPECT_EQ(w->lblMonitor[0]->text(), "---");
    EXPECT_EQ(w->lblUnitNum[0]->text(), "");
    w->lblMonitor[0]->setText("painted once");
    w->Monitoring({"*", "*", "", ""});
    EXPECT_EQ(w->lblMonitor[0]->text(), "painted once");
}

TEST_F(XYWindow, InstrumentsMissingGiveStarsThroughThePass) {
    Open({Steady(kFirst)});
    frmMoniX_Y* w = OpenXY(0, kNobody, kNobody);
    MonitorCycle();
    EXPECT_EQ(w->lblMonitor[0]->text(), "---");
    EXPECT_EQ(w->lblMonitor[1]->text(), "---");
    EXPECT_TRUE(MonCommands().empty());
}

TEST_F(XYWindow, RelayoutMakesASquareGraphAndSlidersShiftTheZero) {
    Open({Steady(kFirst)});
    frmMoniX_Y* w = OpenXY(0, kFirst, kFirst);
    ResizeClient(w, 344, 184);
    EXPECT_EQ(Graph(w).width(), 144);
    EXPECT_EQ(Graph(w).height(), 144);
    EXPECT_EQ(w->sdrPos[0]->height(), 160);
    EXPECT_EQ(w->sdrPos[1]->width(), 160);

    gMoniXYSet[0].Full[0] = 0.2f;
    w->setInitMoniNum();
    w->sdrPos[0]->setValue(1);
    EXPECT_EQ(w->lblOffSet[0]->text(), "0.100000001490116");
    EXPECT_EQ(gMoniXYSet[0].Offset[0], 1);
    EXPECT_EQ(w->sdrPos[0]->toolTip(), "Gnd Level");
}

// The first point after a relayout starts a trace of its own: the trace drawn before stays at its
// old pixel positions, and the new point is not joined to the last one, which lies on the old scale.
TEST_F(XYWindow, TheFirstPointAfterARelayoutIsNotJoinedToTheOldLayoutsLastPoint) {
    Open({Steady(kFirst)});
    frmMoniX_Y* w = OpenXY(0, kFirst, kFirst);
    ASSERT_NE(w, nullptr);
    w->Monitoring({"+00000", "+00000", "", ""});
    w->Monitoring({"+03000", "+03000", "", ""});
    ResizeClient(w, 420, 330);
    const uint32_t fore = static_cast<uint32_t>(gMoniXYSet[0].Fore);
    const auto traced = [&] {
        std::set<std::pair<int, int>> at;
        for (int y = 0; y < w->picWaveSub.height(); ++y)
            for (int x = 0; x < w->picWaveSub.width(); ++x)
                if (w->picWaveSub.point(x, y) == fore) at.insert({x, y});
        return at;
    };
    const auto before = traced();
    ASSERT_FALSE(before.empty()) << "the old trace is kept in the buffer";
    w->Monitoring({"-03000", "-03000", "", ""});
    const XYPoint p = XYPointOf(-3000, -3000, w->scale);
    std::vector<std::pair<int, int>> joined;  // new trace pixels away from the new point
    for (const auto& [x, y] : traced())
        if (!before.count({x, y}) && (std::abs(x - p.x) > 1 || std::abs(y - p.y) > 1)) joined.push_back({x, y});
    EXPECT_TRUE(joined.empty()) << joined.size() << " pixels of a line to the old layout's last point, from "
                                << joined.front().first << "," << joined.front().second;
    EXPECT_EQ(Graph(w).point(RoundPx(p.x), RoundPx(p.y)), fore) << "the new point is shown";
    // The point after it joins it as every later point does.
    w->Monitoring({"+00000", "-03000", "", ""});
    const XYPoint q = XYPointOf(0, -3000, w->scale);
    EXPECT_EQ(Graph(w).point(RoundPx(p.x), RoundPx((p.y + q.y) / 2)), fore);
}

TEST_F(XYWindow, SlidersAtTheirEndsPutTheZeroAtTheEdgesYDownwardsXToTheRight) {
    Open({Steady(kFirst, {0, 0, 0, 0})});
    frmMoniX_Y* w = OpenXY(0, kFirst, kFirst);
    ResizeClient(w, 344, 184);
    ASSERT_EQ(Graph(w).height(), 144);
    ASSERT_TRUE(dialogkeys::Activate(w));
    // The usable span is two pixels in from each edge: five divisions each side of the centre.
    const float centre = 72;
    const float half = (144 - 4) / 2.0f;
    struct Case {
        const char* name;
        int axis;
        Qt::Key key;
        int32_t offset;
        float y, x;  // the zero point of both axes
    } cases[] = {
        {"Y slider to its bottom end: the zero at the bottom edge", 0, Qt::Key_End, 10, centre + half, centre},
        {"Y slider to its top end: the zero at the top edge", 0, Qt::Key_Home, -10, centre - half, centre},
        {"Y slider one step down: the zero moves down", 0, Qt::Key_Down, -9, centre - half + half / 10, centre},
        {"X slider to its right end: the zero at the right edge", 1, Qt::Key_End, 10, centre - half + half / 10,
         centre + half},
        {"X slider to its left end: the zero at the left edge", 1, Qt::Key_Home, -10, centre - half + half / 10,
         centre - half},
        {"X slider one step right: the zero moves right", 1, Qt::Key_Right, -9, centre - half + half / 10,
         centre - half + half / 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSlider* slider = w->sdrPos[static_cast<size_t>(c.axis)];
        slider->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QTest::keyClick(slider, c.key);
        EXPECT_EQ(slider->value(), c.offset);
        EXPECT_EQ(gMoniXYSet[0].Offset[static_cast<size_t>(c.axis)], c.offset) << "stored at once";
        MonitorCycle();  // readings of 0 on both axes: the point is the zero point
        EXPECT_FLOAT_EQ(w->lastY, c.y);
        EXPECT_FLOAT_EQ(w->lastX, c.x);
    }
}

TEST_F(XYWindow, DialogRefusesAZeroScaleAcceptsANegativeOneAndWritesTheRecord) {
    Open({Steady(kFirst), Steady(kSecond)});
    gMoniXYSet[0].CvalUp = {12, 34};
    frmMoniX_Y* w = OpenXY(0, kFirst, kSecond);
    w->cmdSet->click();
    frmMoniX_YSet* d = frmMoniX_YSet::Current();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->cmbSerNum[0]->currentText(), "1111111");
    EXPECT_EQ(d->cmbScale[0]->count(), 16);

    ASSERT_TRUE(dialogkeys::Activate(d));
    for (const char* bad : {"0", "", "abc", "1e39"}) {
        SCOPED_TRACE(bad);
        dialogkeys::Focus(d->cmbScale[1]);
        dialogkeys::Type(bad);
        dialogkeys::Press(Qt::Key_Tab);
        EXPECT_FALSE(d->fieldValid);
        EXPECT_EQ(d->cmbScale[1]->currentText(), "1000");
    }
    ASSERT_EQ(box.shown.size(), 4u);
    EXPECT_EQ(box.shown[0].text, GetText(157));

    dialogkeys::Focus(d->cmbSerNum[1]);
    dialogkeys::Type("12x");
    dialogkeys::Press(Qt::Key_Tab);
    EXPECT_EQ(d->cmbSerNum[1]->currentText(), "2222222");

    dialogs.queueColor(0x00FF00);
    QTest::mouseClick(d->cmdColor[6], Qt::LeftButton);
    dialogkeys::Focus(d->cmbScale[0]);
    dialogkeys::Type("-500");
    dialogkeys::Press(Qt::Key_Enter);  // Enter with a valid value applies the dialog
    EXPECT_EQ(frmMoniX_YSet::Current(), nullptr);
    EXPECT_EQ(gMoniXYSet[0].Full[0], -500.0f);
    EXPECT_EQ(gMoniXYSet[0].Point, 0x00FF00);
    EXPECT_EQ(gMoniXYSet[0].CvalUp[1], 34.0f) << "the hidden caution values pass through";
    EXPECT_EQ(w->lblScale[0]->text(), "-500ue/div");
}


// "Set" with a longer scale text makes the graph smaller as a relayout does, so that the scale
// labels right of it stay in the window without waiting for the next resize.
TEST_F(XYWindow, SetToALongerScaleKeepsTheScaleLabelsInTheWindow) {
    Open({Steady(kFirst), Steady(kSecond)});
    int16_t widest = 0;
    for (int16_t u = 0; u < static_cast<int16_t>(gUnitName.size()); ++u)
        if (gUnitName[static_cast<size_t>(u)].size() > gUnitName[static_cast<size_t>(widest)].size()) widest = u;
    gMeters[1].Unit[1] = widest;
    gMeters[2].Unit[2] = widest;
    gMoniXYSet[0].Full = {1, 1};
    frmMoniX_Y* w = OpenXY(0, kFirst, kSecond);
    ASSERT_NE(w, nullptr);
    ResizeClient(w, 1, 1);  // as small as it goes
    QTest::mouseClick(w->cmdSet, Qt::LeftButton);
    frmMoniX_YSet* d = frmMoniX_YSet::Current();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(dialogkeys::Activate(d));
    dialogkeys::Focus(d->cmbScale[0]);
    dialogkeys::Type("-12345.6");
    dialogkeys::Focus(d->cmbScale[1]);
    dialogkeys::Type("-12345.6");
    QTest::mouseClick(d->cmdSet, Qt::LeftButton);
    ASSERT_EQ(frmMoniX_YSet::Current(), nullptr);
    for (QLabel* l : {w->lblScale[0], w->lblScale[1]}) {
        ASSERT_TRUE(l->text().startsWith("-12345.6")) << l->text().toStdString();
        EXPECT_TRUE(w->rect().contains(l->geometry()))
            << l->text().toStdString() << " at " << l->x() << " wide " << l->width() << " in " << w->width();
    }
    EXPECT_EQ(w->picWave->width(), Graph(w).width()) << "the whole graph is drawn";
}

}  // namespace
