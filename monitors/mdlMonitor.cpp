#include "monitors/mdlMonitor.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/NumberText.h"
#include "core/mdlMain.h"
#include "core/mdlTables.h"
#include "link/mdlUSBCommand.h"
#include "platform/Services.h"
#include "core/mdlSettingText.h"

MonitorFrameworkHooks gMonitorFrameworkHooks;
std::array<int16_t, kMaxMeters> gMoniFetched{};
std::array<std::string, kMaxMeters> gMoniData{};

namespace {

constexpr std::array<std::pair<MonitorKind, int>, 5> kKindOrder{{{MonitorKind::Numeric, kMoniNumCount},
                                                                  {MonitorKind::Wave, kMoniWaveCount},
                                                                  {MonitorKind::XY, kMoniXYCount},
                                                                  {MonitorKind::Bar, kMoniBarCount},
                                                                  {MonitorKind::Circle, kMoniCircleCount}}};

std::array<MonitorKindOps, 5> gKinds;
std::array<bool, 5> gRegistered{};

size_t KindSlot(MonitorKind kind) { return static_cast<size_t>(kind); }

const MonitorKindOps* Ops(MonitorKind kind) {
    const size_t k = KindSlot(kind);
    if (k >= gKinds.size() || !gRegistered[k]) return nullptr;
    return &gKinds[k];
}

bool SingleChannel(MonitorKind kind) {
    return kind == MonitorKind::Numeric || kind == MonitorKind::Wave || kind == MonitorKind::Circle;
}

bool ValidSlot(int32_t slot) { return slot >= 1 && slot <= kMaxMeters; }

// The slot whose reading an item shows, or 0 when it has none that is connected.
int32_t ConnectedSlot(int32_t serial) {
    const int32_t slot = FindMeterSlot(serial);
    if (!ValidSlot(slot) || gMeters[static_cast<size_t>(slot)].DevIndex < 1) return 0;
    return slot;
}

std::string FieldOfSlot(int32_t slot, int32_t ch) { return MonitorField(gMoniData[static_cast<size_t>(slot - 1)], ch); }

// Every successful live reading gets the next number, so that "newer than" holds across
// instruments and passes: a window is given an instrument's answer only when its number is above
// the one the window was last given, or above the count at the moment the window opened.
uint64_t gAnswersSoFar = 0;
// Of the answer in gMoniData, per slot, and whose it is: a reconnect may give the slot to another
// instrument before the new one is fetched.
struct SlotAnswer {
    int32_t Ser = kNoSerial;
    uint64_t number = 0;
};
std::array<SlotAnswer, kMaxMeters> gSlotAnswers{};

// The number of the answer in the slot when it is the instrument's own (0: none of its own yet).
uint64_t AnswerNumber(int32_t slot, int32_t serial) {
    const SlotAnswer& answer = gSlotAnswers[static_cast<size_t>(slot - 1)];
    return answer.Ser == serial ? answer.number : 0;
}

// What one window was last given, per item: the number of the answer, or the count of answers when
// it opened; and the fields taken for it when the last of its instruments answered, handed to it at
// the end of the pass (empty: none due). `seen` is false for a window that is not on the screen.
struct WindowFeed {
    bool seen = false;
    std::array<uint64_t, 4> given{};
    std::vector<std::string> due;
};
std::array<WindowFeed, kMoniTotal> gWindowFeeds;  // in chooser order: numeric, wave, X-Y, bar, circle

// A window's place in the walk over all windows (its chooser position).
size_t WindowPosition(MonitorKind kind, int i) {
    size_t base = 0;
    for (const auto& [k, count] : kKindOrder) {
        if (k == kind) break;
        base += static_cast<size_t>(count);
    }
    return base + static_cast<size_t>(i);
}

WindowFeed& FeedOf(MonitorKind kind, int i) {
    return gWindowFeeds[WindowPosition(kind, i)];
}

bool ValidWindow(MonitorRef ref) {
    for (const auto& [kind, count] : kKindOrder)
        if (kind == ref.kind) return ref.index >= 0 && ref.index < count;
    return false;
}

void StartFeed(WindowFeed& feed) {
    feed.seen = true;
    feed.given.fill(gAnswersSoFar);
    feed.due.clear();
}

// A window is given only answers fetched after it opened. Opening through OpenMonitor says so at
// once; a window that came some other way (or closed and came back unseen) is taken as opened when
// a pass first finds it, so the answer of a fetch under way then is not given to it either.
void NoticeWindows() {
    for (const auto& [kind, count] : kKindOrder) {
        const MonitorKindOps* ops = Ops(kind);
        if (!ops) continue;
        for (int i = 0; i < count; ++i) {
            WindowFeed& feed = FeedOf(kind, i);
            const bool shown = MonitorRecordOpen({kind, i}) && (!ops->loaded || ops->loaded(i));
            if (!shown) {
                feed.seen = false;
                feed.due.clear();
            } else if (!feed.seen) {
                StartFeed(feed);
            }
        }
    }
}

// Where the next pass starts: the instrument whose fetch a pass that ended early did not make, and
// where in the walk over the windows it first came, for when no open window shows it any more.
struct ResumePoint {
    int32_t Ser = kNoSerial;
    size_t walkKey = 0;
};
ResumePoint gResume;

// One fetch of a pass: an instrument, and where in the walk over the windows' items it first comes.
struct Fetch {
    int32_t Ser;
    size_t walkKey;
};

int32_t Generation() {
    return gMonitorFrameworkHooks.reconnectGeneration ? gMonitorFrameworkHooks.reconnectGeneration() : 0;
}

// Every open record of the registered kinds, in the kind order.
template <typename F>
void ForEachOpen(F&& f) {
    for (const auto& [kind, count] : kKindOrder) {
        const MonitorKindOps* ops = Ops(kind);
        if (!ops) continue;
        for (int i = 0; i < count; ++i) {
            if (MonitorRecordOpen({kind, i})) f(kind, i, *ops);
        }
    }
}

void LinkLost() {
    ++gReconnectCount;
    if (gMonitorFrameworkHooks.showLinkLossBox) gMonitorFrameworkHooks.showLinkLossBox();
    if (gMonitorFrameworkHooks.autoReconnect) gMonitorFrameworkHooks.autoReconnect();
    ShowCommErrCounts();
}

bool Connected(const MonitorChannelRef& item) {
    return ConnectedSlot(item.Ser) != 0;
}

// Takes the fields for every window each of whose instruments has an answer it was not given yet,
// at the moment the last of them answered: the newest answer of each, whichever passes fetched them.
// A window over several instruments so keeps the pace of the slowest of them however early the
// passes end, and is given one answer of each: none skipped by the fetches the pass still makes, and
// none given twice. An item with no connected instrument waits for nothing and is "*".
void TakeAnswers() {
    ForEachOpen([](MonitorKind kind, int i, const MonitorKindOps&) {
        WindowFeed& feed = FeedOf(kind, i);
        if (!feed.seen || !feed.due.empty()) return;
        const auto items = MonitorChannels({kind, i});
        if (items.size() > feed.given.size() || std::none_of(items.begin(), items.end(), Connected)) return;
        for (size_t n = 0; n < items.size(); ++n) {
            const int32_t slot = ConnectedSlot(items[n].Ser);
            if (slot != 0 && AnswerNumber(slot, items[n].Ser) <= feed.given[n]) return;
        }
        for (size_t n = 0; n < items.size(); ++n) {
            const int32_t slot = ConnectedSlot(items[n].Ser);
            if (slot == 0) {
                feed.due.emplace_back("*");
                continue;
            }
            feed.due.push_back(FieldOfSlot(slot, items[n].Ch));
            feed.given[n] = AnswerNumber(slot, items[n].Ser);
        }
    });
}

// Hands every window what was taken for it in this pass. A window still waiting for one of its
// instruments is given nothing and keeps its last drawing; a window with no connected instrument
// shows so in every pass.
void HandOut() {
    NoticeWindows();
    ForEachOpen([](MonitorKind kind, int i, const MonitorKindOps& ops) {
        if (ops.loaded && !ops.loaded(i)) return;
        WindowFeed& feed = FeedOf(kind, i);
        const auto items = MonitorChannels({kind, i});
        std::vector<std::string> list(4);
        if (std::none_of(items.begin(), items.end(), Connected)) {
            feed.due.clear();
            if (SingleChannel(kind)) {
                if (!items.empty() && ops.moniDisConnect) ops.moniDisConnect(i);
            } else if (ops.monitoringItems) {
                std::fill_n(list.begin(), std::min(items.size(), list.size()), "*");
                ops.monitoringItems(i, list);
            }
            return;
        }
        if (feed.due.empty()) return;
        const std::vector<std::string> due = std::exchange(feed.due, {});
        if (SingleChannel(kind)) {
            if (ops.monitoring) ops.monitoring(i, due[0]);
            return;
        }
        std::copy_n(due.begin(), std::min(due.size(), list.size()), list.begin());
        if (ops.monitoringItems) ops.monitoringItems(i, list);
    });
}

}  // namespace

void RegisterMonitorKind(MonitorKind kind, MonitorKindOps ops) {
    const size_t k = KindSlot(kind);
    if (k >= gKinds.size()) return;
    gKinds[k] = std::move(ops);
    gRegistered[k] = true;
}

void ClearMonitorKinds() {
    gKinds = {};
    gRegistered = {};
    gResume = {};
    gWindowFeeds = {};
    gAnswersSoFar = 0;
    gSlotAnswers = {};
}

bool MonitorKindRegistered(MonitorKind kind) { return Ops(kind) != nullptr; }

std::vector<MonitorChannelRef> MonitorChannels(MonitorRef ref) {
    const auto i = static_cast<size_t>(ref.index);
    switch (ref.kind) {
        case MonitorKind::Numeric:
            if (i < gMoniNumSet.size()) return {{gMoniNumSet[i].Ser, gMoniNumSet[i].Ch}};
            break;
        case MonitorKind::Wave:
            if (i < gMoniWaveSet.size()) return {{gMoniWaveSet[i].Ser, gMoniWaveSet[i].Ch}};
            break;
        case MonitorKind::Circle:
            if (i < gMoniCircleSet.size()) return {{gMoniCircleSet[i].Ser, gMoniCircleSet[i].Ch}};
            break;
        case MonitorKind::XY:
            if (i < gMoniXYSet.size()) {
                const auto& r = gMoniXYSet[i];
                return {{r.Ser[0], r.Ch[0]}, {r.Ser[1], r.Ch[1]}};
            }
            break;
        case MonitorKind::Bar:
            if (i < gMoniBarSet.size()) {
                const auto& r = gMoniBarSet[i];
                std::vector<MonitorChannelRef> out;
                for (size_t b = 0; b < 4; ++b) out.push_back({r.Ser[b], r.Ch[b]});
                return out;
            }
            break;
    }
    return {};
}

void OpenMonitor(MonitorRef ref) {
    const MonitorKindOps* ops = Ops(ref.kind);
    if (!ops || !ValidWindow(ref)) return;
    gMoniIndex = ref.index;
    if (ops->open) ops->open(ref.index);
    StartFeed(FeedOf(ref.kind, ref.index));
}

void OpenSavedMonitors() {
    ForEachOpen([](MonitorKind kind, int i, const MonitorKindOps&) { OpenMonitor({kind, i}); });
}

int32_t FetchMonitorData(int32_t serial) {
    if (serial == kNoSerial) return kFetchNoSerial;
    const int32_t slot = FindMeterSlot(serial);
    if (!ValidSlot(slot)) return kFetchNoSlot;
    MeterInfo& meter = gMeters[static_cast<size_t>(slot)];
    if (meter.DevIndex < 1) return kFetchNotConnected;
    const auto k = static_cast<size_t>(slot - 1);
    if (gMoniFetched[k] != kFalse) return kFetchOk;
    int32_t result = kFetchOk;
    if (SendMON(serial, 0) == 0) {
        gMoniData[k] = gRecvText;
        gSlotAnswers[k] = {serial, ++gAnswersSoFar};
    } else {
        gMoniData[k] = "*";
        meter.DevIndex = -1001;
        result = kFetchFailed;
    }
    gMoniFetched[k] = kTrue;
    return result;
}

namespace {

// The fetches of a pass in the walk order (kinds in order, each index ascending, items in order):
// each connected instrument once, where an open window first shows it.
std::vector<Fetch> FetchOrder() {
    std::vector<Fetch> order;
    ForEachOpen([&](MonitorKind kind, int i, const MonitorKindOps&) {
        const auto items = MonitorChannels({kind, i});
        for (size_t n = 0; n < items.size(); ++n) {
            const int32_t serial = items[n].Ser;
            if (ConnectedSlot(serial) == 0) continue;
            const bool listed =
                std::any_of(order.begin(), order.end(), [&](const Fetch& f) { return f.Ser == serial; });
            if (!listed) order.push_back({serial, WindowPosition(kind, i) * 4 + n});
        }
    });
    return order;
}

// Where in the order the pass starts: at the instrument the last early end left for it, or, when no
// open window shows that one any more, at the fetch that now comes first after its place.
size_t StartOf(const std::vector<Fetch>& order) {
    for (size_t n = 0; n < order.size(); ++n)
        if (order[n].Ser == gResume.Ser) return n;
    for (size_t n = 0; n < order.size(); ++n)
        if (order[n].walkKey >= gResume.walkKey) return n;
    return 0;
}

// True while an open window shows the instrument (one closed during an earlier fetch's wait is not
// fetched for).
bool StillShown(int32_t serial) {
    bool shown = false;
    ForEachOpen([&](MonitorKind kind, int i, const MonitorKindOps&) {
        for (const MonitorChannelRef& item : MonitorChannels({kind, i}))
            if (item.Ser == serial) shown = true;
    });
    return shown;
}

}  // namespace

void MonitorCycle() {
    // The monitors fetch all the time in the background: the user's clicks meanwhile still count.
    platform::BackgroundExchanges background;
    MonitorCycleScope unfinished;
    gMoniFetched.fill(kFalse);
    const int32_t generation = Generation();

    // Fetch phase: each instrument once, whatever the number of windows and items that show it,
    // begun where the last pass that ended early stopped in the order of fetches. A pass left for
    // any other reason, or run to its end, keeps that start: the passes go round the instruments
    // in turn however often they end early.
    const std::vector<Fetch> order = FetchOrder();
    const size_t start = StartOf(order);
    if (!order.empty()) gResume = {order[start].Ser, order[start].walkKey};
    bool lost = false;
    for (size_t n = 0; n < order.size(); ++n) {
        const Fetch& next = order[(start + n) % order.size()];
        // What the user gave during the last fetch is carried out before the next one starts.
        platform::CarryOutKeptInput();
        if (Generation() != generation || ProgramStopping()) return;
        NoticeWindows();
        // A command given meanwhile waits for the fetch in flight only, not for the rest of the pass:
        // the pass ends here, and the next one begins with this fetch.
        if (ActionsWaitForMonitorCycle()) {
            gResume = {next.Ser, next.walkKey};
            break;
        }
        if (!StillShown(next.Ser)) continue;
        const int32_t result = FetchMonitorData(next.Ser);
        // A program whose end was asked during the fetch's waits neither counts down nor
        // reconnects: the pass ends here and the main loop ends the program.
        if (Generation() != generation || ProgramStopping()) return;
        if (result == kFetchFailed) {
            lost = true;
            break;
        }
        TakeAnswers();
    }
    if (lost) {
        LinkLost();
        return;
    }
    HandOut();
}

void RefreshMonitorUnits() {
    ForEachOpen([](MonitorKind, int i, const MonitorKindOps& ops) {
        if (ops.loaded && !ops.loaded(i)) return;
        if (ops.setUnitLabel) ops.setUnitLabel(i);
    });
}

bool AnyMonitorOpen() {
    bool any = false;
    ForEachOpen([&](MonitorKind, int, const MonitorKindOps&) { any = true; });
    return any;
}

std::string MonitorField(std::string_view reply, int32_t ch) {
    if (ch < 1 || ch > kChannels) return {};
    const size_t end = reply.find_first_of(std::string_view("\r\n\0", 3));
    if (end != std::string_view::npos) reply = reply.substr(0, end);
    const auto start = static_cast<size_t>(ch * 6 - 6);
    if (start >= reply.size()) return {};
    return std::string(reply.substr(start, 6));
}

std::optional<int32_t> ParseReadingField(std::string_view field) {
    // Only a field of the full width is a reading: a reply cut short inside a field gives no number.
    if (field.size() != kReadingFieldWidth || (field[0] != '+' && field[0] != '-')) return std::nullopt;
    int32_t value = 0;
    for (size_t i = 1; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return std::nullopt;
        value = value * 10 + (field[i] - '0');
    }
    return field[0] == '-' ? -value : value;
}

float ReadingToValue(int32_t reading, const MeterInfo& meter, int32_t ch) {
    const auto c = static_cast<size_t>(ch);
    float v = static_cast<float>(reading) * meter.Coeff[c];
    switch (meter.Range[c]) {
        case 8: case 9: case 10: case 11: case 20: case 21: case 22: case 23:
            v = v / 10.0f;
            break;
        default:
            break;
    }
    if (meter.Excitation[c] == 1) v = v * 4.0f;
    return v;
}

std::optional<float> ReadingToValue(std::string_view field, int32_t slot, int32_t ch) {
    const auto reading = ParseReadingField(field);
    if (!reading || !ValidSlot(slot) || ch < 1 || ch > kChannels) return std::nullopt;
    return ReadingToValue(*reading, gMeters[static_cast<size_t>(slot)], ch);
}

std::string MonitorUnitName(int32_t slot, int32_t ch) {
    if (!ValidSlot(slot) || ch < 1 || ch > kChannels) return {};
    const int16_t unit = gMeters[static_cast<size_t>(slot)].Unit[static_cast<size_t>(ch)];
    if (unit < 0 || unit >= kUnitCount) return {};
    return gUnitName[static_cast<size_t>(unit)];
}

namespace {
// Offsets of the first d characters of a UTF-8 text.
size_t Utf8Skip(const std::string& s, size_t chars) {
    size_t pos = 0;
    while (chars > 0 && pos < s.size()) {
        ++pos;
        while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
        --chars;
    }
    return pos;
}
}  // namespace

std::string MonitorTitle(int32_t moniNum, const std::string& caption) {
    return "[" + std::to_string(moniNum + 1) + "] " + caption;
}

std::string CaptionFromTitle(int32_t moniNum, const std::string& title) {
    const size_t digits = std::to_string(moniNum + 1).size();
    return title.substr(Utf8Skip(title, digits + 3));
}

std::optional<int32_t> CheckSerialText(std::string_view text) {
    const auto value = ParseInt32(text);
    if (!value || *value < 1 || *value > kNoSerial) return std::nullopt;
    return value;
}

std::string SerialLabelText(int32_t serial) { return "Ser: " + FormatNumber(serial, "0000000"); }

std::vector<std::string> ConnectedSerialTexts() {
    std::vector<std::string> out;
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        const int32_t serial = gMeters[static_cast<size_t>(slot)].SerialNo;
        if (serial != kNoSerial) out.push_back(FormatNumber(serial, "0000000"));
    }
    return out;
}
