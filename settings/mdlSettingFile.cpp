/*
 * Writes measurement settings as setting-file text and reads such text back into a MeterInfo.
 * MakeSetFileText turns the display strings of SettingChoices into file entries: one labelled line
 * per setting, with per-channel values joined by commas and lines separated by CRLF, under a
 * header chosen by meter family. LoadSetFile picks a parser by looking for "KM-5568" in the text.
 * The parsers fill a record by looking values up in the file tables. The record is then checked by
 * CheckSettingsOfChannels, and only a record that passes replaces the scratch slot.
 * SetFileValueOfCheck maps a check code back to its line, so a refusal can quote the file's own
 * text.
 */
#include "settings/mdlSettingFile.h"

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "core/NumberText.h"
#include "core/mdlCheckSettings.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "platform/Services.h"

namespace {

// These values index gSetFileLabel, so their order must match that table.
enum Label { kChannelsLabel, kRangeLabel, kCarrierLabel, kFilterLabel, kBalanceLabel, kTrigModeLabel,
             kSlopeLabel, kLevelLabel, kSamplingLabel, kPreAreaLabel, kDataSizeLabel, kUnitLabel, kCoeffLabel };

// The PreArea indexes that a "100%" entry can map to.
constexpr int kPreAreaFull = 10;
constexpr int kPreAreaMax = 11;

// Calls item for channels 1..kChannels, giving "a,b,c" with no comma before the first item.
std::string JoinChannels(const std::function<std::string(int ch)>& item) {
    std::string s;
    for (int ch = 1; ch <= kChannels; ++ch) s += (ch > 1 ? "," : "") + item(ch);
    return s;
}

// A record as a reader starts it: every field 0 or empty.
MeterInfo EmptyRecord() {
    // Channels run from 1 to kChannels; index 0 of each per-channel array is left as MeterInfo
    // leaves it.
    MeterInfo r;
    r.DevIndex = 0;
    r.SerialNo = 0;
    r.ChMode = r.Sampling = r.PreArea = r.DataSize = r.TrigMode = 0;
    r.CardText.clear();
    r.MasterSlave = r.State = r.MeterType = 0;
    for (int ch = 1; ch <= kChannels; ++ch) {
        r.Range[ch] = r.Filter[ch] = r.TrigSlope[ch] = r.Unit[ch] = r.Balance[ch] = r.Excitation[ch] = 0;
        r.TrigLevel[ch] = 0.0f;
        r.Coeff[ch] = 0.0f;
    }
    return r;
}

std::string Value(const std::string& text, Label label) {
    return GetKeyValue(text, gSetFileLabel[static_cast<size_t>(label)]);
}

// Returns the ch-th comma-separated item of the labelled line's value.
std::string Item(const std::string& text, Label label, int ch) { return GetCsvItem(Value(text, label), ch); }

// Index of a value in a table, restricted to [first, last]; 0 (the value of a field no line set)
// when no entry matches.
template <typename Table>
int16_t Lookup(const Table& table, const std::string& value, int first = 0, int last = -1) {
    // A negative last means search to the end of the table.
    if (last < 0) last = static_cast<int>(table.size()) - 1;
    for (int i = first; i <= last; ++i)
        if (table[static_cast<size_t>(i)] == value) return static_cast<int16_t>(i);
    // Because no match returns 0, an unknown value reads the same as the table's first entry.
    return 0;
}

struct OlderForm {
    const char* text;
    int16_t index;
};

// Older spellings are tried first; otherwise `current`, the result of the table lookup, is kept.
// Example: "5000" gives 4.
int16_t LookupOlder(const std::vector<OlderForm>& forms, const std::string& value, int16_t current) {
    for (const auto& f : forms)
        if (value == f.text) return f.index;
    return current;
}

// "100%" is 100(99) %, or Max when the data size leaves no room for 99 %.
int16_t FullPreArea(const MeterInfo& r) {
    const bool beyond = (r.ChMode == 0 && r.DataSize > 9) || (r.ChMode == 1 && r.DataSize > 8) ||
                        (r.ChMode == 2 && r.DataSize > 7);
    return beyond ? kPreAreaMax : kPreAreaFull;
}

// Levels and coefficients: false when one of them is no number (an absent line included).
bool ReadNumbers(const std::string& text, MeterInfo& r) {
    for (int ch = 1; ch <= kChannels; ++ch) {
        const std::optional<float> level = ParseSingle(Item(text, kLevelLabel, ch));
        const std::optional<float> coeff = ParseSingle(Item(text, kCoeffLabel, ch));
        if (!level || !coeff) return false;
        // The level is rounded to one decimal through double, so 1.25 becomes 1.3 and 0.04 becomes
        // 0.0. The coefficient is kept as read.
        r.TrigLevel[ch] = static_cast<float>(std::round(static_cast<double>(*level) * 10.0) / 10.0);
        r.Coeff[ch] = *coeff;
    }
    return true;
}

}  // namespace

std::string MakeSetFileText(const SettingChoices& c, int32_t formMeterType) {
    const bool in5534 = FamilyOfMeterType(formMeterType) == MeterFamily::KM5534;
    const auto label = [](Label l) { return gSetFileLabel[static_cast<size_t>(l)]; };
    std::vector<std::string> lines;
    lines.push_back(in5534 ? kSetFileHeader5534 : kSetFileHeader5568);
    lines.push_back(label(kChannelsLabel) + TableEntry(gChModeFile, TableIndex(gChModeText, c.chMode)));
    lines.push_back(label(kRangeLabel) + JoinChannels([&](int ch) {
        // For families other than 5534, a channel whose excitation is gExcitText[1] finds its
        // range index in gRangeText05. That index is then written through the same gRangeFile
        // table.
        const bool at05 = !in5534 && c.excitation[ch] == gExcitText[1];
        return TableEntry(gRangeFile,
                          at05 ? TableIndex(gRangeText05, c.range[ch]) : TableIndex(gRangeText, c.range[ch]));
    }));
    lines.push_back(label(kCarrierLabel) + JoinChannels([&](int ch) {
                        return TableEntry(gExcitFile, TableIndex(gExcitText, c.excitation[ch]));
                    }));
    lines.push_back(label(kFilterLabel) + JoinChannels([&](int ch) {
                        return TableEntry(gFilterFile, TableIndex(gFilterText, c.filter[ch]));
                    }));
    // Balance, trigger mode, slope and unit are already indexes, so they go straight to
    // TableEntry, unlike the text choices that pass through TableIndex.
    lines.push_back(label(kBalanceLabel) +
                    JoinChannels([&](int ch) { return TableEntry(gBalanceFile, c.balance[ch]); }));
    lines.push_back(label(kTrigModeLabel) + TableEntry(gTrigModeFile, c.trigMode));
    lines.push_back(label(kSlopeLabel) +
                    JoinChannels([&](int ch) { return TableEntry(gSlopeFile, c.slope[ch]); }));
    // The level is written exactly as typed.
    lines.push_back(label(kLevelLabel) + JoinChannels([&](int ch) { return c.level[ch]; }));
    lines.push_back(label(kSamplingLabel) + TableEntry(gSamplingFile, TableIndex(gSamplingText, c.sampling)));
    lines.push_back(label(kPreAreaLabel) + TableEntry(gPreAreaFile, TableIndex(gPreAreaText, c.preArea)));
    lines.push_back(label(kDataSizeLabel) + TableEntry(gDataSizeFile, TableIndex(gDataSizeText, c.dataSize)));
    lines.push_back(label(kUnitLabel) +
                    JoinChannels([&](int ch) { return TableEntry(gUnitName, c.unit[ch]); }));
    lines.push_back(label(kCoeffLabel) + JoinChannels([&](int ch) {
        const std::optional<double> v = ParseNumber(c.coeff[ch]);
        // A coefficient that parses is rewritten in exponent form; otherwise its typed text is
        // written, and ReadNumbers will refuse that text when the file is loaded.
        return v ? FormatNumber(static_cast<float>(*v), "0.000000E+00") : c.coeff[ch];
    }));
    std::string text;
    // CRLF goes between lines, with none after the last line.
    for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\r\n" : "") + lines[i];
    return text;
}

int16_t ParseSetFileType23(const std::string& text, MeterInfo& r) {
    // Starts from an empty record, so any field with no line stays 0.
    r = EmptyRecord();
    r.ChMode = Lookup(gChModeFile, Value(text, kChannelsLabel));
    for (int ch = 1; ch <= kChannels; ++ch) {
        r.Range[ch] = Lookup(gRangeFile, Item(text, kRangeLabel, ch));
        r.Excitation[ch] = Lookup(gExcitFile, Item(text, kCarrierLabel, ch));
        r.Filter[ch] = Lookup(gFilterFile, Item(text, kFilterLabel, ch));
        r.Balance[ch] = Lookup(gBalanceFile, Item(text, kBalanceLabel, ch));
        r.TrigSlope[ch] = Lookup(gSlopeFile, Item(text, kSlopeLabel, ch));
        r.Unit[ch] = Lookup(gUnitName, Item(text, kUnitLabel, ch));
    }
    r.TrigMode = Lookup(gTrigModeFile, Value(text, kTrigModeLabel));
    r.Sampling = Lookup(gSamplingFile, Value(text, kSamplingLabel));
    r.DataSize = Lookup(gDataSizeFile, Value(text, kDataSizeLabel));
    const std::string preArea = Value(text, kPreAreaLabel);
    // This must come after ChMode and DataSize are read, because FullPreArea depends on both.
    r.PreArea = preArea == "100%" ? FullPreArea(r) : Lookup(gPreAreaFile, preArea);
    // Returns 0 on success, or 1 only when a level or coefficient is no number; the table lookups
    // never fail.
    return ReadNumbers(text, r) ? 0 : 1;
}

int16_t ParseSetFileType01(const std::string& text, MeterInfo& r) {
    static const std::vector<OlderForm> kOlderRange{{"5000", 4}, {"10000", 5}, {"20000", 6}};
    static const std::vector<OlderForm> kOlderFilter{{"30", 1}, {"100", 2}, {"300", 3}, {"PASS", 4}};
    static const std::vector<OlderForm> kOlderSampling{
        {"0.05msec", 3}, {"0.1msec", 4}, {"0.2msec", 5}, {"0.5msec", 6}, {"1000msec", 16}};
    static const std::vector<OlderForm> kOlderDataSize{{"1k", 0},   {"2k", 1},   {"4k", 2},   {"8k", 3},
                                                       {"16k", 4},  {"32k", 5},  {"64k", 6},  {"128k", 7},
                                                       {"256k", 8}, {"512k", 9}, {"36M", 19}};
    static const std::vector<std::string> kChannels1244{"1", "2", "4"};
    r = EmptyRecord();
    // The channel counts "1", "2" and "4" map to ChMode 0, 1 and 2.
    r.ChMode = Lookup(kChannels1244, Value(text, kChannelsLabel));
    for (int ch = 1; ch <= kChannels; ++ch) {
        const std::string range = Item(text, kRangeLabel, ch);
        // The range is limited to table entries 4..6, with the older texts checked first.
        r.Range[ch] = LookupOlder(kOlderRange, range, Lookup(gRangeFile, range, 4, 6));
        const std::string filter = Item(text, kFilterLabel, ch);
        r.Filter[ch] = LookupOlder(kOlderFilter, filter, Lookup(gFilterFile, filter, 1, 4));
        // An instrument of this family has no excitation choice: the carrier line is not read.
        r.Balance[ch] = Lookup(gBalanceFile, Item(text, kBalanceLabel, ch));
        r.TrigSlope[ch] = Lookup(gSlopeFile, Item(text, kSlopeLabel, ch));
        r.Unit[ch] = Lookup(gUnitName, Item(text, kUnitLabel, ch));
    }
    r.TrigMode = Lookup(gTrigModeFile, Value(text, kTrigModeLabel));
    const std::string sampling = Value(text, kSamplingLabel);
    // The newer-table lookup is limited to sampling entries 3..16.
    r.Sampling = LookupOlder(kOlderSampling, sampling, Lookup(gSamplingFile, sampling, 3, 16));
    const std::string dataSize = Value(text, kDataSizeLabel);
    r.DataSize = LookupOlder(kOlderDataSize, dataSize, Lookup(gDataSizeFile, dataSize));
    const std::string preArea = Value(text, kPreAreaLabel);
    // Other entries are limited to 0..9, while "100%" still goes through FullPreArea.
    r.PreArea = preArea == "100%" ? FullPreArea(r) : Lookup(gPreAreaFile, preArea, 0, 9);
    return ReadNumbers(text, r) ? 0 : 1;
}

std::string SetFileValueOfCheck(const std::string& text, int32_t code, int channel) {
    static const std::map<int32_t, Label> kLabelOfCode = {
        {kChModeError, kChannelsLabel},      {kRangeError, kRangeLabel},
        {kFilterError, kFilterLabel},        {kTrigModeError, kTrigModeLabel},
        {kTrigSlopeError, kSlopeLabel},      {kTrigLevelError, kLevelLabel},
        {kSamplingError, kSamplingLabel},    {kPreAreaError, kPreAreaLabel},
        {kDataSizeError, kDataSizeLabel},    {kUnitError, kUnitLabel},
        {kCoeffError, kCoeffLabel},          {kSamplingLimitError, kSamplingLabel},
        {kPreAreaLimitError, kPreAreaLabel}, {kBalanceError, kBalanceLabel},
        {kExcitationError, kCarrierLabel},
    };
    const auto found = kLabelOfCode.find(code);
    // A code with no file line gives empty text.
    if (found == kLabelOfCode.end()) return {};
    // A channel outside 1..kChannels means a whole-line setting, so the full value is returned
    // instead of one item.
    return TrimLeadingBlanks(channel >= 1 && channel <= kChannels ? Item(text, found->second, channel)
                                                                  : Value(text, found->second));
}

int16_t LoadSetFile(const std::string& text, const std::string& path) {
    MeterInfo record;
    // "KM-5568" anywhere in the text selects the newer parser and MeterType 2; otherwise the older
    // parser is used and MeterType is 0.
    const bool in5568 = text.find("KM-5568") != std::string::npos;
    const int16_t read = in5568 ? ParseSetFileType23(text, record) : ParseSetFileType01(text, record);
    record.MeterType = in5568 ? 2 : 0;
    // Each refusal names the file first: the user opened it by name and must find it again.
    const std::string file = path.empty() ? std::string() : path + "\r\n";
    if (read != 0) {
        platform::MsgBox(file + GetText(560), GetText(561), platform::MsgIcon::Exclamation,
                         platform::MsgButtons::Ok);
        return 1;
    }
    // The refusal names the value as the file writes it, with the channel it stands for.
    const SettingsCheckResult check = CheckSettingsOfChannels(record);
    if (check.code != kSettingsValid) {
        // Only codes from kChModeError to kBalanceError show a message; any other failing code
        // returns 1 silently.
        if (check.code >= kChModeError && check.code <= kBalanceError) {
            platform::MsgBox(file + MeasureSetErrorText(check.code, check.channel,
                                                        SetFileValueOfCheck(text, check.code, check.channel)),
                             GetText(314), platform::MsgIcon::Information, platform::MsgButtons::Ok);
        }
        return 1;
    }
    // The scratch slot is written only after both the read and the check succeed, so a refused
    // file leaves it unchanged.
    gMeters[kScratchSlot] = record;
    return 0;
}
