/*
 * Shows the version window and carries a hidden route to the adjustment window. Mouse events on
 * the three stacked emblem labels go through ImageBox to imgOn_MouseDown, which arms hiddenArmed,
 * and to imgOn_DblClick, which advances the emblem according to gHiddenClickCount. cmdClose_Click
 * raises that count when the window is closed armed and clears it otherwise, so the steps run
 * across consecutive openings. On the last step the access-code file is checked, and either the
 * password box or the reason it is refused is shown. Closing with a matching code calls
 * gOpenAdjustmentWindow. The file's path comes from gAccessCodeFolder, or else from the
 * executable's folder, and from the language offset.
 */
#include "core/frmVersion.h"

#include <unistd.h>

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "core/AccessCode.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "platform/qt/QtServices.h"

std::function<void()> gOpenAdjustmentWindow;
std::string gAccessCodeFolder;

namespace {
using platform::qt::TwipsToPixels;

QRect Twips(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

// Reads the /proc/self/exe link and keeps the text up to and including the last '/'. For example,
// "/opt/app/prog" gives "/opt/app/". If readlink fails, or the path has no '/', the result is
// empty.
std::string ExecutableFolder() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

// Modifier bits are added together: Shift+Ctrl gives 1|2 = 3, the value imgOn_MouseDown tests.
int ShiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Left, right and middle map to 1, 2 and 4; any other button maps to 0.
int ButtonOf(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return 1;
        case Qt::RightButton: return 2;
        case Qt::MiddleButton: return 4;
        default: return 0;
    }
}

// The program's emblem: an instrument face; the three pictures differ only in colour, so the
// steps of the entrance are seen by those who know them and by no one else.
QPixmap Emblem(QColor face) {
    // A 32×32 picture on a transparent ground, in which only the body's brush takes the given
    // colour.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(face);
    p.drawRect(1, 4, 29, 24);
    p.setBrush(Qt::white);
    p.drawRect(5, 8, 21, 10);
    p.setPen(QColor(0x00, 0x00, 0x80));
    p.drawLine(7, 15, 11, 11);
    p.drawLine(11, 11, 15, 14);
    p.drawLine(15, 14, 19, 10);
    p.drawLine(19, 10, 24, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x80, 0x00));
    p.drawEllipse(6, 21, 4, 4);
    return pm;
}

// Forwards a press, with button and modifier codes, and a double-click to the form, tagged with
// the label's index 1..3.
class ImageBox : public QLabel {
public:
    ImageBox(QWidget* parent, frmVersion* form, int index) : QLabel(parent), form_(form), index_(index) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        form_->imgOn_MouseDown(index_, ButtonOf(e->button()), ShiftOf(e->modifiers()),
                               static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { form_->imgOn_DblClick(index_); }

private:
    frmVersion* form_;
    int index_;
};

}  // namespace

// A set folder gets a '/' appended; the executable's folder already ends in one, or is empty,
// leaving a bare file name.
std::string AccessCodeFile() {
    const std::string folder = gAccessCodeFolder.empty() ? ExecutableFolder() : gAccessCodeFolder + "/";
    return folder + (gLangOffset == 5000 ? "KM5568Eng.access" : "KM5568.access");
}

bool IsAccessCode(const std::string& typed) {
    std::string line;
    // Any verdict other than kTrusted, a missing file included, rejects every code.
    if (accesscode::ReadTrustedLine(AccessCodeFile(), line) != accesscode::FileTrust::kTrusted) return false;
    return accesscode::Matches(line, typed);
}

std::string AccessCodeFileProblem() {
    std::string line;
    const bool ja = gLangOffset != 5000;
    const std::string head = ja ? "アクセスファイル不可: " : "Access file refused: ";
    // A missing file yields no text, so the box is still offered, but IsAccessCode then matches
    // nothing.
    switch (accesscode::ReadTrustedLine(AccessCodeFile(), line)) {
        case accesscode::FileTrust::kTrusted:
        case accesscode::FileTrust::kMissing:
            return {};
        case accesscode::FileTrust::kNotPlain:
            return head + (ja ? "通常のファイルではありません" : "not a plain file");
        case accesscode::FileTrust::kOtherOwner:
            return head + (ja ? "他のユーザーのファイルです" : "it belongs to another user");
        case accesscode::FileTrust::kOthersCanWrite:
            return head + (ja ? "他のユーザーも書き込めます" : "other users can write it");
        case accesscode::FileTrust::kUnreadable:
            return head + (ja ? "読み取れません" : "it cannot be read");
    }
    // Reached only by a value outside the listed verdicts.
    return {};
}

frmVersion::frmVersion(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setFixedSize(TwipsToPixels(6015), TwipsToPixels(2250));

    // Indexed by i − 1 because imgOn uses indexes 1..3.
    const QColor faces[] = {QColor(0xC0, 0xC0, 0xC0), QColor(0xB8, 0xC4, 0xC8), QColor(0xC8, 0xBC, 0xB8)};
    for (int i = 1; i <= 3; ++i) {
        imgOn[i] = new ImageBox(this, this, i);
        imgOn[i]->setGeometry(Twips(240, 240, 480, 480));
        imgOn[i]->setPixmap(Emblem(faces[i - 1]));
        // All three labels share one place, and only the first shows at load.
        imgOn[i]->setVisible(i == 1);
    }

    QFont titleFont = font();
    titleFont.setBold(true);
    Label1 = new QLabel("KM-9190  - KM-5568 CONTROLLER -", this);
    Label1->setGeometry(Twips(960, 180, 4875, 300));
    Label1->setFont(titleFont);
    Label2 = new QLabel("Version 1.0F", this);
    Label2->setGeometry(Twips(960, 540, 2400, 255));
    Label3 = new QLabel("2012.11.14", this);
    Label3->setGeometry(Twips(3480, 540, 2355, 255));
    Line1 = new QFrame(this);
    Line1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Line1->setGeometry(Twips(960, 885, 4875, 30));
    Label4 = new QLabel("Copyright (C) 2012 Zendal", this);
    Label4->setGeometry(Twips(960, 990, 4875, 255));
    Label5 = new QLabel(this);
    Label5->setGeometry(Twips(960, 1260, 4875, 255));
    Line2 = new QFrame(this);
    Line2->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Line2->setGeometry(Twips(960, 1575, 4875, 30));

    Text1 = new QLineEdit(this);
    Text1->setGeometry(Twips(960, 1740, 2400, 330));
    // The code is typed, never displayed.
    Text1->setEchoMode(QLineEdit::Password);
    Text1->hide();
    // Why the revealed entrance cannot be used, in the place of the text box and beside it.
    lblAccessProblem = new QLabel(this);
    lblAccessProblem->setGeometry(Twips(960, 1620, 3540, 600));
    lblAccessProblem->setWordWrap(true);
    lblAccessProblem->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblAccessProblem->hide();
    cmdClose = new QPushButton(this);
    cmdClose->setGeometry(Twips(4560, 1710, 1275, 390));
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    Form_Load();
}

void frmVersion::Form_Load() {
    setCaptions();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    // Cleared on every opening, so the window must be armed anew each time.
    hiddenArmed = false;
}

void frmVersion::setCaptions() {
    setWindowTitle(QString::fromStdString(GetText(385)));
    cmdClose->setText(QString::fromStdString(GetText(102)));
    Label5->setText(gLangOffset == 5000 ? "Zendal Corporation" : QStringLiteral("株式会社ゼンダル"));
}

void frmVersion::imgOn_MouseDown(int, int, int Shift, int, int) {
    // Only exactly Shift+Ctrl arms it: adding Alt gives 7, which does not. Button and position are
    // ignored, and the flag stays set until the window closes.
    if (Shift == 3) hiddenArmed = true;
}

void frmVersion::imgOn_DblClick(int) {
    if (!hiddenArmed) return;
    // Count 0 (first armed opening) shows picture 2. Count 1 shows picture 3 and the next step. A
    // higher count changes nothing.
    if (gHiddenClickCount == 0) {
        imgOn[1]->hide();
        imgOn[2]->show();
    } else if (gHiddenClickCount == 1) {
        imgOn[1]->hide();
        imgOn[2]->hide();
        imgOn[3]->show();
        // A file someone else could have written would let them in: the box is not offered, and
        // the one who came this far reads why.
        const std::string problem = AccessCodeFileProblem();
        lblAccessProblem->setText(QString::fromStdString(problem));
        // Exactly one of the reason and the box is visible.
        lblAccessProblem->setVisible(!problem.empty());
        Text1->setVisible(problem.empty());
    }
}

void frmVersion::cmdClose_Click() {
    // An unarmed close restarts the sequence from zero.
    if (hiddenArmed)
        gHiddenClickCount += 1;
    else
        gHiddenClickCount = 0;

    // Tested only while the box is shown, that is, only on the final step with an acceptable file.
    if (!Text1->isHidden()) {
        bool match = false;
        {
            // The check takes a noticeable moment by design.
            platform::qt::BusyPointer busy;
            // The busy pointer's scope ends here, before the adjustment window can open.
            match = IsAccessCode(Text1->text().toStdString());
        }
        if (match) {
            // While unset, a match only disarms the window and hides the box.
            if (gOpenAdjustmentWindow) gOpenAdjustmentWindow();
            hiddenArmed = false;
            Text1->hide();
        }
    }
    // The window closes the same way, whatever the code typed.
    done(QDialog::Accepted);
}
