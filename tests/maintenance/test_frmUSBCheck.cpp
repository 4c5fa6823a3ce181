// The adjustment window against simulated instruments: zero and full-scale adjustment with its
// range switches and marks, the instrument change, the console, the serial-number write and the
// program write, and the read time-outs the window holds.
#include "maintenance/frmUSBCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QThread>
#include <QComboBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/InstrumentCommand.h"
#include "core/frmVersion.h"
#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdiMain.h"
#include "maintenance/MaintenanceWindows.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/CopiedAnswerGrid.h"
#include "tests/support/InputSweep.h"
#include "tests/support/InstrumentWaitTesting.h"

namespace {

constexpr int kFirst = 1000001;
constexpr int kSecond = 2000002;
const std::string kAccepted = "測定器はｺﾏﾝﾄﾞを受け付けました。";

class Adjustment : public mainttest::MaintenanceTest {
protected:
    void Open(const std::vector<kmsim::MeterConfig>& meters) {
        Connect(meters);
        window = std::make_unique<frmUSBCheck>();
        ClearTranscript();
    }
    void TearDown() override {
        window.reset();
        std::filesystem::remove_all(Files());
        mainttest::MaintenanceTest::TearDown();
    }
    std::filesystem::path Files() {
        return std::filesystem::temp_directory_path() / ("km-adj-" + std::to_string(::getpid()));
    }
    std::string File(const std::string& name, size_t size) {
        std::filesystem::create_directories(Files());
        const auto path = Files() / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'K');
        return path.string();
    }
    std::vector<std::string> MainLog() {
        std::vector<std::string> out;
        for (const QString& l : window->txtMain->toPlainText().split('\n', Qt::SkipEmptyParts))
            out.push_back(l.toStdString());
        return out;
    }
    bool Yellow(int index) {
        return window->cmdAdjust[static_cast<size_t>(index)]->palette().color(QPalette::Button) ==
               platform::qt::ToQColor(0x80FFFF);
    }
    void Tab(int ch) { window->tbsCh->setCurrentIndex(ch - 1); }

    // ---- as the user does it, on the shown window ----
    void Show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    void ClickTab(int ch) { QTest::mouseClick(window->tbsCh, Qt::LeftButton, {}, window->tbsCh->tabRect(ch - 1).center()); }
    // Selects the whole text of the box and types over it.
    static void TypeInto(QLineEdit* box, const QString& text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        Type(box, text);
    }
    // Key by key, also characters that have no key of their own on the keyboard (as an input
    // method hands them over).
    static void Type(QWidget* w, const QString& text) {
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    std::vector<std::string> SubLog() {
        std::vector<std::string> out;
        for (const QString& l : window->txtSub->toPlainText().split('\n', Qt::SkipEmptyParts))
            out.push_back(l.toStdString());
        return out;
    }
    std::unique_ptr<frmUSBCheck> window;
};

}  // namespace

TEST_F(Adjustment, ZeroStepsOfAKm5568aSwitchTheRangeOnceAndCountUpAndDown) {
    Open({mainttest::Quick(kFirst, 3)});
    EXPECT_EQ(Km5534GetReadTimeout(), 20);
    Tab(2);
    window->chkx10->setChecked(true);
    window->cmdAdjust_Click(6);  // zero (+) of the 1000 ue column
    std::vector<std::string> expected{"SET40303030307070707CUUUU+010N000N000N000200U000128K2222"};
    for (int v = 1; v <= 10; ++v) expected.push_back("ADJ2,6," + std::to_string(v));
    // The press is one run: its end is confirmed by one status request.
    expected.push_back("STA20");
    EXPECT_EQ(CommandsOf(kFirst), expected);
    const auto log = MainLog();
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[0], "1000ueﾚﾝｼﾞに変更しました。");
    EXPECT_EQ(log[1], kAccepted + " ×1");
    EXPECT_EQ(log[10], kAccepted + " ×10");
    EXPECT_TRUE(Yellow(6));

    ClearTranscript();
    window->cmdAdjust_Click(49);  // zero (-) of the same column: no second SET
    expected.clear();
    for (int v = 9; v >= 0; --v) expected.push_back("ADJ2,6," + std::to_string(v));
    expected.push_back("STA20");
    EXPECT_EQ(CommandsOf(kFirst), expected);
    EXPECT_TRUE(Yellow(49));
    EXPECT_EQ(server().Snapshot(handle(0)).adjustments.at({2, 6}), 0);

    // Another tab shows its own marks and, on this model, the zero values of that channel.
    Tab(1);
    EXPECT_FALSE(Yellow(6));
    EXPECT_EQ(window->lblTab->text().toStdString(), "CH 1 を調整します。");
    Tab(2);
    EXPECT_TRUE(Yellow(6));
    EXPECT_TRUE(window->txtSub->toPlainText().contains(QStringLiteral("CH 2 零調整値\n1000ue調整値  ( 0 )")));
    window->cmdColorClear_Click();
    EXPECT_FALSE(Yellow(6));
    EXPECT_FALSE(Yellow(49));
}

// A zero step whose range switch is answered twice and whose adjustment is refused after the copy:
// the adjustment reads the copy ("END"), its refusal comes after the press's last command. The
// button does not turn yellow, nothing is logged as accepted, and the press ends with the one
// out-of-step box.
TEST_F(Adjustment, AnAdjustmentAnsweredByALateCopyIsNotMarkedAccepted) {
    for (const testsupport::CopiedAnswer& c : testsupport::CopiedAnswerGrid()) {
        SCOPED_TRACE(c.name());
        Open({mainttest::Quick(kFirst, 3)});
        for (const auto& f : testsupport::CopyThenRefusal("SET", 0, "ADJ", c)) server().InjectFault(handle(0), f);
        box.shown.clear();
        window->cmdAdjust_Click(6);  // zero (+) of the 1000 ue column on channel 1
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, GetText(381));
        EXPECT_FALSE(Yellow(6));
        EXPECT_EQ(window->adjDone[6][1], 0);
        for (const std::string& line : MainLog()) EXPECT_EQ(line.find(kAccepted), std::string::npos) << line;
        // On a slow machine the copy may already be waiting when the adjustment would start: then it
        // is not sent.
        const auto sent = CommandsOf(kFirst);
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent.back(), "STA20");
        if (sent.size() == 3u) EXPECT_EQ(sent[1], "ADJ1,6,1");
        EXPECT_LE(sent.size(), 3u);
        TearDown();
        SetUp();
    }
}

TEST_F(Adjustment, CommandTextsByModelAndButton) {
    struct Case {
        const char* name;
        int model, channel, index;
        std::vector<std::string> sent;
        std::string firstLog;
    };
    const Case cases[] = {
        {"KM-5534a zero of the 10000 ue column", 1, 1, 15,
         {"SET410101010PSPSPSPSCUUUU+010N000N000N000200U000128K", "ADJ1,15,1", "STA20"},
         "10000ueﾚﾝｼﾞに変更しました。"},
        {"KM-5568 zero setting on channel 1", 2, 1, 6, {"ADJ1,6", "STA20"}, "調整ｺﾏﾝﾄﾞを送信しました。( CH 1 )"},
        {"KM-5568a +FS of the 2000 ue column on channel 3", 3, 3, 10, {"ADJ3,10", "STA20"},
         "調整ｺﾏﾝﾄﾞを送信しました。( CH 3 )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open({mainttest::Quick(kFirst, c.model)});
        Tab(c.channel);
        window->txtSub->clear();
        window->cmdAdjust_Click(c.index);
        EXPECT_EQ(CommandsOf(kFirst), c.sent);
        ASSERT_FALSE(MainLog().empty());
        EXPECT_EQ(MainLog()[0], c.firstLog);
        EXPECT_EQ(MainLog().back(), kAccepted);
        EXPECT_TRUE(Yellow(c.index));
        TearDown();
        SetUp();
    }
}

TEST_F(Adjustment, FailedAdjustmentIsLoggedWithoutABoxAndLeavesTheButton) {
    Open({mainttest::Quick(kFirst, 2)});
    Fault(0, "ADJ", kmsim::FaultKind::kErr, 20);
    window->cmdAdjust_Click(7);
    EXPECT_EQ(MainLog().back(), "通信ｴﾗｰが発生しました。");
    EXPECT_FALSE(Yellow(7));
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(Adjustment, LayoutAndInstrumentLineByWhatIsConnected) {
    Open({});
    EXPECT_EQ(window->lblMeter->text().toStdString(), "未接続");
    EXPECT_EQ(window->lblSer->text().toStdString(), "未接続");
    EXPECT_FALSE(window->cndSer->isEnabled());
    window->cmdAdjust_Click(6);
    window->cmdSend_Click();
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].text, GetText(330));
    EXPECT_EQ(box.shown[0].title, GetText(619));
    TearDown();
    SetUp();

    Open({mainttest::Quick(kFirst, 2)});
    EXPECT_EQ(window->lblMeter->text().toStdString(), "KM-5568");
    EXPECT_EQ(window->lblSer->text().toStdString(), "1000001");
    EXPECT_FALSE(window->cndSer->isEnabled());
    EXPECT_EQ(window->cmdAdjust[6]->text().toStdString(), "零設定");
    EXPECT_TRUE(window->cmdAdjust[49]->isHidden());
    EXPECT_FALSE(window->cmdAdjust[30]->isEnabled());
    TearDown();
    SetUp();

    Open({mainttest::Quick(kFirst, 3), mainttest::Quick(kSecond, 2)});
    EXPECT_TRUE(window->cndSer->isEnabled());
    EXPECT_EQ(window->cmdAdjust[6]->text().toStdString(), "零(+)");
    EXPECT_FALSE(window->cmdAdjust[49]->isHidden());
    EXPECT_FALSE(window->cmdAdjust[54]->isEnabled());
}

TEST_F(Adjustment, ChangingTheInstrumentStartsItsZeroAdjustmentAfresh) {
    Open({mainttest::Quick(kFirst, 3), mainttest::Quick(kSecond, 3)});
    window->cmdAdjust_Click(6);
    window->cmdAdjust_Click(6);
    EXPECT_EQ(CommandsOf(kFirst).end()[-2], "ADJ1,6,2");
    mainttest::WhenModal<frmSelectMeterCh>([](frmSelectMeterCh& d) {
        d.cmbMeter->setCurrentIndex(1);
        d.cmdRun_Click();
    });
    window->cndSer_Click();
    EXPECT_EQ(window->lblSer->text().toStdString(), "2000002");
    EXPECT_EQ(window->adjSerial, kSecond);
    EXPECT_FALSE(Yellow(6));
    window->cmdAdjust_Click(6);
    // The new instrument is switched to the range and starts from its own first step.
    EXPECT_EQ(CommandsOf(kSecond), (std::vector<std::string>{
                                       "SET40303030307070707CUUUU+010N000N000N000200U000128K2222", "ADJ1,6,1", "STA20"}));
}

TEST_F(Adjustment, ConsoleDumpsTheRawReplyAndEnterSendsToo) {
    Open({mainttest::Quick(kFirst, 2)});
    window->txtSendBox->setText("STA200");
    window->cmdSend_Click();
    EXPECT_EQ(CommandsOf(kFirst), std::vector<std::string>{"STA200"});
    const auto rows = MainLog();
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 48u) << row;
    EXPECT_EQ(rows[3].substr(rows[3].size() - 3), "20,");
    const QStringList text = window->txtSub->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(text.size(), 4);
    EXPECT_EQ(text[0].size(), 16);
    EXPECT_EQ(rows[0].substr(0, 6), "30,31,");  // the state field "01"

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window->txtSendBox, &enter);
    EXPECT_EQ(CommandsOf(kFirst).size(), 2u);
    EXPECT_EQ(MainLog().size(), 8u);
}

TEST_F(Adjustment, SerialNumberWrite) {
    Open({mainttest::Quick(kFirst, 2)});
    Show();
    TypeInto(window->txtSer, "123");
    Click(window->cmdSer);
    EXPECT_EQ(CommandsOf(kFirst), std::vector<std::string>{"SLN0000123"});
    // The write's end is confirmed by a status request, answered under the new number.
    EXPECT_EQ(CommandsOf(123), std::vector<std::string>{"STA20"});
    EXPECT_EQ(window->lblSer->text().toStdString(), "0000123");
    EXPECT_EQ(MainLog().back(), "ｼﾘｱﾙﾅﾝﾊﾞの書き込みに成功しました。");
    // The instrument table keeps the old number until the next reconnection.
    EXPECT_EQ(window->adjSerial, kFirst);

    // 0 and 9999999 stand for "no instrument" in the program: an instrument given one of them
    // would be listed as not connected and could not be renamed from here again.
    for (const char* bad : {"abc", "-1", "12345678", "9999999", "0", "0000000", "12.6", "1e3", "+12"}) {
        SCOPED_TRACE(bad);
        box.shown.clear();
        ClearTranscript();
        TypeInto(window->txtSer, QString::fromUtf8(bad));
        Click(window->cmdSer);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, "ｼﾘｱﾙﾅﾝﾊﾞが不正です。");
        EXPECT_EQ(box.shown[0].title, "ｴﾗｰ");
        EXPECT_TRUE(Transcript().empty());
        EXPECT_EQ(window->lblSer->text().toStdString(), "0000123");
    }
    // After the box the next write goes through (to the instrument that now carries 123).
    TypeInto(window->txtSer, "9999998");
    Click(window->cmdSer);
    EXPECT_EQ(CommandsOf(123), std::vector<std::string>{"SLN9999998"});
    EXPECT_EQ(CommandsOf(9999998), std::vector<std::string>{"STA20"});
    EXPECT_EQ(window->lblSer->text().toStdString(), "9999998");
}

TEST_F(Adjustment, SerialNumberWriteTheInstrumentDoesNotTakeIsReportedAndChangesNothing) {
    struct Case {
        const char* name;
        kmsim::FaultKind kind;
        int param;
        std::string boxText;
    };
    const Case cases[] = {
        {"refused", kmsim::FaultKind::kErr, 20, GetMeterErrorText(20)},
        {"no reply", kmsim::FaultKind::kNoReply, -1, ""},
    };
    // A refusal is confirmed as the write's own by the status request right after it.
    const std::vector<std::vector<std::string>> sent = {{"SLN0000123", "STA20"}, {"SLN0000123"}};
    size_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open({mainttest::Quick(kFirst, 2)});
        Km5534SetReadTimeout(1);
        Show();
        Fault(0, "SLN", c.kind, c.param);
        TypeInto(window->txtSer, "123");
        Click(window->cmdSer);
        EXPECT_EQ(CommandsOf(kFirst), sent[i++]);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].title, GetText(619));
        if (!c.boxText.empty()) {
            EXPECT_EQ(box.shown[0].text, c.boxText);
        }
        ASSERT_FALSE(MainLog().empty());
        EXPECT_EQ(MainLog().front(), "SLN0000123 を送信しました。");
        EXPECT_EQ(MainLog().back(), "通信ｴﾗｰが発生しました。");
        EXPECT_EQ(window->lblSer->text().toStdString(), "1000001");
        TearDown();
        SetUp();
    }
}

// A serial number write whose "END" comes with an extra line: the status request that confirms the
// write finds the extra line first, so the answer may not have been the write's. The log says the
// instrument took the command, then that communication failed, and never that the number was
// written: success is logged only once the write is confirmed.
TEST_F(Adjustment, SerialNumberWriteLogsSuccessOnlyOnceTheWriteIsConfirmed) {
    Open({mainttest::Quick(kFirst, 2)});
    Show();
    Fault(0, "SLN", kmsim::FaultKind::kExtraEnd);
    TypeInto(window->txtSer, "123");
    Click(window->cmdSer);
    EXPECT_EQ(MainLog(), (std::vector<std::string>{"SLN0000123 を送信しました。", "測定器はｺﾏﾝﾄﾞを受け付けました。",
                                                   "通信ｴﾗｰが発生しました。"}));
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(381));
    EXPECT_EQ(window->lblSer->text().toStdString(), "1000001");
}

TEST_F(Adjustment, WritesToTheFirstInstrumentOnlyWhenItIsTheOnlyOne) {
    Open({mainttest::Quick(kFirst, 0), mainttest::Quick(kSecond, 0)});
    window->cmdSer_Click();
    window->cmdPrgWrite_Click();
    EXPECT_EQ(MainLog(), (std::vector<std::string>(2, "この操作は測定器を1台だけ接続した時のみ行えます。")));
    EXPECT_TRUE(Transcript().empty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Adjustment, ProgramWriteInTwoPresses) {
    Open({mainttest::Quick(kFirst, 0)});
    const QColor armed = platform::qt::ToQColor(0x8080FF);
    auto color = [this] { return window->cmdPrgWrite->palette().color(QPalette::Button); };

    dialogs.queueFile(File("km5568.prg", 393216));
    window->cmdPrgWrite_Click();
    EXPECT_EQ(MainLog().back(), "指定されたﾌｧｲﾙはﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙではありません。");
    EXPECT_EQ(window->prgLoaded, 0);

    dialogs.queueFile(File("km5534.prg", 131072));
    window->cmdPrgWrite_Click();
    auto log = MainLog();
    EXPECT_EQ(log[log.size() - 2], "ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙを読み込みました。");
    EXPECT_EQ(log.back(), "ﾊﾞｰｼﾞｮﾝｱｯﾌﾟを行なう場合は、再度ﾎﾞﾀﾝを押してください。");
    EXPECT_EQ(window->prgLoaded, 1);
    EXPECT_EQ(color(), armed);
    EXPECT_EQ(Km5534GetReadTimeout(), 7);

    Fault(0, "PWE", kmsim::FaultKind::kErr, 20);
    int32_t timeoutWhileSending = 0;
    pump.hook = [&] { timeoutWhileSending = Km5534GetReadTimeout(); };
    window->cmdPrgWrite_Click();
    pump.hook = nullptr;
    EXPECT_EQ(timeoutWhileSending, 15);
    log = MainLog();
    EXPECT_EQ(log[log.size() - 2], "ﾌﾟﾛｸﾞﾗﾑｺﾏﾝﾄﾞｴﾗｰが発生しました。");
    EXPECT_EQ(log.back(), "KM-5534はﾊﾞｰｼﾞｮﾝｱｯﾌﾟされていません。");
    EXPECT_EQ(window->prgLoaded, 0);
    EXPECT_NE(color(), armed);
    EXPECT_TRUE(window->cmdPrgWrite->isEnabled());
    EXPECT_EQ(Km5534GetReadTimeout(), 7);

    // Again from the file choice, this time through to the instrument's END.
    dialogs.queueFile(File("km5534.prg", 131072));
    window->cmdPrgWrite_Click();
    window->cmdPrgWrite_Click();
    log = MainLog();
    EXPECT_EQ(log[log.size() - 3], "更新中。(READ_A...)");
    EXPECT_EQ(log[log.size() - 2], "ﾊﾞｰｼﾞｮﾝｱｯﾌﾟが正常に終了しました。");
    EXPECT_EQ(server().Snapshot(handle(0)).firmware.size(), 131072u);
}

// The END of one part of the program write sent twice, 20 or 200 ms apart, and the image refused:
// the late copy reads as the image's answer. The log must not say the version-up ended normally:
// the question after the final answer finds the refusal in its way (or a part's answer is found
// in doubt before the image goes out).
TEST_F(Adjustment, ProgramWriteRefusedBehindACopiedPartAnswerIsNotLoggedAsSuccess) {
    for (int part = 1; part <= 3; ++part) {
        for (const int copyMs : {20, 200}) {
            SCOPED_TRACE("part " + std::to_string(part) + " answered twice, " + std::to_string(copyMs) + " ms apart");
            Open({mainttest::Quick(kFirst, 0)});
            if (part > 1) Fault(0, "PWE", kmsim::FaultKind::kLate, 0, part - 1);
            Fault(0, "PWE", kmsim::FaultKind::kTwice, copyMs);
            Fault(0, "IMG", kmsim::FaultKind::kErr, 20);
            dialogs.queueFile(File("km5534.prg", 131072));
            window->cmdPrgWrite_Click();
            window->cmdPrgWrite_Click();
            const auto log = MainLog();
            EXPECT_EQ(std::find(log.begin(), log.end(), "ﾊﾞｰｼﾞｮﾝｱｯﾌﾟが正常に終了しました。"), log.end())
                << "a refused image was logged as written";
            const bool partInDoubt = log.back() == "KM-5534はﾊﾞｰｼﾞｮﾝｱｯﾌﾟされていません。";
            const bool updateFailed =
                std::find(log.begin(), log.end(), "ﾌﾟﾛｸﾞﾗﾑ更新ｴﾗｰが発生しﾊﾞｰｼﾞｮﾝｱｯﾌﾟに失敗しました。") != log.end();
            EXPECT_TRUE(partInDoubt || updateFailed) << log.back();
            EXPECT_EQ(window->prgLoaded, 0);
            TearDown();
            SetUp();
        }
    }
}

// The END of the first part sent twice, 20 or 200 ms apart: the second part reads the copy and its
// own answer comes after it. Whatever the write then logs, the instrument is never left waiting for
// an image that does not come: either the image went out, or the part after which the instrument
// takes every byte as its image was never sent. The console's next command gets the instrument's
// own answer, in either edition.
TEST_F(Adjustment, ProgramWriteWithACopiedPartAnswerNeverLeavesTheInstrumentAwaitingTheImage) {
    const std::string part3 = "PWE0000002048,3";
    for (const int langOffset : {0, 5000}) {
        for (const int copyMs : {20, 200}) {
            SCOPED_TRACE(std::string(langOffset == 0 ? "Japanese" : "English") + ", part 1 answered twice " +
                         std::to_string(copyMs) + " ms apart");
            gLangOffset = langOffset;
            Open({mainttest::Quick(kFirst, 0)});
            Show();
            Fault(0, "PWE", kmsim::FaultKind::kTwice, copyMs);
            dialogs.queueFile(File("km5534.prg", 131072));
            Click(window->cmdPrgWrite);
            Click(window->cmdPrgWrite);
            const kmsim::MeterState st = server().Snapshot(handle(0));
            const auto sent = CommandsOf(kFirst);
            const bool part3Sent = std::find(sent.begin(), sent.end(), part3) != sent.end();
            EXPECT_TRUE(st.firmware_writes == 1 || !part3Sent) << "part 3 went out, the image did not";
            const auto log = MainLog();
            ASSERT_FALSE(log.empty());
            if (st.firmware_writes == 0) {
                EXPECT_EQ(log.back(), "KM-5534はﾊﾞｰｼﾞｮﾝｱｯﾌﾟされていません。");
            }
            EXPECT_TRUE(window->cmdPrgWrite->isEnabled());

            Km5534SetReadTimeout(1);
            window->txtMain->clear();
            TypeInto(window->txtSendBox, "STA200");
            Click(window->cmdSend);
            const auto dump = MainLog();
            ASSERT_EQ(dump.size(), 4u) << "the console got no answer";
            EXPECT_EQ(dump[0].substr(0, 6), "30,31,");  // a status line, state "01"
            EXPECT_TRUE(box.shown.empty());
            TearDown();
            SetUp();
        }
    }
}

TEST_F(Adjustment, OpenedByTheVersionWindowAndClosedAsItWasFound) {
    Connect({mainttest::Quick(kFirst, 2)});
    RegisterMaintenanceWindows();
    gHiddenClickCount = 2;
    int32_t timeoutWhileOpen = 0;
    mainttest::WhenModal<frmUSBCheck>([&](frmUSBCheck& w) {
        timeoutWhileOpen = Km5534GetReadTimeout();
        w.txtMain->setPlainText("x");
        w.cmdManRes_Click();
        w.close();
    });
    gOpenAdjustmentWindow();
    EXPECT_EQ(timeoutWhileOpen, 20);
    EXPECT_EQ(Km5534GetReadTimeout(), 7);
    EXPECT_EQ(gHiddenClickCount, 0);
    gOpenAdjustmentWindow = nullptr;
}

// A line lands in the console whole, typed or pasted, and is checked at Send: the limit is the 62
// bytes one packet carries after conversion to the Japanese code page (31 two-byte characters), and
// a longer line is refused with the console's message, never cut. A character the code page cannot
// hold (it would go out as "?") is refused naming it, and so is a control character (a pasted line
// break the box shows as a blank). Nothing refused reaches the instrument, and
// the library stays open.
TEST_F(Adjustment, ConsoleSendsALineWholeOrRefusesItNeverCutNorWithCharactersReplaced) {
    Open({mainttest::Quick(kFirst, 2)});
    Km5534SetReadTimeout(1);
    Show();
    const QString measure(1, QChar(0x6E2C));  // 測: two bytes
    const std::string tooLong = "ｺﾏﾝﾄﾞが長すぎます。(62ﾊﾞｲﾄまで)";
    struct Case {
        const char* name;
        QString line;
        bool pasted;       // else typed key by key
        bool byEnter;      // else the Send button
        std::string log;   // the console's line; empty: sent, the reply dumped
    };
    const std::vector<Case> cases = {
        {"typed: 30 two-byte characters and two letters, 62 bytes", measure.repeated(30) + "AB", false, true,
         ""},
        {"typed: one letter more, 63 bytes", measure.repeated(30) + "ABC", false, true, tooLong},
        {"typed: 40 two-byte characters", measure.repeated(40), false, false, tooLong},
        {"typed: 63 letters", QString(63, 'A'), false, true, tooLong},
        {"pasted: 64 letters", QString(64, 'S'), true, true, tooLong},
        {"pasted: 32 Japanese characters", measure.repeated(32), true, false, tooLong},
        {"pasted: a euro sign", QString::fromUtf8("STA\xE2\x82\xAC"), true, true,
         "送信できない文字があります。(\xE2\x82\xAC)"},
        {"pasted: an accented letter after Japanese", measure + QString::fromUtf8("\xC3\xA9"), true, false,
         "送信できない文字があります。(\xC3\xA9)"},
        {"pasted: a line break inside the command", QStringLiteral("STA200\nADJ1,10"), true, false,
         "送信できない文字があります。(LF)"},
        {"pasted: a tab", QStringLiteral("ADJ1,\t10"), true, true, "送信できない文字があります。(HT)"},
        {"pasted: a line that fits", QStringLiteral("STA200"), true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTranscript();
        window->txtMain->clear();
        if (c.pasted) {
            TypeInto(window->txtSendBox, "X");
            QApplication::clipboard()->setText(c.line);
            QTest::keyClick(window->txtSendBox, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(window->txtSendBox, Qt::Key_V, Qt::ControlModifier);
        } else {
            TypeInto(window->txtSendBox, c.line);
        }
        EXPECT_EQ(window->txtSendBox->text(), c.line);
        if (c.byEnter) QTest::keyClick(window->txtSendBox, Qt::Key_Return);
        else Click(window->cmdSend);
        EXPECT_EQ(Km5534Status(), 1);
        if (c.log.empty()) {
            EXPECT_EQ(CommandsOf(kFirst).size(), 1u);
            EXPECT_EQ(MainLog().size(), 4u);  // the dump of the reply
        } else {
            EXPECT_TRUE(CommandsOf(kFirst).empty());
            EXPECT_EQ(MainLog(), std::vector<std::string>{c.log});
        }
        EXPECT_TRUE(box.shown.empty());
    }
}

// A refused character that would not show as itself between the refusal's brackets is named by its
// code point: a combining mark of any kind (it would sit on the bracket before it), a format
// character (drawn as nothing), one no font draws (an empty box). What the fonts draw shows as
// itself.
TEST_F(Adjustment, ConsoleNamesARefusedCharacterThatWouldNotShowAsItselfByItsCodePoint) {
    Open({mainttest::Quick(kFirst, 2)});
    Show();
    const struct {
        const char* name;
        char32_t character;
        std::string shown;
    } cases[] = {
        {"combining acute accent (non-spacing mark)", 0x0301, "U+0301"},
        {"combining enclosing circle (enclosing mark)", 0x20DD, "U+20DD"},
        {"Devanagari vowel sign AA (spacing mark)", 0x093E, "U+093E"},
        {"Arabic number sign (format)", 0x0600, "U+0600"},
        {"Egyptian hieroglyph vertical joiner (format, beyond the first plane)", 0x13430, "U+13430"},
        {"unassigned", 0x0378, "U+0378"},
        {"private use beyond the first plane", 0xF0000, "U+F0000"},
        {"accented letter", 0x00E9, "\xC3\xA9"},
        {"euro sign", 0x20AC, "\xE2\x82\xAC"},
        {"Hangul syllable", 0xD55C, "\xED\x95\x9C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTranscript();
        window->txtMain->clear();
        TypeInto(window->txtSendBox, "X");
        QApplication::clipboard()->setText(QStringLiteral("STA") + QString::fromUcs4(&c.character, 1) + "200");
        QTest::keyClick(window->txtSendBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window->txtSendBox, Qt::Key_V, Qt::ControlModifier);
        Click(window->cmdSend);
        EXPECT_TRUE(CommandsOf(kFirst).empty());
        EXPECT_EQ(MainLog(), std::vector<std::string>{"送信できない文字があります。(" + c.shown + ")"});
    }
}

// The console's exchange goes through the recovery as every other one does: after a failed
// exchange (an adjustment answered past the read time-out, the console's own command unanswered or
// answered late) the failure is logged, the library stays open, and the next console command
// shows its own reply, never the late answer of the command before.
TEST_F(Adjustment, ConsoleAfterAFailedExchangeShowsItsOwnReply) {
    struct Case {
        const char* name;
        const char* word;
        kmsim::FaultKind kind;
        bool byAdjustment;  // else the failed exchange is a console command
        std::vector<std::string> commands;  // all that reaches the instrument
    };
    const std::vector<Case> cases = {
        {"adjustment answered past the time-out", "ADJ", kmsim::FaultKind::kLate, true,
         {"ADJ1,7", "STA20", "STA200"}},
        {"console command answered past the time-out", "STA", kmsim::FaultKind::kLate, false,
         {"STA200", "LST1", "STA200"}},
        {"console command never answered", "STA", kmsim::FaultKind::kNoReply, false, {"STA200", "LST1", "STA200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open({mainttest::Quick(kFirst, 2)});
        Km5534SetReadTimeout(1);
        Show();
        Fault(0, c.word, c.kind, 1500);
        if (c.byAdjustment) {
            Click(window->cmdAdjust[7]);
        } else {
            TypeInto(window->txtSendBox, "STA200");
            Click(window->cmdSend);
        }
        ASSERT_FALSE(MainLog().empty());
        EXPECT_EQ(MainLog().back(), "通信ｴﾗｰが発生しました。");
        EXPECT_EQ(Km5534Status(), 1);
        window->txtMain->clear();
        window->txtSub->clear();

        TypeInto(window->txtSendBox, "STA200");
        Click(window->cmdSend);
        EXPECT_EQ(CommandsOf(kFirst), c.commands);
        const auto rows = MainLog();
        ASSERT_EQ(rows.size(), 4u);
        // The status line's state field "01", not the "END" of the late answer.
        EXPECT_EQ(rows[0].substr(0, 6), "30,31,");
        EXPECT_EQ(SubLog()[0].substr(0, 3), "01,");
        // An adjustment is a run: the late answer found in the way of the question that checks the
        // link puts it out of step, and its one box says so.
        if (c.byAdjustment) {
            ASSERT_EQ(box.shown.size(), 1u);
            EXPECT_EQ(box.shown[0].text, GetText(381));
        } else {
            EXPECT_TRUE(box.shown.empty());
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Adjustment, ConsoleAddressesTheChosenInstrument) {
    Open({mainttest::Quick(kFirst, 2), mainttest::Quick(kSecond, 2)});
    Show();
    mainttest::WhenModal<frmSelectMeterCh>([](frmSelectMeterCh& d) {
        d.cmbMeter->setCurrentIndex(1);
        d.cmdRun_Click();
    });
    Click(window->cndSer);
    ASSERT_EQ(window->lblSer->text().toStdString(), "2000002");
    TypeInto(window->txtSendBox, "STA200");
    QTest::keyClick(window->txtSendBox, Qt::Key_Return);
    EXPECT_EQ(CommandsOf(kSecond), std::vector<std::string>{"STA200"});
    EXPECT_TRUE(CommandsOf(kFirst).empty());
    EXPECT_EQ(MainLog().size(), 4u);
}

// A refused range switch stops the zero adjustment there: nothing is adjusted on a range the
// instrument may not be on, and the next press tries the switch again.
TEST_F(Adjustment, RefusedRangeSwitchSendsNoAdjustmentAndIsTriedAgain) {
    Open({mainttest::Quick(kFirst, 3)});
    Show();
    Fault(0, "SET", kmsim::FaultKind::kErr, 20);
    Click(window->cmdAdjust[6]);
    const std::string set = "SET40303030307070707CUUUU+010N000N000N000200U000128K2222";
    // The refusal is confirmed as the switch's own before it is reported.
    EXPECT_EQ(CommandsOf(kFirst), (std::vector<std::string>{set, "STA20"}));
    EXPECT_EQ(BoxTitles(), std::vector<std::string>{GetText(619)});
    EXPECT_EQ(MainLog(), std::vector<std::string>{"1000ueﾚﾝｼﾞへの変更に失敗しました。"});
    EXPECT_EQ(window->curRange, -1);
    EXPECT_FALSE(Yellow(6));

    ClearTranscript();
    Click(window->cmdAdjust[6]);
    // The failed press changed no zero value: the first adjustment still sends 1.
    EXPECT_EQ(CommandsOf(kFirst), (std::vector<std::string>{set, "ADJ1,6,1", "STA20"}));
    EXPECT_EQ(MainLog(), (std::vector<std::string>{"1000ueﾚﾝｼﾞへの変更に失敗しました。", "1000ueﾚﾝｼﾞに変更しました。",
                                                   kAccepted}));
    EXPECT_TRUE(Yellow(6));
}

// A range switch refused behind a line nobody asked for: the switch reads that line as its answer,
// and only the end of the press finds the link out of step. The range is then not known to be
// switched, and the next press switches it again before it adjusts a zero.
TEST_F(Adjustment, ARangeSwitchInDoubtIsSentAgainByTheNextPress) {
    Open({mainttest::Quick(kFirst, 3)});
    Show();
    // The status request that ends the first press is followed by a stray line, which leaves while
    // the next press's switch waits for its late refusal.
    Fault(0, "STA", kmsim::FaultKind::kExtraEnd, 300);
    Click(window->cmdAdjust[10]);  // +FS
    ASSERT_TRUE(box.shown.empty());
    kmsim::Fault refused;
    refused.word = "SET";
    refused.kind = kmsim::FaultKind::kErr;
    refused.param = 20;
    refused.late_ms = 700;
    server().InjectFault(handle(0), refused);
    ClearTranscript();
    Click(window->cmdAdjust[6]);  // zero (+) of the 1000 ue column
    // On a slow machine the stray line may already be waiting when the switch starts: then the
    // switch gets its own refusal and the range is unchanged all the same.
    EXPECT_EQ(BoxTitles(), std::vector<std::string>{GetText(619)});
    EXPECT_FALSE(Yellow(6));

    ClearTranscript();
    Click(window->cmdAdjust[6]);
    const auto sent = CommandsOf(kFirst);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].substr(0, 3), "SET") << "a zero adjusted on a range the instrument may not be on";
}

TEST_F(Adjustment, ZeroMinusMarksThePressedButtonOnItsChannel) {
    Open({mainttest::Quick(kFirst, 3)});
    Show();
    ClickTab(3);
    Click(window->cmdAdjust[50]);  // zero (-) of the 2000 ue column adjusts item 9
    EXPECT_EQ(CommandsOf(kFirst).end()[-2], "ADJ3,9,-1");
    EXPECT_EQ(window->adjDone[50][3], -1);
    EXPECT_EQ(window->adjDone[9][3], 0);
    EXPECT_TRUE(Yellow(50));
    EXPECT_FALSE(Yellow(9));
    ClickTab(1);
    EXPECT_FALSE(Yellow(50));
    ClickTab(3);
    EXPECT_TRUE(Yellow(50));
    EXPECT_FALSE(Yellow(9));
}

TEST_F(Adjustment, EachTabShowsTheZeroValuesOfItsOwnChannel) {
    Open({mainttest::Quick(kFirst, 3)});
    Show();
    Click(window->cmdAdjust[6]);
    Click(window->cmdAdjust[6]);    // channel 1, 1000 ue: 2
    Click(window->cmdAdjust[54 - 2]);  // channel 1, zero (-) of the 10000 ue column: -1
    ClickTab(2);
    Click(window->cmdAdjust[9]);    // channel 2, 2000 ue: 1
    window->txtSub->clear();
    ClickTab(1);
    EXPECT_EQ(SubLog(), (std::vector<std::string>{"CH 1 零調整値", "1000ue調整値  ( 2 )", "2000ue調整値  ( 0 )",
                                                  "5000ue調整値  ( 0 )", "10000ue調整値  ( -1 )",
                                                  "20000ue調整値  ( 0 )"}));
    window->txtSub->clear();
    ClickTab(2);
    EXPECT_EQ(SubLog(), (std::vector<std::string>{"CH 2 零調整値", "1000ue調整値  ( 0 )", "2000ue調整値  ( 1 )",
                                                  "5000ue調整値  ( 0 )", "10000ue調整値  ( 0 )",
                                                  "20000ue調整値  ( 0 )"}));
}

// Both logs keep every line, whatever the user has selected in them (all of it with Ctrl+A to copy
// it, one line with the mouse) or wherever the caret stands: what a command writes goes at the end,
// after everything before it, and the selection stays as it was.
TEST_F(Adjustment, ASelectionInALogIsNeitherReplacedByNewLinesNorPutsThemOutOfOrder) {
    Open({mainttest::Quick(kFirst, 3)});  // a model whose tabs write its zero values into the second log
    Show();
    // A line of a log clicked with the mouse (the log scrolled to its top first).
    const auto clickLine = [](QPlainTextEdit* log, int line) {
        log->setFocus();
        QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
        const QTextCursor at(log->document()->findBlockByNumber(line));
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->cursorRect(at).center() + QPoint(1, 0));
    };
    const struct {
        const char* name;
        std::function<void(QPlainTextEdit*)> select;
    } selections[] = {
        {"all of it, Ctrl+A",
         [](QPlainTextEdit* log) {
             log->setFocus();
             QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
         }},
        {"the first line, clicked and Shift+Down",
         [&](QPlainTextEdit* log) {
             clickLine(log, 0);
             QTest::keyClick(log, Qt::Key_Down, Qt::ShiftModifier);
         }},
        {"the third line, clicked and Shift+End",
         [&](QPlainTextEdit* log) {
             clickLine(log, 2);
             QTest::keyClick(log, Qt::Key_End, Qt::ShiftModifier);
         }},
        {"nothing, the caret clicked into the second line", [&](QPlainTextEdit* log) { clickLine(log, 1); }},
    };
    int tab = 1;
    const struct {
        const char* name;
        QPlainTextEdit* log;
        std::function<void()> give;
        size_t lines;  // the lines it writes into that log
    } commands[] = {
        {"an adjustment (+FS, work log)", window->txtMain, [&] { Click(window->cmdAdjust[7]); }, 2},
        {"the console by Enter (work log)", window->txtMain,
         [&] {
             TypeInto(window->txtSendBox, "STA200");
             QTest::keyClick(window->txtSendBox, Qt::Key_Return);
         },
         4},
        {"the console by Send (second log)", window->txtSub,
         [&] {
             TypeInto(window->txtSendBox, "STA200");
             Click(window->cmdSend);
         },
         4},
        {"a tab (second log)", window->txtSub, [&] { ClickTab(tab = tab % 4 + 1); }, 6},
    };
    const auto lines = [](QPlainTextEdit* log) { return log->toPlainText().split('\n', Qt::SkipEmptyParts); };
    for (const auto& command : commands) command.give();  // something in both logs to select
    for (const auto& selection : selections) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(command.name) + ", selected: " + selection.name);
            selection.select(command.log);
            const QString selected = command.log->textCursor().selectedText();
            const QStringList before = lines(command.log);
            ASSERT_GE(before.size(), 4);
            command.give();
            const QStringList after = lines(command.log);
            EXPECT_EQ(static_cast<size_t>(after.size()), before.size() + command.lines);
            EXPECT_EQ(after.mid(0, before.size()), before) << "a line before the command was lost or moved";
            EXPECT_EQ(command.log->textCursor().selectedText(), selected);
        }
    }
}

// A work log longer than its box, the caret at its end: the line a command writes shows at once,
// whether the view stood at the end or the user had scrolled it up with the scroll bar (the caret
// stays where it was).
TEST_F(Adjustment, TheWorkLogShowsTheNewLineWhenTheCaretIsAtTheEnd) {
    Open({mainttest::Quick(kFirst, 2)});
    Show();
    const struct {
        const char* name;
        bool scrolledUp;
    } views[] = {{"view at the end", false}, {"view scrolled to the top", true}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        QStringList filler;
        for (int i = 0; i < 200; ++i) filler << QStringLiteral("line %1").arg(i);
        window->txtMain->setPlainText(filler.join('\n') + '\n');
        window->txtMain->setFocus();
        QTest::keyClick(window->txtMain, Qt::Key_End, Qt::ControlModifier);
        QScrollBar* bar = window->txtMain->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the log fits its box: nothing to scroll";
        if (view.scrolledUp) bar->setValue(0);
        Click(window->cmdAdjust[7]);  // +FS: "adjustment sent" and "accepted"
        ASSERT_EQ(MainLog().back(), kAccepted);
        QTextCursor last(window->txtMain->document()->lastBlock().previous());
        EXPECT_EQ(last.block().text().toStdString(), kAccepted);
        const QRect shown = window->txtMain->viewport()->rect();
        EXPECT_TRUE(shown.contains(window->txtMain->cursorRect(last))) << "the new line is out of view";
    }
}

TEST_F(Adjustment, TimesTenGoesOnAfterAFailedRepetition) {
    Open({mainttest::Quick(kFirst, 3)});
    Show();
    Click(window->chkx10);
    ASSERT_TRUE(window->chkx10->isChecked());
    Click(window->cmdAdjust[6]);
    ClearTranscript();
    window->txtMain->clear();
    Fault(0, "ADJ", kmsim::FaultKind::kErr, 20);  // the first of the next ten is refused
    Click(window->cmdAdjust[6]);
    std::vector<std::string> sent;
    for (int v = 11; v <= 20; ++v) sent.push_back("ADJ1,6," + std::to_string(v));
    // The refusal is confirmed as its own at once, the end of the press once.
    sent.insert(sent.begin() + 1, "STA20");
    sent.push_back("STA20");
    EXPECT_EQ(CommandsOf(kFirst), sent);
    std::vector<std::string> log{"通信ｴﾗｰが発生しました。"};
    for (int k = 2; k <= 10; ++k) log.push_back(kAccepted + " ×" + std::to_string(k));
    EXPECT_EQ(MainLog(), log);
    EXPECT_EQ(window->zeroValues[6][1], 20);
    EXPECT_TRUE(Yellow(6));
    EXPECT_TRUE(box.shown.empty());
}

// What the user does while the program write blocks the window is queued: none of it closes the
// window afterwards or sends a command of its own into the write.
TEST_F(Adjustment, RequestsQueuedDuringTheProgramWriteAreNotCarriedOutAfterIt) {
    const std::pair<const char*, std::function<void(frmUSBCheck&)>> requests[] = {
        {"the close box", [](frmUSBCheck& w) { QCoreApplication::postEvent(&w, new QCloseEvent); }},
        {"Escape",
         [](frmUSBCheck& w) {
             QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         }},
        {"a click on an adjustment button", [](frmUSBCheck& w) { mainttest::PostClick(*w.cmdAdjust[7]); }},
        {"Enter in the console", [](frmUSBCheck& w) {
             QCoreApplication::postEvent(w.txtSendBox, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
         }},
    };
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        Open({mainttest::Quick(kFirst, 0)});
        Show();
        window->txtSendBox->setText("STA200");
        dialogs.queueFile(File("km5534.prg", 131072));
        Click(window->cmdPrgWrite);
        ASSERT_EQ(window->prgLoaded, 1);
        pump.hook = [&] {
            if (MainLog().back() == "更新中。(READ_A...)") request(*window);
        };
        Click(window->cmdPrgWrite);
        pump.hook = nullptr;
        QTest::qWait(20);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(MainLog().back(), "測定を行なう場合は、電源を再投入してください。");
        // The three parts and the question that confirms the final answer, nothing else.
        EXPECT_EQ(Transcript().size(), 4u);
        EXPECT_FALSE(Yellow(7));
        // The window is the user's again.
        ClearTranscript();
        Click(window->cmdAdjust[7]);
        EXPECT_EQ(CommandsOf(kFirst), (std::vector<std::string>{"ADJ1,7", "STA20"}));
        TearDown();
        SetUp();
    }
}

// The console waits for a slow answer: clicks on an adjustment button, Enter in the console and
// the close request given meanwhile, up to the answer's arrival, are refused and never sent after it.
TEST_F(Adjustment, InputGivenWhileTheConsoleWaitsIsNeverCarriedOut) {
    Open({mainttest::Quick(kFirst, 2)});
    Show();
    testsupport::WaitInstalled wait;
    constexpr int kWorkMs = 400;
    for (const auto& moment : testsupport::MomentsOf(kWorkMs)) {
        SCOPED_TRACE(moment.name);
        Fault(0, "STA", kmsim::FaultKind::kSlow, kWorkMs);
        window->txtSendBox->setText("STA200");
        ClearTranscript();
        ASSERT_TRUE(testsupport::GiveDuringExchange(
            [this](auto f) { OnLogLine(std::move(f)); }, "STA", moment,
            testsupport::UserInput::Click(window->cmdAdjust[7]) + testsupport::UserInput::Click(window->cmdAdjust[10]) +
                testsupport::UserInput::Key(window->txtSendBox, Qt::Key_Return) +
                testsupport::UserInput::CloseRequest(window.get()),
            [&] { Click(window->cmdSend); }));
        EXPECT_EQ(CommandsOf(kFirst), std::vector<std::string>{"STA200"});
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(Yellow(7));
    }
}

// Commands given while a monitor cycle is unfinished (the cycle serves the user in its retry
// waits) wait until it has returned, as the main window's do: the console's Send, given by the
// button and again by Enter, goes out once, then the adjustment; a window closed meanwhile sends
// nothing.
TEST_F(Adjustment, CommandsGivenInsideAnUnfinishedMonitorCycleRunOnceItHasReturned) {
    Open({mainttest::Quick(kFirst, 2)});
    Show();
    TypeInto(window->txtSendBox, "STA200");
    {
        MonitorCycleScope unfinished;
        Click(window->cmdSend);
        QTest::keyClick(window->txtSendBox, Qt::Key_Return);
        Click(window->cmdAdjust[7]);
        EXPECT_TRUE(CommandsOf(kFirst).empty());
    }
    RunActionsAfterMonitorCycle();
    EXPECT_EQ(CommandsOf(kFirst), (std::vector<std::string>{"STA200", "ADJ1,7", "STA20"}));
    EXPECT_EQ(MainLog().size(), 4u + 2u);  // the dump, then the adjustment's two lines

    ClearTranscript();
    {
        MonitorCycleScope unfinished;
        Click(window->cmdSend);
        window.reset();
    }
    RunActionsAfterMonitorCycle();
    EXPECT_TRUE(CommandsOf(kFirst).empty());
}

// The console's Send given while an adjustment of the window waits for the monitor cycle is not
// refused: it waits behind the adjustment and goes out once the adjustment's run has ended.
TEST_F(Adjustment, SendGivenWhileAnAdjustmentWaitsForTheMonitorCycleGoesOutAfterIt) {
    Open({mainttest::Quick(kFirst, 2)});
    Show();
    TypeInto(window->txtSendBox, "STA200");
    {
        MonitorCycleScope unfinished;
        Click(window->cmdAdjust[7]);
        ASSERT_TRUE(InstrumentCommandWaits(window.get()));
        Click(window->cmdSend);
        EXPECT_TRUE(CommandsOf(kFirst).empty());
    }
    RunActionsAfterMonitorCycle();
    EXPECT_EQ(CommandsOf(kFirst), (std::vector<std::string>{"ADJ1,7", "STA20", "STA200"}));
}

// The window has no Cancel: only its close box closes it. Escape, given by key wherever the focus
// is (the console's box, a log, a button, the tab strip, the window itself), leaves it open with
// its work log, yellow marks and zero values, idle as while a background exchange (the monitor
// cycle, the status poll) holds the input back and hands it over afterwards; the close box still
// closes it.
TEST_F(Adjustment, EscapeNeverClosesTheWindowNorLosesItsWork) {
    Open({mainttest::Quick(kFirst, 3)});
    Show();
    Click(window->cmdAdjust[6]);  // zero (+) of the 1000 ue column: range line, accepted line, yellow
    TypeInto(window->txtSendBox, "STA200");
    Click(window->cmdSend);
    const std::vector<std::string> log = MainLog();
    ASSERT_GE(log.size(), 3u);
    ASSERT_TRUE(Yellow(6));
    ASSERT_EQ(window->zeroValues[6][1], 1);
    testsupport::WaitInstalled wait;
    const std::pair<const char*, QWidget*> targets[] = {
        {"the console's box", window->txtSendBox},
        {"the work log", window->txtMain},
        {"the second log", window->txtSub},
        {"the Send button", window->cmdSend},
        {"an adjustment button", window->cmdAdjust[7]},
        {"the tab strip", window->tbsCh},
        {"the x10 box", window->chkx10},
        {"the window", window.get()},
    };
    for (const bool background : {false, true}) {
        for (const auto& [name, target] : targets) {
            SCOPED_TRACE(std::string(name) + (background ? ", during a background exchange" : ", idle"));
            target->setFocus();
            if (!background) {
                QTest::keyClick(target, Qt::Key_Escape);
            } else {
                // Given while the exchange goes on: kept and handed over once it is over.
                testsupport::UserInput escape = testsupport::UserInput::Key(target, Qt::Key_Escape);
                platform::BackgroundExchanges exchange;
                platform::instrumentWait().run([&] {
                    escape.post();
                    std::atomic<bool> seen{false};
                    QMetaObject::invokeMethod(
                        window.get(), [&seen] { seen = true; }, Qt::QueuedConnection);
                    QElapsedTimer t;
                    t.start();
                    while (!seen && t.elapsed() < 3000) QThread::msleep(5);
                });
            }
            testsupport::DeliverQueuedInput();
            ASSERT_TRUE(window->isVisible());
            EXPECT_EQ(MainLog(), log);
            EXPECT_TRUE(Yellow(6));
            EXPECT_EQ(window->zeroValues[6][1], 1);
            EXPECT_EQ(Km5534GetReadTimeout(), 20) << "the window was unloaded";
        }
    }
    testsupport::UserInput::CloseRequest(window.get()).post();
    testsupport::DeliverQueuedInput();
    EXPECT_FALSE(window->isVisible()) << "the close box no longer closes the window";
    EXPECT_EQ(Km5534GetReadTimeout(), 7);
}

// Others > Version given while the monitor cycle waits (its retry wait serves the user) opens
// nothing inside the cycle: the version window opens once the cycle has returned, and the
// adjustment window reached through its entrance sends its commands while it is open.
TEST_F(Adjustment, TheVersionWindowGivenDuringTheMonitorCycleOpensAfterItAndItsCommandsGoOut) {
    Connect({mainttest::Quick(kFirst, 2)});
    RegisterMaintenanceWindows();
    gStatusMode = 0;
    gSelMeterNo = 1;
    gStatusContents = 0;
    mdiMain main;
    main.tmrStatus->stop();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    int versions = 0;
    bool versionInsideCycle = false;
    std::vector<std::string> sentWhileOpen;
    // Every window that opens is answered (a second version window must not hang the test). A
    // timer never fires inside its own handler: one per window.
    QTimer answerVersion;
    QTimer answerAdjustment;
    QObject::connect(&answerAdjustment, &QTimer::timeout, [&] {
        auto* adjustment = dynamic_cast<frmUSBCheck*>(QApplication::activeModalWidget());
        if (!adjustment || !adjustment->isVisible()) return;
        TypeInto(adjustment->txtSendBox, "STA200");
        Click(adjustment->cmdSend);
        Click(adjustment->cmdAdjust[7]);
        sentWhileOpen = CommandsOf(kFirst);
        adjustment->close();
    });
    QObject::connect(&answerVersion, &QTimer::timeout, [&] {
        auto* version = dynamic_cast<frmVersion*>(QApplication::activeModalWidget());
        if (!version || !version->isVisible()) return;
        ++versions;
        versionInsideCycle = versionInsideCycle || MonitorCycleUnfinished();
        // What its Close does once the access code has been typed into the revealed box.
        gOpenAdjustmentWindow();
        version->cmdClose_Click();
    });
    for (QTimer* t : {&answerVersion, &answerAdjustment}) t->start(1);
    ClearTranscript();
    {
        MonitorCycleScope unfinished;
        main.mnuCVersion->trigger();
        main.mnuCVersion->trigger();
        EXPECT_EQ(versions, 0) << "the version window opened inside the monitor cycle";
    }
    RunActionsAfterMonitorCycle();
    EXPECT_EQ(versions, 1);
    EXPECT_FALSE(versionInsideCycle);
    // The adjustment is a run: its end is confirmed by one status question.
    EXPECT_EQ(sentWhileOpen, (std::vector<std::string>{"STA200", "ADJ1,7", "STA20"}));
    EXPECT_EQ(CommandsOf(kFirst), sentWhileOpen) << "a command went out after its window had closed";
    gOpenAdjustmentWindow = nullptr;
}
