// The PC-side CSV converter's window on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/frmBin_CSV.h"
#include "datafiles/frmSelectFolder.h"
#include "mainwin/MainWindowHooks.h"
#include "platform/testing/Doubles.h"
#include "tests/support/HookedPump.h"
#include "tests/support/WhenModal.h"

namespace fs = std::filesystem;

namespace {

std::string S(const QString& s) { return s.toStdString(); }

// Writes the bytes exactly as given and truncates any earlier file; binary mode keeps the header's
// CR LF pairs unchanged.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

using qttest::WhenModal;

// A one-series INTEGER header with two samples and SLOPE 0.5; the CSV tests below expect the raw
// values with optCoeff[1] and half of them otherwise ("1,6" raw against "1,3").
const char kHeader[] =
    "DATASET REC\r\nVERSION 1\r\nSERIES CH1\r\nDATE 03/15/2007\r\nTIME 14:05:30\r\nRATE 1000\r\nVERT_UNITS ue\r\n"
    "HORZ_UNITS sec\r\nNUM_SERIES 1\r\nSTORAGE_MODE INTERLACED\r\nFILE_TYPE INTEGER\r\nSLOPE 0.5\r\nX_OFFSET 0\r\n"
    "Y_OFFSET 0\r\nNUM_SAMPS 2\r\n";

class Converter : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the array must be writable, and its
        // contents then become the folder's path.
        char pattern[] = "/tmp/km-bincsvwin-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "in");
        fs::create_directories(dir_ / "out");
        // Two recordings and a data file without its header between them.
        for (const char* name : {"A", "C"}) {
            // A and C each get a header and a 4-byte data file, the size the list shows in its
            // second column.
            WriteBytes(dir_ / "in" / (std::string(name) + ".hed"), kHeader);
            WriteBytes(dir_ / "in" / (std::string(name) + ".dat"), std::string("\x06\x00\xFA\xFF", 4));
        }
        // B.dat has no .hed beside it, so the window lists it ghosted.
        WriteBytes(dir_ / "in" / "B.dat", "xx");
        // The tests and the window itself change both globals, so they are saved here and put back
        // in TearDown.
        savedFolder_ = gDataFolder;
        savedOffset_ = gLangOffset;
        // 5000 selects the edition the expected texts are written in, such as the title "CSV
        // conversion".
        gLangOffset = 5000;
        // The trailing slash stays, because the folder boxes are expected to show gDataFolder
        // exactly.
        gDataFolder = (dir_ / "in").string() + "/";
    }
    void TearDown() override {
        gDataFolder = savedFolder_;
        gLangOffset = savedOffset_;
        fs::remove_all(dir_);
    }
    // Column 0 of every top-level row, in list order.
    std::vector<std::string> Names(const frmBin_CSV& w) const {
        std::vector<std::string> names;
        for (int i = 0; i < w.lvwFileName->topLevelItemCount(); ++i) {
            names.push_back(S(w.lvwFileName->topLevelItem(i)->text(0)));
        }
        return names;
    }
    // True only for Qt::Checked; a partially checked row counts as unchecked.
    std::vector<bool> Checked(const frmBin_CSV& w) const {
        std::vector<bool> checked;
        for (int i = 0; i < w.lvwFileName->topLevelItemCount(); ++i) {
            checked.push_back(w.lvwFileName->topLevelItem(i)->checkState(0) == Qt::Checked);
        }
        return checked;
    }
    fs::path dir_;
    std::string savedFolder_;
    int32_t savedOffset_ = 0;
};

TEST_F(Converter, OpensOnTheDataFolderWithItsFilesAndTheDivisionSizes) {
    frmBin_CSV w;
    EXPECT_EQ(S(w.windowTitle()), "CSV conversion");
    EXPECT_EQ(S(w.txtFolder[0]->text()), gDataFolder);
    EXPECT_EQ(S(w.txtFolder[1]->text()), gDataFolder);
    EXPECT_EQ(Names(w), (std::vector<std::string>{"A.dat", "B.dat", "C.dat"}));
    // Column 1 shows the data file's size: the 4 bytes written in SetUp.
    EXPECT_EQ(S(w.lvwFileName->topLevelItem(0)->text(1)), "4");
    EXPECT_FALSE(w.lvwFileName->topLevelItem(1)->flags() & Qt::ItemIsEnabled) << "B.dat has no header: ghosted";
    // Thirteen entries, with 5000 first and 65000 last.
    ASSERT_EQ(w.cmbDivision->count(), 13);
    EXPECT_EQ(S(w.cmbDivision->itemText(0)), "5000");
    EXPECT_EQ(S(w.cmbDivision->itemText(12)), "65000");
    EXPECT_EQ(S(w.cmbDivision->currentText()), "5000");
    EXPECT_FALSE(w.chkDivision->isChecked());
    EXPECT_TRUE(w.optCoeff[0]->isChecked());
    // The progress bar stays hidden until a run starts; isVisibleTo can check this while the
    // window itself is not shown.
    EXPECT_FALSE(w.pbrFile->isVisibleTo(&w));
}

TEST_F(Converter, MissingDataFolderBecomesTheProgramFolder) {
    // A folder that does not exist, without a trailing slash; constructing the window rewrites the
    // global itself as well as the folder boxes.
    gDataFolder = (dir_ / "gone").string();
    frmBin_CSV w;
    EXPECT_EQ(gDataFolder, GetProgramFolder());
    EXPECT_EQ(S(w.txtFolder[0]->text()), GetProgramFolder());
    EXPECT_EQ(S(w.txtFolder[1]->text()), GetProgramFolder());
    EXPECT_EQ(w.cmbDivision->count(), 13);
}

TEST_F(Converter, GhostedRowsAreNeverChecked) {
    frmBin_CSV w;
    // Ticks every enabled row; the ghosted B.dat stays unchecked.
    w.mnuASelect_Click();
    EXPECT_EQ(Checked(w), (std::vector<bool>{true, false, true}));
    // Even a check set by code on a ghosted row is taken back.
    w.lvwFileName->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Checked(w), (std::vector<bool>{true, false, true}));
    w.mnuACancel_Click();
    EXPECT_EQ(Checked(w), (std::vector<bool>{false, false, false}));
}

TEST_F(Converter, FolderButtonsUseTheChooserWithTheirWording) {
    frmBin_CSV w;
    std::string title;
    // The handler is set up before the call that opens the chooser modally; it picks the out
    // folder and confirms it.
    WhenModal<frmSelectFolder>([&](frmSelectFolder& d) {
        title = S(d.windowTitle());
        d.setDir1Path((dir_ / "out").string());
        d.cmdSet_Click();
    });
    // Index 1 is the save folder and index 0 the read folder, as the titles checked below show.
    w.cmdFolder_Click(1);
    EXPECT_EQ(title, "Save Folder selection");
    EXPECT_EQ(S(w.txtFolder[1]->text()), (dir_ / "out").string());
    EXPECT_EQ(Names(w).size(), 3u) << "the save folder does not re-list";

    WhenModal<frmSelectFolder>([&](frmSelectFolder& d) {
        title = S(d.windowTitle());
        d.cmdCancel_Click();
    });
    w.cmdFolder_Click(0);
    EXPECT_EQ(title, "Read Folder selection");
    // gDataFolder is shared: Cancel on the read folder takes the save folder chosen before.
    EXPECT_EQ(S(w.txtFolder[0]->text()), (dir_ / "out").string());
    // The out folder holds no files, so once the read folder takes it the list is empty.
    EXPECT_TRUE(Names(w).empty());
}

TEST_F(Converter, SaveConvertsTheCheckedFilesAndUnlocksTheWindow) {
    // Counts the event pumps; the check at the end shows the run let events through while it
    // converted.
    platform::testing::ManualPump pump;
    frmBin_CSV w;
    w.txtFolder[1]->setText(QString::fromStdString((dir_ / "out").string()));
    // Raw values: the CSV must hold the samples without the SLOPE applied.
    w.optCoeff[1]->setChecked(true);
    w.lvwFileName->topLevelItem(2)->setCheckState(0, Qt::Checked);
    w.cmdCSVSave_Click();
    // Only C.dat was ticked, so no CSV is made for A.
    EXPECT_FALSE(fs::exists(dir_ / "out" / "A.csv"));
    std::ifstream in(dir_ / "out" / "C.csv", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Each data row is the sample number and then its value, with CR LF line ends.
    EXPECT_NE(text.find(",CH1\r\n1,6\r\n2,-6\r\n"), std::string::npos) << text;
    EXPECT_EQ(S(w.lblPrg->text()), (dir_ / "out" / "C.csv").string() + "  conversion ended.");
    EXPECT_TRUE(w.pbrFile->isVisibleTo(&w));
    // After the run the bar stays shown but is reset to 0 and "0%".
    EXPECT_EQ(w.pbrFile->value(), 0);
    EXPECT_EQ(S(w.lblPrgCnt->text()), "0%");
    EXPECT_TRUE(w.cmdCSVSave->isEnabled());
    EXPECT_TRUE(w.cmdCancel->isEnabled());
    EXPECT_TRUE(w.lvwFileName->isEnabled());
    // The run leaves the ticks as they were.
    EXPECT_EQ(Checked(w), (std::vector<bool>{false, false, true}));
    EXPECT_GT(pump.pumps, 0);
}

// A conversion run cannot be interrupted: Escape, the close box and Cancel do nothing while it
// goes on, every ticked file is converted whole, and the window works as before afterwards.
TEST_F(Converter, ARunCannotBeLeftHalfWay) {
    struct Case {
        const char* name;
        std::function<void(frmBin_CSV&)> act;
    } cases[] = {
        {"Escape", [](frmBin_CSV& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box",
         [](frmBin_CSV& w) {
             QCloseEvent close;
             QApplication::sendEvent(&w, &close);
         }},
        {"Cancel", [](frmBin_CSV& w) { QTest::mouseClick(w.cmdCancel, Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        // The hook runs on each event pump of the run and acts only once, as soon as the progress
        // bar is visible, that is, while files are being converted.
        testsupport::HookedPump pump;
        frmBin_CSV w;
        // Shown so that the key click and the close event reach a visible window, as a user's
        // would.
        w.show();
        QApplication::processEvents();
        w.txtFolder[1]->setText(QString::fromStdString((dir_ / "out").string()));
        // A.dat and C.dat are ticked; B.dat stays ghosted.
        w.mnuASelect_Click();
        bool acted = false;
        bool shownAfterAct = false;
        pump.hook = [&] {
            if (acted || !w.pbrFile->isVisible()) return;
            acted = true;
            c.act(w);
            // Taken right after the act, so a window closed during the run is caught even if it
            // reappears later.
            shownAfterAct = w.isVisible();
        };
        QTest::mouseClick(w.cmdCSVSave, Qt::LeftButton);
        // Cleared before the hook's captured locals go out of scope at the next turn of the loop.
        pump.hook = nullptr;
        EXPECT_TRUE(acted);
        EXPECT_TRUE(shownAfterAct);
        EXPECT_TRUE(w.isVisible());
        for (const char* file : {"A.csv", "C.csv"}) {
            std::ifstream in(dir_ / "out" / file, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // The default physical values: the raw samples times SLOPE 0.5.
            EXPECT_TRUE(text.ends_with("1,3\r\n2,-3\r\n")) << file << ": " << text;
        }
        EXPECT_TRUE(w.cmdCancel->isEnabled());
        // Once the run has ended, Escape closes the window as ever.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
    }
}

// A header whose rate is not a whole number of at least 1 is a header fault: the run stops with the
// header-error box and writes nothing for it (times divide by the rate; -5 gave "0sec - -409.4sec").
TEST_F(Converter, ARateOf0OrBelowOrWithAFractionIsAHeaderFault) {
    struct Case {
        const char* rate;
        bool converted;
    } cases[] = {{"0", false}, {"-5", false}, {"100.5", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("RATE ") + c.rate);
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        std::string header = kHeader;
        // 9 is the length of "RATE 1000", so only the key and its value are replaced.
        header.replace(header.find("RATE 1000"), 9, std::string("RATE ") + c.rate);
        WriteBytes(dir_ / "in" / "C.hed", header);
        platform::testing::ManualPump pump;
        // Records in boxes.shown each message box the run shows.
        platform::testing::ScriptedMessageBox boxes;
        frmBin_CSV w;
        w.show();
        QApplication::processEvents();
        w.txtFolder[1]->setText(QString::fromStdString((dir_ / "out").string()));
        // The user ticks C.dat (a click on its row, then Space) and saves.
        QTreeWidgetItem* row = w.lvwFileName->topLevelItem(2);
        ASSERT_EQ(S(row->text(0)), "C.dat");
        // Three quarters across the name column, at the row's vertical middle, so the click lands
        // on the row's text and selects it.
        const QPoint onName(w.lvwFileName->columnWidth(0) * 3 / 4, w.lvwFileName->visualItemRect(row).center().y());
        QTest::mouseClick(w.lvwFileName->viewport(), Qt::LeftButton, {}, onName);
        QTest::keyClick(w.lvwFileName, Qt::Key_Space);
        ASSERT_EQ(row->checkState(0), Qt::Checked);
        QTest::mouseClick(w.cmdCSVSave, Qt::LeftButton);
        std::ifstream in(dir_ / "out" / "C.csv", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (c.converted) {
            EXPECT_TRUE(boxes.shown.empty());
            // With RATE 1 the two samples span "0sec - 1sec".
            EXPECT_TRUE(text.starts_with("CSV Data,0sec - 1sec\r\n")) << text;
            EXPECT_TRUE(text.ends_with(",CH1\r\n1,3\r\n2,-3\r\n")) << "the samples read back as stored: " << text;
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, GetText(248));
            EXPECT_EQ(boxes.shown[0].title, GetText(249));
            // A refused header leaves no CSV at all, not even a partial one.
            EXPECT_FALSE(fs::exists(dir_ / "out" / "C.csv")) << text;
        }
        // Save is enabled again after either outcome.
        EXPECT_TRUE(w.cmdCSVSave->isEnabled());
    }
}

TEST_F(Converter, RegisterSetsTheMainWindowHook) {
    // Cleared first, so the check below proves RegisterCsvConverter set the hook.
    gMainWindowHooks.showCsvConverter = nullptr;
    RegisterCsvConverter();
    EXPECT_TRUE(static_cast<bool>(gMainWindowHooks.showCsvConverter));
    // The converter that the hook opens is cancelled as soon as it is modal, so the call returns
    // and no modal widget is left.
    WhenModal<frmBin_CSV>([](frmBin_CSV& w) { w.cmdCancel_Click(); });
    gMainWindowHooks.showCsvConverter();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Reset so that no later test calls a hook into this test's state.
    gMainWindowHooks.showCsvConverter = nullptr;
}

TEST_F(Converter, Screenshots) {
    const QString out = QString(KM_SCREENSHOT_DIR);
    QDir().mkpath(out);
    const QFont font = QApplication::font();
    // A font with Japanese glyphs, so the offset-0 edition renders its texts.
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    for (int32_t offset : {0, 5000}) {
        gLangOffset = offset;
        frmBin_CSV w;
        w.lvwFileName->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // The progress controls are set by hand to picture the window mid-run without running a
        // conversion.
        w.pbrFile->show();
        w.pbrFile->setValue(40);
        w.lblPrgCnt->setText("40%");
        w.lblPrg->setText(QString::fromStdString((dir_ / "out" / "A.csv").string() + GetText(740)));
        w.show();
        QApplication::processEvents();
        // Offset 0 gives the "ja" picture and 5000 the "en" one.
        const QString name = QString("frmBin_CSV_%1.png").arg(offset ? "en" : "ja");
        EXPECT_TRUE(w.grab().save(out + "/" + name));
    }
    // The application font is shared by later tests, so it is restored.
    QApplication::setFont(font);
}

}  // namespace
