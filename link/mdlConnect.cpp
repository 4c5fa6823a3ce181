#include "link/mdlConnect.h"

#include <algorithm>
#include <array>
#include <exception>

#include "core/NumberText.h"
#include "core/mdlConfig.h"
#include "core/mdlGlobal.h"
#include "core/mdlSettingText.h"
#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "link/mdlMeterFields.h"
#include "link/mdlMeterType.h"
#include "link/mdlUSBCommand.h"
#include "platform/Services.h"
#include "platform/usbdriver/SocketTransport.h"

namespace {

constexpr const char* kCrLf = "\r\n";

// Factory settings: four channels, range "05", filter "PS" (KM-5534 family) or "07" (KM-5568
// family), CONTINUE, slopes up, channel 1 triggering at +10 %, the others off, 200 us sampling,
// no pre-trigger area, 128K samples, and on the KM-5568 family 2 V excitation.
constexpr const char* kDefaultSettings5534 = "405050505PSPSPSPSCUUUU+010N000N000N000200U000128K";
constexpr const char* kDefaultSettings5568 = "40505050507070707CUUUU+010N000N000N000200U000128K2222";
constexpr const char* kDefaultUnits = "ue,ue,ue,ue";
constexpr const char* kDefaultCoeffs = "1.000000,1.000000,1.000000,1.000000";

constexpr int32_t kCardNotInserted = 50;
constexpr int16_t kLowestState = 1;
constexpr int16_t kHighestState = 98;

std::string Serial7(int32_t value) { return FormatNumber(value, "0000000"); }

// "Serial Number : 0001234" followed by the text of `id`.
std::string SerialLine(int32_t serial, int32_t id) { return GetText(333) + " " + Serial7(serial) + GetText(id) + kCrLf; }

// "Serial Number : 0001234" followed by the text of a result code: what came of a request for this
// instrument's settings.
std::string SerialCodeLine(int32_t serial, int32_t code) {
    return GetText(333) + " " + Serial7(serial) + " " + GetMeterErrorText(code) + kCrLf;
}

std::string LogText(int number, int32_t value) {
    switch (number) {
        case kLogNotConnected: return GetText(330) + kCrLf;
        case kLogConnectedCount: return kCrLf + GetText(331) + std::to_string(value) + GetText(332) + kCrLf;
        case kLogConfirmed: return SerialLine(value, 334);
        case kLogSettingsDefaulted: return SerialLine(value, 337) + GetText(338) + kCrLf;
        case kLogSettingsNormal: return SerialLine(value, 339);
        case kLogCardRecognized: return SerialLine(value, 340);
        case kLogCardNotInserted: return SerialLine(value, 341);
        case kLogCardError: return SerialLine(value, 342);
        case kLogVersionUpOne:
            return GetText(343) + kCrLf + GetText(344) + kCrLf + GetText(345) + kCrLf;
        case kLogVersionUpMany:
            return GetText(343) + kCrLf + GetText(346) + kCrLf + GetText(347) + kCrLf;
        case kLogModelBanner:
            switch (value) {
                case 0: return std::string("===== KM-5534 =====") + kCrLf;
                case 1: return std::string("===== KM-5534a =====") + kCrLf;
                case 2: return std::string("===== KM-5568 =====") + kCrLf;
                case 3: return std::string("===== KM-5568a =====") + kCrLf;
                default: return {};
            }
        case kLogTooMany: return GetText(800) + kCrLf + GetText(801) + kCrLf;
        default: return {};
    }
}

// The state code in characters 1-2 of the status reply; false when they are not a number.
bool StatusStateCode(int32_t& state) { return ParseFieldNumber(ReplyField(1, 2), state); }

// Asks device d for its status, once: true with the reply in gRecvText when it carries a state
// number and a serial number. A silent instrument costs one read time-out here and at most one
// recovery before it (a mark left by the model questions), not a round of retries.
bool ReadStatusOf(int32_t d, int32_t& state) {
    if (SendSTA(d) == 0 && StatusStateCode(state) && GetSerialNumber() != kNoSerial) return true;
    // Whatever came was not the whole answer: the rest may still be on its way.
    MarkLinkUnsure(d, "STA20");
    return false;
}

// The three settings answers: the settings string (LST0), the units (LST1), the coefficients (LST2).
constexpr int kSettingsItems = 3;
using SettingsItems = std::array<bool, kSettingsItems>;
constexpr SettingsItems kEverySettingsItem = {true, true, true};

bool AnyOf(const SettingsItems& items) {
    return std::find(items.begin(), items.end(), true) != items.end();
}

// Reads settings answer n into the slot of the instrument: 0 when it decoded, 1 when it came and
// did not, or the library's code when it never came.
int32_t ReadSettingsItem(int32_t serial, int32_t n) {
    using Decoder = int16_t (*)(int32_t, const std::string&);
    static constexpr Decoder kDecoders[kSettingsItems] = {DecodeMeterSettings, DecodeUnits, DecodeCoeffs};
    const int32_t code = SendLST(serial, n);
    if (code == 0) return kDecoders[n](serial, gRecvText) != 0 ? 1 : 0;
    // gRecvText still holds an earlier reply, possibly of another instrument: never decode it. A
    // refusal is a reply that says nothing decodable.
    return code < 0 ? code : 1;
}

// Reads the settings of the instrument of device d for a verdict on them: settings that cannot be
// decoded are replaced by the defaults, which destroys what the instrument held, so they count as
// such only when they are the instrument's own, read twice. Answers taken while the link was
// brought back in step (a reply sent twice, a line around a reply), or that a question asked right
// after them shows in doubt, are all read once more; in doubt again, the settings are unknown and
// `linkError` says why (as it does for settings that never arrived). An answer that did not decode
// though the link was in step (garbled or cut short on its way) is read once more too, the link
// having just been seen in step: only what still does not decode is returned.
SettingsItems ReadOwnSettings(int32_t serial, int32_t d, int32_t& linkError) {
    SettingsItems undecodable{};
    SettingsItems ask = kEverySettingsItem;
    bool doubted = false;    // answers were read while the link was out of step
    bool readAgain = false;  // answers that did not decode were read once more, in step
    for (;;) {
        const uint64_t recoveries = LinkRecoveries(d);
        for (int32_t n = 0; n < kSettingsItems; ++n) {
            if (!ask[n]) continue;
            const int32_t result = ReadSettingsItem(serial, n);
            if (result < 0) {
                if (linkError == 0) linkError = result;
            } else {
                undecodable[n] = result != 0;
            }
        }
        if (linkError != 0 || !AnyOf(undecodable)) return undecodable;
        if (LinkRecoveries(d) != recoveries || LinkUnsure(d) || !AnswersConfirmed(d)) {
            if (doubted) {
                linkError = kUnexpectedReply;
                return undecodable;
            }
            doubted = true;
            ask = kEverySettingsItem;
        } else {
            if (readAgain) return undecodable;
            readAgain = true;
            ask = undecodable;
        }
    }
}

// Sends the factory value of each settings item in `items`; the code of each command (0 for an
// item not sent).
std::array<int32_t, kSettingsItems> SendDefaults(int32_t serial, const SettingsItems& items) {
    const int16_t type = GetMeterTypeBySerial(serial);
    const bool family5534 = type == 0 || type == 1;
    std::array<int32_t, kSettingsItems> codes{};
    if (items[0]) codes[0] = SendSET(serial, family5534 ? kDefaultSettings5534 : kDefaultSettings5568);
    if (items[1]) codes[1] = SendUNT(serial, kDefaultUnits);
    if (items[2]) codes[2] = SendCEF(serial, kDefaultCoeffs);
    return codes;
}

// Replaces the settings items that did not decode by their factory values. The log says they were
// made default only when the instrument took every one of them; otherwise it gives the instrument's
// answer to the first it did not take.
void ReplaceUndecodableSettings(int32_t serial, const SettingsItems& items, ConnectLogBox& log) {
    log.Append(SerialLine(serial, 337));
    platform::pump().doEvents();
    int32_t refused = 0;
    for (const int32_t code : SendDefaults(serial, items))
        if (refused == 0) refused = code;
    log.Append(refused == 0 ? GetText(338) + kCrLf : SerialCodeLine(serial, refused));
    platform::pump().doEvents();
}

// "Serial Number : 0001234 Failed in reading ASCII Data.": the settings of this instrument did not
// arrive, and the line says why instead of claiming they were checked or replaced.
void LogSettingsUnreadable(int32_t serial, int32_t code, ConnectLogBox& log) {
    log.Append(SerialCodeLine(serial, code));
    platform::pump().doEvents();
}

// A device folder the driver refuses to take instruments from is the reason none were found: the
// log says which folder and why, so that the user need not look for it on standard error.
void LogRefusedDeviceRoot(ConnectLogBox& log) {
    const std::string problem = usbdriver::RefusedDeviceRootProblem();
    if (problem.empty()) return;
    const std::string root = usbdriver::DeviceRoot();
    log.Append(gLangOffset == 0 ? "機器フォルダ " + root + " は使用しません: " + problem + kCrLf
                                : "Instrument folder " + root + " is not used: " + problem + kCrLf);
    platform::pump().doEvents();
}

// The sequence once the library is closed. Every early way out returns what the sequence has
// decided so far; nothing in it throws for a reply it does not like.
int32_t RunSequence(bool startup, ConnectLogBox& log) {
    log.Clear();
    const int32_t n = Km5534CountDevices();
    if (n <= 0) {
        AddConnectLog(kLogNotConnected, 0, log);
        LogRefusedDeviceRoot(log);
        return kConnectDone;
    }
    if (n > kMaxMeters) {
        AddConnectLog(kLogTooMany, 0, log);
        return kConnectTooMany;
    }

    int versionUp = 0;
    for (int32_t d = 1; d <= n; ++d) {
        MeterInfo probe;
        probe.DevIndex = d;
        if (IsVersionUpMode(probe)) ++versionUp;
    }
    if (versionUp > 0) {
        if (!startup) {
            ReportVersionUpMeter();
            return kConnectDone;
        }
        if (n > 1) {
            AddConnectLog(kLogVersionUpMany, 0, log);
            return kConnectVersionUpMany;
        }
        AddConnectLog(kLogVersionUpOne, 0, log);
        return kConnectVersionUpOne;
    }

    int32_t connected = 0;
    for (int32_t d = 1; d <= n; ++d) {
        MeterInfo& slot = gMeters[d];
        const int32_t type = GetMeterType(d);
        if (type < 0) {
            AddConnectLog(kLogNotConnected, 0, log);
            return kConnectDone;
        }
        const MeterInfo before = slot;
        slot.DevIndex = d;
        slot.MeterType = static_cast<int16_t>(type);

        if (IsVersionUpMode(slot)) {
            if (!startup) {
                ReportVersionUpMeter();
                return kConnectDone;
            }
            if (n == 1) {
                AddConnectLog(kLogVersionUpOne, 0, log);
                return kConnectVersionUpOne;
            }
            AddConnectLog(kLogVersionUpMany, 0, log);
            return kConnectVersionUpMany;
        }

        // Without a fresh status reply the fields below would come from another instrument's reply
        // and this slot would get someone else's serial number; a reply that does not start with a
        // state number (an "ERR" line) says nothing about the instrument either. Such an instrument
        // is not adopted, nor is one whose reply was cut short (the made-up serial number that
        // means "no instrument").
        int32_t state = 0;
        if (!ReadStatusOf(d, state)) {
            // The others are still connected: only this one is reported missing.
            slot = before;
            AddConnectLog(kLogNotConnected, 0, log);
            continue;
        }
        slot.SerialNo = GetSerialNumber();
        slot.MasterSlave = GetMasterSlave();
        for (int c = 1; c <= kChannels; ++c) slot.Balance[c] = GetBalanceFlag(c);
        // A state number out of range puts the instrument's whole setup in question.
        const bool stateValid = state >= kLowestState && state <= kHighestState;
        if (stateValid) slot.State = static_cast<int16_t>(state);

        const int32_t serial = slot.SerialNo;
        AddConnectLog(kLogModelBanner, type, log);
        AddConnectLog(kLogConfirmed, serial, log);

        int32_t linkError = 0;
        SettingsItems undecodable = ReadOwnSettings(serial, d, linkError);
        if (!stateValid) undecodable = kEverySettingsItem;
        if (linkError != 0) {
            // Settings that never arrived are unknown, not wrong: overwriting them with factory
            // defaults would destroy the user's setup because of a link hiccup.
            LogSettingsUnreadable(serial, linkError, log);
        } else if (AnyOf(undecodable)) {
            ReplaceUndecodableSettings(serial, undecodable, log);
            ReadMeterSettings(serial);
        } else {
            AddConnectLog(kLogSettingsNormal, serial, log);
        }

        const int32_t card = SendFLN(serial);
        if (card < 0) return kConnectDone;
        slot.CardText = GetCardText(card);
        AddConnectLog(card == 0 ? kLogCardRecognized : card == kCardNotInserted ? kLogCardNotInserted : kLogCardError,
                      serial, log);
        ++connected;
    }

    AddConnectLog(kLogConnectedCount, connected, log);
    return kConnectDone;
}

}  // namespace

int32_t ConnectMeters(bool startup, ConnectLogBox& log) {
    if (Km5534Status() == 1) Km5534Close();
    try {
        return RunSequence(startup, log);
    } catch (const std::exception&) {
        // Whatever went wrong, the slots filled so far stay filled and the caller goes on.
        return kConnectDone;
    }
}

int16_t ReadMeterSettings(int32_t serial, int32_t* linkError) {
    if (linkError) *linkError = 0;
    int16_t bad = 0;
    for (int32_t n = 0; n < kSettingsItems; ++n) {
        const int32_t result = ReadSettingsItem(serial, n);
        if (result >= 0) {
            bad = static_cast<int16_t>(bad + result);
        } else if (linkError && *linkError == 0) {
            *linkError = result;
        }
    }
    return bad;
}

int32_t WriteDefaultSettings(int32_t serial) {
    const auto codes = SendDefaults(serial, kEverySettingsItem);
    return codes[0] + codes[1] + codes[2];
}

void ReportVersionUpMeter() {
    platform::MsgBox(GetText(797), GetText(796), platform::MsgIcon::None, platform::MsgButtons::Ok);
    if (Km5534Status() == 1) Km5534Close();
    InitGlobalData();
    LoadConfigFile();
}

void AddConnectLog(int number, int32_t value, ConnectLogBox& log) {
    const std::string text = LogText(number, value);
    if (!text.empty()) log.Append(text);
    platform::pump().doEvents();
}
