#include "viewer/ChooserScanProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "platform/Services.h"
#include "platform/qt/QtServices.h"

namespace {
using platform::qt::TwipsToPixels;
QString Text(int32_t id) {
    return QString::fromStdString(GetText(id));
}
}  // namespace

ChooserScanProgress::ChooserScanProgress(QWidget* owner, const std::string& folder)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      startMs_(platform::clock().monotonicMs()) {
    // While it shows, the scan's Cancel is the one thing the program takes: no second chooser, no
    // command of the window below starts inside the scan.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(TwipsToPixels(6000), TwipsToPixels(1500));
    setWindowTitle(Text(667));
    // The folder has a line of its own, so that a long one keeps enough of its start and its end
    // to be told, and what is done shows whole in either edition.
    lblFolder = new platform::qt::ElidedLabel(this);
    lblFolder->setGeometry(TwipsToPixels(240), TwipsToPixels(120), TwipsToPixels(5520), TwipsToPixels(285));
    lblFolder->setText(QString::fromStdString(folder));
    lblCap = new QLabel(QString::fromStdString(TrimLeadingBlanks(GetText(kTextReadingFolder))), this);
    lblCap->setGeometry(TwipsToPixels(240), TwipsToPixels(420), TwipsToPixels(5520), TwipsToPixels(285));
    pbrProg = new QProgressBar(this);
    pbrProg->setGeometry(TwipsToPixels(240), TwipsToPixels(900), TwipsToPixels(4080), TwipsToPixels(330));
    pbrProg->setRange(0, 100);
    pbrProg->setValue(0);
    pbrProg->setTextVisible(false);
    cmdCancel = new QPushButton(Text(165), this);
    cmdCancel->setGeometry(TwipsToPixels(4500), TwipsToPixels(870), TwipsToPixels(1260), TwipsToPixels(390));
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool ChooserScanProgress::step(size_t read, size_t total) {
    if (!isVisible() && !cancelled_ && platform::clock().monotonicMs() - startMs_ >= kShowAfterMs) {
        show();
        // The scan goes on at once: the window is on screen, painted, before the next header.
        platform::pump().showWindowsNow();
    }
    if (isVisible() && total > 0) pbrProg->setValue(static_cast<int>(read * 100 / total));
    platform::pump().doEvents();
    return !cancelled_;
}

void ChooserScanProgress::reject() {
    cancelled_ = true;
    hide();
}
