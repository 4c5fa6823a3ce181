#include "mainwin/mdlMeterStatus.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/mdlMain.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "link/mdlMeterFields.h"
#include "link/mdlUSBCommand.h"
#include "platform/Services.h"

namespace {

constexpr int kTextDisconnect = 256;
constexpr int kTextMaster = 228;
constexpr int kTextSlave = 229;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::optional<uint32_t> LedColorForCode(int code) {
    if (code == -1 || code == 1) return 0xFFFFFFu;
    if (code == 2) return 0x8080FFu;
    if (code == 3) return 0x80FF80u;
    if (code == 4) return 0xFF8080u;
    if (code == 5 || (code >= 10 && code <= 99)) return 0x00FFFFu;
    return std::nullopt;
}

std::string LedTipForCode(int code) {
    if (code < 1) return GetText(kTextDisconnect);
    return GetMeterErrorText(code);
}

std::string MasterSlaveText(int16_t ms) {
    if (ms == 0) return GetText(kTextMaster);
    if (ms == 1) return GetText(kTextSlave);
    return {};
}

std::string SerialText(int32_t serial) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%07d", static_cast<int>(serial));
    return buffer;
}

std::optional<std::string> StatusBoxText(const MeterInfo& meter, int32_t contents) {
    switch (contents) {
        case 0: return SerialText(meter.SerialNo);
        case 1: return meter.CardText;
        case 2: return MasterSlaveText(meter.MasterSlave);
        case 3:
            if (meter.MeterType >= 0 && meter.MeterType < kMeterTypeCount) return gMeterTypeName[meter.MeterType];
            return std::string();
        default: return std::nullopt;
    }
}

std::optional<int16_t> StateFromReply(const std::string& reply) {
    if (reply.size() < 2) return std::nullopt;
    const unsigned char a = static_cast<unsigned char>(reply[0]);
    const unsigned char b = static_cast<unsigned char>(reply[1]);
    if (!std::isdigit(a) || !std::isdigit(b)) return std::nullopt;
    const int code = (a - '0') * 10 + (b - '0');
    if (code < 1 || code > 98) return std::nullopt;
    return static_cast<int16_t>(code);
}

void NormaliseStatusSettings() {
    if (gStatusMode != 0 && gStatusMode != 1) gStatusMode = 0;
    if (gSelMeterNo < 1 || gSelMeterNo > kMaxMeters) gSelMeterNo = 1;
    if (gStatusContents < 0 || gStatusContents > 2) gStatusContents = 0;
}

int32_t getSelectMeterNo() { return (gSelMeterNo >= 1 && gSelMeterNo <= kMaxMeters) ? gSelMeterNo : 1; }

bool AnyAnalogOutputModel() {
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        if (gMeters[slot].MeterType == 1 || gMeters[slot].MeterType == 3) return true;
    }
    return false;
}

std::array<int, 11> ShortCutLefts(bool analogPresent) {
    std::array<int, 11> lefts{60, 960, 1860, 2880, 3780, 4800, 5700, 6600, 7500, 8520, 9300};
    lefts[7] = analogPresent ? 6600 : 5700;
    // Buttons 8..10 keep their design spacing behind button 7.
    lefts[8] = lefts[7] + kShortCutWidths[7] - 15;
    lefts[9] = lefts[8] + kShortCutWidths[8] + 105;
    lefts[10] = lefts[9] + kShortCutWidths[9] - 15;
    return lefts;
}

BoxPlace StatusBoxPlace(int32_t mode, int32_t selMeterNo, int box) {
    BoxPlace place;
    if (mode == 0) {
        place.moved = true;
        place.left = 1320 + (box - 1) * 1740;
        place.top = 40;
        place.height = 795;
        return place;
    }
    if (mode == 1) {
        place.moved = true;
        if (box == selMeterNo) {
            place.visible = false;
            return place;
        }
        // The seven other boxes in slot order: four in the upper row, three below.
        const int position = box < selMeterNo ? box - 1 : box - 2;
        place.left = 6540 + (position % 4) * 1740;
        place.top = position < 4 ? 40 : 440;
        place.height = 375;
        return place;
    }
    return place;
}

bool PollMeterStatus() {
    if (gUsbBusy != 0) return false;
    // A short look at the instruments in the background: the user's clicks meanwhile still count.
    platform::BackgroundExchanges background;
    // The user's input is carried out between two questions; the instrument commands given
    // meanwhile wait for the poll to end, as they wait for a monitor cycle, so no other exchange
    // comes between its questions. A command given so waits for the question in flight only: the
    // poll then ends, and leaves the rest to its next tick. (The library checkpoint would carry
    // the input out before the next question too; here it comes before the poll decides.)
    MonitorCycleScope unfinished;
    const auto commandWaits = [] {
        platform::CarryOutKeptInput();
        return ActionsWaitForMonitorCycle();
    };
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        const bool waits = commandWaits();
        if (ProgramStopping()) return false;
        if (waits) return true;
        MeterInfo& meter = gMeters[slot];
        if (meter.DevIndex == -1) continue;
        bool ok = false;
        try {
            // Forget the last reply first: a failed exchange must not leave another instrument's
            // status to be read as this one's.
            gRecvText.clear();
            if (SendSTA(GetDeviceIndex(meter.SerialNo)) >= 0) {
                const auto state = StateFromReply(gRecvText);
                if (state) {
                    meter.MasterSlave = GetMasterSlave();
                    meter.State = *state;
                    if (commandWaits()) return true;
                    const int32_t card = SendFLN(meter.SerialNo);
                    if (card >= 0) {
                        meter.CardText = GetCardText(card);
                        ok = true;
                    }
                }
            }
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            meter.DevIndex = -1;
            commandWaits();
            return false;
        }
    }
    // What was given during the last question too, while commands given in it still wait: a close
    // given after a command there drops the command, as between two questions.
    commandWaits();
    return true;
}

std::vector<int> CollectChangedStatusRows() {
    std::vector<int> changed;
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        const MeterInfo& meter = gMeters[slot];
        MeterDispInfo& shown = gMeterDisp[slot];
        bool differs = false;
        if (shown.DevIndex != meter.DevIndex) {
            shown.DevIndex = meter.DevIndex;
            differs = true;
        }
        if (!SameIgnoringCase(shown.CardText, meter.CardText)) {
            shown.CardText = meter.CardText;
            differs = true;
        }
        if (shown.MasterSlave != meter.MasterSlave) {
            shown.MasterSlave = meter.MasterSlave;
            differs = true;
        }
        if (shown.State != meter.State) {
            shown.State = meter.State;
            differs = true;
        }
        if (shown.MeterType != meter.MeterType) {
            shown.MeterType = meter.MeterType;
            differs = true;
        }
        if (differs) changed.push_back(slot);
    }
    return changed;
}
