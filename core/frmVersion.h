// The version window: the program's title, version and date. It also holds the hidden entrance to
// the in-house adjustment window: over two openings, Shift+Ctrl and a mouse button on the picture
// arm it, a double-click reveals the next step, and closing with the access code typed into the
// revealed box opens the adjustment window.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

// Opens the adjustment window modally and returns when it has closed. Set by the maintenance
// tools; while unset, a correct code opens nothing.
extern std::function<void()> gOpenAdjustmentWindow;

// The folder of the access-code settings; empty means the executable's folder.
extern std::string gAccessCodeFolder;

// The access-code setting of the running edition: KM5568.access (Japanese texts) or
// KM5568Eng.access (English texts) in gAccessCodeFolder. It holds a salted hash of the code.
std::string AccessCodeFile();

// Whether `typed` is the access code of the running edition, compared exactly. A missing, empty or
// malformed setting matches nothing, which keeps the entrance closed.
bool IsAccessCode(const std::string& typed);

// Why the access-code setting of the running edition is refused (another user owns it, others can
// write it, it is no plain file), in the edition's language; "" when it may be used or is missing.
std::string AccessCodeFileProblem();

class frmVersion : public QDialog {
public:
    explicit frmVersion(QWidget* parent = nullptr);

    // Shift as a picture box reports it: 1 Shift, 2 Ctrl, 4 Alt, added together.
    void imgOn_MouseDown(int Index, int Button, int Shift, int X, int Y);
    void imgOn_DblClick(int Index);
    void cmdClose_Click();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QFrame* Line1;
    QFrame* Line2;
    std::array<QLabel*, 4> imgOn{};  // indexes 1..3
    QLineEdit* Text1;
    QLabel* lblAccessProblem;
    QPushButton* cmdClose;

private:
    void Form_Load();
    void setCaptions();
    bool hiddenArmed = false;
};
