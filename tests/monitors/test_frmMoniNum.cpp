// The numeric monitor window fed by the monitor pass from simulated instruments.
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTimer>
#include <QPushButton>
#include <map>
#include <random>

#include "tests/monitors/MonitorFixture.h"
#include "tests/support/InkBox.h"
#include "tests/support/InstrumentWaitTesting.h"

namespace {

using montest::MonitorTest;
using montest::Steady;

constexpr int kFirst = 1111111;
constexpr int kSecond = 2222222;

// Columns of the visible value picture holding the text colour.
std::vector<int> InkColumns(const platform::Picture& p, uint32_t fore) {
    std::vector<int> cols;
    for (int x = 0; x < p.width(); ++x) {
        for (int y = 0; y < p.height(); ++y) {
            if (p.point(x, y) == fore) {
                cols.push_back(x);
                break;
            }
        }
    }
    return cols;
}

class NumericWindow : public MonitorTest {};

// A record that draws every reading with one decimal, in caution colours beyond ±band.
void EveryReadingWithCautionBeyond(MoniNumSet& r, float band) {
    r.Speed = 0;
    r.Point = 1;
    r.CvalOnOff = kTrue;
    r.CvalUp = band;
    r.CvalDown = -band;
    r.CBack = 0x0000A0;
    r.CFore = 0x00FFFF;
}

TEST_F(NumericWindow, ShowsTheLiveValueRightAlignedWithUnitAndLabels) {
    Open({Steady(kFirst)});
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Frame(0)->windowTitle(), "[1] ");
    EXPECT_EQ(w->lblSerNum->text(), "Ser: 1111111");
    EXPECT_EQ(w->lblChNum->text(), "Ch: 1");
    EXPECT_EQ(w->lblUnitNum->text().toStdString(), MonitorUnitName(1, 1));
    EXPECT_FALSE(w->picMonitor->isHidden()) << "the first layout shows the pictures";

    Cycles(1);
    EXPECT_EQ(MonCommands(), std::vector<std::string>{"1111111:MON0"});
    const auto& pic = w->picMonitor->picture();
    const auto ink = InkColumns(pic, 0xFFFFFF);
    ASSERT_FALSE(ink.empty());
    // The text ends just before the right edge and the left part is painted out.
    EXPECT_GE(ink.back(), pic.width() - 8);
    EXPECT_LT(ink.back(), pic.width() - 1);
    EXPECT_GT(ink.front(), pic.width() / 3);
    EXPECT_EQ(pic.point(1, pic.height() / 2), 0x2F2F2Fu);
    EXPECT_EQ(w->lblMaxMoni->text(), "+1234");
    EXPECT_EQ(w->lblMinMoni->text(), "") << "the first reading sets the maximum only";
}

TEST_F(NumericWindow, FirstReadingSetsTheMaximumLabelOnlyWhateverTheDecimals) {
    Open({Steady(kFirst)});
    struct Case {
        int32_t point;
        const char* max;
    } cases[] = {{0, "+1234"}, {1, "+1234.0"}, {3, "+1234.000"}, {6, "Overflow"}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point);
        gMoniNumSet[static_cast<size_t>(index)].Point = c.point;
        frmMoniNum* w = OpenNum(index, kFirst, 1);
        Cycles(1);
        EXPECT_EQ(w->lblMaxMoni->text(), c.max);
        EXPECT_EQ(w->lblMinMoni->text(), "") << "no minimum yet: nothing to show";
        ++index;
    }
}

TEST_F(NumericWindow, DrawsOncePerAveragingBlockAndShowsTheMean) {
    Open({Steady(kFirst)});
    gMoniNumSet[0].Speed = 3;
    gMoniNumSet[0].Point = 1;
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    const int before = w->valueCopies();
    Cycles(3);
    EXPECT_EQ(w->valueCopies(), before) << "three readings of a block of four draw nothing";
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.config.generators[0].offset = 1334; });
    Cycles(1);
    EXPECT_EQ(w->valueCopies(), before + 1);
    EXPECT_EQ(w->lblMaxMoni->text(), "+1334.0");
    EXPECT_EQ(w->lblMinMoni->text(), "+1234.0") << "the second, equal reading was the first below the start value";
    Cycles(4);
    EXPECT_EQ(w->valueCopies(), before + 2);
}

TEST_F(NumericWindow, PeaksFollowReadingsClearKeepsTextsUntilTheNextPeak) {
    Open({Steady(kFirst)});
    frmMoniNum* w = OpenNum(0, kFirst, 2);
    Cycles(1);
    EXPECT_EQ(w->lblMaxMoni->text(), "-50");
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.config.generators[1].offset = -80; });
    Cycles(1);
    EXPECT_EQ(w->lblMinMoni->text(), "-80");
    w->cmdPReset->click();
    EXPECT_EQ(w->lblMaxMoni->text(), "-50") << "Clear leaves the old texts";
    EXPECT_EQ(w->lblMinMoni->text(), "-80");
    Cycles(1);
    EXPECT_EQ(w->lblMaxMoni->text(), "-80");
    EXPECT_EQ(w->lblMinMoni->text(), "-80") << "not a new minimum yet";
    server().Modify(handle(0), [](kmsim::MeterState& s) { s.config.generators[1].offset = -90; });
    Cycles(1);
    EXPECT_EQ(w->lblMinMoni->text(), "-90");

    // More decimals: both peaks are written again at the next reading.
    gMoniNumSet[0].Point = 6;
    Cycles(1);
    EXPECT_EQ(w->lblMaxMoni->text(), "-80.000000");
    EXPECT_EQ(w->lblMinMoni->text(), "-90.000000");
}

TEST_F(NumericWindow, ValueTooWideForTheDecimalsShowsOverflow) {
    Open({Steady(kFirst, {1000, 0, 0, 0})});
    gMoniNumSet[0].Point = 6;
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    Cycles(1);
    EXPECT_EQ(w->lblMaxMoni->text(), "Overflow");
}

TEST_F(NumericWindow, LostInstrumentPaintsOnceAndValuesComeBack) {
    Open({Steady(kFirst)});
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    Cycles(1);
    const int drawn = w->valueCopies();
    gMeters[1].DevIndex = -1;  // as the status poll marks an unplugged instrument
    Cycles(3);
    EXPECT_TRUE(MonCommands().size() == 1u) << "a disconnected slot is never asked";
    EXPECT_EQ(w->valueCopies(), drawn + 1) << "the disconnect display is painted once";
    EXPECT_EQ(w->lblUnitNum->text(), "--- ");
    EXPECT_EQ(w->lblMaxMoni->text(), "--- ");
    EXPECT_EQ(w->lblMinMoni->text(), "--- ");
    EXPECT_FALSE(w->state().moniLive);

    gMeters[1].DevIndex = 1;
    Cycles(1);
    EXPECT_TRUE(w->state().moniLive);
    EXPECT_EQ(w->valueCopies(), drawn + 2);
    EXPECT_FALSE(InkColumns(w->picMonitor->picture(), 0xFFFFFF).empty());
}

TEST_F(NumericWindow, WindowForAnInstrumentNotConnectedShowsTheDisconnectDisplayWhicheverComesFirst) {
    Open({Steady(kFirst)});
    // Window 0 is laid out before the first pass; window 1, opened as the chooser opens it, gets the
    // first pass before its first layout.
    frmMoniNum* laidOutFirst = OpenNum(0, 7654321, 1);
    gMoniNumSet[1].OnOff = kTrue;
    gMoniNumSet[1].Ser = 7654321;
    gMainWindowHooks.openMonitor(MonitorKind::Numeric, 1);
    frmMoniNum* passFirst = Num(1);
    ASSERT_NE(passFirst, nullptr);
    EXPECT_TRUE(passFirst->picMonitor->isHidden()) << "not laid out yet";
    EXPECT_EQ(laidOutFirst->lblUnitNum->text(), "") << "no slot: the unit stays as it was";
    Cycles(2);
    EXPECT_TRUE(MonCommands().empty());
    EXPECT_EQ(laidOutFirst->valueCopies(), 1) << "painted once";
    Layout(passFirst);
    ASSERT_FALSE(passFirst->picMonitor->isHidden());
    for (frmMoniNum* w : {laidOutFirst, passFirst}) {
        EXPECT_EQ(w->lblMaxMoni->text(), "--- ");
        EXPECT_FALSE(InkColumns(w->picMonitor->picture(), 0xFFFFFF).empty()) << "\" ---\" is shown";
    }
    EXPECT_EQ(passFirst->picMonitor->picture().image(), laidOutFirst->picMonitor->picture().image())
        << "the same display, in the font of the laid-out window";
    Cycles(1);
    EXPECT_EQ(laidOutFirst->valueCopies(), 1) << "still painted once";
}

TEST_F(NumericWindow, UnusedChannelShowsUnusedAndKeepsTheWindowLive) {
    Open({Steady(kFirst)});
    frmMoniNum* w = OpenNum(0, kFirst, 3);
    w->Monitoring("------");
    EXPECT_EQ(w->lblMaxMoni->text(), "--- ");
    EXPECT_TRUE(w->state().moniLive);
    const int copies = w->valueCopies();
    w->Monitoring("");
    w->Monitoring("+12x45");
    w->Monitoring("+007");  // a reply cut short inside the field
    EXPECT_EQ(w->lblMaxMoni->text(), "--- ") << "no peak taken";
    EXPECT_EQ(w->state().moniSum, 0.0) << "nothing averaged";
    EXPECT_EQ(w->valueCopies(), copies) << "other texts leave the display as it was";
}

TEST_F(NumericWindow, CautionColoursAppearOneDrawingAfterTheCrossingAndColourTheUnitBox) {
    Open({Steady(kFirst)});
    MoniNumSet& r = gMoniNumSet[0];
    r.CvalOnOff = kTrue;
    r.CvalUp = 100;
    r.CvalDown = -100;
    r.CBack = 0x0000C0;
    r.CFore = 0x00FFFF;
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    auto backAtLeft = [&] { return w->picMonitor->picture().point(1, 1); };
    auto unitBack = [&] { return w->picUnit->palette().color(QPalette::Window); };
    Cycles(1);
    EXPECT_EQ(backAtLeft(), 0x2F2F2Fu) << "the crossing average is drawn in the old colours";
    EXPECT_EQ(unitBack(), platform::qt::ToQColor(0x2F2F2F));
    Cycles(1);
    EXPECT_EQ(backAtLeft(), 0x0000C0u);
    EXPECT_FALSE(InkColumns(w->picMonitor->picture(), 0x00FFFF).empty());
    EXPECT_EQ(unitBack(), platform::qt::ToQColor(0x0000C0));
    EXPECT_EQ(w->picMaxMoni->palette().color(QPalette::Window), platform::qt::ToQColor(0x2F2F2F))
        << "the peak panels keep the normal colours";

    // A disconnect display in between does not leave the next value half in normal colours.
    gMeters[1].DevIndex = -1;
    Cycles(1);
    gMeters[1].DevIndex = 1;
    Cycles(1);
    const auto& pic = w->picMonitor->picture();
    EXPECT_EQ(pic.point(1, 1), 0x0000C0u);
    EXPECT_EQ(pic.point(pic.width() - 1, 1), 0x0000C0u);
}

// The value and the serial and channel labels share the value picture: at the default size, at
// the smallest and at a large one, for a long value, a short one and the texts that are no value,
// neither paints over the other and the labels stay inside the picture.
TEST_F(NumericWindow, TheValueAndTheSerialAndChannelLabelsDoNotCoverEachOther) {
    Open({Steady(kFirst, {-325, 0, 0, 433})});
    const struct {
        const char* name;
        int32_t ch, point;
    } values[] = {{"long: -325.000", 1, 3}, {"short: +433", 4, 0}, {"too long: Overflow", 1, 6}};
    const struct {
        const char* name;
        int width, height;  // the frame; 0: as the record opens it; a width of -1 keeps the width
    } sizes[] = {{"default", 0, 0}, {"lowest at the default width", -1, 1}, {"smallest", 1, 1},
                 {"large", 900, 400}, {"lowest, very wide", 900, 1}};
    for (const auto& v : values) {
        gMoniNumSet[0].Point = v.point;
        frmMoniNum* w = OpenNum(0, kFirst, v.ch);
        ASSERT_NE(w, nullptr);
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(v.name) + " value, " + size.name + " window");
            if (size.width != 0) {
                Frame(0)->resize(size.width > 0 ? size.width : Frame(0)->width(), size.height);
                Layout(w);
            }
            Cycles(1);
            w->MoniDisConnect();  // the longest text of all then the value again
            Cycles(1);
            EXPECT_EQ(w->lblChNum->text(), QString("Ch: %1").arg(v.ch));
            const QRect value = inkbox::PictureInk(w->picMonitor->picture().image(), 0x2F2F2F);
            ASSERT_FALSE(value.isEmpty());
            for (QLabel* l : {w->lblSerNum, w->lblChNum}) {
                const QRect label = inkbox::PaintedInk(l, w->picMonitor);
                EXPECT_FALSE(label.intersects(value))
                    << l->text().toStdString() << " at " << label.y() << ".." << label.bottom() << ", the value at "
                    << value.y() << ".." << value.bottom();
                EXPECT_TRUE(w->picMonitor->rect().contains(label)) << l->text().toStdString();
            }
        }
        Frame(0)->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(NumericWindow, ValueBuiltInPlaceEqualsTheValuePrintedAtTheLeftAndMovedOver) {
    // The value picture is built where it is shown, clearing only what the old and new texts take
    // and skipping a value the buffer already holds. After every reading both pictures must equal the
    // value printed at the left of a cleared buffer, moved to end 2 pixels before the right edge and
    // painted out at the left: through repeats, narrower and wider texts, caution colours coming
    // and going, a change of decimals, settings applied again, a resize, the unused and the
    // disconnect displays.
    Open({Steady(kFirst)});
    MoniNumSet& r = gMoniNumSet[0];
    EveryReadingWithCautionBeyond(r, 300);
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    auto reference = [&](const std::string& text) {
        platform::qt::QtPicture ref(w->picMoniSub.width(), w->picMoniSub.height());
        ref.setFont(w->picMoniSub.font());
        ref.setBackColor(w->picMoniSub.backColor());
        ref.setForeColor(w->picMoniSub.foreColor());
        ref.cls();
        const int tw = ref.textWidth(text), h = ref.height();
        ref.print(text);
        const int x = w->picMonitor->picture().width() - tw - 2;
        ref.copyFrom(ref, 0, 0, tw + 2, h, x, 0);
        if (x > 0) ref.box(0, 0, x - 1, h - 1, ref.backColor(), true);
        return ref.image();
    };
    const std::vector<std::string> readings = {"+00120", "+00120", "settings", "+00120", "+00005", "-12345", "+00450", "+00450", "+00450",
                                               "+00120", "+00120", "decimals", "+00120", "-00007", "resize", "-00007",
                                               "+99999", "------", "+00030", "+00030", "disconnect", "+00030", "-00640"};
    for (size_t i = 0; i < readings.size(); ++i) {
        const std::string& field = readings[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + field);
        if (field == "decimals") {
            r.Point = 3;
            continue;
        }
        if (field == "resize") {
            Frame(0)->resize(Frame(0)->width() + 37, Frame(0)->height() + 21);
            Layout(w);
            continue;
        }
        if (field == "disconnect") {
            w->MoniDisConnect();
            continue;
        }
        if (field == "settings") {
            w->setInitMoniNum();  // as after the settings dialog: the visible picture is cleared
            continue;
        }
        w->Monitoring(field);
        if (field == "------") continue;
        const auto value = ReadingToValue(field, w->meterSlot, 1);
        ASSERT_TRUE(value.has_value());
        const QImage want = reference(NumValueText(*value, r.Point));
        EXPECT_TRUE(w->picMoniSub.image() == want) << "the buffer";
        EXPECT_TRUE(w->picMonitor->picture().image() == want) << "the visible picture";
    }
}

// A new value whose text starts at the same column is drawn only from the first character that
// differs from the old text (less the ink of later glyphs reaching left). A second window fed the
// same readings draws every value over the whole text; after every reading both windows' buffers
// and visible pictures must be the same, through texts that share prefixes of every length, width
// and sign changes, decimals changing, caution colours coming and going, "Overflow", the unused
// and the disconnect displays, settings (colours, averaging) applied again and resizes (which fit
// the value font again).
TEST_F(NumericWindow, ValueDrawnFromItsFirstChangedCharacterEqualsTheWholeTextDrawnAgain) {
    Open({Steady(kFirst)});
    for (size_t i : {0u, 1u}) EveryReadingWithCautionBeyond(gMoniNumSet[i], 6000);
    frmMoniNum* fast = OpenNum(0, kFirst, 1);
    frmMoniNum* whole = OpenNum(1, kFirst, 1);
    ASSERT_TRUE(fast && whole);
    whole->setRedrawWholeText(true);
    auto both = [&](const std::function<void(frmMoniNum*, MoniNumSet&, QMdiSubWindow*)>& f) {
        f(fast, gMoniNumSet[0], Frame(0));
        f(whole, gMoniNumSet[1], Frame(1));
    };
    both([](frmMoniNum* w, MoniNumSet&, QMdiSubWindow* frame) {
        frame->resize(420, 200);
        w->tmrResize->resized();
    });
    Layout(fast);
    Layout(whole);
    ASSERT_EQ(fast->picMoniSub.image().size(), whole->picMoniSub.image().size());
    ASSERT_TRUE(fast->picMoniSub.glyphInkLeft("+12345.6", 3, 0).has_value())
        << "the digits are composed from glyphs in this font: the faster way is taken";

    std::mt19937 rng(20261214);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::string digits = "01234";
    char sign = '+';
    const int32_t points[] = {0, 1, 2, 3, 0, 1, 2, 3, 6};
    const std::pair<int32_t, int32_t> colours[] = {{0x2F2F2F, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x2F2F2F, 0x00FF00}};
    std::map<std::string, int> events;
    for (int pass = 0; pass < 800; ++pass) {
        std::string event;
        if (chance(2)) {
            event = "resize";
            const int dw = pick(160) - 60, dh = pick(90) - 30;
            both([&](frmMoniNum* w, MoniNumSet&, QMdiSubWindow* frame) {
                frame->resize(std::max(300, frame->width() + dw), std::clamp(frame->height() + dh, 150, 330));
                w->tmrResize->resized();
            });
            Layout(fast);
            Layout(whole);
        } else if (chance(3)) {
            event = "decimals";
            const int32_t point = points[pick(std::size(points))];
            both([&](frmMoniNum*, MoniNumSet& r, QMdiSubWindow*) { r.Point = point; });
        } else if (chance(2)) {
            event = "settings";
            const auto [back, fore] = colours[pick(std::size(colours))];
            const int32_t speed = pick(3);
            both([&](frmMoniNum* w, MoniNumSet& r, QMdiSubWindow*) {
                r.Back = back;
                r.Fore = fore;
                r.Speed = static_cast<float>(speed);
                w->setInitMoniNum();
            });
        } else if (chance(2)) {
            event = "disconnect";
            both([](frmMoniNum* w, MoniNumSet&, QMdiSubWindow*) { w->MoniDisConnect(); });
        }
        // The next reading: mostly one digit changed (sharing a prefix of any length with the last
        // text), at times the sign, a shift of the digits (another width), the same reading again
        // or no reading at all.
        std::string field;
        if (chance(3)) {
            field = "------";
        } else {
            const int what = pick(100);
            if (what < 70) {
                digits[static_cast<size_t>(pick(5))] = static_cast<char>('0' + pick(10));
            } else if (what < 78) {
                sign = sign == '+' ? '-' : '+';
            } else if (what < 86) {
                digits = digits.substr(1) + static_cast<char>('0' + pick(10));
            } else if (what < 94) {
                digits = "0" + digits.substr(0, 4);
            }
            field = sign + digits;
        }
        if (event.empty()) event = field == "------" ? "unused" : "reading";
        ++events[event];
        SCOPED_TRACE("pass " + std::to_string(pass) + " (" + event + "): " + field);
        fast->Monitoring(field);
        whole->Monitoring(field);
        ASSERT_TRUE(fast->picMoniSub.image() == whole->picMoniSub.image()) << "the buffer";
        ASSERT_TRUE(fast->picMonitor->picture().image() == whole->picMonitor->picture().image()) << "the visible picture";
    }
    for (const char* e : {"resize", "decimals", "settings", "disconnect", "unused"}) EXPECT_GE(events[e], 5) << e;
}

// The layout after a resize comes at the layout timer's first tick at least 0.2 s after the last
// resize even when that tick falls inside an exchange of the monitor cycle: it is laid out by the
// time the exchange returns.
TEST_F(NumericWindow, LayoutAfterAResizeComesAtItsTickEvenInsideAnExchange) {
    Open({Steady(kFirst)});
    testsupport::WaitInstalled wait;
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    const int firstWidth = w->picMonitor->width();
    QMdiSubWindow* f = Frame(0);
    f->resize(f->width() + 120, f->height() + 60);
    clock.advance(300);
    auto* tick = w->tmrResize->findChild<QTimer*>();
    ASSERT_NE(tick, nullptr);
    ASSERT_TRUE(tick->isActive());
    testsupport::TicksDelivered delivered(tick);
    bool ticked = false;
    {
        platform::BackgroundExchanges background;
        platform::instrumentWait().run([&] { ticked = delivered.waitBeyond(0); });
    }
    ASSERT_TRUE(ticked);
    EXPECT_NE(w->picMonitor->width(), firstWidth) << "the layout waited for the exchange";
    EXPECT_FALSE(tick->isActive());
}

TEST_F(NumericWindow, SeveralResizesLayOutOnceAfterTheyHaveSettled) {
    Open({Steady(kFirst)});
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    const int firstWidth = w->picMonitor->width();
    QMdiSubWindow* f = Frame(0);
    f->resize(f->width() + 120, f->height() + 60);
    clock.advance(100);
    f->resize(f->width() + 80, f->height() + 40);
    clock.advance(150);
    w->tmrResize_Timer();
    EXPECT_EQ(w->picMonitor->width(), firstWidth) << "only 150 ms since the last resize";
    EXPECT_TRUE(w->tmrResize->active());
    clock.advance(100);
    w->tmrResize_Timer();
    EXPECT_FALSE(w->tmrResize->active());
    const double W = w->width();
    EXPECT_EQ(w->picMonitor->width(), static_cast<int>(std::nearbyint(W - 72 - W / 10 - 16)));
    EXPECT_EQ(w->picMoniSub.width(), w->picMonitor->width());
    EXPECT_EQ(w->picMinMoni->x() + w->picMinMoni->width(), w->picUnit->x() + w->picUnit->width())
        << "the min panel's right edge lines up with the unit box";
    // The value font fills the buffer's height within the tolerance, or its width.
    const int textH = w->picMoniSub.textHeight(" +99.999999");
    const int textW = w->picMoniSub.textWidth(" +99.999999");
    EXPECT_TRUE(std::abs(textH - w->picMoniSub.height()) <= 4 || std::abs(textW - w->picMoniSub.width()) <= 10 ||
                textH < w->picMoniSub.height());
}

TEST_F(NumericWindow, CloseBoxForgetsTheWindowAndStoresPlaceAndCaption) {
    Open({Steady(kFirst), Steady(kSecond)});
    gMoniNumSet[11].Caption = "Tank";
    OpenNum(11, kSecond, 1);
    EXPECT_EQ(Frame(11)->windowTitle(), "[12] Tank");
    Frame(11)->setGeometry(30, 45, 420, 210);
    Frame(11)->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const MoniNumSet& r = gMoniNumSet[11];
    EXPECT_EQ(r.OnOff, kFalse);
    EXPECT_EQ(r.Caption, "Tank");
    EXPECT_EQ(r.Left, 30 * 15);
    EXPECT_EQ(r.Top, 45 * 15);
    EXPECT_EQ(r.Width, 420 * 15);
    EXPECT_EQ(r.Height, 210 * 15);
    EXPECT_EQ(Num(11), nullptr);
    OpenSavedMonitors();
    EXPECT_EQ(Num(11), nullptr) << "not reopened";
    Cycles(1);
    EXPECT_TRUE(MonCommands().empty());
}

// A place stored smaller than the window can be (an edited configuration file) opens the window
// at its smallest size in that direction, so the value and the peak panels are whole inside the
// frame instead of cut at its edge. A stored size the window takes is kept as it is.
TEST_F(NumericWindow, ASizeStoredBelowTheSmallestOpensAtTheSmallestWithTheValueWhole) {
    Open({Steady(kFirst)});
    const struct {
        const char* name;
        int32_t width, height;  // twips
    } cases[] = {
        {"both below", 1500, 900}, {"too narrow", 1500, 3000}, {"too low", 7000, 600}, {"large enough", 7000, 3000}};
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        MoniNumSet& r = gMoniNumSet[static_cast<size_t>(i)];
        r.Left = 0;
        r.Top = 0;
        r.Width = c.width;
        r.Height = c.height;
        r.Point = 3;
        frmMoniNum* w = OpenNum(i, kFirst, 1);
        ASSERT_NE(w, nullptr);
        Cycles(1);
        QMdiSubWindow* f = Frame(i);
        const QSize smallest = f->minimumSizeHint();
        EXPECT_EQ(f->width(), std::max(c.width / 15, smallest.width()));
        EXPECT_EQ(f->height(), std::max(c.height / 15, smallest.height()));
        const QRect shown = f->contentsRect();
        EXPECT_TRUE(shown.contains(QRect(w->mapTo(f, QPoint(0, 0)), w->size())))
            << "the window is cut by its frame of " << f->width() << "x" << f->height();
        const QRect value = inkbox::PictureInk(w->picMonitor->picture().image(), 0x2F2F2F);
        ASSERT_FALSE(value.isEmpty());
        EXPECT_TRUE(shown.contains(value.translated(w->picMonitor->mapTo(f, QPoint(0, 0))))) << "the value is cut";
        for (QWidget* panel : {w->picMaxMoni, w->picMinMoni})
            EXPECT_TRUE(shown.contains(QRect(panel->mapTo(f, QPoint(0, 0)), panel->size()))) << "a peak panel is cut";
    }
}

// The "max:" and "min:" captions are whole at every size the window takes, from its smallest on:
// their type fits the height and width of their box, and the box lies inside its peak panel (a
// wide, low window has a wide unit box, whose type the captions take, over low panels).
TEST_F(NumericWindow, ThePeakCaptionsAreWholeInTheirPanelsAtEverySize) {
    Open({Steady(kFirst)});
    frmMoniNum* w = OpenNum(0, kFirst, 1);
    ASSERT_NE(w, nullptr);
    const QSize smallest = w->minimumSize();
    for (int width = smallest.width(); width <= smallest.width() + 960; width += 60) {
        for (int height = smallest.height(); height <= smallest.height() + 420; height += 30) {
            Frame(0)->resize(Frame(0)->size() - w->size() + QSize(width, height));
            Layout(w);
            ASSERT_EQ(w->size(), QSize(width, height));
            for (QLabel* caption : {w->lblMaxCap, w->lblMinCap}) {
                const QFontMetrics fm(caption->font());
                const QWidget* panel = caption->parentWidget();
                const bool whole = fm.height() <= caption->height() &&
                                   fm.horizontalAdvance(caption->text()) <= caption->width() &&
                                   panel->rect().contains(caption->geometry());
                ASSERT_TRUE(whole)
                    << caption->text().toStdString() << " in a window of " << width << "x" << height << ": a type "
                    << fm.horizontalAdvance(caption->text()) << "x" << fm.height() << " in a box " << caption->width()
                    << "x" << caption->height() << " at " << caption->x() << "," << caption->y() << " of a panel "
                    << panel->width() << "x" << panel->height();
            }
        }
    }
}

TEST_F(NumericWindow, SetButtonOpensTheSharedDialogAndASecondWindowRetargetsIt) {
    Open({Steady(kFirst)});
    frmMoniNum* a = OpenNum(0, kFirst, 1);
    frmMoniNum* b = OpenNum(4, kFirst, 2);
    a->cmdSet->click();
    frmMoniNumSet* d = frmMoniNumSet::Current();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->moniNum, 0);
    EXPECT_TRUE(d->isVisible());
    b->cmdSet->click();
    EXPECT_EQ(frmMoniNumSet::Current(), d);
    EXPECT_EQ(d->moniNum, 4);
    EXPECT_EQ(d->cmbChNum->currentIndex(), 1);
}

}  // namespace

// A caution colouring that changes the text colour and keeps the back colour: the value that comes
// in the new colour shares its first characters with the last one, drawn in the old colour. The
// partial redraw must not keep them: the whole text is in the new colour, as a window that draws
// every value whole shows it.
TEST_F(NumericWindow, ACautionColouringThatChangesOnlyTheTextColourRedrawsEveryCharacter) {
    Open({Steady(kFirst)});
    struct Case {
        const char* name;
        int32_t back, fore, cfore;
    } cases[] = {
        {"dark back, caution yellow text", 0x2F2F2F, 0xFFFFFF, 0x00FFFF},
        {"white back, caution red text", 0xFFFFFF, 0x000000, 0x0000FF},
    };
    // Inside the band, out (drawn in the old colours), out again sharing the first characters (in
    // the caution colours), back inside, and inside again sharing them (in the normal colours).
    const char* const readings[] = {"+01000", "+01500", "+01501", "+01000", "+01001", "+01002"};
    int first = 0;  // each case opens a pair of windows of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = first; i < first + 2; ++i) {
            MoniNumSet& r = gMoniNumSet[static_cast<size_t>(i)];
            EveryReadingWithCautionBeyond(r, 1200);
            r.Back = c.back;
            r.CBack = c.back;
            r.Fore = c.fore;
            r.CFore = c.cfore;
        }
        frmMoniNum* fast = OpenNum(first, kFirst, 1);
        frmMoniNum* whole = OpenNum(first + 1, kFirst, 1);
        first += 2;
        ASSERT_TRUE(fast && whole);
        whole->setRedrawWholeText(true);
        for (const char* field : readings) {
            SCOPED_TRACE(field);
            fast->Monitoring(field);
            whole->Monitoring(field);
            ASSERT_TRUE(fast->picMonitor->picture().image() == whole->picMonitor->picture().image())
                << "the visible picture";
            ASSERT_TRUE(fast->picMoniSub.image() == whole->picMoniSub.image()) << "the buffer";
        }
    }
}
