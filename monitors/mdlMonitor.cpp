#include "monitors/mdlMonitor.h"

#include <algorithm>
#include <cstddef>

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

bool FetchedInThisPass(int32_t slot) { return gMoniFetched[static_cast<size_t>(slot - 1)] != kFalse; }

// True when the instrument an item shows is connected but was not fetched in this pass: its text is
// an earlier pass's, which a window would draw again as a new sample.
bool NotFetched(const MonitorChannelRef& item) {
    const int32_t slot = ConnectedSlot(item.Ser);
    return slot != 0 && !FetchedInThisPass(slot);
}

// The instrument a pass that stopped early for a waiting command would have fetched next: the passes
// after it start with it, so that no instrument starves behind the commands.
int32_t gResumeSerial = kNoSerial;

// One item a pass may fetch for: the record that shows it and its instrument.
struct FetchItem {
    MonitorRef ref;
    int32_t Ser;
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

// Feeds every open window from what this pass fetched. A window showing an instrument the pass did
// not fetch (it stopped early, or the window came or changed during its waits) is given nothing and
// keeps its last drawing.
void HandOut() {
    ForEachOpen([](MonitorKind kind, int i, const MonitorKindOps& ops) {
        if (ops.loaded && !ops.loaded(i)) return;
        const auto items = MonitorChannels({kind, i});
        if (std::any_of(items.begin(), items.end(), NotFetched)) return;
        if (SingleChannel(kind)) {
            if (items.empty()) return;
            const int32_t slot = ConnectedSlot(items[0].Ser);
            if (slot == 0) {
                if (ops.moniDisConnect) ops.moniDisConnect(i);
            } else if (ops.monitoring) {
                ops.monitoring(i, FieldOfSlot(slot, items[0].Ch));
            }
            return;
        }
        std::vector<std::string> list(4);
        for (size_t n = 0; n < items.size() && n < list.size(); ++n) {
            const int32_t slot = ConnectedSlot(items[n].Ser);
            list[n] = slot == 0 ? std::string("*") : FieldOfSlot(slot, items[n].Ch);
        }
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
    gResumeSerial = kNoSerial;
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

void OpenSavedMonitors() {
    ForEachOpen([](MonitorKind, int i, const MonitorKindOps& ops) {
        gMoniIndex = i;
        if (ops.open) ops.open(i);
    });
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
    } else {
        gMoniData[k] = "*";
        meter.DevIndex = -1001;
        result = kFetchFailed;
    }
    gMoniFetched[k] = kTrue;
    return result;
}

namespace {

// Every item of the open records in the fetch order (kinds in order, each index ascending, items in
// order), begun at the first item of the instrument a stopped pass left for this one.
std::vector<FetchItem> FetchOrder() {
    std::vector<FetchItem> order;
    ForEachOpen([&order](MonitorKind kind, int i, const MonitorKindOps&) {
        for (const MonitorChannelRef& item : MonitorChannels({kind, i})) order.push_back({{kind, i}, item.Ser});
    });
    if (gResumeSerial == kNoSerial) return order;
    const auto resume = std::find_if(order.begin(), order.end(),
                                     [](const FetchItem& item) { return item.Ser == gResumeSerial; });
    if (resume != order.end()) std::rotate(order.begin(), resume, order.end());
    return order;
}

}  // namespace

void MonitorCycle() {
    // The monitors fetch all the time in the background: the user's clicks meanwhile still count.
    platform::BackgroundExchanges background;
    MonitorCycleScope unfinished;
    gMoniFetched.fill(kFalse);
    const int32_t generation = Generation();

    // Fetch phase: each instrument once, whatever the number of windows and items that show it.
    // The start stays where the last early end put it: passes go round from there, so an instrument
    // is never fetched twice in a row while another waits, and a pass left for any reason keeps it.
    const std::vector<FetchItem> order = FetchOrder();
    bool lost = false;
    for (auto item = order.begin(); item != order.end(); ++item) {
        // What the user gave during the last fetch is carried out before the next one starts.
        platform::CarryOutKeptInput();
        if (Generation() != generation || ProgramStopping()) return;
        // A command given meanwhile waits for the fetch in flight only, not for the rest of the pass:
        // the pass ends here, and the next one goes on with the first instrument not fetched.
        if (ActionsWaitForMonitorCycle()) {
            const auto owed = std::find_if(item, order.end(), [](const FetchItem& next) {
                return NotFetched({next.Ser, 1}) && MonitorRecordOpen(next.ref);
            });
            if (owed != order.end()) gResumeSerial = owed->Ser;
            break;
        }
        // Only an open record is fetched for; one closed while an earlier fetch waited is not.
        if (!MonitorRecordOpen(item->ref)) continue;
        const int32_t result = FetchMonitorData(item->Ser);
        // A program whose end was asked during the fetch's waits neither counts down nor
        // reconnects: the pass ends here and the main loop ends the program.
        if (Generation() != generation || ProgramStopping()) return;
        if (result == kFetchFailed) {
            lost = true;
            break;
        }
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
