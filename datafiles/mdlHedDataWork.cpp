#include "datafiles/mdlHedDataWork.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "platform/Services.h"

namespace {

using Field = std::string HedInfo::*;

struct KeyField {
    const char* key;
    Field field;
};

// The order in which header files and CSV header blocks are written: X_OFFSET before Y_OFFSET.
constexpr std::array<KeyField, 15> kWriteOrder{{
    {"DATASET", &HedInfo::DataSet},
    {"VERSION", &HedInfo::Version},
    {"SERIES", &HedInfo::Series},
    {"DATE", &HedInfo::Date},
    {"TIME", &HedInfo::Time},
    {"RATE", &HedInfo::Rate},
    {"VERT_UNITS", &HedInfo::VertUnits},
    {"HORZ_UNITS", &HedInfo::HorzUnits},
    {"NUM_SERIES", &HedInfo::NumSeries},
    {"STORAGE_MODE", &HedInfo::StorageMode},
    {"FILE_TYPE", &HedInfo::FileType},
    {"SLOPE", &HedInfo::Slope},
    {"X_OFFSET", &HedInfo::XOffset},
    {"Y_OFFSET", &HedInfo::YOffset},
    {"NUM_SAMPS", &HedInfo::NumSamps},
}};

std::string JoinLines(const HedInfo& hed, const std::string& dataSet, char separator) {
    std::string out;
    for (size_t i = 0; i < kWriteOrder.size(); ++i) {
        if (i > 0) out += "\r\n";
        out += kWriteOrder[i].key;
        out += separator;
        out += i == 0 ? dataSet : hed.*kWriteOrder[i].field;
    }
    return out;
}

// The value of a key, or nullopt when the key's line has no line end: a header cut short is not
// read as if it were whole.
std::optional<std::string> Lookup(const std::string& text, const char* key) {
    KeyFound found = KeyFound::Absent;
    std::string value = GetLineKeyValue(text, key, &found);
    if (found == KeyFound::NoLineEnd) return std::nullopt;
    return value;
}

std::string Mid(const std::string& s, size_t start1, size_t length) {
    if (start1 - 1 >= s.size()) return {};
    return s.substr(start1 - 1, length);
}

bool WholeInRange(const std::string& text, int32_t low, int32_t high) {
    const auto v = ParseInt32(text);
    return v && *v >= low && *v <= high;
}

int32_t ItemCount(const std::string& list) { return CountOccurrences(list, ",") + 1; }

// Item i of a per-channel list, or the whole list when that item is empty or missing (a single
// value stands for every channel).
std::string ItemOrWhole(const std::string& list, int32_t i) {
    std::string item = GetCsvItem(list, i);
    return item.empty() ? list : item;
}

}  // namespace

bool HedValueWritable(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos && Cp932ToUtf8(Utf8ToCp932(value)) == value;
}

int32_t MakeHedText(const HedInfo& hed, std::string& text, const std::string& path) {
    try {
        const size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string dataSet;
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, "hed") == 0)
            dataSet = name.substr(0, dot);
        HedInfo written = hed;
        written.DataSet = dataSet.empty() ? hed.DataSet : dataSet;
        for (const auto& kf : kWriteOrder)
            if (!HedValueWritable(written.*kf.field)) return -1;
        text = JoinLines(written, written.DataSet, ' ');
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t ReadHedText(const std::string& text, HedInfo& hed) {
    for (const auto& kf : kWriteOrder) {
        const auto value = Lookup(text, kf.key);
        if (!value) return -1;
        hed.*kf.field = *value;
    }
    return 0;
}

int32_t MakeCsvHeader(const HedInfo& hed, std::string& block) {
    block = JoinLines(hed, hed.DataSet, ',');
    return 0;
}

int32_t CheckHedText(const std::string& text) {
    auto version = Lookup(text, "VERSION");
    if (!version || !ParseInt32(*version)) return -2;

    auto numSeries = Lookup(text, "NUM_SERIES");
    if (!numSeries || !WholeInRange(*numSeries, 1, kHedMaxSeries)) return -9;
    const int32_t n = *ParseInt32(*numSeries);

    auto series = Lookup(text, "SERIES");
    if (!series || ItemCount(*series) != n) return -3;

    auto date = Lookup(text, "DATE");
    if (!date || !WholeInRange(Mid(*date, 1, 2), 1, 12) || !WholeInRange(Mid(*date, 4, 2), 1, 31) ||
        !WholeInRange(Mid(*date, 7, 4), 2000, 2099))
        return -4;

    auto time = Lookup(text, "TIME");
    if (!time || !WholeInRange(Mid(*time, 1, 2), 0, 23) || !WholeInRange(Mid(*time, 4, 2), 0, 59) ||
        !WholeInRange(Mid(*time, 7, 2), 0, 59))
        return -5;

    auto rate = Lookup(text, "RATE");
    // Samples per second: every time shown or written is divided by it, so a rate of 0 or below,
    // or one with a fraction (taken as another rate than the file says), cannot be used.
    if (!rate || !WholeInRange(*rate, 1, INT32_MAX) || ParseNumber(*rate) != static_cast<double>(*ParseInt32(*rate)))
        return -6;

    auto units = Lookup(text, "VERT_UNITS");
    if (!units || ItemCount(*units) != n) return -7;

    auto slope = Lookup(text, "SLOPE");
    if (!slope) return -12;
    for (int32_t i = 1; i <= n; ++i)
        if (!ParseSingle(ItemOrWhole(*slope, i))) return -12;

    auto yOffset = Lookup(text, "Y_OFFSET");
    if (!yOffset) return -13;
    for (int32_t i = 1; i <= n; ++i)
        if (!ParseInt32(ItemOrWhole(*yOffset, i))) return -13;

    auto xOffset = Lookup(text, "X_OFFSET");
    if (!xOffset || !ParseInt32(*xOffset)) return -14;

    auto numSamps = Lookup(text, "NUM_SAMPS");
    // A recording holds at least one sample row; none or fewer would give an empty conversion
    // reported as done and a time axis running backwards.
    if (!numSamps || !WholeInRange(*numSamps, 1, INT32_MAX)) return -15;
    return 0;
}

bool DataHoldsSamples(const HedInfo& hed, int64_t dataBytes) {
    const auto rows = ParseInt32(hed.NumSamps);
    const auto channels = ParseInt32(hed.NumSeries);
    if (!rows || !channels || *rows < 1 || *channels < 1) return false;
    return dataBytes >= static_cast<int64_t>(*rows) * *channels * 2;
}

void ShowBadHeaderMessage() { platform::MsgBox(GetText(248), GetText(249), platform::MsgIcon::Exclamation); }
