#include "link/mdlMeterType.h"

#include <string>
#include <string_view>

#include "core/mdlFileUtil.h"
#include "link/mdlMeterFields.h"
#include "link/mdlUSBCommand.h"

using usbcmd_detail::BusyScope;
using usbcmd_detail::Exchange;

namespace {

constexpr int32_t kUnknown = -1;
constexpr int32_t kFirstDevice = 1;
constexpr int kListSeparators = 3;  // four items: one per channel

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// A reply line of four comma-separated items.
bool HasFourItems(int32_t devIndex, const char* command) {
    std::string buffer, line;
    if (Exchange(devIndex, command, buffer, line) != 0) return false;
    return CountOccurrences(line, ",") == kListSeparators;
}

// An exchange with an instrument that may be in its version-up mode, which answers no status
// request: a failed one brings the link back in step by what such an instrument answers and asks
// once more, so that a late answer does not hide the mode.
int32_t AskMaybeVersionUp(int32_t devIndex, const char* command, std::string& buffer, std::string& line) {
    int32_t code = Exchange(devIndex, command, buffer, line);
    if (code == 0 || code == kNotConnected) return code;  // answered, or the instrument is gone
    MarkLinkUnsure(devIndex, command, LinkMode::MaybeVersionUp);
    if (ResyncLinkIfUnsure(devIndex) != 0) return kNotConnected;
    code = Exchange(devIndex, command, buffer, line);
    if (code != 0) MarkLinkUnsure(devIndex, command, LinkMode::MaybeVersionUp);
    return code;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

int32_t GetMeterType(int32_t devIndex) {
    BusyScope busy;
    if (!HasFourItems(devIndex, "LST1")) return kUnknown;
    if (!HasFourItems(devIndex, "LST2")) return kUnknown;
    std::string buffer, line;
    if (Exchange(devIndex, "MET", buffer, line) != 0) return kUnknown;
    if (Contains(line, "ERR")) return 0;  // instruments older than MET are KM-5534
    int32_t model = kUnknown;
    if (!ParseFieldNumber(TrimBlanks(line), model) || model > 3) return kUnknown;
    return model;
}

bool IsVersionUpMode(const MeterInfo& meter) {
    BusyScope busy;
    std::string buffer, line;
    if (AskMaybeVersionUp(meter.DevIndex, "LST1", buffer, line) != 0) return false;
    const bool versionUp = Contains(line, "ERR");
    SetLinkVersionUp(meter.DevIndex, versionUp);
    return versionUp;
}

bool ProbeMeterType(int32_t& code) {
    BusyScope busy;
    std::string buffer, line;
    if (AskMaybeVersionUp(kFirstDevice, "MET", buffer, line) != 0) return false;
    // Only the version-up window asks so: the instrument is in that mode.
    SetLinkVersionUp(kFirstDevice, true);
    code = Contains(line, "ERR") ? 0 : 2;
    return true;
}
