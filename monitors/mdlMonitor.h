// The monitor framework: reopening the saved monitor windows, the refresh pass the main loop runs,
// the live-reading fetch (one "MON0" per instrument per pass), the hand-out of reading fields to
// the windows, and the link-loss path that ends in the automatic reconnect. Also the rule that turns
// a 6-character reading field into a value. No toolkit here: the windows plug in through a table.
//
// HOW A MONITOR KIND PLUGS IN
// ---------------------------
// The framework knows the five settings arrays (gMoniNumSet ... gMoniCircleSet, core/mdlGlobal.h)
// and walks them itself: kinds in the order numeric, wave, X-Y, bar, circle, each index ascending,
// records with OnOff True only. What it needs of the windows is one MonitorKindOps per kind, given
// to RegisterMonitorKind. A kind that is not registered is skipped everywhere: no fetch, no
// reopening, no chooser entry, no unit refresh. The Qt side (monitors/MonitorWindows.h) builds the
// table from a window class with the methods below, so a new kind normally adds one line to
// RegisterMonitorWindows() and nothing else.
//
// Every entry takes the record index; each must cope with the window not being loaded (do nothing)
// and must not keep pointers across calls: events run inside a pass (SendMON waits 1 s or 15 s
// before its retry, serving events), so a window may be closed, reopened or re-applied between two
// calls.
//   open(i)            gMoniIndex is already i. Load the window hidden when it is not loaded (it
//                      copies gMoniIndex and places itself from the record), then setInitMoniNum,
//                      then show it inside the main window. A loaded window is only applied and
//                      shown again.
//   loaded(i)          true while the window object exists (shown or hidden).
//   monitoring(i, f)   numeric, wave, circle: the 6-character field of the channel in the newest
//                      answer of the instrument, one the window was not given before.
//   monitoringItems(i, items)  X-Y (items 0, 1; 2 and 3 empty) and bar (items 0..3): each item is
//                      the field, or "*" when its instrument holds no connected slot; given once
//                      every item's instrument has an answer the window was not given before.
//   moniDisConnect(i)  numeric, wave, circle: the instrument has no connected slot. The window
//                      paints its disconnect display only while it is marked live.
//   setUnitLabel(i)    re-read the unit text(s) after new measurement settings were sent.
// Single-channel kinds set monitoring and moniDisConnect; X-Y and bar set monitoringItems.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mdlGlobal.h"
#include "mainwin/mdlMainCommands.h"

struct MonitorKindOps {
    std::function<void(int index)> open;
    std::function<bool(int index)> loaded;
    std::function<void(int index, const std::string& field)> monitoring;
    std::function<void(int index, const std::vector<std::string>& items)> monitoringItems;
    std::function<void(int index)> moniDisConnect;
    std::function<void(int index)> setUnitLabel;
};

// Registers (or, with empty ops, replaces) the windows of one kind.
void RegisterMonitorKind(MonitorKind kind, MonitorKindOps ops);
// Forgets every registered kind, where a pass that stopped early left off, and what each window
// was given (tests).
void ClearMonitorKinds();
bool MonitorKindRegistered(MonitorKind kind);

// What the link-loss path needs of the windows around it; the Qt side installs the real ones.
struct MonitorFrameworkHooks {
    // The self-closing "Communication Error" countdown box, shown modally; returns when it closed.
    std::function<void()> showLinkLossBox;
    // The main window's reconnect of every instrument (unloads and reopens the monitors).
    std::function<void()> autoReconnect;
    // Rises with every reconnect. A pass that sees it change while it waited for an instrument
    // (a manual reconnect ran in the events served meanwhile) abandons itself: its fetched texts
    // and slots belong to the instrument table that reconnect replaced.
    std::function<int32_t()> reconnectGeneration;
};
extern MonitorFrameworkHooks gMonitorFrameworkHooks;

// Per instrument slot k (1..8), stored at k - 1.
extern std::array<int16_t, kMaxMeters> gMoniFetched;  // fetched in this pass
extern std::array<std::string, kMaxMeters> gMoniData;  // last reply line, or "*" after a failed fetch

// FetchMonitorData results.
constexpr int32_t kFetchOk = 0;
constexpr int32_t kFetchNoSerial = -1;
constexpr int32_t kFetchNoSlot = -2;
constexpr int32_t kFetchNotConnected = -1001;
constexpr int32_t kFetchFailed = -3;

// Opens one window: gMoniIndex := its index, then the kind's open. From then on it is given only
// answers fetched after this moment, never one fetched before it existed.
void OpenMonitor(MonitorRef ref);
// Opens every window whose record has OnOff True, kind order, index ascending.
void OpenSavedMonitors();
// One refresh pass: fetch each shown instrument once, then feed the windows, or, at the first failed
// fetch, count the reconnect, show the countdown box and reconnect everything. A command (or the
// program's end) given meanwhile waits for the fetch in flight only: the pass ends after it, and the
// next pass begins with the fetch it did not make, so the passes go round the instruments in turn
// however often they end early. A window is fed once every instrument it shows has an answer it was
// not given yet (the newest of each; none given twice): a window whose instrument a short pass did
// not fetch keeps its last drawing, and a window over several instruments keeps the pace of the
// slowest of them.
void MonitorCycle();
int32_t FetchMonitorData(int32_t serial);
// Every open window re-reads its unit label(s).
void RefreshMonitorUnits();
// True when a registered kind has a record with OnOff True (the main loop turns without waiting).
bool AnyMonitorOpen();

// The instrument and channel of each item of a record in item order (X-Y: Y then X; bar: 1..4).
struct MonitorChannelRef {
    int32_t Ser = kNoSerial;
    int32_t Ch = 1;
};
std::vector<MonitorChannelRef> MonitorChannels(MonitorRef ref);

// The 6-character field of channel ch in a reply: characters ch*6-5 .. ch*6. The reply is cut at
// its line end first, so a short reply gives a short or empty field, never the buffer's padding.
std::string MonitorField(std::string_view reply, int32_t ch);

// A live reading field: a sign and five digits, the full width of a field. Anything else, "------"
// and a field cut short by a short reply included, is not a reading.
constexpr size_t kReadingFieldWidth = 6;
std::optional<int32_t> ParseReadingField(std::string_view field);
constexpr std::string_view kUnusedField = "------";

// Reading-to-value conversion with the settings of instrument slot k, channel ch: the reading times
// the channel's coefficient, a tenth of it on ranges 8..11 and 20..23, four times it on 0.5 V
// excitation; 32-bit arithmetic. nullopt when the field is no reading or slot/channel are invalid.
std::optional<float> ReadingToValue(std::string_view field, int32_t slot, int32_t ch);
float ReadingToValue(int32_t reading, const MeterInfo& meter, int32_t ch);

// The unit text of slot k, channel ch ("" when slot, channel or unit index are out of range).
std::string MonitorUnitName(int32_t slot, int32_t ch);

// Window titles: "[" & (moniNum + 1) & "] " & caption, and the caption back from a title (the
// title without its first d + 3 characters, d the digits of moniNum + 1). Characters, not bytes.
std::string MonitorTitle(int32_t moniNum, const std::string& caption);
std::string CaptionFromTitle(int32_t moniNum, const std::string& title);

// The serial-number check of the settings dialogs: numeric and, as a whole number, 1..9999999.
std::optional<int32_t> CheckSerialText(std::string_view text);
// "Ser: " & Format(serial, "0000000").
std::string SerialLabelText(int32_t serial);
// The serial list of the settings dialogs: Format(SerialNo, "0000000") of every slot 1..8 whose
// serial is not 9999999, in slot order.
std::vector<std::string> ConnectedSerialTexts();
