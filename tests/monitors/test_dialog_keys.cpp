// The validated boxes of the five monitor settings dialogs driven as the user drives them: the
// dialog is shown and active, the focus moves by real focus changes, text is typed key by key and
// Enter is pressed, all through the widget that has the focus.
#include <functional>

#include "core/mdlTexts.h"
#include "monitors/frmMoniBarSet.h"
#include "monitors/frmMoniCircleSet.h"
#include "monitors/frmMoniNumSet.h"
#include "monitors/frmMoniWavSet.h"
#include "monitors/frmMoniXYSet.h"
#include "tests/monitors/DialogKeys.h"
#include "tests/monitors/MonitorFixture.h"

namespace {

using montest::Steady;
using namespace dialogkeys;

// The serial list then holds "0001234" and "2222222": a typed "0" or "2" is the start of an entry.
constexpr int kShort = 1234;
constexpr int kLong = 2222222;

// One validated box of one dialog.
struct Box {
    const char* name;
    std::function<QWidget*()> open;     // shows the dialog for record 0, returns the box
    std::function<QWidget*()> current;  // the shared dialog, null once it is unloaded
    const char* first;                  // accepted as typed
    const char* refused;
    const char* restored;               // what the refused text gives way to
    const char* applied;                // accepted; Enter applies the dialog with it
    std::function<double()> field;      // the record field the box writes
    double expected;                    // the field after Enter with `applied`
};

template <typename Dialog>
Box Row(const char* name, std::function<QWidget*(Dialog*)> boxOf, const char* first, const char* refused,
        const char* restored, const char* applied, std::function<double()> field, double expected) {
    return Box{name,
               [boxOf] {
                   Dialog::ShowFor(0);
                   return boxOf(Dialog::Current());
               },
               [] { return static_cast<QWidget*>(Dialog::Current()); },
               first,
               refused,
               restored,
               applied,
               std::move(field),
               expected};
}

class DialogKeys : public montest::MonitorTest {
protected:
    void TearDown() override {
        for (QWidget* d : std::initializer_list<QWidget*>{frmMoniWavSet::Current(), frmMoniX_YSet::Current(),
                                                          frmMoniBarSet::Current(), frmMoniCircleSet::Current()})
            delete d;
        montest::MonitorTest::TearDown();
    }
};

TEST_F(DialogKeys, LeavingABoxChecksItsTextAsTypedAndEnterAppliesTheDialog) {
    Open({Steady(kShort), Steady(kLong)});
    gMoniNumSet[0].CvalOnOff = kTrue;  // the limit boxes are usable
    const Box boxes[] = {
        Row<frmMoniNumSet>("numeric serial", [](auto* d) { return d->cmbSerNum; }, "2", "0", "2", "42",
                           [] { return gMoniNumSet[0].Ser; }, 42),
        Row<frmMoniNumSet>("numeric upper limit", [](auto* d) { return d->txtUp; }, "250", "abc", "250", "300",
                           [] { return gMoniNumSet[0].CvalUp; }, 300),
        Row<frmMoniNumSet>("numeric lower limit", [](auto* d) { return d->txtDown; }, "-5", "", "-5", "-7.5",
                           [] { return gMoniNumSet[0].CvalDown; }, -7.5),
        Row<frmMoniWavSet>("wave serial", [](auto* d) { return d->cmbSerNum; }, "2", "0", "2", "0000042",
                           [] { return gMoniWaveSet[0].Ser; }, 42),
        Row<frmMoniWavSet>("wave Y scale", [](auto* d) { return d->cmbYScale; }, "7", "0", "7", "-500",
                           [] { return gMoniWaveSet[0].Full; }, -500),
        Row<frmMoniX_YSet>("X-Y serial of Y", [](auto* d) { return d->cmbSerNum[0]; }, "2", "0", "2", "42",
                           [] { return gMoniXYSet[0].Ser[0]; }, 42),
        Row<frmMoniX_YSet>("X-Y serial of X", [](auto* d) { return d->cmbSerNum[1]; }, "2", "12a", "2", "43",
                           [] { return gMoniXYSet[0].Ser[1]; }, 43),
        Row<frmMoniX_YSet>("X-Y scale of Y", [](auto* d) { return d->cmbScale[0]; }, "7", "0", "7", "3",
                           [] { return gMoniXYSet[0].Full[0]; }, 3),
        Row<frmMoniX_YSet>("X-Y scale of X", [](auto* d) { return d->cmbScale[1]; }, "7", "1e39", "7", "-0.5",
                           [] { return gMoniXYSet[0].Full[1]; }, -0.5),
        Row<frmMoniBarSet>("bar 1 serial", [](auto* d) { return d->cmbSerNum[0]; }, "2", "0", "2", "42",
                           [] { return gMoniBarSet[0].Ser[0]; }, 42),
        Row<frmMoniBarSet>("bar 4 serial", [](auto* d) { return d->cmbSerNum[3]; }, "2", "10000000", "2", "44",
                           [] { return gMoniBarSet[0].Ser[3]; }, 44),
        Row<frmMoniBarSet>("bar 1 scale", [](auto* d) { return d->cmbYScale[0]; }, "7", "0", "7", "3",
                           [] { return gMoniBarSet[0].Full[0]; }, 3),
        Row<frmMoniBarSet>("bar 4 scale", [](auto* d) { return d->cmbYScale[3]; }, "7", "0", "7", "30",
                           [] { return gMoniBarSet[0].Full[3]; }, 30),
        Row<frmMoniCircleSet>("circle serial", [](auto* d) { return d->cmbSerNum; }, "2", "0", "2", "42",
                              [] { return gMoniCircleSet[0].Ser; }, 42),
        Row<frmMoniCircleSet>("circle scale end", [](auto* d) { return d->cmbScale[0]; }, "3", "abc", "3", "250",
                              [] { return gMoniCircleSet[0].Full; }, 250),
        Row<frmMoniCircleSet>("circle scale start", [](auto* d) { return d->cmbScale[1]; }, "-1", "x", "-1", "-20",
                              [] { return gMoniCircleSet[0].Offset; }, -20),
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        QWidget* input = b.open();
        QWidget* dialog = b.current();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(Activate(dialog));

        // Typed and left: taken exactly as typed, never completed from the list.
        Focus(input);
        Type(b.first);
        Press(Qt::Key_Tab);
        EXPECT_TRUE(box.shown.empty());
        EXPECT_EQ(TextOf(input), b.first);
        EXPECT_NE(QApplication::focusWidget(), input) << "the focus moved on";

        // Back in the box (the value it has now is the one to bring back), a refused text typed, left.
        Focus(input);
        Type(b.refused);
        Press(Qt::Key_Tab);
        ASSERT_EQ(box.shown.size(), 1u) << "refused on leaving";
        EXPECT_EQ(box.shown[0].text, GetText(157));
        EXPECT_EQ(box.shown[0].title, GetText(156));
        EXPECT_EQ(box.shown[0].icon, platform::MsgIcon::Exclamation);
        EXPECT_EQ(TextOf(input), b.restored);
        EXPECT_EQ(QApplication::focusWidget(), input) << "the box has the focus again";

        // Enter with a refused text: refused again, the dialog stays.
        Type(b.refused);
        Press(Qt::Key_Enter);
        EXPECT_EQ(box.shown.size(), 2u) << "refused on Enter";
        EXPECT_EQ(TextOf(input), b.restored);
        ASSERT_EQ(b.current(), dialog);

        // The user carries on: the restored text is selected, typing replaces it, Enter applies.
        Type(b.applied);
        Press(Qt::Key_Enter);
        EXPECT_EQ(box.shown.size(), 2u);
        EXPECT_EQ(b.current(), nullptr) << "Enter with a good text applies and unloads the dialog";
        EXPECT_EQ(b.field(), b.expected);

        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        box.shown.clear();
    }
}

}  // namespace
