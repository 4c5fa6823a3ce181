// The version window's hidden entrance, played as sequences of user actions over several openings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/AccessCode.h"
#include "core/frmVersion.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"

namespace {

// The Japanese edition (gLangOffset 0) checks the code in KM5568.access and the English one (5000)
// the code in KM5568Eng.access, as SetUp writes them; each edition's code is refused under the
// other.
const std::string kCodeJapanese = "試験Q";
const std::string kCodeEnglish = "TestingCodE";

// Each test works in a folder of its own, named from the random seed and the test name, holding
// both access files written by SetUp; gOpenAdjustmentWindow is replaced by a hook that only counts
// calls, so no real adjustment window appears.
class VersionEntrance : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("km_access_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        WriteCode("KM5568.access", kCodeJapanese);
        WriteCode("KM5568Eng.access", kCodeEnglish);
        gAccessCodeFolder = folder_.string();
        gHiddenClickCount = 0;
        savedOffset_ = gLangOffset;
        // The hook records how often it ran and whether the version window was still shown at that
        // moment.
        gOpenAdjustmentWindow = [this] {
            ++opened;
            // The version window stays open beneath the adjustment window.
            openWhileVersionVisible = form && form->isVisible();
        };
    }
    void TearDown() override {
        form.reset();
        gOpenAdjustmentWindow = nullptr;
        gAccessCodeFolder.clear();
        gHiddenClickCount = 0;
        gLangOffset = savedOffset_;
        std::filesystem::remove_all(folder_);
    }

    // Few iterations: the tests compare codes many times.
    void WriteCode(const std::string& name, const std::string& code) {
        std::string error;
        ASSERT_TRUE(accesscode::WriteFile((folder_ / name).string(), code, error, 1000)) << error;
    }

    // Steps, blank-separated: O open a new window, A Shift+Ctrl mouse down on the picture,
    // S Shift-only mouse down, D double-click, T<text> type into the text box, C click Close,
    // ?1 ?2 ?3 expect that picture shown, ?T / ?t expect the text box shown / hidden.
    void play(const std::string& steps) {
        // Each blank-separated token is one step, so typed text cannot contain a blank and a bare
        // T empties the box; the trace names the step that failed.
        std::istringstream in(steps);
        std::string s;
        while (in >> s) {
            SCOPED_TRACE("step " + s);
            if (s == "O") {
                form = std::make_unique<frmVersion>();
                form->show();
            } else if (s == "A") {
                // A and S differ only in the third argument, 3 for Shift with Ctrl and 1 for Shift
                // alone.
                form->imgOn_MouseDown(1, 1, 3, 5, 5);
            } else if (s == "S") {
                form->imgOn_MouseDown(1, 1, 1, 5, 5);
            } else if (s == "D") {
                // The double-click goes to whichever of the three pictures is shown, so a step
                // sequence need not know which one the earlier steps revealed.
                for (int i = 1; i <= 3; ++i)
                    if (!form->imgOn[i]->isHidden()) form->imgOn_DblClick(i);
            } else if (s[0] == 'T') {
                form->Text1->setText(QString::fromStdString(s.substr(1)));
            } else if (s == "C") {
                form->cmdClose->click();
                EXPECT_FALSE(form->isVisible());
            } else if (s == "?T" || s == "?t") {
                EXPECT_EQ(!form->Text1->isHidden(), s == "?T");
            } else if (s[0] == '?') {
                // The digit after ? picks the one picture expected shown: ?2 expects imgOn[2]
                // shown and imgOn[1] and imgOn[3] hidden.
                const int shown = s[1] - '0';
                for (int i = 1; i <= 3; ++i) EXPECT_EQ(!form->imgOn[i]->isHidden(), i == shown) << "picture " << i;
            } else {
                FAIL() << "unknown step";
            }
        }
    }

    // Each O step replaces form, destroying the window of the previous opening.
    std::unique_ptr<frmVersion> form;
    int opened = 0;
    bool openWhileVersionVisible = false;

private:
    std::filesystem::path folder_;
    int32_t savedOffset_ = 0;
};

}  // namespace

// count is gHiddenClickCount afterwards: closing an armed window adds one, an unarmed close starts
// it over, and the double-click reveals the box only when the count is 1; at 0 it shows picture 2,
// at 1 picture 3 and the box, at 2 picture 1 without the box, as the cases trace.
TEST_F(VersionEntrance, ClickSequences) {
    const std::string ja = "T" + kCodeJapanese, en = "T" + kCodeEnglish;
    struct Case {
        const char* name;
        int32_t langOffset;
        std::string steps;
        int opened;
        int32_t count;
    } cases[] = {
        {"the whole entrance, Japanese", 0, "O ?1 A D ?2 ?t C O ?1 A D ?3 ?T " + ja + " C", 1, 2},
        {"the whole entrance, English", 5000, "O A D C O A D ?T " + en + " C", 1, 2},
        {"a plain double-click changes nothing", 0, "O D ?1 ?t C", 0, 0},
        {"Shift alone does not arm", 0, "O S D ?1 C", 0, 0},
        {"arming without a double-click still counts", 0, "O A C O A D ?3 ?T " + ja + " C", 1, 2},
        {"an unarmed close starts over", 0, "O A D C O C O A D ?2 ?t C O A D ?T", 0, 1},
        {"a wrong code closes with the count at 2", 0, "O A D C O A D Twrong C", 0, 2},
        {"after a wrong code nothing is revealed", 0, "O A D C O A D Twrong C O A D ?1 ?t C", 0, 3},
        {"the other edition's code does not open", 0, "O A D C O A D " + en + " C", 0, 2},
        {"the code must match in case", 5000, "O A D C O A D TtestingCodE C", 0, 2},
        {"the right code without a revealed box does nothing", 0, "O A " + ja + " C", 0, 1},
        {"armed twice without a double-click, then the box stays hidden", 0, "O A C O A C O A D ?1 ?t", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one test, so the state the fixture set up is reset by hand before each
        // one.
        gHiddenClickCount = 0;
        gLangOffset = c.langOffset;
        opened = 0;
        play(c.steps);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(gHiddenClickCount, c.count);
        // openWhileVersionVisible is only set by the hook, so it is checked only for cases where
        // the hook ran.
        if (c.opened) {
            EXPECT_TRUE(openWhileVersionVisible);
        }
    }
}

TEST_F(VersionEntrance, AfterTheAdjustmentWindowTheBoxIsHiddenAndTheGestureDisarmed) {
    // The right code is left in the box and the Close handler is called directly, after which the
    // box is hidden again.
    play("O A D C O A D T" + kCodeJapanese);
    form->cmdClose_Click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(form->Text1->isHidden());
}

// Each case removes the current edition's file or overwrites it with plain text; IsAccessCode
// refuses the typed text every time, and although the gesture still reveals the box, typing that
// text and closing opens nothing.
TEST_F(VersionEntrance, MissingOrEmptyAccessSettingKeepsTheEntranceClosed) {
    struct Case {
        const char* name;
        bool remove;
        const char* typed;
    } cases[] = {
        {"missing file, empty box", true, ""},
        {"missing file, old code", true, "試験Q"},
        {"empty file, empty box", false, ""},
        {"a code kept in plain text, typed", false, "試験Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = std::filesystem::path(gAccessCodeFolder) / "KM5568.access";
        if (c.remove)
            std::filesystem::remove(file);
        else
            std::ofstream(file, std::ios::trunc) << (c.typed[0] ? std::string(c.typed) + "\n" : "");
        EXPECT_FALSE(IsAccessCode(c.typed));
        gHiddenClickCount = 0;
        gLangOffset = 0;
        opened = 0;
        play("O A D C O A D ?T");
        form->Text1->setText(QString::fromUtf8(c.typed));
        form->cmdClose_Click();
        EXPECT_EQ(opened, 0);
    }
}

// Without the hook the right code still takes the count to 2 and the window closes; there is
// simply nothing to call.
TEST_F(VersionEntrance, WithoutAnAdjustmentWindowTheRightCodeOpensNothingAndCloses) {
    gOpenAdjustmentWindow = nullptr;
    play("O A D C O A D T" + kCodeJapanese + " C");
    EXPECT_EQ(gHiddenClickCount, 2);
}

// The title and the button follow the edition through texts 385 and 102; the three labels, the
// masked box and the size are the same in both editions.
TEST_F(VersionEntrance, CaptionsFollowTheEdition) {
    for (int32_t offset : {0, 5000}) {
        SCOPED_TRACE(offset);
        gLangOffset = offset;
        frmVersion f;
        EXPECT_EQ(f.windowTitle().toStdString(), GetText(385));
        EXPECT_EQ(f.cmdClose->text().toStdString(), GetText(102));
        EXPECT_EQ(f.Label1->text(), "KM-9190  - KM-5568 CONTROLLER -");
        EXPECT_EQ(f.Label2->text(), "Version 1.0F");
        EXPECT_EQ(f.Label3->text(), "2012.11.14");
        EXPECT_EQ(f.Text1->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f.size(), QSize(401, 150));
    }
}

// The whole entrance as the user goes through it, against the hashed setting: the gesture on the
// shown window, the code typed key by key into the masked box, Close clicked.
TEST_F(VersionEntrance, TypedCodeOpensTheAdjustmentWindowThroughTheHashedSetting) {
    gLangOffset = 5000;
    // The second string differs from the stored code only in the case of its last letter, so only
    // the first opens the adjustment window.
    for (const char* typed : {"TestingCodE", "TestingCode"}) {
        SCOPED_TRACE(typed);
        gHiddenClickCount = 0;
        opened = 0;
        for (int opening = 1; opening <= 2; ++opening) {
            form = std::make_unique<frmVersion>();
            form->show();
            // Real mouse and key events go through the shown window here, rather than calls to its
            // handlers as in play.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            QLabel* picture = form->imgOn[static_cast<size_t>(opening)];
            QTest::mousePress(picture, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
            QTest::mouseRelease(picture, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
            QTest::mouseDClick(picture, Qt::LeftButton);
            if (opening == 2) {
                ASSERT_TRUE(form->Text1->isVisible());
                form->Text1->setFocus();
                QTest::keyClicks(form->Text1, typed);
            }
            QTest::mouseClick(form->cmdClose, Qt::LeftButton);
            EXPECT_FALSE(form->isVisible());
        }
        EXPECT_EQ(opened, std::string(typed) == kCodeEnglish ? 1 : 0);
    }
}

// A setting someone else could have written would let them set a code of their own: it is refused,
// the entrance offers no box, and the window says why in its own language. The user's own file that
// only they can write still opens the entrance.
TEST_F(VersionEntrance, AnAccessFileOthersCouldWriteIsRefusedWithTheReasonShown) {
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;
        int32_t langOffset;
        const char* reason;  // a part of the text shown; nullptr: no reason, the entrance opens
    } cases[] = {
        {"the owner's own 0600 file", 0600, false, 5000, nullptr},
        {"readable by all, writable by the owner", 0644, false, 0, nullptr},
        {"writable by everyone", 0666, false, 5000, "other users can write it"},
        {"writable by the group", 0620, false, 0, "他のユーザーも書き込めます"},
        {"owned by another user", 0600, true, 5000, "it belongs to another user"},
        {"owned by another user, Japanese", 0600, true, 0, "他のユーザーのファイルです"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && geteuid() != 0) continue;  // only root can give a file away
        gLangOffset = c.langOffset;
        gHiddenClickCount = 0;
        opened = 0;
        // AccessCodeFile gives the current edition's file, which is rewritten with that edition's
        // code before its mode and owner are set.
        const std::filesystem::path file = AccessCodeFile();
        WriteCode(file.filename().string(), c.langOffset == 0 ? kCodeJapanese : kCodeEnglish);
        // 0644 lets others read but not write and is accepted; 0620 and 0666 give write access to
        // the group or to everyone and are refused.
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        if (c.otherOwner) ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        for (int opening = 1; opening <= 2; ++opening) {
            form = std::make_unique<frmVersion>();
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
            QLabel* picture = form->imgOn[static_cast<size_t>(opening)];
            QTest::mouseClick(picture, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
            QTest::mouseDClick(picture, Qt::LeftButton);
            if (opening == 2) {
                // A refused file shows the reason label in place of the box.
                EXPECT_EQ(form->lblAccessProblem->isVisible(), c.reason != nullptr);
                EXPECT_EQ(form->Text1->isVisible(), c.reason == nullptr);
                if (c.reason)
                    EXPECT_TRUE(form->lblAccessProblem->text().contains(QString::fromUtf8(c.reason)));
                // Even typed into the box by other means, the code of a refused file opens nothing.
                form->Text1->show();
                form->Text1->setText(
                    QString::fromStdString(c.langOffset == 0 ? kCodeJapanese : kCodeEnglish));
            }
            QTest::mouseClick(form->cmdClose, Qt::LeftButton);
        }
        // AccessCodeFileProblem stays non-empty after the window has closed, exactly in the
        // refused cases.
        EXPECT_EQ(opened, c.reason ? 0 : 1);
        EXPECT_EQ(AccessCodeFileProblem().empty(), c.reason == nullptr);
    }
}

// The check is slow on purpose: the pointer is the hourglass while it runs and is given back after.
TEST_F(VersionEntrance, ThePointerIsBusyWhileTheCodeIsChecked) {
    std::string error;
    const std::filesystem::path file = AccessCodeFile();
    // kMaxIterations makes the check take long enough for the watcher thread to see the wait
    // cursor.
    ASSERT_TRUE(accesscode::WriteFile(file.string(), kCodeJapanese, error, accesscode::kMaxIterations))
        << error;
    play("O A D C O A D ?T T" + kCodeJapanese);
    std::atomic<bool> clicked{false};
    std::atomic<bool> sawBusy{false};
    // The UI thread is held by the check; the pointer is looked at from beside it.
    std::thread watcher([&] {
        // The loop spins until it sees the wait cursor or the click has returned.
        while (!clicked && !sawBusy) {
            const QCursor* c = QGuiApplication::overrideCursor();
            if (c && c->shape() == Qt::WaitCursor) sawBusy = true;
        }
    });
    QTest::mouseClick(form->cmdClose, Qt::LeftButton);
    // Setting clicked after the click returns ends the watcher even if it never saw the wait
    // cursor, so join cannot hang.
    clicked = true;
    watcher.join();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(sawBusy);
    // No override cursor is left once the check is done.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
