#include "datafiles/frmSetFileSerRules.h"

#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"

int32_t checkFileName(const std::string& name) {
    if (name.find_first_of("\\/:*?<>|\"") != std::string::npos) return 1;
    return FirstCharacterNotInCp932(name).empty() ? 0 : 1;
}

SeriesCheck CheckSeriesText(const std::string& series, int32_t commaCount) {
    if (CountOccurrences(series, ",") != commaCount) return SeriesCheck::CountDiffers;
    for (int32_t item = 1; item <= commaCount + 1; ++item) {
        if (GetCsvItem(series, item).find_first_not_of(' ') == std::string::npos) return SeriesCheck::BlankItem;
    }
    return SeriesCheck::Ok;
}
