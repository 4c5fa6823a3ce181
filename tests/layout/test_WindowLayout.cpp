// Every window and dialog of the program, opened in both editions against simulated instruments
// with the program's own font, filled as a user meets it (long numbers, long paths, results of
// checks), and read: every visible label, button, check box, radio button and group title shows its
// whole text, and no two controls in one box overlap. Each failure names the window and the control.
// A picture of every window goes to <build>/screenshots/layout/ for a person to look at.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "core/frmMassage.h"
#include "core/frmMsgButton.h"
#include "core/frmStatusBar.h"
#include "core/frmVersion.h"
#include "core/mdlDialogs.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "datafiles/frmBin_CSV.h"
#include "datafiles/frmRouteDirectory.h"
#include "datafiles/frmSelectFolder.h"
#include "datafiles/frmSetFileSer.h"
#include "datafiles/mdlCardTransfer.h"
#include "link/frmStart.h"
#include "maintenance/frmCal.h"
#include "maintenance/frmCheck.h"
#include "maintenance/frmUSBCheck.h"
#include "maintenance/frmVersionUp.h"
#include "mainwin/frmSelectMeterCh.h"
#include "monitors/frmMoniBar.h"
#include "monitors/frmMoniBarSet.h"
#include "monitors/frmMoniCircle.h"
#include "monitors/frmMoniCircleSet.h"
#include "monitors/frmMoniNum.h"
#include "monitors/frmMoniNumSet.h"
#include "monitors/frmMoniWavSet.h"
#include "monitors/frmMoniWave.h"
#include "monitors/frmMoniXY.h"
#include "monitors/frmMoniXYSet.h"
#include "monitors/frmSetMonitor.h"
#include "platform/qt/ElidedLabel.h"
#include "platform/qt/PictureQt.h"
#include "platform/qt/QtServices.h"
#include "settings/frmDataTime.h"
#include "settings/frmList.h"
#include "settings/frmSetting.h"
#include "tests/monitors/MonitorFixture.h"
#include "tests/support/InkBox.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/WhenModal.h"
#include "tests/viewer/CursorDrag.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/ChooserScanProgress.h"
#include "viewer/WaveColumnData.h"
#include "viewer/frmSetWavFile.h"
#include "viewer/frmWaveDataCSV.h"
#include "viewer/frmWaveDataCut.h"
#include "viewer/frmWaveDataSet.h"
#include "viewer/frmWaveDataView.h"
#include "viewer/frmWaveProgress.h"
#include "viewer/mdlWaveDataWork.h"
#include "viewer/mdlWaveExport.h"
#include "datafiles/frmSetFileSerRules.h"

namespace {

constexpr int kFirst = 1234567;
constexpr int kSecond = 7654321;

QString Q(const std::string& s) { return QString::fromStdString(s); }
using qttest::WhenModal;

class WindowLayout : public montest::MonitorTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        montest::MonitorTest::SetUp();
        platform::qt::InstallProgramLook();
        gLangOffset = GetParam();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != main.get()) w->hide();
        if (frmMoniWavSet* d = frmMoniWavSet::Current()) delete d;
        if (frmMoniX_YSet* d = frmMoniX_YSet::Current()) delete d;
        if (frmMoniBarSet* d = frmMoniBarSet::Current()) delete d;
        if (frmMoniCircleSet* d = frmMoniCircleSet::Current()) delete d;
        montest::MonitorTest::TearDown();
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " layout faults:\n" << failures.join("\n").toStdString();
    }
    QString Edition() const { return GetParam() == 0 ? "jp" : "en"; }

    // Shows `w` as the user meets it, keeps a picture of it and reads it.
    void Look(QWidget& w, const QString& name, layoutcheck::DesignedOverlap designed = {}) {
        if (!w.isVisible()) w.show();
        QApplication::processEvents();
        QDir().mkpath(KM_SCREENSHOT_DIR);
        w.grab().save(QString(KM_SCREENSHOT_DIR) + "/" + name + "_" + Edition() + ".png");
        for (const QString& f : layoutcheck::Check(&w, name + " (" + Edition() + ")", designed)) failures << f;
    }

    // A monitor's settings dialog, one dialog shared by the windows of its kind.
    template <typename Dialog>
    void LookAtSettingsDialog(const QString& name) {
        Dialog::ShowFor(0);
        ASSERT_NE(Dialog::Current(), nullptr) << name.toStdString();
        Look(*Dialog::Current(), name);
        Dialog::Current()->hide();
    }

    // Shows `v` at 1100 x 640 pixels drawn over SIG.DAT and SIG.HED, written into `dir`: the four
    // signals of the viewer tests at `rate` with the given SLOPE list, every sample viewed.
    static void OpenViewerOver(frmWaveDataView& v, const std::filesystem::path& dir, int rate, int samples,
                               const std::string& slopes) {
        viewertest::WriteDat((dir / "SIG.DAT").string(), viewertest::SignalRows(samples));
        viewertest::WriteHed((dir / "SIG.HED").string(), "SIG01", 4, rate, samples, "Sine,Square,Ramp,Slow",
                             "ue,mV,ue,N", slopes);
        viewertest::SelectOneFile((dir / "SIG").string(), 1, samples, rate, "1,2,3,4");
        v.resize(1100, 640);
        v.show();
        v.setWaveFileInfo();
        v.initWaveViewWork();
        v.waveViewWork(true);
    }

    QStringList failures;
};

// The main window with every kind of monitor open in it, and each monitor's settings dialog.
TEST_P(WindowLayout, MainWindowMonitorsAndTheirDialogs) {
    Open({montest::Steady(kFirst, {1234.5, -56, 7, 0}), montest::Steady(kSecond, {300, 0, 0, 0})});
    gMeters[1].Unit[1] = 5;
    // The main window at its design width (19020 twips), every status box in sight.
    main->resize(19020 / 15, main->height());
    Look(*main, "mdiMain");

    OpenNum(0, kFirst, 1);
    auto open = [](MonitorKind kind, auto& record) {
        record.OnOff = kTrue;
        gMainWindowHooks.openMonitor(kind, 0);
    };
    gMoniWaveSet[0].Ser = kFirst;
    open(MonitorKind::Wave, gMoniWaveSet[0]);
    gMoniXYSet[0].Ser = {kFirst, kSecond};
    open(MonitorKind::XY, gMoniXYSet[0]);
    gMoniBarSet[0].Ser = {kFirst, kSecond, kFirst, kSecond};
    gMoniBarSet[0].Ch = {1, 1, 2, 2};
    open(MonitorKind::Bar, gMoniBarSet[0]);
    gMoniCircleSet[0].Ser = kFirst;
    open(MonitorKind::Circle, gMoniCircleSet[0]);
    clock.advance(300);
    MonitorForm<frmMoniWave>(MonitorKind::Wave, 0)->tmrResize_Timer();
    MonitorForm<frmMoniX_Y>(MonitorKind::XY, 0)->tmrResize_Timer();
    MonitorForm<frmMoniBar>(MonitorKind::Bar, 0)->tmrResize_Timer();
    MonitorForm<frmMoniCircle>(MonitorKind::Circle, 0)->tmrResize_Timer();
    Cycles(3);
    struct Kind {
        const char* name;
        MonitorKind kind;
    };
    for (const Kind& k : {Kind{"frmMoniNum", MonitorKind::Numeric}, Kind{"frmMoniWave", MonitorKind::Wave},
                          Kind{"frmMoniXY", MonitorKind::XY}, Kind{"frmMoniBar", MonitorKind::Bar},
                          Kind{"frmMoniCircle", MonitorKind::Circle}}) {
        QMdiSubWindow* frame = MonitorWindowsOf(k.kind).window(0);
        ASSERT_NE(frame, nullptr) << k.name;
        // The X-Y window's two sliders cross at the graph's corner: each track spans the graph.
        Look(*frame->widget(), k.name, [](const QWidget* a, const QWidget* b) {
            return qobject_cast<const QSlider*>(a) && qobject_cast<const QSlider*>(b);
        });
    }
    // The circle window made small, as a user may.
    QMdiSubWindow* circle = MonitorWindowsOf(MonitorKind::Circle).window(0);
    circle->resize(220, 200);
    clock.advance(300);
    MonitorForm<frmMoniCircle>(MonitorKind::Circle, 0)->tmrResize_Timer();
    Look(*circle->widget(), "frmMoniCircle_small");

    LookAtSettingsDialog<frmMoniNumSet>("frmMoniNumSet");
    LookAtSettingsDialog<frmMoniWavSet>("frmMoniWavSet");
    LookAtSettingsDialog<frmMoniX_YSet>("frmMoniXYSet");
    LookAtSettingsDialog<frmMoniBarSet>("frmMoniBarSet");
    LookAtSettingsDialog<frmMoniCircleSet>("frmMoniCircleSet");
    frmSetMonitor chooser;
    Look(chooser, "frmSetMonitor");
}

// The windows of the instrument commands: chooser, settings, clock, settings list, progress.
TEST_P(WindowLayout, InstrumentCommandWindows) {
    Open({simtest::Meter(kFirst, 3), simtest::Meter(kSecond, 2)});
    gSelSerial = kFirst;
    for (int16_t mode : {1, 3, 4}) {
        gSelectMode = mode;
        frmSelectMeterCh chooser;
        Look(chooser, QString("frmSelectMeterCh_mode%1").arg(mode));
    }
    {
        frmSetting w;
        w.lblSerNum->setText("1234567");
        w.lblSerNumDmy->setText("1234567");
        Look(w, "frmSetting");
    }
    {
        clock.date = {2026, 12, 28, 23, 58, 59};
        frmDataTime w;
        Look(w, "frmDataTime");
    }
    {
        gDialogResult = 1;
        frmList w;
        Look(w, "frmList");
    }
    {
        frmStatusBar& bar = frmStatusBar::Get();
        bar.setWindowTitle(Q(GetText(137)));
        bar.lblCap->setText(Q(GetText(307)));
        DrawProgressBar(bar.picStatus->picture(), 0.5f, kTrue);
        Look(bar, "frmStatusBar");
        frmStatusBar::Unload();
    }
}

// A caption beside a box keeps clear of it: its text does not run up against the box on either
// side, so "month" and the day box, or "Channel" and the instrument list, read as two things.
TEST_P(WindowLayout, CaptionsBesideBoxesDoNotTouchThem) {
    Open({simtest::Meter(kFirst, 3), simtest::Meter(kSecond, 2)});
    constexpr int kClearPixels = 3;
    struct Beside {
        QString name;
        const QLabel* label;
        const QWidget* left;  // the box before the caption, or none
        const QWidget* right;  // the box after it, or none
    };
    auto check = [&](const Beside& b) {
        const QRect ink = layoutcheck::InkRect(b.label->fontMetrics(), b.label->contentsRect(),
                                               static_cast<int>(b.label->alignment()), b.label->text())
                              .translated(b.label->pos());
        if (b.left && ink.left() - b.left->geometry().right() - 1 < kClearPixels)
            failures << QString("%1 (%2): \"%3\" starts %4 px after the box before it")
                            .arg(b.name, Edition(), b.label->text())
                            .arg(ink.left() - b.left->geometry().right() - 1);
        if (b.right && b.right->geometry().left() - ink.right() - 1 < kClearPixels)
            failures << QString("%1 (%2): \"%3\" ends %4 px before the box after it")
                            .arg(b.name, Edition(), b.label->text())
                            .arg(b.right->geometry().left() - ink.right() - 1);
    };
    for (int16_t mode : {1, 3}) {
        gSelectMode = mode;
        frmSelectMeterCh chooser;
        chooser.show();
        QApplication::processEvents();
        check({QString("frmSelectMeterCh_mode%1").arg(mode), chooser.lblChannel, chooser.cmbMeter, chooser.cmbChannel});
        check({QString("frmSelectMeterCh_mode%1").arg(mode), chooser.lblMeter, nullptr, chooser.cmbMeter});
    }
    frmDataTime clockWindow;
    clockWindow.show();
    QApplication::processEvents();
    const QLabel* captions[6] = {clockWindow.lblY, clockWindow.lblM, clockWindow.lblD,
                                 clockWindow.lblH, clockWindow.lblN, clockWindow.lblS};
    for (size_t i = 0; i < 6; ++i)
        check({"frmDataTime", captions[i], clockWindow.txtDate[i], i + 1 < 6 ? clockWindow.txtDate[i + 1] : nullptr});
}

// The small windows of the core.
TEST_P(WindowLayout, CoreWindows) {
    {
        frmMassage note;
        note.setWindowTitle(Q(GetText(650)));
        note.lblmassage1->setText(Q(GetText(651)));
        note.lblMassage2->setText("[1] 2012_11_14_10_20_30.dat");
        Look(note, "frmMassage");
    }
    {
        frmMsgButton box;
        box.setWindowTitle(Q(GetText(793)));
        box.lblMain->setText(Q(GetText(794)));
        box.lblSub1->setText(Q(GetText(795)));
        Look(box, "frmMsgButton");
    }
    {
        frmVersion version;
        Look(version, "frmVersion");
        // The hidden entrance opened: its text box shows.
        version.imgOn_MouseDown(1, 1, 3, 0, 0);
        gHiddenClickCount = 1;
        version.imgOn_DblClick(1);
        version.Text1->setText("abc");
        Look(version, "frmVersion_open");
        gHiddenClickCount = 0;
    }
    {
        // The entrance revealed over an access file others can write: the reason in its place.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("km_layout_access_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        gAccessCodeFolder = folder.string();
        std::ofstream(AccessCodeFile()) << "x\n";
        chmod(AccessCodeFile().c_str(), 0666);
        frmVersion version;
        version.show();
        version.imgOn_MouseDown(1, 1, 3, 0, 0);
        gHiddenClickCount = 1;
        version.imgOn_DblClick(1);
        EXPECT_TRUE(version.lblAccessProblem->isVisible());
        Look(version, "frmVersion_refused");
        gHiddenClickCount = 0;
        gAccessCodeFolder.clear();
        std::filesystem::remove_all(folder);
    }
}

// The start dialog after its connection sequence.
TEST_P(WindowLayout, StartDialog) {
    Start({simtest::Meter(kFirst, 3), simtest::Meter(kSecond, 2)});
    frmStart start;
    start.show();
    start.Form_Activate();
    start.tmrDateTime_Timer();
    Look(start, "frmStart");
    start.cmdOK_Click();
}

// Card reader, converter, folder chooser and name editor.
TEST_P(WindowLayout, DataFileWindows) {
    Open({simtest::Meter(kFirst, 3)});
    namespace fs = std::filesystem;
    const fs::path data = DataHome() / "data_files";
    fs::create_directories(data / "2026_12_14_run_one");
    gDataFolder = data.string() + "/";
    viewertest::WriteDat((data / "LONG_NAME_0001.DAT").string(), viewertest::SignalRows(100));
    viewertest::WriteHed((data / "LONG_NAME_0001.HED").string(), "LONG_NAME_0001", 4, 1000, 100,
                         "CH1,CH2,CH3,CH4", "ue,ue,ue,ue", "1,1,1,1");
    {
        ASSERT_EQ(ReadDirectory(kFirst), 0);
        gDialogResult = kFirst;
        frmRouteDirectory reader;
        Look(reader, "frmRouteDirectory");
    }
    {
        frmBin_CSV converter;
        if (converter.lvwFileName->topLevelItemCount() > 0)
            converter.lvwFileName->topLevelItem(0)->setCheckState(0, Qt::Checked);
        converter.pbrFile->show();
        converter.pbrFile->setValue(40);
        converter.lblPrgCnt->setText("100%");
        converter.lblPrg->setText(Q((data / "LONG_NAME_0001_g.csv").string() + GetText(740)));
        Look(converter, "frmBin_CSV");
    }
    {
        gFolderDialogMode = 1;
        frmSelectFolder folder;
        Look(folder, "frmSelectFolder");
    }
    {
        frmSetFileSer editor;
        editor.addRow("DATA0001.DAT", "CH1,CH2,CH3,CH4");
        editor.addRow("LONG_NAME_0001.DAT", "Sine,Square,Ramp,Slow");
        editor.Form_Activate();
        editor.lvwFileName_ItemClick(1);
        Look(editor, "frmSetFileSer");
    }
}

// Self checks with their results, calibration output and the adjustment window.
TEST_P(WindowLayout, MaintenanceWindows) {
    Open({simtest::Meter(kFirst, 3)});
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.open_sensors = "0100"; });
    {
        frmCheck w;
        w.lblSer->setText("1234567");
        w.show();
        w.cmdOpenCheck_Click();
        w.cmdLEDCheck_Click();
        w.cmdROMCheck_Click();
        w.cmdCFCheck2_Click();
        Look(w, "frmCheck");
    }
    {
        frmCal w;
        w.lblSer->setText("1234567");
        w.show();
        w.cmdCal_Click(1);
        Look(w, "frmCal");
        w.cmdCancel_Click();
    }
    {
        frmUSBCheck w;
        w.show();
        for (int tab = 0; tab < w.tbsCh->count(); ++tab) {
            w.tbsCh->setCurrentIndex(tab);
            Look(w, QString("frmUSBCheck_tab%1").arg(tab + 1));
        }
        w.close();
    }
}

TEST_P(WindowLayout, VersionUpWindow) {
    kmsim::MeterConfig c = simtest::Meter(kSecond, 2);
    c.versionup = true;
    Start({c});
    montest::NoLog log;
    ASSERT_EQ(ConnectMeters(true, log), kConnectVersionUpOne);
    frmVersionUp w;
    Look(w, "frmVersionUp");
}

// The viewer over a recording with long times, and its dialogs.
TEST_P(WindowLayout, ViewerWindows) {
    namespace fs = std::filesystem;
    const fs::path dir = DataHome() / "view";
    fs::create_directories(dir);
    // The fastest rate: its times have the most decimals.
    {
        frmWaveDataView v;
        OpenViewerOver(v, dir, 200000, 3000, "1,0.5,-1,2");
        v.chkCur->setChecked(true);
        v.chkCurMaxMin->setChecked(true);
        // The longest texts the cursors show: a late time of a long recording, a wide value.
        for (QLabel* l : v.lblCurTime1) l->setText("894.886445");
        for (QLabel* l : v.lblCurData1) l->setText("-32768.000");
        Look(v, "frmWaveDataView");
    }
    {
        frmWaveProgress& p = frmWaveProgress::Get();
        p.setViewMode(2, 0);
        p.pbrProg->setValue(50);
        Look(p, "frmWaveProgress");
        frmWaveProgress::Unload();
    }
    gDataFolder = dir.string() + "/";
    {
        frmSetWavFile chooser;
        if (chooser.lvwFileName->topLevelItemCount() > 0)
            chooser.lvwFileName->topLevelItem(0)->setCheckState(0, Qt::Checked);
        Look(chooser, "frmSetWavFile");
    }
    {
        frmWaveDataCSV csv;
        csv.initSet(0, 2999);
        Look(csv, "frmWaveDataCSV");
    }
    {
        frmWaveDataCut cut;
        cut.setInitSet(4, "Sine,Square,Ramp,Slow");
        cut.setFstLstTime(0, "894.886445", "1000.000000");
        Look(cut, "frmWaveDataCut");
    }
    {
        frmWaveDataSet set;
        set.setInitSet(8000, 0, 0x404040, 0xFF, 0x808080, 0x808080);
        set.lblUnit[0]->setText("[ue]");
        set.lblUnit[1]->setText("[ue]");
        Look(set, "frmWaveDataSet");
    }
}

// ---- Monitor windows at their smallest and at their default size, with long values ----------

TEST_P(WindowLayout, MonitorWindowsAtTheirSmallestAndDefaultSizesWithLongValues) {
    // Readings that give the longest texts: five digits with a sign on every channel.
    Open({montest::Steady(kFirst, {-32768, 32767, -99999, 99999}), montest::Steady(kSecond, {-32768, 0, 0, 0})});
    // The longest unit name on every channel.
    int16_t widest = 0;
    for (int16_t u = 0; u < static_cast<int16_t>(gUnitName.size()); ++u)
        if (gUnitName[static_cast<size_t>(u)].size() > gUnitName[static_cast<size_t>(widest)].size()) widest = u;
    for (int slot : {1, 2})
        for (int ch = 1; ch <= 4; ++ch) gMeters[static_cast<size_t>(slot)].Unit[static_cast<size_t>(ch)] = widest;

    gMoniNumSet[0] = MoniNumSet{};
    gMoniNumSet[0].Point = 3;  // "-32768.000": ten characters
    gMoniNumSet[0].Ch = 1;
    gMoniWaveSet[0].Full = 10000;  // the longest scale of the list
    gMoniWaveSet[0].Offset = -10;
    gMoniWaveSet[0].Speed = 11;
    gMoniXYSet[0].Full = {10000, 10000};
    gMoniXYSet[0].Offset = {-10, -10};
    gMoniXYSet[0].Ch = {3, 4};
    gMoniBarSet[0].Full = {10000, 10000, 10000, 10000};
    gMoniBarSet[0].Offset = {-10, -10, -10, -10};
    gMoniBarSet[0].Ch = {1, 3, 3, 4};
    gMoniCircleSet[0].Full = 10000;
    gMoniCircleSet[0].Offset = -10000;  // thirds "-3333.3333" and "3333.33333"
    gMoniCircleSet[0].Ch = 3;
    auto open = [](MonitorKind kind, auto& record, auto serial) {
        record.OnOff = kTrue;
        record.Ser = serial;
        gMainWindowHooks.openMonitor(kind, 0);
    };
    open(MonitorKind::Numeric, gMoniNumSet[0], kFirst);
    open(MonitorKind::Wave, gMoniWaveSet[0], kFirst);
    open(MonitorKind::XY, gMoniXYSet[0], std::array<int32_t, 2>{kFirst, kSecond});
    open(MonitorKind::Bar, gMoniBarSet[0], std::array<int32_t, 4>{kFirst, kSecond, kFirst, kFirst});
    open(MonitorKind::Circle, gMoniCircleSet[0], kFirst);

    struct Kind {
        const char* name;
        MonitorKind kind;
        std::function<void()> relayout;
    };
    const Kind kinds[] = {
        {"frmMoniNum", MonitorKind::Numeric, [] { MonitorForm<frmMoniNum>(MonitorKind::Numeric, 0)->tmrResize_Timer(); }},
        {"frmMoniWave", MonitorKind::Wave, [] { MonitorForm<frmMoniWave>(MonitorKind::Wave, 0)->tmrResize_Timer(); }},
        {"frmMoniXY", MonitorKind::XY, [] { MonitorForm<frmMoniX_Y>(MonitorKind::XY, 0)->tmrResize_Timer(); }},
        {"frmMoniBar", MonitorKind::Bar, [] { MonitorForm<frmMoniBar>(MonitorKind::Bar, 0)->tmrResize_Timer(); }},
        {"frmMoniCircle", MonitorKind::Circle,
         [] { MonitorForm<frmMoniCircle>(MonitorKind::Circle, 0)->tmrResize_Timer(); }},
    };
    // The X-Y window's two sliders cross at the graph's corner: each track spans the graph.
    const layoutcheck::DesignedOverlap sliders = [](const QWidget* a, const QWidget* b) {
        return qobject_cast<const QSlider*>(a) && qobject_cast<const QSlider*>(b);
    };
    // Room in the main window for the widest and the tallest of them; each frame's border as opened.
    main->resize(1400, 1000);
    QApplication::processEvents();
    std::map<MonitorKind, QSize> borders;
    for (const Kind& k : kinds) {
        QMdiSubWindow* frame = MonitorWindowsOf(k.kind).window(0);
        ASSERT_NE(frame, nullptr) << k.name;
        borders[k.kind] = frame->size() - frame->widget()->size();
    }
    // Beside the default size: as small as it goes, wide and as short as it goes (a window dragged
    // flat, or tiled with many others), and as narrow as it goes and tall.
    for (const char* size : {"default", "wide_short", "tall_narrow", "smallest"}) {
        for (const Kind& k : kinds) {
            QMdiSubWindow* frame = MonitorWindowsOf(k.kind).window(0);
            ASSERT_NE(frame, nullptr) << k.name;
            const QSize border = borders[k.kind];
            const std::string s = size;
            if (s == "smallest") frame->resize(1, 1);
            if (s == "wide_short") frame->resize(border.width() + 1100, 1);
            if (s == "tall_narrow") frame->resize(1, border.height() + 700);
            QApplication::processEvents();
            clock.advance(300);
            k.relayout();
        }
        Cycles(3);
        for (const Kind& k : kinds) {
            QWidget* w = MonitorWindowsOf(k.kind).window(0)->widget();
            const QString name = QString("%1_%2").arg(k.name, size);
            Look(*w, name, sliders);
            // Every picture (value, trace, graph, bars, dial) lies whole inside the window.
            for (auto* child : w->findChildren<QWidget*>()) {
                auto* p = dynamic_cast<platform::qt::PictureBox*>(child);
                if (p && p->isVisible() && !w->rect().contains(QRect(p->mapTo(w, QPoint(0, 0)), p->size())))
                    failures << name + " (" + Edition() + "): a picture at " +
                                    QString("(%1,%2) %3x%4").arg(p->x()).arg(p->y()).arg(p->width()).arg(p->height()) +
                                    QString(" is cut by the window (%1x%2)").arg(w->width()).arg(w->height());
            }
        }
        // A picture of the main window holding them all, tiled, each frame with the program's icon.
        if (std::string(size) == "default") {
            main->mdiArea->tileSubWindows();
            QApplication::processEvents();
            main->grab().save(QString(KM_SCREENSHOT_DIR) + "/mdiMain_monitors_" + Edition() + ".png");
            for (const Kind& k : kinds) MonitorWindowsOf(k.kind).window(0)->move(0, 0);
        }
        // The numeric value and the labels in its picture: neither paints over the other.
        auto* num = MonitorForm<frmMoniNum>(MonitorKind::Numeric, 0);
        const QRect value = inkbox::PictureInk(num->picMonitor->picture().image(),
                                       platform::qt::ToQColor(static_cast<uint32_t>(gMoniNumSet[0].Back)).rgb());
        for (QLabel* l : {num->lblSerNum, num->lblChNum}) {
            const QRect label = inkbox::PaintedInk(l, num->picMonitor);
            if (value.intersects(label))
                failures << QString("frmMoniNum_%1 (%2): the value's ink %3,%4 %5x%6 runs into \"%7\" at %8,%9 %10x%11")
                                .arg(size, Edition()).arg(value.x()).arg(value.y()).arg(value.width()).arg(value.height())
                                .arg(l->text()).arg(label.x()).arg(label.y()).arg(label.width()).arg(label.height());
        }
        // The captions of the peak panels are in a type no taller than their panel, their box in it.
        for (QLabel* caption : {num->lblMaxCap, num->lblMinCap}) {
            const QWidget* panel = caption->parentWidget();
            const int lineHeight = QFontMetrics(caption->font()).height();
            if (lineHeight > panel->height() || !panel->rect().contains(caption->geometry()))
                failures << QString(
                                "frmMoniNum_%1 (%2): \"%3\" in a type %4 high, its box %5,%6 %7x%8, in a "
                                "panel %9 high")
                                .arg(size, Edition(), caption->text())
                                .arg(lineHeight)
                                .arg(caption->x())
                                .arg(caption->y())
                                .arg(caption->width())
                                .arg(caption->height())
                                .arg(panel->height());
        }
        // The circle's value stays where it was designed, the unit under it.
        auto* circle = MonitorForm<frmMoniCircle>(MonitorKind::Circle, 0);
        EXPECT_EQ(circle->lblMonitor->pos(), QPoint(4, 58)) << size;
        EXPECT_EQ(circle->lblUnitNum->pos(), QPoint(4, 72)) << size;
    }
}

// ---------------------------------------------------------------- texts that grow with the data
// The viewer at a rate outside the time table (its times run to 20 characters) with the cursors,
// maximum, minimum and mean shown, and its cut dialog; the data-file windows on a folder whose path
// is 200 characters long, however long the path of the folder the test runs in; and the file error
// box for a name of 300 characters.

// A folder below `base` whose path is `length` characters long (longer only when base already is),
// named as a user might name nested measurement folders.
std::filesystem::path FolderOfLength(const std::filesystem::path& base, size_t length) {
    std::string path = (base / "measurements").string();
    for (int level = 1; path.size() < length; ++level) {
        const size_t room = length - path.size();
        // One character short of a new level: the last folder's name takes it.
        const std::string name = "/2026_12_14_bridge_span_" + std::to_string(level) + "_strain_gauges_and_temperatures";
        path += room == 1 ? std::string("s") : name.substr(0, room);
    }
    return path;
}

TEST_P(WindowLayout, ViewerAtAnUnlistedRateWithEveryMeasurementShown) {
    namespace fs = std::filesystem;
    const fs::path dir = DataHome() / "rate3000";
    fs::create_directories(dir);
    frmWaveDataView v;
    OpenViewerOver(v, dir, 3000, 30000, "-0.3333333,1.234567,0.001234567,-123.4567");
    QTest::mouseClick(v.chkCur, Qt::LeftButton);
    ASSERT_TRUE(v.chkCur->isChecked());
    viewertest::DragCursor2(v, 10, 61);  // times below one second: 17 characters and more
    QTest::mouseClick(v.chkCurMaxMin, Qt::LeftButton);
    QTest::mouseClick(v.chkCurAve, Qt::LeftButton);
    ASSERT_TRUE(v.chkCurAve->isChecked());
    // The texts this case is about: times of 17 characters and more, means of 12 and more.
    int longestTime = 0, longestMean = 0;
    for (size_t k = 0; k < v.lblAve.size(); ++k) {
        for (const QLabel* l : {v.lblCurTime1[k], v.lblCurTime2[k], v.lblMaxCnt[k], v.lblMinCnt[k]})
            longestTime = std::max(longestTime, static_cast<int>(l->text().size()));
        longestMean = std::max(longestMean, static_cast<int>(v.lblAve[k]->text().size()));
    }
    EXPECT_GE(longestTime, 17);
    EXPECT_GE(longestMean, 12);
    Look(v, "frmWaveDataView_rate3000");

    // The cut dialog shows the section of the first channel ticked: two such times.
    WhenModal<frmWaveDataCut>([this](frmWaveDataCut& d) {
        d.lvwChName->setCurrentItem(d.lvwChName->topLevelItem(0));
        QTest::keyClick(d.lvwChName, Qt::Key_Space);
        EXPECT_GE(std::max(d.lblFstTime->text().size(), d.lblLstTime->text().size()), 17);
        Look(d, "frmWaveDataCut_rate3000");
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    });
    QTest::mouseClick(v.cmdCurCut, Qt::LeftButton);
}

TEST_P(WindowLayout, DataFileWindowsOnAFolderWithA200CharacterPath) {
    Open({simtest::Meter(kFirst, 3)});
    namespace fs = std::filesystem;
    const fs::path folder = FolderOfLength(DataHome(), 200);
    ASSERT_GE(folder.string().size(), 200u);
    fs::create_directories(folder);
    gDataFolder = folder.string();
    viewertest::WriteDat((folder / "TIME SLOPE.dat").string(), viewertest::SignalRows(100));
    viewertest::WriteHed((folder / "TIME SLOPE.hed").string(), "TIME_SLOPE", 4, 1000, 100, "CH1,CH2,CH3,CH4",
                         "ue,ue,ue,ue", "1,1,1,1");
    // A long path shows its start and its end, and the whole of it in the tool tip.
    const auto showsBothEnds = [](const platform::qt::ElidedLabel* l, const QString& whole) {
        EXPECT_EQ(l->fullText(), whole);
        if (l->text() != whole) {
            EXPECT_EQ(l->toolTip(), whole);
            EXPECT_TRUE(whole.startsWith(l->text().left(12))) << l->text().toStdString();
            EXPECT_TRUE(whole.endsWith(l->text().right(12))) << l->text().toStdString();
        }
    };
    // A save into the folder, as each window runs it: every status line that starts with the save
    // folder shows the path shortened in its middle and what is done with it whole (reading the
    // folder's names, converting, converted), the whole line in its tool tip. The same into a folder
    // named in Japanese from near the root, whose wide letters leave the line fewer characters.
    const fs::path japanese = fs::temp_directory_path() / ("計測データ_" + std::to_string(getpid()));
    const struct Removed {
        fs::path path;
        ~Removed() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removed{japanese};
    const struct SaveFolder {
        fs::path path;
        const char* picture;
    } saveFolders[] = {{folder, "longPath"},
                       {japanese / "２０２６年１２月１４日　橋梁のひずみと温度　第１径間から第３径間まで",
                        "japaneseFolder"}};
    const struct Doing {
        int32_t text;
        const char* picture;
    } doings[] = {{kTextReadingFolder, "readingFolder"}, {740, "converting"}, {741, "converted"}};
    const auto savesSayWhatTheyDoWhole = [&](const QString& name, QWidget& window,
                                             const platform::qt::ElidedLabel* status,
                                             QLineEdit* saveFolderBox, const std::function<void()>& save) {
        for (const SaveFolder& f : saveFolders) {
            fs::create_directories(f.path);
            saveFolderBox->setText(Q(f.path.string()));
            const QString start = Q(f.path.string());
            struct Line {
                QString whole, shown, tip;
            };
            std::vector<Line> lines;
            QDir().mkpath(KM_SCREENSHOT_DIR);
            pump.hook = [&] {
                if (!lines.empty() && lines.back().whole == status->fullText()) return;
                lines.push_back({status->fullText(), status->text(), status->toolTip()});
                for (const Doing& d : doings)
                    if (status->fullText().startsWith(start) && status->fullText().endsWith(Q(GetText(d.text))))
                        window.grab().save(QString("%1/%2_%3_%4_%5.png")
                                               .arg(KM_SCREENSHOT_DIR, name, f.picture, d.picture, Edition()));
            };
            save();
            pump.hook = nullptr;
            EXPECT_TRUE(box.shown.empty());
            for (const Doing& d : doings) {
                SCOPED_TRACE(name.toStdString() + " " + f.picture + " " + d.picture);
                const QString doing = Q(GetText(d.text));
                const auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& l) {
                    return l.whole.startsWith(start) && l.whole.endsWith(doing);
                });
                ASSERT_NE(line, lines.end()) << "not shown";
                EXPECT_TRUE(line->shown.endsWith(doing)) << line->shown.toStdString();
                EXPECT_TRUE(start.startsWith(line->shown.left(12))) << line->shown.toStdString();
                EXPECT_EQ(line->tip, line->shown == line->whole ? QString() : line->whole);
            }
        }
    };
    {
        ASSERT_EQ(ReadDirectory(kFirst), 0);
        gDialogResult = kFirst;
        frmRouteDirectory reader;
        reader.show();
        reader.selectPage(3);
        reader.setRowChecked(1, true);
        savesSayWhatTheyDoWhole("frmRouteDirectory", reader, reader.lblPrg, reader.txtFolder[1], [&] { reader.cmdCSVSave_Click(); });
        Look(reader, "frmRouteDirectory_longPath");
    }
    {
        frmBin_CSV converter;
        ASSERT_EQ(converter.lvwFileName->topLevelItemCount(), 1);
        QTreeWidgetItem* row = converter.lvwFileName->topLevelItem(0);
        ASSERT_EQ(row->text(0), "TIME SLOPE.dat");
        row->setCheckState(0, Qt::Checked);
        converter.show();
        savesSayWhatTheyDoWhole("frmBin_CSV", converter, converter.lblPrg, converter.txtFolder[1],
                                [&] { converter.cmdCSVSave_Click(); });
        Look(converter, "frmBin_CSV_longPath");
        // The name column holds its longest name with the check box and the icon.
        auto* view = static_cast<QAbstractItemView*>(converter.lvwFileName);
        EXPECT_GE(converter.lvwFileName->columnWidth(0), view->sizeHintForColumn(0));
    }
    for (int mode : {0, 1}) {
        gFolderDialogMode = mode;
        frmSelectFolder chooser;
        Look(chooser, QString("frmSelectFolder_longPath_mode%1").arg(mode));
        showsBothEnds(chooser.lblFolder, Q(folder.string()));
    }
    {
        frmSetWavFile chooser;
        if (chooser.lvwFileName->topLevelItemCount() > 0)
            chooser.lvwFileName->topLevelItem(0)->setCheckState(0, Qt::Checked);
        Look(chooser, "frmSetWavFile_longPath");
    }
    // The progress windows while a folder is read: the folder shortened in its middle, what is
    // done whole.
    const QString reading = Q(GetText(kTextReadingFolder));
    {
        frmWaveProgress& p = frmWaveProgress::Get();
        p.setViewMode(2, 0);
        p.lblCap->setPathText(Q(folder.string() + "/"), reading);
        Look(p, "frmWaveProgress_readingFolder");
        EXPECT_EQ(p.lblCap->fullText(), Q(folder.string() + "/") + reading);
        EXPECT_EQ(p.lblCap->toolTip(), p.lblCap->fullText());
        const QString shown = p.lblCap->text();
        EXPECT_TRUE(shown.endsWith(reading)) << shown.toStdString();
        const QString start = shown.left(shown.indexOf(QChar(0x2026)));
        EXPECT_TRUE(!start.isEmpty() && Q(folder.string()).startsWith(start)) << shown.toStdString();
        frmWaveProgress::Unload();
    }
    {
        ChooserScanProgress p(nullptr, folder.string() + "/");
        p.pbrProg->setValue(40);
        Look(p, "ChooserScanProgress_longPath");
        showsBothEnds(p.lblFolder, Q(folder.string() + "/"));
        EXPECT_EQ(p.lblCap->text(), reading.trimmed());
    }
}

// A name longer than a line of the box: the box breaks it over lines and the error text still shows.
TEST_P(WindowLayout, FileErrorBoxForAVeryLongName) {
    namespace fs = std::filesystem;
    const fs::path dir = FolderOfLength(DataHome(), 60);
    fs::create_directories(dir);
    // A path of 300 characters and more whose file name alone (250 characters) is longer than a
    // line of the box; its header is there, its data file is not.
    const std::string name(250, 'N');
    viewertest::WriteHed((dir / (name + ".HED")).string(), "LONG", 4, 1000, 100, "CH1,CH2,CH3,CH4", "ue,ue,ue,ue",
                         "1,1,1,1");
    viewertest::SelectOneFile((dir / name).string(), 1, 100, 1000, "1,2,3,4");
    ASSERT_GE(DataFilePath(gWaveViewFileInfo.FilePath[0]).size(), 300u);
    platform::MessageBoxService* savedBox = &platform::messageBox();
    platform::Clock* savedClock = &platform::clock();
    platform::EventPump* savedPump = &platform::pump();
    platform::qt::InstallQtServices();  // the real message box
    frmWaveDataView v;
    v.resize(1100, 640);
    v.show();
    v.setWaveFileInfo();
    v.initWaveViewWork();
    bool shown = false;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        shown = true;
        Look(box, "FileErrorBox_longName");
        const QRect screen = box.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box.frameGeometry())) << "the box fits the screen";
        const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().endsWith(Q(GetFileErrorText(kErrFileNotFound)))) << label->text().toStdString();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    v.waveViewWork(true);
    platform::setMessageBox(savedBox);
    platform::setClock(savedClock);
    platform::setPump(savedPump);
    EXPECT_TRUE(shown);
}

// Texts that came lately, read as the user reads them: the chooser's text for a data file shorter
// than its header, the divided CSV preview of a file in a long folder, and the refusal of a Save
// of more than 64 channels, which says what the user can do.
TEST_P(WindowLayout, ShortDataTextPreviewNamesAndChannelRefusalAreReadWhole) {
    namespace fs = std::filesystem;
    const fs::path dir = FolderOfLength(DataHome(), 120);
    fs::create_directories(dir);
    viewertest::WriteDat((dir / "SHORT.dat").string(), viewertest::SignalRows(10));
    viewertest::WriteHed((dir / "SHORT.hed").string(), "SHORT", 4, 1000, 100, "CH1,CH2,CH3,CH4", "ue,ue,ue,ue",
                         "1,1,1,1");
    gDataFolder = dir.string() + "/";
    {
        frmSetWavFile chooser;
        Look(chooser, "frmSetWavFile_shortData");
        const QLabel* shown = chooser.lblHedContents[0];
        EXPECT_EQ(shown->text(), Q(GetText(250)));
        EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width());
    }
    {
        frmWaveDataCSV csv;
        csv.initSet(0, 11999);
        const std::string path = (dir / "export.csv").string();
        csv.lblFileName->setText(Q(path));  // as the save dialog leaves it
        csv.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&csv));
        QTest::mouseClick(csv.chkDivision, Qt::LeftButton, {}, QPoint(8, csv.chkDivision->height() / 2));
        ASSERT_TRUE(csv.chkDivision->isChecked());
        ASSERT_EQ(csv.lvwFileName->model()->rowCount(), 3);
        Look(csv, "frmWaveDataCSV_dividedLongFolder");
        // The chosen path shows its start and its end.
        EXPECT_TRUE(csv.lblFileName->text().endsWith("export.csv")) << csv.lblFileName->text().toStdString();
        QTreeView* view = csv.lvwFileName;
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const QModelIndex row = view->model()->index(i, 0);
            const QString whole = row.data().toString();
            const QString name = Q(fs::path(whole.toStdString()).filename().string());
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), whole);
            // What the row shows: its text elided as the view elides it, in the room beside the icon.
            const QRect cell = view->visualRect(row);
            const int room = view->columnWidth(0) - view->iconSize().width() - 3 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) - 8;
            ASSERT_LE(cell.left(), 0);
            const QString shown = view->fontMetrics().elidedText(whole, view->textElideMode(), room);
            EXPECT_TRUE(shown.endsWith(name)) << shown.toStdString();
        }
    }
    // The refusal boxes, through the real message box: the Save of 128 channels, and the name
    // editor's refusals of names the binary save could not store.
    platform::MessageBoxService* savedBox = &platform::messageBox();
    platform::Clock* savedClock = &platform::clock();
    platform::EventPump* savedPump = &platform::pump();
    platform::qt::InstallQtServices();  // the real message box
    HedInfo wide;
    wide.NumSeries = "128";
    const struct {
        const char* picture;
        std::string text, title, endsWith;
    } refusals[] = {
        {"SaveRefusalBox_128channels", SavedHeaderRefusalText(wide), GetText(183), GetText(834)},
        {"NameRefusalBox_characters", "A:B\r\n" + PcFileNameRefusal("A:B"), GetText(183), GetText(830)},
        {"NameRefusalBox_codePage", "RUN€\r\n" + PcFileNameRefusal("RUN€"), GetText(183), GetText(831) + " €"},
        {"NameRefusalBox_tooLong", std::string(300, 'a') + "\r\n" + PcFileNameRefusal(std::string(300, 'a')),
         GetText(183), GetText(832) + " 251"},
        {"NameRefusalBox_empty", PcFileNameRefusal(""), GetText(183), GetText(833)},
        {"SeriesRefusalBox_codePage", SeriesRefusal("A€,B,C,D"), GetText(541), GetText(831) + " €"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.picture);
        bool shown = false;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            shown = true;
            Look(box, r.picture);
            const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->text().endsWith(Q(r.endsWith))) << label->text().toStdString();
            EXPECT_TRUE(box.screen()->availableGeometry().contains(box.frameGeometry()));
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        });
        platform::MsgBox(r.text, r.title, platform::MsgIcon::Exclamation);
        EXPECT_TRUE(shown);
    }
    platform::setMessageBox(savedBox);
    platform::setClock(savedClock);
    platform::setPump(savedPump);
}

// The text a cell of `view` shows: its text elided as the view's style elides it, in the room the
// cell leaves beside its icon.
QString ShownText(QTreeView* view, const QModelIndex& index) {
    const QRect row = view->visualRect(index);
    const int column = index.column();
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = QRect(view->header()->sectionViewportPosition(column), row.y(), view->columnWidth(column), row.height());
    option.font = view->font();
    option.fontMetrics = QFontMetrics(view->font());
    option.text = index.data().toString();
    option.features = QStyleOptionViewItem::HasDisplay;
    if (const QVariant icon = index.data(Qt::DecorationRole); icon.isValid()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        const int side = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(side, side);
        option.icon = icon.value<QIcon>();
    }
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.displayAlignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    option.textElideMode = view->textElideMode();
    const QRect text = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return option.fontMetrics.elidedText(option.text, view->textElideMode(), text.width() - 2 * margin);
}

// The divided CSV preview at the window's default size: each file's name of a 20-character base name
// (Latin or Japanese) shows whole (a long folder gives way before it), and the rows' figures show
// whole in the size column, which takes no more room than they need; the same for the last of the
// 429497 files of the largest view a viewer shows.
TEST_P(WindowLayout, DividedCsvPreviewShowsEachFileNameOfA20CharacterBaseWhole) {
    namespace fs = std::filesystem;
    const fs::path dir = DataHome() / "measurements";
    fs::create_directories(dir);
    const struct {
        const char* base;
        const char* picture;
    } bases[] = {
        {"bridge_run_07_strain", "lower"},
        {"BRIDGE_SPAN_07_MAIN1", "upper"},
        {"橋梁ひずみ計測_第七径間_主桁中央部01", "japanese"},  // twenty characters, as wide as a name gets
    };
    const struct {
        int32_t lastSample;
        int files;
        int nameLength;  // of a file name: the base, "_", the number, ".csv"
    } views[] = {
        {119999, 24, 29},             // numbers up to 120000
        {2147483646, 429497, 31},     // numbers up to 2147483647
    };
    for (const auto& [base, picture] : bases) {
        for (const auto& v : views) {
            SCOPED_TRACE(std::string(base) + ", files: " + std::to_string(v.files));
            frmWaveDataCSV csv;
            csv.initSet(0, v.lastSample);
            csv.lblFileName->setText(Q((dir / (std::string(base) + ".csv")).string()));
            csv.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&csv));
            QTest::mouseClick(csv.chkDivision, Qt::LeftButton, {}, QPoint(8, csv.chkDivision->height() / 2));
            ASSERT_TRUE(csv.chkDivision->isChecked());
            QTreeView* view = csv.lvwFileName;
            ASSERT_EQ(view->model()->rowCount(), v.files);
            Look(csv, QString("frmWaveDataCSV_divided_") + picture + (v.files > 24 ? "_largest" : ""));
            for (const int i : {0, v.files - 1}) {
                const QModelIndex row = view->model()->index(i, 0);
                view->scrollTo(row);
                const QString name = Q(fs::path(row.data().toString().toStdString()).filename().string());
                EXPECT_EQ(name.size(), i == 0 ? 29 : v.nameLength);
                const QString shown = ShownText(view, row);
                EXPECT_TRUE(shown.endsWith(name)) << shown.toStdString();
                const QModelIndex size = row.siblingAtColumn(1);
                EXPECT_EQ(ShownText(view, size), size.data().toString()) << "the figures whole";
            }
            // The widest figures are the last row's (the digits are equally wide).
            const int figures = view->sizeHintForIndex(view->model()->index(v.files - 1, 1)).width();
            const int caption = view->header()->sectionSizeHint(1);
            EXPECT_LE(view->columnWidth(1), std::max(figures, caption)) << "the size column is as wide as its figures";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, WindowLayout, ::testing::Values(0, 5000),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 0 ? std::string("Japanese") : std::string("English");
                         });

}  // namespace
