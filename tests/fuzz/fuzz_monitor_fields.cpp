// The monitor side of a live-reading reply on arbitrary bytes: the 6-character field of each
// channel, its reading and value with any channel settings, the unit label with any unit index,
// and the window title built from a caption out of the configuration file (any bytes, read as the
// file is read) and taken apart again.
//
// Input: bytes 0..3 the range, excitation, unit index and monitor number of the channel settings,
// bytes 4..7 the coefficient (a float as it lies in memory), the rest the reply and the caption.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzCheck.h"
#include "core/TextCodec.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "monitors/mdlMonitor.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 1024) return 0;
    gMeters = {};
    MeterInfo& meter = gMeters[1];
    meter.SerialNo = 1234567;
    meter.DevIndex = 1;
    float coeff;
    std::memcpy(&coeff, data + 4, sizeof coeff);
    for (int ch = 1; ch <= kChannels; ++ch) {
        meter.Range[ch] = static_cast<int8_t>(data[0]);
        meter.Excitation[ch] = static_cast<int8_t>(data[1]);
        meter.Unit[ch] = static_cast<int8_t>(data[2]);
        meter.Coeff[ch] = coeff;
    }
    const int32_t moniNum = static_cast<int8_t>(data[3]);
    const std::string_view reply(reinterpret_cast<const char*>(data + 8), size - 8);
    const size_t lineEnd = reply.find_first_of(std::string_view("\r\n\0", 3));
    const std::string_view line = reply.substr(0, lineEnd);

    for (int32_t ch = -1; ch <= kChannels + 2; ++ch) {
        const std::string field = MonitorField(reply, ch);
        FUZZ_CHECK(field.size() <= 6);
        if (ch < 1 || ch > kChannels) FUZZ_CHECK(field.empty());
        if (!field.empty()) FUZZ_CHECK(line.substr(static_cast<size_t>(ch * 6 - 6), 6) == field);
        const auto reading = ParseReadingField(field);
        if (reading) FUZZ_CHECK(*reading >= -99999 && *reading <= 99999);
        for (int32_t slot : {-1, 0, 1, 2, kMaxMeters, kMaxMeters + 1, kMaxMeters + 2}) {
            const auto value = ReadingToValue(field, slot, ch);
            if (value && std::isfinite(coeff) && std::fabs(coeff) < 1e30f) FUZZ_CHECK(std::isfinite(*value));
            (void)MonitorUnitName(slot, ch);
        }
    }

    // A caption as the configuration file gives it: the file's bytes read as CP932 (so the text is
    // UTF-8), one comma item, no line end.
    std::string caption = Cp932ToUtf8(line);
    caption = caption.substr(0, caption.find(','));
    const std::string title = MonitorTitle(moniNum, caption);
    if (moniNum >= 0) FUZZ_CHECK(CaptionFromTitle(moniNum, title) == caption);
    (void)CaptionFromTitle(moniNum, std::string(reply));
    return 0;
}
