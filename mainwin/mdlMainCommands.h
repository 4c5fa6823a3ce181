// The decisions behind the main window's commands that need no window: which instruments and
// channels a balance works on, what the instrument chooser answers, the viewer slot registry,
// the tiling of child windows and the capture of monitor geometry into the settings records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"

// ---- balance ----

struct BalanceItem {
    int32_t serial = kNoSerial;
    std::vector<int16_t> channels;
};

// The instruments and channels a balance works on, from the chooser's answer: nothing for -1 or
// the "disconnect" entry; every slot holding a serial number for "All Meters" (0); otherwise the
// one instrument. A single chosen channel is balanced on each; "All Channels" (0) gives each
// instrument the channels its channel mode provides.
std::vector<BalanceItem> BuildBalancePlan(int32_t selSerial, int16_t selChannel);

// Number of channels of a channel mode: 0 one, 1 two, 2 four.
int ChannelsOfMode(int16_t chMode);

// ---- instrument chooser ----

constexpr int kChooserEntries = kMaxMeters;

struct ChooserAnswer {
    int32_t serial = -1;
    int16_t channel = -1;
    bool refused = false;  // the chosen channel is not provided by an instrument to be balanced
};

// The serial number behind each of the eight slot entries (9999999 for "disconnect").
std::array<int32_t, kChooserEntries> ChooserSerials();

// The answer of a confirmed chooser. meterPos: 0..7 a slot entry, 8 "All Meters" (mode 1 only);
// channelPos: 0 "All Channels", 1..4 a channel, -1 no channel list.
ChooserAnswer ResolveChooser(int16_t mode, int meterPos, int channelPos);

// ---- viewer registry ----

constexpr int kWaveViewSlots = 128;
extern std::array<int16_t, kWaveViewSlots> gWaveViewUsed;

// The lowest free viewer slot, now taken; -1 when all are taken.
int AllocateViewerSlot();
// Gives a slot back when its viewer has closed.
void ReleaseViewerSlot(int slot);

// ---- window arrangement ----

struct TileRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// mode 1: one above the other; mode 2: side by side; each window gets an equal share of the area
// and the last one takes what the division leaves.
std::vector<TileRect> TileRects(int mode, int count, int areaWidth, int areaHeight);

enum class MonitorKind { Numeric = 0, Wave = 1, XY = 2, Bar = 3, Circle = 4 };
struct MonitorRef {
    MonitorKind kind;
    int index;
    bool operator==(const MonitorRef&) const = default;
};

// Open monitors (record OnOff True) in the order they are brought to the front before arranging:
// circle 7..0, bar 3..0, X-Y 3..0, wave 7..0, numeric 31..0 (numeric 0 ends in front).
std::vector<MonitorRef> MonitorFocusOrder();
// Open monitors in the order their geometry is stored: numeric 0..31, wave, X-Y, bar, circle.
std::vector<MonitorRef> MonitorStoreOrder();
// Writes a monitor window's place (twips) into its settings record.
void StoreMonitorGeometry(MonitorRef ref, int32_t top, int32_t left, int32_t height, int32_t width);
bool MonitorRecordOpen(MonitorRef ref);
// Opens or closes a monitor's settings record (its OnOff flag).
void SetMonitorRecordOpen(MonitorRef ref, bool open);
// The monitor behind a position 0..55 of the monitor chooser: 0..31 numeric, 32..39 wave,
// 40..43 X-Y, 44..47 bar, 48..55 circle.
MonitorRef MonitorAtChooserPosition(int position);
