// The decisions of the measurement-settings window that need no window: the choices it shows as
// texts, their reading into a record, the texts sent to the instrument, the lists it offers under
// the limit tables, the recording and pre-trigger times, the typed coefficient and level checks,
// the trigger caution and the sending sequence with its storing into the instrument's slot.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"
#include "core/mdlSettingText.h"

// What the window shows: list texts where the program looks texts up in the display tables,
// list positions where it takes the position, and the two typed boxes as they stand.
struct SettingChoices {
    std::string chMode;                      // gChModeText entry
    ChannelArray<std::string> range;         // gRangeText or gRangeText05 entry
    ChannelArray<std::string> excitation;    // "0.5 V" or "2.0 V"
    ChannelArray<std::string> filter;        // gFilterText entry
    ChannelArray<int> balance{};             // position in gBalanceText
    int trigMode = 0;                        // position in gTrigModeText
    ChannelArray<int> slope{};               // position in gSlopeText
    ChannelArray<std::string> level;         // "+10.0", "0.0", "-5.5"
    std::string sampling, preArea, dataSize;  // gSamplingText, gPreAreaText, gDataSizeText entries
    ChannelArray<int> unit{};                // position in gUnitName
    ChannelArray<std::string> coeff;         // "1.000000"
};

// The first entry of a table equal to text; -1 when none is.
template <typename Table>
int TableIndex(const Table& table, const std::string& text) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == text) return static_cast<int>(i);
    return -1;
}

// Entry `index` of a table; empty for an index the table does not hold.
template <typename Table>
std::string TableEntry(const Table& table, int index) {
    return index >= 0 && index < static_cast<int>(table.size()) ? table[static_cast<size_t>(index)]
                                                                : std::string();
}

// The texts a window of model `meterType` shows for a record (every value assumed to be in its
// list): what the window's recordToForm selects and writes.
SettingChoices RecordToChoices(const MeterInfo& record, int32_t meterType);

// Reads the choices into `record` (the window's editRecord): excitation 0 for "OFF", 1 for "0.5 V",
// else 2, the
// range among 2, 3, 4, 5, 6, 10, 11 and the filter among 0..6 by their texts (-1 when no entry
// matches, as for a list that shows no selection, which validation refuses), positions as they
// stand, the level rounded to one decimal, the coefficient as
// read (a level or coefficient that is no number reads as NaN, which validation refuses), channel
// mode, sampling, data size and pre-area by their texts.
void FormToRecord(const SettingChoices& choices, int32_t serial, MeterInfo& record);

struct MeterStrings {
    std::string setString, unitString, coeffString;
};
// The three texts sent by Set for a window of model `meterType` (makeMeterStrings): every choice
// looked up by its text; a text found in no table adds nothing.
MeterStrings MakeMeterStrings(const SettingChoices& choices, int32_t meterType);

// ---- lists ----

// Range indexes offered per channel: KM-5568 family 2, 3, 4, 5, 6, 10, 11; KM-5534 family 4, 5, 6.
std::vector<int> RangeListIndexes(MeterFamily family);
// Filter indexes offered: KM-5568 family 0..6; KM-5534 family 1..4.
std::vector<int> FilterListIndexes(MeterFamily family);
// The three lists below are built from a neighbouring list's value; a neighbour without a value
// (-1: a blank list) limits nothing, so the list offers every value some neighbour value allows.
// Sampling indexes from the family's limit for the data size and channel mode up to 16.
std::vector<int> SamplingListIndexes(int chMode, int dataSize, MeterFamily family);
// Data-size indexes from the sampling's minimum up to 21, then 120M/240M with 1 channel and 120M
// with 2 channels.
std::vector<int> DataSizeListIndexes(int chMode, int sampling);
// Pre-area indexes: 0 and 11 when the data size allows only those, else 0 up to the limit.
std::vector<int> PreAreaListIndexes(int chMode, int dataSize);

// ---- times ----

// "2d 17h 4m 0s": days, hours and minutes only when above zero, the seconds in the sampling's
// number format, with texts 733..736.
std::string FormatSeconds(double seconds, int sampling);
// Recording time of the data size at the sampling (single precision, as the window shows it).
double RecordingSeconds(int sampling, int dataSize);
// Pre-trigger time: the share of the record, or for "Max" / "100(99) %" the instrument's largest
// pre-trigger block of the channel mode, never longer than the record.
double PreTriggerSeconds(int chMode, int sampling, int dataSize, int preArea);

// ---- typed values ----

enum class TypedCheck { Accepted, NotNumber, OutOfRange };
// A typed coefficient: accepted ones come back rewritten to seven significant digits.
TypedCheck CheckCoeffText(const std::string& typed, std::string& rewritten);
// The seven-significant-digit text of a coefficient the window shows.
std::string CoeffDisplayText(float value);
// A typed trigger level, -100 to 100: accepted ones come back as "+5.0", "0.0", "-5.0".
TypedCheck CheckLevelText(const std::string& typed, std::string& rewritten);
// The level text the window shows: "+#0.0" above zero, "#0.0" otherwise.
std::string LevelDisplayText(float level);

// ---- Set ----

// Channels measured in a channel mode (1, 2 or 4), read from its code.
int ChannelCountOfMode(int chMode);
// True when no used channel can trigger: the caution before sending.
bool TriggerCautionApplies(int chMode, const ChannelArray<int>& slopes);

// Sends SET, UNT, CEF and one DMC per used channel to the instrument, stopping at the first
// command that fails (its box has been shown). `progress` is told 25, 50 and 75 after the first
// three. Returns 0 or the failing command's result.
int32_t SendMeasureSettings(int32_t serial, const MeterStrings& strings, const MeterInfo& record,
                            const std::function<void(int percent)>& progress);

// Copies the settings of `record` into the slot of the instrument with that serial number; the
// slot's serial, device index, model and status fields stay. Nothing happens without a slot.
void RecordToMeters(const MeterInfo& record, int32_t serial);

// The message of a validation code (text 314 + code), followed on a line of its own by the
// channel's caption when the code was found on a channel and by the refused value when it is known
// ("Filter Error" / "Channel 4 : 30 kHz"): the user is told what to change, and where.
std::string MeasureSetErrorText(int32_t code, int channel = 0, const std::string& value = {});
// Shows that message with title 314 and the information icon.
void ShowMeasureSetError(int32_t code, int channel = 0, const std::string& value = {});
// The value of `shown` (a record as the window of model `meterType` showed it) that validation code
// `code` on `channel` is about, as the lists would show it: its range, filter, sampling, data size
// or pre-trigger area; empty for other codes or an index no table holds.
std::string RecordValueText(const MeterInfo& shown, int32_t meterType, int32_t code, int channel);

// Set by the monitors: every open monitor re-reads its unit label after new units were stored.
extern std::function<void()> gRefreshMonitorUnits;
