#include "datafiles/frmSelectFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "platform/qt/ElidedLabel.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

// A folder as the tree names it: cleaned, the root as "/", others without a trailing "/".
QString TreeForm(const std::string& folder) { return QDir::cleanPath(Q(folder)); }

}  // namespace

std::string GetProgramFolder() { return QCoreApplication::applicationDirPath().toStdString(); }

frmSelectFolder::frmSelectFolder(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(4500 / 15, 3765 / 15);

    cmdCancel = new QPushButton(this);  // first in the tab order
    cmdCancel->setGeometry(Twips(3360, 3180, 1035, 495));
    lblCap = new QLabel(this);
    lblCap->setGeometry(Twips(180, 120, 4155, 255));
    // The folder tree takes the place of the drive list as well: the file system has one root.
    Dir1 = new QTreeView(this);
    Dir1->setGeometry(Twips(120, 420, 4275, 2220));
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setRootPath("/");
    Dir1->setModel(model_);
    Dir1->setRootIndex(model_->index("/"));
    Dir1->setHeaderHidden(true);
    for (int column = 1; column < model_->columnCount(); ++column) Dir1->hideColumn(column);
    Dir1->setSelectionMode(QAbstractItemView::SingleSelection);
    lblFolder = new platform::qt::ElidedLabel(this);
    lblFolder->setGeometry(Twips(60, 2820, 4335, 255));
    lblFolder->setAutoFillBackground(true);
    QPalette palette = lblFolder->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    lblFolder->setPalette(palette);
    lblFolder->setFrameStyle(QFrame::Box | QFrame::Plain);
    cmdSet = new QPushButton(this);
    cmdSet->setGeometry(Twips(2280, 3180, 1035, 495));
    setTabOrder(cmdCancel, Dir1);
    setTabOrder(Dir1, cmdSet);

    connect(Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Dir1_Change(); });
    // The model reads folders in the background: keep the current folder in sight as they arrive.
    // (rows are sorted after they arrive, which moves them again), until the user takes over.
    auto keepInSight = [this] {
        if (following_ && Dir1->currentIndex().isValid()) {
            Dir1->scrollTo(Dir1->currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    };
    connect(model_, &QFileSystemModel::directoryLoaded, this, keepInSight);
    connect(model_, &QAbstractItemModel::layoutChanged, this, keepInSight);
    Dir1->installEventFilter(this);
    Dir1->viewport()->installEventFilter(this);
    connect(Dir1->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { following_ = false; });
    connect(cmdSet, &QPushButton::clicked, this, [this] { cmdSet_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

void frmSelectFolder::setCaptions() {
    const bool save = gFolderDialogMode == 1;
    setWindowTitle(Q(GetText(save ? 637 : 636)));
    lblCap->setText(Q(GetText(save ? 641 : 640)));
    cmdSet->setText(Q(GetText(241)));
    cmdCancel->setText(Q(GetText(165)));
}

void frmSelectFolder::Form_Load() {
    setCaptions();
    startFolderInvalid_ = 0;
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    // An unavailable starting folder is not worth a message: the program's own folder is shown,
    // and Cancel then keeps it so that the caller never gets a folder that does not exist.
    if (!setDir1Path(gDataFolder)) {
        setDir1Path(GetProgramFolder());
        startFolderInvalid_ = 1;
    }
    Dir1_Change();
}

std::string frmSelectFolder::dir1Path() const {
    const QModelIndex current = Dir1->currentIndex();
    if (!current.isValid()) return "/";
    return TreeForm(model_->filePath(current).toStdString()).toStdString();
}

bool frmSelectFolder::setDir1Path(const std::string& folder) {
    if (folder.empty()) return false;
    const QString path = TreeForm(folder);
    if (!QFileInfo(path).isDir()) return false;
    const QModelIndex index = model_->index(path);
    if (!index.isValid()) return false;
    following_ = true;
    Dir1->setCurrentIndex(index);
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent()) Dir1->expand(above);
    Dir1->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

bool frmSelectFolder::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            following_ = false;
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void frmSelectFolder::Dir1_Change() { lblFolder->setText(Q(dir1Path())); }

void frmSelectFolder::cmdSet_Click() {
    gDataFolder = dir1Path();
    accept();
}

void frmSelectFolder::cmdCancel_Click() { reject(); }

// Cancel, Escape and the close box all end here.
void frmSelectFolder::reject() {
    if (startFolderInvalid_ == 1) gDataFolder = dir1Path();
    QDialog::reject();
}

void ShowSelectFolder(int32_t mode, QWidget* parent) {
    gFolderDialogMode = mode;
    frmSelectFolder dialog(parent ? parent : QApplication::activeWindow());
    dialog.exec();
}
