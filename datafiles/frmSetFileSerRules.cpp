/*
 * Implements the editor's refusal rules. A PC file name is checked in this order: empty, forbidden
 * characters, "." or "..", the header's code page, then length; the first failure gives the text.
 * A series is checked first for its comma count, then for blank items, then for the code page.
 */
#include "datafiles/frmSetFileSerRules.h"

#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"
#include "core/mdlTexts.h"
#include "datafiles/mdlHedDataWork.h"

namespace {

// The longest file name the file system stores is 255 bytes; the data file adds ".dat".
constexpr size_t kMaxNameBytes = 255 - 4;

constexpr int32_t kTextForbiddenCharacters = 830;
constexpr int32_t kTextCannotBeSaved = 831;
constexpr int32_t kTextNameTooLong = 832;
constexpr int32_t kTextEnterName = 833;

// Names the first character outside CP932 when one is found; otherwise it falls back to text 162.
std::string CannotBeSaved(const std::string& value) {
    const std::string character = FirstCharacterNotInCp932(value);
    return character.empty() ? GetText(162) : GetText(kTextCannotBeSaved) + " " + character;
}

}  // namespace

std::string PcFileNameRefusal(const std::string& name) {
    if (name.empty()) return GetText(kTextEnterName);
    // The explicit length 10 keeps the NUL in the set, where a plain literal would end before it.
    if (name.find_first_of(std::string("\\/:*?<>|\"\0", 10)) != std::string::npos)
        return GetText(kTextForbiddenCharacters);
    if (name == "." || name == "..") return GetText(182);
    // The saved header names the data set by the file name, in the files' code page.
    if (!HedValueWritable(name)) return CannotBeSaved(name);
    // Length is counted in bytes: a 252-byte name is refused, with "251" appended to the text.
    if (name.size() > kMaxNameBytes) return GetText(kTextNameTooLong) + " " + std::to_string(kMaxNameBytes);
    return {};
}

int32_t checkFileName(const std::string& name) {
    return PcFileNameRefusal(name).empty() ? 0 : 1;
}

std::string SeriesRefusal(const std::string& series) {
    return HedValueWritable(series) ? std::string() : CannotBeSaved(series);
}

SeriesCheck CheckSeriesText(const std::string& series, int32_t commaCount) {
    if (CountOccurrences(series, ",") != commaCount) return SeriesCheck::CountDiffers;
    // n commas separate n + 1 items; "a, ,b" fails on item 2.
    for (int32_t item = 1; item <= commaCount + 1; ++item) {
        if (GetCsvItem(series, item).find_first_not_of(' ') == std::string::npos) return SeriesCheck::BlankItem;
    }
    if (!SeriesRefusal(series).empty()) return SeriesCheck::NotSaved;
    return SeriesCheck::Ok;
}
