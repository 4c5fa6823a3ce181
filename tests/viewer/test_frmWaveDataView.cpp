// The viewer window over a recorded data file: opening and drawing, cancel and close while it
// draws, cursors and measurements, the progress window, and pictures of both editions.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/NumberText.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "mainwin/mdiMain.h"
#include "platform/Services.h"
#include "platform/testing/Doubles.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/WaveColumnData.h"
#include "viewer/frmWaveDataView.h"
#include "viewer/frmWaveProgress.h"

namespace {

// An event pump that runs a step of the test at chosen pumps (the drawing pumps while it goes on,
// at least every few columns).
class StepPump : public platform::EventPump {
public:
    StepPump() { platform::setPump(this); }
    ~StepPump() override { platform::setPump(nullptr); }
    void doEvents() override {
        ++pumps;
        if (onPump) onPump(pumps);
    }
    void waitForEvents(int) override {}
    int pumps = 0;
    std::function<void(int)> onPump;
};

constexpr int kSamples = 5000;

class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A frame of the screen passes between any two looks at the clock, so a drawing serves
        // events at every point where it may.
        clock.msPerLook = frmWaveDataView::kScreenFrameMs;
        InitTables();
        gLangOffset = 5000;
        rows = viewertest::SignalRows(kSamples);
        viewertest::WriteDat(dir / "SIG.DAT", rows);
        WriteHeader("1,0.5,-1,2", 1000);
        Select(1, kSamples);
    }
    void WriteHeader(const std::string& slope, int rate) {
        viewertest::WriteHed(dir / "SIG.HED", "SIG01", 4, rate, kSamples, "Sine,Square,Ramp,Slow", "ue,mV,ue,N", slope);
    }
    void Select(int first, int last, const std::string& chList = "1,2,3,4") {
        viewertest::SelectOneFile(dir / "SIG", first, last, 1000, chList);
    }
    // Opens a viewer of 1100 x 640 pixels the way the main window does.
    std::unique_ptr<frmWaveDataView> Open(bool autoSw = true) {
        auto v = std::make_unique<frmWaveDataView>();
        v->resize(1100, 640);
        v->setWaveFileInfo();
        v->initWaveViewWork();
        v->waveViewWork(autoSw);
        return v;
    }
    static int WavePixels(frmWaveDataView& v, int ch) {
        const auto& pic = v.picWaveGraph->picture();
        int count = 0;
        for (int y = v.geometry().StripTop(ch); y < v.geometry().StripTop(ch) + v.geometry().stripHeight; ++y)
            for (int x = 0; x < pic.width(); ++x) count += pic.point(x, y) == 0xFF;
        return count;
    }
    kmtest::TempFolder dir;
    viewertest::Rows rows;
    platform::testing::ManualClock clock;
    StepPump pump;
    platform::testing::ScriptedMessageBox boxes;
};

}  // namespace

TEST_F(ViewerWindow, OpeningDrawsEveryColumnThenEnablesTheCommands) {
    auto v = Open();
    const auto& g = v->geometry();
    EXPECT_EQ(g.graphWidth, 24 * 37) << "(1100 - 68 - 150) / 24 = 36.75";
    EXPECT_EQ(v->picWaveGraph->width(), g.graphWidth);
    EXPECT_GE(pump.pumps, (g.graphWidth + kWaveServeColumns - 1) / kWaveServeColumns)
        << "events are served while the drawing goes on";
    EXPECT_EQ(v->windowTitle().toStdString(), "SIG01.DAT0.000 - 4.999sec");
    EXPECT_EQ(v->lblTime[0]->text().toStdString(), "0.000");
    EXPECT_EQ(v->lblTime[4]->text().toStdString(), "4.999");
    EXPECT_EQ(v->lblCHCap[1]->text().toStdString(), "Square");
    EXPECT_EQ(v->lblUnit[3]->text().toStdString(), "[N]");
    // The full scale grew with the data to the largest magnitude times the slope.
    int sineMax = 0;
    for (const auto& r : rows) sineMax = std::max(sineMax, std::abs(static_cast<int>(r[0])));
    EXPECT_FLOAT_EQ(v->chFullScale[0], static_cast<float>(sineMax));
    EXPECT_FLOAT_EQ(v->chFullScale[1], 2500);
    EXPECT_EQ(v->lblFS_P[0]->text().toStdString(), std::to_string(sineMax));
    EXPECT_EQ(v->lblFS_M[0]->text().toStdString(), "-" + std::to_string(sineMax));
    for (int ch = 0; ch < 4; ++ch) EXPECT_GT(WavePixels(*v, ch), g.graphWidth) << "channel " << ch;
    EXPECT_TRUE(v->cmdSave->isEnabled());
    EXPECT_TRUE(v->cmdCSVSave->isEnabled());
    EXPECT_TRUE(v->cmdPrinter->isEnabled());
    EXPECT_TRUE(v->chkCur->isEnabled());
    EXPECT_TRUE(v->cmdSet[3]->isEnabled());
    EXPECT_FALSE(v->chkCurMaxMin->isEnabled()) << "only while the cursors are shown";
    EXPECT_FALSE(v->wideGraph());
}

TEST_F(ViewerWindow, TheDrawingServesEventsAtTheScreensPace) {
    // Serving events paints every window that changed, a newly shown one whole: a drawing serves
    // them at most once a frame of the screen, the first a frame after it began, and a drawing
    // shorter than a frame not at all. The picture is complete either way.
    for (const int64_t msPerLook : {int64_t{0}, int64_t{1}, int64_t{5}}) {
        SCOPED_TRACE(std::to_string(msPerLook) + " ms between two looks at the clock");
        clock.msPerLook = msPerLook;
        std::vector<int64_t> servedAt;
        pump.pumps = 0;
        pump.onPump = [&](int) { servedAt.push_back(clock.ms); };
        const int64_t began = clock.ms;
        auto v = Open();
        pump.onPump = nullptr;
        if (msPerLook == 0) {
            EXPECT_EQ(pump.pumps, 0);
        } else {
            ASSERT_FALSE(servedAt.empty()) << "the drawing took many frames by this clock";
            EXPECT_GE(servedAt[0] - began, frmWaveDataView::kScreenFrameMs);
            for (size_t i = 1; i < servedAt.size(); ++i)
                EXPECT_GE(servedAt[i] - servedAt[i - 1], frmWaveDataView::kScreenFrameMs) << "serving " << i;
        }
        for (int ch = 0; ch < 4; ++ch) EXPECT_GT(WavePixels(*v, ch), v->geometry().graphWidth) << "channel " << ch;
        EXPECT_TRUE(v->cmdSave->isEnabled());
    }
}

TEST_F(ViewerWindow, CancelOrCloseDuringTheDrawingStopsAfterTheCurrentColumn) {
    struct Case {
        const char* name;
        std::function<void(frmWaveDataView&)> act;
        bool closed;
    };
    const Case cases[] = {
        {"progress window's Cancel", [](frmWaveDataView& v) { v.workCancel = true; }, false},
        {"close box", [](frmWaveDataView& v) { v.close(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = std::make_unique<frmWaveDataView>();
        v->resize(1100, 640);
        v->show();
        v->setWaveFileInfo();
        v->initWaveViewWork();
        pump.pumps = 0;
        int32_t readWhenActed = -1;  // the columns drawn when the cancel or close came
        pump.onPump = [&](int n) {
            if (n != 5) return;
            c.act(*v);
            const auto& columns = v->viewColumns()[0];
            readWhenActed = 0;
            while (readWhenActed < static_cast<int32_t>(columns.DatCnt.size()) && columns.IsRead(readWhenActed))
                ++readWhenActed;
        };
        v->waveViewWork(true);
        pump.onPump = nullptr;
        EXPECT_EQ(pump.pumps, 5);
        ASSERT_GT(readWhenActed, 0);
        ASSERT_LT(readWhenActed, v->geometry().graphWidth);
        EXPECT_TRUE(v->viewColumns()[0].IsRead(readWhenActed - 1));
        EXPECT_FALSE(v->viewColumns()[0].IsRead(readWhenActed)) << "nothing is drawn after the column it came in";
        EXPECT_FALSE(v->chkCur->isEnabled());
        EXPECT_FALSE(v->cmdSave->isEnabled());
        EXPECT_EQ(v->unloadMe, c.closed);
        EXPECT_EQ(v->isVisible(), !c.closed) << "a closed viewer unloads itself once the drawing has stopped";
    }
}

// Escape closes nothing in a viewer: given while the first drawing goes on (to the window, or to the
// graph after a click into it) it neither stops the drawing nor closes the viewer afterwards, as
// after the drawing.
TEST_F(ViewerWindow, EscapeDuringTheFirstDrawingNeitherStopsItNorClosesTheViewer) {
    auto v = std::make_unique<frmWaveDataView>();
    v->resize(1100, 640);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    v->setWaveFileInfo();
    v->initWaveViewWork();
    pump.onPump = [&](int n) {
        if (n != 5) return;
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTest::mouseClick(v->picWaveGraph, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::keyClick(v->picWaveGraph, Qt::Key_Escape);
    };
    v->waveViewWork(true);
    pump.onPump = nullptr;
    ASSERT_GT(pump.pumps, 5);
    EXPECT_TRUE(v->viewColumns()[0].IsRead(v->geometry().graphWidth - 1)) << "the drawing stopped";
    EXPECT_TRUE(v->cmdSave->isEnabled());
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(v->unloadMe);
    EXPECT_TRUE(v->isVisible()) << "the Escape given during the drawing closed the viewer after it";
    // After the drawing Escape does nothing either.
    QTest::keyClick(v->picWaveGraph, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(v->isVisible());
}

TEST_F(ViewerWindow, HeaderOrFileFaultsAreToldAndNothingIsDrawnAsData) {
    struct Case {
        const char* name;
        std::string slope;
        int rate;
        bool removeData;   // the data file was deleted after the chooser listed it
        int boxes;         // boxes shown while opening
        std::string text;  // the box's text ends with this
        std::string title;
    };
    const Case cases[] = {
        {"a slope of 0 is a header fault", "1,0,1,1", 1000, false, 1, GetText(248), GetText(249)},
        {"a missing data file is a file fault", "1,0.5,-1,2", 1000, true, 1, GetText(184), GetText(183)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHeader(c.slope, c.rate);
        viewertest::WriteDat(dir / "SIG.DAT", rows);
        if (c.removeData) std::filesystem::remove(dir / "SIG.DAT");
        Select(1, kSamples);
        gWaveViewFileInfo.SampleRate = c.rate;
        boxes.shown.clear();
        auto v = std::make_unique<frmWaveDataView>();
        v->resize(1100, 640);
        v->show();
        v->setWaveFileInfo();
        v->initWaveViewWork();
        pump.pumps = 0;
        v->waveViewWork(true);
        EXPECT_EQ(pump.pumps, 0) << "no column was read";
        ASSERT_EQ(static_cast<int>(boxes.shown.size()), c.boxes);
        if (c.boxes) {
            const std::string& text = boxes.shown[0].text;
            EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.text.size())), c.text);
            EXPECT_EQ(boxes.shown[0].title, c.title);
            EXPECT_EQ(boxes.shown[0].icon, platform::MsgIcon::Exclamation);
        }
        for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(WavePixels(*v, ch), 0) << "channel " << ch;
        for (QWidget* command : std::initializer_list<QWidget*>{v->cmdSave, v->cmdCSVSave, v->cmdPrinter, v->chkCur,
                                                                 v->cmdSet[0]}) {
            EXPECT_FALSE(command->isEnabled());
        }
        // The window still does what the user asks next: it closes.
        v->close();
        EXPECT_FALSE(v->isVisible());
        EXPECT_TRUE(v->unloadMe);
    }
}

TEST_F(ViewerWindow, CursorsFollowTheMouseOnOneOrEveryStrip) {
    auto v = Open();
    v->chkCur->setChecked(true);
    ASSERT_TRUE(v->chkCurUnion->isEnabled());
    EXPECT_EQ(v->linCursor1[0]->X1(), 5);
    EXPECT_EQ(v->linCursor2[2]->X1(), 10);
    const auto& c0 = v->viewColumns()[0];
    EXPECT_EQ(v->lblCurData1[0]->text().toStdString(), GeneralText(static_cast<float>(c0.FstDat[5])));

    const float stripY[] = {10, 200, 350, 500};
    // Grabbing: both cursors within reach takes cursor 1; exactly 5 pixels away is out of reach.
    v->picWaveGraph_MouseDown(Qt::LeftButton, 8, stripY[0]);
    v->picWaveGraph_MouseMove(300, stripY[2]);
    v->picWaveGraph_MouseUp();
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(v->linCursor1[ch]->X1(), 300) << "common cursor, channel " << ch;
    EXPECT_EQ(v->linCursor2[0]->X1(), 10);
    v->picWaveGraph_MouseDown(Qt::LeftButton, 15, stripY[0]);
    v->picWaveGraph_MouseMove(40, stripY[0]);
    v->picWaveGraph_MouseUp();
    EXPECT_EQ(v->linCursor2[0]->X1(), 10) << "5 pixels away is not grabbed";

    // Common cursor off: only the strip where the cursor was grabbed moves.
    v->chkCurUnion->setChecked(false);
    v->picWaveGraph_MouseDown(Qt::LeftButton, 11, stripY[1]);
    v->picWaveGraph_MouseMove(100, stripY[3]);
    v->picWaveGraph_MouseUp();
    EXPECT_EQ(v->linCursor2[1]->X1(), 100);
    EXPECT_EQ(v->linCursor2[0]->X1(), 10);

    // Dragging past the right edge stops on the last column, which reads the last sample.
    v->picWaveGraph_MouseDown(Qt::LeftButton, 300, stripY[0]);
    v->picWaveGraph_MouseMove(5000, stripY[0]);
    v->picWaveGraph_MouseUp();
    EXPECT_EQ(v->linCursor1[0]->X1(), v->geometry().graphWidth - 1);
    EXPECT_EQ(v->lblCurData1[0]->text().toStdString(), GeneralText(static_cast<float>(rows[kSamples - 1][0])));
    EXPECT_EQ(v->lblCurTime1[0]->text().toStdString(), "4.999");
}

TEST_F(ViewerWindow, PressesAwayFromTheCursorsStackTheCaptionPanels) {
    auto v = Open();
    v->picWaveGraph_MouseDown(Qt::RightButton, 400, 200);
    EXPECT_FALSE(v->chCapFront[1]) << "the right button only notes the channel";
    v->picWaveGraph_MouseDown(Qt::LeftButton, 400, 200);
    EXPECT_TRUE(v->chCapFront[1]);
    v->picWaveGraph_MouseDown(Qt::LeftButton, 400, 10);
    EXPECT_TRUE(v->chCapFront[0]) << "a second channel is brought to the front as well";
    v->picWaveGraph_MouseDown(Qt::LeftButton, 400, 200);
    for (int ch = 0; ch < 4; ++ch) EXPECT_FALSE(v->chCapFront[ch]) << "back to index order";
}

TEST_F(ViewerWindow, MeasurementsBetweenTheCursors) {
    Select(1, 600, "3");  // the ramp alone, slope -1: raw -6000 .. 1188 over the first 600 samples
    auto v = Open();
    v->chkCur->setChecked(true);
    v->picWaveGraph_MouseDown(Qt::LeftButton, 5, 10);
    v->picWaveGraph_MouseMove(0, 10);
    v->picWaveGraph_MouseUp();
    v->picWaveGraph_MouseDown(Qt::LeftButton, 10, 10);
    v->picWaveGraph_MouseMove(static_cast<float>(v->geometry().graphWidth - 1), 10);
    v->picWaveGraph_MouseUp();
    v->chkCurMaxMin->setChecked(true);
    // A negative slope turns the raw minimum into the physical maximum.
    EXPECT_EQ(v->lblMaxDat[0]->text().toStdString(), "6000");
    EXPECT_EQ(v->lblMaxCnt[0]->text().toStdString(), "0.000");
    EXPECT_EQ(v->lblMinDat[0]->text().toStdString(), "-1188");
    EXPECT_EQ(v->lblMinCnt[0]->text().toStdString(), "0.599");
    EXPECT_TRUE(v->linMax[0]->isVisibleTo(v.get()));
    EXPECT_EQ(v->linMax[0]->X1(), 0);
    v->chkCurAve->setChecked(true);
    EXPECT_EQ(v->lblAve[0]->text().toStdString(), "2406.") << "-(mean of -6000, -5988, ..., 1188), in the pattern 0.#######";
    EXPECT_TRUE(v->linAve[0]->isVisibleTo(v.get()));
    v->chkCur->setChecked(false);
    EXPECT_FALSE(v->chkCurMaxMin->isEnabled());
    EXPECT_TRUE(v->chkCurMaxMin->isChecked());
    EXPECT_TRUE(v->linMax[0]->isVisibleTo(v.get())) << "the measurement lines keep their state";
}

TEST_F(ViewerWindow, RangeShorterThanTheGraphEndsTheDragOnTheLastSample) {
    Select(1, 300);
    auto v = Open();
    EXPECT_TRUE(v->wideGraph());
    EXPECT_EQ(v->lblTime[4]->text().toStdString(), "0.888") << "the time at the graph's right edge";
    v->chkCur->setChecked(true);
    v->picWaveGraph_MouseDown(Qt::LeftButton, 10, 10);
    v->picWaveGraph_MouseMove(700, 10);
    EXPECT_EQ(v->linCursor2[0]->X1(), 299);
    EXPECT_EQ(v->lblCurData2[0]->text().toStdString(), GeneralText(static_cast<float>(rows[299][0])));
}

// A cursor pressed or dragged right of the data stops on the last sample that exists and reads it
// when the graph is wider than the range. (A data file that ends before its header says is told and
// never drawn: see the tests of files shortened after they were chosen.)
TEST_F(ViewerWindow, CursorsStopAtTheLastSampleThatExists) {
    struct Case {
        const char* name;
        int rowsInFile, first, last;
        int pressX, moveX;  // the press grabs cursor 2 (column 10); -1: no move
        int lastRow;        // the sample the cursor must read
        std::string time;
    } cases[] = {
        {"a press just past the last sample of a short range", kSamples, 1, 12, 13, -1, 11, "0.011"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewertest::WriteDat(dir / "SIG.DAT", viewertest::Rows(rows.begin(), rows.begin() + c.rowsInFile));
        Select(c.first, c.last);
        auto v = std::make_unique<frmWaveDataView>();
        v->resize(1100, 640);
        v->show();
        v->setWaveFileInfo();
        v->initWaveViewWork();
        v->waveViewWork(true);
        ASSERT_TRUE(v->chkCur->isEnabled());
        QTest::mouseClick(v->chkCur, Qt::LeftButton);
        ASSERT_TRUE(v->chkCur->isChecked());
        ASSERT_EQ(v->linCursor2[0]->X1(), 10);
        QTest::mousePress(v->picWaveGraph, Qt::LeftButton, {}, QPoint(c.pressX, 10));
        if (c.moveX >= 0) QTest::mouseMove(v->picWaveGraph, QPoint(c.moveX, 10));
        QTest::mouseRelease(v->picWaveGraph, Qt::LeftButton, {}, QPoint(c.moveX >= 0 ? c.moveX : c.pressX, 10));
        for (int ch = 0; ch < 4; ++ch) {
            SCOPED_TRACE("channel " + std::to_string(ch));
            const float slope[] = {1, 0.5f, -1, 2};
            EXPECT_EQ(v->lblCurData2[static_cast<size_t>(ch)]->text().toStdString(),
                      GeneralText(static_cast<float>(rows[static_cast<size_t>(c.lastRow)][static_cast<size_t>(ch)]) * slope[ch]));
            EXPECT_EQ(v->lblCurTime2[static_cast<size_t>(ch)]->text().toStdString(), c.time);
        }
        EXPECT_LE(v->linCursor2[0]->X1(), c.rowsInFile * v->geometry().graphWidth / kSamples + 1.0)
            << "the cursor line stands on the data, not right of it";
    }
}

TEST_F(ViewerWindow, ProgressWindowModesAndCancel) {
    struct Case {
        int mode;
        int title;
        bool barShown;
        bool cancelEnabled;
    };
    const Case cases[] = {{0, 565, false, true}, {1, 556, false, true}, {2, 433, true, false}, {3, 434, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        frmWaveProgress& p = frmWaveProgress::Get();
        p.show();
        p.setViewMode(c.mode, 7);
        EXPECT_EQ(p.windowTitle().toStdString(), GetText(c.title));
        EXPECT_EQ(p.pbrProg->isVisible(), c.barShown);
        EXPECT_EQ(p.cmdCancel->isEnabled(), c.cancelEnabled);
        EXPECT_EQ(p.cmdCancel->text().toStdString(), GetText(165));
        if (c.barShown) EXPECT_EQ(p.pbrProg->value(), 0);
        frmWaveProgress::Unload();
    }
    frmWaveProgress& p = frmWaveProgress::Get();
    p.setViewMode(1, 3);
    p.setViewMode(9, 5);
    EXPECT_EQ(p.windowTitle().toStdString(), GetText(556)) << "an unknown mode changes nothing shown";
    EXPECT_EQ(p.viewIndex(), 5);

    frmWaveDataView a, b;
    gWaveViewForms[5] = &a;
    gWaveViewForms[6] = &b;
    p.cmdCancel->click();
    EXPECT_TRUE(a.workCancel);
    EXPECT_FALSE(b.workCancel);
    gWaveViewForms[5] = gWaveViewForms[6] = nullptr;
    p.setViewMode(1, 5);
    p.cmdCancel->click();  // the slot's viewer has gone: nothing to stop
    frmWaveProgress::Unload();
}

TEST_F(ViewerWindow, PicturesOfBothEditions) {
    QDir().mkpath(KM_SCREENSHOT_DIR);
    for (auto [offset, name] : {std::pair{5000, "viewer_en"}, std::pair{0, "viewer_jp"}}) {
        SCOPED_TRACE(name);
        gLangOffset = offset;
        auto v = Open();
        v->chkCur->setChecked(true);
        v->picWaveGraph_MouseDown(Qt::LeftButton, 10, 10);
        v->picWaveGraph_MouseMove(500, 10);
        v->picWaveGraph_MouseUp();
        v->chkCurMaxMin->setChecked(true);
        v->chkCurAve->setChecked(true);
        EXPECT_TRUE(v->grab().save(QString(KM_SCREENSHOT_DIR) + "/" + name + ".png"));
        frmWaveProgress& p = frmWaveProgress::Get();
        p.setViewMode(1, 0);
        EXPECT_TRUE(p.grab().save(QString(KM_SCREENSHOT_DIR) + "/" + name + "_progress.png"));
        p.setViewMode(2, 0);
        p.pbrProg->setValue(40);
        EXPECT_TRUE(p.grab().save(QString(KM_SCREENSHOT_DIR) + "/" + name + "_progress_csv.png"));
        frmWaveProgress::Unload();
    }
}

TEST_F(ViewerWindow, TimeLabelsShowTheirWholeTextAtEveryRate) {
    // 3000 samples per second is outside the rate table: its times are written in the general
    // number form with up to 15 digits, which the designed label width cannot hold.
    for (const int rate : {1000, 3000, 200000}) {
        SCOPED_TRACE(rate);
        WriteHeader("1,0.5,-1,2", rate);
        gWaveViewFileInfo.SampleRate = rate;
        auto v = Open();
        v->show();
        QCoreApplication::processEvents();
        const int graphRight = v->picWaveGraph->x() + v->picWaveGraph->width();
        for (size_t k = 0; k < 5; ++k) {
            const QLabel* label = v->lblTime[k];
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << "label " << k << " \"" << label->text().toStdString() << "\"";
            if (k > 0) EXPECT_LE(v->lblTime[k - 1]->geometry().right(), label->geometry().left()) << "label " << k;
        }
        EXPECT_EQ(v->lblTime[0]->x(), v->picWaveGraph->x());
        EXPECT_EQ(v->lblTime[4]->geometry().right() + 1, graphRight) << "the last time ends at the graph's right edge";
        if (rate == 3000) EXPECT_EQ(v->lblTime[1]->text().toStdString(), "0.416333333333333");
    }
}
