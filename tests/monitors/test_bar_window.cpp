// The bar monitor window fed by the monitor pass from simulated instruments: bars, peak marks,
// lost and unused items, the zero-line slider, layout and unit labels, checked on the picture.
#include <QImage>
#include <QLabel>
#include <QRegion>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/monitors/test_barcircle_fixture.h"

namespace {

using montest::BarCircleTest;
using montest::RowHas;
using montest::RowsOf;
using montest::Steady;

constexpr int kFirst = 1111111;
constexpr int kAbsent = 7654321;
constexpr std::array<int32_t, 4> kFore{0x0000C0, 0x00C000, 0xC00000, 0xC000C0};
constexpr uint32_t kGnd = 0x8F8F8F;
constexpr uint32_t kGrid = 0x4F4F4F;

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

class BarWindow : public BarCircleTest {
protected:
    frmMoniBar* OpenColoured(std::array<int32_t, 4> serials, std::array<int32_t, 4> channels = {1, 2, 3, 4}) {
        gMoniBarSet[0].Fore = kFore;
        return OpenBar(0, serials, channels);
    }
    static int Mid(const frmMoniBar* w, int k) { return (w->bars[k].left + w->bars[k].right) / 2; }
    static uint32_t Fore(int k) { return static_cast<uint32_t>(kFore[static_cast<size_t>(k)]); }
    static std::vector<std::string> Texts(const std::array<QLabel*, 4>& labels) {
        std::vector<std::string> out;
        for (QLabel* l : labels) out.push_back(l->text().toStdString());
        return out;
    }
};

TEST_F(BarWindow, FreshWindowDrawsLiveLostAndUnusedBars) {
    Open({Steady(kFirst, {1000, 0, 0, -500})});
    frmMoniBar* w = OpenColoured({kFirst, kAbsent, kFirst, kFirst}, {1, 1, 2, 4});
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->picWave->isHidden()) << "the first layout shows the graph";
    EXPECT_EQ(BarFrame(0)->windowTitle(), "[1] ");
    EXPECT_EQ(w->lblSerNum[1]->text(), "Ser: 7654321");
    EXPECT_EQ(w->lblChNum[3]->text(), "Ch: 4");
    EXPECT_EQ(w->lblScale[0]->text(), "1000ue/div");
    EXPECT_EQ(w->lblScale[1]->text(), "1000/div") << "no instrument: no unit";

    w->Monitoring({"+01000", "*", "------", "-00500"});
    EXPECT_EQ(Texts(w->lblMonitor), (std::vector<std::string>{"1000", "---", "unused", "-500"}));
    EXPECT_EQ(w->lblUnit[1]->text(), "");
    EXPECT_EQ(w->lblUnit[0]->text(), "ue");

    const auto& p = w->picWave->picture();
    const int h = p.height();
    const int c = w->centreY;
    const double div = (h - 4) / 10.0;
    ASSERT_GT(div, 8) << "room for the checks below";
    // Bar 0 rises one division above the centre.
    EXPECT_EQ(p.point(Mid(w, 0), c - 2), Fore(0));
    EXPECT_EQ(p.point(Mid(w, 0), Round(c - div) + 2), Fore(0));
    EXPECT_NE(p.point(Mid(w, 0), Round(c - div) - 2), Fore(0));
    // Bar 3 falls half a division.
    EXPECT_EQ(p.point(Mid(w, 3), c + 2), Fore(3));
    EXPECT_EQ(p.point(Mid(w, 3), Round(c + div / 2) - 2), Fore(3));
    EXPECT_NE(p.point(Mid(w, 3), Round(c + div / 2) + 2), Fore(3));
    // Bars 1 and 2 are flat: nothing of their colour off the zero line (under the ground line).
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        for (int y : RowsOf(p, Mid(w, k), Fore(k))) EXPECT_EQ(y, c);
    }
    // The lost bar shows its never-set peaks at the edges; the unused one shows none.
    EXPECT_TRUE(RowHas(p, h - 1, w->bars[1].left, w->bars[1].right, kPeakEdgeColor));
    EXPECT_TRUE(RowHas(p, 0, w->bars[1].left, w->bars[1].right, kPeakEdgeColor));
    EXPECT_FALSE(RowHas(p, h - 1, w->bars[2].left, w->bars[2].right, kPeakEdgeColor));
    EXPECT_FALSE(RowHas(p, 0, w->bars[2].left, w->bars[2].right, kPeakEdgeColor));
    // Bar 0's minimum is not set yet (top edge); its maximum is, so the bottom edge stays clear.
    EXPECT_TRUE(RowHas(p, 0, w->bars[0].left, w->bars[0].right, kPeakEdgeColor));
    EXPECT_FALSE(RowHas(p, h - 1, w->bars[0].left, w->bars[0].right, kPeakEdgeColor));
    // The ground line crosses the whole graph at the centre, the grid is drawn over the bars.
    EXPECT_EQ(p.point(1, c), kGnd);
    EXPECT_EQ(p.point(p.width() - 1, c), kGnd);
    EXPECT_TRUE(RowHas(p, c - Round(div * 2), 0, p.width() - 1, kGrid));
}

TEST_F(BarWindow, AReadingThatMovesOneBarAsksToShowOnlyTheRowsItChanged) {
    // The grid lies over the bars on screen; a pass must not ask for the grid's rows to be shown
    // again when the bars under them are the same, and the buffer keeps the bars alone.
    Open({Steady(kFirst)});
    frmMoniBar* w = OpenColoured({kFirst, kFirst, kFirst, kFirst});
    ASSERT_NE(w, nullptr);
    auto& shown = w->picWave->picture();
    QRegion asked;
    const auto show = shown.onDamage;
    shown.onDamage = [&](const QRect& r) {
        asked += r;
        show(r);
    };
    w->Monitoring({"+00400", "+00400", "-00300", "+00100"});
    w->Monitoring({"+00400", "+00400", "-00300", "+00100"});
    const QImage bufferBefore = w->picWaveSub.image().copy();
    asked = QRegion();
    w->Monitoring({"+00400", "+00400", "-00300", "+00100"});
    EXPECT_TRUE(asked.isEmpty()) << "the same readings changed nothing";
    EXPECT_TRUE(w->picWaveSub.image() == bufferBefore) << "the buffer holds the bars, not the grid";
    // (The comparison above sees the same buffer after each pass; this one sees what it holds.)
    int gridPixels = 0;
    for (int y = 0; y < w->picWaveSub.height(); ++y) {
        for (int x = 0; x < w->picWaveSub.width(); ++x) {
            const uint32_t c = w->picWaveSub.point(x, y);
            gridPixels += c == kGrid || c == kGnd;
        }
    }
    EXPECT_EQ(gridPixels, 0) << "no pixel of the grid or the ground line is left in the buffer";
    w->Monitoring({"+00400", "+00600", "-00300", "+00100"});
    ASSERT_FALSE(asked.isEmpty());
    const QRect r = asked.boundingRect();
    const double div = (shown.height() - 4) / 10.0;
    EXPECT_LE(r.left(), Mid(w, 1));
    EXPECT_GE(r.right(), Mid(w, 1));
    EXPECT_LT(r.width(), w->bars[2].left - w->bars[0].right) << "only the second bar's columns";
    EXPECT_LE(r.height(), static_cast<int>(div * 2.5)) << "only the rows between the bar's old and new end";
    shown.onDamage = show;
}

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return "first at " + std::to_string(x) + "," + std::to_string(y);
    return "none";
}

TEST_F(BarWindow, FramesDrawnThroughTheChangedRowsMatchWholeFramesPixelForPixel) {
    // Two windows on the same settings take the same readings; the second draws every frame whole.
    // Between the passes come the changes that redraw or move what the frames rest on.
    Open({Steady(kFirst)});
    for (int i = 0; i < 2; ++i) {
        gMoniBarSet[static_cast<size_t>(i)].Full = {500, 1000, 2000, 100};
        gMoniBarSet[static_cast<size_t>(i)].Offset = {0, 2, -3, 0};
    }
    gMoniBarSet[1].Fore = kFore;
    frmMoniBar* rows = OpenColoured({kFirst, kFirst, kFirst, kFirst});
    frmMoniBar* whole = OpenBar(1, {kFirst, kFirst, kFirst, kFirst});
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(whole, nullptr);
    whole->setWholeFrames(true);
    const std::array<frmMoniBar*, 2> both{rows, whole};
    const auto resize = [&](int width, int height) {
        for (int i = 0; i < 2; ++i) {
            BarFrame(i)->resize(width, height);
            Settle(both[static_cast<size_t>(i)]);
        }
    };
    const auto setRecords = [&](const std::function<void(MoniBarSet&)>& change) {
        for (int i = 0; i < 2; ++i) {
            change(gMoniBarSet[static_cast<size_t>(i)]);
            both[static_cast<size_t>(i)]->setInitMoniNum();
        }
    };
    ASSERT_EQ(rows->picWave->picture().image().size(), whole->picWave->picture().image().size());

    uint32_t seed = 2024;
    const auto random = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    const auto reading = [](int v) {
        char text[16];
        std::snprintf(text, sizeof text, "%+06d", v);
        return std::string(text);
    };
    std::array<int, 4> level{0, 300, -800, 50};
    for (int pass = 0; pass < 720; ++pass) {
        SCOPED_TRACE(pass);
        if (pass == 100 || pass == 610) {
            for (frmMoniBar* w : both) w->cmdReset->click();
        } else if (pass == 160) {
            setRecords([](MoniBarSet& r) {
                r.Fore = {0x00FFFF, 0x202020, 0x8000FF, 0x00FF00};
                r.Back = 0x103050;
                r.Grid = 0xE0E0E0;
                r.Gnd = 0x0000FF;
            });
        } else if (pass == 300 || pass == 340) {
            for (frmMoniBar* w : both) w->sdrYPos->setValue(pass == 300 ? 4 : -10);
        } else if (pass == 380) {
            resize(560, 340);
        } else if (pass == 440) {
            setRecords([](MoniBarSet& r) { r.Full = {100, 50, 3000, 1000}; });
        } else if (pass == 500) {
            for (frmMoniBar* w : both) w->MoniLblDisconnect(2);
        } else if (pass == 520) {
            for (frmMoniBar* w : both) w->MoniNotUseCh();
        } else if (pass == 470) {
            for (frmMoniBar* w : both) w->layoutMoni();  // the same size again
        } else if (pass == 560) {
            resize(420, 230);
        }
        std::vector<std::string> items;
        if ((pass >= 220 && pass < 224) || (pass >= 350 && pass < 353)) {
            items = {"*", "*", "*", "*"};  // the disconnect display
        } else if (pass == 224 || pass == 401) {
            items = {"------", "*", "*", "*"};  // no bar live, none drawn
        } else if (pass == 400) {
            items = {"*", "*", "*", "+00100"};
        } else if (pass == 260) {
            items = {"------", "------", "------", "------"};
        } else {
            for (int k = 0; k < 4; ++k) {
                const int r = random(100);
                int& v = level[static_cast<size_t>(k)];
                if (r < 3) {
                    items.push_back("*");
                    continue;
                }
                if (r < 5) {
                    items.push_back("------");
                    continue;
                }
                if (r < 8) {
                    items.push_back(reading(random(2) ? 99999 : -99999));
                    continue;
                }
                if (r < 60)
                    v = std::clamp(v + random(81) - 40, -9000, 9000);
                else if (r >= 75)
                    v = random(8001) - 4000;
                items.push_back(reading(v));
            }
        }
        for (frmMoniBar* w : both) w->Monitoring(items);

        const QImage& shownRows = rows->picWave->picture().image();
        const QImage& shownWhole = whole->picWave->picture().image();
        ASSERT_TRUE(shownRows == shownWhole) << "graph: " << FirstDifference(shownRows, shownWhole);
        ASSERT_TRUE(rows->picWaveSub.image() == whole->picWaveSub.image())
            << "buffer: " << FirstDifference(rows->picWaveSub.image(), whole->picWaveSub.image());
        ASSERT_EQ(rows->picWaveSub.currentX(), whole->picWaveSub.currentX());
        ASSERT_EQ(rows->picWaveSub.currentY(), whole->picWaveSub.currentY());
        ASSERT_EQ(Texts(rows->lblMonitor), Texts(whole->lblMonitor));
    }
    EXPECT_EQ(rows->frameCopies(), whole->frameCopies());
    EXPECT_EQ(whole->rowFrames(), 0);
    EXPECT_GT(rows->rowFrames(), rows->frameCopies() * 9 / 10) << "most frames take the changed rows alone";
}

TEST_F(BarWindow, PassFetchesOnceForFourBarsLossKeepsTheLastBarsAndReadingsComeBack) {
    Open({Steady(kFirst, {1000, -50, 7, 0})});
    frmMoniBar* w = OpenColoured({kFirst, kFirst, kFirst, kFirst});
    Cycles(1);
    EXPECT_EQ(MonCommands(), std::vector<std::string>{"1111111:MON0"});
    EXPECT_EQ(Texts(w->lblMonitor), (std::vector<std::string>{"1000", "-50", "7", "0"}));
    EXPECT_EQ(w->frameCopies(), 1);
    const auto& p = w->picWave->picture();
    const int c = w->centreY;
    EXPECT_EQ(p.point(Mid(w, 0), c - 3), Fore(0));

    gMeters[1].DevIndex = -1;  // as the status poll marks an unplugged instrument
    Cycles(2);
    EXPECT_EQ(MonCommands().size(), 1u) << "a disconnected slot is never asked";
    EXPECT_EQ(Texts(w->lblMonitor), (std::vector<std::string>{"---", "---", "---", "---"}));
    EXPECT_EQ(Texts(w->lblUnit), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(w->frameCopies(), 1) << "a lost window draws no frame";
    EXPECT_EQ(p.point(Mid(w, 0), c - 3), Fore(0)) << "the last bars stay under the grid";
    EXPECT_EQ(p.point(1, c), kGnd);

    gMeters[1].DevIndex = 1;
    Cycles(1);
    EXPECT_EQ(w->frameCopies(), 2);
    EXPECT_EQ(Texts(w->lblMonitor), (std::vector<std::string>{"1000", "-50", "7", "0"}));
    EXPECT_EQ(Texts(w->lblUnit), (std::vector<std::string>{"", "", "", ""}))
        << "the unit comes back with the next setInitMoniNum, not with a reading";
}

TEST_F(BarWindow, SliderMovesEveryZeroLineAndTheGroundLineButNotTheGrid) {
    Open({Steady(kFirst)});
    frmMoniBar* w = OpenColoured({kFirst, kFirst, kFirst, kFirst});
    EXPECT_EQ(w->sdrYPos->height(), w->picWave->height() + 16);
    EXPECT_EQ(w->sdrYPos->toolTip(), "Gnd Level");
    w->sdrYPos->setValue(10);
    EXPECT_EQ(gMoniBarSet[0].Offset, (std::array<int32_t, 4>{10, 10, 10, 10})) << "stored at once";
    w->Monitoring({"+01000", "+01000", "+01000", "+01000"});

    const auto& p = w->picWave->picture();
    const int h = p.height();
    const int c = w->centreY;
    const int zero = c + w->offsetPx[0];
    EXPECT_GE(zero, h - 3) << "five divisions down is the bottom edge";
    EXPECT_EQ(p.point(1, zero), kGnd);
    EXPECT_NE(p.point(1, c), kGnd);
    EXPECT_TRUE(RowHas(p, c, 0, p.width() - 1, kGrid)) << "the grid stays centred";
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.point(Mid(w, k), zero - 3), Fore(k));
        EXPECT_NE(p.point(Mid(w, k), c - 3), Fore(k)) << "one division up from the bottom stays below the centre";
    }
}

TEST_F(BarWindow, OffsetsFromTheRecordGiveEachBarItsOwnZeroLine) {
    Open({Steady(kFirst)});
    gMoniBarSet[0].Offset = {0, 4, -4, 10};
    frmMoniBar* w = OpenColoured({kFirst, kFirst, kFirst, kFirst});
    EXPECT_EQ(w->sdrYPos->value(), 0) << "the slider shows bar 0's offset";
    EXPECT_EQ(gMoniBarSet[0].Offset, (std::array<int32_t, 4>{0, 4, -4, 10})) << "showing it writes nothing";
    w->Monitoring({"+01000", "+01000", "+01000", "+01000"});

    const auto& p = w->picWave->picture();
    const int c = w->centreY;
    EXPECT_EQ(p.point(1, c), kGnd) << "the ground line follows bar 0";
    int last = -1000;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const int zero = c + w->offsetPx[k];
        EXPECT_EQ(p.point(Mid(w, k), zero - 3), Fore(k));
        EXPECT_NE(p.point(Mid(w, k), zero + 3), Fore(k));
        EXPECT_NE(zero, last);
        last = zero;
    }
}

TEST_F(BarWindow, PeakMarksFollowReadingsAndClearPutsThemBackAtTheEdges) {
    Open({Steady(kFirst)});
    frmMoniBar* w = OpenColoured({kFirst, kFirst, kFirst, kFirst});
    const auto& p = w->picWave->picture();
    const int c = w->centreY;
    const double px = w->pxPerUnit[0];
    const int l = w->bars[0].left, r = w->bars[0].right;
    // A mark under the bar is painted over by it: a falling bar shows the maximum, a rising one
    // the minimum.
    w->Monitoring({"+01000", "+00000", "+00000", "+00000"});
    w->Monitoring({"-00500", "+00000", "+00000", "+00000"});
    EXPECT_TRUE(RowHas(p, Round(c - 1000 * px), l, r, kPeakMaxColor));
    w->Monitoring({"+01000", "+00000", "+00000", "+00000"});
    EXPECT_TRUE(RowHas(p, Round(c + 500 * px), l, r, kPeakMinColor));
    EXPECT_FALSE(RowHas(p, 0, l, r, kPeakEdgeColor));

    w->cmdReset->click();
    w->Monitoring({"+00300", "+00000", "+00000", "+00000"});
    EXPECT_FALSE(RowHas(p, Round(c - 1000 * px), l, r, kPeakMaxColor));
    EXPECT_TRUE(RowHas(p, 0, l, r, kPeakEdgeColor)) << "minimum not set since Clear";
    EXPECT_EQ(w->state().maxValue[0], 300.0f);
}

TEST_F(BarWindow, LayoutSizesTheGraphAndSpreadsOrPacksThePanels) {
    Open({Steady(kFirst)});
    frmMoniBar* w = OpenColoured({kFirst, kFirst, kFirst, kFirst});
    QMdiSubWindow* f = BarFrame(0);
    struct Case {
        const char* name;
        int frameWidth;
        bool spread;
    } cases[] = {{"wide: centred under the quarters", 600, true},
                 // The window goes no narrower than four panels side by side under the graph.
                 {"made narrower than the four panels: they still fit", 380, true}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        f->resize(cs.frameWidth, 300);
        Settle(w);
        const int gw = w->width() - 92 - 24;
        EXPECT_EQ(w->picWave->width(), gw);
        EXPECT_EQ(w->picWave->height(), w->height() - 12 - 66);
        EXPECT_EQ(w->picWave->picture().width(), gw);
        EXPECT_EQ(w->sdrYPos->height(), w->picWave->height() + 16);
        EXPECT_EQ(gMoniBarSet[0].Width, f->width() * 15) << "the relayout stores the place";
        EXPECT_EQ(gMoniBarSet[0].Height, 300 * 15);
        EXPECT_EQ(gw >= 324, cs.spread);
        EXPECT_LE(w->picCh[3]->x() + w->picCh[3]->width(), w->width()) << "the fourth panel is in the window";
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(w->picCh[k]->y(), 12 + w->picWave->height());
            const int expected = cs.spread ? Round(92 + gw / 4.0 * k + gw / 8.0 - 40.5) : 92 + 81 * k;
            EXPECT_EQ(w->picCh[k]->x(), expected);
        }
        // The fresh layout shows the bare grid and the ground line at the centre.
        EXPECT_EQ(w->picWave->picture().point(0, w->centreY), kGnd);
    }
}

TEST_F(BarWindow, UnitRefreshLeavesTheScaleLabelsAndTheNoneSerialTakesTheFreeSlot) {
    Open({Steady(kFirst)});
    gMeters[1].Unit[2] = 10;  // "N"
    frmMoniBar* w = OpenColoured({kFirst, kFirst, kAbsent, kNoSerial});
    EXPECT_EQ(w->lblUnit[1]->text(), "N");
    EXPECT_EQ(w->lblScale[1]->text(), "1000N/div");
    EXPECT_EQ(w->lblUnit[3]->text().toStdString(), MonitorUnitName(2, 4))
        << "9999999 matches the first free slot until the first pass";
    EXPECT_FALSE(w->lblUnit[3]->text().isEmpty());

    gMeters[1].Unit[2] = 11;  // "kN", as new settings sent to the instrument
    RefreshMonitorUnits();
    EXPECT_EQ(w->lblUnit[1]->text(), "kN");
    EXPECT_EQ(w->lblScale[1]->text(), "1000N/div") << "the scale keeps its unit until setInitMoniNum";
    EXPECT_EQ(w->lblUnit[2]->text(), "");

    Cycles(1);
    EXPECT_EQ(w->lblMonitor[3]->text(), "---");
    EXPECT_EQ(w->lblUnit[3]->text(), "");
    EXPECT_EQ(w->lblMonitor[1]->text(), "-50");
    w->setInitMoniNum();
    EXPECT_EQ(w->lblScale[1]->text(), "1000kN/div");
}

}  // namespace

// The bars drawn through the changed rows rest on the rows the last frame left (kept per slot).
// Were they not kept, a row that went back to the back colour would look unchanged when the back
// is white, and a white bar's rows would never be drawn: with these colours, a twin that draws every
// frame whole shows the fault pixel for pixel.
TEST_F(BarWindow, BarsThatShrinkOrGrowMatchWholeFramesWithWhiteBackOrWhiteBars) {
    Open({Steady(kFirst)});
    struct Case {
        const char* name;
        int32_t back;
        std::array<int32_t, 4> fore;
    } cases[] = {
        {"white back", 0xFFFFFF, kFore},
        {"white bars", 0x000000, {0xFFFFFF, 0xFFFFFF, 0x00C000, 0xFFFFFF}},
    };
    int first = 0;  // each case opens a pair of windows of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = first; i < first + 2; ++i) {
            gMoniBarSet[static_cast<size_t>(i)].Full = {1000, 1000, 1000, 1000};
            gMoniBarSet[static_cast<size_t>(i)].Back = c.back;
            gMoniBarSet[static_cast<size_t>(i)].Fore = c.fore;
        }
        frmMoniBar* rows = OpenBar(first, {kFirst, kFirst, kFirst, kFirst});
        frmMoniBar* whole = OpenBar(first + 1, {kFirst, kFirst, kFirst, kFirst});
        first += 2;
        ASSERT_NE(rows, nullptr);
        ASSERT_NE(whole, nullptr);
        whole->setWholeFrames(true);
        const std::vector<std::vector<std::string>> passes = {
            {"+04000", "-04000", "+02000", "+00500"}, {"+04000", "-04000", "+02000", "+00500"},
            {"+01000", "-00500", "+03000", "+00500"}, {"+00000", "+00000", "+00100", "-03000"},
            {"+03500", "-02500", "+00100", "-03000"}, {"+00200", "-00200", "+00100", "+00000"},
        };
        for (size_t pass = 0; pass < passes.size(); ++pass) {
            SCOPED_TRACE(pass);
            for (frmMoniBar* w : {rows, whole}) w->Monitoring(passes[pass]);
            const QImage& shownRows = rows->picWave->picture().image();
            const QImage& shownWhole = whole->picWave->picture().image();
            ASSERT_TRUE(shownRows == shownWhole) << "graph: " << FirstDifference(shownRows, shownWhole);
        }
        EXPECT_GT(rows->rowFrames(), 0) << "the frames went through the changed rows";
    }
}

// With the default colours the same fault shows nowhere on the graph, only in the work: a reading
// that moves one bar writes into the buffer only that bar's rows between its old and new end (and
// the grid or ground rows they cross), never the bars that stayed where they were.
TEST_F(BarWindow, AReadingThatMovesOneBarWritesOnlyItsChangedRowsIntoTheBuffer) {
    Open({Steady(kFirst)});
    gMoniBarSet[0] = MoniBarSet{};
    gMoniBarSet[0].Full = {1000, 1000, 1000, 1000};
    frmMoniBar* w = OpenBar(0, {kFirst, kFirst, kFirst, kFirst});
    ASSERT_NE(w, nullptr);
    w->Monitoring({"+03000", "-02000", "+01000", "+04000"});
    w->Monitoring({"+03000", "-02000", "+01000", "+04000"});
    QRegion written;
    w->picWaveSub.onDamage = [&](const QRect& r) {
        // A grid or ground row drawn across the buffer for the copy and given back: one row.
        if (r.height() == 1 && r.width() > w->bars[1].right - w->bars[1].left + 1) return;
        written += r;
    };
    w->Monitoring({"+03000", "-03000", "+01000", "+04000"});
    w->picWaveSub.onDamage = nullptr;
    ASSERT_FALSE(written.isEmpty());
    const QRect r = written.boundingRect();
    EXPECT_GE(r.left(), w->bars[1].left);
    EXPECT_LE(r.right(), w->bars[1].right) << "only the moved bar's columns";
    const double div = (w->picWaveSub.height() - 4) / 10.0;
    EXPECT_LE(r.height(), static_cast<int>(div * 1.5)) << "only the rows between its old and new end";
}
