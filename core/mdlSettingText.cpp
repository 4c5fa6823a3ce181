#include "core/mdlSettingText.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/NumberText.h"
#include "core/mdlCheckSettings.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTables.h"

namespace {

constexpr int16_t kSlopeOff = 2;
constexpr int16_t kPreAreaFull = 10;
constexpr int16_t kPreAreaMax = 11;
constexpr float kCoeffSmallest = 0.00001f;

template <typename Table>
void AppendCode(std::string& out, const Table& table, int index) {
    if (index >= 0 && index < static_cast<int>(table.size())) out += table[static_cast<size_t>(index)];
}

template <typename Table>
int IndexOf(const Table& table, std::string_view code) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == code) return static_cast<int>(i);
    return -1;
}

// Characters first..first+count-1 (1-based) of the reply; shorter or empty past its end.
std::string_view At(std::string_view reply, int first, int count) {
    if (static_cast<size_t>(first - 1) >= reply.size()) return {};
    return reply.substr(static_cast<size_t>(first - 1), static_cast<size_t>(count));
}

// Index of a code, or 0 when the characters match none (the record then fails validation where
// 0 is no valid value).
template <typename Table>
int16_t CodeIndex(const Table& table, std::string_view code) {
    const int i = IndexOf(table, code);
    return static_cast<int16_t>(i < 0 ? 0 : i);
}

int16_t Range5534(std::string_view code) {
    if (code == "05") return 4;
    if (code == "10") return 5;
    if (code == "20") return 6;
    return 0;
}

int16_t Filter5534(std::string_view code) {
    if (code == "03") return 1;
    if (code == "10") return 2;
    if (code == "30") return 3;
    if (code == "PS") return 4;
    return 0;
}

// Reads one trigger level field into the record; false when its digits are no number.
bool DecodeLevel(std::string_view field, int ch, MeterInfo& w) {
    if (field.empty()) return true;
    int32_t n = 0;
    const std::string_view digits = field.size() == 4 ? field.substr(1) : std::string_view{};
    float level = 0.0f;
    switch (field[0]) {
        case 'N':
            w.TrigSlope[ch] = kSlopeOff;
            level = 0.0f;
            break;
        case '+':
        case '-':
            if (!ParseFieldNumber(digits, n)) return false;
            level = static_cast<float>(field[0] == '-' ? -n : n);
            break;
        case 'P':
        case 'M':
            if (!ParseFieldNumber(digits, n)) return false;
            level = static_cast<float>(n) / 10.0f * (field[0] == 'M' ? -1.0f : 1.0f);
            break;
        default: break;
    }
    // Levels are kept to one decimal.
    w.TrigLevel[ch] = std::round(level * 10.0f) / 10.0f;
    return true;
}

// A record with every settings field 0, as the decoder starts from.
MeterInfo ZeroRecord() {
    MeterInfo w;
    w.ChMode = w.Sampling = w.PreArea = w.DataSize = w.TrigMode = 0;
    for (int ch = 1; ch <= kChannels; ++ch) {
        w.Range[ch] = w.Filter[ch] = w.TrigSlope[ch] = w.Unit[ch] = w.Balance[ch] = w.Excitation[ch] = 0;
        w.TrigLevel[ch] = 0.0f;
        w.Coeff[ch] = 1.0f;
    }
    return w;
}

// The k-th item of a list reply, without the NUL and LF that end the line in the reply buffer.
std::string ListItem(const std::string& reply, int k) {
    std::string item = GetCsvItem(reply, k);
    const size_t lf = item.find('\n');
    if (lf != std::string::npos) item.erase(lf == 0 ? 0 : lf - 1);
    return item;
}

// The slot the decoders store into: the device index of the first slot holding the serial (the
// connection numbers slots and devices alike); 0 when the serial has none.
int TargetSlot(int32_t serial) {
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        if (gMeters[slot].SerialNo != serial) continue;
        const int32_t device = gMeters[slot].DevIndex;
        return device >= 1 && device <= kScratchSlot ? device : 0;
    }
    return 0;
}

}  // namespace

MeterFamily FamilyOfMeterType(int32_t meterType) {
    return meterType == 0 || meterType == 1 ? MeterFamily::KM5534 : MeterFamily::KM5568;
}

int32_t FindMeterSlot(int32_t serial) {
    for (int slot = 1; slot <= kMaxMeters; ++slot)
        if (gMeters[slot].SerialNo == serial) return slot;
    return -1;
}

std::string EncodeTrigLevel(float level, int16_t slope, MeterFamily family) {
    // An OFF channel still sends a slope character ("U"); the "N" of the level carries the OFF.
    if (slope == kSlopeOff) return "N000";
    if (family == MeterFamily::KM5534) {
        const int32_t percent = RoundToInt32(static_cast<double>(level)).value_or(0);
        return (level < 0.0f ? "-" : "+") + FormatNumber(std::abs(percent), "000");
    }
    const int32_t tenths = RoundToInt32(static_cast<double>(level) * 10.0).value_or(0);
    // A level that rounds to full scale is written in the signed form, so the field keeps its
    // four characters.
    if (tenths >= 1000) return "+100";
    if (tenths <= -1000) return "-100";
    return (level < 0.0f ? "M" : "P") + FormatNumber(std::abs(tenths), "000");
}

std::string EncodeMeterSettings(const MeterInfo& r, int32_t meterType) {
    const MeterFamily family = FamilyOfMeterType(meterType);
    const bool in5534 = family == MeterFamily::KM5534;
    std::string s;
    AppendCode(s, gChModeCode, r.ChMode);
    for (int ch = 1; ch <= kChannels; ++ch) {
        const int16_t range = r.Range[ch];
        if (!in5534) AppendCode(s, gRangeCode, range);
        else if (range >= 0 && range < kRangeCount) s += range == 5 ? "10" : range == 6 ? "20" : "05";
    }
    for (int ch = 1; ch <= kChannels; ++ch) {
        const int16_t filter = r.Filter[ch];
        if (!in5534) AppendCode(s, gFilterCode, filter);
        else if (filter >= 0 && filter < kFilterCount)
            s += filter == 1 ? "03" : filter == 2 ? "10" : filter == 3 ? "30" : "PS";
    }
    AppendCode(s, gTrigModeCode, r.TrigMode);
    for (int ch = 1; ch <= kChannels; ++ch) AppendCode(s, gSlopeCode, r.TrigSlope[ch]);
    for (int ch = 1; ch <= kChannels; ++ch) s += EncodeTrigLevel(r.TrigLevel[ch], r.TrigSlope[ch], family);
    AppendCode(s, gSamplingCode, r.Sampling);
    if (r.PreArea == kPreAreaFull || r.PreArea == kPreAreaMax) s += "100";
    else AppendCode(s, gPreAreaCode, r.PreArea);
    AppendCode(s, gDataSizeCode, r.DataSize);
    if (!in5534)
        for (int ch = 1; ch <= kChannels; ++ch) AppendCode(s, gExcitCode, r.Excitation[ch]);
    return s;
}

std::string EncodeUnitList(const MeterInfo& r) {
    std::string s;
    for (int ch = 1; ch <= kChannels; ++ch) {
        if (ch > 1) s += ",";
        AppendCode(s, gUnitName, r.Unit[ch]);
    }
    return s;
}

std::string EncodeCoeffList(const ChannelArray<std::string>& coeffTexts) {
    return coeffTexts[1] + "," + coeffTexts[2] + "," + coeffTexts[3] + "," + coeffTexts[4];
}

int16_t DecodeMeterSettings(int32_t serial, const std::string& reply) {
    const bool in5534 = FamilyOfMeterType(GetMeterTypeBySerial(serial)) == MeterFamily::KM5534;
    const std::string_view r = reply;
    MeterInfo w = ZeroRecord();

    w.ChMode = CodeIndex(gChModeCode, At(r, 1, 1));
    for (int k = 1; k <= kChannels; ++k) {
        const std::string_view range = At(r, 2 * k, 2);
        w.Range[k] = in5534 ? Range5534(range) : CodeIndex(gRangeCode, range);
        const std::string_view filter = At(r, 8 + 2 * k, 2);
        w.Filter[k] = in5534 ? Filter5534(filter) : CodeIndex(gFilterCode, filter);
    }
    w.TrigMode = CodeIndex(gTrigModeCode, At(r, 18, 1));
    for (int k = 1; k <= kChannels; ++k) {
        const std::string_view slope = At(r, 18 + k, 1);
        w.TrigSlope[k] = slope == "D" ? 1 : 0;
    }
    for (int k = 1; k <= kChannels; ++k)
        if (!DecodeLevel(At(r, 19 + 4 * k, 4), k, w)) return 1;
    w.Sampling = CodeIndex(gSamplingCode, At(r, 39, 4));
    w.DataSize = CodeIndex(gDataSizeCode, At(r, 46, 4));

    int32_t preArea = 0;
    if (!ParseFieldNumber(At(r, 43, 3), preArea)) return 1;
    w.PreArea = static_cast<int16_t>(RoundToInt32(preArea / 10.0).value_or(0));
    // "100" stands for both "100(99) %" and "Max"; sizes whose limit is below 10 only offer Max.
    static constexpr int16_t kFullAbove[kChModeCount] = {9, 8, 7};
    if (w.PreArea == kPreAreaFull && w.ChMode >= 0 && w.ChMode < kChModeCount && w.DataSize > kFullAbove[w.ChMode])
        w.PreArea = kPreAreaMax;

    if (!in5534) {
        for (int k = 1; k <= kChannels; ++k) {
            int32_t excitation = 0;
            if (!ParseFieldNumber(At(r, 49 + k, 1), excitation)) return 1;
            w.Excitation[k] = static_cast<int16_t>(excitation);
        }
    }

    if (CheckSettings(w) != 0) return 1;
    const int slot = TargetSlot(serial);
    if (slot == 0) return 1;
    CopyMeasurementSettings(w, gMeters[slot]);
    return 0;
}

int16_t DecodeUnits(int32_t serial, const std::string& reply) {
    for (int k = 1; k <= kChannels; ++k) {
        const std::string item = ListItem(reply, k);
        if (item.empty()) return 1;
        const int unit = IndexOf(gUnitName, item);
        if (unit < 0) continue;  // a name this program does not know keeps the channel's unit
        const int slot = TargetSlot(serial);
        if (slot == 0) return 1;
        gMeters[slot].Unit[k] = static_cast<int16_t>(unit);
    }
    return 0;
}

int16_t DecodeCoeffs(int32_t serial, const std::string& reply) {
    for (int k = 1; k <= kChannels; ++k) {
        const std::string item = ListItem(reply, k);
        if (item.empty()) return 1;
        const std::optional<float> value = ParseSingle(item);
        if (!value || (*value > -kCoeffSmallest && *value < kCoeffSmallest)) return 1;
        const int slot = TargetSlot(serial);
        if (slot == 0) return 1;
        gMeters[slot].Coeff[k] = *value;
    }
    return 0;
}
