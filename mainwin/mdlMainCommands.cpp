/*
 * Holds the main window's logic that needs no widgets. It turns a chooser answer into a serial and
 * channel and then into a balance plan, hands out viewer registry slots, splits the MDI area into
 * tiles, and reads and writes each monitor record's open flag and geometry. All of it reads or
 * changes the shared globals gMeters, gWaveViewUsed and the gMoni*Set arrays, so results follow
 * their current contents. The store order walks numeric, wave, XY, bar and circle records in turn,
 * and the focus order is that list reversed.
 */
#include "mainwin/mdlMainCommands.h"

// One flag per viewer registry slot, where nonzero means taken; AllocateViewerSlot sets kTrue and
// ReleaseViewerSlot writes 0.
std::array<int16_t, kWaveViewSlots> gWaveViewUsed{};

namespace {

// Scans instrument slots 1..kMaxMeters and returns the first whose serial matches, or -1 when none
// does; slot 0 is never looked at.
int FirstSlotOf(int32_t serial) {
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        if (gMeters[slot].SerialNo == serial) return slot;
    }
    return -1;
}

// Mode 0 provides only channel 1, mode 1 channels 1 and 2, and any other mode every channel,
// matching the counts of ChannelsOfMode.
bool ChannelProvided(int16_t chMode, int16_t channel) {
    if (chMode == 0) return channel == 1;
    if (chMode == 1) return channel <= 2;
    return true;
}

// An index outside the array reads as a closed record (kFalse) instead of reaching past its end.
template <typename Record, size_t N>
int16_t OnOffOf(const std::array<Record, N>& records, int index) {
    return (index >= 0 && static_cast<size_t>(index) < N) ? records[static_cast<size_t>(index)].OnOff : kFalse;
}

template <typename Record>
void Store(Record& record, int32_t top, int32_t left, int32_t height, int32_t width) {
    record.Top = top;
    record.Left = left;
    record.Height = height;
    record.Width = width;
}

}  // namespace

// Any mode other than 0 or 1 counts as four channels, so mode 2 gives 4.
int ChannelsOfMode(int16_t chMode) {
    if (chMode == 0) return 1;
    if (chMode == 1) return 2;
    return 4;
}

// A serial of -1 or kNoSerial yields an empty plan, 0 stands for every slot holding a serial, and
// channel 0 expands to all channels of that instrument's mode.
std::vector<BalanceItem> BuildBalancePlan(int32_t selSerial, int16_t selChannel) {
    std::vector<BalanceItem> plan;
    if (selSerial == -1 || selSerial == kNoSerial) return plan;
    std::vector<int32_t> serials;
    if (selSerial == 0) {
        // Instruments the status poll has marked lost keep their serial and are listed too.
        for (int slot = 1; slot <= kMaxMeters; ++slot) {
            if (gMeters[slot].SerialNo != kNoSerial) serials.push_back(gMeters[slot].SerialNo);
        }
    } else {
        serials.push_back(selSerial);
    }
    for (int32_t serial : serials) {
        BalanceItem item;
        item.serial = serial;
        if (selChannel != 0) {
            item.channels.push_back(selChannel);
        } else {
            const int slot = FirstSlotOf(serial);
            // A serial found in no slot gets kChannels channels, because there is no mode to read.
            const int n = slot > 0 ? ChannelsOfMode(gMeters[slot].ChMode) : kChannels;
            for (int16_t c = 1; c <= n; ++c) item.channels.push_back(c);
        }
        plan.push_back(item);
    }
    return plan;
}

// Chooser entry i shows the serial of instrument slot i+1, so entry 0 is slot 1.
std::array<int32_t, kChooserEntries> ChooserSerials() {
    std::array<int32_t, kChooserEntries> serials{};
    for (int i = 0; i < kChooserEntries; ++i) serials[static_cast<size_t>(i)] = gMeters[i + 1].SerialNo;
    return serials;
}

// A position past the listed instruments means "All Meters" (serial 0) only in mode 1; otherwise
// it gives -1. A negative channel position becomes channel -1.
ChooserAnswer ResolveChooser(int16_t mode, int meterPos, int channelPos) {
    ChooserAnswer answer;
    const auto serials = ChooserSerials();
    if (meterPos >= 0 && meterPos < kChooserEntries) {
        answer.serial = serials[static_cast<size_t>(meterPos)];
    } else if (mode == 1 && meterPos == kChooserEntries) {
        answer.serial = 0;
    } else {
        answer.serial = -1;
    }
    answer.channel = static_cast<int16_t>(channelPos < 0 ? -1 : channelPos);

    // A refusal clears the answer to kNoSerial and channel 0 and sets refused, so the caller can
    // tell it apart from a cancel.
    if (mode == 1 && answer.channel >= 1 && answer.serial != kNoSerial && answer.serial != -1) {
        // Every instrument that will be balanced must provide the channel: for "All Meters" that is
        // each slot holding a serial number, not only the first.
        std::vector<int> slots;
        if (answer.serial == 0) {
            for (int slot = 1; slot <= kMaxMeters; ++slot) {
                if (gMeters[slot].SerialNo != kNoSerial) slots.push_back(slot);
            }
        } else {
            const int slot = FirstSlotOf(answer.serial);
            // A serial held by no slot is checked against slot 1's mode.
            slots.push_back(slot > 0 ? slot : 1);
        }
        for (int slot : slots) {
            if (!ChannelProvided(gMeters[slot].ChMode, answer.channel)) {
                answer.serial = kNoSerial;
                answer.channel = 0;
                answer.refused = true;
                break;
            }
        }
    }
    return answer;
}

// Takes the lowest free slot and marks it in the same pass, so two calls never return the same
// slot until it is released; returns -1 when all are taken.
int AllocateViewerSlot() {
    for (int a = 0; a < kWaveViewSlots; ++a) {
        if (gWaveViewUsed[static_cast<size_t>(a)] == 0) {
            gWaveViewUsed[static_cast<size_t>(a)] = kTrue;
            return a;
        }
    }
    return -1;
}

void ReleaseViewerSlot(int slot) {
    if (slot >= 0 && slot < kWaveViewSlots) gWaveViewUsed[static_cast<size_t>(slot)] = 0;
}

// Mode 1 stacks full-width strips down the height, mode 2 puts full-height columns across the
// width, and the last tile takes the remainder. For example, count 3 over height 100 gives share
// 33, starts 0, 33 and 66, and sizes 33, 33 and 34. Any other mode or a count of 0 or less returns
// no tiles.
std::vector<TileRect> TileRects(int mode, int count, int areaWidth, int areaHeight) {
    std::vector<TileRect> rects;
    if (count <= 0 || (mode != 1 && mode != 2)) return rects;
    const int total = mode == 1 ? areaHeight : areaWidth;
    const int share = total / count;
    for (int i = 0; i < count; ++i) {
        const int start = i * share;
        const int size = i == count - 1 ? total - start : share;
        if (mode == 1) {
            rects.push_back({0, start, areaWidth, size});
        } else {
            rects.push_back({start, 0, size, areaHeight});
        }
    }
    return rects;
}

bool MonitorRecordOpen(MonitorRef ref) {
    switch (ref.kind) {
        case MonitorKind::Numeric: return OnOffOf(gMoniNumSet, ref.index) != kFalse;
        case MonitorKind::Wave: return OnOffOf(gMoniWaveSet, ref.index) != kFalse;
        case MonitorKind::XY: return OnOffOf(gMoniXYSet, ref.index) != kFalse;
        case MonitorKind::Bar: return OnOffOf(gMoniBarSet, ref.index) != kFalse;
        case MonitorKind::Circle: return OnOffOf(gMoniCircleSet, ref.index) != kFalse;
    }
    return false;
}

// Lists the open records kind by kind in a fixed order (numeric, wave, XY, bar, circle), each kind
// by ascending index.
std::vector<MonitorRef> MonitorStoreOrder() {
    std::vector<MonitorRef> order;
    const std::pair<MonitorKind, int> kinds[] = {{MonitorKind::Numeric, kMoniNumCount},
                                                 {MonitorKind::Wave, kMoniWaveCount},
                                                 {MonitorKind::XY, kMoniXYCount},
                                                 {MonitorKind::Bar, kMoniBarCount},
                                                 {MonitorKind::Circle, kMoniCircleCount}};
    for (const auto& [kind, count] : kinds) {
        for (int i = 0; i < count; ++i) {
            if (MonitorRecordOpen({kind, i})) order.push_back({kind, i});
        }
    }
    return order;
}

std::vector<MonitorRef> MonitorFocusOrder() {
    auto order = MonitorStoreOrder();
    // Exactly the store order backwards: circle 7..0 first, numeric 0 last.
    return {order.rbegin(), order.rend()};
}

// An index past the array is ignored, and so is a negative one, which the cast to size_t turns
// into a huge value.
void StoreMonitorGeometry(MonitorRef ref, int32_t top, int32_t left, int32_t height, int32_t width) {
    const auto i = static_cast<size_t>(ref.index);
    switch (ref.kind) {
        case MonitorKind::Numeric:
            if (i < gMoniNumSet.size()) Store(gMoniNumSet[i], top, left, height, width);
            break;
        case MonitorKind::Wave:
            if (i < gMoniWaveSet.size()) Store(gMoniWaveSet[i], top, left, height, width);
            break;
        case MonitorKind::XY:
            if (i < gMoniXYSet.size()) Store(gMoniXYSet[i], top, left, height, width);
            break;
        case MonitorKind::Bar:
            if (i < gMoniBarSet.size()) Store(gMoniBarSet[i], top, left, height, width);
            break;
        case MonitorKind::Circle:
            if (i < gMoniCircleSet.size()) Store(gMoniCircleSet[i], top, left, height, width);
            break;
    }
}

// Writes kTrue or kFalse with the same bounds rule as StoreMonitorGeometry, so an out-of-range ref
// changes nothing.
void SetMonitorRecordOpen(MonitorRef ref, bool open) {
    const int16_t value = open ? kTrue : kFalse;
    const auto i = static_cast<size_t>(ref.index);
    switch (ref.kind) {
        case MonitorKind::Numeric:
            if (i < gMoniNumSet.size()) gMoniNumSet[i].OnOff = value;
            break;
        case MonitorKind::Wave:
            if (i < gMoniWaveSet.size()) gMoniWaveSet[i].OnOff = value;
            break;
        case MonitorKind::XY:
            if (i < gMoniXYSet.size()) gMoniXYSet[i].OnOff = value;
            break;
        case MonitorKind::Bar:
            if (i < gMoniBarSet.size()) gMoniBarSet[i].OnOff = value;
            break;
        case MonitorKind::Circle:
            if (i < gMoniCircleSet.size()) gMoniCircleSet[i].OnOff = value;
            break;
    }
}

// Positions 0-31 are numeric, 32-39 wave, 40-43 XY and 44-47 bar; everything from 48 up is circle.
// For example, position 45 gives bar index 1.
MonitorRef MonitorAtChooserPosition(int position) {
    if (position < 32) return {MonitorKind::Numeric, position};
    if (position < 40) return {MonitorKind::Wave, position - 32};
    if (position < 44) return {MonitorKind::XY, position - 40};
    if (position < 48) return {MonitorKind::Bar, position - 44};
    return {MonitorKind::Circle, position - 48};
}
