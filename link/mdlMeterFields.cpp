/*
 * Slices fixed 1-based positions out of the reply text in gRecvText and checks each slice with
 * ParseFieldNumber before handing it on. Failures come back as a fallback: empty text, 0, or the
 * error text.
 */
#include "link/mdlMeterFields.h"

#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"

namespace {

constexpr int32_t kCardNotInserted = 50;
constexpr int32_t kUnexpected = 100;
constexpr int32_t kTextUnInsert = 335;
constexpr int32_t kTextError = 336;


// Eight characters "dd<sep>dd<sep>dd".
std::string ClockField(int first, char sep) {
    // The parsed value is thrown away; each two-digit part only has to read as a number, e.g.
    // "12:34:56" with ':' at offsets 2 and 5.
    const std::string_view f = ReplyField(first, 8);
    int32_t v;
    if (f.size() != 8 || f[2] != sep || f[5] != sep || !ParseFieldNumber(f.substr(0, 2), v) ||
        !ParseFieldNumber(f.substr(3, 2), v) || !ParseFieldNumber(f.substr(6, 2), v))
        return {};
    return std::string(f);
}

// A flag of the status reply: 1 when the field reads as the number 1, else 0.
int16_t Flag(int first, int count) {
    int32_t v = 0;
    return ParseFieldNumber(ReplyField(first, count), v) && v == 1 ? 1 : 0;
}

}  // namespace

std::string_view ReplyField(int first, int count) {
    const std::string_view r = gRecvText;
    // A start past the end gives an empty view; substr clips the count, so a 30-character reply
    // gives ReplyField(30, 7) one character.
    if (first < 1 || count < 0 || static_cast<size_t>(first - 1) >= r.size()) return {};
    return r.substr(static_cast<size_t>(first - 1), static_cast<size_t>(count));
}

int32_t GetSerialNumber() {
    int32_t serial = kNoSerial;
    ParseFieldNumber(ReplyField(30, 7), serial);
    return serial;
}

std::string GetMeterTime() { return ClockField(13, ':'); }
std::string GetMeterDate() { return ClockField(4, '/'); }

int16_t GetMasterSlave() { return Flag(22, 2); }

int16_t GetBalanceFlag(int ch) {
    if (ch < 1 || ch > kChannels) return 0;
    // Channel 1 reads character 25, channel 4 character 28.
    return Flag(24 + ch, 1);
}

std::string GetCardText(int32_t code) {
    if (code == kCardNotInserted) return GetText(kTextUnInsert);
    if (code == kUnexpected) return GetText(kTextError);
    if (code != 0) return {};
    const std::string_view files = ReplyField(1, 3);
    const std::string_view free = ReplyField(5, 3);
    int32_t v;
    // A reply shorter than seven characters fails the size checks and yields the error text.
    if (files.size() != 3 || free.size() != 3 || !ParseFieldNumber(files, v) || !ParseFieldNumber(free, v))
        return GetText(kTextError);
    return std::string(files) + "/" + std::string(free);
}
