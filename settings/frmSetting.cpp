#include "settings/frmSetting.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <optional>

#include "core/NumberText.h"
#include "core/frmStatusBar.h"
#include "core/InstrumentCommand.h"
#include "core/mdlDialogs.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "link/mdlMeterFields.h"
#include "link/mdlUSBCommand.h"
#include "mainwin/mdiMain.h"
#include "platform/Dialogs.h"
#include "platform/Services.h"
#include "platform/qt/PictureQt.h"
#include "core/mdlCheckSettings.h"
#include "platform/qt/RunGuard.h"
#include "settings/mdlSettingFile.h"

namespace {

frmSetting* gInstance = nullptr;

constexpr int kEnter = 13;
constexpr int kSlopeOff = 2;
constexpr int kFreeRun = 2;
const char* const k05V = "0.5 V";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

void SetStatusTimer(bool on) {
    if (mdiMain* main = mdiMain::Instance()) {
        if (on) main->tmrStatus->start();
        else main->tmrStatus->stop();
    }
}

// Selects the item with that text; false (selection unchanged) when the list has none.
bool SelectText(QComboBox* list, const std::string& text) {
    const int i = list->findText(Q(text), Qt::MatchExactly);
    if (i < 0) return false;
    list->setCurrentIndex(i);
    return true;
}

constexpr int kExcitOff = 0;
constexpr int kExcit05 = 1;
constexpr int kExcit20 = 2;

// The excitation a window shows for channel ch of a record: OFF and 0.5 V where the record says
// so, else 2.0 V. A KM-5534 family record has no excitation of its own (its instruments excite at
// 2.0 V), and no list offers any other value.
int ShownExcitation(const MeterInfo& record, int ch) {
    if (FamilyOfMeterType(record.MeterType) == MeterFamily::KM5534) return kExcit20;
    const int16_t excitation = record.Excitation[static_cast<size_t>(ch)];
    return excitation == kExcitOff || excitation == kExcit05 ? excitation : kExcit20;
}

bool SelectPosition(QComboBox* list, int position) {
    if (position < 0 || position >= list->count()) return false;
    list->setCurrentIndex(position);
    return true;
}

// Shows a record's value: its item, or no selection when the list does not offer it. Keeping the
// item shown before would pass another value off as the record's.
void ShowText(QComboBox* list, const std::string& text) {
    if (!SelectText(list, text)) list->setCurrentIndex(-1);
}
void ShowPosition(QComboBox* list, int position) {
    if (!SelectPosition(list, position)) list->setCurrentIndex(-1);
}

// A filled list shows no selection until one is made: a value the list does not offer must stay
// visibly unselected rather than turn into the first item.
template <typename Table>
void Fill(QComboBox* list, const Table& table, const std::vector<int>& indexes) {
    list->clear();
    for (int i : indexes) list->addItem(Q(table[static_cast<size_t>(i)]));
    list->setCurrentIndex(-1);
}

template <typename Table>
void FillAll(QComboBox* list, const Table& table) {
    list->clear();
    for (const auto& t : table) list->addItem(Q(t));
    list->setCurrentIndex(-1);
}

// Runs while the window fills its own lists: the lists' change events do nothing meanwhile.
class Lock {
public:
    explicit Lock(int16_t& flag) : flag_(flag), previous_(flag) { flag_ = -1; }
    ~Lock() { flag_ = previous_; }

private:
    int16_t& flag_;
    int16_t previous_;
};

}  // namespace

frmSetting* frmSetting::Instance() { return gInstance; }

frmSetting::frmSetting(QWidget* parent) : QDialog(parent) {
    // The working record starts with no settings read: a channel whose range list shows no
    // selection then fails validation instead of sending some default range.
    editRecord.ChMode = editRecord.Sampling = editRecord.DataSize = editRecord.PreArea = editRecord.TrigMode = 0;
    editRecord.Range = {};
    editRecord.Filter = {};
    editRecord.Excitation = {};
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    buildControls();
    gInstance = this;
    Form_Load();
}

frmSetting::~frmSetting() {
    if (gInstance == this) gInstance = nullptr;
}

void frmSetting::buildControls() {
    setFixedSize(10800 / 15, 6660 / 15);
    auto label = [](QWidget* parent, QRect r, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(parent);
        l->setGeometry(r);
        l->setAlignment(a);
        return l;
    };
    auto combo = [](QWidget* parent, QRect r) {
        auto* c = new QComboBox(parent);
        c->setGeometry(r);
        c->setEditable(false);
        c->setMaxVisibleItems(16);
        return c;
    };
    auto box = [this](QWidget* parent, QRect r) {
        auto* e = new QLineEdit(parent);
        e->setGeometry(r);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->installEventFilter(this);
        return e;
    };
    auto sunken = [](QLabel* l) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };

    fraInformation = new QGroupBox(this);
    fraInformation->setGeometry(Twips(120, 60, 10560, 660));
    lblMeterCap = label(fraInformation, Twips(240, 300, 900, 270));
    lblMeter = label(fraInformation, Twips(1200, 270, 1800, 300));
    sunken(lblMeter);
    lblMeter->setAlignment(Qt::AlignCenter);
    lblSerNumCap = label(fraInformation, Twips(3360, 300, 1200, 270));
    lblSerNum = label(fraInformation, Twips(4620, 270, 1800, 300));
    sunken(lblSerNum);
    lblSerNum->setAlignment(Qt::AlignCenter);
    lblSerNumDmy = label(fraInformation, Twips(6600, 270, 1200, 300));
    lblSerNumDmy->setVisible(false);

    // Amplifier: channel mode on top, then one row per channel.
    fraChannelSet = new QGroupBox(this);
    fraChannelSet->setGeometry(Twips(120, 780, 6360, 2760));
    // Captions 1200 wide: the Japanese channel captions need it.
    lblAmp[0] = label(fraChannelSet, Twips(180, 330, 1200, 270));
    cmbChannelMode = combo(fraChannelSet, Twips(1380, 300, 1500, 330));
    lblAmp[1] = label(fraChannelSet, Twips(1380, 750, 960, 270), Qt::AlignCenter);
    lblAmp[5] = label(fraChannelSet, Twips(2340, 750, 600, 270));
    // Up to the next caption: the Japanese bridge-supply caption needs the whole width.
    lblAmp[2] = label(fraChannelSet, Twips(2940, 750, 1080, 270), Qt::AlignCenter);
    lblAmp[3] = label(fraChannelSet, Twips(4020, 750, 1080, 270), Qt::AlignCenter);
    lblAmp[4] = label(fraChannelSet, Twips(5160, 750, 960, 270), Qt::AlignCenter);
    for (int ch = 1; ch <= kChannels; ++ch) {
        const int y = 1050 + 420 * (ch - 1);
        lblAmpCh[ch] = label(fraChannelSet, Twips(180, y + 30, 1200, 270));
        cmbRangeSet[ch] = combo(fraChannelSet, Twips(1380, y, 1500, 330));
        cmbCarrSet[ch] = combo(fraChannelSet, Twips(2940, y, 1020, 330));
        cmbFilterSet[ch] = combo(fraChannelSet, Twips(4020, y, 1080, 330));
        cmbBalSet[ch] = combo(fraChannelSet, Twips(5160, y, 960, 330));
    }

    fraTriggerSet = new QGroupBox(this);
    fraTriggerSet->setGeometry(Twips(6600, 780, 4080, 2760));
    lblTrg[0] = label(fraTriggerSet, Twips(180, 330, 1200, 270));
    cmbTrigger = combo(fraTriggerSet, Twips(1380, 300, 1800, 330));
    lblTrg[1] = label(fraTriggerSet, Twips(1380, 750, 1200, 270), Qt::AlignCenter);
    // Ends where the unit caption beside it begins.
    lblTrg[2] = label(fraTriggerSet, Twips(2640, 750, 720, 270), Qt::AlignCenter);
    lblTrg[3] = label(fraTriggerSet, Twips(3360, 750, 720, 270));
    for (int ch = 1; ch <= kChannels; ++ch) {
        const int y = 1050 + 420 * (ch - 1);
        lblSlpCh[ch] = label(fraTriggerSet, Twips(180, y + 30, 1200, 270));
        cmbTrgSlopeSet[ch] = combo(fraTriggerSet, Twips(1380, y, 1200, 330));
        txtTriggerLevel[ch] = box(fraTriggerSet, Twips(2640, y, 1200, 330));
    }

    fraMeasureSet = new QGroupBox(this);
    fraMeasureSet->setGeometry(Twips(120, 3600, 4560, 2340));
    Label8 = label(fraMeasureSet, Twips(180, 330, 1260, 270));
    cmbSampling = combo(fraMeasureSet, Twips(1500, 300, 1500, 330));
    lblCapY[6] = label(fraMeasureSet, Twips(180, 750, 1260, 270));
    cmbDatasize = combo(fraMeasureSet, Twips(1500, 720, 1500, 330));
    lblCapY[5] = label(fraMeasureSet, Twips(180, 1170, 1260, 270));
    cmbPreArea = combo(fraMeasureSet, Twips(1500, 1140, 1500, 330));
    lblCapY[8] = label(fraMeasureSet, Twips(180, 1590, 1260, 270));
    lblDataSize = label(fraMeasureSet, Twips(1500, 1560, 2880, 300));
    sunken(lblDataSize);
    lblCapY[7] = label(fraMeasureSet, Twips(180, 1950, 1260, 270));
    lblPreArea = label(fraMeasureSet, Twips(1500, 1920, 2880, 300));
    sunken(lblPreArea);

    fraUnitCoeff = new QGroupBox(this);
    fraUnitCoeff->setGeometry(Twips(4800, 3600, 5880, 2340));
    lblUnitCap = label(fraUnitCoeff, Twips(1380, 330, 1200, 270), Qt::AlignCenter);
    lblCoeffCap = label(fraUnitCoeff, Twips(2700, 330, 1800, 270), Qt::AlignCenter);
    for (int ch = 1; ch <= kChannels; ++ch) {
        const int y = 630 + 420 * (ch - 1);
        lblCoeffCh[ch] = label(fraUnitCoeff, Twips(180, y + 30, 1200, 270));
        cmbUnit[ch] = combo(fraUnitCoeff, Twips(1380, y, 1200, 330));
        txtCoeff[ch] = box(fraUnitCoeff, Twips(2700, y, 1800, 330));
    }

    auto button = [this](int left) {
        auto* b = new QPushButton(this);
        b->setGeometry(Twips(left, 6060, 1035, 495));
        b->setAutoDefault(false);
        return b;
    };
    cmdSet = button(6405);
    cmdSave = button(7485);
    cmdLoad = button(8565);
    cmdCancel = button(9645);

    // Every click handler is guarded: an unexpected failure is reported and the window goes on.
    auto guarded = [](auto f) {
        return [f] {
            try {
                f();
            } catch (const std::exception& e) {
                platform::MsgBox(e.what(), GetText(314), platform::MsgIcon::Exclamation);
            }
        };
    };
    ConnectInstrumentCommand(cmdSet, this, guarded([this] { cmdSet_Click(); }));
    connect(cmdSave, &QPushButton::clicked, this, guarded([this] { cmdSave_Click(); }));
    connect(cmdLoad, &QPushButton::clicked, this, guarded([this] { cmdLoad_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, guarded([this] { cmdCancel_Click(); }));
    KeepUsableWhileCommandsWait(cmdCancel);
    auto changed = [this, guarded](QComboBox* list, auto handler) {
        connect(list, &QComboBox::currentIndexChanged, this, guarded(handler));
    };
    changed(cmbChannelMode, [this] { cmbChannelMode_Click(); });
    changed(cmbDatasize, [this] { cmbDatasize_Click(); });
    changed(cmbSampling, [this] { cmbSampling_Click(); });
    changed(cmbPreArea, [this] { cmbPreArea_Click(); });
    changed(cmbTrigger, [this] { cmbTrigger_Click(); });
    for (int ch = 1; ch <= kChannels; ++ch) {
        changed(cmbCarrSet[ch], [this, ch] { cmbCarrSet_Click(ch); });
        changed(cmbRangeSet[ch], [this] { channelListChosen(); });
        changed(cmbFilterSet[ch], [this] { channelListChosen(); });
        changed(cmbTrgSlopeSet[ch], [this, ch] { cmbTrgSlopeSet_Click(ch); });
    }
}

void frmSetting::setCaptions() {
    setWindowTitle(Q(GetText(264)));
    fraInformation->setTitle(Q(GetText(750)));
    lblMeterCap->setText(Q(GetText(749)));
    lblSerNumCap->setText(Q(GetText(210)));
    fraChannelSet->setTitle(Q(GetText(281)));
    lblAmp[0]->setText(Q(GetText(291)));
    lblAmp[1]->setText(Q(GetText(293)));
    lblAmp[2]->setText(Q(GetText(751)));
    lblAmp[3]->setText(Q(GetText(292)));
    lblAmp[4]->setText(Q(GetText(263)));
    lblAmp[5]->setText(QStringLiteral("[FS]"));
    fraTriggerSet->setTitle(Q(GetText(268)));
    lblTrg[0]->setText(Q(GetText(280)));
    lblTrg[1]->setText(Q(GetText(279)));
    lblTrg[2]->setText(Q(GetText(278)));
    lblTrg[3]->setText(QStringLiteral("[%/FS]"));
    fraMeasureSet->setTitle(Q(GetText(294)));
    Label8->setText(Q(GetText(304)));
    lblCapY[6]->setText(Q(GetText(301)));
    lblCapY[5]->setText(Q(GetText(299)));
    lblCapY[8]->setText(Q(GetText(302)));
    lblCapY[7]->setText(Q(GetText(298)));
    fraUnitCoeff->setTitle(Q(GetText(265)));
    lblUnitCap->setText(Q(GetText(267)));
    lblCoeffCap->setText(Q(GetText(266)));
    for (int ch = 1; ch <= kChannels; ++ch) {
        const QString caption = Q(GetText(258 + ch));
        lblAmpCh[ch]->setText(caption);
        lblSlpCh[ch]->setText(caption);
        lblCoeffCh[ch]->setText(caption);
    }
    cmdSet->setText(Q(GetText(137)));
    cmdSave->setText(Q(GetText(164)));
    cmdLoad->setText(Q(GetText(305)));
    cmdCancel->setText(Q(GetText(165)));
}

bool frmSetting::isFamily5534() const { return formMeterType == 0 || formMeterType == 1; }

int32_t frmSetting::dummySerial() const {
    return ParseInt32(S(lblSerNumDmy->text())).value_or(kNoSerial);
}

void frmSetting::Form_Load() {
    setCaptions();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    Lock lock(lockEvents);
    int slot = GetDeviceIndex(gSelSerial);
    if (slot < 1 || slot > kMaxMeters) {
        // No instrument: the scratch record, in the lists of its own family (a KM-5534 setting
        // file loaded earlier is edited as a KM-5534 record).
        slot = kScratchSlot;
        lblMeter->setText(QStringLiteral("---"));
        formMeterType = gMeters[kScratchSlot].MeterType;
    } else {
        formMeterType = gMeters[static_cast<size_t>(slot)].MeterType;
        lblMeter->setText(Q(gMeterTypeName[static_cast<size_t>(std::clamp<int>(formMeterType, 0, 3))]));
    }
    lblSerNumDmy->setText(QString::number(slot == kScratchSlot ? kNoSerial : gSelSerial));
    lblSerNum->setText(slot == kScratchSlot ? QStringLiteral("---") : Q(FormatNumber(gSelSerial, "0000000")));
    buildChannelLists();
    for (int ch = 1; ch <= kChannels; ++ch) {
        if (!isFamily5534()) setRangeList(ch, ShownExcitation(gMeters[static_cast<size_t>(slot)], ch));
    }
    FillAll(cmbChannelMode, gChModeText);
    FillAll(cmbTrigger, gTrigModeText);
    recordToForm(slot, true);

    if (gSelSerial != kNoSerial && slot != kScratchSlot && SendSTA(GetDeviceIndex(gSelSerial)) == 0) {
        for (int ch = 1; ch <= kChannels; ++ch) {
            const std::string_view flag = ReplyField(24 + ch, 1);
            if (flag != "0" && flag != "1") continue;
            const int16_t value = flag == "0" ? 0 : 1;
            gMeters[static_cast<size_t>(slot)].Balance[ch] = value;
            SelectPosition(cmbBalSet[ch], value);
        }
    }
}

void frmSetting::buildChannelLists() {
    const MeterFamily family = isFamily5534() ? MeterFamily::KM5534 : MeterFamily::KM5568;
    for (int ch = 1; ch <= kChannels; ++ch) {
        Fill(cmbFilterSet[ch], gFilterText, FilterListIndexes(family));
        if (family == MeterFamily::KM5534) {
            Fill(cmbRangeSet[ch], gRangeText, RangeListIndexes(family));
            Fill(cmbCarrSet[ch], gExcitText, {2});
            cmbCarrSet[ch]->setCurrentIndex(0);
        } else {
            setExcitationList(ch, false);
        }
        FillAll(cmbBalSet[ch], gBalanceText);
        FillAll(cmbTrgSlopeSet[ch], gSlopeText);
        FillAll(cmbUnit[ch], gUnitName);
    }
    lblAmp[2]->setEnabled(family != MeterFamily::KM5534);
}

void frmSetting::setExcitationList(int channel, bool withOff) {
    // OFF is offered only to a channel whose record has its bridge supply off: it stays what it is
    // until the user switches the supply on, and no one switches it off here by mistake.
    if (withOff)
        Fill(cmbCarrSet[static_cast<size_t>(channel)], gExcitText, {kExcitOff, kExcit05, kExcit20});
    else
        Fill(cmbCarrSet[static_cast<size_t>(channel)], gExcitText, {kExcit05, kExcit20});
}

void frmSetting::setRangeList(int channel, int excitation) {
    QComboBox* list = cmbRangeSet[static_cast<size_t>(channel)];
    if (excitation == 1) Fill(list, gRangeText05, RangeListIndexes(MeterFamily::KM5568));
    else Fill(list, gRangeText, RangeListIndexes(MeterFamily::KM5568));
}

void frmSetting::setSamplingList(int chMode, int dataSize, int sampling) {
    const MeterFamily family = isFamily5534() ? MeterFamily::KM5534 : MeterFamily::KM5568;
    Fill(cmbSampling, gSamplingText, SamplingListIndexes(chMode, dataSize, family));
    if (sampling < 0) return;  // a blank list stays blank until the user picks its value
    SelectPosition(cmbSampling, 0);
    if (sampling < kSamplingCount) SelectText(cmbSampling, gSamplingText[static_cast<size_t>(sampling)]);
}

void frmSetting::setDataSizeList(int chMode, int sampling, int dataSize) {
    Fill(cmbDatasize, gDataSizeText, DataSizeListIndexes(chMode, sampling));
    if (dataSize < 0) return;  // a blank list stays blank until the user picks its value
    SelectPosition(cmbDatasize, 0);
    if (dataSize < kDataSizeCount) SelectText(cmbDatasize, gDataSizeText[static_cast<size_t>(dataSize)]);
}

void frmSetting::setPreAreaList(int chMode, int dataSize, int preArea) {
    Fill(cmbPreArea, gPreAreaText, PreAreaListIndexes(chMode, dataSize));
    if (preArea < 0) return;  // a blank list stays blank until the user picks its value
    SelectPosition(cmbPreArea, 0);
    if (preArea < kPreAreaCount) SelectText(cmbPreArea, gPreAreaText[static_cast<size_t>(preArea)]);
}

void frmSetting::recordToForm(int slot, bool takeModel) {
    Lock lock(lockEvents);
    const MeterInfo& r = gMeters[static_cast<size_t>(slot)];
    shownRecord = r;
    if (takeModel) {
        formMeterType = r.MeterType;
        lblMeter->setText(Q(gMeterTypeName[static_cast<size_t>(std::clamp<int>(r.MeterType, 0, 3))]));
    }
    ShowPosition(cmbChannelMode, r.ChMode);
    setDataSizeList(r.ChMode, r.Sampling, r.DataSize);
    setSamplingList(r.ChMode, r.DataSize, r.Sampling);
    setPreAreaList(r.ChMode, r.DataSize, r.PreArea);
    // A sampling, data size or pre-trigger area the lists do not offer shows no selection, never
    // the first item: the window must not pass another value off as the record's.
    ShowText(cmbSampling, TableEntry(gSamplingText, r.Sampling));
    ShowText(cmbDatasize, TableEntry(gDataSizeText, r.DataSize));
    ShowText(cmbPreArea, TableEntry(gPreAreaText, r.PreArea));
    ShowPosition(cmbTrigger, r.TrigMode);
    showRecTime();
    showPreTime();
    for (int ch = 1; ch <= kChannels; ++ch) {
        const int excitation = ShownExcitation(r, ch);
        if (!isFamily5534()) setExcitationList(ch, excitation == kExcitOff);
        ShowText(cmbCarrSet[ch], gExcitText[static_cast<size_t>(excitation)]);
        const bool at05 = cmbCarrSet[ch]->currentText() == k05V;
        const bool rangeKnown = r.Range[ch] >= 0 && r.Range[ch] < kRangeCount;
        ShowText(cmbRangeSet[ch],
                 rangeKnown ? (at05 ? gRangeText05 : gRangeText)[static_cast<size_t>(r.Range[ch])] : std::string());
        const bool filterKnown = r.Filter[ch] >= 0 && r.Filter[ch] < kFilterCount;
        ShowText(cmbFilterSet[ch], filterKnown ? gFilterText[static_cast<size_t>(r.Filter[ch])] : std::string());
        ShowPosition(cmbBalSet[ch], r.Balance[ch]);
        ShowPosition(cmbTrgSlopeSet[ch], r.TrigSlope[ch]);
        ShowPosition(cmbUnit[ch], r.Unit[ch]);
        txtTriggerLevel[ch]->setText(Q(LevelDisplayText(r.TrigLevel[ch])));
        txtCoeff[ch]->setText(Q(GeneralText(r.Coeff[ch])));
    }
    enableChannels(cmbChannelMode->currentIndex());
    for (int ch = 1; ch <= kChannels; ++ch) {
        prevCoeffText = S(txtCoeff[ch]->text());
        checkCoeff(ch);
    }
}

void frmSetting::enableChannels(int chMode) {
    const int n = ChannelCountOfMode(chMode);
    for (int ch = 1; ch <= kChannels; ++ch) {
        const bool on = ch <= n;
        for (QWidget* w : std::initializer_list<QWidget*>{cmbBalSet[ch], cmbTrgSlopeSet[ch], cmbUnit[ch],
                                                          txtTriggerLevel[ch], txtCoeff[ch], lblAmpCh[ch],
                                                          lblSlpCh[ch], lblCoeffCh[ch]})
            w->setEnabled(on);
        // Validation tests every channel: a list showing no selection stays open to the user even on
        // a channel the mode does not measure, or Set and Save could be refused for good.
        for (QComboBox* list : {cmbRangeSet[ch], cmbFilterSet[ch]})
            list->setEnabled(on || list->currentIndex() < 0);
        cmbCarrSet[ch]->setEnabled(on && !isFamily5534());
    }
    enableTriggerControls();
}

void frmSetting::enableTriggerControls() {
    const int n = ChannelCountOfMode(cmbChannelMode->currentIndex());
    const bool freeRun = cmbTrigger->currentIndex() == kFreeRun;
    for (int ch = 1; ch <= kChannels; ++ch) {
        if (ch > n || freeRun) {
            cmbTrgSlopeSet[ch]->setEnabled(false);
            lblSlpCh[ch]->setEnabled(false);
            txtTriggerLevel[ch]->setEnabled(false);
        } else {
            const bool off = cmbTrgSlopeSet[ch]->currentIndex() == kSlopeOff;
            cmbTrgSlopeSet[ch]->setEnabled(true);
            lblSlpCh[ch]->setEnabled(!off);
            txtTriggerLevel[ch]->setEnabled(!off);
        }
    }
    lblTrg[1]->setEnabled(!freeRun);
    lblTrg[2]->setEnabled(!freeRun);
    // As for the channels' lists: a pre-trigger area to be chosen can be chosen in FREE RUN too.
    cmbPreArea->setEnabled(!freeRun || cmbPreArea->currentIndex() < 0);
}

// A time that a list without a selection leaves open is not shown at all.
void frmSetting::showRecTime() {
    const int s = getSamplingIndex(), d = getDataSizeIndex();
    lblDataSize->setText(s < 0 || d < 0 ? QString() : Q(FormatSeconds(RecordingSeconds(s, d), s)));
}

void frmSetting::showPreTime() {
    const int s = getSamplingIndex(), d = getDataSizeIndex(), p = getPreAreaIndex();
    lblPreArea->setText(s < 0 || d < 0 || p < 0
                            ? QString()
                            : Q(FormatSeconds(PreTriggerSeconds(getChModeIndex(), s, d, p), s)));
}

int frmSetting::getChModeIndex() const { return TableIndex(gChModeText, S(cmbChannelMode->currentText())); }
int frmSetting::getSamplingIndex() const { return TableIndex(gSamplingText, S(cmbSampling->currentText())); }
int frmSetting::getDataSizeIndex() const { return TableIndex(gDataSizeText, S(cmbDatasize->currentText())); }
int frmSetting::getPreAreaIndex() const { return TableIndex(gPreAreaText, S(cmbPreArea->currentText())); }

// ---- change handlers ----

void frmSetting::cmbChannelMode_Click() {
    if (lockEvents) return;
    Lock lock(lockEvents);
    const int mode = cmbChannelMode->currentIndex();
    enableChannels(mode);
    int s = getSamplingIndex(), d = getDataSizeIndex();
    const int p = getPreAreaIndex();
    if (mode >= 0) {
        const auto& limits = isFamily5534() ? gMinSamplingTable01 : gMinSamplingTable;
        // Only values shown are reset when they do not fit the new mode: a blank list stays blank
        // until the user picks its value.
        const bool samplingUnfit =
            s >= 0 && gMinDataSizeTable[static_cast<size_t>(s)][static_cast<size_t>(mode)] == -1;
        if (samplingUnfit ||
            (s >= 0 && d >= 0 && s < limits[static_cast<size_t>(d)][static_cast<size_t>(mode)])) {
            if (d >= 0) d = 5;
            s = 7;
        }
    }
    setDataSizeList(mode, s, d);
    setSamplingList(mode, d, s);
    setPreAreaList(mode, d, p);
    showRecTime();
    showPreTime();
}

void frmSetting::cmbDatasize_Click() {
    if (lockEvents) return;
    Lock lock(lockEvents);
    const int mode = getChModeIndex();
    int s = getSamplingIndex(), p = getPreAreaIndex();
    const int d = getDataSizeIndex();
    // Blank lists (-1) are left blank: only a value shown is reset.
    if (mode >= 0 && d >= 0) {
        if (s >= 0 && s < gMinSamplingTable[static_cast<size_t>(d)][static_cast<size_t>(mode)]) s = 7;
        const int limit = gMaxPreAreaTable[static_cast<size_t>(d)][static_cast<size_t>(mode)];
        if (p >= 0 && (p > limit || limit == 11)) p = 0;
    }
    setSamplingList(mode, d, s);
    setPreAreaList(mode, d, p);
    showRecTime();
    showPreTime();
}

void frmSetting::cmbSampling_Click() {
    if (lockEvents) return;
    Lock lock(lockEvents);
    const int mode = getChModeIndex();
    const int s = getSamplingIndex();
    int d = getDataSizeIndex(), p = getPreAreaIndex();
    if (mode >= 0 && s >= 0 && d >= 0 &&
        gMinDataSizeTable[static_cast<size_t>(s)][static_cast<size_t>(mode)] == -1)
        d = 5;
    setDataSizeList(mode, s, d);
    // A data size below the sampling's minimum has fallen back to the smallest one offered: the
    // pre-trigger area follows the data size now shown.
    d = getDataSizeIndex();
    if (mode >= 0 && d >= 0 && p > gMaxPreAreaTable[static_cast<size_t>(d)][static_cast<size_t>(mode)]) p = 0;
    setPreAreaList(mode, d, p);
    showRecTime();
    showPreTime();
}

void frmSetting::cmbPreArea_Click() {
    if (lockEvents) return;
    showPreTime();
    enableTriggerControls();
}

void frmSetting::channelListChosen() {
    if (lockEvents) return;
    // A list opened only because it showed no selection closes again once a value is chosen.
    enableChannels(cmbChannelMode->currentIndex());
}

void frmSetting::cmbCarrSet_Click(int Index) {
    if (lockEvents || isFamily5534()) return;
    Lock lock(lockEvents);
    // The range keeps its position; only its shown value changes by the factor of the excitation.
    savedRangeIndex = static_cast<int16_t>(cmbRangeSet[static_cast<size_t>(Index)]->currentIndex());
    setRangeList(Index, cmbCarrSet[static_cast<size_t>(Index)]->currentText() == k05V ? 1 : 2);
    SelectPosition(cmbRangeSet[static_cast<size_t>(Index)], savedRangeIndex);
}

void frmSetting::cmbTrigger_Click() {
    if (lockEvents) return;
    enableTriggerControls();
}

void frmSetting::cmbTrgSlopeSet_Click(int) {
    if (lockEvents) return;
    enableTriggerControls();
}

// ---- typed values ----

void frmSetting::txtCoeff_GotFocus(int Index) {
    prevCoeffText = S(txtCoeff[static_cast<size_t>(Index)]->text());
    txtCoeff[static_cast<size_t>(Index)]->selectAll();
}

void frmSetting::txtCoeff_KeyPress(int Index, int& KeyAscii) {
    if (KeyAscii != kEnter) return;
    KeyAscii = 0;
    checkCoeff(Index);
}

void frmSetting::txtCoeff_LostFocus(int Index) { checkCoeff(Index); }

void frmSetting::checkCoeff(int Index) {
    if (checking_) return;
    QLineEdit* box = txtCoeff[static_cast<size_t>(Index)];
    std::string shown;
    const TypedCheck result = CheckCoeffText(S(box->text()), shown);
    if (result == TypedCheck::Accepted) {
        box->setText(Q(shown));
        prevCoeffText = shown;
        return;
    }
    checking_ = true;
    // Focus events while the message is up must not change what is put back.
    const std::string restore = prevCoeffText;
    if (result == TypedCheck::NotNumber)
        platform::MsgBox(GetText(162), GetText(313), platform::MsgIcon::Information);
    else
        platform::MsgBox(GetText(311), GetText(312), platform::MsgIcon::Information);
    box->setText(Q(restore));
    prevCoeffText = restore;
    refocusAfterMessage(box);
    checking_ = false;
}

void frmSetting::refocusAfterMessage(QLineEdit* box) {
    // The message box took the activation; without a window manager handing it back the window gets
    // no focus events at all, and no box would be checked when it is left.
    activateWindow();
    box->setFocus();
    box->selectAll();
}

void frmSetting::txtTriggerLevel_GotFocus(int Index) {
    prevLevel = ParseSingle(S(txtTriggerLevel[static_cast<size_t>(Index)]->text())).value_or(0.0f);
    txtTriggerLevel[static_cast<size_t>(Index)]->selectAll();
}

void frmSetting::txtTriggerLevel_KeyPress(int Index, int& KeyAscii) {
    if (KeyAscii != kEnter) return;
    KeyAscii = 0;
    checkLevel(Index);
}

void frmSetting::txtTriggerLevel_LostFocus(int Index) { checkLevel(Index); }

void frmSetting::checkLevel(int Index) {
    if (checking_) return;
    QLineEdit* box = txtTriggerLevel[static_cast<size_t>(Index)];
    std::string shown;
    const TypedCheck result = CheckLevelText(S(box->text()), shown);
    if (result == TypedCheck::Accepted) {
        box->setText(Q(shown));
        return;
    }
    checking_ = true;
    const float restore = prevLevel;
    platform::MsgBox(GetText(result == TypedCheck::NotNumber ? 162 : 161), GetText(313), platform::MsgIcon::Information);
    box->setText(Q(LevelDisplayText(restore)));
    prevLevel = restore;
    refocusAfterMessage(box);
    checking_ = false;
}

bool frmSetting::eventFilter(QObject* watched, QEvent* event) {
    for (int ch = 1; ch <= kChannels; ++ch) {
        const bool coeff = watched == txtCoeff[ch];
        const bool level = watched == txtTriggerLevel[ch];
        if (!coeff && !level) continue;
        if (event->type() == QEvent::FocusIn) {
            if (coeff) txtCoeff_GotFocus(ch);
            else txtTriggerLevel_GotFocus(ch);
            // The click that gave the focus would undo the selection.
            auto* box = static_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        } else if (event->type() == QEvent::FocusOut) {
            if (!checking_) {
                if (coeff) txtCoeff_LostFocus(ch);
                else txtTriggerLevel_LostFocus(ch);
            }
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                int ascii = kEnter;
                if (coeff) txtCoeff_KeyPress(ch, ascii);
                else txtTriggerLevel_KeyPress(ch, ascii);
                return true;
            }
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- reading the choices ----

SettingChoices frmSetting::choices() const {
    SettingChoices c;
    c.chMode = S(cmbChannelMode->currentText());
    c.trigMode = cmbTrigger->currentIndex();
    c.sampling = S(cmbSampling->currentText());
    c.dataSize = S(cmbDatasize->currentText());
    c.preArea = S(cmbPreArea->currentText());
    for (int ch = 1; ch <= kChannels; ++ch) {
        c.range[ch] = S(cmbRangeSet[ch]->currentText());
        c.excitation[ch] = S(cmbCarrSet[ch]->currentText());
        c.filter[ch] = S(cmbFilterSet[ch]->currentText());
        c.balance[ch] = cmbBalSet[ch]->currentIndex();
        c.slope[ch] = cmbTrgSlopeSet[ch]->currentIndex();
        c.level[ch] = S(txtTriggerLevel[ch]->text());
        c.unit[ch] = cmbUnit[ch]->currentIndex();
        c.coeff[ch] = S(txtCoeff[ch]->text());
    }
    return c;
}

void frmSetting::formToRecord() { FormToRecord(choices(), dummySerial(), editRecord); }

void frmSetting::MeasureSetErrorView(int32_t ErrNum) { ShowMeasureSetError(ErrNum); }

bool frmSetting::readAndCheckChoices() {
    formToRecord();
    const SettingsCheckResult check = CheckSettingsOfChannels(editRecord);
    if (check.code == kSettingsValid) return true;
    // The refusal names the value: a typed box's text, or the record's value a list could not show.
    std::string value = RecordValueText(shownRecord, formMeterType, check.code, check.channel);
    if (check.channel >= 1 && check.channel <= kChannels) {
        if (check.code == kTrigLevelError)
            value = S(txtTriggerLevel[static_cast<size_t>(check.channel)]->text());
        if (check.code == kCoeffError) value = S(txtCoeff[static_cast<size_t>(check.channel)]->text());
    }
    ShowMeasureSetError(check.code, check.channel, value);
    return false;
}

// ---- Set ----

void frmSetting::checkTriggerCaution() {
    if (!TriggerCautionApplies(cmbChannelMode->currentIndex(), choices().slope)) return;
    platform::MsgBox(GetText(308) + "\r\n" + GetText(309), GetText(310), platform::MsgIcon::Exclamation);
}

void frmSetting::cmdSet_Click() {
    if (platform::IsRunHeld(this)) return;
    SetStatusTimer(false);
    cmdSet->setEnabled(false);
    if (cmbTrigger->currentIndex() != kFreeRun) checkTriggerCaution();
    if (!readAndCheckChoices()) {
        cmdSet->setEnabled(true);
        return;
    }
    const MeterStrings strings = MakeMeterStrings(choices(), formMeterType);
    setString = strings.setString;
    unitString = strings.unitString;
    coeffString = strings.coeffString;

    // The send owns the program from the moment its progress window shows to its last command:
    // the window stays (a close given while the progress window comes up is refused, not carried
    // out under this handler), and no other command reaches an instrument meanwhile.
    std::optional<platform::RunGuard> sending(std::in_place, this, platform::CloseDuringRun::Refuse, true);
    frmStatusBar& bar = frmStatusBar::Get();
    bar.lblCap->setText(Q(GetText(307)));
    bar.setWindowTitle(Q(GetText(137)));
    bar.show();
    platform::pump().doEvents();

    const int32_t serial = dummySerial();
    const int32_t result = SendMeasureSettings(serial, strings, editRecord, [](int percent) {
        DrawProgressBar(frmStatusBar::Get().picStatus->picture(), static_cast<float>(percent) / 100.0f, kTrue);
        if (percent != 50) platform::pump().doEvents();
    });
    // The send ends once its progress window has gone: until then what the user gives is the send's.
    if (result != 0) {
        frmStatusBar::Unload();
        sending.reset();
        cmdSet->setEnabled(true);
        return;
    }
    DrawProgressBar(frmStatusBar::Get().picStatus->picture(), 1.0f, kTrue);
    platform::pump().doEvents();
    RecordToMeters(editRecord, serial);
    if (gRefreshMonitorUnits) gRefreshMonitorUnits();
    frmStatusBar::Unload();
    sending.reset();
    platform::pump().doEvents();
    close();
}

// ---- setting files ----

void frmSetting::cmdSave_Click() {
    if (!readAndCheckChoices()) return;
    const std::string text = MakeSetFileText(choices(), formMeterType);
    std::string fileTitle;
    // The program asks itself, about the file the save replaces in whatever letter case it exists
    // (the dialog's own question knows only the exact name).
    const std::string chosen =
        ShowFileDialog(1, platform::kFileHideReadOnly, "set", GetDialogText(15), GetDialogText(16), fileTitle);
    if (chosen.empty()) return;
    const SaveTarget target =
        PrepareSave(chosen, [](const std::string& path) { return ConfirmOverwrite(path) != 0; });
    if (target.refused) return;
    const std::string& path = target.path;
    // A file that could not be written must not pass for saved settings; one that took the name
    // since the question is asked about again, and No keeps it.
    const int32_t err = WriteTextFile(path, text, target.rule);
    if (err != 0 && err != kPlaceRefused)
        platform::MsgBox(path + "\r\n" + GetFileErrorText(err), GetText(183), platform::MsgIcon::Exclamation);
}

void frmSetting::cmdLoad_Click() {
    std::string fileTitle;
    const std::string path =
        ShowFileDialog(0, platform::kFileHideReadOnly, "set", GetDialogText(1), GetDialogText(16), fileTitle);
    if (path.empty()) return;
    std::string text;
    const int32_t err = ReadTextFile(path, text);
    if (err != 0) {
        platform::MsgBox(path + "\r\n" + GetFileErrorText(err), GetText(183), platform::MsgIcon::Exclamation);
        return;
    }
    if (LoadSetFile(text, path) != 0) return;
    const MeterInfo& loaded = gMeters[kScratchSlot];
    const bool loaded5534 = FamilyOfMeterType(loaded.MeterType) == MeterFamily::KM5534;
    if (isFamily5534() && !loaded5534) {
        platform::MsgBox(path + "\r\n" + "KM-5534にKM-5568の設定ﾌｧｲﾙは反映できません。", "ﾌｧｲﾙｴﾗｰ",
                         platform::MsgIcon::Exclamation);
        return;
    }
    const bool offline = dummySerial() == kNoSerial;
    // The window of a KM-5568 instrument refuses the other family's file the same way: its codes
    // mean other settings there (the KM-5534's PASS filter would go out as 1 kHz). The offline
    // window has no instrument and takes the file's family with its lists instead.
    if (!offline && !isFamily5534() && loaded5534) {
        const std::string refusal = gLangOffset == 5000
                                        ? "A KM-5534 setting file cannot be applied to a KM-5568."
                                        : "KM-5568にKM-5534の設定ﾌｧｲﾙは反映できません。";
        platform::MsgBox(path + "\r\n" + refusal, GetText(183), platform::MsgIcon::Exclamation);
        return;
    }
    Lock lock(lockEvents);
    // The offline window takes the file's model with its lists; a window of an instrument keeps
    // the instrument's model, so that Set sends what that instrument understands.
    if (offline && FamilyOfMeterType(formMeterType) != FamilyOfMeterType(loaded.MeterType)) {
        formMeterType = loaded.MeterType;
        buildChannelLists();
    }
    for (int ch = 1; ch <= kChannels; ++ch)
        if (!isFamily5534()) setRangeList(ch, ShownExcitation(loaded, ch));
    recordToForm(kScratchSlot, offline);
    enableChannels(cmbChannelMode->currentIndex());
}

// ---- closing ----

void frmSetting::cmdCancel_Click() { close(); }

void frmSetting::reject() { close(); }

void frmSetting::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    SetStatusTimer(true);
}

void frmSetting::closeEvent(QCloseEvent* event) {
    Form_Unload();
    // Accepted here: the dialog's own close handling would turn it into a rejection.
    event->accept();
}

void ShowMeasureSet(int32_t serial) {
    if (frmSetting* open = frmSetting::Instance()) {
        const int32_t shown = ParseInt32(open->lblSerNumDmy->text().toStdString()).value_or(kNoSerial);
        if (shown == serial) {
            open->raise();
            open->activateWindow();
            return;
        }
        open->close();
    }
    auto* window = new frmSetting(mdiMain::Instance());
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->lblSerNum->setText(serial == kNoSerial ? QStringLiteral("---") : QString::fromStdString(FormatNumber(serial, "0000000")));
    window->lblSerNumDmy->setText(QString::number(serial));
    window->show();
}
