// The viewer's files as the user meets them through the main window: which recording a name means
// when two differ only in letter case, headers the program cannot use, views it cannot save, and
// data files shortened after they were chosen. Every view that is saved is opened again through the
// chooser and must show what was saved.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTreeView>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/mdiMain.h"
#include "platform/qt/QtDialogs.h"
#include "platform/testing/DialogDoubles.h"
#include "platform/testing/Doubles.h"
#include "tests/support/WhenModal.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/RegisterViewerWindows.h"
#include "viewer/frmSetWavFile.h"
#include "viewer/frmWaveDataCSV.h"
#include "viewer/frmWaveDataCut.h"
#include "viewer/frmWaveDataView.h"
#include "viewer/frmWaveProgress.h"

namespace {

namespace fs = std::filesystem;
using qttest::WhenModal;
using viewertest::Rows;

constexpr int kSamples = 3000;

// Rows of `channels` channels whose values tell channel and row apart.
Rows Distinct(int channels, int samples, int seed) {
    Rows rows;
    for (int r = 0; r < samples; ++r) {
        std::vector<int16_t> row;
        for (int c = 0; c < channels; ++c) {
            row.push_back(static_cast<int16_t>(((r * (c + 3) + seed * 101 + c * 977) % 20000) - 10000));
        }
        rows.push_back(row);
    }
    return rows;
}

// A recording `name`.dat/.hed (the extensions spelled as given) of `channels` channels.
void WriteRecording(const std::string& folder, const std::string& dat, const std::string& hed, const std::string& dataSet,
                    int channels, int seed, const std::string& rate = "1000") {
    viewertest::WriteDat(folder + "/" + dat, Distinct(channels, kSamples, seed));
    std::string series, units, slope;
    for (int c = 1; c <= channels; ++c) {
        series += (c > 1 ? "," : "") + dataSet + "_" + std::to_string(c);
        units += c > 1 ? ",ue" : "ue";
        slope += c > 1 ? ",0.5" : "0.5";
    }
    viewertest::WriteHed(folder + "/" + hed, dataSet, channels, 1000, kSamples, series, units, slope);
    if (rate != "1000") {
        std::string text = kmtest::ReadBytes(folder + "/" + hed);
        text.replace(text.find("RATE 1000"), 9, "RATE " + rate);
        kmtest::WriteBytes(folder + "/" + hed, text);
    }
}

void ServeDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

std::vector<frmWaveDataView*> OpenViewers() {
    std::vector<frmWaveDataView*> open;
    for (QWidget* w : gWaveViewForms) {
        if (auto* v = dynamic_cast<frmWaveDataView*>(w)) open.push_back(v);
    }
    return open;
}

class ViewerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        InitTables();
        gLangOffset = 5000;
        gDataFolder = dir.path();
        RegisterViewerWindows();
        main = std::make_unique<mdiMain>();
        main->tmrStatus->stop();
        main->resize(1200, 800);
        main->show();
    }
    void TearDown() override {
        main.reset();
        ServeDeletes();
        gMainWindowHooks = MainWindowHooks{};
    }

    // Clicks the chooser's tab captioned `caption`.
    static void ClickTab(frmSetWavFile& w, const std::string& caption) {
        for (int i = 0; i < w.tbsWavFile->count(); ++i) {
            if (w.tbsWavFile->tabText(i).toStdString() != caption) continue;
            QTest::mouseClick(w.tbsWavFile, Qt::LeftButton, {}, w.tbsWavFile->tabRect(i).center());
            ASSERT_EQ(w.tbsWavFile->currentIndex(), i);
            return;
        }
        FAIL() << "no tab " << caption;
    }
    // Ticks every channel row of the shown file as the user does: a click on the row, then Space.
    static void TickAll(QTreeWidget* list) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
            QTest::keyClick(list, Qt::Key_Space);
            ASSERT_EQ(item->checkState(0), Qt::Checked) << "row " << i;
        }
    }
    // File > Open data file: `choose` acts in the chooser (and presses its view button or not); the
    // viewer opened last, if any.
    frmWaveDataView* OpenThroughChooser(const std::function<void(frmSetWavFile&)>& choose) {
        const auto before = OpenViewers();
        WhenModal<frmSetWavFile>([&](frmSetWavFile& w) {
            choose(w);
            if (w.isVisible()) QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
        });
        main->mnuFDataFileLoad->trigger();
        ServeDeletes();
        for (frmWaveDataView* v : OpenViewers()) {
            if (std::find(before.begin(), before.end(), v) == before.end()) return v;
        }
        return nullptr;
    }
    // Opens the recording shown on tab `caption` with all its channels.
    frmWaveDataView* View(const std::string& caption) {
        return OpenThroughChooser([&](frmSetWavFile& w) {
            ClickTab(w, caption);
            TickAll(w.lvwFileName);
            QTest::mouseClick(w.cmdWaveView, Qt::LeftButton);
        });
    }
    // The viewer's Save button, confirmed with `path` (an overwrite question answered Yes).
    void Save(frmWaveDataView& v, const std::string& path, bool overwrite = false) {
        dialogs.queueFile(path);
        if (overwrite) boxes.queue(platform::kYes);
        ASSERT_TRUE(v.cmdSave->isEnabled());
        QTest::mouseClick(v.cmdSave, Qt::LeftButton);
    }
    void CloseAll() {
        for (frmWaveDataView* v : OpenViewers()) v->close();
        ServeDeletes();
    }

    // What the viewer shows: the combined header and every column of every channel.
    static void ExpectSameView(const frmWaveDataView& shown, const frmWaveDataView& reopened) {
        const HedInfo &a = shown.viewHeader(), &b = reopened.viewHeader();
        EXPECT_EQ(b.NumSeries, a.NumSeries);
        EXPECT_EQ(b.Series, a.Series);
        EXPECT_EQ(b.Slope, a.Slope);
        EXPECT_EQ(b.VertUnits, a.VertUnits);
        EXPECT_EQ(b.Rate, a.Rate);
        EXPECT_EQ(b.NumSamps, a.NumSamps);
        EXPECT_EQ(b.Date, a.Date);
        EXPECT_EQ(b.Time, a.Time);
        ASSERT_EQ(reopened.viewColumns().size(), shown.viewColumns().size());
        for (size_t ch = 0; ch < shown.viewColumns().size(); ++ch) {
            SCOPED_TRACE("channel " + std::to_string(ch));
            const WaveColumnData &x = shown.viewColumns()[ch], &y = reopened.viewColumns()[ch];
            EXPECT_EQ(y.MaxDat, x.MaxDat);
            EXPECT_EQ(y.MinDat, x.MinDat);
            EXPECT_EQ(y.FstDat, x.FstDat);
            EXPECT_EQ(y.DatCnt, x.DatCnt);
            EXPECT_EQ(y.LastDat, x.LastDat);
        }
    }

    kmtest::TempFolder dir;
    platform::testing::ManualPump pump;
    platform::testing::ScriptedMessageBox boxes;
    platform::testing::ScriptedDialogs dialogs;
    std::unique_ptr<mdiMain> main;
};

// ---------------------------------------------------------------- names that differ only in case

TEST_F(ViewerFiles, TwoRecordingsWhoseNamesDifferOnlyInCaseAreNeverMixedUp) {
    WriteRecording(dir.path(), "RUN.DAT", "RUN.HED", "UPPER", 4, 1);
    WriteRecording(dir.path(), "run.dat", "run.hed", "lower", 2, 2);
    const std::string upperData = kmtest::ReadBytes(dir / "RUN.DAT"), upperHeader = kmtest::ReadBytes(dir / "RUN.HED");
    const std::string lowerData = kmtest::ReadBytes(dir / "run.dat");

    // The chooser's "run.dat" shows run.hed's header.
    frmWaveDataView* shown = OpenThroughChooser([&](frmSetWavFile& w) {
        ASSERT_EQ(w.tbsWavFile->count(), 2);
        ClickTab(w, "run.dat");
        EXPECT_EQ(w.lblHedContents[0]->text().toStdString(), "lower");
        EXPECT_EQ(w.lblHedContents[4]->text().toStdString(), "2");
        ASSERT_EQ(w.lvwFileName->topLevelItemCount(), 2);
        EXPECT_EQ(w.lvwFileName->topLevelItem(1)->text(0).toStdString(), "lower_2");
        ClickTab(w, "RUN.dat");
        EXPECT_EQ(w.lblHedContents[0]->text().toStdString(), "UPPER");
        EXPECT_EQ(w.lblHedContents[4]->text().toStdString(), "4");
        ClickTab(w, "run.dat");
        TickAll(w.lvwFileName);
        QTest::mouseClick(w.cmdWaveView, Qt::LeftButton);
    });
    ASSERT_NE(shown, nullptr);
    // ... and views run.dat.
    EXPECT_EQ(shown->channelCount(), 2);
    EXPECT_EQ(shown->viewHeader().Series, "lower_1,lower_2");
    const Rows lower = Distinct(2, kSamples, 2);
    EXPECT_EQ(shown->viewColumns()[1].FstDat[0], lower[0][1]);
    EXPECT_EQ(shown->viewColumns()[1].LastDat, lower[kSamples - 1][1]);
    EXPECT_TRUE(shown->cmdSave->isEnabled());

    // Saving the view onto run.dat writes run.dat and run.hed, never the other recording's pair.
    Save(*shown, dir / "run.dat", true);
    EXPECT_EQ(boxes.shown.size(), 1u) << "only the overwrite question";
    EXPECT_EQ(kmtest::ReadBytes(dir / "RUN.DAT"), upperData);
    EXPECT_EQ(kmtest::ReadBytes(dir / "RUN.HED"), upperHeader);
    EXPECT_EQ(kmtest::ReadBytes(dir / "run.dat"), lowerData) << "all channels of the whole range: the same rows";
    EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(dir / "run.hed"), "NUM_SERIES"), "2");
    EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(dir / "run.hed"), "DATASET"), "run");

    // Opened again, run.dat shows what was saved; RUN.dat is still the four-channel recording.
    frmWaveDataView* reopened = View("run.dat");
    ASSERT_NE(reopened, nullptr);
    ExpectSameView(*shown, *reopened);
    frmWaveDataView* upper = View("RUN.dat");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->channelCount(), 4);
    EXPECT_EQ(upper->viewHeader().Series, "UPPER_1,UPPER_2,UPPER_3,UPPER_4");
    EXPECT_EQ(upper->viewColumns()[3].FstDat[0], Distinct(4, kSamples, 1)[0][3]);
}

// ---------------------------------------------------------------- where a save writes

// Every file a save writes lies in the folder of the name chosen, and a file it would replace is
// asked about first: short names, names without extension, folders whose names hold dots or end
// like an extension. A cut through the whole path would write the decoys beside the folders.
TEST_F(ViewerFiles, SaveWritesThePairInTheChosenFolderAndAsksBeforeReplacingEitherFile) {
    WriteRecording(dir.path(), "S.DAT", "S.HED", "S", 2, 5);
    const std::string full = kmtest::ReadBytes(dir / "S.DAT");
    frmWaveDataView* shown = View("S.dat");
    ASSERT_NE(shown, nullptr);
    const char* decoys[] = {"viched", "ab2hed", "hed", "v1.hed", "data.hed"};
    for (const char* decoy : decoys) kmtest::WriteBytes(dir / decoy, decoy);
    struct Case {
        std::string folder, name, header;
        const char* present;  // a file there before the save ("" none)
        int answer;           // to the question about it
    } cases[] = {
        {"vic", "xy", "xy.hed", "", 0},
        {"ab2", "ab", "ab.hed", "", 0},
        {"", "abc", "abc.hed", "", 0},
        {"", "x", "x.hed", "", 0},
        {"v1.2", "xy", "xy.hed", "", 0},
        {"data.dat", "run", "run.hed", "", 0},
        {"", "Odd.DaT", "Odd.hed", "", 0},
        {"", "only.dat", "only.hed", "only.hed", platform::kNo},
        {"", "only.dat", "only.hed", "only.hed", platform::kYes},
        {"", "both.dat", "both.hed", "both.dat", platform::kYes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + "/" + c.name);
        const std::string folder = c.folder.empty() ? dir.path() : dir / c.folder;
        fs::create_directories(folder);
        if (*c.present) kmtest::WriteBytes(folder + "/" + c.present, "old");
        boxes.shown.clear();
        dialogs.queueFile(folder + "/" + c.name);
        if (*c.present) boxes.queue(c.answer);
        QTest::mouseClick(shown->cmdSave, Qt::LeftButton);
        if (*c.present) {
            ASSERT_EQ(boxes.shown.size(), 1u) << "the replaced file is asked about";
            EXPECT_EQ(boxes.shown[0].text, folder + "/" + c.present + "\r\n" + GetText(664));
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
        if (c.answer == platform::kNo) {
            EXPECT_EQ(kmtest::ReadBytes(folder + "/" + c.present), "old");
            EXPECT_FALSE(fs::exists(folder + "/" + c.name));
            continue;
        }
        EXPECT_EQ(kmtest::ReadBytes(folder + "/" + c.name), full);
        EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(folder + "/" + c.header), "NUM_SERIES"), "2");
    }
    for (const char* decoy : decoys) EXPECT_EQ(kmtest::ReadBytes(dir / decoy), decoy);
}

// The divided export writes its numbered files in the folder of the name chosen, and the dialog's
// preview shows those very names before anything is written.
TEST_F(ViewerFiles, DividedCsvNamesAndTheirPreviewStayInTheChosenFolder) {
    Rows rows;
    for (int r = 0; r < 11000; ++r) rows.push_back({static_cast<int16_t>(r)});
    viewertest::WriteDat(dir / "L.DAT", rows);
    viewertest::WriteHed(dir / "L.HED", "L", 1, 1000, 11000, "l1", "ue", "1");
    frmWaveDataView* shown = View("L.dat");
    ASSERT_NE(shown, nullptr);
    struct Case {
        std::string folder, name, base;
    } cases[] = {
        {"vic", "ab", "ab"}, {"", "x", "x"}, {"v1.2", "xy.csv", "xy"}, {"data.csv", "run", "run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + "/" + c.name);
        const std::string folder = c.folder.empty() ? dir.path() : dir / c.folder;
        fs::create_directories(folder);
        const std::string base = folder + "/" + c.base;
        std::vector<std::string> previewed;
        WhenModal<frmWaveDataCSV>([&](frmWaveDataCSV& w) {
            dialogs.queueFile(folder + "/" + c.name);
            QTest::mouseClick(w.cmdFileName, Qt::LeftButton);
            QTest::mouseClick(w.chkDivision, Qt::LeftButton, {}, QPoint(6, w.chkDivision->height() / 2));
            ASSERT_TRUE(w.chkDivision->isChecked());
            const QAbstractItemModel* preview = w.lvwFileName->model();
            for (int i = 0; i < preview->rowCount(); ++i) {
                previewed.push_back(preview->index(i, 0).data().toString().toStdString());
            }
            QTest::mouseClick(w.cmdCSVSave, Qt::LeftButton);
        });
        QTest::mouseClick(shown->cmdCSVSave, Qt::LeftButton);
        const std::vector<std::string> names = {base + "_0001.csv", base + "_0002.csv", base + "_0003.csv"};
        EXPECT_EQ(previewed, names);
        for (const std::string& n : names) EXPECT_EQ(IsFileMissing(n), 0) << n;
    }
    for (const char* stray : {"vi_0001.csv", "_0001.csv", "v1._0001.csv", "data._0001.csv"}) {
        EXPECT_FALSE(fs::exists(dir / stray)) << stray;
    }
}

// ---------------------------------------------------------------- views the program cannot save

// A header holds at most 64 channels. A wider view is refused at Save, before a file is asked for,
// with a box that names the channel count; a view of 64 channels saves a pair that opens again as shown.
TEST_F(ViewerFiles, AViewOfMoreThan64ChannelsIsNotSavedAndOneOf64OpensAgainAsSaved) {
    struct Case {
        const char* name;
        int files, channelsPerFile;
        bool saved;
    } cases[] = {
        {"64 channels", 2, 32, true},
        {"66 channels", 3, 22, false},
        {"128 channels", 2, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kmtest::TempFolder folder;
        gDataFolder = folder.path();
        for (int f = 0; f < c.files; ++f) {
            const std::string name = "P" + std::to_string(f);
            WriteRecording(folder.path(), name + ".DAT", name + ".HED", name, c.channelsPerFile, f);
        }
        frmWaveDataView* shown = OpenThroughChooser([&](frmSetWavFile& w) {
            w.mnuTAllSelect->trigger();
            QTest::mouseClick(w.cmdWaveView, Qt::LeftButton);
        });
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->channelCount(), c.files * c.channelsPerFile);
        boxes.shown.clear();
        dialogs.shown.clear();
        Save(*shown, folder / "all.dat");
        if (!c.saved) {
            // Told as a fault of the save, naming the value and its limit, not as a header that
            // could not be read.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "NUM_SERIES " + std::to_string(c.files * c.channelsPerFile) + " (1 - 64)\r\n" +
                                               GetText(162) + "\r\n" + GetText(834));
            EXPECT_EQ(boxes.shown[0].title, GetText(183));
            EXPECT_TRUE(dialogs.shown.empty()) << "no file is asked for";
            EXPECT_FALSE(fs::exists(folder / "all.dat"));
            EXPECT_FALSE(fs::exists(folder / "all.hed"));
            dialogs.queueCancel();  // the unused answer
            CloseAll();
            continue;
        }
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(GetKeyValue(kmtest::ReadBytes(folder / "all.hed"), "NUM_SERIES"), "64");
        frmWaveDataView* reopened = View("all.dat");
        ASSERT_NE(reopened, nullptr);
        ExpectSameView(*shown, *reopened);
        CloseAll();
    }
}

// ---------------------------------------------------------------- sampling rates

// A rate must be a whole number of at least 1: a header with another rate is refused with the
// header-error text of the window at hand, whether it was so when listed or became so later.
TEST_F(ViewerFiles, ARateOf0OrBelowOrWithAFractionIsAHeaderFaultInTheChooserViewerAndCut) {
    struct Case {
        const char* rate;
        bool usable;
    } cases[] = {{"0", false}, {"-5", false}, {"100.5", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("RATE ") + c.rate);
        kmtest::TempFolder folder;
        gDataFolder = folder.path();
        WriteRecording(folder.path(), "R.DAT", "R.HED", "R", 2, 3, c.rate);
        WriteRecording(folder.path(), "OK.DAT", "OK.HED", "OK", 2, 4, c.usable ? c.rate : "1000");  // views with R
        const std::string goodHeader = kmtest::ReadBytes(folder / "OK.HED");
        const std::string badHeader = kmtest::ReadBytes(folder / "R.HED");

        // The chooser: such a header cannot be read; the file offers no channel to view, so that
        // "All file/channel selection" views the other file only.
        frmWaveDataView* both = OpenThroughChooser([&](frmSetWavFile& w) {
            ClickTab(w, "R.dat");
            EXPECT_EQ(w.lblHedContents[0]->text().toStdString(), c.usable ? "R" : "Hedder Read Error");
            w.mnuTAllSelect->trigger();
            QTest::mouseClick(w.cmdWaveView, Qt::LeftButton);
        });
        ASSERT_NE(both, nullptr);
        EXPECT_EQ(both->viewHeader().Series, c.usable ? "OK_1,OK_2,R_1,R_2" : "OK_1,OK_2");
        CloseAll();

        // The viewer: the header was usable when chosen and is rewritten before the view opens.
        boxes.shown.clear();
        kmtest::WriteBytes(folder / "R.HED", goodHeader);
        frmWaveDataView* viewer = OpenThroughChooser([&](frmSetWavFile& w) {
            ClickTab(w, "R.dat");
            TickAll(w.lvwFileName);
            kmtest::WriteBytes(folder / "R.HED", badHeader);
            QTest::mouseClick(w.cmdWaveView, Qt::LeftButton);
        });
        if (!c.usable) {
            EXPECT_EQ(viewer, nullptr) << "no empty viewer is left behind";
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, GetText(248));
            EXPECT_EQ(boxes.shown[0].title, GetText(249));
        } else {
            ASSERT_NE(viewer, nullptr);
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_TRUE(viewer->windowTitle().toStdString().ends_with("0 - 2999sec")) << viewer->windowTitle().toStdString();
            // Round trip: the view saved at this rate opens again as shown.
            Save(*viewer, folder / "again.dat");
            frmWaveDataView* reopened = View("again.dat");
            ASSERT_NE(reopened, nullptr);
            ExpectSameView(*viewer, *reopened);
        }
        CloseAll();

        // The cut: a viewer of a good header whose header is rewritten before the cut.
        kmtest::WriteBytes(folder / "R.HED", goodHeader);
        frmWaveDataView* old = View("R.dat");
        ASSERT_NE(old, nullptr);
        kmtest::WriteBytes(folder / "R.HED", badHeader);
        QTest::mouseClick(old->chkCur, Qt::LeftButton);
        ASSERT_TRUE(old->cmdCurCut->isEnabled());
        boxes.shown.clear();
        WhenModal<frmWaveDataCut>([](frmWaveDataCut& d) {
            TickAll(d.lvwChName);
            QTest::mouseClick(d.cmdWaveCut, Qt::LeftButton);
        });
        QTest::mouseClick(old->cmdCurCut, Qt::LeftButton);
        ServeDeletes();
        const auto open = OpenViewers();
        if (!c.usable) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, GetText(248));
            EXPECT_EQ(boxes.shown[0].title, GetText(249));
            EXPECT_EQ(open.size(), 1u) << "the cut leaves no empty viewer";
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            ASSERT_EQ(open.size(), 2u);
            EXPECT_TRUE(open.back()->cmdSave->isEnabled());
        }
        ASSERT_FALSE(open.empty());
        EXPECT_EQ(open.front(), old);
        EXPECT_TRUE(old->cmdSave->isEnabled()) << "the viewer cut from goes on";
        CloseAll();
    }
}

// ---------------------------------------------------------------- files shortened after they were chosen

// A header that reads but promises more samples than its data file holds: the chooser names the
// data file as what cannot be read, not the header.
TEST_F(ViewerFiles, TheChooserTellsADataFileShorterThanItsHeaderFromABrokenHeader) {
    WriteRecording(dir.path(), "S.DAT", "S.HED", "S", 2, 5);
    const std::string full = kmtest::ReadBytes(dir / "S.DAT");
    kmtest::WriteBytes(dir / "S.DAT", full.substr(0, full.size() / 2));
    WriteRecording(dir.path(), "B.DAT", "B.HED", "B", 2, 6);
    kmtest::WriteBytes(dir / "B.HED", "DATASET B\r\n");
    OpenThroughChooser([&](frmSetWavFile& w) {
        ClickTab(w, "S.dat");
        EXPECT_EQ(w.lblHedContents[0]->text().toStdString(), GetText(250));
        ClickTab(w, "B.dat");
        EXPECT_EQ(w.lblHedContents[0]->text().toStdString(), "Hedder Read Error");
    });
}


TEST_F(ViewerFiles, ADataFileShortenedAfterItWasChosenIsNamedInsteadOfDrawnHalf) {
    WriteRecording(dir.path(), "S.DAT", "S.HED", "S", 2, 5);
    const std::string full = kmtest::ReadBytes(dir / "S.DAT");
    const std::string expected = (dir / "S.DAT") + "\r\n" + GetText(250);

    // Shortened between listing and viewing: told, nothing drawn, no command offered.
    frmWaveDataView* half = OpenThroughChooser([&](frmSetWavFile& w) {
        ClickTab(w, "S.dat");
        TickAll(w.lvwFileName);
        kmtest::WriteBytes(dir / "S.DAT", full.substr(0, full.size() / 2));
        QTest::mouseClick(w.cmdWaveView, Qt::LeftButton);
    });
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, expected);
    EXPECT_EQ(boxes.shown[0].title, GetText(183));
    for (const WaveColumnData& ch : half->viewColumns()) EXPECT_FALSE(ch.IsRead(0));
    EXPECT_FALSE(half->cmdSave->isEnabled());
    EXPECT_FALSE(half->chkCur->isEnabled());
    CloseAll();

    // Whole when viewed: the view saves and opens again as shown ...
    kmtest::WriteBytes(dir / "S.DAT", full);
    frmWaveDataView* shown = View("S.dat");
    ASSERT_NE(shown, nullptr);
    boxes.shown.clear();
    Save(*shown, dir / "copy.dat");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(kmtest::ReadBytes(dir / "copy.dat"), full);
    frmWaveDataView* reopened = View("copy.dat");
    ASSERT_NE(reopened, nullptr);
    ExpectSameView(*shown, *reopened);

    // ... and shortened before a second save, the save names the file it could not read and
    // leaves the earlier copy as it was.
    kmtest::WriteBytes(dir / "S.DAT", full.substr(0, full.size() / 3));
    boxes.shown.clear();
    Save(*shown, dir / "copy.dat", true);
    ASSERT_EQ(boxes.shown.size(), 2u) << "the overwrite question, then the failure";
    EXPECT_EQ(boxes.shown[1].text, expected);
    EXPECT_EQ(boxes.shown[1].title, GetText(183));
    EXPECT_EQ(kmtest::ReadBytes(dir / "copy.dat"), full);
    EXPECT_FALSE(frmWaveProgress::IsLoaded());

    // Printing reads the files again: the file is named and nothing is printed or asked.
    QPrinter& printer = platform::qt::SharedPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir / "page.pdf"));
    dialogs.queuePrinter(1);
    dialogs.shown.clear();
    boxes.shown.clear();
    QTest::mouseClick(shown->cmdPrinter, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, expected);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(fs::exists(dir / "page.pdf"));
    dialogs.queueCancel();  // the unused answer
}

// ---------------------------------------------------------------- pictures of the boxes

TEST(ViewerFileBoxes, Screenshots) {
    InitTables();
    const std::string out = KM_SCREENSHOT_DIR;
    QDir().mkpath(QString::fromStdString(out));
    for (int32_t offset : {0, 5000}) {
        gLangOffset = offset;
        const std::string edition = offset ? "en" : "ja";
        struct Box {
            const char* name;
            std::string text, title;
        } shown[] = {
            {"header_refused", GetText(248), GetText(249)},
            {"data_file_short", "/home/user/data/RUN01.DAT\r\n" + GetText(250), GetText(183)},
        };
        for (const Box& b : shown) {
            QMessageBox box(QMessageBox::Warning, QString::fromStdString(b.title), QString::fromStdString(b.text),
                            QMessageBox::Ok);
            box.show();
            QApplication::processEvents();
            box.grab().save(QString::fromStdString(out + "/viewer_box_" + b.name + "_" + edition + ".png"));
        }
    }
    gLangOffset = 0;
}

}  // namespace
