/*
 * Keeps one progress dialog, created on first use as a child of the owner window, and sends its
 * Cancel to the viewer slot that setViewMode last recorded. Get builds the window and watches for
 * its destruction, because the owner may delete it first. Unload clears the pointer before the
 * deferred delete, so IsLoaded turns false at once and a later Get builds a fresh window. The
 * dialog's size and every child's geometry are given in twips and converted with TwipsToPixels.
 */
#include "viewer/frmWaveProgress.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "core/mdlTexts.h"
#include "mainwin/mdiMain.h"
#include "platform/qt/QtServices.h"
#include "viewer/frmWaveDataView.h"

namespace {
using platform::qt::TwipsToPixels;
frmWaveProgress* gInstance = nullptr;
QString Text(int32_t id) { return QString::fromStdString(GetText(id)); }
}  // namespace

frmWaveProgress& frmWaveProgress::Get() {
    if (!gInstance) {
        gInstance = new frmWaveProgress(platform::qt::OwnerWindow());
        // It belongs to the window it reports on and goes if that window goes first.
        QObject::connect(gInstance, &QObject::destroyed, [form = gInstance] {
            // Unload clears the pointer before the old form is actually destroyed, and Get may
            // already have made a new one by then; this comparison keeps the old form's late
            // destroyed signal from wiping out the newer instance.
            if (gInstance == form) gInstance = nullptr;
        });
    }
    return *gInstance;
}

void frmWaveProgress::Unload() {
    if (!gInstance) return;
    frmWaveProgress* form = gInstance;
    // Cleared before deleteLater so that IsLoaded is false straight away and the destroyed handler
    // sees a mismatch and leaves the pointer alone.
    gInstance = nullptr;
    form->hide();
    form->deleteLater();
}

bool frmWaveProgress::IsLoaded() { return gInstance != nullptr; }

frmWaveProgress::frmWaveProgress(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
    setFixedSize(TwipsToPixels(6000), TwipsToPixels(1200));
    lblCap = new platform::qt::ElidedLabel(this);
    // The caption spans 240..5760 twips; the bar (240..4320) and Cancel (4500..5760) share the row
    // below it.
    lblCap->setGeometry(TwipsToPixels(240), TwipsToPixels(150), TwipsToPixels(5520), TwipsToPixels(300));
    pbrProg = new QProgressBar(this);
    pbrProg->setGeometry(TwipsToPixels(240), TwipsToPixels(600), TwipsToPixels(4080), TwipsToPixels(330));
    // A 0..100 scale, so the window's users write a percentage.
    pbrProg->setRange(0, 100);
    pbrProg->setValue(0);
    pbrProg->setTextVisible(false);
    cmdCancel = new QPushButton(this);
    cmdCancel->setGeometry(TwipsToPixels(4500), TwipsToPixels(570), TwipsToPixels(1260), TwipsToPixels(390));
    QObject::connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    Form_Load();
}

void frmWaveProgress::Form_Load() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Centres the window on the primary screen; with no primary screen it stays where Qt
        // placed it.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    cmdCancel->setText(Text(165));
}

void frmWaveProgress::setViewMode(int32_t mode, int32_t vCnt) {
    viewMode_ = mode;
    viewIndex_ = vCnt;
    // Mode and slot are stored before the switch, so even an unknown mode updates what viewMode
    // and viewIndex return.
    switch (mode) {
        case 0:
            setWindowTitle(Text(565));
            lblCap->setText(Text(564));
            pbrProg->hide();
            break;
        case 1:
            setWindowTitle(Text(556));
            lblCap->setText(Text(557));
            pbrProg->hide();
            break;
        case 2:
        case 3:
            setWindowTitle(Text(mode == 2 ? 433 : 434));
            pbrProg->setValue(0);
            pbrProg->show();
            // A save cannot be stopped from this window, so Cancel is greyed out for modes 2 and
            // 3.
            cmdCancel->setEnabled(false);
            break;
        default:
            break;
    }
}

void frmWaveProgress::cmdCancel_Click() {
    // The slot may have lost its viewer meanwhile (closed, or never created): then there is no
    // drawing to stop.
    if (viewIndex_ < 0 || viewIndex_ >= static_cast<int32_t>(gWaveViewForms.size())) return;
    // When the slot holds nothing or some other kind of form, the cast gives null and the click
    // does nothing.
    if (auto* viewer = dynamic_cast<frmWaveDataView*>(gWaveViewForms[static_cast<size_t>(viewIndex_)])) {
        // Only a flag is set; the click itself stops nothing.
        viewer->workCancel = true;
    }
}
