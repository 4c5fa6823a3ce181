#include "settings/mdlSettingForm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/NumberText.h"
#include "core/mdlCheckSettings.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "link/mdlUSBCommand.h"
#include "platform/Services.h"

std::function<void()> gRefreshMonitorUnits;

namespace {

constexpr int16_t kSlopeOff = 2;
constexpr int kExcitOff = 0;
constexpr int kExcit05 = 1;
constexpr int kExcit20 = 2;
constexpr int kPreAreaFull = 10;
constexpr int kPreAreaMax = 11;
constexpr int kLargestDataSize = 21;    // 60M: every channel mode
constexpr float kCoeffLimit = 9999999.0f;
constexpr float kCoeffSmallest = 0.00001f;
constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();

// The ranges a window offers; every other index is a range the instrument never measures with.
constexpr int kRangeIndexes5568[] = {2, 3, 4, 5, 6, 10, 11};
constexpr int kFilterIndexes5568[] = {0, 1, 2, 3, 4, 5, 6};
// What a list without a selection reads as: an index no table has.
constexpr int16_t kNotChosen = -1;

const std::string& RangeTable(const std::string& excitationText, int index) {
    return excitationText == gExcitText[kExcit05] ? gRangeText05[static_cast<size_t>(index)]
                                                   : gRangeText[static_cast<size_t>(index)];
}

int PreAreaIndexOf(const std::string& text) { return TableIndex(gPreAreaText, text); }

}  // namespace

SettingChoices RecordToChoices(const MeterInfo& r, int32_t meterType) {
    const bool in5534 = FamilyOfMeterType(meterType) == MeterFamily::KM5534;
    SettingChoices c;
    c.chMode = TableEntry(gChModeText, r.ChMode);
    c.trigMode = r.TrigMode;
    c.sampling = TableEntry(gSamplingText, r.Sampling);
    c.dataSize = TableEntry(gDataSizeText, r.DataSize);
    c.preArea = TableEntry(gPreAreaText, r.PreArea);
    for (int ch = 1; ch <= kChannels; ++ch) {
        // A KM-5534 has no excitation choice: its list holds "2.0 V" only.
        c.excitation[ch] = in5534 ? gExcitText[kExcit20] : TableEntry(gExcitText, r.Excitation[ch]);
        c.range[ch] = c.excitation[ch] == gExcitText[kExcit05] ? TableEntry(gRangeText05, r.Range[ch])
                                                               : TableEntry(gRangeText, r.Range[ch]);
        c.filter[ch] = TableEntry(gFilterText, r.Filter[ch]);
        c.balance[ch] = r.Balance[ch];
        c.slope[ch] = r.TrigSlope[ch];
        c.unit[ch] = r.Unit[ch];
        c.level[ch] = LevelDisplayText(r.TrigLevel[ch]);
        c.coeff[ch] = CoeffDisplayText(r.Coeff[ch]);
    }
    return c;
}

void FormToRecord(const SettingChoices& c, int32_t serial, MeterInfo& r) {
    for (int ch = 1; ch <= kChannels; ++ch) {
        // OFF stays OFF: read as 2.0 V it would switch the bridge supply on.
        r.Excitation[ch] = c.excitation[ch] == gExcitText[kExcitOff]  ? kExcitOff
                           : c.excitation[ch] == gExcitText[kExcit05] ? kExcit05
                                                                      : kExcit20;
        // A list that shows none of its items reads as no setting at all, never as the value the
        // record held before: validation then refuses it instead of sending or saving something
        // the user did not choose.
        r.Range[ch] = kNotChosen;
        for (int index : kRangeIndexes5568)
            if (RangeTable(c.excitation[ch], index) == c.range[ch]) {
                r.Range[ch] = static_cast<int16_t>(index);
                break;
            }
        r.Filter[ch] = kNotChosen;
        for (int index : kFilterIndexes5568)
            if (gFilterText[static_cast<size_t>(index)] == c.filter[ch]) {
                r.Filter[ch] = static_cast<int16_t>(index);
                break;
            }
        r.TrigSlope[ch] = static_cast<int16_t>(c.slope[ch]);
        r.Unit[ch] = static_cast<int16_t>(c.unit[ch]);
        r.Balance[ch] = static_cast<int16_t>(c.balance[ch]);
        // A box that holds no number reads as NaN, never as 0: validation then refuses it.
        const float level = ParseSingle(c.level[ch]).value_or(kNoNumber);
        r.TrigLevel[ch] = static_cast<float>(std::round(static_cast<double>(level) * 10.0) / 10.0);
        r.Coeff[ch] = ParseSingle(c.coeff[ch]).value_or(kNoNumber);
    }
    r.SerialNo = serial;
    r.TrigMode = static_cast<int16_t>(c.trigMode);
    r.ChMode = static_cast<int16_t>(TableIndex(gChModeText, c.chMode));
    r.Sampling = static_cast<int16_t>(TableIndex(gSamplingText, c.sampling));
    r.DataSize = static_cast<int16_t>(TableIndex(gDataSizeText, c.dataSize));
    r.PreArea = static_cast<int16_t>(PreAreaIndexOf(c.preArea));
}

MeterStrings MakeMeterStrings(const SettingChoices& c, int32_t meterType) {
    const bool in5534 = FamilyOfMeterType(meterType) == MeterFamily::KM5534;
    // A record of indexes looked up by text (-1 for a text in no table, which encodes as nothing).
    MeterInfo r;
    r.ChMode = static_cast<int16_t>(TableIndex(gChModeText, c.chMode));
    for (int ch = 1; ch <= kChannels; ++ch) {
        const bool at05 = !in5534 && c.excitation[ch] == gExcitText[kExcit05];
        r.Range[ch] = static_cast<int16_t>(at05 ? TableIndex(gRangeText05, c.range[ch]) : TableIndex(gRangeText, c.range[ch]));
        r.Filter[ch] = static_cast<int16_t>(TableIndex(gFilterText, c.filter[ch]));
        r.TrigSlope[ch] = static_cast<int16_t>(c.slope[ch]);
        const float level = ParseSingle(c.level[ch]).value_or(0.0f);
        r.TrigLevel[ch] = static_cast<float>(std::round(static_cast<double>(level) * 10.0) / 10.0);
        r.Excitation[ch] = static_cast<int16_t>(TableIndex(gExcitText, c.excitation[ch]));
        r.Unit[ch] = static_cast<int16_t>(c.unit[ch]);
    }
    r.TrigMode = static_cast<int16_t>(c.trigMode);
    r.Sampling = static_cast<int16_t>(TableIndex(gSamplingText, c.sampling));
    r.PreArea = static_cast<int16_t>(PreAreaIndexOf(c.preArea));
    r.DataSize = static_cast<int16_t>(TableIndex(gDataSizeText, c.dataSize));
    MeterStrings s;
    s.setString = EncodeMeterSettings(r, meterType);
    s.unitString = EncodeUnitList(r);
    s.coeffString = EncodeCoeffList(c.coeff);
    return s;
}

std::vector<int> RangeListIndexes(MeterFamily family) {
    if (family == MeterFamily::KM5534) return {4, 5, 6};
    return {std::begin(kRangeIndexes5568), std::end(kRangeIndexes5568)};
}

std::vector<int> FilterListIndexes(MeterFamily family) {
    if (family == MeterFamily::KM5534) return {1, 2, 3, 4};
    return {std::begin(kFilterIndexes5568), std::end(kFilterIndexes5568)};
}

namespace {

// The data sizes a channel mode offers whatever the sampling: up to 21, then 120M and 240M with 1
// channel and 120M with 2 channels.
bool DataSizeOfMode(int chMode, int dataSize) {
    return dataSize <= kLargestDataSize || (dataSize == 22 && chMode <= 1) || (dataSize == 23 && chMode == 0);
}

}  // namespace

std::vector<int> SamplingListIndexes(int chMode, int dataSize, MeterFamily family) {
    std::vector<int> out;
    if (chMode < 0 || chMode >= kChModeCount || dataSize >= kDataSizeCount) return out;
    const auto& table = family == MeterFamily::KM5534 ? gMinSamplingTable01 : gMinSamplingTable;
    // No data size chosen yet: every sampling that some data size of the mode allows.
    int first = kSamplingCount;
    for (int d = dataSize < 0 ? 0 : dataSize; d <= (dataSize < 0 ? kDataSizeCount - 1 : dataSize); ++d)
        if (dataSize >= 0 || DataSizeOfMode(chMode, d))
            first = std::min(first, std::max(0, table[static_cast<size_t>(d)][static_cast<size_t>(chMode)]));
    for (int s = first; s < kSamplingCount; ++s) out.push_back(s);
    return out;
}

std::vector<int> DataSizeListIndexes(int chMode, int sampling) {
    std::vector<int> out;
    if (chMode < 0 || chMode >= kChModeCount || sampling >= kSamplingCount) return out;
    // No sampling chosen yet: every data size that some sampling of the mode allows.
    int first = kDataSizeCount;
    for (int s = sampling < 0 ? 0 : sampling; s <= (sampling < 0 ? kSamplingCount - 1 : sampling); ++s) {
        const int least = gMinDataSizeTable[static_cast<size_t>(s)][static_cast<size_t>(chMode)];
        if (sampling >= 0 || least >= 0) first = std::min(first, std::max(0, least));
    }
    for (int d = first; d <= kLargestDataSize; ++d) out.push_back(d);
    if (chMode == 0) out.insert(out.end(), {22, 23});
    if (chMode == 1) out.push_back(22);
    return out;
}

std::vector<int> PreAreaListIndexes(int chMode, int dataSize) {
    std::vector<int> out;
    if (chMode < 0 || chMode >= kChModeCount || dataSize >= kDataSizeCount) return out;
    // No data size chosen yet: every area that some data size of the mode allows.
    bool maxOnly = false;
    int limit = -1;
    for (int d = dataSize < 0 ? 0 : dataSize; d <= (dataSize < 0 ? kDataSizeCount - 1 : dataSize); ++d) {
        if (dataSize < 0 && !DataSizeOfMode(chMode, d)) continue;
        const int l = gMaxPreAreaTable[static_cast<size_t>(d)][static_cast<size_t>(chMode)];
        if (l == kPreAreaMax)
            maxOnly = true;
        else
            limit = std::max(limit, l);
    }
    for (int p = 0; p <= limit; ++p) out.push_back(p);
    if (maxOnly) {
        if (out.empty()) out.push_back(0);
        out.push_back(kPreAreaMax);
    }
    return out;
}

std::string FormatSeconds(double t, int sampling) {
    const double d = std::floor(t / 86400.0);
    const double h = std::floor((t - 86400.0 * d) / 3600.0);
    const double m = std::floor((t - 86400.0 * d - 3600.0 * h) / 60.0);
    const double s = t - 86400.0 * d - 3600.0 * h - 60.0 * m;
    std::string out;
    if (d > 0) out += FormatNumber(d, "0") + GetText(733);
    if (h > 0) out += FormatNumber(h, "0") + GetText(734);
    if (m > 0) out += FormatNumber(m, "0") + GetText(735);
    const std::string pattern = sampling >= 0 && sampling < kSamplingCount ? gSamplingSecFormat[static_cast<size_t>(sampling)] : "0";
    return out + FormatNumber(s, pattern) + GetText(736);
}

double RecordingSeconds(int sampling, int dataSize) {
    if (sampling < 0 || sampling >= kSamplingCount || dataSize < 0 || dataSize >= kDataSizeCount) return 0.0;
    // Single precision, as the time has always been shown.
    const float t = gSamplingSeconds[static_cast<size_t>(sampling)] *
                    static_cast<float>(gDataSizeSamples[static_cast<size_t>(dataSize)]);
    return static_cast<double>(t);
}

double PreTriggerSeconds(int chMode, int sampling, int dataSize, int preArea) {
    if (sampling < 0 || sampling >= kSamplingCount || dataSize < 0 || dataSize >= kDataSizeCount) return 0.0;
    const float rate = gSamplingSeconds[static_cast<size_t>(sampling)];
    if (preArea >= 0 && preArea < kPreAreaFull) {
        const float t = gPreAreaRatio[static_cast<size_t>(preArea)] *
                        static_cast<float>(gDataSizeSamples[static_cast<size_t>(dataSize)]) * rate;
        return static_cast<double>(t);
    }
    // "Max": the largest block the instrument keeps before a trigger (256K, 128K or 64K samples).
    const int block = chMode == 0 ? 8 : chMode == 1 ? 7 : 6;
    const float t = rate * static_cast<float>(gDataSizeSamples[static_cast<size_t>(block)]);
    return std::min(static_cast<double>(t), RecordingSeconds(sampling, dataSize));
}

std::string CoeffDisplayText(float value) {
    std::string s = GeneralText(value);
    if (s.find('E') != std::string::npos) {
        // Exponent form: below 0.0001 six decimals keep the smallest allowed coefficient readable
        // (0.000010); a large one keeps its text.
        return std::fabs(value) < 1.0f ? FormatNumber(value, "0.000000") : s;
    }
    // Seven significant digits: the characters before the point (a "-" among them) decide how
    // many decimals follow (1 -> 1.000000, 12.5 -> 12.50000, 1234.5 -> 1234.500).
    static const char* const kPatterns[] = {"", "0.000000", "#0.00000", "##0.0000", "###0.000", "####0.00", "#####0.0"};
    const size_t dot = s.find('.');
    if (dot != std::string::npos && dot >= 1 && dot <= 6) return FormatNumber(value, kPatterns[dot]);
    const size_t digits = s.size() - (s.starts_with("-") ? 1 : 0);
    if (digits >= 1 && digits <= 6) return FormatNumber(value, kPatterns[digits]);
    if (digits == 7) return FormatNumber(value, "#######");
    return GeneralText(value);
}

TypedCheck CheckCoeffText(const std::string& typed, std::string& rewritten) {
    const std::optional<float> v = ParseSingle(typed);
    if (!v) return TypedCheck::NotNumber;
    if (*v > kCoeffLimit || *v < -kCoeffLimit || (*v > -kCoeffSmallest && *v < kCoeffSmallest))
        return TypedCheck::OutOfRange;
    rewritten = CoeffDisplayText(*v);
    return TypedCheck::Accepted;
}

std::string LevelDisplayText(float level) {
    return level > 0.0f ? FormatNumber(level, "+#0.0") : FormatNumber(level, "#0.0");
}

TypedCheck CheckLevelText(const std::string& typed, std::string& rewritten) {
    const std::optional<float> v = ParseSingle(typed);
    if (!v) return TypedCheck::NotNumber;
    if (*v < -100.0f || *v > 100.0f) return TypedCheck::OutOfRange;
    rewritten = LevelDisplayText(*v);
    return TypedCheck::Accepted;
}

int ChannelCountOfMode(int chMode) {
    if (chMode < 0 || chMode >= kChModeCount) return 0;
    return std::stoi(gChModeCode[static_cast<size_t>(chMode)]);
}

bool TriggerCautionApplies(int chMode, const ChannelArray<int>& slopes) {
    const int n = ChannelCountOfMode(chMode);
    if (n == 0) return false;
    for (int ch = 1; ch <= n; ++ch)
        if (slopes[ch] != kSlopeOff) return false;
    return true;
}

int32_t SendMeasureSettings(int32_t serial, const MeterStrings& strings, const MeterInfo& record,
                            const std::function<void(int percent)>& progress) {
    auto report = [&](int percent) {
        if (progress) progress(percent);
    };
    // An answer taken from another exchange (a reply sent twice) could pass a refused setting off
    // as stored: the send ends with the one box that says so.
    LinkRun run;
    auto failed = [&](int32_t code) {
        if (!run.outOfStep()) return code != 0;
        ShowLinkOutOfStep();
        return true;
    };
    auto result = [&](int32_t code) { return code != 0 ? code : kUnexpectedReply; };
    int32_t code = SendSET(serial, strings.setString);
    if (failed(code)) return result(code);
    report(25);
    code = SendUNT(serial, strings.unitString);
    if (failed(code)) return result(code);
    report(50);
    code = SendCEF(serial, strings.coeffString);
    if (failed(code)) return result(code);
    report(75);
    const int n = ChannelCountOfMode(record.ChMode);
    for (int ch = 1; ch <= n; ++ch) {
        code = SendDMC(serial, static_cast<int16_t>(ch), record.Balance[ch]);
        if (failed(code)) return result(code);
    }
    // The last answers stand only once the instrument is seen in step after them.
    if (!run.finish()) return kUnexpectedReply;
    return 0;
}

void RecordToMeters(const MeterInfo& e, int32_t serial) {
    const int32_t slot = GetDeviceIndex(serial);
    if (slot < 1 || slot > kScratchSlot) return;
    MeterInfo& m = gMeters[static_cast<size_t>(slot)];
    CopyMeasurementSettings(e, m);
    // What the program alone keeps per channel goes with the record too.
    for (int ch = 1; ch <= kChannels; ++ch) {
        m.Unit[ch] = e.Unit[ch];
        m.Coeff[ch] = e.Coeff[ch];
        m.Balance[ch] = e.Balance[ch];
    }
}

std::string MeasureSetErrorText(int32_t code, int channel, const std::string& value) {
    std::string text = GetText(314 + code);
    if (channel >= 1 && channel <= kChannels)
        text += "\r\n" + GetText(258 + channel) + (value.empty() ? "" : " : " + value);
    else if (!value.empty())
        text += "\r\n" + value;
    return text;
}

void ShowMeasureSetError(int32_t code, int channel, const std::string& value) {
    // Code 15 (excitation) has no message: only an instrument's own reply can carry it.
    if (code < 1 || code > 14) return;
    platform::MsgBox(MeasureSetErrorText(code, channel, value), GetText(314), platform::MsgIcon::Information,
                     platform::MsgButtons::Ok);
}

std::string RecordValueText(const MeterInfo& shown, int32_t meterType, int32_t code, int channel) {
    const bool perChannel = channel >= 1 && channel <= kChannels;
    switch (code) {
        case kRangeError: {
            if (!perChannel) return {};
            const bool at05 =
                FamilyOfMeterType(meterType) == MeterFamily::KM5568 && shown.Excitation[channel] == kExcit05;
            return TrimLeadingBlanks(TableEntry(at05 ? gRangeText05 : gRangeText, shown.Range[channel]));
        }
        case kFilterError:
            return perChannel ? TrimLeadingBlanks(TableEntry(gFilterText, shown.Filter[channel]))
                              : std::string();
        case kSamplingError:
            return TableEntry(gSamplingText, shown.Sampling);
        case kPreAreaError:
            return TableEntry(gPreAreaText, shown.PreArea);
        case kDataSizeError:
            return TableEntry(gDataSizeText, shown.DataSize);
        default:
            return {};
    }
}
