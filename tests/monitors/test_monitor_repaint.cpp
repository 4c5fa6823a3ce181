// What a monitor pass has Qt repaint, counted in paint events: the pictures and labels whose pixels
// changed, never the frame of a monitor window or the background of its form, also where another
// window lies over the change; and what the screen then shows is what painting the main window
// afresh shows.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWindow>
#include <map>

#include "monitors/frmMoniWave.h"
#include "monitors/frmMoniXY.h"
#include "tests/monitors/test_barcircle_fixture.h"

namespace {

using montest::Steady;

constexpr int kFirst = 1111111;

// Serves the repaints that changes asked for, as the main loop does after a pass.
bool UnderWindowManager() { return QGuiApplication::platformName() == "xcb"; }

void Repaint() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    if (UnderWindowManager()) {
        // What was painted has reached the X server, and what it answered is served.
        QGuiApplication::sync();
        QApplication::processEvents();
    }
}

// "" when the two pictures are the same, else how many pixels differ and where the first one is.
std::string Differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    int n = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && n++ == 0) first = QPoint(x, y);
    if (n == 0) return "";
    return std::to_string(n) + " pixels, the first at " + std::to_string(first.x()) + "," + std::to_string(first.y());
}

// Everything painted once: the windows' first showing, their layout, the first readings.
void Settled() {
    if (UnderWindowManager()) {
        // The window manager frames, places and focuses the main window in its own time.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(500);
    }
    for (int i = 0; i < 3; ++i) Repaint();
}

// Counts the paint events that reach each watched widget.
class Paints : public QObject {
public:
    void watch(QWidget* w) {
        w->installEventFilter(this);
        counts_[w] = 0;
    }
    // Every monitor window's frame and form, and every label in the forms.
    void watchWindows(QWidget* main) {
        for (QMdiSubWindow* frame : main->findChildren<QMdiSubWindow*>()) {
            watch(frame);
            if (QWidget* form = frame->widget()) {
                watch(form);
                for (QLabel* l : form->findChildren<QLabel*>()) watch(l);
            }
        }
    }
    void reset() {
        for (auto& [w, n] : counts_) n = 0;
    }
    int of(const QWidget* w) const {
        const auto it = counts_.find(w);
        return it == counts_.end() ? 0 : it->second;
    }
    // The watched frames and forms that were painted, by their titles (but `except`).
    std::string framesAndForms(const QWidget* except = nullptr) const {
        std::string out;
        for (const auto& [w, n] : counts_) {
            if (n == 0 || w == except) continue;
            if (const auto* frame = qobject_cast<const QMdiSubWindow*>(w))
                out += "frame '" + frame->windowTitle().toStdString() + "' ";
            else if (qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
                out += "form of '" + w->parentWidget()->windowTitle().toStdString() + "' ";
        }
        return out;
    }
    int labels() const {
        int total = 0;
        for (const auto& [w, n] : counts_)
            if (qobject_cast<const QLabel*>(w)) total += n;
        return total;
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++counts_[static_cast<QWidget*>(o)];
        return false;
    }

private:
    std::map<const QWidget*, int> counts_;
};

class MonitorRepaint : public montest::BarCircleTest {
protected:
    frmMoniX_Y* OpenXY() {
        MoniXYSet& r = gMoniXYSet[0];
        r.OnOff = kTrue;
        r.Ser = {kFirst, kFirst};
        r.Ch = {1, 2};
        return OpenKind<frmMoniX_Y>(MonitorKind::XY, 0);
    }
    // How the main window as it is on the screen differs from the main window painted afresh ("":
    // not at all). The fresh painting sends every widget a paint event.
    std::string ScreenAgainstAfresh() const {
        const QImage screen = main->screen()->grabWindow(main->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = main->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Under a window manager the window may reach past the screen's edge: only the part the
        // screen shows is compared.
        const QRect shown = QRect(main->mapToGlobal(QPoint(0, 0)), main->size()) & main->screen()->geometry();
        const QRect part = shown.translated(-main->mapToGlobal(QPoint(0, 0)));
        return Differences(screen.copy(part), fresh.copy(part));
    }
};

TEST_F(MonitorRepaint, XYPointerMovingUnderAnotherWindowRepaintsNoWindowFrame) {
    Open({Steady(kFirst)});
    frmMoniX_Y* xy = OpenXY();
    frmMoniCircle* circle = OpenCircle(0, kFirst);
    ASSERT_TRUE(xy && circle);
    QMdiSubWindow* xyFrame = MonitorWindowsOf(MonitorKind::XY).window(0);
    QMdiSubWindow* over = CircleFrame(0);
    // The circle window's title bar across the middle of the X-Y graph, where the pointer moves.
    const QPoint centre = xy->picWave->mapTo(xyFrame->parentWidget(), QPoint(xy->scale.centreX, xy->scale.centreY));
    xyFrame->move(0, 0);
    over->move(xy->picWave->mapTo(xyFrame->parentWidget(), QPoint(0, 0)).x() - 20, centre.y() - 10);
    over->raise();
    xy->Monitoring({"+00000", "+00000", "", ""});
    Settled();

    Paints paints;
    paints.watchWindows(main.get());
    // Round the middle of the graph, a few pixels a step: the pointer stays under the title bar.
    const std::vector<std::pair<const char*, const char*>> steps = {
        {"+00100", "+00200"}, {"+00300", "+00400"}, {"-00200", "+00500"}, {"-00300", "-00100"}, {"+00100", "-00400"}};
    for (const auto& [y, x] : steps) {
        SCOPED_TRACE(std::string(y) + " " + x);
        xy->Monitoring({y, x, "", ""});
        const QRect pointer(xy->picWave->mapTo(over->parentWidget(), xy->shpPoint->geometry().topLeft()),
                            xy->shpPoint->geometry().size());
        ASSERT_TRUE(over->geometry().adjusted(0, 0, 0, -over->height() + 24).contains(pointer))
            << "the pointer left the title bar over it";
        paints.reset();
        Repaint();
        EXPECT_EQ(paints.framesAndForms(), "");
    }
    EXPECT_EQ(ScreenAgainstAfresh(), "");
}

TEST_F(MonitorRepaint, XYPointerShownWhereItMovesAndALostAxisRepaintsTheFormNotTheFrame) {
    Open({Steady(kFirst)});
    frmMoniX_Y* xy = OpenXY();
    ASSERT_TRUE(xy);
    xy->Monitoring({"+00000", "+00000", "", ""});
    Settled();
    Paints paints;
    paints.watchWindows(main.get());
    // Painting afresh (the grab) paints every widget: the counts start after it.
    // (A lost axis clears its unit, a label that lets the form show through: the form paints
    // under it.)
    const auto step = [&](std::vector<std::string> items, const QWidget* mayPaint = nullptr) {
        paints.reset();
        xy->Monitoring(items);
        Repaint();
        EXPECT_EQ(paints.framesAndForms(mayPaint), "");
        EXPECT_EQ(ScreenAgainstAfresh(), "");
    };
    for (const char* v : {"+00500", "-00300", "+02000", "+00000"}) {
        SCOPED_TRACE(v);
        step({v, "+00200", "", ""});
        EXPECT_FALSE(xy->shpPoint->isHidden());
    }
    // The pointer hidden when an axis is lost, and shown again.
    step({"+00100", "*", "", ""}, xy);
    EXPECT_TRUE(xy->shpPoint->isHidden());
    step({"+00100", "+00100", "", ""});
    EXPECT_FALSE(xy->shpPoint->isHidden());
}

TEST_F(MonitorRepaint, AValueLabelRepaintsOnlyWhenItsTextChangesAndThenOnlyItself) {
    Open({Steady(kFirst)});
    gMoniWaveSet[0].OnOff = kTrue;
    gMoniWaveSet[0].Ser = kFirst;
    frmMoniWave* wave = OpenKind<frmMoniWave>(MonitorKind::Wave, 0);
    frmMoniX_Y* xy = OpenXY();
    frmMoniCircle* circle = OpenCircle(0, kFirst);
    frmMoniBar* bar = OpenBar(0, {kFirst, kFirst, kFirst, kFirst});
    ASSERT_TRUE(wave && xy && circle && bar);
    // Side by side, none over another.
    MonitorWindowsOf(MonitorKind::Wave).window(0)->move(0, 0);
    MonitorWindowsOf(MonitorKind::XY).window(0)->move(0, 300);
    CircleFrame(0)->move(500, 0);
    BarFrame(0)->move(500, 300);
    main->resize(1400, 1000);
    const auto feed = [&](const char* v) {
        clock.advance(20);
        wave->Monitoring(v);
        xy->Monitoring({v, v, "", ""});
        circle->Monitoring(v);
        bar->Monitoring({v, v, v, v});
    };
    feed("+00100");
    Settled();

    Paints paints;
    paints.watchWindows(main.get());
    feed("+00100");
    Repaint();
    EXPECT_EQ(paints.labels(), 0) << "the same value again";
    EXPECT_EQ(paints.framesAndForms(), "");

    paints.reset();
    feed("+00200");
    Repaint();
    for (QLabel* l : {wave->lblMonitor, xy->lblMonitor[0], xy->lblMonitor[1], circle->lblMonitor, bar->lblMonitor[0]})
        EXPECT_GE(paints.of(l), 1) << l->text().toStdString();
    EXPECT_EQ(paints.framesAndForms(), "");
    EXPECT_EQ(ScreenAgainstAfresh(), "");
}

TEST_F(MonitorRepaint, AFormFillsItsBackgroundOnlyWithThePixelsTheFrameShowsThroughIt) {
    Open({Steady(kFirst)});
    gMoniWaveSet[0].OnOff = kTrue;
    gMoniWaveSet[0].Ser = kFirst;
    ASSERT_TRUE(OpenKind<frmMoniWave>(MonitorKind::Wave, 0));
    ASSERT_TRUE(OpenXY());
    ASSERT_TRUE(OpenCircle(0, kFirst));
    ASSERT_TRUE(OpenBar(0, {kFirst, kFirst, kFirst, kFirst}));
    ASSERT_TRUE(OpenNum(0, kFirst));
    for (QMdiSubWindow* frame : main->findChildren<QMdiSubWindow*>()) {
        QWidget* form = frame->widget();
        SCOPED_TRACE(frame->windowTitle().toStdString() + typeid(*form).name());
        // As it opened, and held at its smallest size in a frame too small for it (its right and
        // bottom parts then lie over the frame's edges); last, a frame that fits the form at its
        // smallest size made smaller still, which moves and resizes only the frame.
        const QSize around = frame->size() - form->size();
        const auto squeezeBy = [&](int pixels) {
            frame->resize(around + form->minimumSize() - QSize(pixels, pixels));
            Settled();
        };
        for (int step = 0; step < 4; ++step) {
            const bool squeezed = step == 1 || step == 3;
            if (step == 1) frame->resize(form->minimumWidth() / 2, form->minimumHeight() / 2);
            if (step == 2) squeezeBy(0);
            if (step == 3) squeezeBy(10);
            Settled();
            EXPECT_EQ(form->autoFillBackground(), !squeezed);
            const QImage filled = frame->grab().toImage();
            form->setAutoFillBackground(false);
            EXPECT_EQ(Differences(filled, frame->grab().toImage()), "");
            form->setAutoFillBackground(!squeezed);
        }
    }
}

}  // namespace
