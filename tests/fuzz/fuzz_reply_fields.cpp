// The accessors of the last status and card reply on arbitrary reply buffers: any bytes in
// gRecvText, of any length, give a field or its fallback and never read outside the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/FuzzCheck.h"
#include "core/mdlGlobal.h"
#include "link/mdlMeterFields.h"

namespace {


bool IsClockText(const std::string& text, char separator) {
    if (text.empty()) return true;
    if (text.size() != 8 || text[2] != separator || text[5] != separator) return false;
    for (size_t i : {0, 1, 3, 4, 6, 7})
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512) return 0;
    // Copied into a string of exactly the input's length, so a read past the reply is caught.
    gRecvText.assign(reinterpret_cast<const char*>(data), size);

    const int32_t serial = GetSerialNumber();
    FUZZ_CHECK(serial >= 0 && serial <= kNoSerial);
    FUZZ_CHECK(IsClockText(GetMeterTime(), ':'));
    FUZZ_CHECK(IsClockText(GetMeterDate(), '/'));
    const int16_t masterSlave = GetMasterSlave();
    FUZZ_CHECK(masterSlave == 0 || masterSlave == 1);
    for (int ch = -1; ch <= kChannels + 1; ++ch) {
        const int16_t flag = GetBalanceFlag(ch);
        FUZZ_CHECK(flag == 0 || flag == 1);
    }
    for (int32_t code : {0, 50, 100, 51, -1005}) {
        const std::string card = GetCardText(code);
        if (code == 0 && card.size() == 7) FUZZ_CHECK(card[3] == '/');
    }
    for (int first : {-1, 0, 1, 30, 79, 80, 81}) {
        for (int count : {-1, 0, 1, 7, 100}) {
            const std::string_view field = ReplyField(first, count);
            if (!field.empty()) {
                FUZZ_CHECK(field.data() >= gRecvText.data());
                FUZZ_CHECK(field.data() + field.size() <= gRecvText.data() + gRecvText.size());
            }
        }
    }
    int32_t value = -7;
    if (ParseFieldNumber(gRecvText, value)) FUZZ_CHECK(value >= 0);
    else FUZZ_CHECK(value == -7);
    return 0;
}
