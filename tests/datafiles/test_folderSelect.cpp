// The folder chooser on the offscreen platform: its wording, where it starts, and what Select,
// Cancel and the close box leave in gDataFolder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/mdlGlobal.h"
#include "datafiles/frmSelectFolder.h"
#include "tests/support/WhenModal.h"

namespace fs = std::filesystem;

namespace {

// Converts to std::string (UTF-8) so that the dialog texts compare directly with the literals, the
// Japanese ones included.
std::string S(const QString& s) { return s.toStdString(); }

using qttest::WhenModal;

// Each test gets a fresh temporary tree holding Data/Run1 and Data/Run2. The dialog reads and
// writes gDataFolder, gFolderDialogMode and gLangOffset, so all three are saved in SetUp and
// restored in TearDown.
class FolderChooser : public ::testing::Test {
public:
    // Public so that the expectation lambdas in a case table, which receive a const
    // FolderChooser&, can build paths under the tree.
    std::string Folder(const std::string& rel) const { return (dir_ / rel).string(); }

protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array.
        char pattern[] = "/tmp/km-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "Data" / "Run1");
        fs::create_directories(dir_ / "Data" / "Run2");
        savedFolder_ = gDataFolder;
        savedMode_ = gFolderDialogMode;
        savedOffset_ = gLangOffset;
    }
    void TearDown() override {
        gDataFolder = savedFolder_;
        gFolderDialogMode = savedMode_;
        gLangOffset = savedOffset_;
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string savedFolder_;
    int32_t savedMode_ = 0;
    int32_t savedOffset_ = 0;
};

TEST_F(FolderChooser, WordingFollowsTheModeInBothEditions) {
    struct Case {
        const char* label;
        int32_t offset, mode;
        const char *caption, *prompt, *select, *cancel;
    };
    // The cases show gLangOffset 5000 giving English and 0 giving Japanese, with mode 0 for
    // reading and mode 1 for saving.
    const Case cases[] = {
        {"English, read", 5000, 0, "Read Folder selection", "Select the Folder to read.", "Select", "Cancel"},
        {"English, save", 5000, 1, "Save Folder selection", "Select the Folder to save.", "Select", "Cancel"},
        {"Japanese, read", 0, 0, "読み込みフォルダの選択", "読み込むフォルダを選択してください。", "選択",
         "キャンセル"},
        {"Japanese, save", 0, 1, "保存フォルダの選択", "保存するフォルダを選択してください。", "選択",
         "キャンセル"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gLangOffset = c.offset;
        gFolderDialogMode = c.mode;
        frmSelectFolder dialog;
        EXPECT_EQ(S(dialog.windowTitle()), c.caption);
        EXPECT_EQ(S(dialog.lblCap->text()), c.prompt);
        EXPECT_EQ(S(dialog.cmdSet->text()), c.select);
        EXPECT_EQ(S(dialog.cmdCancel->text()), c.cancel);
    }
}

TEST_F(FolderChooser, StartsOnTheDataFolderAndCancelKeepsItExactly) {
    // The start value has a trailing slash, while the tree and the label show the folder without
    // it.
    gDataFolder = Folder("Data") + "/";
    frmSelectFolder dialog;
    EXPECT_EQ(dialog.startFolderInvalid(), 0);
    EXPECT_EQ(dialog.dir1Path(), Folder("Data"));
    EXPECT_EQ(S(dialog.lblFolder->text()), Folder("Data"));
    ASSERT_TRUE(dialog.setDir1Path(Folder("Data/Run2")));
    EXPECT_EQ(S(dialog.lblFolder->text()), Folder("Data/Run2")) << "the label follows the tree";
    // Cancel leaves gDataFolder exactly as it was, trailing slash included, even after the tree
    // was moved.
    dialog.cmdCancel_Click();
    EXPECT_EQ(gDataFolder, Folder("Data") + "/");
}

TEST_F(FolderChooser, SelectStoresTheFolderAsTheTreeNamesIt) {
    struct Case {
        const char* label;
        std::string moveTo, expected;
    };
    // A trailing slash is dropped from a subfolder, but the root stays "/".
    const Case cases[] = {
        {"a subfolder without trailing slash", Folder("Data/Run1/"), Folder("Data/Run1")},
        {"the root keeps its slash", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gDataFolder = Folder("Data");
        frmSelectFolder dialog;
        ASSERT_TRUE(dialog.setDir1Path(c.moveTo));
        dialog.cmdSet_Click();
        EXPECT_EQ(gDataFolder, c.expected);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// An unavailable starting folder opens the program's folder; leaving the dialog any way but
// Select then stores the folder shown, so gDataFolder never names a missing folder afterwards.
TEST_F(FolderChooser, UnavailableStartFolderFallsBackToTheProgramFolder) {
    struct Case {
        const char* label;
        std::string start;
        // leave is how the dialog is closed. expected takes the fixture because Folder needs the
        // temporary tree's path.
        std::function<void(frmSelectFolder&)> leave;
        std::function<std::string(const FolderChooser&)> expected;
    };
    const Case cases[] = {
        {"missing folder, Cancel at once", Folder("gone/"), [](frmSelectFolder& d) { d.cmdCancel_Click(); },
         [](const FolderChooser&) { return GetProgramFolder(); }},
        {"empty data folder, close box", "", [](frmSelectFolder& d) { d.close(); },
         [](const FolderChooser&) { return GetProgramFolder(); }},
        {"a file, not a folder; moved, then Cancel", Folder("file.txt"),
         [this](frmSelectFolder& d) {
             ASSERT_TRUE(d.setDir1Path(Folder("Data/Run1")));
             d.cmdCancel_Click();
         },
         [](const FolderChooser& t) { return t.Folder("Data/Run1"); }},
    };
    // Creates file.txt as an empty file, so the third case starts on a path that exists but is not
    // a folder.
    std::FILE* f = std::fopen(Folder("file.txt").c_str(), "w");
    std::fclose(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gDataFolder = c.start;
        frmSelectFolder dialog;
        dialog.show();
        // In all three cases the start is rejected and both the tree and the label show the
        // program's folder.
        EXPECT_EQ(dialog.startFolderInvalid(), 1);
        EXPECT_EQ(dialog.dir1Path(), GetProgramFolder());
        EXPECT_EQ(S(dialog.lblFolder->text()), GetProgramFolder());
        c.leave(dialog);
        EXPECT_EQ(gDataFolder, c.expected(*this));
    }
}

TEST_F(FolderChooser, MovingToAMissingFolderChangesNothing) {
    gDataFolder = Folder("Data");
    frmSelectFolder dialog;
    // setDir1Path returns false for a folder that does not exist and leaves the tree where it was.
    EXPECT_FALSE(dialog.setDir1Path(Folder("Data/none")));
    EXPECT_EQ(dialog.dir1Path(), Folder("Data"));
}

TEST_F(FolderChooser, ShowSelectFolderSetsTheModeAndReturnsAfterTheDialogCloses) {
    gDataFolder = Folder("Data");
    gFolderDialogMode = 0;
    gLangOffset = 5000;
    std::string title;
    // The callback runs once the dialog is shown modally. The title is read there, which shows
    // that mode 1 was already set when the dialog was built.
    WhenModal<frmSelectFolder>([&](frmSelectFolder& d) {
        title = S(d.windowTitle());
        d.setDir1Path(Folder("Data/Run2"));
        d.cmdSet_Click();
    });
    // Blocks until the callback has pressed Select and the dialog has closed.
    ShowSelectFolder(1);
    EXPECT_EQ(gFolderDialogMode, 1);
    EXPECT_EQ(title, "Save Folder selection");
    EXPECT_EQ(gDataFolder, Folder("Data/Run2"));
}

TEST_F(FolderChooser, Screenshots) {
    const QString out = QString(KM_SCREENSHOT_DIR);
    QDir().mkpath(out);
    const QFont font = QApplication::font();
    // A CJK font is set so that the Japanese texts draw in the image; the application font is
    // restored at the end.
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    for (int32_t offset : {0, 5000}) {
        gLangOffset = offset;
        gFolderDialogMode = 1;
        gDataFolder = Folder("Data/Run1");
        frmSelectFolder dialog;
        dialog.show();
        // The tree fills its folders in the background; show it once they are there.
        auto* model = dynamic_cast<QFileSystemModel*>(dialog.Dir1->model());
        ASSERT_NE(model, nullptr);
        const QModelIndex data = model->index(QString::fromStdString(Folder("Data")));
        // Waits until the model lists both subfolders of Data, for at most 200 rounds of up to 5
        // ms of event processing each.
        for (int i = 0; i < 200 && model->rowCount(data) < 2; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QApplication::processEvents();
        // Offset 0 gives the "ja" image and 5000 the "en" image.
        const QString name = QString("frmSelectFolder_%1.png").arg(offset ? "en" : "ja");
        EXPECT_TRUE(dialog.grab().save(out + "/" + name));
    }
    QApplication::setFont(font);
}

}  // namespace
