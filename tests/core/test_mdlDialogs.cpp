// The dialog helpers over the scripted dialogs, and the progress bar over a recording picture.
#include <gtest/gtest.h>

#include <vector>

#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "platform/testing/DialogDoubles.h"

using platform::testing::DialogKind;
using platform::testing::ScriptedDialogs;

namespace {

// A picture that records what is printed and filled; every character is 7 pixels wide.
class RecordingPicture : public platform::Picture {
public:
    // Stands in for a drawing surface: it draws nothing and only keeps what the code under test
    // asked for, so the tests can check text, positions, boxes and counts.
    RecordingPicture(int w, int h) : w_(w), h_(h) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    void resize(int w, int h) override { w_ = w; h_ = h; }
    void cls() override { ++clears; }
    void print(const std::string& text) override {
        printed.push_back(text);
        // Records the pen position at the moment of printing, cut to whole pixels, so the centring
        // of a label can be checked.
        printedAt.push_back({static_cast<int>(curX_), static_cast<int>(curY_)});
    }
    // Width counts bytes, not characters, so "25%" is 3 x 7 = 21 pixels wide.
    int textWidth(const std::string& text) const override { return 7 * static_cast<int>(text.size()); }
    int textHeight(const std::string&) const override { return 12; }
    void line(double, double, double, double, uint32_t) override {}
    void box(double x1, double y1, double x2, double y2, uint32_t bgr, bool filled) override {
        // Keeps the draw mode in force at each call, so a test can tell which fill was drawn in
        // which mode.
        boxes.push_back({x1, y1, x2, y2, bgr, filled, mode_});
    }
    void pset(double, double, uint32_t) override {}
    uint32_t point(int, int) const override { return 0; }
    void circle(double, double, double, uint32_t) override {}
    void arc(double, double, double, double, double, uint32_t) override {}
    void copyFrom(const Picture&, int, int, int, int, int, int) override {}
    void refresh() override { ++refreshes; }

    struct Box {
        double x1, y1, x2, y2;
        uint32_t bgr;
        bool filled;
        platform::DrawMode mode;
    };
    std::vector<std::string> printed;
    std::vector<std::pair<int, int>> printedAt;
    std::vector<Box> boxes;
    int clears = 0, refreshes = 0;

private:
    int w_, h_;
};

// The fixture saves gDataFolder and puts it back afterwards, because ShowFileDialog rewrites it.
// Each test starts from the known folder "/home/user/data/".
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gDataFolder;
        gDataFolder = "/home/user/data/";
    }
    void TearDown() override { gDataFolder = saved_; }
    // gtest builds a new fixture for each test, so each test gets its own scripted dialogs.
    ScriptedDialogs dialogs;

private:
    std::string saved_;
};

}  // namespace

// When the bar is not final, the label is the rounded percentage held between 1 and 99. For
// example, 0.004 gives 0.4, which rounds to 0 and is shown as 1, and 0.996 gives 99.6, which
// rounds to 100 and is shown as 99. When the bar is final, the rounded value is shown as it is, so
// 0 shows "0%" and 1.0 shows "100%".
TEST(DrawProgressBar, LabelsOfUnfinishedAndFinalStates) {
    struct Case {
        const char* name;
        float fraction;
        int16_t final;
        const char* label;
    } cases[] = {
        {"nothing done yet shows 1", 0.0f, kFalse, "1%"},
        {"a sliver rounds to 0 and shows 1", 0.004f, kFalse, "1%"},
        {"half", 0.5f, kFalse, "50%"},
        {"rounds half up", 0.125f, kFalse, "13%"},
        {"almost done rounds to 100 and shows 99", 0.996f, kFalse, "99%"},
        {"complete but unfinished shows 99", 1.0f, kFalse, "99%"},
        {"final complete shows 100", 1.0f, kTrue, "100%"},
        {"final zero shows 0", 0.0f, kTrue, "0%"},
        {"final is any non-zero value", 1.0f, 1, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPicture pic(405, 25);
        DrawProgressBar(pic, c.fraction, c.final);
        ASSERT_EQ(pic.printed.size(), 1u);
        EXPECT_EQ(pic.printed[0], c.label);
        EXPECT_EQ(pic.clears, 1);
        EXPECT_EQ(pic.refreshes, 1);
        // Colours are checked after the call, so DrawProgressBar must leave these colours set on
        // the picture.
        EXPECT_EQ(pic.foreColor(), 0x800000u);
        EXPECT_EQ(pic.backColor(), 0xFFFFFFu);
    }
}

TEST(DrawProgressBar, TextIsCentredAndTheBarCoversTheFractionInNotXor) {
    RecordingPicture pic(400, 24);
    DrawProgressBar(pic, 0.25f, kFalse);
    // "25%" is 21 x 12: centred at (200 - 10.5, 12 - 6), a half rounding to the even pixel.
    ASSERT_EQ(pic.printedAt.size(), 1u);
    EXPECT_EQ(pic.printedAt[0], (std::pair<int, int>{190, 6}));
    ASSERT_EQ(pic.boxes.size(), 2u);
    EXPECT_EQ(pic.boxes[0].mode, platform::DrawMode::Copy);
    EXPECT_EQ(pic.boxes[1].mode, platform::DrawMode::NotXor);
    EXPECT_EQ(pic.boxes[1].bgr, 0x800000u);
    // For a fraction of 0.25 on a width of 400, the bar covers 100 pixels, from x 0 to x 99, and
    // runs down to height - 1.
    EXPECT_DOUBLE_EQ(pic.boxes[1].x1, 0);
    EXPECT_DOUBLE_EQ(pic.boxes[1].x2, 99);  // 100 pixels of 400
    EXPECT_DOUBLE_EQ(pic.boxes[1].y2, 23);
    // The draw mode is back to Copy after drawing, so later drawing on the picture is not
    // inverted.
    EXPECT_EQ(pic.drawMode(), platform::DrawMode::Copy);
}

// Rates from 10 to 20000 choose from one to five decimals. Every other rate listed here, including
// 0, negative rates and rates of 50000 or more, gives an empty pattern.
TEST(GetTimeFormat, PatternByRate) {
    struct Case {
        int32_t rate;
        const char* pattern;
    } cases[] = {
        {10, "0.0"},      {20, "0.00"},       {50, "0.00"},     {100, "0.00"},    {200, "0.000"},
        {500, "0.000"},   {1000, "0.000"},    {2000, "0.0000"}, {5000, "0.0000"}, {10000, "0.0000"},
        {20000, "0.00000"}, {1, ""},          {2, ""},          {5, ""},          {50000, ""},
        {100000, ""},     {200000, ""},       {0, ""},          {-10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(GetTimeFormat(c.rate), c.pattern);
    }
}

TEST(SelectColor, CancelGivesMinusOneAndTheLastColourCarriesOver) {
    ScriptedDialogs dialogs;
    dialogs.queueColor(0x0080FF);
    dialogs.queueCancel();
    dialogs.queueColor(0x123456);
    EXPECT_EQ(SelectColor(), 0x0080FF);
    EXPECT_EQ(SelectColor(), -1);
    EXPECT_EQ(SelectColor(), 0x123456);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    // The second and third dialogs open on the colour chosen last, also after a cancel.
    EXPECT_EQ(dialogs.shown[1].state.color, 0x0080FFu);
    EXPECT_EQ(dialogs.shown[2].state.color, 0x0080FFu);
    // The flags given to the first dialog are checked as the number 5.
    EXPECT_EQ(dialogs.shown[0].state.flags, 5);
}

TEST(ShowPrinterDialog, CopiesOnlyWhenConfirmed) {
    ScriptedDialogs dialogs;
    dialogs.queuePrinter(3);
    dialogs.queueCancel();
    int16_t copies = 1;
    // The copy count is written only on OK. A cancel returns kFalse and leaves the caller's value
    // alone.
    EXPECT_EQ(ShowPrinterDialog(copies), kTrue);
    EXPECT_EQ(copies, 3);
    copies = 7;
    EXPECT_EQ(ShowPrinterDialog(copies), kFalse);
    EXPECT_EQ(copies, 7);
}

// readme.txt does not end in "set", so the dialog is shown again. SETUP.SET is accepted even
// though its extension is in upper case. The title becomes the file name alone, and the folder is
// kept without a trailing slash.
TEST_F(FileDialogTest, OpenAsksAgainUntilTheExtensionMatchesInAnyCase) {
    dialogs.queueFile("/mnt/a/readme.txt");
    dialogs.queueFile("/mnt/b/SETUP.SET");
    std::string title = "unchanged";
    const std::string path = ShowFileDialog(0, 4, "set", "Read File", "Set|*.set|All Files (*.*)|*.*|", title);
    EXPECT_EQ(path, "/mnt/b/SETUP.SET");
    EXPECT_EQ(title, "SETUP.SET");
    EXPECT_EQ(gDataFolder, "/mnt/b");
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Open);
    EXPECT_EQ(dialogs.shown[0].state.initDir, "/home/user/data/");
    EXPECT_EQ(dialogs.shown[0].state.fileName, "");
    EXPECT_EQ(dialogs.shown[0].state.flags, 4);
    EXPECT_EQ(dialogs.shown[0].state.title, "Read File");
    EXPECT_EQ(dialogs.shown[0].state.filterIndex, 1);
    // Asked again on the name just chosen.
    EXPECT_EQ(dialogs.shown[1].state.fileName, "/mnt/a/readme.txt");
}

TEST_F(FileDialogTest, CancelReturnsEmptyAndLeavesFolderAndTitle) {
    struct Case {
        const char* name;
        int32_t mode;
        int wrongPicksFirst;
    } cases[] = {{"open at once", 0, 0}, {"open after a wrong type", 0, 1}, {"save", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is reset for each case, because a wrong pick in an earlier case changes it.
        gDataFolder = "/home/user/data/";
        for (int i = 0; i < c.wrongPicksFirst; ++i) dialogs.queueFile("/home/user/data/x.txt");
        dialogs.queueCancel();
        std::string title = "unchanged";
        EXPECT_EQ(ShowFileDialog(c.mode, 4, "set", "t", "f|*.set|", title), "");
        if (c.wrongPicksFirst == 0) {
            EXPECT_EQ(title, "unchanged");
        }
        // A rejected pick has already moved gDataFolder to its own folder, without the trailing
        // slash, before the cancel comes.
        EXPECT_EQ(gDataFolder, "/home/user/data" + std::string(c.wrongPicksFirst ? "" : "/"));
    }
}

// Saving checks no extension, so result.txt is accepted against "dat" and only one dialog is
// shown.
TEST_F(FileDialogTest, SaveTakesAnyNameOnceAndPassesTheOverwriteFlag) {
    dialogs.queueFile("/tmp/out/result.txt");
    std::string title;
    EXPECT_EQ(ShowFileDialog(1, 6, "dat", "Saving Binary File.", "DAT|*.dat|", title), "/tmp/out/result.txt");
    EXPECT_EQ(title, "result.txt");
    EXPECT_EQ(gDataFolder, "/tmp/out");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Save);
    EXPECT_EQ(dialogs.shown[0].state.flags, 6);
}

TEST_F(FileDialogTest, AnEmptyDataFolderKeepsTheLastInitialFolder) {
    dialogs.queueCancel();
    dialogs.queueCancel();
    std::string title;
    ShowFileDialog(1, 4, "", "t", "f|*|", title);
    gDataFolder.clear();
    ShowFileDialog(1, 4, "", "t", "f|*|", title);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    // The empty gDataFolder was not used as the starting folder: the second dialog opened on the
    // same initial folder as the first.
    EXPECT_EQ(dialogs.shown[1].state.initDir, "/home/user/data/");
}
