#include "mainwin/mdiMain.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <memory>

#include "core/InstrumentCommand.h"
#include "core/clsMakeSpecialFolder.h"
#include "core/frmStatusBar.h"
#include "core/frmVersion.h"
#include "core/mdlDialogs.h"
#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "core/mdlTexts.h"
#include "core/mdlWait.h"
#include "link/mdlConnect.h"
#include "link/mdlUSBCommand.h"
#include "mainwin/MainWindowHooks.h"
#include "mainwin/frmSelectMeterCh.h"
#include "mainwin/mdlMainCommands.h"
#include "mainwin/mdlMeterStatus.h"
#include "platform/Services.h"
#include "platform/qt/PictureQt.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/RunGuard.h"
#include "texts/icons/MainIcons.h"

MainWindowHooks gMainWindowHooks;
std::array<QWidget*, kWaveViewSlots> gWaveViewForms{};

// The status LED: a circle filled with the state's colour, a white highlight dot in front.
class LedWidget : public QWidget {
public:
    explicit LedWidget(QWidget* parent) : QWidget(parent) {}
    void setColor(uint32_t bgr) {
        if (bgr == color_) return;
        color_ = bgr;
        update();
    }
    uint32_t color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(platform::qt::ToQColor(color_));
        p.drawEllipse(r);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.22, 4, 4));
    }

private:
    uint32_t color_ = 0xFFFFFF;
};

namespace {

mdiMain* gInstance = nullptr;
int32_t gReconnectGeneration = 0;
bool gClosingChildren = false;

// The frame's caption is the product code and the maker, the same in both editions.
const char* const kCaption = "KM-9190 Zendal";

constexpr int kTwips = platform::qt::kTwipsPerPixel;
QRect Twips(int left, int top, int width, int height) {
    return QRect(left / kTwips, top / kTwips, width / kTwips, height / kTwips);
}
QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr std::array<int, 11> kShortCutTexts{436, 642, 435, 719, 718, 263, 706, 101, 429, 720, 721};

// The log of a reconnection goes into a text box nobody sees.
class HiddenLog : public ConnectLogBox {
public:
    explicit HiddenLog(QPlainTextEdit* box) : box_(box) {}
    void Clear() override { box_->clear(); }
    void Append(const std::string& text) override {
        box_->moveCursor(QTextCursor::End);
        box_->insertPlainText(Q(text));
    }

private:
    QPlainTextEdit* box_;
};

// Switches the status timer off for a command's exchange and on again on every way out.
class TimerOff {
public:
    explicit TimerOff(QTimer* timer) : timer_(timer) { timer_->stop(); }
    ~TimerOff() { timer_->start(); }
    TimerOff(const TimerOff&) = delete;
    TimerOff& operator=(const TimerOff&) = delete;

private:
    QTimer* timer_;
};

// The progress window of the balance and the card initialisation, unloaded on every way out. The
// run it shows owns it (no Escape or close hides it) and keeps the instrument commands off. While
// the link is brought back in step it says that it waits for the instrument.
class ProgressWindow {
public:
    ProgressWindow(const std::string& caption)
        : waiting_([this](bool on) {
              QLabel* line = frmStatusBar::Get().lblCap;
              if (on) before_ = line->text();
              line->setText(on ? Q(WaitingForInstrumentText()) : before_);
          }) {
        frmStatusBar& bar = frmStatusBar::Get();
        bar.setWindowTitle(Q(caption));
        bar.show();
        busy_ = std::make_unique<platform::RunGuard>(&bar, platform::CloseDuringRun::Refuse, true);
    }
    ~ProgressWindow() {
        // The run ends once its window has gone: until then what the user does is still refused.
        frmStatusBar::Unload();
        busy_.reset();
    }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
    void setLine(const std::string& text) { frmStatusBar::Get().lblCap->setText(Q(text)); }
    void draw(float fraction) { DrawProgressBar(frmStatusBar::Get().picStatus->picture(), fraction, kTrue); }

private:
    std::unique_ptr<platform::RunGuard> busy_;
    QString before_;
    LinkRecoveryNotice waiting_;
};

bool ValidSerial(int32_t serial) { return serial != -1 && serial != 0 && serial != kNoSerial; }

QToolButton* MakeButton(QWidget* parent, const QIcon& icon, Qt::ToolButtonStyle style) {
    auto* b = new QToolButton(parent);
    b->setIcon(icon);
    b->setToolButtonStyle(style);
    b->setAutoRaise(false);
    return b;
}

}  // namespace

mdiMain::mdiMain() {
    gInstance = this;
    setWindowTitle(kCaption);
    setFont(QFont("Noto Sans CJK JP", 9));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    picShtCut = new QWidget(central);
    picShtCut->setFixedHeight(765 / kTwips);
    picStatus = new QWidget(central);
    picStatus->setFixedHeight(855 / kTwips);
    mdiArea = new QMdiArea(central);
    mdiArea->setMinimumHeight(0);
    mdiArea->setBackground(platform::qt::ToQColor(0x8000000Cu));
    column->addWidget(picShtCut);
    column->addWidget(picStatus);
    column->addWidget(mdiArea, 1);
    setCentralWidget(central);

    tmrStatus = new QTimer(this);
    tmrStatus->setInterval(1000);
    connect(tmrStatus, &QTimer::timeout, this, [this] { tmrStatus_Timer(); });

    buildMenus();
    buildShortCutBar();
    buildStatusBar();

    txtDelFile = new QPlainTextEdit(this);
    txtDelFile->hide();
    txtDummy = new QPlainTextEdit(this);
    txtDummy->hide();

    SetCommErrDisplay([this](const std::array<std::string, 4>& texts) {
        for (size_t i = 0; i < lblCommErr.size(); ++i) lblCommErr[i]->setText(Q(texts[i]));
    });

    MDIForm_Load();

    platform::SetInstrumentRunListener([this](bool active) { setRunLock(active); });
    if (platform::InstrumentRunActive()) setRunLock(true);
}

mdiMain::~mdiMain() {
    platform::SetInstrumentRunListener(nullptr);
    SetCommErrDisplay(nullptr);
    if (gInstance == this) gInstance = nullptr;
}

mdiMain* mdiMain::Instance() { return gInstance; }
int32_t mdiMain::ReconnectGeneration() { return gReconnectGeneration; }
bool mdiMain::ClosingChildren() { return gClosingChildren; }

// ---------------------------------------------------------------- construction

void mdiMain::buildMenus() {
    auto item = [this](QMenu* menu, QAction*& action, Handler handler, bool talks = false) {
        action = menu->addAction(QString());
        if (talks)
            connect(action, &QAction::triggered, this, instrumentCommand(handler));
        else
            connect(action, &QAction::triggered, this,
                    [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    mnuFile = menuBar()->addMenu(QString());
    item(mnuFile, mnuFDataFileLoad, &mdiMain::mnuFDataFileLoad_Click);
    item(mnuFile, mnuFCSVChange, &mdiMain::mnuFCSVChange_Click);
    mnuFile->addSeparator();
    item(mnuFile, mnuFMeterRead, &mdiMain::mnuFMeterRead_Click, true);
    mnuFile->addSeparator();
    item(mnuFile, mnuFEND, &mdiMain::mnuFEND_Click);

    mnuSet = menuBar()->addMenu(QString());
    item(mnuSet, mnuEMeasureSet, &mdiMain::mnuEMeasureSet_Click, true);
    item(mnuSet, mnuEMonitorSet, &mdiMain::mnuEMonitorSet_Click);
    item(mnuSet, mnuETimeSet, &mdiMain::mnuETimeSet_Click, true);

    mnuWindow = menuBar()->addMenu(QString());
    item(mnuWindow, mnuWHorizontal, &mdiMain::mnuWHorizontal_Click);
    item(mnuWindow, mnuWVertical, &mdiMain::mnuWVertical_Click);
    item(mnuWindow, mnuVCascade, &mdiMain::mnuVCascade_Click);
    mnuWindow->addSeparator();
    for (auto [action, handler] : {std::pair{&mnuVShortCut, &mdiMain::mnuVShortCut_Click},
                                   std::pair{&mnuVStatus, &mdiMain::mnuVStatus_Click}}) {
        QAction* a = mnuWindow->addAction(QString());
        a->setCheckable(true);
        a->setChecked(true);
        *action = a;
        // The handler decides the new state itself, as a click on the item does.
        connect(a, &QAction::triggered, this, [this, a, handler = handler] {
            a->setChecked(!a->isChecked());
            guarded([this, handler] { (this->*handler)(); });
        });
    }
    // The Window menu lists the open child windows below its own items.
    auto* listed = new QList<QAction*>();
    connect(mnuWindow, &QMenu::aboutToShow, this, [this, listed] {
        for (QAction* a : *listed) {
            mnuWindow->removeAction(a);
            a->deleteLater();
        }
        listed->clear();
        const auto windows = mdiArea->subWindowList();
        if (!windows.isEmpty()) listed->append(mnuWindow->addSeparator());
        int n = 1;
        for (QMdiSubWindow* w : windows) {
            QAction* a = mnuWindow->addAction(QString("&%1 %2").arg(n++).arg(w->windowTitle()));
            a->setCheckable(true);
            a->setChecked(w == mdiArea->activeSubWindow());
            connect(a, &QAction::triggered, this, [this, w] { mdiArea->setActiveSubWindow(w); });
            listed->append(a);
        }
    });
    connect(this, &QObject::destroyed, [listed] { delete listed; });

    mnuEtc = menuBar()->addMenu(QString());
    item(mnuEtc, mnuCBalance, &mdiMain::mnuCBalance_Click, true);
    item(mnuEtc, mnuCCAL, &mdiMain::mnuCCAL_Click, true);
    mnuCCAL->setVisible(false);
    item(mnuEtc, mnuCOpen, &mdiMain::mnuCOpen_Click, true);
    item(mnuEtc, mnuCSetList, &mdiMain::mnuCSetList_Click, true);
    mnuEtc->addSeparator();
    item(mnuEtc, mnuCCFinit, &mdiMain::mnuCCFinit_Click, true);
    mnuEtc->addSeparator();
    item(mnuEtc, mnuCReconnect, &mdiMain::mnuCReconnect_Click, true);
    mnuEtc->addSeparator();
    // The version window leads to the adjustment window, which talks to the instruments.
    item(mnuEtc, mnuCVersion, &mdiMain::mnuCVersion_Click, true);

    // Opening a menu title moves the focus to the first shortcut button.
    for (QMenu* m : {mnuFile, mnuSet, mnuWindow, mnuEtc}) {
        connect(m, &QMenu::aboutToShow, this, [this] {
            cmdShtCut[0]->setFocus();
            refreshCommandAvailability();
        });
    }
}

void mdiMain::buildShortCutBar() {
    constexpr std::array<int, 11> lefts{60, 960, 1860, 2880, 3780, 4800, 5700, 6600, 7500, 8520, 9300};
    for (int i = 0; i < 11; ++i) {
        QToolButton* b = MakeButton(picShtCut, mainicons::ShortCut(i), Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(24, 24));
        // Small enough that the longest Japanese caption fits the 61-pixel button.
        QFont f = b->font();
        f.setPixelSize(10);
        b->setFont(f);
        b->setGeometry(Twips(lefts[static_cast<size_t>(i)], 60, kShortCutWidths[static_cast<size_t>(i)], 660));
        connect(b, &QToolButton::clicked, this, [this, i] { cmdShtCut_Click(i); });
        cmdShtCut[static_cast<size_t>(i)] = b;
    }
    auto line = [this](QWidget* parent, int y, uint32_t colour) {
        auto* f = new QFrame(parent);
        f->setGeometry(0, y, width(), 1);
        f->setAutoFillBackground(true);
        QPalette pal = f->palette();
        pal.setColor(QPalette::Window, platform::qt::ToQColor(colour));
        f->setPalette(pal);
        return f;
    };
    linSepShtu = line(picShtCut, 0, 0x808080);
    linSepShtb = line(picShtCut, 750 / kTwips, 0xFFFFFF);
    linSepSta = line(picStatus, 0, 0x808080);

    picCommErrorViewCnt = new QWidget(picShtCut);
    picCommErrorViewCnt->setGeometry(Twips(13500, 120, 375, 555));
    picCommErrorViewCnt->installEventFilter(this);
    picCommError = new QWidget(picShtCut);
    picCommError->setGeometry(Twips(10200, 40, 2415, 735));
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(picCommError);
        l->setGeometry(Twips(0, i * 180, 1935, 195));
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, platform::qt::ToQColor(0xC0C0C0));
        l->setPalette(pal);
        QFont f = l->font();
        f.setPixelSize(10);
        l->setFont(f);
        lblCommErr[static_cast<size_t>(i)] = l;
    }
    picCommError->hide();
}

void mdiMain::buildMeterBox(int box) {
    const bool large = box == kLargePanel;
    auto* frame = new QFrame(picStatus);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    if (large) frame->setGeometry(Twips(1320, 40, 5205, 795));
    fraMeterStatus[static_cast<size_t>(box)] = frame;

    auto* panel = new QWidget(frame);
    panel->setGeometry(Twips(360, 60, 1275, 255));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    picBoxNo[static_cast<size_t>(box)] = panel;
    auto* label = new QLabel(panel);
    label->setGeometry(Twips(60, 30, 1155, 195));
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    lblSerNumber[static_cast<size_t>(box)] = label;

    auto* led = new LedWidget(frame);
    led->setGeometry(Twips(60, 60, 270, 270));
    shpStatus[static_cast<size_t>(box)] = led;

    const auto style = large ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    QToolButton* start = MakeButton(frame, mainicons::Meter(mainicons::MeterButton::Start), style);
    QToolButton* stop = MakeButton(frame, mainicons::Meter(mainicons::MeterButton::Stop), style);
    QToolButton* trig = MakeButton(frame, mainicons::Meter(mainicons::MeterButton::Trigger), style);
    if (large) {
        start->setGeometry(Twips(1690, 60, 1140, 675));
        stop->setGeometry(Twips(2820, 60, 1140, 675));
        trig->setGeometry(Twips(3950, 60, 1155, 675));
        cmbSerNum = new QComboBox(frame);
        cmbSerNum->setGeometry(Twips(360, 360, 1260, 300 + 45));
        connect(cmbSerNum, qOverload<int>(&QComboBox::activated), this, [this] { guarded([this] { cmbSerNum_Click(); }); });
    } else {
        start->setGeometry(Twips(60, 370, 540, 375));
        stop->setGeometry(Twips(590, 370, 540, 375));
        trig->setGeometry(Twips(1110, 370, 540, 375));
    }
    // The large panel's buttons act on the instrument it shows at the click, however long the
    // command waits for the monitor cycle.
    auto boxCommand = [this, box](void (mdiMain::*handler)(int)) {
        return InstrumentCommandAsGiven(
            this,
            [this, box, handler]() -> std::function<void()> {
                const int target = box == kLargePanel ? getSelectMeterNo() : box;
                return [this, target, handler] { guarded([this, target, handler] { (this->*handler)(target); }); };
            },
            WhileWaiting::BusyPointerOnly);
    };
    connect(start, &QToolButton::clicked, this, boxCommand(&mdiMain::cmdStart_Click));
    connect(stop, &QToolButton::clicked, this, boxCommand(&mdiMain::cmdStop_Click));
    connect(trig, &QToolButton::clicked, this, boxCommand(&mdiMain::cmdMtrg_Click));
    cmdStart[static_cast<size_t>(box)] = start;
    cmdStop[static_cast<size_t>(box)] = stop;
    cmdMtrg[static_cast<size_t>(box)] = trig;
}

void mdiMain::buildStatusBar() {
    for (int box = 0; box <= kMaxMeters; ++box) buildMeterBox(box);

    picStaContents = new QWidget(picStatus);
    picStaContents->setGeometry(Twips(60, 60, 1215, 375));
    auto* contents = new QButtonGroup(this);
    constexpr std::array<int, 3> contentLefts{0, 390, 780};
    constexpr std::array<int, 3> contentWidths{400, 400, 420};
    for (int i = 0; i < 3; ++i) {
        QToolButton* b = MakeButton(picStaContents, mainicons::Contents(i), Qt::ToolButtonIconOnly);
        b->setCheckable(true);
        b->setIconSize(QSize(20, 16));
        b->setGeometry(Twips(contentLefts[static_cast<size_t>(i)], 40, contentWidths[static_cast<size_t>(i)], 300));
        contents->addButton(b, i);
        connect(b, &QToolButton::clicked, this, [this, i] { guarded([this, i] { optStaContents_Click(i); }); });
        optStaContents[static_cast<size_t>(i)] = b;
    }
    auto* modes = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        QToolButton* b = MakeButton(picStatus, mainicons::Layout(i), Qt::ToolButtonIconOnly);
        b->setCheckable(true);
        b->setIconSize(QSize(32, 16));
        b->setGeometry(Twips(60 + i * 600, 470, 615, 325));
        modes->addButton(b, i);
        connect(b, &QToolButton::clicked, this, [this, i] { guarded([this, i] { optStaMode_Click(i); }); });
        optStaMode[static_cast<size_t>(i)] = b;
    }
}

void mdiMain::setCaptions() {
    for (size_t i = 0; i < cmdShtCut.size(); ++i) cmdShtCut[i]->setText(Q(GetText(kShortCutTexts[i])));
    const std::pair<QMenu*, int> menus[] = {{mnuFile, 437}, {mnuSet, 441}, {mnuWindow, 726}, {mnuEtc, 448}};
    for (const auto& [menu, id] : menus) menu->setTitle(Q(GetText(id)));
    const std::pair<QAction*, int> items[] = {
        {mnuFDataFileLoad, 438}, {mnuFCSVChange, 658}, {mnuFMeterRead, 439}, {mnuFEND, 440},
        {mnuEMeasureSet, 442},   {mnuEMonitorSet, 725}, {mnuETimeSet, 443},  {mnuWHorizontal, 727},
        {mnuWVertical, 728},     {mnuVCascade, 729},    {mnuVShortCut, 730}, {mnuVStatus, 731},
        {mnuCBalance, 449},      {mnuCCAL, 705},        {mnuCOpen, 450},     {mnuCSetList, 451},
        {mnuCCFinit, 452},       {mnuCReconnect, 732},  {mnuCVersion, 455},
    };
    for (const auto& [action, id] : items) action->setText(Q(GetText(id)));
    cmdStart[0]->setText(Q(GetText(722)));
    cmdStop[0]->setText(Q(GetText(723)));
    cmdMtrg[0]->setText(Q(GetText(724)));
    for (int box = 1; box <= kMaxMeters; ++box) {
        const QString tip = Q(GetText(419 + box));
        picBoxNo[static_cast<size_t>(box)]->setToolTip(tip);
        lblSerNumber[static_cast<size_t>(box)]->setToolTip(tip);
    }
}

void mdiMain::refreshCommandAvailability() {
    const auto& h = gMainWindowHooks;
    auto set = [this](QAction* action, int button, bool available) {
        if (action) setCommandEnabled(action, available);
        if (button >= 0) setCommandEnabled(cmdShtCut[static_cast<size_t>(button)], available);
    };
    set(mnuFDataFileLoad, 0, h.showDataFileChooser && h.createViewer && h.drawViewer);
    set(mnuFCSVChange, 1, static_cast<bool>(h.showCsvConverter));
    set(mnuFMeterRead, 2, h.readDirectory && h.showCardReader);
    set(mnuEMeasureSet, 3, static_cast<bool>(h.showMeasureSet));
    set(mnuEMonitorSet, 4, static_cast<bool>(h.showMonitorChooser));
    set(mnuETimeSet, -1, static_cast<bool>(h.showClock));
    set(mnuCCAL, 6, static_cast<bool>(h.showCalibration));
    set(mnuCOpen, 7, static_cast<bool>(h.showCheck));
    set(mnuCSetList, 8, static_cast<bool>(h.showSettingsList));
}

// ---------------------------------------------------------------- load, unload, layout

void mdiMain::MDIForm_Load() {
    setCaptions();
    // The client area is exactly the two bars; monitors and viewers get room when the user
    // enlarges the window.
    resize(19020 / kTwips, menuBar()->sizeHint().height() + picShtCut->height() + picStatus->height());
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        move(s.x() + (s.width() - width()) / 2, s.y());
    }
    errPanelClicks = 0;
    initMeterPanel();
}

void mdiMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (frameChecked) return;
    frameChecked = true;
    keepFrameOnScreen(40);
}

// The window is placed centred at the top of the screen before it has a frame. A window manager
// then puts the frame around it, so its title bar would lie above the screen, out of reach: once
// the frame is known, the frame itself goes centred to the top. Its place is worked out anew, not
// kept from where the frame was first seen: a busy window manager may report the window at the
// screen's corner at first. Without a frame (no window manager) nothing moves.
void mdiMain::keepFrameOnScreen(int triesLeft) {
    QWindow* window = windowHandle();
    QScreen* screen = window ? window->screen() : nullptr;
    if (!window || !screen || !isVisible()) return;
    const QMargins margins = window->frameMargins();
    if (margins.top() > 0) {
        const QRect area = screen->availableGeometry();
        if (window->framePosition().y() < area.top()) {
            const int frameWidth = window->width() + margins.left() + margins.right();
            window->setFramePosition(QPoint(area.x() + (area.width() - frameWidth) / 2, area.top()));
        }
        return;
    }
    if (triesLeft > 0) QTimer::singleShot(50, this, [this, triesLeft] { keepFrameOnScreen(triesLeft - 1); });
}

void mdiMain::MDIForm_Unload() {
    tmrStatus->stop();
    RunShutdownSequence();
    hide();
}

void mdiMain::closeEvent(QCloseEvent* event) {
    // Ending the program closes the instrument link under a run that is still using it.
    if (platform::InstrumentRunActive()) {
        event->ignore();
        return;
    }
    if (!ProgramEnding() && MonitorCycleUnfinished()) {
        // The monitor cycle still uses the link: the program ends once the cycle has returned to
        // the main loop, and the cycle stops at once instead of retrying and reconnecting.
        event->ignore();
        EndOutsideMonitorCycle([this] {
            if (!ProgramEnding()) close();
        });
        return;
    }
    if (!ProgramEnding()) {
        // Child windows go first, so monitor windows store their place before the configuration
        // file is written.
        gClosingChildren = true;
        mdiArea->closeAllSubWindows();
        gClosingChildren = false;
        guarded([this] { MDIForm_Unload(); });
    }
    event->accept();
}

void mdiMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    for (QFrame* line : {linSepShtu, linSepShtb, linSepSta}) {
        if (line) line->setGeometry(0, line->y(), width(), 1);
    }
}

bool mdiMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picCommErrorViewCnt && event->type() == QEvent::MouseButtonPress) {
        guarded([this] { picCommErrorViewCnt_Click(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void mdiMain::initMeterPanel() {
    NormaliseStatusSettings();
    cmbSerNum->clear();
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        const MeterInfo& m = gMeters[slot];
        cmbSerNum->addItem(m.DevIndex == -1 ? Q(GetText(256)) : Q(SerialText(m.SerialNo)));
    }
    cmbSerNum->setCurrentIndex(gSelMeterNo - 1);
    initMeterBoxes();
    optStaContents[static_cast<size_t>(gStatusContents)]->setChecked(true);
    optStaContents_Click(static_cast<int>(gStatusContents));
    optStaMode[static_cast<size_t>(gStatusMode)]->setChecked(true);
    optStaMode_Click(static_cast<int>(gStatusMode));
    setShortCutLayout();
    refreshCommandAvailability();
    tmrStatus->start();
}

void mdiMain::initMeterBoxes() {
    for (int box = 1; box <= kMaxMeters; ++box) {
        const MeterInfo& m = gMeters[box];
        if (m.DevIndex == -1) {
            setBoxText(box, GetText(256));
            setBoxButtonsEnabled(box, false);
        } else {
            setBoxText(box, SerialText(m.SerialNo));
            if (m.MasterSlave == 0) setBoxButtonsEnabled(box, true);
            if (m.MasterSlave == 1) setBoxButtonsEnabled(box, false);
        }
    }
}

void mdiMain::setShortCutLayout() {
    const bool analog = AnyAnalogOutputModel();
    const auto lefts = ShortCutLefts(analog);
    for (int i = 7; i <= 10; ++i) {
        QToolButton* b = cmdShtCut[static_cast<size_t>(i)];
        b->move(lefts[static_cast<size_t>(i)] / kTwips, b->y());
    }
    // Without an analog-output model the check button lies over the calibration button.
    cmdShtCut[7]->raise();
    mnuCCAL->setVisible(analog);
    cmdShtCut[6]->setFocusPolicy(analog ? Qt::TabFocus : Qt::NoFocus);
}

void mdiMain::setStatusLayout() {
    if (gStatusMode != 0 && gStatusMode != 1) return;
    for (int box = 1; box <= kMaxMeters; ++box) {
        const BoxPlace place = StatusBoxPlace(gStatusMode, gSelMeterNo, box);
        QFrame* frame = fraMeterStatus[static_cast<size_t>(box)];
        if (!place.visible) {
            frame->hide();
            continue;
        }
        frame->setGeometry(Twips(place.left, place.top, 1725, place.height));
        frame->show();
    }
    fraMeterStatus[0]->setVisible(gStatusMode == 1);
}

// ---------------------------------------------------------------- status panel

std::vector<QObject*> mdiMain::instrumentCommands() const {
    // Exit too: it closes the link the run is using.
    std::vector<QObject*> list{mnuFMeterRead, mnuEMeasureSet, mnuEMonitorSet, mnuETimeSet,
                               mnuCBalance,   mnuCCAL,        mnuCOpen,       mnuCSetList,
                               mnuCCFinit,    mnuCReconnect,  mnuCVersion,    mnuFEND};
    for (int i = 2; i <= 10; ++i) list.push_back(cmdShtCut[static_cast<size_t>(i)]);
    for (int box = 0; box <= kMaxMeters; ++box) {
        for (const auto* buttons : {&cmdStart, &cmdStop, &cmdMtrg}) list.push_back((*buttons)[static_cast<size_t>(box)]);
    }
    return list;
}

void mdiMain::setRunLock(bool active) {
    if (active == runLocked_) return;
    runLocked_ = active;
    // QAction and QWidget both carry the "enabled" property.
    for (QObject* command : instrumentCommands()) {
        if (active) {
            enabledBeforeRun_.insert(command, command->property("enabled").toBool());
            command->setProperty("enabled", false);
        } else {
            command->setProperty("enabled", enabledBeforeRun_.value(command, true));
        }
    }
    if (!active) enabledBeforeRun_.clear();
}

void mdiMain::setCommandEnabled(QObject* command, bool enabled) {
    if (runLocked_ && enabledBeforeRun_.contains(command))
        enabledBeforeRun_[command] = enabled;
    else
        command->setProperty("enabled", enabled);
}

void mdiMain::tmrStatus_Timer() {
    // An instrument run owns the link until it ends.
    if (platform::InstrumentRunActive()) return;
    guarded([this] { RefreshMeterStatus(); });
}

void mdiMain::RefreshMeterStatus() {
    if (gUsbBusy != 0) return;
    // What was given during the poll and waited for it runs from the main loop once this tick has
    // returned there, never from here: the tick may come inside another command's window.
    if (PollMeterStatus()) UpdateChangedStatusRows();
}

void mdiMain::UpdateChangedStatusRows() {
    for (int slot : CollectChangedStatusRows()) {
        ShowStatusRow(slot, slot);
        if (slot == gSelMeterNo) ShowStatusRow(slot, kLargePanel);
    }
}

void mdiMain::ShowStatusRow(int slot, int box) {
    const MeterInfo& m = gMeters[slot];
    if (auto text = StatusBoxText(m, gStatusContents)) setBoxText(box, *text);
    if (m.DevIndex < 0) {
        setBoxText(box, GetText(256));
        setBoxButtonsEnabled(box, false);
        LEDColorChg(static_cast<int16_t>(box), kStateNone);
    } else {
        setBoxButtonsEnabled(box, true);
        LEDColorChg(static_cast<int16_t>(box), m.State);
    }
}

std::string mdiMain::LEDColorChg(int16_t Index, int16_t colorNum) {
    if (Index < 0 || Index > kMaxMeters) return {};
    LedWidget* led = shpStatus[static_cast<size_t>(Index)];
    if (auto colour = LedColorForCode(colorNum)) led->setColor(*colour);
    led->setToolTip(Q(LedTipForCode(colorNum)));
    return {};
}

uint32_t mdiMain::ledColor(int Index) const { return shpStatus[static_cast<size_t>(Index)]->color(); }
QString mdiMain::ledTip(int Index) const { return shpStatus[static_cast<size_t>(Index)]->toolTip(); }

std::string mdiMain::chgMSString(int16_t ms) { return MasterSlaveText(ms); }

void mdiMain::setBoxButtonsEnabled(int box, bool enabled) {
    setCommandEnabled(cmdStart[static_cast<size_t>(box)], enabled);
    setCommandEnabled(cmdStop[static_cast<size_t>(box)], enabled);
    setCommandEnabled(cmdMtrg[static_cast<size_t>(box)], enabled);
}

void mdiMain::setBoxText(int box, const std::string& text) { lblSerNumber[static_cast<size_t>(box)]->setText(Q(text)); }

void mdiMain::cmbSerNum_Click() {
    const int chosen = cmbSerNum->currentIndex() + 1;
    if (chosen == gSelMeterNo || chosen < 1) return;
    gSelMeterNo = chosen;
    ShowStatusRow(gSelMeterNo, kLargePanel);
    setStatusLayout();
}

void mdiMain::optStaContents_Click(int Index) {
    gStatusContents = Index;
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        const MeterInfo& m = gMeters[slot];
        if (m.DevIndex == -1) continue;
        const auto text = StatusBoxText(m, Index);
        if (!text) continue;
        setBoxText(slot, *text);
        if (slot == gSelMeterNo) setBoxText(kLargePanel, *text);
    }
}

void mdiMain::optStaMode_Click(int Index) {
    gStatusMode = Index;
    setStatusLayout();
}

// ---------------------------------------------------------------- frame commands

void mdiMain::guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        platform::MsgBox(GetText(618) + "\r\n" + e.what(), kCaption, platform::MsgIcon::Exclamation);
    } catch (...) {
        platform::MsgBox(GetText(618), kCaption, platform::MsgIcon::Exclamation);
    }
}

std::function<void()> mdiMain::instrumentCommand(Handler handler) {
    for (const auto& [h, command] : instrumentCommands_)
        if (h == handler) return command;
    // The main window's own controls keep working while it waits: its commands read nothing from
    // them.
    instrumentCommands_.emplace_back(
        handler, InstrumentCommand(
                     this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); },
                     WhileWaiting::BusyPointerOnly));
    return instrumentCommands_.back().second;
}

void mdiMain::cmdShtCut_Click(int Index) {
    static constexpr Handler handlers[11] = {
        &mdiMain::mnuFDataFileLoad_Click, &mdiMain::mnuFCSVChange_Click, &mdiMain::mnuFMeterRead_Click,
        &mdiMain::mnuEMeasureSet_Click,   &mdiMain::mnuEMonitorSet_Click, &mdiMain::mnuCBalance_Click,
        &mdiMain::mnuCCAL_Click,          &mdiMain::mnuCOpen_Click,       &mdiMain::mnuCSetList_Click,
        &mdiMain::mnuCCFinit_Click,       &mdiMain::mnuCReconnect_Click,
    };
    static constexpr bool talks[11] = {false, false, true, true, false, true, true, true, true, true, true};
    if (Index < 0 || Index > 10) return;
    if (talks[Index])
        instrumentCommand(handlers[Index])();
    else
        guarded([this, Index] { (this->*handlers[Index])(); });
}

void mdiMain::mnuVShortCut_Click() {
    const bool show = !mnuVShortCut->isChecked();
    mnuVShortCut->setChecked(show);
    picShtCut->setVisible(show);
    gShowShortCut = show ? kTrue : kFalse;
}

void mdiMain::mnuVStatus_Click() {
    const bool show = !mnuVStatus->isChecked();
    mnuVStatus->setChecked(show);
    picStatus->setVisible(show);
    gShowStatusBar = show ? kTrue : kFalse;
}

void mdiMain::mnuWHorizontal_Click() { arrangeWindows(1); }
void mdiMain::mnuWVertical_Click() { arrangeWindows(2); }
void mdiMain::mnuVCascade_Click() { arrangeWindows(0); }

void mdiMain::arrangeWindows(int mode) {
    const auto& monitorWindow = gMainWindowHooks.monitorWindow;
    if (monitorWindow) {
        for (const MonitorRef& ref : MonitorFocusOrder()) {
            if (QMdiSubWindow* w = monitorWindow(ref.kind, ref.index)) mdiArea->setActiveSubWindow(w);
        }
    }
    if (mode == 0) {
        mdiArea->cascadeSubWindows();
    } else {
        // Front window first, as the user sees them.
        QList<QMdiSubWindow*> windows;
        const auto stacking = mdiArea->subWindowList(QMdiArea::StackingOrder);
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
            if ((*it)->isVisible() && !(*it)->isMinimized()) windows.append(*it);
        }
        const QSize area = mdiArea->viewport()->size();
        const auto rects = TileRects(mode, static_cast<int>(windows.size()), area.width(), area.height());
        for (size_t i = 0; i < rects.size(); ++i) {
            QMdiSubWindow* w = windows[static_cast<qsizetype>(i)];
            if (w->isMaximized()) w->showNormal();
            w->setGeometry(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
    }
    if (monitorWindow) {
        for (const MonitorRef& ref : MonitorStoreOrder()) {
            if (QMdiSubWindow* w = monitorWindow(ref.kind, ref.index)) {
                const QRect g = w->geometry();
                StoreMonitorGeometry(ref, platform::qt::PixelsToTwips(g.y()), platform::qt::PixelsToTwips(g.x()),
                                     platform::qt::PixelsToTwips(g.height()), platform::qt::PixelsToTwips(g.width()));
            }
        }
    }
}

void mdiMain::picCommErrorViewCnt_Click() {
    ++errPanelClicks;
    if (errPanelClicks == 20) {
        const auto texts = CommErrLabelTexts();
        for (size_t i = 0; i < lblCommErr.size(); ++i) lblCommErr[i]->setText(Q(texts[i]));
        picCommError->show();
        picCommError->raise();
        errPanelClicks = 0;
    } else {
        picCommError->hide();
    }
}

int32_t mdiMain::viewFrmWaveView() {
    if (!gMainWindowHooks.createViewer) return -1;
    const int slot = AllocateViewerSlot();
    if (slot < 0) {
        const std::string text = gLangOffset == 5000
                                     ? "All 128 viewer windows are in use. Close a viewer window and try again."
                                     : "波形ビューアは128画面まで開けます。ビューアを閉じてから開いてください。";
        platform::MsgBox(text, kCaption, platform::MsgIcon::Information);
        return -1;
    }
    QWidget* viewer = nullptr;
    try {
        viewer = gMainWindowHooks.createViewer(slot);
    } catch (...) {
        ReleaseViewerSlot(slot);
        throw;
    }
    if (!viewer) {
        ReleaseViewerSlot(slot);
        return -1;
    }
    gWaveViewForms[static_cast<size_t>(slot)] = viewer;
    // The slot is free again once its viewer has gone, whichever way it was closed.
    connect(viewer, &QObject::destroyed, this, [slot] {
        gWaveViewForms[static_cast<size_t>(slot)] = nullptr;
        ReleaseViewerSlot(slot);
    });
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    const QSize made = viewer->size();
    if (!viewer->parentWidget()) mdiArea->addSubWindow(viewer)->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    // The new viewer comes to the front with the focus. When the main window is not active yet (a
    // dialog such as Cut has just closed), it returns the focus to its last focus widget once it
    // is active again: that widget must lie in the new viewer, not in the one the dialog came from.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(viewer->parentWidget())) {
        makeRoomFor(sub, made);
        mdiArea->setActiveSubWindow(sub);
        viewer->setFocus(Qt::OtherFocusReason);
    }
    return slot;
}

// The main window starts only as tall as its bars, and a subwindow shown in a client area too low
// for it is squeezed to its title bar: a viewer opened there would show nothing of its graph. The
// window grows, as far as the screen allows, until its client area holds the viewer at the size it
// was made with (`wanted`), and the viewer gets that size, or as much of it as there is room for.
void mdiMain::makeRoomFor(QMdiSubWindow* sub, QSize wanted) {
    const QSize border = sub->size() - sub->widget()->size();
    const QSize room = mdiArea->viewport()->size();
    const QSize need = room.expandedTo(wanted + border + QSize(sub->x(), sub->y()));
    const QSize before = size();
    QSize grown = before + (need - room);
    QScreen* s = screen();
    if (!s || isMaximized() || isFullScreen()) grown = before;
    if (grown != before) {
        const QRect area = s->availableGeometry();
        const QSize frame = frameGeometry().size() - before;
        grown = grown.boundedTo(area.size() - frame).expandedTo(before);
        // The grown frame stays on the screen: it moves up or left as far as it must.
        const QRect after(frameGeometry().topLeft(), grown + frame);
        const QPoint shift(std::min(0, area.right() - after.right()),
                           std::min(0, area.bottom() - after.bottom()));
        resize(grown);
        if (!shift.isNull()) move(pos() + shift);
    }
    // The room the client area has at the new size (under a window manager the window may take it
    // only after this returns).
    const QSize roomAfter = room + (grown - before);
    const QSize fit = (wanted + border).boundedTo(roomAfter);
    const QPoint at(std::clamp(sub->x(), 0, std::max(0, roomAfter.width() - fit.width())),
                    std::clamp(sub->y(), 0, std::max(0, roomAfter.height() - fit.height())));
    sub->setGeometry(QRect(at, fit));
}

void mdiMain::openViewer() {
    const int32_t slot = viewFrmWaveView();
    if (slot < 0) return;
    gMainWindowHooks.drawViewer(slot, gWaveViewForms[static_cast<size_t>(slot)]);
}

int32_t mdiMain::chooseMeter(int16_t mode) { return ShowMeterChooser(mode); }

// ---------------------------------------------------------------- instrument commands

void mdiMain::cmdStart_Click(int Index) {
    const int box = Index == kLargePanel ? getSelectMeterNo() : Index;
    if (SendRUN(gMeters[box].SerialNo) == 0) updateMeterLED(static_cast<int16_t>(box));
}

void mdiMain::cmdStop_Click(int Index) {
    const int box = Index == kLargePanel ? getSelectMeterNo() : Index;
    if (SendHLT(gMeters[box].SerialNo) == 0) updateMeterLED(static_cast<int16_t>(box));
}

void mdiMain::cmdMtrg_Click(int Index) {
    const int box = Index == kLargePanel ? getSelectMeterNo() : Index;
    if (SendMTR(gMeters[box].SerialNo) == 0) updateMeterLED(static_cast<int16_t>(box));
}

void mdiMain::updateMeterLED(int16_t box) {
    MeterInfo& meter = gMeters[box];
    // Forget the last reply so that a failed request cannot paint another instrument's state.
    gRecvText.clear();
    const int32_t r = SendSTA(meter.DevIndex);
    const auto state = StateFromReply(gRecvText);
    if (r >= 0 && state) {
        meter.State = *state;
        LEDColorChg(box, meter.State);
    } else {
        // Treated as a failed poll: the next tick shows the box disconnected.
        meter.DevIndex = -1;
    }
    platform::pump().doEvents();
}

void mdiMain::mnuCBalance_Click() {
    chooseMeter(1);
    const auto plan = BuildBalancePlan(gSelSerial, gSelChannel);
    if (plan.empty()) return;
    size_t total = 0;
    for (const auto& item : plan) total += item.channels.size();

    ProgressWindow progress(GetText(263));
    platform::pump().doEvents();
    TimerOff timerOff(tmrStatus);
    // A refusal taken for another channel's success must not end the run as if all went well.
    LinkRun run;
    size_t done = 0;
    for (const auto& item : plan) {
        for (int16_t channel : item.channels) {
            progress.setLine(GetText(510) + SerialText(item.serial) + GetText(517) + std::to_string(channel) +
                             GetText(518));
            platform::pump().doEvents();
            const int32_t r = SendBAL(item.serial, channel);
            if (run.outOfStep()) {
                ShowLinkOutOfStep();
                return;
            }
            // A lost instrument has had its one box; no other channel can be balanced either.
            if (r != 0 && r != 20 && InstrumentLostInRun(item.serial, r)) return;
            if (r != 0 && r != 20) {
                const int answer = platform::MsgBox(GetText(519), GetText(520), platform::MsgIcon::Exclamation,
                                                    platform::MsgButtons::YesNo);
                if (answer == platform::kNo) return;
            }
            ++done;
            progress.draw(static_cast<float>(done) / static_cast<float>(total));
            platform::pump().doEvents();
        }
    }
    // The last channels' answers stand only once the instrument is seen in step after them.
    run.finish();
}

void mdiMain::mnuCCFinit_Click() {
    const int32_t serial = chooseMeter(4);
    if (!ValidSerial(serial)) return;
    const std::string question =
        GetText(510) + SerialText(serial) + GetText(511) + GetText(512) + "\r\n" + GetText(513);
    const int answer = platform::MsgBox(question, GetText(514), platform::MsgIcon::Exclamation,
                                        platform::MsgButtons::OkCancel);
    TimerOff timerOff(tmrStatus);
    if (answer != platform::kOk) return;
    ProgressWindow progress(GetText(516));
    progress.setLine(GetText(515));
    platform::pump().doEvents();
    {
        // A run of one exchange: the answer is the FMT's own only once the link is seen in step
        // after it (a late copy of an earlier answer would read as success).
        LinkRun run;
        SendFMT(serial);
        run.finish();
    }
    progress.draw(1.0f);
    platform::pump().doEvents();
}

void mdiMain::reconnectMeters() {
    // The whole reconnection exchanges with the instruments; the main window stays open meanwhile.
    platform::RunGuard busy(this, platform::CloseDuringRun::Refuse, true);
    tmrStatus->stop();
    if (gMainWindowHooks.unloadMonitor) {
        for (const MonitorRef& ref : MonitorStoreOrder()) gMainWindowHooks.unloadMonitor(ref.kind, ref.index);
    }
    // A monitor pass interrupted by this reconnect sees the new generation and abandons itself.
    ++gReconnectGeneration;
    if (gMainHooks.saveConfigFile) gMainHooks.saveConfigFile();
    InitGlobalData();
    if (gMainHooks.loadConfigFile) gMainHooks.loadConfigFile();
    HiddenLog log(txtDummy);
    ConnectMeters(false, log);
    if (gMainHooks.openSavedMonitors) gMainHooks.openSavedMonitors();
    WaitSeconds(0.5);
    initMeterPanel();
    tmrStatus->start();
}

void mdiMain::Auto_Reconnect() {
    guarded([this] { reconnectMeters(); });
}

void mdiMain::mnuCReconnect_Click() {
    const int answer = platform::MsgBox(GetText(456), GetText(419), platform::MsgIcon::Information,
                                        platform::MsgButtons::OkCancel);
    if (answer != platform::kOk) return;
    // Back to the main loop that is already running: no second loop is stacked on this one.
    reconnectMeters();
}

void mdiMain::mnuFEND_Click() {
    EndOutsideMonitorCycle([this] {
        if (!ProgramEnding()) MDIForm_Unload();
    });
}

void mdiMain::mnuCVersion_Click() {
    TimerOff timerOff(tmrStatus);
    frmVersion version(this);
    version.exec();
}

// ---------------------------------------------------------------- windows of later subsystems

void mdiMain::mnuFDataFileLoad_Click() {
    const auto& h = gMainWindowHooks;
    if (!h.showDataFileChooser || !h.createViewer || !h.drawViewer) return;
    gDialogResult = 0;
    h.showDataFileChooser();
    if (gDialogResult != 0) return;
    platform::qt::BusyPointer busy;
    openViewer();
}

void mdiMain::mnuFCSVChange_Click() {
    if (gMainWindowHooks.showCsvConverter) gMainWindowHooks.showCsvConverter();
}

void mdiMain::mnuFMeterRead_Click() {
    const auto& h = gMainWindowHooks;
    if (!h.readDirectory || !h.showCardReader) return;
    const int32_t serial = chooseMeter(3);
    if (!ValidSerial(serial)) return;
    TimerOff timerOff(tmrStatus);
    if (h.readDirectory(serial) != 0) return;
    gDialogResult = serial;
    h.showCardReader();
    if (gDialogResult == 1 && h.createViewer && h.drawViewer) openViewer();
}

void mdiMain::mnuEMeasureSet_Click() {
    if (!gMainWindowHooks.showMeasureSet) return;
    const int32_t serial = chooseMeter(3);
    if (serial == -1 || serial == 0) return;
    tmrStatus->stop();
    gMainWindowHooks.showMeasureSet(serial);
    tmrStatus->start();
}

void mdiMain::mnuEMonitorSet_Click() {
    if (!gMainWindowHooks.showMonitorChooser) return;
    gMainWindowHooks.showMonitorChooser();
    if (gMoniSelectOK != 0) applyMonitorSelection();
}

void mdiMain::applyMonitorSelection() {
    for (int position = 0; position < kMoniTotal; ++position) {
        const MonitorRef ref = MonitorAtChooserPosition(position);
        const bool wanted = gMoniSelect[static_cast<size_t>(position)] != kFalse;
        const bool open = MonitorRecordOpen(ref);
        if (wanted && !open) {
            SetMonitorRecordOpen(ref, true);
            gMoniIndex = ref.index;
            if (gMainWindowHooks.openMonitor) gMainWindowHooks.openMonitor(ref.kind, ref.index);
        } else if (!wanted && open) {
            SetMonitorRecordOpen(ref, false);
            if (gMainWindowHooks.hideMonitor) gMainWindowHooks.hideMonitor(ref.kind, ref.index);
        }
    }
}

void mdiMain::mnuETimeSet_Click() {
    if (!gMainWindowHooks.showClock) return;
    if (!ValidSerial(chooseMeter(4))) return;
    TimerOff timerOff(tmrStatus);
    gMainWindowHooks.showClock();
}

void mdiMain::mnuCCAL_Click() {
    if (!gMainWindowHooks.showCalibration) return;
    const int32_t serial = chooseMeter(4);
    if (!ValidSerial(serial)) return;
    TimerOff timerOff(tmrStatus);
    gMainWindowHooks.showCalibration(serial);
}

void mdiMain::mnuCOpen_Click() {
    if (!gMainWindowHooks.showCheck) return;
    const int32_t serial = chooseMeter(3);
    if (!ValidSerial(serial)) return;
    TimerOff timerOff(tmrStatus);
    gMainWindowHooks.showCheck(serial);
}

void mdiMain::mnuCSetList_Click() {
    if (!gMainWindowHooks.showSettingsList) return;
    if (!ValidSerial(chooseMeter(3))) return;
    TimerOff timerOff(tmrStatus);
    gDialogResult = 1;
    gMainWindowHooks.showSettingsList();
}

// ---------------------------------------------------------------- start-up

void DeleteListedTempFiles() {
    const mdiMain* main = mdiMain::Instance();
    DeleteTempFiles(main && main->txtDelFile ? main->txtDelFile->toPlainText().toStdString() : std::string());
}

void ShowMainWindow() {
    static mdiMain* window = nullptr;
    if (!window) window = new mdiMain();
    window->show();
}
