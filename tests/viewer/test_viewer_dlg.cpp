// The viewer's dialogs and commands as the user drives them: the data file chooser, save, CSV
// export, cut, display settings and printing, with pictures of every dialog and of a printed page
// in both editions.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTreeView>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "datafiles/frmSelectFolder.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtServices.h"
#include "platform/testing/DialogDoubles.h"
#include "platform/testing/Doubles.h"
#include "tests/support/HookedPump.h"
#include "tests/viewer/CursorDrag.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/ChooserScanProgress.h"
#include "viewer/RegisterViewerWindows.h"
#include "viewer/WaveFileTabs.h"
#include "viewer/frmSetWavFile.h"
#include "viewer/frmWaveDataCSV.h"
#include "viewer/frmWaveDataCut.h"
#include "viewer/frmWaveDataSet.h"
#include "viewer/frmWaveDataView.h"
#include "viewer/frmWaveProgress.h"
#include "tests/support/WhenModal.h"

namespace {

using qttest::WhenModal;

constexpr int kSamples = 5000;

class ViewerDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        InitTables();
        gLangOffset = 5000;
        viewertest::WriteSignalPair(dir.path(), kSamples);
        viewertest::SelectOneFile(dir / "SIG", 1, kSamples, 1000, "1,2,3,4");
    }
    void TearDown() override { gMainWindowHooks = MainWindowHooks{}; }
    std::unique_ptr<frmWaveDataView> Open() {
        auto v = std::make_unique<frmWaveDataView>();
        v->resize(1100, 640);
        v->setWaveFileInfo();
        v->initWaveViewWork();
        v->waveViewWork(true);
        return v;
    }
    static std::string Out() {
        const std::string out = KM_SCREENSHOT_DIR;
        QDir().mkpath(QString::fromStdString(out));
        return out;
    }
    kmtest::TempFolder dir;
    platform::testing::ManualPump pump;  // serves no events
    platform::testing::ScriptedMessageBox boxes;
    platform::testing::ScriptedDialogs dialogs;
};

// Lets windows closed with deletion on close go.
void serveDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

int PdfPages(const std::string& path) {
    const std::string pdf = kmtest::ReadBytes(path);
    int pages = 0;
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    }
    return pages;
}

// ---------------------------------------------------------------- data file chooser

class Chooser : public ViewerDialogs {
protected:
    void SetUp() override {
        ViewerDialogs::SetUp();
        viewertest::WriteHed(dir / "A.HED", "RA", 4, 1000, kSamples, "a1,a2,a3,a4", "ue,ue,ue,ue", "1,1,1,1");
        kmtest::WriteBytes(dir / "A.DAT", std::string(4 * kSamples * 2, '\0'));
        viewertest::WriteHed(dir / "C.hed", "RC", 2, 200, kSamples, "c1,c2", "ue,ue", "1,1");
        kmtest::WriteBytes(dir / "C.dat", std::string(2 * kSamples * 2, '\0'));
        kmtest::WriteBytes(dir / "BAD.DAT", "");
        kmtest::WriteBytes(dir / "BAD.HED", "junk\r\n");
        gDataFolder = dir.path();
    }
    static void Tick(frmSetWavFile& w, int row, bool on = true) {
        w.lvwFileName->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
};

TEST_F(Chooser, ListsTheFolderTicksChannelsPerFileAndHandsTheSelectionOver) {
    frmSetWavFile w;
    EXPECT_EQ(gDataFolder, dir.path() + "/");
    ASSERT_EQ(w.tbsWavFile->count(), 4);
    EXPECT_EQ(w.tbsWavFile->tabText(0), "A.dat");
    EXPECT_EQ(w.tbsWavFile->tabText(3), "SIG.dat");
    EXPECT_EQ(w.txtFstDatNum->text(), "1");
    EXPECT_EQ(w.txtLstDatNum->text(), "5000");
    EXPECT_EQ(w.lblLstSecTime->text(), "4.999");
    EXPECT_FALSE(w.cmdWaveView->isEnabled());

    Tick(w, 0);
    Tick(w, 2);
    EXPECT_TRUE(w.cmdWaveView->isEnabled());
    w.tbsWavFile->setCurrentIndex(1);  // BAD: its header cannot be read
    EXPECT_EQ(w.lblHedContents[0]->text(), "Hedder Read Error");
    w.tbsWavFile->setCurrentIndex(2);  // C: another rate
    Tick(w, 1);
    EXPECT_FALSE(w.cmdWaveView->isEnabled());
    w.mnuLAllCancel_Click();
    EXPECT_TRUE(w.cmdWaveView->isEnabled());
    w.tbsWavFile->setCurrentIndex(3);
    w.mnuLAllSelect_Click();
    w.tbsWavFile->setCurrentIndex(0);  // the ticks of A were kept
    EXPECT_EQ(w.lvwFileName->topLevelItem(2)->checkState(0), Qt::Checked);

    w.txtFstDatNum->setText("12.5");
    w.txtFstDatNum_KeyPress();
    EXPECT_EQ(w.txtFstDatNum->text(), "12");
    w.txtLstDatNum_GotFocus();
    w.txtLstDatNum->setText("many");
    w.txtLstDatNum_LostFocus();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, GetText(162));
    EXPECT_EQ(w.txtLstDatNum->text(), "5000");

    gDialogResult = 0;
    w.cmdWaveView_Click();
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_EQ(gWaveViewFileInfo.FilePath[0], dir / "A");
    EXPECT_EQ(gWaveViewFileInfo.ChList[0], "1,3");
    EXPECT_EQ(gWaveViewFileInfo.FilePath[1], dir / "SIG");
    EXPECT_EQ(gWaveViewFileInfo.ChList[1], "1,2,3,4");
    EXPECT_EQ(gWaveViewFileInfo.FilePath[2], "");
    EXPECT_EQ(gWaveViewFileInfo.FstDatNum, 12);
    EXPECT_EQ(gWaveViewFileInfo.LstDatNum, 5000);
    EXPECT_EQ(gWaveViewFileInfo.SampleRate, 1000);
}

TEST_F(Chooser, BadRangesAreRefusedAndCancelOrCloseHandNothingOver) {
    struct Case {
        const char *name, *first, *last;
        int text;
    } cases[] = {{"first above last", "10", "5", 716}, {"first below 1", "0", "5", 717}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmSetWavFile w;
        Tick(w, 0);
        w.txtFstDatNum->setText(c.first);
        w.txtLstDatNum->setText(c.last);
        boxes.shown.clear();
        w.cmdWaveView_Click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, GetText(c.text));
        EXPECT_EQ(boxes.shown[0].title, GetText(313));
    }
    for (int closeBox = 0; closeBox < 2; ++closeBox) {
        frmSetWavFile w;
        w.show();
        gDialogResult = 0;
        if (closeBox) w.close();
        else w.cmdCancel_Click();
        EXPECT_EQ(gDialogResult, -1);
    }
}

TEST_F(Chooser, AnEmptyFolderShowsOneBlankTabAndDisabledMenu) {
    kmtest::TempFolder empty;
    gDataFolder = empty.path();
    frmSetWavFile w;
    EXPECT_EQ(w.tbsWavFile->count(), 1);
    EXPECT_EQ(w.tbsWavFile->tabText(0), "");
    EXPECT_EQ(w.txtLstDatNum->text(), "0");
    w.lvwFileName_MouseDown(2, QPoint(), false);
    EXPECT_FALSE(w.mnuLAllSelect->isEnabled());
    EXPECT_FALSE(w.cmdWaveView->isEnabled());
}

TEST_F(Chooser, TheMainWindowsOpenCommandFindsTheChooserRegistered) {
    RegisterViewerWindows();
    ASSERT_TRUE(static_cast<bool>(gMainWindowHooks.showDataFileChooser));
    WhenModal<frmSetWavFile>([](frmSetWavFile& w) { w.cmdCancel_Click(); });
    gDialogResult = 0;
    gMainWindowHooks.showDataFileChooser();
    EXPECT_EQ(gDialogResult, -1);
}

// A folder of many program-saved recordings takes a while to scan. Meanwhile the program keeps
// answering: a second Open given then opens no second chooser; once the scan has run longer than a
// blink its progress shows, with the folder and what is done whole, and its Cancel stops the scan,
// leaving the chooser with nothing listed and nothing to view.
TEST_F(Chooser, ALongScanShowsItsProgressTakesCancelAndASecondOpenOpensNoSecondChooser) {
    kmtest::TempFolder many;
    constexpr int kRecordings = 40;
    for (int i = 0; i < kRecordings; ++i) {
        const std::string name = "run" + std::to_string(i);
        viewertest::WriteDat(many / (name + ".dat"), viewertest::Rows(20, {static_cast<int16_t>(i)}));
        viewertest::WriteHed(many / (name + ".hed"), name, 1, 1000, 20, "c", "ue", "1");
    }
    gDataFolder = many.path();
    RegisterViewerWindows();
    auto main = std::make_unique<mdiMain>();
    main->tmrStatus->stop();
    main->show();
    platform::testing::ManualClock clock;
    testsupport::HookedPump scanPump(&clock, 0);

    auto alive = [](auto* type) {
        std::vector<std::remove_pointer_t<decltype(type)>*> found;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<decltype(type)>(w)) found.push_back(d);
        }
        return found;
    };
    size_t mostChoosers = 0;
    int steps = 0;
    bool progressShown = false;
    QString progressText;
    scanPump.hook = [&] {
        ++steps;
        mostChoosers = std::max(mostChoosers, alive(static_cast<frmSetWavFile*>(nullptr)).size());
        if (steps == 1) main->mnuFDataFileLoad->trigger();  // the second Open, during the scan
        if (steps == 3) clock.advance(ChooserScanProgress::kShowAfterMs);
        for (ChooserScanProgress* p : alive(static_cast<ChooserScanProgress*>(nullptr))) {
            if (!p->isVisible() || progressShown) continue;
            progressShown = true;
            progressText = p->lblFolder->fullText() + "|" + p->lblCap->text();
            EXPECT_TRUE(p->cmdCancel->isEnabled());
            QTest::mouseClick(p->cmdCancel, Qt::LeftButton);
        }
    };
    // Every chooser that goes modal is looked at and cancelled.
    int modalChoosers = 0;
    bool listedNothing = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* w = dynamic_cast<frmSetWavFile*>(QApplication::activeModalWidget())) {
            ++modalChoosers;
            listedNothing =
                w->tbsWavFile->count() == 1 && w->tbsWavFile->tabText(0).isEmpty() && w->waveFiles().empty();
            w->cmdCancel_Click();
        }
    });
    poll.start();
    main->mnuFDataFileLoad->trigger();
    poll.stop();

    EXPECT_EQ(mostChoosers, 1u);
    EXPECT_EQ(modalChoosers, 1);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(progressText.toStdString(), AddBackslash(many.path()) + "|" + TrimLeadingBlanks(GetText(kTextReadingFolder)));
    EXPECT_LT(steps, kRecordings) << "Cancel stops the scan";
    EXPECT_TRUE(listedNothing);
    EXPECT_EQ(gDialogResult, -1);
    EXPECT_TRUE(std::none_of(gWaveViewForms.begin(), gWaveViewForms.end(), [](QWidget* w) { return w; }));
    EXPECT_TRUE(boxes.shown.empty());
    main.reset();
}

// Another folder chosen with the folder button is scanned with the same progress, over the chooser;
// its Cancel leaves the chooser with nothing listed, nothing to view and no message.
TEST_F(Chooser, ARescanStoppedByItsCancelListsNothingAndSaysNothing) {
    kmtest::TempFolder other;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "r" + std::to_string(i);
        viewertest::WriteDat(other / (name + ".dat"), viewertest::Rows(20, {1}));
        viewertest::WriteHed(other / (name + ".hed"), name, 1, 1000, 20, "c", "ue", "1");
    }
    frmSetWavFile w;
    w.show();
    ASSERT_EQ(w.tbsWavFile->count(), 4);
    Tick(w, 0);
    ASSERT_TRUE(w.cmdWaveView->isEnabled());

    platform::testing::ManualClock clock;
    clock.msPerLook = ChooserScanProgress::kShowAfterMs;  // every header read takes a while
    testsupport::HookedPump scanPump(&clock, 0);
    QWidget* progressOwner = nullptr;
    int steps = 0;
    scanPump.hook = [&] {
        ++steps;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* p = dynamic_cast<ChooserScanProgress*>(top);
            if (!p || !p->isVisible()) continue;
            progressOwner = p->parentWidget();
            QTest::mouseClick(p->cmdCancel, Qt::LeftButton);
        }
    };
    WhenModal<frmSelectFolder>([&](frmSelectFolder& d) {
        d.setDir1Path(other.path());
        d.cmdSet_Click();
    });
    w.cmdFolder_Click();
    platform::setPump(&pump);

    EXPECT_EQ(progressOwner, &w);
    EXPECT_LT(steps, 5) << "Cancel stops the scan";
    EXPECT_EQ(w.txtFolder->text().toStdString(), AddBackslash(other.path()));
    EXPECT_EQ(w.tbsWavFile->count(), 1);
    EXPECT_EQ(w.tbsWavFile->tabText(0), "");
    EXPECT_TRUE(w.waveFiles().empty());
    EXPECT_FALSE(w.cmdWaveView->isEnabled());
    EXPECT_TRUE(boxes.shown.empty());
}

// More tabs than the strip shows: a tab out of sight is scrolled into sight when it is chosen, the
// arrows scroll, and a click on a tab in sight shows that file.
TEST_F(Chooser, TabsOutOfSightScrollIntoSightAndTakeClicks) {
    kmtest::TempFolder many;
    constexpr int kRecordings = 60;
    for (int i = 0; i < kRecordings; ++i) {
        const std::string name = "recording_" + std::to_string(100 + i);
        viewertest::WriteDat(many / (name + ".dat"), viewertest::Rows(20 + i, {1}));
        viewertest::WriteHed(many / (name + ".hed"), name, 1, 1000, 20 + i, "c", "ue", "1");
    }
    gDataFolder = many.path();
    frmSetWavFile w;
    w.show();
    WaveFileTabs* tabs = w.tbsWavFile;
    ASSERT_EQ(tabs->count(), kRecordings);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(tabs->tabRect(kRecordings - 1).isEmpty()) << "the last tab starts out of sight";

    tabs->setCurrentIndex(kRecordings - 1);
    const QRect last = tabs->tabRect(kRecordings - 1);
    ASSERT_FALSE(last.isEmpty());
    EXPECT_LE(last.right(), tabs->width());
    EXPECT_EQ(w.txtLstDatNum->text(), QString::number(20 + kRecordings - 1));
    EXPECT_TRUE(tabs->tabRect(0).isEmpty());

    // Back to the start with the left arrow, one tab a click, then a click on the second tab.
    auto* back = tabs->findChildren<QToolButton*>().value(0);
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < kRecordings && tabs->tabRect(0).isEmpty(); ++i) QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_FALSE(tabs->tabRect(1).isEmpty());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(w.lblHedContents[0]->fullText(), "recording_101");
    QDir().mkpath(QString::fromStdString(Out()));
    w.grab().save(QString::fromStdString(Out() + "/frmSetWavFile_manyTabs.png"));
}

// Every caption stands whole in its tab: the style draws a caption inside the tab's text room,
// so each tab must be at least as wide as the style needs around its caption, whichever tab is
// the current one.
TEST(WaveFileTabsStrip, EveryCaptionFitsTheTextRoomTheStyleGivesItsTab) {
    WaveFileTabs tabs;
    tabs.resize(4000, tabs.sizeHint().height());
    const QStringList captions{
        "rec0000.dat", "DATA0001.dat",       "W.dat",
        "i.dat",       "測定データ０１.dat", "a_rather_long_recording_name_of_the_first_test_run.dat"};
    tabs.setTabs(captions);
    for (int current : {0, 2}) {
        tabs.setCurrentIndex(current);
        for (int i = 0; i < tabs.count(); ++i) {
            QStyleOptionTab option;
            option.initFrom(&tabs);
            option.rect = tabs.tabRect(i);
            option.text = captions[i];
            option.shape = QTabBar::RoundedNorth;
            if (i == current) option.state |= QStyle::State_Selected;
            const QRect room = tabs.style()->subElementRect(QStyle::SE_TabBarTabText, &option, &tabs);
            EXPECT_GE(room.width(), tabs.fontMetrics().horizontalAdvance(captions[i]))
                << captions[i].toStdString() << " in a tab " << option.rect.width() << " wide, current "
                << current;
        }
    }
}

// A viewer shows at most 128 files together. With more ticked, the view button says so and hands
// nothing over; once enough are unticked the next press opens the viewer on them.
TEST_F(Chooser, MoreThan128TickedFilesAreRefusedWithAMessageAndNothingOpens) {
    kmtest::TempFolder many;
    for (int i = 0; i < kWaveViewFiles + 1; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d", i);
        viewertest::WriteDat(many / (std::string(name) + ".DAT"), viewertest::Rows(20, {static_cast<int16_t>(i)}));
        viewertest::WriteHed(many / (std::string(name) + ".HED"), name, 1, 1000, 20, "c", "ue", "1");
    }
    gDataFolder = many.path();
    RegisterViewerWindows();
    auto main = std::make_unique<mdiMain>();
    main->tmrStatus->stop();
    main->show();
    ASSERT_TRUE(main->mnuFDataFileLoad->isEnabled());
    auto openViewers = [] {
        return std::count_if(gWaveViewForms.begin(), gWaveViewForms.end(), [](QWidget* w) { return w; });
    };
    ASSERT_EQ(openViewers(), 0);

    bool refusedWhileOpen = false;
    WhenModal<frmSetWavFile>([&](frmSetWavFile& w) {
        ASSERT_EQ(w.tbsWavFile->count(), kWaveViewFiles + 1);
        w.mnuTAllSelect->trigger();
        ASSERT_TRUE(w.cmdWaveView->isEnabled());
        QTest::mouseClick(w.cmdWaveView, Qt::LeftButton);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find("128"), std::string::npos) << boxes.shown[0].text;
        EXPECT_EQ(boxes.shown[0].icon, platform::MsgIcon::Exclamation);
        refusedWhileOpen = w.isVisible();
        // The user unticks the last file and views again.
        w.tbsWavFile->setCurrentIndex(kWaveViewFiles);
        w.mnuLAllCancel->trigger();
        QTest::mouseClick(w.cmdWaveView, Qt::LeftButton);
    });
    main->mnuFDataFileLoad->trigger();
    EXPECT_TRUE(refusedWhileOpen) << "the chooser stays open after the refusal";
    EXPECT_EQ(boxes.shown.size(), 1u);
    ASSERT_EQ(openViewers(), 1);
    frmWaveDataView* viewer = nullptr;
    for (QWidget* w : gWaveViewForms) {
        if (w) viewer = dynamic_cast<frmWaveDataView*>(w);
    }
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->channelCount(), kWaveViewFiles);
    EXPECT_EQ(viewer->fileInfo().FilePath[kWaveViewFiles - 1], many / "F127");
    EXPECT_EQ(viewer->fileInfo().LstDatNum, 20);
    EXPECT_TRUE(viewer->cmdSave->isEnabled());
    main.reset();
}

// ---------------------------------------------------------------- save and CSV export

TEST_F(ViewerDialogs, SaveWritesThePairAndReportsAFailedSave) {
    auto v = Open();
    dialogs.queueFile(dir / "saved.dat");
    v->cmdSave_Click();
    EXPECT_EQ(kmtest::ReadBytes(dir / "saved.dat").size(), static_cast<size_t>(kSamples) * 8);
    EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(dir / "saved.hed"), "DATASET"), "saved");
    EXPECT_FALSE(frmWaveProgress::IsLoaded());
    EXPECT_TRUE(boxes.shown.empty());

    dialogs.queueFile(dir / "no-such-folder/x.dat");
    v->cmdSave_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, GetText(183));
    EXPECT_FALSE(frmWaveProgress::IsLoaded());

    // Answering No to the overwrite question leaves the old file.
    kmtest::WriteBytes(dir / "keep.dat", "old");
    dialogs.queueFile(dir / "keep.dat");
    boxes.queue(platform::kNo);
    v->cmdSave_Click();
    EXPECT_EQ(kmtest::ReadBytes(dir / "keep.dat"), "old");
}

// The viewer's Save and CSV export never replace a file unasked: one that is there asks the
// question before anything is written (No keeps it and writes nothing; the numbered files of a
// divided export in one question), and one that another program puts under an output's name while
// the view is written asks the same question about it as the output would take the name (No keeps
// it, Yes replaces it). A saved pair is whole or absent: No about either name leaves no half of it.
TEST_F(ViewerDialogs, SaveAndExportAskBeforeReplacingAndAgainAboutAFileThatTookTheNameMeanwhile) {
    enum class Command { Save, Export, ExportDivided };
    struct Case {
        const char* name;
        Command command;
        const char* before;  // a file there before; "" none
        const char* taken;   // a file another program puts there meanwhile; "" none
        int answer;
        const char* asked;    // the path the question names
        const char* kept;     // a file that must still hold what it held; "" none
        const char* written;  // an output that must have been written; "" none
    } cases[] = {
        {"export onto a file, No", Command::Export, "view.csv", "", platform::kNo, "view.csv", "view.csv",
         ""},
        {"export onto a file, Yes", Command::Export, "view.csv", "", platform::kYes, "view.csv", "",
         "view.csv"},
        {"divided export onto a numbered file, No", Command::ExportDivided, "view_0001.csv", "",
         platform::kNo, "view_****.csv", "view_0001.csv", ""},
        {"export, taken meanwhile, No", Command::Export, "", "view.csv", platform::kNo, "view.csv",
         "view.csv", ""},
        {"export, taken meanwhile, Yes", Command::Export, "", "view.csv", platform::kYes, "view.csv", "",
         "view.csv"},
        {"divided export, taken meanwhile, No", Command::ExportDivided, "", "view_0001.csv", platform::kNo,
         "view_0001.csv", "view_0001.csv", ""},
        {"save, taken meanwhile, No", Command::Save, "", "saved.hed", platform::kNo, "saved.hed", "saved.hed",
         ""},
        {"save, taken meanwhile, Yes", Command::Save, "", "saved.hed", platform::kYes, "saved.hed", "",
         "saved.dat"},
        {"save, data name taken meanwhile, No", Command::Save, "", "saved.dat", platform::kNo, "saved.dat",
         "saved.dat", ""},
        {"save, data name taken meanwhile, Yes", Command::Save, "", "saved.dat", platform::kYes, "saved.dat",
         "", "saved.hed"},
    };
    auto v = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"view.csv", "view_0001.csv", "saved.dat", "saved.hed"})
            std::filesystem::remove(dir / f);
        const std::string old = *c.before ? "old" : "another program's";
        if (*c.before) kmtest::WriteBytes(dir / c.before, old);
        std::optional<kmtest::NameTakenMeanwhile> other;
        if (*c.taken) other.emplace(c.taken, old);
        boxes.shown.clear();
        boxes.queue(c.answer);
        if (c.command == Command::Save) {
            dialogs.queueFile(dir / "saved.dat");
            v->cmdSave_Click();
        } else {
            WhenModal<frmWaveDataCSV>([&](frmWaveDataCSV& w) {
                dialogs.queueFile(dir / "view.csv");
                w.cmdFileName_Click();
                w.chkDivision->setChecked(c.command == Command::ExportDivided);
                w.cmdCSVSave_Click();
            });
            v->cmdCSVSave_Click();
        }
        if (other) EXPECT_TRUE(other->taken);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, dir / c.asked + "\r\n" + GetText(664));
        if (*c.kept) EXPECT_EQ(kmtest::ReadBytes(dir / c.kept), old);
        if (c.answer == platform::kNo && c.command == Command::Save) {
            // Neither half of the pair beside the file kept.
            const bool headerTaken = std::string_view(c.taken) == "saved.hed";
            EXPECT_FALSE(std::filesystem::exists(dir / (headerTaken ? "saved.dat" : "saved.hed")));
        }
        if (*c.written) {
            EXPECT_NE(kmtest::ReadBytes(dir / c.written), old);
            EXPECT_FALSE(kmtest::ReadBytes(dir / c.written).empty());
        }
        EXPECT_FALSE(frmWaveProgress::IsLoaded());
    }
}

// Ticking Division for a long view fills the preview with every numbered file at once: the last
// rows read right, the size column is as wide as the widest row's figures (the last ones, 16735001
// - 16740000Data, not only those of the first rows), and the name column holds each file's whole
// name beside it, a twenty-character Japanese base name too (the folder gives way).
TEST_F(ViewerDialogs, DividedPreviewOfALongViewShowsItsLastRowsWhole) {
    const QFont savedFont = QApplication::font();
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));  // the program's own, Japanese included
    const std::string folder = "/measurements/2026/bridge/span_07/strain";
    for (const char* base : {"bridge_run_07_strain", "橋梁ひずみ計測_第七径間_主桁中央部01"}) {
        SCOPED_TRACE(base);
        frmWaveDataCSV d;
        d.initSet(0, 16739999);  // 3348 files of 5000 rows
        dialogs.queueFile(folder + "/" + base + ".csv");
        d.cmdFileName_Click();
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QTest::mouseClick(d.chkDivision, Qt::LeftButton, {}, QPoint(8, d.chkDivision->height() / 2));
        QTreeView* view = d.lvwFileName;
        const QAbstractItemModel* preview = view->model();
        ASSERT_EQ(preview->rowCount(), 3348);
        const QModelIndex lastName = preview->index(3347, 0), lastSize = preview->index(3347, 1);
        EXPECT_EQ(lastName.data().toString(), QString::fromStdString(folder + "/" + base + "_3348.csv"));
        EXPECT_EQ(lastName.data(Qt::ToolTipRole), lastName.data());
        EXPECT_EQ(lastSize.data(), "16735001 - 16740000Data");
        // Sized once for every row: the same before and after the last rows are scrolled to.
        const int sizeColumn = view->columnWidth(1);
        EXPECT_GE(sizeColumn, view->sizeHintForIndex(lastSize).width()) << "the last row's figures whole";
        view->scrollTo(lastName);
        QApplication::processEvents();
        EXPECT_EQ(view->columnWidth(1), sizeColumn);
        // The room a file name needs: the whole row's need less its folder, which may give way.
        const int folderWidth = view->fontMetrics().horizontalAdvance(QString::fromStdString(folder + "/"));
        EXPECT_GE(view->columnWidth(0), view->sizeHintForIndex(lastName).width() - folderWidth)
            << "the file name whole";
    }
    QApplication::setFont(savedFont);
}

// The chooser's header summary: a DATASET too long for its box shows shortened with an ellipsis and
// whole in its tool tip; a short one shows as it is, without a tool tip.
TEST_F(ViewerDialogs, ALongDataSetShowsShortenedWithAnEllipsisAndWholeInItsToolTip) {
    const std::string longSet = "BRIDGE_SPAN_07_MAIN_GIRDER_MIDSPAN_STRAIN_2026_12_14_RUN_0042_REPEATED";
    viewertest::WriteDat((dir / "LONG.dat"), viewertest::SignalRows(100));
    viewertest::WriteHed((dir / "LONG.hed"), longSet, 4, 1000, 100, "CH1,CH2,CH3,CH4", "ue,ue,ue,ue", "1,1,1,1");
    gDataFolder = dir.path() + "/";
    frmSetWavFile chooser;
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    for (const auto& [tab, whole] : {std::pair<std::string, bool>{"LONG.dat", false}, {"SIG.dat", true}}) {
        SCOPED_TRACE(tab);
        for (int i = 0; i < chooser.tbsWavFile->count(); ++i)
            if (chooser.tbsWavFile->tabText(i).toStdString() == tab) chooser.tbsWavFile->setCurrentIndex(i);
        const platform::qt::ElidedLabel* label = chooser.lblHedContents[0];
        const QString shown = label->text();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        if (whole) {
            EXPECT_EQ(shown, label->fullText());
            EXPECT_TRUE(label->toolTip().isEmpty());
        } else {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_EQ(label->toolTip(), QString::fromStdString(longSet));
            EXPECT_EQ(label->fullText(), QString::fromStdString(longSet));
        }
    }
}

TEST_F(ViewerDialogs, CsvDialogPreviewsTheFilesAndTheExportWritesThem) {
    frmWaveDataCSV d;
    d.initSet(0, 11999);
    const QAbstractItemModel* preview = d.lvwFileName->model();
    ASSERT_EQ(preview->rowCount(), 1);
    EXPECT_EQ(preview->index(0, 1).data(), "1 - 12000Data");
    dialogs.queueFile("/out/base.csv");
    d.cmdFileName_Click();
    d.chkDivision->setChecked(true);
    d.chkDivision_Click();
    ASSERT_EQ(preview->rowCount(), 3);
    EXPECT_EQ(preview->index(2, 0).data(), "/out/base_0003.csv");
    EXPECT_EQ(preview->index(2, 1).data(), "10001 - 12000Data");
    gWaveCsvInfo.Cancelled = kFalse;
    d.show();
    d.close();  // the close box
    EXPECT_EQ(gWaveCsvInfo.Cancelled, kTrue);

    auto v = Open();
    WhenModal<frmWaveDataCSV>([this](frmWaveDataCSV& w) {
        w.cmdCSVSave_Click();  // no file name yet: refused
        dialogs.queueFile(dir / "view.csv");
        w.cmdFileName_Click();
        w.optCoeff[1]->setChecked(true);
        w.cmdCSVSave_Click();
    });
    v->cmdCSVSave_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, GetText(182));
    const std::string text = kmtest::ReadBytes(dir / "view.csv");
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "CSV Data,0.000sec - 4.999sec");
    EXPECT_EQ(GetKeyValue(text, "NUM_SAMPS,"), "5000");
    EXPECT_FALSE(frmWaveProgress::IsLoaded());
}

// While the export reads its folder, the progress window says so in one line: the folder (shortened
// in the middle when it is long) and what is done, whole, in either edition; and the window is put
// on screen with that line before the read holds the program.
TEST_F(ViewerDialogs, ReadingTheSaveFolderShowsItsWholeLineOnScreenFirst) {
    std::string folder = dir.path();
    while (folder.size() < 200) folder += "/2026_12_14_bridge_span_strain_gauges";
    std::filesystem::create_directories(folder);
    struct Seen {
        QString shown;
        bool fits;
    };
    // What the line shows each time the program puts its windows on screen.
    struct ScreenPump : platform::EventPump {
        void doEvents() override {}
        void waitForEvents(int) override {}
        void showWindowsNow() override {
            if (!frmWaveProgress::IsLoaded()) return;
            const QLabel* line = frmWaveProgress::Get().lblCap;
            const int room = line->contentsRect().width() - 2 * line->margin();
            onScreen.push_back({line->text(), line->fontMetrics().horizontalAdvance(line->text()) <= room});
        }
        std::vector<Seen> onScreen;
    };
    auto v = Open();
    for (const int32_t lang : {5000, 0}) {
        SCOPED_TRACE(lang);
        gLangOffset = lang;
        ScreenPump screen;
        platform::setPump(&screen);
        WhenModal<frmWaveDataCSV>([&](frmWaveDataCSV& w) {
            dialogs.queueFile(folder + "/view" + std::to_string(lang) + ".csv");
            w.cmdFileName_Click();
            w.cmdCSVSave_Click();
        });
        v->cmdCSVSave_Click();
        platform::setPump(&pump);
        const QString doing = QString::fromStdString(GetText(kTextReadingFolder));
        const auto reading = std::find_if(screen.onScreen.begin(), screen.onScreen.end(),
                                          [&](const Seen& s) { return s.shown.endsWith(doing); });
        ASSERT_NE(reading, screen.onScreen.end()) << "on screen with the folder's line before the read";
        EXPECT_TRUE(reading->fits) << reading->shown.toStdString();
        // The folder is shortened in its middle: its start and its end stay.
        const QString start = reading->shown.left(reading->shown.indexOf(QChar(0x2026)));
        EXPECT_TRUE(!start.isEmpty() && QString::fromStdString(folder).startsWith(start))
            << reading->shown.toStdString();
        EXPECT_TRUE(std::filesystem::exists(folder + "/view" + std::to_string(lang) + ".csv"));
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// ---------------------------------------------------------------- close during a run

// Serves window events as the program's own pump does (deferred deletions included), with a step
// of the test before each serving.
class ServingPump : public platform::EventPump {
public:
    ServingPump() { platform::setPump(this); }
    ~ServingPump() override { platform::setPump(nullptr); }
    void doEvents() override {
        ++pumps;
        if (onPump) onPump(pumps);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void waitForEvents(int) override { doEvents(); }
    int pumps = 0;
    std::function<void(int)> onPump;
};

// The close box of a viewer pressed while its save, CSV export, print or drawing runs: the work goes
// on to its end on a window that still exists, then the viewer closes and its slot is free. What
// the work writes is complete and no temporary file is left beside it.
TEST_F(ViewerDialogs, CloseDuringASaveExportPrintOrDrawingClosesTheViewerAfterTheWork) {
    RegisterViewerWindows();
    auto main = std::make_unique<mdiMain>();
    main->tmrStatus->stop();
    main->show();
    ServingPump serving;
    QPrinter& printer = platform::qt::SharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir / "closing.pdf"));

    auto openViewer = [&](bool closeWhileDrawing) {
        const int32_t slot = main->viewFrmWaveView();
        EXPECT_GE(slot, 0);
        QPointer<frmWaveDataView> v = dynamic_cast<frmWaveDataView*>(gWaveViewForms[static_cast<size_t>(slot)]);
        // A frame of the screen passes between two looks at the clock: the drawing serves events
        // at every point where it may.
        std::optional<platform::testing::ManualClock> clock;
        if (closeWhileDrawing) {
            clock.emplace().msPerLook = frmWaveDataView::kScreenFrameMs;
            serving.pumps = 0;
            serving.onPump = [v](int n) {
                if (n == 5 && v) v->parentWidget()->close();
            };
        }
        gMainWindowHooks.drawViewer(slot, v);
        serving.onPump = nullptr;
        return v;
    };
    struct Case {
        const char* name;
        std::function<void(frmWaveDataView&)> run;  // the command as the user starts it
        bool closeWhenProgressShows;                 // else at the command's first serving of events
        std::function<void()> check;                 // what the work wrote
    };
    const Case cases[] = {
        {"save",
         [this](frmWaveDataView& v) {
             dialogs.queueFile(dir / "saved.dat");
             QTest::mouseClick(v.cmdSave, Qt::LeftButton);
         },
         true,
         [this] {
             EXPECT_EQ(kmtest::ReadBytes(dir / "saved.dat").size(), static_cast<size_t>(kSamples) * 8);
             EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(dir / "saved.hed"), "NUM_SAMPS"), "5000");
         }},
        {"CSV export",
         [this](frmWaveDataView& v) {
             WhenModal<frmWaveDataCSV>([this](frmWaveDataCSV& w) {
                 dialogs.queueFile(dir / "closing.csv");
                 w.cmdFileName_Click();
                 w.cmdCSVSave_Click();
             });
             QTest::mouseClick(v.cmdCSVSave, Qt::LeftButton);
         },
         true,
         [this] {
             const std::string text = kmtest::ReadBytes(dir / "closing.csv");
             EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5000 + 17) << "the time, header and series lines and every row";
             EXPECT_EQ(text.substr(text.rfind("\r\n", text.size() - 3) + 2, 5), "5000,");
         }},
        {"print",
         [this](frmWaveDataView& v) {
             dialogs.queuePrinter(1);
             QTest::mouseClick(v.cmdPrinter, Qt::LeftButton);
         },
         false, [this] { EXPECT_EQ(PdfPages(dir / "closing.pdf"), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<frmWaveDataView> v = openViewer(false);
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->cmdSave->isEnabled());
        bool closed = false, goneDuringWork = false;
        serving.onPump = [&](int) {
            if (closed) {
                goneDuringWork = goneDuringWork || !v;
                return;
            }
            if (c.closeWhenProgressShows && !frmWaveProgress::IsLoaded()) return;
            v->parentWidget()->close();  // the viewer's close box
            closed = true;
        };
        c.run(*v);
        serving.onPump = nullptr;
        EXPECT_TRUE(closed);
        EXPECT_FALSE(goneDuringWork) << "the window stays while its work runs";
        for (int i = 0; i < 3 && v; ++i) serving.doEvents();
        EXPECT_FALSE(v) << "closed once the work has ended";
        EXPECT_TRUE(std::none_of(gWaveViewForms.begin(), gWaveViewForms.end(), [](QWidget* w) { return w; }));
        EXPECT_TRUE(boxes.shown.empty());
        c.check();
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            EXPECT_NE(e.path().filename().string().rfind(".km-", 0), 0u) << "temporary file left: " << e.path();
        }
    }

    // Closing while the viewer draws stops the drawing after its column; the viewer goes then.
    QPointer<frmWaveDataView> drawing = openViewer(true);
    EXPECT_EQ(serving.pumps, 5) << "no column after the one the close arrived in";
    for (int i = 0; i < 3 && drawing; ++i) serving.doEvents();
    EXPECT_FALSE(drawing);
    EXPECT_TRUE(std::none_of(gWaveViewForms.begin(), gWaveViewForms.end(), [](QWidget* w) { return w; }));
    main.reset();
}

// ---------------------------------------------------------------- cut

TEST_F(ViewerDialogs, CutOpensANewViewerOnTheKeptChannelsAndSection) {
    auto main = std::make_unique<mdiMain>();
    main->tmrStatus->stop();
    RegisterViewerWindows();
    auto v = Open();
    v->chkCur->setChecked(true);
    v->CursorMove(1, 0, 300);
    v->CursorMove(1, 1, 100);
    v->CursorMove(3, 0, 300);
    v->CursorMove(3, 1, 100);
    WhenModal<frmWaveDataCut>([](frmWaveDataCut& d) {
        EXPECT_FALSE(d.cmdWaveCut->isEnabled());
        d.lvwChName->topLevelItem(1)->setCheckState(0, Qt::Checked);
        d.lvwChName->topLevelItem(3)->setCheckState(0, Qt::Checked);
        d.cmdWaveCut_Click();
    });
    v->cmdCurCut_Click();
    EXPECT_EQ(gWaveCutInfo.ChList, "2,4");
    frmWaveDataView* cut = nullptr;
    for (QWidget* w : gWaveViewForms) {
        if (w) cut = dynamic_cast<frmWaveDataView*>(w);
    }
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->channelCount(), 2);
    EXPECT_EQ(cut->fileInfo().ChList[0], "2,4");
    EXPECT_LT(cut->fileInfo().FstDatNum, cut->fileInfo().LstDatNum);
    EXPECT_EQ(cut->chFullScale[0], v->chFullScale[1]);
    EXPECT_EQ(cut->chFullScale[1], v->chFullScale[3]);
    EXPECT_EQ(cut->lblCHCap[1]->text(), "Slow");
    EXPECT_TRUE(cut->cmdSave->isEnabled());

    // Cancel opens nothing more.
    const auto count = std::count_if(gWaveViewForms.begin(), gWaveViewForms.end(), [](QWidget* w) { return w; });
    WhenModal<frmWaveDataCut>([](frmWaveDataCut& d) { d.cmdCancel_Click(); });
    v->cmdCurCut_Click();
    EXPECT_EQ(std::count_if(gWaveViewForms.begin(), gWaveViewForms.end(), [](QWidget* w) { return w; }), count);
    main.reset();
}

// The cut viewer draws with the full scale and offset carried over from the cut one, not with a
// scale of its own: a full scale below the data stays (no growth with the data), and the wave
// stands in the strip at the carried-over pixel factor around the carried-over offset.
TEST_F(ViewerDialogs, ACutViewerDrawsWithTheCarriedOverScaleAndOffset) {
    RegisterViewerWindows();
    auto main = std::make_unique<mdiMain>();
    main->tmrStatus->stop();
    main->resize(1200, 800);
    main->show();
    struct Case {
        const char* name;
        const char *fullScale, *offset;
        double lowFraction, highFraction;  // rows of the strip the sine (amplitude 8000) covers
    } cases[] = {
        {"full scale five times the data, shifted", "40000", "-10000", 0.15, 0.25},
        {"full scale below the data, shifted", "1000", "-500", 0.95, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Open();
        v->show();
        WhenModal<frmWaveDataSet>([&c](frmWaveDataSet& d) {
            d.txtFullScale->setText(c.fullScale);
            d.txtOffSet->setText(c.offset);
            d.cmdSet_Click();
        });
        QTest::mouseClick(v->cmdSet[0], Qt::LeftButton);
        ASSERT_EQ(v->lblFS_P[0]->text().toStdString(), GeneralText(std::stof(c.fullScale) + std::stof(c.offset)));
        QTest::mouseClick(v->chkCur, Qt::LeftButton);
        v->CursorMove(0, 1, 800);
        WhenModal<frmWaveDataCut>([](frmWaveDataCut& d) {
            d.lvwChName->topLevelItem(0)->setCheckState(0, Qt::Checked);
            d.cmdWaveCut_Click();
        });
        QTest::mouseClick(v->cmdCurCut, Qt::LeftButton);
        frmWaveDataView* cut = nullptr;
        for (QWidget* w : gWaveViewForms) {
            if (w) cut = dynamic_cast<frmWaveDataView*>(w);
        }
        ASSERT_NE(cut, nullptr);
        ASSERT_EQ(cut->channelCount(), 1);
        const float fs = std::stof(c.fullScale), offset = std::stof(c.offset);
        EXPECT_EQ(cut->chFullScale[0], fs) << "no growth with the data";
        EXPECT_EQ(cut->chOffSet[0], offset);
        const int h = cut->geometry().stripHeight;
        EXPECT_FLOAT_EQ(cut->chPixelFactor[0], static_cast<float>((h - 2) / 2.0 / fs));
        EXPECT_EQ(cut->lblFS_P[0]->text().toStdString(), GeneralText(fs + offset));
        EXPECT_EQ(cut->lblGND[0]->text().toStdString(), GeneralText(offset));
        // The rows of the strip the wave covers.
        const auto& pic = cut->picWaveGraph->picture();
        int top = h, bottom = -1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < pic.width(); ++x) {
                if (pic.point(x, y) != 0xFF) continue;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        ASSERT_GE(bottom, top);
        const double covered = (bottom - top + 1) / static_cast<double>(h);
        EXPECT_GE(covered, c.lowFraction);
        EXPECT_LE(covered, c.highFraction);
        // Around the row of value 0: the centre row shifted by the offset.
        const double zeroRow = cut->geometry().ChCenter(0) + offset * cut->chPixelFactor[0];
        if (c.highFraction < 0.5) EXPECT_NEAR((top + bottom) / 2.0, zeroRow, 2.0);
        if (QWidget* frame = cut->parentWidget()) frame->close();
        serveDeletes();
    }
    main.reset();
}

// Guards against a cut viewer showing only its drawn columns: a section shorter than the graph is
// wide, drawn at the carried-over (fixed) scale, must still show the grid, centre line and gap rows
// right of the data, as the whole picture is shown.
TEST_F(ViewerDialogs, ACutViewerShorterThanItsGraphShowsTheWholePicture) {
    RegisterViewerWindows();
    auto main = std::make_unique<mdiMain>();
    main->tmrStatus->stop();
    main->resize(1200, 800);
    main->show();
    auto v = Open();
    v->show();
    QTest::mouseClick(v->chkCur, Qt::LeftButton);
    // Cursor 2 dragged from column 10 to column 40 with the mouse: about 225 samples, far fewer
    // than the new viewer's columns.
    viewertest::DragCursor2(*v, 10, 40);
    ASSERT_EQ(v->linCursor2[0]->X1(), 40);
    WhenModal<frmWaveDataCut>([](frmWaveDataCut& d) {
        d.lvwChName->topLevelItem(0)->setCheckState(0, Qt::Checked);
        d.lvwChName->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(d.cmdWaveCut, Qt::LeftButton);
    });
    QTest::mouseClick(v->cmdCurCut, Qt::LeftButton);
    frmWaveDataView* cut = nullptr;
    for (QWidget* w : gWaveViewForms) {
        if (w && w != v.get()) cut = dynamic_cast<frmWaveDataView*>(w);
    }
    ASSERT_NE(cut, nullptr);
    QApplication::processEvents();
    const int samples = cut->fileInfo().LstDatNum - cut->fileInfo().FstDatNum + 1;
    const int width = cut->geometry().graphWidth;
    ASSERT_LT(samples + 100, width);
    // What the user sees of the graph, right of the data, is the empty strips' picture.
    const QImage shown = cut->picWaveGraph->grab().toImage();
    ASSERT_EQ(shown.width(), width);
    int differing = 0, gridPixels = 0;
    for (int yy = 0; yy < shown.height(); ++yy) {
        for (int x = samples + 1; x < width; ++x) {
            const uint32_t grid = cut->picWaveGrid.point(x, yy);
            differing += platform::qt::ToBgr(QColor(shown.pixel(x, yy))) != grid;
            gridPixels += grid != 0x404040;
        }
    }
    EXPECT_GT(gridPixels, 2 * (width - samples)) << "the empty strips hold lines and gap rows";
    EXPECT_EQ(differing, 0);
    cut->grab().save(QString::fromStdString(Out()) + "/viewer_cut_shorter_than_graph.png");
    if (QWidget* frame = cut->parentWidget()) frame->close();
    serveDeletes();
    main.reset();
}

// ---------------------------------------------------------------- display settings

TEST_F(ViewerDialogs, SettingsApplyOnSetOnlyAndRefuseAZeroFullScale) {
    auto v = Open();
    const float before = v->chFullScale[0];
    WhenModal<frmWaveDataSet>([](frmWaveDataSet& d) { d.close(); });
    v->cmdSet_Click(0);
    EXPECT_EQ(v->chFullScale[0], before);

    WhenModal<frmWaveDataSet>([this](frmWaveDataSet& d) {
        EXPECT_EQ(d.lblUnit[1]->text(), "[ue]");
        d.txtFullScale_GotFocus();
        d.txtFullScale->setText("0");
        d.txtFullScale_KeyPress();
        EXPECT_EQ(boxes.shown.back().text, GetText(157));
        EXPECT_NE(d.txtFullScale->text(), "0");  // the previous value is back
        d.txtFullScale->setText("20000");
        d.txtOffSet->setText("-250.5");
        dialogs.queueColor(0x00FF00);
        d.picColor_Click(1);
        d.cmdSet_Click();
    });
    v->cmdSet_Click(0);
    EXPECT_EQ(v->chFullScale[0], 20000.0f);
    EXPECT_EQ(v->chOffSet[0], -250.5f);
    EXPECT_EQ(v->chForeColor[0], 0x00FF00u);
    EXPECT_EQ(v->lblGND[0]->text(), "-250.5");
    EXPECT_EQ(v->lblFS_P[0]->text(), "19749.5");
    EXPECT_EQ(v->printForeColor[0], 0x00FF00u);
    int green = 0;
    const auto& pic = v->picWaveGraph->picture();
    for (int y = 0; y < v->geometry().stripHeight; ++y)
        for (int x = 0; x < pic.width(); ++x) green += pic.point(x, y) == 0x00FF00;
    EXPECT_GT(green, 100);
}

// ---------------------------------------------------------------- printing and pictures

void RenderPdf(const std::string& pdf, const std::string& pngBase) {
    const std::string cmd = "pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + pngBase + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_LOG_(INFO) << "pdftoppm not available: " << pdf;
}

// Every copy is printed once: the count the printer dialog leaves on the printer is set back to one
// for each job, and a printer that writes a file gets every copy as a page instead of the last copy
// written over the others. A document that cannot be started is told for every copy.
TEST_F(ViewerDialogs, CopiesPrintOnceEachAndEveryFailedCopyIsTold) {
    auto v = Open();
    v->show();
    QPrinter& printer = platform::qt::SharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    struct Case {
        const char* name;
        std::string pdf;
        int copies;
        int pages;  // 0: no file
        int boxes;
    } cases[] = {
        {"two copies", dir / "two.pdf", 2, 2, 0},
        {"three copies", dir / "three.pdf", 3, 3, 0},
        {"a file that cannot be written", dir / "no-such-folder/x.pdf", 2, 0, 2},
        {"one copy after the failure", dir / "one.pdf", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer.setOutputFileName(QString::fromStdString(c.pdf));
        printer.setCopyCount(c.copies);  // as the printer dialog leaves it
        dialogs.queuePrinter(static_cast<int16_t>(c.copies));
        boxes.shown.clear();
        QTest::mouseClick(v->cmdPrinter, Qt::LeftButton);
        EXPECT_EQ(printer.copyCount(), 1);
        ASSERT_EQ(static_cast<int>(boxes.shown.size()), c.boxes);
        for (const auto& box : boxes.shown) {
            EXPECT_EQ(box.text, GetText(661));
            EXPECT_EQ(box.title, GetText(660));
        }
        if (c.pages) {
            EXPECT_EQ(PdfPages(c.pdf), c.pages);
        } else {
            EXPECT_FALSE(std::filesystem::exists(c.pdf));
        }
    }
}

TEST_F(ViewerDialogs, PrintingComposesAPdfPageAndScreenshotsOfEveryDialog) {
    const std::string out = Out();
    const QFont font = QApplication::font();
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    for (int32_t offset : {0, 5000}) {
        gLangOffset = offset;
        const std::string ed = offset ? "eng" : "jpn";
        auto v = Open();
        v->chkCur->setChecked(true);
        v->chkCurMaxMin->setChecked(true);
        QPrinter& printer = platform::qt::SharedPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        const std::string pdf = out + "/viewer_print_" + ed + ".pdf";
        std::filesystem::remove(pdf);
        printer.setOutputFileName(QString::fromStdString(pdf));
        dialogs.queuePrinter(1);
        v->cmdPrinter_Click();
        EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
        EXPECT_EQ(v->lblMaxDat[0]->text().isEmpty(), false);
        RenderPdf(pdf, out + "/viewer_print_" + ed);

        gDataFolder = dir.path();
        frmSetWavFile chooser;
        ASSERT_GT(chooser.lvwFileName->topLevelItemCount(), 0);
        chooser.lvwFileName->topLevelItem(0)->setCheckState(0, Qt::Checked);
        chooser.grab().save(QString::fromStdString(out + "/viewer_dlg_chooser_" + ed + ".png"));
        frmWaveDataCSV csv;
        csv.initSet(0, 11999);
        csv.grab().save(QString::fromStdString(out + "/viewer_dlg_csv_" + ed + ".png"));
        frmWaveDataCut cut;
        cut.setInitSet(4, "Sine,Square,Ramp,Slow");
        cut.setFstLstTime(0, "0.100", "0.300");
        cut.lvwChName->topLevelItem(0)->setCheckState(0, Qt::Checked);
        cut.grab().save(QString::fromStdString(out + "/viewer_dlg_cut_" + ed + ".png"));
        frmWaveDataSet set;
        set.setInitSet(8000, 0, 0x404040, 0xFF, 0x808080, 0x808080);
        set.lblUnit[0]->setText("[ue]");
        set.lblUnit[1]->setText("[ue]");
        set.grab().save(QString::fromStdString(out + "/viewer_dlg_set_" + ed + ".png"));
    }
    QApplication::setFont(font);
    gLangOffset = 5000;
}

}  // namespace
