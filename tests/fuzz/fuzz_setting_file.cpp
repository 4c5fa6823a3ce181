// Setting files ("*.set") on arbitrary bytes, read as the settings window reads them (CP932 file
// bytes converted, then LoadSetFile). A file is taken whole or not at all: taken, the scratch slot
// holds settings that pass the validation, finite levels and coefficients and known units;
// refused, one box says why and the scratch slot is as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzCheck.h"
#include "core/TextCodec.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "platform/testing/Doubles.h"
#include "core/mdlCheckSettings.h"
#include "settings/mdlSettingFile.h"

namespace {
constexpr int kUnitNames = 38;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string text = Cp932ToUtf8(std::string(reinterpret_cast<const char*>(data), size));
    platform::testing::ScriptedMessageBox box;
    gMeters = {};
    gMeters[kScratchSlot].SerialNo = 7654321;  // a mark: a refused file leaves the slot alone
    const int16_t result = LoadSetFile(text);
    FUZZ_CHECK(result == 0 || result == 1);
    const MeterInfo& slot = gMeters[kScratchSlot];
    if (result == 1) {
        FUZZ_CHECK(box.shown.size() == 1);
        FUZZ_CHECK(slot.SerialNo == 7654321);
        return 0;
    }
    FUZZ_CHECK(box.shown.empty());
    MeterInfo checked = slot;
    FUZZ_CHECK(CheckSettings(checked) == 0);
    for (int ch = 1; ch <= kChannels; ++ch) {
        FUZZ_CHECK(std::isfinite(slot.TrigLevel[ch]));
        FUZZ_CHECK(std::isfinite(slot.Coeff[ch]));
        FUZZ_CHECK(slot.Unit[ch] >= 0 && slot.Unit[ch] < kUnitNames);
    }
    return 0;
}
