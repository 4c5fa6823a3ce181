// The file and series name editor on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "datafiles/frmSetFileSer.h"
#include "platform/testing/Doubles.h"
#include "tests/support/WhenModal.h"

namespace {

using platform::testing::ScriptedMessageBox;

using qttest::WhenModal;

// One row handed to the editor: a file name with its ".DAT" extension and its series text, a
// comma-separated list of channel names.
struct Row {
    std::string name, series;
};

// An editor over the given rows, activated as when it is first shown.
class Editor : public ::testing::Test {
protected:
    // Saves the text offset so TearDown can restore it. Tests then run with offset 5000, which the
    // screenshot test files under "en", unless they set an offset of their own.
    void SetUp() override {
        savedOffset_ = gLangOffset;
        gLangOffset = 5000;
    }
    void TearDown() override { gLangOffset = savedOffset_; }
    // Each call replaces the earlier editor, so one test can open several in turn. Rows go in
    // before Form_Activate, which stands in for the first showing: the enabled state of
    // cmdSAutoSet checked right after Open depends on the rows already being there.
    void Open(const std::vector<Row>& rows) {
        editor_ = std::make_unique<frmSetFileSer>();
        for (const Row& r : rows) editor_->addRow(r.name, r.series);
        editor_->Form_Activate();
    }
    // Editor rows are numbered from 1, so the loop runs from 1 through rowCount inclusive.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int32_t k = 1; k <= editor_->rowCount(); ++k) names.push_back(editor_->rowName(k));
        return names;
    }
    std::vector<std::string> Series() const {
        std::vector<std::string> series;
        for (int32_t k = 1; k <= editor_->rowCount(); ++k) series.push_back(editor_->rowSeries(k));
        return series;
    }
    std::unique_ptr<frmSetFileSer> editor_;
    int32_t savedOffset_ = 0;
};

// Clicking row 2 fills the name box without the extension ("REC001") and the series box with the
// row's series. Typed text changes the row only on Enter (key 13), and ".DAT" is added back. Row 1
// must stay "A.DAT" after both steps.
TEST_F(Editor, NameOfOneRowTakesEffectOnEnterUnlessForbidden) {
    Open({{"A.DAT", "x"}, {"REC001.DAT", "CH1,CH2"}});
    editor_->lvwFileName_ItemClick(2);
    EXPECT_EQ(editor_->txtFileName->text().toStdString(), "REC001");
    EXPECT_EQ(editor_->txtSerName->text().toStdString(), "CH1,CH2");
    struct Step {
        const char* typed;
        int key;
        const char* expected;
    };
    const Step steps[] = {
        {"TEST", 'T', "REC001.DAT"},  // a key other than Enter changes nothing yet
        {"TEST", 13, "TEST.DAT"},
    };
    // The scripted box records every message box shown while it lives, so an empty record proves
    // that neither step was refused.
    ScriptedMessageBox boxes;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        editor_->txtFileName->setText(s.typed);
        editor_->txtFileName_KeyPress(s.key);
        EXPECT_EQ(editor_->rowName(2), s.expected);
        EXPECT_EQ(editor_->rowName(1), "A.DAT");
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// Uses real Qt key events instead of calling the KeyPress handlers directly. Return in either box
// applies the text, and the window must still be visible afterwards.
TEST_F(Editor, EnterInTheBoxesAppliesWithoutClosingTheWindow) {
    Open({{"REC001.DAT", "CH1"}});
    editor_->show();
    editor_->txtFileName->setText("REC001");
    editor_->txtFileName->setFocus();
    // keyClicks appends "X" to the "REC001" already in the box, so the applied name is
    // "REC001X.DAT".
    QTest::keyClicks(editor_->txtFileName, "X");
    QTest::keyClick(editor_->txtFileName, Qt::Key_Return);
    editor_->txtSerName->setText("S1");
    QTest::keyClick(editor_->txtSerName, Qt::Key_Return);
    EXPECT_TRUE(editor_->isVisible());
    EXPECT_EQ(editor_->rowName(1), "REC001X.DAT");
    EXPECT_EQ(editor_->rowSeries(1), "S1");
}

// Key presses carrying the characters of text, as a keyboard layout that has them sends them.
void TypeText(QWidget* box, const QString& text) {
    // Each character is sent as the event text with Qt::Key_unknown. This lets characters that
    // have no key code, such as "€" or full-width letters, reach the line edit exactly as typed.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Every name and series the binary save would refuse is refused when Enter is pressed, before any
// transfer, with a box that says why (both editions); the row keeps its name and the box keeps the
// typed text for correction.
TEST_F(Editor, NamesAndSeriesTheSaveWouldRefuseAreRefusedOnEnterSayingWhy) {
    // 300 characters run past the 251 the refusal detail " 251" names.
    const std::string tooLong(300, 'a');
    struct Step {
        std::string typed;
        std::string expected;  // the row's name afterwards
        int32_t text;          // the refusal's text id; 0: taken without a box
        std::string detail;    // named after the text
    };
    // The steps run in order on row 1, and each leaves the name for the next. "RUN€" is refused,
    // so REC001.DAT stays. "ＲＵＮ" is taken, so every refusal after it leaves "ＲＵＮ.DAT", until plain
    // "RUN" is taken. The expected box text is the typed text and CRLF (left out when nothing was
    // typed), then the text of the id and its detail.
    const std::vector<Step> steps = {
        {"RUN€", "REC001.DAT", 831, " €"}, {"ＲＵＮ", "ＲＵＮ.DAT", 0, ""}, {"é", "ＲＵＮ.DAT", 831, " é"},
        {tooLong, "ＲＵＮ.DAT", 832, " 251"}, {"A:B", "ＲＵＮ.DAT", 830, ""},   {"", "ＲＵＮ.DAT", 833, ""},
        {"RUN", "RUN.DAT", 0, ""},
    };
    // Runs both editions. The editor is opened anew on each pass and reset at its end, so every
    // text comes from the offset just set.
    for (int32_t offset : {0, 5000}) {
        gLangOffset = offset;
        Open({{"REC001.DAT", "CH1,CH2,CH3,CH4"}, {"REC002.DAT", "CH1,CH2,CH3,CH4"}});
        editor_->show();
        // Waits until the window is exposed, so the typed key events reach a shown, focused line
        // edit.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
        for (const Step& s : steps) {
            SCOPED_TRACE(s.typed.substr(0, 12) + " " + std::to_string(offset));
            ScriptedMessageBox boxes;
            editor_->txtFileName->clear();
            editor_->txtFileName->setFocus();
            TypeText(editor_->txtFileName, QString::fromStdString(s.typed));
            QTest::keyClick(editor_->txtFileName, Qt::Key_Return);
            EXPECT_EQ(editor_->rowName(1), s.expected);
            // The box keeps what was typed whether the name was refused or taken.
            EXPECT_EQ(editor_->txtFileName->text().toStdString(), s.typed);
            if (s.text == 0) {
                EXPECT_TRUE(boxes.shown.empty());
                continue;
            }
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, (s.typed.empty() ? "" : s.typed + "\r\n") + GetText(s.text) + s.detail);
            EXPECT_EQ(boxes.shown[0].title, GetText(183));
            EXPECT_EQ(boxes.shown[0].icon, platform::MsgIcon::Exclamation);
        }
        // A prefix is refused when a name it makes would be.
        for (const std::string& prefix : {std::string("€_"), std::string(250, 'p')}) {
            ScriptedMessageBox boxes;
            editor_->txtAutoFileName->clear();
            editor_->txtAutoFileName->setFocus();
            TypeText(editor_->txtAutoFileName, QString::fromStdString(prefix));
            QTest::mouseClick(editor_->cmdFAutoSet, Qt::LeftButton);
            // The names left by the steps above stay unchanged, so a refused prefix renames no
            // row.
            EXPECT_EQ(Names(), (std::vector<std::string>{"RUN.DAT", "REC002.DAT"}));
            EXPECT_EQ(boxes.shown.size(), 1u);
        }
        // A series the saved header cannot carry, in one row and for all rows.
        for (QLineEdit* box : {editor_->txtSerName, editor_->txtAutoSerName}) {
            ScriptedMessageBox boxes;
            box->clear();
            box->setFocus();
            TypeText(box, QString::fromUtf8("A€,B,C,D"));
            if (box == editor_->txtSerName) QTest::keyClick(box, Qt::Key_Return);
            else QTest::mouseClick(editor_->cmdSAutoSet, Qt::LeftButton);
            EXPECT_EQ(Series(), (std::vector<std::string>{"CH1,CH2,CH3,CH4", "CH1,CH2,CH3,CH4"}));
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, GetText(831) + " €");
            EXPECT_EQ(boxes.shown[0].title, GetText(541));
        }
        // Drops the editor so the next offset opens a fresh one.
        editor_.reset();
    }
}

// Row 1 is clicked again before each step. A series that is taken replaces the row's series; a
// refused one leaves the last taken value, so "w,x,y,z" survives both refusals. A wrong item count
// and a blank item are told apart by their messages. Row 2 must never change.
TEST_F(Editor, SeriesOfOneRowIsCheckedAgainstItsFirstCommaCount) {
    Open({{"A.DAT", "a,b,c,d"}, {"B.DAT", "p,q"}});
    struct Step {
        const char* typed;
        const char* expected;
        const char* message;  // "" for none
    };
    const Step steps[] = {
        {"w,x,y,z", "w,x,y,z", ""},
        {"a,b,c", "w,x,y,z", "Different number of series. (Specify series name by comma space.)"},
        {"a,,c,d", "w,x,y,z", "Invalid\u3000value"},
        {" 1 , 2,3 ,4", " 1 , 2,3 ,4", ""},  // taken as typed
        {"e,f,g,h", "e,f,g,h", ""},          // still compared with the three commas it opened with
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        ScriptedMessageBox boxes;
        editor_->lvwFileName_ItemClick(1);
        editor_->txtSerName->setText(s.typed);
        editor_->txtSerName_KeyPress(13);
        EXPECT_EQ(editor_->rowSeries(1), s.expected);
        EXPECT_EQ(editor_->txtSerName->text().toStdString(), s.typed) << "the box keeps the text for correction";
        if (*s.message) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, s.message);
            EXPECT_EQ(boxes.shown[0].title, "SERIES Error");
            EXPECT_EQ(boxes.shown[0].icon, platform::MsgIcon::Exclamation);
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
    EXPECT_EQ(editor_->rowSeries(2), "p,q");
}

// The common-series button is enabled only with more than one row and the same comma count in
// every row: one row, or rows of two and three items, leave it disabled.
TEST_F(Editor, CommonSeriesOnlyForRowsOfOneChannelCount) {
    struct Case {
        const char* label;
        std::vector<Row> rows;
        bool enabled;
    };
    const Case cases[] = {
        {"one row", {{"A.DAT", "a,b"}}, false},
        {"different counts", {{"A.DAT", "a,b"}, {"B.DAT", "a,b,c"}}, false},
        {"same counts", {{"A.DAT", "a,b"}, {"B.DAT", "c,d"}, {"C.DAT", "e,f"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Open(c.rows);
        EXPECT_EQ(editor_->cmdSAutoSet->isEnabled(), c.enabled);
    }
    // The editor now holds the last case, three rows of two items each. "x,," has two commas and
    // "x" none, against the rows' one, so both are refused and every series is kept. "L,R" is then
    // applied to all three rows.
    ScriptedMessageBox boxes;
    editor_->txtAutoSerName->setText("x,,");
    editor_->cmdSAutoSet_Click();
    editor_->txtAutoSerName->setText("x");
    editor_->cmdSAutoSet_Click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Different number of series. (Specify series name by comma space.)");
    EXPECT_EQ(boxes.shown[1].text, "Different number of series. (Specify series name by comma space.)");
    EXPECT_EQ(Series(), (std::vector<std::string>{"a,b", "c,d", "e,f"}));
    editor_->txtAutoSerName->setText("L,R");
    editor_->cmdSAutoSet_Click();
    EXPECT_EQ(Series(), (std::vector<std::string>{"L,R", "L,R", "L,R"}));
}

// The card reader's side: which rows reach the editor, and what comes back.
class EditorRun : public Editor {
protected:
    // What the card reader holds. ShowFileSerEditor receives these by reference and writes the
    // results back into them.
    std::vector<std::string> names_{"R1.DAT", "R2.DAT", "R3.DAT", "R4.DAT"};
    std::vector<std::string> series_{"a,b", "c,d", "e,f", "g,h"};
    std::vector<bool> flags_{true, true, true, true};
};

// Only rows checked in the first argument reach the editor (R2 and R4). Editor row k maps back to
// the k-th checked row, so the series set on editor row 2 lands on R4 at index 3. The prefix
// applies to both checked rows, unchecked rows keep their values, and flags_ ends up equal to the
// check list.
TEST_F(EditorRun, ConfirmMapsRowsBackPastUncheckedRows) {
    std::vector<std::string> seen;
    // The callback acts on the frmSetFileSer that ShowFileSerEditor shows modally, standing in for
    // the user; cmdSet_Click confirms the edits.
    WhenModal<frmSetFileSer>([&](frmSetFileSer& d) {
        for (int32_t k = 1; k <= d.rowCount(); ++k) seen.push_back(d.rowName(k));
        d.txtAutoFileName->setText("T_");
        d.cmdFAutoSet_Click();
        d.lvwFileName_ItemClick(2);
        d.txtSerName->setText("L,R");
        d.txtSerName_KeyPress(13);
        d.cmdSet_Click();
    });
    EXPECT_TRUE(ShowFileSerEditor({false, true, false, true}, names_, series_, flags_));
    EXPECT_EQ(seen, (std::vector<std::string>{"R2.DAT", "R4.DAT"}));
    EXPECT_EQ(flags_, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(names_, (std::vector<std::string>{"R1.DAT", "T_R2.DAT", "R3.DAT", "T_R4.DAT"}));
    EXPECT_EQ(series_, (std::vector<std::string>{"a,b", "c,d", "e,f", "L,R"}));
}

// The prefix is applied inside the editor, yet both Cancel and the close box leave names_ and
// series_ as they were. ShowFileSerEditor still returns true in both cases.
TEST_F(EditorRun, CancelAndTheCloseBoxWriteNothingBack) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        WhenModal<frmSetFileSer>([closeBox](frmSetFileSer& d) {
            d.txtAutoFileName->setText("T_");
            d.cmdFAutoSet_Click();
            if (closeBox) {
                d.close();
            } else {
                d.cmdCancel_Click();
            }
        });
        EXPECT_TRUE(ShowFileSerEditor({true, true, true, true}, names_, series_, flags_));
        EXPECT_EQ(names_, (std::vector<std::string>{"R1.DAT", "R2.DAT", "R3.DAT", "R4.DAT"}));
        EXPECT_EQ(series_, (std::vector<std::string>{"a,b", "c,d", "e,f", "g,h"}));
    }
}

// With no row checked, false is returned and flags_ is left untouched. With a checked row whose
// series is empty (index 1), false is returned too, but flags_ still takes the check list. Neither
// call leaves a modal window open.
TEST_F(EditorRun, NothingShownWithoutACheckedRowOrWithoutItsSeries) {
    EXPECT_FALSE(ShowFileSerEditor({false, false, false, false}, names_, series_, flags_));
    EXPECT_EQ(flags_, (std::vector<bool>{true, true, true, true})) << "nothing was handed over";
    series_[1] = "";
    EXPECT_FALSE(ShowFileSerEditor({false, true, true, false}, names_, series_, flags_));
    EXPECT_EQ(flags_, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// KM_SCREENSHOT_DIR must be defined when the test is built. A CJK font is set so both editions
// render their texts, and the old font is restored afterwards. Offset 0 saves as "ja" and any
// other offset as "en".
TEST_F(Editor, Screenshots) {
    const QString out = QString(KM_SCREENSHOT_DIR);
    QDir().mkpath(out);
    const QFont font = QApplication::font();
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    for (int32_t offset : {0, 5000}) {
        gLangOffset = offset;
        Open({{"DATA0001.DAT", "CH1,CH2,CH3,CH4"}, {"DATA0002.DAT", "CH1,CH2,CH3,CH4"}, {"TEST.DAT", "A,B"}});
        editor_->show();
        editor_->lvwFileName_ItemClick(1);
        // Lets pending layout and paint events run so the grab shows the finished window.
        QApplication::processEvents();
        const QString name = QString("frmSetFileSer_%1.png").arg(offset ? "en" : "ja");
        EXPECT_TRUE(editor_->grab().save(out + "/" + name));
    }
    QApplication::setFont(font);
}

}  // namespace
