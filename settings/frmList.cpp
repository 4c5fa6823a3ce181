/*
 * Builds and shows the modal settings-list window: a white scroll area holding two plain-text
 * labels side by side, names on the left and values on the right, plus a default close button. The
 * constructor lays out the controls in twips, then Form_Load sets the captions and centres the
 * window horizontally. Only when gDialogResult is 1 does it also centre vertically, set the title
 * and fill both columns from BuildSettingsList for gSelSerial. ShowSettingsList runs the window on
 * the stack with exec.
 */
#include "settings/frmList.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "mainwin/mdiMain.h"
#include "settings/mdlSettingList.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Integer division by 15 turns twips into pixels, truncating: 6960 twips gives 464 px.
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

// The columns' lines end in CR LF; a label breaks lines at LF.
QString Lines(const std::string& s) {
    QString t = Q(s);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

}  // namespace

frmList::frmList(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // 7200 by 7140 twips gives a fixed 480 by 476 pixels.
    setFixedSize(7200 / 15, 7140 / 15);
    picList = new QScrollArea(this);
    picList->setGeometry(Twips(120, 120, 6960, 6300));
    picList->setWidgetResizable(true);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(true);
    QPalette pal = inner->palette();
    pal.setColor(QPalette::Window, Qt::white);
    inner->setPalette(pal);
    lblList = new QLabel(inner);
    lblData = new QLabel(inner);
    // One font with Japanese and Latin glyphs for both columns: a fallback font for some lines
    // would give them another height, and the columns would drift apart.
    QFont font = inner->font();
    font.setFamilies({QStringLiteral("Noto Sans CJK JP")});
    for (QLabel* l : {lblList, lblData}) {
        l->setFont(font);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(24);
    row->addWidget(lblList, 0, Qt::AlignTop);
    // Only the values column takes spare width; top alignment keeps line n of both columns on the
    // same row.
    row->addWidget(lblData, 1, Qt::AlignTop);
    picList->setWidget(inner);
    cmdClose = new QPushButton(this);
    cmdClose->setGeometry(Twips(6045, 6540, 1035, 495));
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    Form_Load();
}

void frmList::setCaptions() {
    if (gDialogResult == 1) setWindowTitle(Q(GetText(209)));
    cmdClose->setText(Q(GetText(102)));
}

void frmList::Form_Load() {
    setCaptions();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->geometry() : QRect();
    // Keeps the current y; a 1920-wide screen and 480-wide window give x = 720.
    move(s.x() + (s.width() - width()) / 2, y());
    if (gDialogResult == 1) {
        move(x(), s.y() + (s.height() - height()) / 2);
        viewMeterList();
    }
}

void frmList::viewMeterList() {
    const SettingsListColumns columns = BuildSettingsList(gSelSerial);
    lblList->setText(Lines(columns.names));
    lblData->setText(Lines(columns.values));
}

void frmList::cmdClose_Click() { accept(); }

void ShowSettingsList() {
    // exec blocks until cmdClose_Click accepts, then the window is destroyed on return.
    frmList window(mdiMain::Instance());
    window.exec();
}
