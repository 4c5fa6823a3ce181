// The folder chooser: a small modal dialog over a folder tree of the file system. It starts on
// gDataFolder and writes the folder the user confirms back into gDataFolder; gFolderDialogMode
// picks the wording (0 a folder to read from, 1 a folder to save into).
//
// gDataFolder is left as the tree names folders: "/" for the root, any other folder without a
// trailing "/".
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "platform/qt/ElidedLabel.h"

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

class frmSelectFolder : public QDialog {
public:
    explicit frmSelectFolder(QWidget* parent = nullptr);

    void Dir1_Change();
    void cmdSet_Click();
    void cmdCancel_Click();

    // The folder the tree shows as current ("/" for the root, else without a trailing "/").
    std::string dir1Path() const;
    // Moves the tree to an existing folder; false (and nothing moves) for anything else.
    bool setDir1Path(const std::string& folder);
    // 1 when the starting folder was unavailable and the program's folder was shown instead.
    int16_t startFolderInvalid() const { return startFolderInvalid_; }

    QLabel* lblCap;
    QTreeView* Dir1;
    platform::qt::ElidedLabel* lblFolder;  // a long path shortened in the middle, whole in its tool tip
    QPushButton* cmdSet;
    QPushButton* cmdCancel;

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void setCaptions();

    QFileSystemModel* model_;
    int16_t startFolderInvalid_ = 0;
    bool following_ = true;  // keep the current folder in sight while the tree fills
};

// The callers' sequence: gFolderDialogMode := mode, the dialog shown modally and released.
// The caller then reads gDataFolder.
void ShowSelectFolder(int32_t mode, QWidget* parent = nullptr);

// The folder of the running program, without a trailing "/".
std::string GetProgramFolder();
