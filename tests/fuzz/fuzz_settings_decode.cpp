// The decoders of an instrument's settings string, unit list and coefficient list on arbitrary
// replies, for every model family. A settings string is all or nothing: refused, the slot keeps
// every setting; taken, the slot passes the validation and encodes back to a string that decodes
// to the same settings. Units stay inside the unit-name table; coefficients are finite and never
// inside the dead band around zero.
//
// Input: byte 0 the model code of the instrument (0..3), byte 1 the decoder (0 settings, 1 units,
// 2 coefficients), the rest the reply as the command layer keeps it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzCheck.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlCheckSettings.h"
#include "core/mdlSettingText.h"

namespace {

constexpr int32_t kSerial = 1234567;
constexpr int kUnitNames = 38;

MeterInfo gDefault;


bool SameSettings(const MeterInfo& a, const MeterInfo& b) {
    if (a.ChMode != b.ChMode || a.TrigMode != b.TrigMode || a.Sampling != b.Sampling || a.PreArea != b.PreArea ||
        a.DataSize != b.DataSize)
        return false;
    for (int ch = 1; ch <= kChannels; ++ch) {
        // Levels compare as numbers: -0.0 and 0.0 are the same level (a NaN is never the same).
        if (a.Range[ch] != b.Range[ch] || a.Filter[ch] != b.Filter[ch] || a.TrigSlope[ch] != b.TrigSlope[ch] ||
            a.Excitation[ch] != b.Excitation[ch] || a.TrigLevel[ch] != b.TrigLevel[ch])
            return false;
    }
    return true;
}

void Reset(int16_t model) {
    gMeters = {};
    gMeters[1] = gDefault;
    gMeters[1].SerialNo = kSerial;
    gMeters[1].DevIndex = 1;
    gMeters[1].MeterType = model;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InitTables();
    gDefault = MeterInfo{};  // the record of a free slot after start-up
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 512) return 0;
    const int16_t model = static_cast<int16_t>(data[0] % 4);
    const int decoder = data[1] % 3;
    const std::string reply(reinterpret_cast<const char*>(data + 2), size - 2);
    Reset(model);
    const MeterInfo before = gMeters[1];

    if (decoder == 0) {
        const int16_t result = DecodeMeterSettings(kSerial, reply);
        FUZZ_CHECK(result == 0 || result == 1);
        MeterInfo& slot = gMeters[1];
        // What the settings string does not carry is never touched.
        FUZZ_CHECK(slot.Unit == before.Unit && slot.Coeff == before.Coeff && slot.Balance == before.Balance &&
              slot.SerialNo == before.SerialNo && slot.MeterType == before.MeterType);
        if (result == 1) {
            FUZZ_CHECK(SameSettings(slot, before));
            return 0;
        }
        MeterInfo checked = slot;
        FUZZ_CHECK(CheckSettings(checked) == 0);
        for (int ch = 1; ch <= kChannels; ++ch) FUZZ_CHECK(std::isfinite(slot.TrigLevel[ch]));
        // Taken settings survive the way back to the instrument: once sent and read back they are
        // stable (the first trip may round a level to what the family's level field can carry).
        FUZZ_CHECK(DecodeMeterSettings(kSerial, EncodeMeterSettings(gMeters[1], model)) == 0);
        const MeterInfo once = gMeters[1];
        FUZZ_CHECK(DecodeMeterSettings(kSerial, EncodeMeterSettings(once, model)) == 0);
        FUZZ_CHECK(SameSettings(gMeters[1], once));
    } else if (decoder == 1) {
        const int16_t result = DecodeUnits(kSerial, reply);
        FUZZ_CHECK(result == 0 || result == 1);
        for (int ch = 1; ch <= kChannels; ++ch) FUZZ_CHECK(gMeters[1].Unit[ch] >= 0 && gMeters[1].Unit[ch] < kUnitNames);
    } else {
        const int16_t result = DecodeCoeffs(kSerial, reply);
        FUZZ_CHECK(result == 0 || result == 1);
        for (int ch = 1; ch <= kChannels; ++ch) {
            const float c = gMeters[1].Coeff[ch];
            FUZZ_CHECK(std::isfinite(c));
            FUZZ_CHECK(!(c > -0.00001f && c < 0.00001f));
        }
    }
    return 0;
}
