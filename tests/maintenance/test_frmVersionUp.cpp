// The version-up wizard against one simulated instrument in version-up mode: the image size of
// its family, the file checks, the program write and its outcomes, the read time-out around the
// final reply.
#include "maintenance/frmVersionUp.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "link/mdlUSBCommand.h"
#include "tests/maintenance/MaintenanceFixture.h"

namespace {

constexpr int kSerial = 5555555;

class VersionUp : public mainttest::MaintenanceTest {
protected:
    // beforeLoad runs once the instrument is connected, before the wizard asks it anything.
    void Open(int model, const std::function<void()>& beforeLoad = {}) {
        kmsim::MeterConfig c = mainttest::Quick(kSerial, model);
        c.versionup = true;
        Connect({c}, kConnectVersionUpOne);
        if (beforeLoad) beforeLoad();
        files_ = std::filesystem::temp_directory_path() / ("km-vup-" + std::to_string(::getpid()));
        std::filesystem::create_directories(files_);
        window = std::make_unique<frmVersionUp>();
        window->askFamily();
        dialogs.shown.clear();
        ClearTranscript();
    }
    void TearDown() override {
        window.reset();
        std::filesystem::remove_all(files_);
        mainttest::MaintenanceTest::TearDown();
    }
    std::string File(const std::string& name, size_t size, char fill = 'P') {
        const auto path = files_ / name;
        std::ofstream(path, std::ios::binary) << std::string(size, fill);
        return path.string();
    }
    std::string Caption() { return window->cmdNext->text().toStdString(); }
    std::string L1() { return window->Label1->text().toStdString(); }
    std::string L2() { return window->Label2->text().toStdString(); }
    // Next, then the file step with this file.
    void ChooseFile(const std::string& path) {
        if (Caption() == GetText(393)) window->cmdNext_Click();
        dialogs.queueFile(path);
        window->cmdNext_Click();
    }
    std::unique_ptr<frmVersionUp> window;
    std::filesystem::path files_;
};

}  // namespace

TEST_F(VersionUp, EachFamilyWritesItsOwnImageSize) {
    struct Case {
        const char* name;
        int model;
        size_t size;
        const char* pwe;
    };
    const Case cases[] = {
        {"KM-5534 answers MET with ERR", 0, 131072, "PWE0000002048,"},
        {"KM-5568 answers MET with its code", 2, 393216, "PWE0000006144,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.model);
        EXPECT_EQ(window->imageSize(), static_cast<int32_t>(c.size));
        EXPECT_EQ(Caption(), GetText(393));
        window->cmdNext_Click();
        EXPECT_EQ(L1(), GetText(396));
        EXPECT_TRUE(window->Label2->isHidden());
        ChooseFile(File("new.prg", c.size, 'Q'));
        EXPECT_EQ(Caption(), GetText(400));
        EXPECT_EQ(L1(), GetText(358));
        EXPECT_EQ(L2(), GetText(399));
        EXPECT_FALSE(window->Label2->isHidden());
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].state.title, GetText(531));
        EXPECT_EQ(dialogs.shown[0].state.filter, GetText(535) + GetText(533));

        int32_t timeoutAtFinalRead = 0;
        pump.hook = [&] {
            if (L2() == "READ_A...") timeoutAtFinalRead = Km5534GetReadTimeout();
        };
        window->cmdNext_Click();
        pump.hook = nullptr;
        // The final "END" is confirmed by the model question, which no "END" answers.
        EXPECT_EQ(CommandsOf(kSerial), (std::vector<std::string>{std::string(c.pwe) + "1", std::string(c.pwe) + "2",
                                                                 std::string(c.pwe) + "3", "MET"}));
        const kmsim::MeterState st = server().Snapshot(handle(0));
        EXPECT_EQ(st.firmware_writes, 1);
        EXPECT_EQ(st.firmware, std::vector<uint8_t>(c.size, 'Q'));
        EXPECT_EQ(timeoutAtFinalRead, 40);
        EXPECT_EQ(Km5534GetReadTimeout(), 7);
        EXPECT_EQ(L1(), GetText(368));
        EXPECT_EQ(L2(), GetText(369));
        EXPECT_FALSE(window->cmdNext->isEnabled());
        EXPECT_EQ(window->cmdCancel->text().toStdString(), GetText(808));
        TearDown();
        SetUp();
    }
}

TEST_F(VersionUp, AWrongFileNeverReachesTheInstrument) {
    struct Case {
        const char* name;
        std::string file;
        size_t size;
    };
    const Case cases[] = {
        {"mixed-case extension", "a.Prg", 131072},
        {"one byte short", "b.prg", 131071},
        {"a KM-5568 image", "c.prg", 393216},
    };
    Open(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.shown.clear();
        ChooseFile(File(c.file, c.size));
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, GetText(357));
        EXPECT_EQ(box.shown[0].title, GetText(398));
        EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Information);
        EXPECT_EQ(Caption(), GetText(397));
    }
    // A typed name that does not exist.
    box.shown.clear();
    ChooseFile((files_ / "none.prg").string());
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, GetText(184));
    EXPECT_EQ(box.shown[0].title, GetText(183));
    // Cancelled: nothing changes.
    window->cmdNext_Click();
    EXPECT_EQ(Caption(), GetText(397));
    EXPECT_TRUE(CommandsOf(kSerial).empty());
}

TEST_F(VersionUp, RejectedPartCanBeRunAgainFromPartOne) {
    Open(0);
    ChooseFile(File("a.prg", 131072));
    Fault(0, "PWE", kmsim::FaultKind::kErr, 20);
    window->cmdNext_Click();
    EXPECT_EQ(L1(), GetText(361));
    EXPECT_EQ(L2(), GetText(362));
    EXPECT_TRUE(window->cmdNext->isEnabled());
    EXPECT_EQ(Caption(), GetText(400));
    EXPECT_EQ(Km5534GetReadTimeout(), 1);  // never raised: no image went out
    ClearTranscript();
    window->cmdNext_Click();
    EXPECT_EQ(CommandsOf(kSerial).front(), "PWE0000002048,1");
    EXPECT_EQ(L1(), GetText(368));
}

TEST_F(VersionUp, FailuresAfterTheImageLeaveOnlyCancel) {
    struct Case {
        const char* name;
        kmsim::FaultKind kind;
        int l1;
    };
    const Case cases[] = {
        {"no reply after the image", kmsim::FaultKind::kNoReply, 365},
        {"reply other than END", kmsim::FaultKind::kErr, 370},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(0);
        ChooseFile(File("a.prg", 131072));
        Fault(0, "IMG", c.kind, 30);
        window->show();
        bool stillOpen = false;
        pump.hook = [&] {
            if (L2() != "READ_A...") return;
            // A close request while the write runs is not taken.
            window->cmdCancel_Click();
            window->close();
            stillOpen = window->isVisible();
            // The wait for a reply that never comes takes the tests' time-out, not the 40 s.
            Km5534SetReadTimeout(1);
        };
        window->cmdNext_Click();
        pump.hook = nullptr;
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(L1(), GetText(c.l1));
        EXPECT_EQ(L2(), GetText(366));
        EXPECT_EQ(window->Label6->text().toStdString(), GetText(367));
        EXPECT_FALSE(window->cmdNext->isEnabled());
        EXPECT_EQ(window->cmdCancel->text().toStdString(), GetText(165));
        window->cmdCancel_Click();
        EXPECT_FALSE(window->isVisible());
        TearDown();
        SetUp();
    }
}

// The END of one part sent twice, 20 or 200 ms apart, then the image refused: the late copy reads as
// the image's answer. The wizard must not say the upgrade finished properly, in either edition and
// for either family: the question after the final answer finds the refusal in its way (or a part's
// answer is found in doubt before the image goes out, and the write can be run again).
TEST_F(VersionUp, AnImageRefusedBehindACopiedPartAnswerIsNotReportedAsUpgraded) {
    for (const int langOffset : {0, 5000}) {
        for (const int model : {0, 2}) {
            for (int part = 1; part <= 3; ++part) {
                for (const int copyMs : {20, 200}) {
                    SCOPED_TRACE((langOffset == 0 ? std::string("Japanese, model ") : std::string("English, model ")) +
                                 std::to_string(model) + ", part " + std::to_string(part) + " answered twice " +
                                 std::to_string(copyMs) + " ms apart");
                    gLangOffset = langOffset;
                    Open(model);
                    ChooseFile(File("a.prg", model == 0 ? 131072 : 393216));
                    if (part > 1) Fault(0, "PWE", kmsim::FaultKind::kLate, 0, part - 1);
                    Fault(0, "PWE", kmsim::FaultKind::kTwice, copyMs);
                    Fault(0, "IMG", kmsim::FaultKind::kErr, 20);
                    window->cmdNext_Click();
                    EXPECT_NE(L1(), GetText(368)) << "a refused image was reported as an upgrade";
                    EXPECT_NE(window->cmdCancel->text().toStdString(), GetText(808));
                    EXPECT_TRUE(L1() == GetText(370) || L1() == GetText(361)) << L1();
                    TearDown();
                    SetUp();
                }
            }
        }
    }
}

// The END of the first part sent twice, 20 or 200 ms apart: the second part reads the copy and its
// own answer comes after it. The instrument is never left waiting for an image that does not come:
// either the image goes out, or the part after which the instrument takes every byte as its image
// is never sent, and "Run" writes the image at the next press. Both editions, both families.
TEST_F(VersionUp, ACopiedPartAnswerNeverLeavesTheInstrumentAwaitingTheImage) {
    for (const int langOffset : {0, 5000}) {
        for (const int model : {0, 2}) {
            for (const int copyMs : {20, 200}) {
                SCOPED_TRACE(std::string(langOffset == 0 ? "Japanese" : "English") + ", model " +
                             std::to_string(model) + ", part 1 answered twice " + std::to_string(copyMs) +
                             " ms apart");
                gLangOffset = langOffset;
                Open(model);
                const size_t size = model == 0 ? 131072 : 393216;
                ChooseFile(File("a.prg", size, 'N'));
                Fault(0, "PWE", kmsim::FaultKind::kTwice, copyMs);
                window->cmdNext_Click();
                if (server().Snapshot(handle(0)).firmware_writes == 0) {
                    const auto sent = CommandsOf(kSerial);
                    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                            [](const std::string& s) { return s.ends_with(",3"); }),
                              0)
                        << "part 3 went out, the image did not";
                    EXPECT_EQ(L1(), GetText(361));
                    EXPECT_EQ(L2(), GetText(362));
                    ASSERT_TRUE(window->cmdNext->isEnabled());
                    Km5534SetReadTimeout(1);
                    window->cmdNext_Click();
                    EXPECT_EQ(L1(), GetText(368));
                }
                const kmsim::MeterState st = server().Snapshot(handle(0));
                EXPECT_EQ(st.firmware_writes, 1);
                EXPECT_TRUE(st.firmware == std::vector<uint8_t>(size, 'N'))
                    << "the image received is not the file's";
                EXPECT_TRUE(box.shown.empty());
                TearDown();
                SetUp();
            }
        }
    }
}

TEST_F(VersionUp, AnInstrumentThatDoesNotAnswerMetIsGivenTheSmallImage) {
    Open(2, [this] { Fault(0, "MET", kmsim::FaultKind::kNoReply, -1, -1); });
    EXPECT_EQ(window->updateMeterType, 0);
    EXPECT_EQ(window->imageSize(), 131072);
    ChooseFile(File("a.prg", 131072));
    EXPECT_EQ(Caption(), GetText(400));
    window->cmdNext_Click();
    // The parts announce 2048 packets of 64 bytes (this KM-5568 then refuses them: not its size),
    // after the link left out of step by the unanswered MET is back in step.
    const auto sent = CommandsOf(kSerial);
    const auto firstPart =
        std::find_if(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("PWE"); });
    ASSERT_NE(firstPart, sent.end());
    EXPECT_EQ(*firstPart, "PWE0000002048,1");
    EXPECT_EQ(std::vector<std::string>(sent.begin(), firstPart), std::vector<std::string>{"LST1"});
}

TEST_F(VersionUp, ImageSendErrorLeavesRunAvailable) {
    Open(0);
    ChooseFile(File("a.prg", 131072));
    // The first two parts go through; after the third the instrument takes no more data.
    Fault(0, "PWE", kmsim::FaultKind::kLate, 0, 2);
    Fault(0, "PWE", kmsim::FaultKind::kWriteFail);
    window->cmdNext_Click();
    EXPECT_EQ(CommandsOf(kSerial).size(), 3u);
    EXPECT_EQ(L1(), GetText(363));
    EXPECT_EQ(L2(), GetText(362));
    EXPECT_TRUE(window->cmdNext->isEnabled());
    EXPECT_EQ(Caption(), GetText(400));
    EXPECT_EQ(window->cmdCancel->text().toStdString(), GetText(165));
    EXPECT_EQ(server().Snapshot(handle(0)).firmware_writes, 0);
}

namespace {

// A request the user makes while the write blocks the window: the window system queues it, and it
// is handled when the program next looks at its events.
using Request = std::function<void(QWidget& window, QPushButton& cancel)>;

const std::pair<const char*, Request> kQueuedRequests[] = {
    {"the close box", [](QWidget& w, QPushButton&) { QCoreApplication::postEvent(&w, new QCloseEvent); }},
    {"Escape",
     [](QWidget& w, QPushButton&) {
         QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
     }},
    {"a click on Cancel", [](QWidget&, QPushButton& cancel) { mainttest::PostClick(cancel); }},
};

}  // namespace

// The outcome texts are the only report of what the write did to the instrument: nothing the user
// did while it ran closes the wizard once it is over.
TEST_F(VersionUp, RequestsQueuedDuringTheWriteDoNotCloseTheWizard) {
    for (const auto& [name, request] : kQueuedRequests) {
        SCOPED_TRACE(name);
        Open(0);
        ChooseFile(File("a.prg", 131072));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        bool cancelWhileWriting = true;
        pump.hook = [&] {
            if (L2() != "READ_A...") return;
            cancelWhileWriting = window->cmdCancel->isEnabled();
            request(*window, *window->cmdCancel);
        };
        QTest::mouseClick(window->cmdNext, Qt::LeftButton);
        pump.hook = nullptr;
        QTest::qWait(20);
        EXPECT_FALSE(cancelWhileWriting);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(L1(), GetText(368));
        EXPECT_EQ(L2(), GetText(369));
        EXPECT_EQ(window->cmdCancel->text().toStdString(), GetText(808));
        // Closing is the user's to do now.
        QTest::mouseClick(window->cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        TearDown();
        SetUp();
    }
}

namespace {

// What the wizard showed at the moment the instrument took a command.
struct Seen {
    bool window = false;  // the wizard existed and was on screen
    bool busyPointer = false;
    bool stepEnabled = true;
    std::string label1, label2;
};

}  // namespace

// A late answer to the family question (the first MET is answered past the read time-out, the
// link is brought back in step, MET is asked again) keeps the wizard on screen all along: shown
// before it asks, with the busy pointer, its step button disabled and its lines saying it waits for
// the instrument; afterwards the wizard's own lines come back and the family is the instrument's.
TEST_F(VersionUp, TheWizardIsOnScreenAndBusyWhileItAsksALateInstrument) {
    kmsim::MeterConfig c = mainttest::Quick(kSerial, 2);
    c.versionup = true;
    Connect({c}, kConnectVersionUpOne);
    Fault(0, "MET", kmsim::FaultKind::kLate, 1500);
    std::mutex lock;
    std::map<std::string, Seen> seen;  // by the command taken, the first time
    OnLogLine([&](const std::string& line) {
        const size_t rx = line.find(" RX ");
        if (rx == std::string::npos) return;
        const std::string command = line.substr(rx + 4);
        // The program waits on the instrument here: what the wizard shows stands still.
        Seen now;
        if (frmVersionUp* w = window.get()) {
            now.window = w->isVisible();
            now.busyPointer = QApplication::overrideCursor() &&
                              QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            now.stepEnabled = w->cmdNext->isEnabled();
            now.label1 = w->Label1->text().toStdString();
            now.label2 = w->Label2->text().toStdString();
        }
        std::lock_guard hold(lock);
        seen.emplace(command, now);
    });
    window = std::make_unique<frmVersionUp>();
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->cmdNext->isEnabled() && !seen.empty(); }, 20000));
    OnLogLine(nullptr);
    // The first question, the request that brings the link back, the question asked again.
    EXPECT_EQ(CommandsOf(kSerial), (std::vector<std::string>{"MET", "LST1", "MET"}));
    for (const char* command : {"MET", "LST1"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(seen.count(command), 1u);
        const Seen& s = seen[command];
        EXPECT_TRUE(s.window);
        EXPECT_TRUE(s.busyPointer);
        EXPECT_FALSE(s.stepEnabled);
        EXPECT_EQ(s.label1, WaitingForInstrumentText());
        EXPECT_EQ(s.label2, "");
    }
    EXPECT_EQ(window->updateMeterType, 2);
    EXPECT_EQ(L1(), GetText(395));
    EXPECT_EQ(L2(), GetText(394));
    EXPECT_TRUE(window->cmdCancel->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A part answered past the read time-out leaves the link out of step; the next Run first brings
// it back, and while it waits for the instrument the labels say so instead of "being transmitted";
// the write then runs with its own lines.
TEST_F(VersionUp, LabelsSayTheWizardWaitsWhileTheLinkIsBroughtBack) {
    Open(0);
    ChooseFile(File("a.prg", 131072));
    Fault(0, "PWE", kmsim::FaultKind::kLate, 1500);
    window->cmdNext_Click();
    EXPECT_EQ(L1(), GetText(361));
    ASSERT_TRUE(window->cmdNext->isEnabled());

    ClearTranscript();
    std::mutex lock;
    std::map<std::string, Seen> seen;
    OnLogLine([&](const std::string& line) {
        const size_t rx = line.find(" RX ");
        if (rx == std::string::npos) return;
        Seen now;
        now.label1 = window->Label1->text().toStdString();
        now.label2 = window->Label2->text().toStdString();
        std::lock_guard hold(lock);
        seen.emplace(line.substr(rx + 4), now);
    });
    window->cmdNext_Click();
    OnLogLine(nullptr);
    const auto sent = CommandsOf(kSerial);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "MET");  // what a version-up instrument answers
    ASSERT_EQ(seen.count("MET"), 1u);
    EXPECT_EQ(seen["MET"].label1, WaitingForInstrumentText());
    EXPECT_EQ(seen["MET"].label2, "");
    ASSERT_EQ(seen.count("PWE0000002048,1"), 1u);
    EXPECT_EQ(seen["PWE0000002048,1"].label1, GetText(360));
    EXPECT_EQ(seen["PWE0000002048,1"].label2, "PWE...1/2/3");
    EXPECT_EQ(L1(), GetText(368));
}
