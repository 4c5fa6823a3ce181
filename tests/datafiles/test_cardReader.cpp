// The card reader window against the simulated instrument through the real library, on the
// offscreen platform: the load, the header preview, the view command and the two saves.
#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/InstrumentCommand.h"
#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/DataFileWindows.h"
#include "datafiles/frmRouteDirectory.h"
#include "datafiles/frmSetFileSer.h"
#include "datafiles/mdlCardTransfer.h"
#include "datafiles/mdlCsvWrite.h"
#include "datafiles/mdlHedDataWork.h"
#include "link/mdlUSBCommand.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdiMain.h"
#include "tests/core/FileTestSupport.h"
#include "tests/integration/SimFixture.h"
#include "core/mdlMain.h"
#include "platform/qt/RunGuard.h"
#include "tests/datafiles/CardRecordings.h"
#include "tests/support/InputSweep.h"
#include "tests/support/InstrumentWaitTesting.h"
#include "tests/support/WhenModal.h"
#include "viewer/mdlWaveDataWork.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSerial = 1234567;

class RecordingProgress : public CardProgress {
public:
    RecordingProgress() { SetCardProgress(this); }
    ~RecordingProgress() override { SetCardProgress(nullptr); }
    void open(const std::string& label, const std::string& caption) override { events.push_back(label + "|" + caption); }
    void draw(float) override {}
    void close() override { events.push_back("close"); }
    std::vector<std::string> events;
};

using cardtest::Header;
using cardtest::HedBytes;
using cardtest::Rec;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using qttest::WhenModal;

// Answers the modal windows that a main-window command opens, for as long as it lives: the
// instrument chooser picks the first instrument (or is cancelled), the card reader notes its rows
// and is cancelled.
class ModalAnswers : public QObject {
public:
    // `own`: a card reader the test works with itself, left alone.
    explicit ModalAnswers(bool pickInstrument, const QWidget* own = nullptr) : pick_(pickInstrument), own_(own) {
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* chooser = dynamic_cast<frmSelectMeterCh*>(modal)) {
                ++choosers;
                if (pick_) {
                    chooser->cmbMeter->setCurrentIndex(0);
                    chooser->cmdRun_Click();
                } else {
                    chooser->cmdCancel_Click();
                }
            } else if (auto* reader = dynamic_cast<frmRouteDirectory*>(modal); reader && reader != own_) {
                readerRows.push_back(reader->rowCount());
                reader->cmdCancel_Click();
            }
        });
        timer_.start();
    }
    int choosers = 0;
    std::vector<int> readerRows;

private:
    bool pick_;
    const QWidget* own_;
    QTimer timer_;
};

// The texts a label was painted with, each change once, in order.
struct PaintedTexts : QObject {
    QLabel* label;
    std::vector<std::string> texts;
    explicit PaintedTexts(QLabel* l) : label(l) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && (texts.empty() || texts.back() != label->text().toStdString()))
            texts.push_back(label->text().toStdString());
        return false;
    }
};

class CardReader : public simtest::SimLinkTest {
protected:
    void SetUp() override {
        simtest::SimLinkTest::SetUp();
        Start({simtest::Meter(kSerial)});
        ASSERT_EQ(Km5534CountDevices(), 1);
        gMeters[1].SerialNo = kSerial;
        gMeters[1].DevIndex = 1;
        save = DataHome() / "save";
        fs::create_directories(save);
        gDataFolder = save.string() + "/";
        card = {Rec("DATA0001", 4, 1000, 100, 400), Rec("DATA0002", 2, 3000, 1000, 299), Rec("DATA0003", 1, 70000, 10, 320)};
    }
    void TearDown() override {
        window.reset();
        gMainWindowHooks = MainWindowHooks{};
        simtest::SimLinkTest::TearDown();
    }
    void Open() {
        server().Modify(handle(0), [&](kmsim::MeterState& s) { s.card = card; });
        ASSERT_EQ(ReadDirectory(kSerial), 0);
        gDialogResult = kSerial;
        window = std::make_unique<frmRouteDirectory>();
        ClearTranscript();
    }
    void Click(int row) {
        QTreeWidgetItem* item = window->lvwFileName->topLevelItem(row - 1);
        window->lvwFileName->setCurrentItem(item);
        window->lvwFileName_ItemClick(item);
    }
    void Fault(const std::string& word, const std::string& spec) {
        kmsim::Fault f;
        f.word = word;
        std::string error;
        ASSERT_TRUE(kmsim::ParseFault(spec, &f, &error)) << error;
        server().InjectFault(handle(0), f);
    }
    // The main window shown, with "Read USB" reading the card and opening the card reader as the
    // program wires them (the progress window included).
    void OnTheMainWindow(mdiMain& main) {
        RegisterDataFileWindows();
        main.refreshCommandAvailability();
        main.show();
    }
    // The window on the screen, driven with real mouse clicks.
    void Show() {
        window->show();
        QApplication::processEvents();
    }
    // Near the left edge: check boxes and option buttons take clicks on their mark and text only.
    void Press(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    void ClickRow(int row) {
        QTreeWidgetItem* item = window->lvwFileName->topLevelItem(row - 1);
        const QRect r = window->lvwFileName->visualItemRect(item);
        QTest::mouseClick(window->lvwFileName->viewport(), Qt::LeftButton, {}, r.center());
    }
    std::string Dat(size_t i) const { return std::string(card[i].dat.begin(), card[i].dat.end()); }
    fs::path TempFolder() const { return DataHome() / "Zendal" / gAppExeNameForTest() / "tmp"; }
    static std::string gAppExeNameForTest();

    RecordingProgress progress;
    std::vector<kmsim::Recording> card;
    fs::path save;
    std::unique_ptr<frmRouteDirectory> window;
};

}  // namespace

#include "core/clsMakeSpecialFolder.h"
std::string CardReader::gAppExeNameForTest() { return gAppExeName; }

TEST_F(CardReader, LoadListsEveryRecordingWithItsSeriesAndTakesOverTheProgressWindow) {
    Open();
    EXPECT_EQ(gDialogResult, 0);
    ASSERT_EQ(window->rowCount(), 3);
    EXPECT_EQ(window->rowText(1), "DATA0001.DAT");
    EXPECT_EQ(window->rowText(1, 1), "8000");
    EXPECT_EQ(window->rowText(1, 3), "00400");
    EXPECT_EQ(window->rowText(2, 3), "00299");
    EXPECT_EQ(gSeriesNames, (std::vector<std::string>{"CH1,CH2,CH3,CH4", "CH1,CH2", "CH1"}));
    EXPECT_EQ(window->rowText(1, 4), "CH1,CH2,CH3,CH4");
    EXPECT_EQ(gMeterFileNames, gPcFileNames);
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{GetText(562) + "|" + GetText(563), GetText(689) + "|" + GetText(690), "close"}));
    EXPECT_EQ(window->currentPage(), 1);
    EXPECT_FALSE(window->cmdRun->isEnabled());
    EXPECT_EQ(window->cmbDivision->count(), 13);
    EXPECT_EQ(window->cmbDivision->currentText(), "5000");
    EXPECT_EQ(window->txtFolder[0]->text().toStdString(), gDataFolder);
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(CardReader, AnEmptyCardLeavesOnlyCancel) {
    card.clear();
    Open();
    EXPECT_EQ(window->rowCount(), 0);
    for (QWidget* w : std::initializer_list<QWidget*>{window->cmdCSVSave, window->cmdBinSave, window->cmdFileSerNameChange,
                                                      window->cmdRun, window->cmdFolder[0], window->cmdFolder[1],
                                                      window->cmbDivision, window->chkDivision})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(window->cmdCancel->isEnabled());
    EXPECT_TRUE(window->txtFolder[0]->text().isEmpty());
    EXPECT_EQ(progress.events.back(), "close");
}

TEST_F(CardReader, AStoredDataFolderThatNoLongerExistsIsReplacedByTheProgramFolder) {
    gDataFolder = (DataHome() / "gone").string() + "/";
    Open();
    EXPECT_NE(gDataFolder, (DataHome() / "gone").string() + "/");
    EXPECT_EQ(IsFolderMissing(gDataFolder), 0);
    EXPECT_EQ(window->txtFolder[1]->text().toStdString(), gDataFolder);
}

TEST_F(CardReader, PreviewReadsAHeaderOnceAndSkipsHeadersBelow300Bytes) {
    Open();
    Click(1);
    // The header's bytes and the one byte after them, less the last two characters, as a text box
    // shows them.
    QPlainTextEdit expected;
    expected.setPlainText(QString::fromStdString((card[0].hed + std::string(1, '\0')).substr(0, 399)));
    EXPECT_EQ(window->txtHead->toPlainText(), expected.toPlainText());
    EXPECT_EQ(window->viewRow(), 1);
    EXPECT_TRUE(window->cmdRun->isEnabled());
    Click(1);
    EXPECT_EQ(CommandsOf(kSerial), std::vector<std::string>{"HFLDATA0001"});

    Click(2);  // 299 bytes: not read, not the row to view
    EXPECT_EQ(window->viewRow(), 1);
    EXPECT_EQ(CommandsOf(kSerial).size(), 1u);

    window->selectPage(2);
    window->selectPage(1);
    EXPECT_FALSE(window->cmdRun->isEnabled());
    Click(1);
    EXPECT_EQ(CommandsOf(kSerial).size(), 2u);
}

TEST_F(CardReader, ViewCommandDownloadsThePairAndHandsItToTheViewer) {
    gMainWindowHooks.viewDownloadedPair = SelectDownloadedPair;  // as the viewer registers it
    Open();
    gWaveViewFileInfo.FilePath[5] = "stale";
    Click(1);
    window->cmdRun_Click();
    EXPECT_EQ(gDialogResult, 1);
    const WaveViewFileInfo& info = gWaveViewFileInfo;
    EXPECT_EQ(info.ChList[0], "1,2,3,4");
    EXPECT_EQ(info.ChCount[0], 4);
    EXPECT_EQ(info.FstDatNum, 1);
    EXPECT_EQ(info.LstDatNum, 1000);
    EXPECT_EQ(info.SampleRate, 100);
    EXPECT_EQ(info.DateTime, "03/09/2007,13:05:30");
    for (int i = 1; i < kWaveViewFiles; ++i) EXPECT_EQ(info.FilePath[static_cast<size_t>(i)], "");
    // Named from the PC clock of the test: 2026-12-14 09:30:00.
    EXPECT_EQ(fs::path(info.FilePath[0]).filename(), "2026_12_14_09_30_00");
    EXPECT_EQ(info.FilePath[0], window->tempBasePath());
    EXPECT_EQ(ReadAll(info.FilePath[0] + ".dat"), Dat(0));
    EXPECT_EQ(ReadAll(info.FilePath[0] + ".hed"), card[0].hed + "\r\n");
    EXPECT_EQ(CommandsOf(kSerial),
              (std::vector<std::string>{"HFLDATA0001", "HFLDATA0001.DAT.HED", "DATDATA0001.DAT", "STA20"}));
}

TEST_F(CardReader, AFailedViewDownloadKeepsTheWindowUsableShowsTheFailureAndOpensNoViewer) {
    Open();
    Show();
    ClickRow(1);
    Fault("DAT", "shortblock");
    Press(window->cmdRun);
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->cmdRun->isEnabled());
    EXPECT_TRUE(window->cmdCancel->isEnabled());
    EXPECT_FALSE(fs::exists(window->tempBasePath() + ".dat"));
    EXPECT_FALSE(fs::exists(window->tempBasePath() + ".hed"));
    // Neither a bar standing at 0 % nor "Reading data file..." as if the transfer went on.
    EXPECT_EQ(window->lblPrg->text().toStdString(), "DATA0001.DAT  " + GetText(250));
    EXPECT_FALSE(window->pbrFile->isVisible());
    EXPECT_TRUE(window->lblPrgCnt->text().isEmpty());
}

TEST_F(CardReader, ViewWithoutAPreviewedRowFailsQuietly) {
    Open();
    Click(2);  // header below 300 bytes: the button is enabled, yet there is no row to view
    ASSERT_TRUE(window->cmdRun->isEnabled());
    window->cmdRun_Click();
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_TRUE(window->cmdRun->isEnabled());
}

TEST_F(CardReader, BinarySaveWritesThePairUnderTheNameAndSeriesGivenInTheEditor) {
    Open();
    window->selectPage(2);
    window->setRowChecked(1, true);
    WhenModal<frmSetFileSer>([](frmSetFileSer& editor) {
        editor.txtFileName->setText("TEST");
        editor.txtFileName_KeyPress(13);
        editor.txtSerName->setText("A,B,C,D");
        editor.txtSerName_KeyPress(13);
        editor.cmdSet_Click();
    });
    window->cmdFileSerNameChange_Click();
    EXPECT_EQ(window->rowText(1), "TEST.DAT");
    EXPECT_EQ(window->rowText(1, 4), "A,B,C,D");
    window->cmdBinSave_Click();
    EXPECT_EQ(ReadAll(save / "TEST.dat"), Dat(0));
    HedInfo expected = Header("TEST", 4, 1000, 100);
    expected.Series = "A,B,C,D";
    EXPECT_EQ(ReadAll(save / "TEST.hed"), HedBytes(expected));
    EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
    EXPECT_FALSE(window->pbrFile->isVisible());
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(CardReader, BinarySaveAsksOnceBeforeReplacingAndNoSkipsTheRow) {
    Open();
    { std::ofstream(save / "DATA0001.dat") << "old"; }
    window->selectPage(2);
    window->setRowChecked(1, true);
    box.queue(platform::kNo);
    window->cmdBinSave_Click();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, (save / "DATA0001.dat").string() + "\r\n" + GetText(664));
    EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(745));
    EXPECT_EQ(ReadAll(save / "DATA0001.dat"), "old");
    EXPECT_FALSE(fs::exists(save / "DATA0001.hed"));
}

// Names are compared without regard to case: a pair DATA0003.DAT/.HED already in the folder is the
// pair Save BIN for DATA0003 replaces, after asking; it is never doubled by a .dat/.hed beside it.
TEST_F(CardReader, BinarySaveAsksAboutThePairInAnyLetterCaseAndReplacesIt) {
    struct Case {
        const char* name;
        std::vector<std::string> present;
        const char* asked;  // "" when nothing is asked
        int answer;
        const char *data, *header;  // the files the pair is written to (on Yes)
    } cases[] = {
        {"both in upper case, Yes", {"DATA0003.DAT", "DATA0003.HED"}, "DATA0003.DAT", platform::kYes, "DATA0003.DAT",
         "DATA0003.HED"},
        {"both in upper case, No", {"DATA0003.DAT", "DATA0003.HED"}, "DATA0003.DAT", platform::kNo, "", ""},
        {"only the header, Yes", {"DATA0003.HED"}, "DATA0003.HED", platform::kYes, "DATA0003.dat", "DATA0003.HED"},
        {"mixed case data, Yes", {"Data0003.Dat"}, "Data0003.Dat", platform::kYes, "Data0003.Dat", "Data0003.hed"},
        {"nothing there", {}, "", platform::kYes, "DATA0003.dat", "DATA0003.hed"},
    };
    Open();
    Show();
    window->selectPage(2);
    window->setRowChecked(3, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        for (const std::string& f : c.present) std::ofstream(save / f) << "old " << f;
        box.shown.clear();
        if (*c.asked) box.queue(c.answer);
        Press(window->cmdBinSave);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(save)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        if (!*c.asked) {
            EXPECT_TRUE(box.shown.empty());
        } else {
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, (save / c.asked).string() + "\r\n" + GetText(664));
        }
        if (c.answer == platform::kNo) {
            EXPECT_EQ(names, c.present) << "nothing written";
            for (const std::string& f : c.present) EXPECT_EQ(ReadAll(save / f), "old " + f);
            continue;
        }
        std::vector<std::string> expected{c.data, c.header};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << "one pair, no second spelling beside it";
        EXPECT_EQ(ReadAll(save / c.data), Dat(2));
        EXPECT_EQ(GetKeyValue(ReadAll(save / c.header), "DATASET"), "DATA0003");
        EXPECT_EQ(GetKeyValue(ReadAll(save / c.header), "NUM_SAMPS"), "70000");
    }
}

TEST_F(CardReader, AFailedRowAsksWhetherToGoOn) {
    struct Case {
        const char* name;
        int answer;
        const char* status;
        bool thirdSaved;
    } cases[] = {
        {"OK saves the third", platform::kOk, "747", true},
        {"Cancel ends the run", platform::kCancel, "381", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        box.shown.clear();
        Open();
        window->selectPage(2);
        for (int r = 1; r <= 3; ++r) window->setRowChecked(r, true);
        // The second recording vanishes from the card after the listing: its header cannot be read.
        server().Modify(handle(0), [](kmsim::MeterState& s) { s.card.erase(s.card.begin() + 1); });
        box.queue(platform::kOk);  // the USB Error box of the header read
        box.queue(platform::kOk);  // "The contents of header file are not right."
        box.queue(c.answer);
        window->cmdBinSave_Click();
        ASSERT_EQ(box.shown.size(), 3u);
        EXPECT_EQ(box.shown[1].text, GetText(248));
        EXPECT_EQ(box.shown[2].text, GetText(745));
        EXPECT_EQ(box.shown[2].title, GetText(619));
        EXPECT_EQ(box.shown[2].buttons, platform::MsgButtons::OkCancel);
        EXPECT_TRUE(fs::exists(save / "DATA0001.dat"));
        EXPECT_FALSE(fs::exists(save / "DATA0002.dat"));
        EXPECT_FALSE(fs::exists(save / "DATA0002.hed"));
        EXPECT_EQ(fs::exists(save / "DATA0003.dat"), c.thirdSaved);
        EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(std::stoi(c.status)));
    }
}

TEST_F(CardReader, NoCheckedRowTransfersNothing) {
    Open();
    window->selectPage(2);
    gDialogResult = 5;
    window->cmdBinSave_Click();
    EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(743));
    EXPECT_FALSE(window->pbrFile->isVisible());
    EXPECT_EQ(gDialogResult, 0);
    EXPECT_TRUE(CommandsOf(kSerial).empty());
}

TEST_F(CardReader, APcNameThatWouldLeaveTheFolderIsRefused) {
    Open();
    window->selectPage(2);
    gPcFileNames[0] = "../escaped.DAT";
    window->selectPage(1);
    window->selectPage(2);
    window->setRowChecked(1, true);
    window->cmdBinSave_Click();
    EXPECT_FALSE(fs::exists(save.parent_path() / "escaped.dat"));
    EXPECT_FALSE(fs::exists(save.parent_path() / "escaped.hed"));
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "../escaped\r\n" + GetFileErrorText(kErrBadFileName));
    EXPECT_EQ(box.shown[0].title, GetText(183));
}

// A file that cannot be written or read shows the file error of its code with the row's name,
// never the link's "USB Error", in one box that is the run's question; the run goes on with the
// next row after OK. A row that fails on the link after one that failed on a file is the link's
// failure again: no file error is carried over from row to row.
TEST_F(CardReader, FileErrorsOfARunShowTheirOwnText) {
    const std::string longName(300, 'N');
    const std::string emoji = "\xF0\x9F\x98\x80";
    const auto keepCard = [] {};
    struct Box {
        std::string title, text;
    };
    const auto fileError = [](const std::string& name, int32_t code) {
        return Box{GetText(183), name + "\r\n" + GetFileErrorText(code)};
    };
    struct Case {
        const char* name;
        int page;  // 2 binary, 3 CSV
        std::function<void()> beforeOpen;
        std::function<void()> inWindow;
        std::vector<Box> boxes;  // every box of the run, in order
        bool secondSaved;
        bool firstDownloaded = true;  // the first row's data file asked of the instrument
    } cases[] = {
        {"the folder was removed", 2, keepCard,
         [this] { gDataFolder = (save / "gone").string() + "/"; },
         {fileError("DATA0001", kErrFileNotFound), fileError("DATA0002", kErrFileNotFound)}, false, false},
        // The name is no existing file: no "already in use" question comes before the error.
        {"a name too long for the file system", 2, keepCard,
         [&] { gPcFileNames[0] = longName + ".DAT"; }, {fileError(longName, kErrBadFileName)}, true, false},
        // Its header cannot name the data set: refused before the transfer, not shown as a link
        // failure.
        {"a name the header's code page cannot hold", 2, keepCard,
         [&] { gPcFileNames[0] = emoji + ".DAT"; }, {fileError(emoji, kErrBadFileName)}, true, false},
        {"the data file is shorter than its header", 3,
         [this] { card[0].hed = HedBytes(Header("DATA0001", 4, 5000, 100), 400); }, keepCard,
         {fileError("DATA0001", kErrInputPastEnd)}, true},
        // The second recording vanishes from the card after the listing: the instrument refuses
        // its header.
        {"a name too long, then a header the instrument refuses", 2, keepCard,
         [&] {
             gPcFileNames[0] = longName + ".DAT";
             server().Modify(handle(0), [](kmsim::MeterState& s) { s.card.erase(s.card.begin() + 1); });
         },
         {fileError(longName, kErrBadFileName), {GetText(619), GetMeterErrorText(20)}, {GetText(249), GetText(248)},
          {GetText(619), GetText(745)}},
         false, false},
    };
    const auto defaultCard = card;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        card = defaultCard;
        gDataFolder = save.string() + "/";
        c.beforeOpen();
        Open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->selectPage(c.page);
        c.inWindow();
        // The rows show the names the arrays hold when their page is shown again.
        window->selectPage(1);
        window->selectPage(c.page);
        window->setRowChecked(1, true);
        window->setRowChecked(2, true);
        for (size_t i = 0; i < c.boxes.size(); ++i) box.queue(platform::kOk);
        ClearTranscript();
        QTest::mouseClick(c.page == 2 ? window->cmdBinSave : window->cmdCSVSave, Qt::LeftButton);
        // A name the save refuses is refused before its data file is downloaded.
        const std::vector<std::string> sent = CommandsOf(kSerial);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "DATDATA0001.DAT"), c.firstDownloaded ? 1 : 0);
        std::vector<Box> shown;
        for (const auto& b : box.shown) shown.push_back({b.title, b.text});
        EXPECT_EQ(shown.size(), c.boxes.size());
        for (size_t i = 0; i < std::min(shown.size(), c.boxes.size()); ++i) {
            EXPECT_EQ(shown[i].title, c.boxes[i].title) << i;
            EXPECT_EQ(shown[i].text, c.boxes[i].text) << i;
        }
        // The last box of each failed row is the run's question.
        EXPECT_EQ(box.shown.back().buttons, platform::MsgButtons::OkCancel);
        // OK went on with the next row.
        EXPECT_EQ(fs::exists(save / (c.page == 2 ? "DATA0002.dat" : "DATA0002.csv")), c.secondSaved);
        EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        window.reset();
    }
}

// The first row's data comes after the time-out, while the next row asks for its header: that row
// fails with the link's box, and the next row of the same run reads its own header and data, not
// the late bytes.
TEST_F(CardReader, ARowAfterADownloadThatTimedOutSavesWhole) {
    for (const char* late : {"late=1500"}) {
        SCOPED_TRACE(late);
        box.shown.clear();
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        Open();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->selectPage(2);
        window->setRowChecked(1, true);
        window->setRowChecked(2, true);
        Fault("DAT", late);
        box.queue(platform::kOk);  // "canceled." for the first row: go on
        QTest::mouseClick(window->cmdBinSave, Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].title, GetText(619));
        EXPECT_FALSE(fs::exists(save / "DATA0001.dat"));
        EXPECT_EQ(ReadAll(save / "DATA0002.dat"), Dat(1));
        EXPECT_EQ(ReadAll(save / "DATA0002.hed"), HedBytes(Header("DATA0002", 2, 3000, 1000)));
        EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
        window.reset();
    }
}

// An instrument that does not come back in step once the link is out of step is lost: while the
// run waits for it the status line says so, the exchange's box says it is not connected, and the
// run ends with its one box naming the rows not saved; the other checked rows are not tried and
// raise no boxes of their own.
TEST_F(CardReader, ARunThatLosesItsInstrumentEndsWithOneMessage) {
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->selectPage(2);
    for (int row = 1; row <= 3; ++row) window->setRowChecked(row, true);
    testsupport::WaitInstalled wait;
    // The texts the status line was painted with.
    PaintedTexts painted(window->lblPrg);
    window->lblPrg->installEventFilter(&painted);
    // An earlier exchange left the link out of step, and the instrument answers nothing any more.
    MarkLinkUnsure(1, "BAL1");
    server().InjectFault(handle(0), {"*", kmsim::FaultKind::kNoReply, -1, -1});
    QTest::mouseClick(window->cmdBinSave, Qt::LeftButton);
    window->lblPrg->removeEventFilter(&painted);

    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].text, GetMeterErrorText(-1001));
    EXPECT_EQ(box.shown[1].text, "DATA0001.DAT, DATA0002.DAT, DATA0003.DAT\r\n" + GetText(745));
    EXPECT_EQ(gMeters[1].DevIndex, -1);
    EXPECT_EQ(CommandsOf(kSerial), std::vector<std::string>{"STA20"});
    EXPECT_NE(std::find(painted.texts.begin(), painted.texts.end(), "Waiting for the KM-5568 to answer..."),
              painted.texts.end());
    EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(330));
    for (const auto& e : fs::directory_iterator(save)) ADD_FAILURE() << e.path();
    EXPECT_TRUE(window->cmdBinSave->isEnabled());
}

// A row's data comes far too late (the instrument answers nothing in time, and the recovery finds
// it silent): the instrument is lost, and the run ends with one box naming the rows it leaves
// unsaved, the row under way and every row still checked after it, on either save page. Rows saved
// before stay; no other row is asked for. A run that finds its link out of step ends the same way,
// with that one box and never the link's own as well, its status saying the link failed.
TEST_F(CardReader, ASaveThatLosesItsInstrumentNamesTheRowsNotSavedInOneBox) {
    const auto lateData = [this] { Fault("DAT", "late=30000"); };
    const std::string rowsNotSaved = GetText(745);
    struct Case {
        const char* name;
        int page;
        std::vector<int> checked;
        int lostAt;  // the row under way when the fault comes
        std::function<void()> fault;
        std::vector<std::string> files;  // in the folder afterwards
        std::string box;                 // the run's one box
        int datSent;
        int status = 330;
    } cases[] = {
        {"binary, the first row",
         2,
         {1, 3},
         1,
         lateData,
         {},
         "DATA0001.DAT, DATA0003.DAT\r\n" + rowsNotSaved,
         1},
        {"CSV, the second of three",
         3,
         {1, 2, 3},
         2,
         lateData,
         {"DATA0001.csv"},
         "DATA0002.DAT, DATA0003.DAT\r\n" + rowsNotSaved,
         2},
        {"binary, out of step at the second row",
         2,
         {1, 2, 3},
         2,
         [] { MarkRunsOutOfStep(1); },
         {"DATA0001.dat", "DATA0001.hed"},
         "DATA0002.DAT, DATA0003.DAT\r\n" + rowsNotSaved,
         1,
         381},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        Open();
        Show();
        window->selectPage(c.page);
        for (int row : c.checked) window->setRowChecked(row, true);
        // The fault is put in as the run reaches the row, so that it hits that row's exchanges.
        const std::string lostName = window->rowText(c.lostAt);
        bool faulted = false;
        pump.hook = [&] {
            if (faulted || !window->lblPrg->fullText().toStdString().starts_with(lostName + "  ")) return;
            faulted = true;
            c.fault();
        };
        Press(c.page == 2 ? window->cmdBinSave : window->cmdCSVSave);
        pump.hook = nullptr;

        ASSERT_TRUE(faulted);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, c.box);
        EXPECT_EQ(box.shown[0].title, GetText(619));
        EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
        EXPECT_EQ(box.shown[0].buttons, platform::MsgButtons::Ok);
        const std::vector<std::string> sent = CommandsOf(kSerial);
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [](const std::string& s) { return s.starts_with("DAT"); }),
                  c.datSent);
        EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(c.status));
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(save)) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        EXPECT_TRUE(window->cmdBinSave->isEnabled());

        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        window.reset();
        // The late data is dropped with the connection; the instrument is found again.
        server().ClearFaults(handle(0));
        server().Unplug(handle(0), 0);
        int32_t found = 0;
        for (int tries = 0; tries < 500 && found != 1; ++tries) {
            Km5534Close();
            found = Km5534CountDevices();
            if (found != 1) QTest::qWait(10);
        }
        ASSERT_EQ(found, 1);
        gMeters[1].DevIndex = 1;
        ForgetLinkMarks();
    }
}

// A file that another program puts under a row's name while the row is saved (its name was found
// free, or the user agreed to replace the file there before) is never replaced unasked: the run
// asks the same question about it as the row's file is put in place. No keeps it and the row ends
// as a No before does (a numbered CSV file: as the writing's refusal, with its box); Yes replaces
// it. On either page, undivided and divided; a binary pair is whole or absent, whichever of its
// names was taken.
TEST_F(CardReader, AFileThatTakesARowsNameDuringItsSaveIsAskedAbout) {
    struct Case {
        const char* name;
        int page;
        bool divided;
        const char* taken;  // the name another program takes
        int answer;
        int status;
        bool failureBox;  // the OK/Cancel box of a refused numbered file follows the question
    } cases[] = {
        {"binary, No", 2, false, "DATA0002.dat", platform::kNo, 745, false},
        {"binary, Yes", 2, false, "DATA0002.dat", platform::kYes, 747, false},
        {"binary, the header's name, No", 2, false, "DATA0002.hed", platform::kNo, 745, false},
        {"binary, the header's name, Yes", 2, false, "DATA0002.hed", platform::kYes, 747, false},
        {"CSV, No", 3, false, "DATA0002.csv", platform::kNo, 745, false},
        {"CSV, Yes", 3, false, "DATA0002.csv", platform::kYes, 747, false},
        {"CSV divided, No", 3, true, "DATA0002_0001.csv", platform::kNo, 747, true},
        {"CSV divided, Yes", 3, true, "DATA0002_0001.csv", platform::kYes, 747, false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        box.shown.clear();
        window->selectPage(c.page);
        window->chkDivision->setChecked(c.divided);
        window->setRowChecked(2, true);
        box.queue(c.answer);
        if (c.failureBox) box.queue(platform::kOk);
        kmtest::NameTakenMeanwhile other(c.taken, "another program's");
        (c.page == 2 ? window->cmdBinSave : window->cmdCSVSave)->click();
        EXPECT_TRUE(other.taken);
        ASSERT_EQ(box.shown.size(), c.failureBox ? 2u : 1u);
        EXPECT_EQ(box.shown[0].text, (save / c.taken).string() + "\r\n" + GetText(664));
        if (c.failureBox) EXPECT_EQ(box.shown[1].text, GetText(745));
        EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(c.status));
        const std::string left = ReadAll(save / c.taken);
        if (c.answer == platform::kNo) {
            EXPECT_EQ(left, "another program's");
            if (c.page == 2) {
                const bool dataTaken = std::string_view(c.taken).ends_with(".dat");
                EXPECT_FALSE(fs::exists(save / (dataTaken ? "DATA0002.hed" : "DATA0002.dat")))
                    << "no half of the pair beside another's file";
            }
        } else if (c.page == 2) {
            EXPECT_EQ(ReadAll(save / "DATA0002.dat"), Dat(1));
            EXPECT_EQ(GetKeyValue(ReadAll(save / "DATA0002.hed"), "DATASET"), "DATA0002");
        } else {
            EXPECT_TRUE(left.starts_with("CSV Data,0.000sec - ")) << left.substr(0, 40);
        }
        window->setRowChecked(2, false);
    }
}

// A data file that comes with one of its blocks sent twice is in doubt: every block after the copy
// is taken one block late, so what the PC holds is not the card's file, and the link finds the
// rest of the transfer waiting after it. Nothing of the row may stay in the chosen folder (nor in
// the program's temporary folder, on the CSV page), no other row is asked for, and the run's one
// box names the rows it leaves unsaved, the row under way first. A later run saves the recording
// whole.
TEST_F(CardReader, ATransferInDoubtLeavesNoFileAndNamesTheRowsNotSaved) {
    // Five transfers: four blocks of 65536 bytes and the rest.
    card[0] = Rec("DATA0001", 4, 40000, 100, 400);
    for (const int page : {2, 3}) {
        SCOPED_TRACE(page == 2 ? "binary" : "CSV");
        box.shown.clear();
        Open();
        Show();
        window->selectPage(page);
        window->setRowChecked(1, true);
        window->setRowChecked(3, true);
        Fault("DAT", "twice");
        Press(page == 2 ? window->cmdBinSave : window->cmdCSVSave);

        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, "DATA0001.DAT, DATA0003.DAT\r\n" + GetText(745));
        EXPECT_EQ(box.shown[0].title, GetText(619));
        EXPECT_EQ(box.shown[0].buttons, platform::MsgButtons::Ok);
        EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(381));
        const std::vector<std::string> sent = CommandsOf(kSerial);
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [](const std::string& s) { return s.starts_with("DAT"); }),
                  1);
        for (const auto& e : fs::directory_iterator(save)) ADD_FAILURE() << e.path();
        if (fs::exists(TempFolder()))
            for (const auto& e : fs::directory_iterator(TempFolder())) ADD_FAILURE() << e.path();
        EXPECT_TRUE(window->cmdBinSave->isEnabled());

        box.shown.clear();
        window->setRowChecked(3, false);
        Press(page == 2 ? window->cmdBinSave : window->cmdCSVSave);
        EXPECT_TRUE(box.shown.empty());
        if (page == 2) {
            EXPECT_EQ(ReadAll(save / "DATA0001.dat"), Dat(0));
        } else {
            EXPECT_TRUE(ReadAll(save / "DATA0001.csv").starts_with("CSV Data,0.00sec - 399.99sec\r\n"));
        }
        EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        window.reset();
    }
}

// Cancel of a save run waiting for the instrument: a late header, a header that never comes, and
// the recovery of a link left out of step. Cancel stays usable during the exchange; a click on it
// (on the button, or through the window-system window at the button, as the window system hands
// it over) ends the run once the exchange in flight has returned: no other command is sent, no
// box is shown, the status line says the program waits for the instrument until the exchange has
// returned and then "canceled.", and the window stays open. A stopped recovery does not give the
// instrument up: the link stays marked, and the next run brings it back in step and saves.
// Clicks the middle of a widget as the window system hands a click over: through the platform's
// input queue to the window-system window of its top-level window, when the posted event reaches it.
class WindowSystemClick : public QObject {
public:
    explicit WindowSystemClick(QWidget* target) : target_(target) {}
    testsupport::UserInput input() { return testsupport::UserInput::Posted(this, new QEvent(QEvent::User)); }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        QWidget* top = target_->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target_->mapTo(top, target_->rect().center()));
        return true;
    }

private:
    QWidget* target_;
};

TEST_F(CardReader, CancelStopsARunWhileItWaitsForTheInstrument) {
    struct Case {
        const char* name;
        const char* word;  // the exchange during which Cancel is clicked
        std::function<void()> fault;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"a late header", "HFL", [this] { Fault("HFL", "late=500"); }, {"HFLDATA0001.DAT.HED"}},
        {"a header that never comes", "HFL", [this] { Fault("HFL", "noreply"); }, {"HFLDATA0001.DAT.HED"}},
        {"the recovery of a link out of step", "STA",
         [this] {
             MarkLinkUnsure(1, "BAL1");
             server().InjectFault(handle(0), {"*", kmsim::FaultKind::kNoReply, -1, -1});
         },
         {"STA20"}},
    };
    for (bool throughWindow : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (throughWindow ? ", through the window" : ", on the button"));
            box.shown.clear();
            server().ClearFaults(handle(0));
            ForgetLinkMarks();
            gMeters[1].DevIndex = 1;
            Open();
            Show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            window->selectPage(2);
            for (int row = 1; row <= 3; ++row) window->setRowChecked(row, true);
            testsupport::WaitInstalled wait;
            c.fault();
            PaintedTexts painted(window->lblPrg);
            window->lblPrg->installEventFilter(&painted);
            ClearTranscript();
            WindowSystemClick windowSystem(window->cmdCancel);
            ASSERT_TRUE(testsupport::GiveDuringExchange(
                [this](auto f) { OnLogLine(std::move(f)); }, c.word, {"as the command arrives", 0},
                throughWindow ? windowSystem.input() : testsupport::UserInput::Click(window->cmdCancel),
                [this] { Press(window->cmdBinSave); }));
            window->lblPrg->removeEventFilter(&painted);
            server().ClearFaults(handle(0));

            EXPECT_EQ(CommandsOf(kSerial), c.sent);
            EXPECT_TRUE(box.shown.empty()) << box.shown.front().text;
            EXPECT_NE(std::find(painted.texts.begin(), painted.texts.end(), "Waiting for the KM-5568 to answer..."),
                      painted.texts.end());
            EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(745));
            for (const auto& e : fs::directory_iterator(save)) ADD_FAILURE() << e.path();
            ASSERT_TRUE(window->isVisible());
            EXPECT_TRUE(window->cmdBinSave->isEnabled());
            EXPECT_EQ(gMeters[1].DevIndex, 1) << "the instrument was given up";

            // The next run reads past what the stopped one left and saves every row.
            ClearTranscript();
            Press(window->cmdBinSave);
            EXPECT_TRUE(box.shown.empty());
            EXPECT_TRUE(ReadAll(save / "DATA0003.dat") == Dat(2));
            EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
            for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
            window.reset();
        }
    }
}

// Cancel while a downloaded recording is converted into CSV files: no instrument is asked then, so
// the status says the save stops once the file being written is whole, never that the program waits
// for the instrument. The undivided file is finished whole, numbered files stop between two files;
// no later row is read, and the status names the file finished last.
TEST_F(CardReader, CancelDuringAConversionStopsAfterTheFileAndSaysSo) {
    struct Case {
        const char* name;
        bool divided;
        std::vector<std::string> files;
        std::vector<size_t> rows;  // per file
    } cases[] = {
        {"undivided: the file is finished", false, {"DATA0003.csv"}, {70000}},
        // The click comes at the second tenth of the recording (row 14000, in the third file).
        {"divided: the run stops between files", true,
         {"DATA0003_0001.csv", "DATA0003_0002.csv", "DATA0003_0003.csv"}, {5000, 5000, 5000}},
    };
    // The recording converted first is long; a second row follows it.
    card = {Rec("DATA0003", 1, 70000, 10, 320), Rec("DATA0001", 4, 1000, 100, 400)};
    QDir().mkpath(KM_SCREENSHOT_DIR);
    // The edition is restored however the test ends.
    struct EditionKept {
        int32_t saved = gLangOffset;
        ~EditionKept() { gLangOffset = saved; }
    } editionKept;
    for (const auto& [offset, edition] : {std::pair{0, "jp"}, std::pair{5000, "en"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + edition);
            gLangOffset = offset;
            const QString picture = QString(KM_SCREENSHOT_DIR) + "/frmRouteDirectory_cancelDuringConversion_" +
                                    (c.divided ? "divided_" : "whole_") + edition + "_%1.png";
            for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
            box.shown.clear();
            Open();
            Show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            window->selectPage(3);
            window->chkDivision->setChecked(c.divided);
            window->setRowChecked(1, true);
            window->setRowChecked(2, true);
            // Cancel is clicked once the status says a file is being converted, as the bar moves on.
            std::string statusAtClick, statusAfterClick;
            QMetaObject::Connection clicker =
                QObject::connect(window->pbrFile, &QProgressBar::valueChanged, window.get(), [&](int) {
                    const std::string status = window->lblPrg->fullText().toStdString();
                    if (!statusAtClick.empty() || !status.ends_with(GetText(740))) return;
                    statusAtClick = status;
                    QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
                    statusAfterClick = window->lblPrg->fullText().toStdString();
                    window->grab().save(picture.arg("clicked"));
                });
            PaintedTexts painted(window->lblPrg);
            window->lblPrg->installEventFilter(&painted);
            ClearTranscript();
            Press(window->cmdCSVSave);
            window->lblPrg->removeEventFilter(&painted);
            QObject::disconnect(clicker);

            ASSERT_FALSE(statusAtClick.empty()) << "no conversion was seen";
            EXPECT_EQ(statusAfterClick, GetText(835));
            for (const std::string& text : painted.texts) EXPECT_NE(text, WaitingForInstrumentText());
            EXPECT_TRUE(box.shown.empty());
            const std::vector<std::string> sent = CommandsOf(kSerial);
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "DATDATA0001.DAT"), 0) << "the next row was read";
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(save)) names.push_back(e.path().filename().string());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, c.files);
            for (size_t i = 0; i < c.files.size() && i < names.size(); ++i) {
                const std::string csv = ReadAll(save / c.files[i]);
                EXPECT_NE(csv.find("\r\n" + std::to_string(c.rows[i]) + ","), std::string::npos) << c.files[i] << " whole";
            }
            EXPECT_EQ(window->lblPrg->fullText().toStdString(), (save / c.files.back()).string() + GetText(836));
            EXPECT_TRUE(window->cmdCSVSave->isEnabled());
            EXPECT_TRUE(window->grab().save(picture.arg("ended")));
            window.reset();
        }
    }
}

// The load with the instrument silent from the first header on: the box of that header is the one
// message; the link is given up at once and no other row's header is asked for. Every row is
// listed all the same.
TEST_F(CardReader, ALoadThatLosesItsInstrumentShowsOneBoxAndAsksNoOtherRow) {
    server().Modify(handle(0), [&](kmsim::MeterState& s) { s.card = card; });
    ASSERT_EQ(ReadDirectory(kSerial), 0);
    ClearTranscript();
    server().InjectFault(handle(0), {"*", kmsim::FaultKind::kNoReply, -1, -1});
    gDialogResult = kSerial;
    window = std::make_unique<frmRouteDirectory>();
    server().ClearFaults(handle(0));
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(CommandsOf(kSerial), (std::vector<std::string>{"HFLDATA0001", "STA20"}));
    EXPECT_EQ(window->rowCount(), 3);
    EXPECT_EQ(gMeters[1].DevIndex, -1);
    // While the recovery waited for the instrument, the progress window said so, and its own line
    // came back once the recovery had ended.
    const std::string waiting = WaitingForInstrumentText() + "|" + GetText(690);
    const auto said = std::find(progress.events.begin(), progress.events.end(), waiting);
    ASSERT_NE(said, progress.events.end());
    EXPECT_NE(std::find(said, progress.events.end(), GetText(689) + "|" + GetText(690)), progress.events.end());
}

// An extra line comes before the answer to the question that confirms the load's end (as a late
// line of an earlier exchange would): the headers' answers are in doubt. The load ends with its one
// out-of-step box and shows and keeps no series taken from them.
TEST_F(CardReader, ALoadWhoseHeadersAreInDoubtShowsAndKeepsNoSeries) {
    server().InjectFault(handle(0), {"STA", kmsim::FaultKind::kExtraBefore, -1, 1});
    Open();
    ASSERT_EQ(window->rowCount(), 3);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(381));
    EXPECT_EQ(gSeriesNames, (std::vector<std::string>{"", "", ""}));
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(window->rowText(row, 4), "") << row;
}

TEST_F(CardReader, CsvSaveWritesTheRecordingAsCsv) {
    Open();
    window->selectPage(3);
    window->setRowChecked(2, true);
    window->cmdCSVSave_Click();
    const std::string csv = ReadAll(save / "DATA0002.csv");
    EXPECT_TRUE(csv.starts_with("CSV Data,0.000sec - 2.999sec\r\nDATASET,DATA0002\r\n")) << csv.substr(0, 80);
    EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(CardReader, CsvSaveWithDivisionAsksNothingBeforeTheRow) {
    Open();
    { std::ofstream(save / "DATA0002.csv") << "old"; }
    window->selectPage(3);
    window->chkDivision->setChecked(true);
    window->setRowChecked(2, true);
    window->cmdCSVSave_Click();
    EXPECT_TRUE(box.shown.empty());
    EXPECT_TRUE(fs::exists(save / "DATA0002_0001.csv"));
}

// Save CSV asks about the file it replaces, in whatever letter case it lies in the folder: the
// question and the write are about one file, and No leaves it as it was.
TEST_F(CardReader, CsvSaveAsksAboutTheFileInAnyLetterCaseThatItReplaces) {
    struct Case {
        const char* name;
        const char* present;  // "" for none
        int answer;
    } cases[] = {
        {"upper case, Yes", "DATA0002.CSV", platform::kYes},
        {"upper case, No", "DATA0002.CSV", platform::kNo},
        {"mixed case, Yes", "Data0002.Csv", platform::kYes},
        {"mixed case, No", "Data0002.Csv", platform::kNo},
        {"exact case, Yes", "DATA0002.csv", platform::kYes},
        {"exact case, No", "DATA0002.csv", platform::kNo},
        {"nothing there", "", platform::kYes},
    };
    Open();
    Show();
    window->selectPage(3);
    window->setRowChecked(2, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        if (*c.present) std::ofstream(save / c.present) << "old";
        box.shown.clear();
        if (*c.present) box.queue(c.answer);
        Press(window->cmdCSVSave);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(save)) names.push_back(e.path().filename().string());
        const std::string written = *c.present ? c.present : "DATA0002.csv";
        EXPECT_EQ(names, std::vector<std::string>{written}) << "one file, no second spelling beside it";
        if (!*c.present) {
            EXPECT_TRUE(box.shown.empty());
        } else {
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, (save / c.present).string() + "\r\n" + GetText(664));
        }
        if (c.answer == platform::kNo) {
            EXPECT_EQ(ReadAll(save / written), "old");
            EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(745));
        } else {
            EXPECT_TRUE(ReadAll(save / written).starts_with("CSV Data,0.000sec - 2.999sec\r\nDATASET,DATA0002\r\n"));
        }
    }
}

// Rows whose PC names differ only in letter case, or are the same, saved in one run: each row gets
// a pair of its own that a disk ignoring case holds too (the later name gets " (2)", " (3)"), no
// question is asked about a file the run wrote, and no row's pair replaces another's. A pair that
// was there before the run is asked about, for each row that would replace it.
TEST_F(CardReader, RowsNamedAlikeButForCaseGetPairsOfTheirOwnInOneRun) {
    struct Case {
        const char* name;
        std::vector<std::string> present;  // before the run
        std::vector<int> answers;          // one per question, in order
        std::vector<std::string> data;     // per row, its data file; "" for a row not written
        std::vector<std::string> dataset;  // per row written, the DATASET of its header: the name saved
    } cases[] = {
        {"empty folder", {}, {}, {"RUN.dat", "run (2).dat", "RUN (3).dat"}, {"RUN", "run (2)", "RUN (3)"}},
        {"an old pair in upper case, Yes", {"RUN.DAT", "RUN.HED"}, {platform::kYes},
         {"RUN.DAT", "run (2).dat", "RUN (3).dat"}, {"RUN", "run (2)", "RUN (3)"}},
        {"an old pair in upper case, No to each row", {"RUN.DAT", "RUN.HED"},
         {platform::kNo, platform::kNo, platform::kNo}, {"", "", ""}, {"", "", ""}},
        {"an old pair in mixed case, No then Yes", {"Run.Dat", "Run.Hed"}, {platform::kNo, platform::kYes},
         {"", "Run.Dat", "RUN (2).dat"}, {"", "run", "RUN (2)"}},
    };
    Open();
    Show();
    window->selectPage(2);
    // The names the name editor would give: the first row's name, in lower case, and again.
    gPcFileNames = {"RUN.DAT", "run.DAT", "RUN.DAT"};
    for (int r = 1; r <= 3; ++r) {
        window->lvwFileName->topLevelItem(r - 1)->setText(0, QString::fromStdString(gPcFileNames[static_cast<size_t>(r - 1)]));
        window->setRowChecked(r, true);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        for (const std::string& f : c.present) std::ofstream(save / f) << "old " << f;
        box.shown.clear();
        for (int answer : c.answers) box.queue(answer);
        Press(window->cmdBinSave);
        ASSERT_EQ(box.shown.size(), c.answers.size());
        for (const auto& shown : box.shown) {
            EXPECT_EQ(shown.text, (save / c.present[0]).string() + "\r\n" + GetText(664));
        }
        std::vector<std::string> names, expected = c.present;
        for (const auto& e : fs::directory_iterator(save)) names.push_back(e.path().filename().string());
        for (size_t i = 0; i < c.data.size(); ++i) {
            SCOPED_TRACE(i + 1);
            if (c.data[i].empty()) continue;
            const std::string header = SavedPairPaths((save / c.data[i]).string()).header;
            EXPECT_EQ(ReadAll(save / c.data[i]), Dat(i));
            EXPECT_EQ(GetKeyValue(ReadAll(header), "DATASET"), c.dataset[i]);
            expected.push_back(c.data[i]);
            expected.push_back(fs::path(header).filename().string());
        }
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(names, expected);
        for (const std::string& f : c.present) {
            if (std::find(c.data.begin(), c.data.end(), f) == c.data.end() && f.ends_with("at")) {
                EXPECT_EQ(ReadAll(save / f), "old " + f) << "a pair answered No stays as it was";
            }
        }
    }
}

std::string Times(const std::string& character, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += character;
    return text;
}

// Names at the limit of a file name on the disk (255 bytes), names of characters the Japanese code
// page holds in two bytes (three here) and names alike but for letter case, through both saves: every
// row is saved whole under names the disk stores (a name that " (2)" or the numbered files would
// take past the limit shortened, whole characters only), or refused before its transfer with one
// box that names it.
TEST_F(CardReader, NamesAtTheLimitAreSavedWholeOrRefusedBeforeTheirTransfer) {
    const std::string upper251(251, 'L'), lower251(251, 'l');
    const std::string kanji83 = Times("測", 83);  // 249 bytes on the disk, 166 in the code page
    const std::string wideUpper = Times("Ｌ", 83), wideLower = Times("ｌ", 83);
    struct Case {
        const char* name;
        int page;  // 2 binary (the rows' PC names), 3 CSV (the card's names)
        bool divided;
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> files;  // per row; none: refused before its transfer
    } cases[] = {
        {"251 bytes, alike but for case", 2, false, {upper251, lower251},
         {{upper251 + ".dat", upper251 + ".hed"},
          {std::string(247, 'l') + " (2).dat", std::string(247, 'l') + " (2).hed"}}},
        {"three-byte characters at the limit, twice", 2, false, {kanji83, kanji83},
         {{kanji83 + ".dat", kanji83 + ".hed"}, {Times("測", 82) + " (2).dat", Times("測", 82) + " (2).hed"}}},
        {"full-width letters at the limit, alike but for case", 2, false, {wideUpper, wideLower},
         {{wideUpper + ".dat", wideUpper + ".hed"}, {Times("ｌ", 82) + " (2).dat", Times("ｌ", 82) + " (2).hed"}}},
        {"full-width letters alike but for case", 2, false, {"ＲＵＮ", "ｒｕｎ", "ＲＵＮ"},
         {{"ＲＵＮ.dat", "ＲＵＮ.hed"}, {"ｒｕｎ (2).dat", "ｒｕｎ (2).hed"}, {"ＲＵＮ (3).dat", "ＲＵＮ (3).hed"}}},
        {"84 three-byte characters: more than the disk stores", 2, false, {Times("測", 84), "DATA0002"},
         {{}, {"DATA0002.dat", "DATA0002.hed"}}},
        {"card names alike but for case", 3, false, {"ＲＵＮ", "ｒｕｎ"}, {{"ＲＵＮ.csv"}, {"ｒｕｎ (2).csv"}}},
        {"card names alike but for case, divided", 3, true, {"ＲＵＮ", "ｒｕｎ"},
         {{"ＲＵＮ_0001.csv", "ＲＵＮ_0002.csv"}, {"ｒｕｎ (2)_0001.csv", "ｒｕｎ (2)_0002.csv"}}},
        {"a card name of kanji", 3, false, {"測定記録"}, {{"測定記録.csv"}}},
        {"a card name that is no file name", 3, false, {"A/B", "DATA0002"}, {{}, {"DATA0002.csv"}}},
    };
    const auto defaultCard = card;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove(e.path());
        box.shown.clear();
        card = defaultCard;
        if (c.page == 3) {
            card.clear();
            // The card holds its names and headers in the code page.
            for (const std::string& name : c.names) {
                kmsim::Recording r = Rec(name, 1, 6000, 100, 400);
                r.base = Utf8ToCp932(name);
                r.hed = Utf8ToCp932(r.hed);
                card.push_back(r);
            }
        }
        Open();
        Show();
        window->selectPage(c.page);
        if (c.page == 2) {
            for (size_t i = 0; i < c.names.size(); ++i) gPcFileNames[i] = c.names[i] + ".DAT";
            // The rows show the names the arrays hold when their page is shown again.
            window->selectPage(1);
            window->selectPage(2);
        }
        window->chkDivision->setChecked(c.divided);
        size_t refused = 0;
        for (size_t i = 0; i < c.names.size(); ++i) {
            window->setRowChecked(static_cast<int>(i + 1), true);
            if (c.files[i].empty()) {
                ++refused;
                box.queue(platform::kOk);
            }
        }
        ClearTranscript();
        Press(c.page == 2 ? window->cmdBinSave : window->cmdCSVSave);

        // One box for each refused row, naming it; its data file was never asked for.
        std::vector<std::string> boxes, expectedBoxes;
        for (const auto& b : box.shown) boxes.push_back(b.text);
        std::vector<std::string> expectedFiles;
        for (size_t i = 0; i < c.names.size(); ++i) {
            if (c.files[i].empty()) expectedBoxes.push_back(c.names[i] + "\r\n" + GetFileErrorText(kErrBadFileName));
            for (const std::string& f : c.files[i]) expectedFiles.push_back(f);
        }
        EXPECT_EQ(boxes, expectedBoxes);
        const std::vector<std::string> sent = CommandsOf(kSerial);
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.starts_with("DAT"); }),
                  static_cast<long>(c.names.size() - refused));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(save)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(names, expectedFiles);
        EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
        // Each row whole: its data, and a header naming the data set as saved; every CSV row.
        for (size_t i = 0; i < c.names.size(); ++i) {
            SCOPED_TRACE(c.names[i]);
            for (const std::string& f : c.files[i]) {
                EXPECT_LE(f.size(), 255u);
                if (f.ends_with(".dat")) EXPECT_EQ(ReadAll(save / f), Dat(i));
                if (f.ends_with(".hed")) EXPECT_EQ(GetKeyValue(Cp932ToUtf8(ReadAll(save / f)), "DATASET"), CutRight(f, 4));
                if (f.ends_with(".csv")) {
                    const size_t rows = c.divided ? (f.ends_with("_0001.csv") ? 5000 : 1000) : 6000;
                    const std::string csv = ReadAll(save / f);
                    EXPECT_NE(csv.find("\r\nNUM_SAMPS," + std::to_string(rows) + "\r\n"), std::string::npos);
                    EXPECT_NE(csv.find("\r\n" + std::to_string(rows) + ","), std::string::npos) << "its last row";
                }
            }
        }
        window.reset();
    }
}

TEST_F(CardReader, CheckMarksSurvivePageChangesAndThePopupMenuWorksOnEveryRow) {
    Open();
    window->selectPage(2);
    window->mnuASelect_Click();
    window->selectPage(1);
    window->selectPage(3);
    for (int r = 1; r <= 3; ++r) EXPECT_TRUE(window->rowChecked(r));
    window->mnuACancel_Click();
    for (int r = 1; r <= 3; ++r) EXPECT_FALSE(window->rowChecked(r));
}

TEST_F(CardReader, PicturesOfThePagesInBothEditions) {
    QDir().mkpath(KM_SCREENSHOT_DIR);
    for (auto [offset, suffix] : {std::pair{5000, "en"}, std::pair{0, "jp"}}) {
        SCOPED_TRACE(suffix);
        gLangOffset = offset;
        Open();
        window->show();
        Click(1);
        for (int page = 1; page <= 3; ++page) {
            window->selectPage(page);
            if (page == 2) window->setRowChecked(1, true);
            const QString name = QString("%1/frmRouteDirectory_p%2_%3.png").arg(KM_SCREENSHOT_DIR).arg(page).arg(suffix);
            EXPECT_TRUE(window->grab().save(name));
        }
        window.reset();
    }
}

// A row whose header could not be read at load has no series list; the binary save takes the one
// of the header it reads, and a header the program's own readers would refuse is never written.
TEST_F(CardReader, BinarySaveWritesOnlyHeadersTheReadersAccept) {
    struct Case {
        const char* name;
        std::function<void()> afterLoad;
        bool failLoadRead;
        int row;
        const char* series;  // in the saved header; nullptr: nothing saved
        std::string pcName = "";  // the row's PC name when it is not the card's
        int32_t fileError = 0;    // of the refused header: its text in the run's one box
    } cases[] = {
        {"header unread at load: the series read at the save", [] {}, true, 1, "CH1,CH2,CH3,CH4"},
        {"card changed after the listing: four channels, two series",
         [this] {
             server().Modify(handle(0), [](kmsim::MeterState& s) {
                 s.card[1].hed = HedBytes(Header("DATA0002", 4, 1500, 1000), 299);
             });
         },
         false, 2, nullptr, "", -1},
        // The header could not name its data set: the card's own header is not written instead.
        {"a PC name the header's code page cannot hold", [] { gPcFileNames[0] = "\xF0\x9F\x98\x80.DAT"; }, false,
         1, nullptr, "\xF0\x9F\x98\x80", kErrBadFileName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove_all(e.path());
        box.shown.clear();
        if (c.failLoadRead) Fault("HFL", "err=5");
        Open();
        c.afterLoad();
        Show();
        window->selectPage(2);
        window->setRowChecked(c.row, true);
        box.queue(platform::kOk);  // the box of the failed row, if any
        box.queue(platform::kOk);  // the run's OK/Cancel box
        Press(window->cmdBinSave);
        const std::string base = c.pcName.empty() ? "DATA000" + std::to_string(c.row) : c.pcName;
        if (c.series) {
            EXPECT_EQ(ReadAll(save / (base + ".dat")), Dat(static_cast<size_t>(c.row - 1)));
            const std::string hed = ReadAll(save / (base + ".hed"));
            EXPECT_NE(hed.find("\r\nSERIES " + std::string(c.series) + "\r\n"), std::string::npos) << hed;
            EXPECT_EQ(CheckHedText(hed), 0);
        } else {
            EXPECT_FALSE(fs::exists(save / (base + ".hed")));
            EXPECT_FALSE(fs::exists(save / (base + ".dat")));
            // One box, the run's question, with the file error: no link failure is reported.
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, base + "\r\n" + GetFileErrorText(c.fileError));
            EXPECT_EQ(box.shown[0].title, GetText(183));
            EXPECT_EQ(box.shown[0].buttons, platform::MsgButtons::OkCancel);
        }
        window.reset();
    }
}

// The data file is put in place before its header: when it cannot be, the header beside it stays
// the old one and nothing staged is left behind.
TEST_F(CardReader, ADataFileThatCannotBePlacedLeavesTheOldHeader) {
    Open();
    fs::create_directories(save / "DATA0001.dat" / "in the way");
    { std::ofstream(save / "DATA0001.hed") << "old header"; }
    Show();
    window->selectPage(2);
    window->setRowChecked(1, true);
    box.queue(platform::kYes);  // the header there would be replaced: asked first
    box.queue(platform::kOk);
    Press(window->cmdBinSave);
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].text, (save / "DATA0001.hed").string() + "\r\n" + GetText(664));
    // A file error, told as one: the row's name and the text of the error (a folder in the way).
    EXPECT_EQ(box.shown[1].text, "DATA0001\r\n" + GetFileErrorText(ErrnoToFileError(EISDIR)));
    EXPECT_EQ(box.shown[1].title, GetText(183));
    EXPECT_EQ(ReadAll(save / "DATA0001.hed"), "old header");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(save)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"DATA0001.dat", "DATA0001.hed"}));
}

// The CSV page's choices reach the writer: the division size picked in the list and the choice
// between physical and raw values.
TEST_F(CardReader, CsvSaveUsesTheChosenDivisionSizeAndValues) {
    // DATA0003: one channel of 70000 samples, SLOPE 0.5; its first sample is 51 + 64 * 256.
    struct Case {
        const char* name;
        int sizeSteps;  // Down presses in the size list from 5000
        bool raw;
        int files;
        const char* firstRow;
    } cases[] = {
        {"15000 a file, raw values", 2, true, 5, "1,16435"},
        {"5000 a file, physical values", 0, false, 14, "1,8217.5"},
        {"30000 a file, physical values", 5, false, 3, "1,8217.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(save)) fs::remove_all(e.path());
        Open();
        Show();
        window->selectPage(3);
        window->setRowChecked(3, true);
        Press(window->chkDivision);
        window->cmbDivision->setFocus();
        for (int i = 0; i < c.sizeSteps; ++i) QTest::keyClick(window->cmbDivision, Qt::Key_Down);
        Press(c.raw ? window->optCoeff[1] : window->optCoeff[0]);
        Press(window->cmdCSVSave);
        int files = 0;
        for (const auto& e : fs::directory_iterator(save)) files += e.path().extension() == ".csv";
        EXPECT_EQ(files, c.files);
        const std::string first = ReadAll(save / "DATA0003_0001.csv");
        EXPECT_NE(first.find(",CH1\r\n" + std::string(c.firstRow) + "\r\n"), std::string::npos) << first.substr(0, 400);
        EXPECT_TRUE(box.shown.empty());
        window.reset();
    }
}

// A command given while the monitor cycle has not returned waits for it; Cancel clicked meanwhile
// still closes the window, and the waiting command is dropped: nothing reaches the instrument.
TEST_F(CardReader, CancelWhileACommandWaitsForTheMonitorCycleClosesAndSendsNothing) {
    struct Case {
        const char* name;
        int page;
        std::function<void()> command;
    } cases[] = {
        {"a header preview", 1, [this] { ClickRow(1); }},
        {"the binary save", 2, [this] { Press(window->cmdBinSave); }},
        {"the CSV save", 3, [this] { Press(window->cmdCSVSave); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Show();
        window->selectPage(c.page);
        if (c.page != 1) window->setRowChecked(1, true);
        ClearTranscript();
        {
            MonitorCycleScope unfinished;
            c.command();
            ASSERT_TRUE(InstrumentCommandWaits(window.get()));
            Press(window->cmdCancel);
            EXPECT_FALSE(window->isVisible()) << "Cancel did nothing while the command waited";
        }
        RunActionsAfterMonitorCycle();
        EXPECT_TRUE(CommandsOf(kSerial).empty());
        EXPECT_TRUE(box.shown.empty());
        for (const auto& e : fs::directory_iterator(save)) ADD_FAILURE() << e.path();
        window.reset();
    }
}

// Whichever way the card reader closes, the main window's status polling runs again.
TEST_F(CardReader, ClosingRestartsTheMainWindowsStatusPolling) {
    mdiMain main;
    struct Case {
        const char* name;
        std::function<void(frmRouteDirectory&)> close;
    } cases[] = {
        {"Cancel", [this](frmRouteDirectory& w) { Press(w.cmdCancel); }},
        {"Escape", [](frmRouteDirectory& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](frmRouteDirectory& w) { w.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main.tmrStatus->stop();
        Open();
        Show();
        c.close(*window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(main.tmrStatus->isActive());
        window.reset();
    }
    main.tmrStatus->stop();
}

// A run of the card reader cannot be left half way: Escape and the close box do nothing while it
// goes on, and the main window starts no command that talks to the instrument (here: "Read USB").
// The run ends whole, and the window works as before afterwards. Cancel stops the run between two
// blocks of the data file: nothing more is asked of the instrument, and the window stays open.
TEST_F(CardReader, ARunCannotBeLeftHalfWayNorJoinedByAnotherCommand) {
    mdiMain main;
    OnTheMainWindow(main);
    // Read USB keeps the main window's status polling off while the reader is open: a poll tick is
    // none of the run's commands.
    main.tmrStatus->stop();

    struct Interruption {
        const char* name;
        std::function<void()> act;
        bool stops = false;  // the run's Cancel: the run ends there, the window stays
    };
    const Interruption interruptions[] = {
        {"Escape", [this] { QTest::keyClick(window.get(), Qt::Key_Escape); }},
        {"close box",
         [this] {
             QCloseEvent close;
             QApplication::sendEvent(window.get(), &close);
         }},
        {"Read USB on the main window", [&main] { QTest::mouseClick(main.cmdShtCut[2], Qt::LeftButton); }},
        {"Cancel", [this] { Press(window->cmdCancel); }, true},
    };
    struct Run {
        const char* name;
        std::function<void()> start;
        std::vector<std::string> commands;
        std::function<void()> check;
        bool closesItself;
    };
    const Run runs[] = {
        {"binary save",
         [this] {
             window->selectPage(2);
             window->setRowChecked(3, true);
             Press(window->cmdBinSave);
         },
         {"HFLDATA0003.DAT.HED", "DATDATA0003.DAT"},
         [this] {
             EXPECT_EQ(ReadAll(save / "DATA0003.dat"), Dat(2));
             EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
         },
         false},
        {"CSV save",
         [this] {
             window->selectPage(3);
             window->setRowChecked(3, true);
             Press(window->cmdCSVSave);
         },
         // The transfer is confirmed by a status request before its bytes are converted.
         {"HFLDATA0003.DAT.HED", "DATDATA0003.DAT", "STA20", "HFLDATA0003.HED"},
         [this] {
             const std::string csv = ReadAll(save / "DATA0003.csv");
             EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 17 + 70000) << "every row written";
             EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(747));
         },
         false},
        {"view download",
         [this] {
             ClickRow(3);
             Press(window->cmdRun);
         },
         {"HFLDATA0003.DAT.HED", "DATDATA0003.DAT"},
         [this] {
             EXPECT_EQ(gDialogResult, 1);
             EXPECT_EQ(ReadAll(window->tempBasePath() + ".dat"), Dat(2));
         },
         true},
    };
    for (const Run& run : runs) {
        for (const Interruption& what : interruptions) {
            SCOPED_TRACE(std::string(run.name) + ", " + what.name);
            for (const auto& e : fs::directory_iterator(save)) fs::remove_all(e.path());
            Open();
            Show();
            if (run.name == std::string("view download")) {
                ClickRow(3);
                ClearTranscript();
            }
            // Only the chooser a main-window command would open is answered: the reader under test
            // is closed by the user's acts alone.
            ModalAnswers answers(false, window.get());
            // The data arrives slowly; the user acts once its first block is in.
            Fault("DAT", "slow=100");
            bool acted = false;
            bool shownAfterAct = false;
            pump.hook = [&] {
                if (acted || window->lblPrgCnt->text() == "0%" || !window->pbrFile->isVisible()) return;
                acted = true;
                what.act();
                shownAfterAct = window->isVisible();
            };
            run.start();
            pump.hook = nullptr;
            EXPECT_TRUE(acted);
            EXPECT_TRUE(shownAfterAct);
            EXPECT_EQ(answers.choosers, 0) << "no command of the main window started";
            if (what.stops) {
                EXPECT_EQ(CommandsOf(kSerial), std::vector<std::string>(run.commands.begin(), run.commands.begin() + 2));
                // The rest of the file is given up between two blocks: no file, no box, no viewer.
                EXPECT_TRUE(box.shown.empty());
                for (const auto& e : fs::directory_iterator(save)) ADD_FAILURE() << e.path();
                EXPECT_EQ(window->lblPrg->text().toStdString(), GetText(745));
                EXPECT_EQ(gDialogResult, 0);
                ASSERT_TRUE(window->isVisible());
                EXPECT_TRUE(window->cmdCancel->isEnabled());
                Press(window->cmdCancel);
                EXPECT_FALSE(window->isVisible());
                window.reset();
                continue;
            }
            // The run's end is confirmed by one status request.
            std::vector<std::string> confirmed = run.commands;
            confirmed.push_back("STA20");
            EXPECT_EQ(CommandsOf(kSerial), confirmed);
            run.check();
            if (run.closesItself) {
                EXPECT_FALSE(window->isVisible());
            } else {
                ASSERT_TRUE(window->isVisible());
                EXPECT_TRUE(window->cmdCancel->isEnabled());
                QTest::keyClick(window.get(), Qt::Key_Escape);
                EXPECT_FALSE(window->isVisible());
            }
            window.reset();
        }
    }
}

// While "Read USB" reads the card directory, the main window starts no second command that talks
// to the instrument: a second "Read USB" does nothing, and the one card reader lists every file.
TEST_F(CardReader, NoSecondCommandWhileTheDirectoryIsRead) {
    mdiMain main;
    OnTheMainWindow(main);
    server().Modify(handle(0), [&](kmsim::MeterState& s) { s.card = card; });
    ModalAnswers answers(true);
    Fault("RTD", "slow=100");
    bool acted = false;
    pump.hook = [&] {
        if (acted || CommandsOf(kSerial).empty()) return;  // "RTD" has gone out
        acted = true;
        QTest::mouseClick(main.cmdShtCut[2], Qt::LeftButton);
    };
    QTest::mouseClick(main.cmdShtCut[2], Qt::LeftButton);
    pump.hook = nullptr;
    EXPECT_TRUE(acted);
    EXPECT_EQ(answers.choosers, 1);
    EXPECT_EQ(answers.readerRows, std::vector<int>{3});
    const std::vector<std::string> sent = CommandsOf(kSerial);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "RTD"), 1);
    // Once the command has ended, the main window's commands work again.
    EXPECT_TRUE(main.cmdShtCut[2]->isEnabled());
}

namespace {

// The load reads one header per row and owns the program meanwhile: "Read USB" (a click, or Space
// on it) and the main window's close request given at any moment of a row's header read are
// refused and never carried out afterwards (a second card reader used to open inside the load and
// the link to be closed under it), and the instrument commands stay off until the load has ended.
TEST_F(CardReader, LoadRefusesReadUsbAndClosingTheMainWindowAtEveryMomentOfARow) {
    mdiMain main;
    OnTheMainWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    testsupport::WaitInstalled wait;
    ModalAnswers answers(true);
    constexpr int kWorkMs = 300;
    // The main window polls its instruments' status once a second whenever no run owns the link,
    // also between the load's end and the check of what the load sent: those are not the load's.
    main.tmrStatus->stop();
    for (const auto& moment : testsupport::MomentsOf(kWorkMs)) {
        SCOPED_TRACE(moment.name);
        server().ClearFaults(handle(0));
        Fault("HFL", "slow=" + std::to_string(kWorkMs));
        server().Modify(handle(0), [&](kmsim::MeterState& s) { s.card = card; });
        ASSERT_EQ(ReadDirectory(kSerial), 0);
        gDialogResult = kSerial;
        ClearTranscript();
        std::vector<bool> commandsOn;
        pump.hook = [&] { commandsOn.push_back(main.mnuCBalance->isEnabled() || main.mnuCCFinit->isEnabled()); };
        ASSERT_TRUE(testsupport::GiveDuringExchange(
            [this](auto f) { OnLogLine(std::move(f)); }, "HFL", moment,
            testsupport::UserInput::CloseRequest(&main) + testsupport::UserInput::Click(main.cmdShtCut[2]) +
                testsupport::UserInput::Key(main.cmdShtCut[2], Qt::Key_Space, " "),
            [&] {
                window = std::make_unique<frmRouteDirectory>();
                pump.hook = nullptr;
            }));
        EXPECT_EQ(window->rowCount(), 3);
        EXPECT_EQ(CommandsOf(kSerial),
                  (std::vector<std::string>{"HFLDATA0001", "HFLDATA0002", "HFLDATA0003", "STA20"}));
        EXPECT_EQ(answers.choosers, 0) << "Read USB was carried out after the load";
        EXPECT_TRUE(main.isVisible()) << "the main window closed after the load";
        EXPECT_FALSE(ProgramEnding());
        EXPECT_FALSE(commandsOn.empty());
        EXPECT_EQ(std::count(commandsOn.begin(), commandsOn.end(), true), 0) << "instrument commands on during the load";
        EXPECT_TRUE(main.mnuCBalance->isEnabled()) << "the commands are back after the load";
        window.reset();
    }
}

}  // namespace
