#include "maintenance/mdlMaintenance.h"

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <optional>
#include <utility>

#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "link/Km5534Api.h"
#include "link/mdlUSBCommand.h"

namespace {

constexpr int32_t kNormalTimeoutSeconds = 7;
constexpr int32_t kVersionUpDevice = 1;
constexpr int kCardFieldLength = 6;

std::string_view Mid(std::string_view s, size_t start1, size_t length) {
    if (start1 < 1 || start1 > s.size()) return {};
    return s.substr(start1 - 1, length);
}

}  // namespace

// ---------------------------------------------------------------- self checks

std::array<SensorState, 4> ParseOpenCheck(std::string_view reply) {
    std::array<SensorState, 4> out{};
    for (size_t ch = 0; ch < out.size(); ++ch) {
        const char c = ch < reply.size() ? reply[ch] : '\0';
        out[ch] = c == '0' ? SensorState::Connected : c == '1' ? SensorState::Open : SensorState::Blank;
    }
    return out;
}

std::string CardFieldText(std::string_view reply, int field) {
    if (field < 1 || field > 4) return {};
    const std::string_view digits = Mid(reply, static_cast<size_t>(1 + (field - 1) * (kCardFieldLength + 1)),
                                        kCardFieldLength);
    const std::string_view left = digits.substr(0, std::min<size_t>(3, digits.size()));
    const std::string_view right = digits.substr(digits.size() > 3 ? digits.size() - 3 : 0);
    const std::string text = std::string(left) + "." + std::string(right);
    if (const auto value = ParseNumber(text)) return FormatNumber(*value, "##0.000");
    // A reply cut short brings its NUL, LF and padding into the field: only what can be read shows.
    std::string shown;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) shown += c;
    return Cp932ToUtf8(shown);
}

std::string GradeCardTimes(float sqAv, float sqMx, float rdAv, float rdMx) {
    if (sqAv <= 0.6f && sqMx <= 82.0f && rdAv <= 0.9f && rdMx <= 82.0f) return "A";
    if (sqAv <= 5.1f && sqMx <= 107.0f && rdAv <= 5.1f && rdMx <= 107.0f) return "B";
    return "C";
}

std::optional<std::string> GradeCardTexts(const std::array<std::string, 4>& shown) {
    std::array<float, 4> v{};
    for (size_t i = 0; i < v.size(); ++i) {
        const auto value = ParseSingle(shown[i]);
        if (!value) return std::nullopt;
        v[i] = *value;
    }
    return GradeCardTimes(v[0], v[1], v[2], v[3]);
}

bool CardFailureGradesC(int32_t result) {
    if (result == 10) return false;                  // the instrument is measuring
    if (result >= 50 && result <= 60) return false;  // no card, card not initialised, ...
    return result != 0;
}

// ---------------------------------------------------------------- calibration output

bool HasCalibrationOutput(int16_t meterType) { return meterType == 1 || meterType == 3; }

bool SwitchCalibrationOffAtClose(int16_t calOutputOn, int32_t metResult, int16_t meterType) {
    if (calOutputOn == 0) return false;
    if (metResult == 0) return true;
    return meterType == 3 && metResult > 0;
}

// ---------------------------------------------------------------- program images

int32_t ImageSizeForFamily(int32_t updateMeterType) {
    return updateMeterType != 0 ? kImageSize5568 : kImageSize5534;
}

ProgramFileCheck CheckProgramFile(const std::string& path, int32_t imageSize, int32_t& errorNumber) {
    errorNumber = 0;
    // The dialog accepts any case; the program files carry the extension in one case or the other.
    const std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    if (ext != "PRG" && ext != "prg") return ProgramFileCheck::NotProgramFile;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        errorNumber = ec && ec.value() != ENOENT ? ErrnoToFileError(ec.value()) : kErrFileNotFound;
        return ProgramFileCheck::FileError;
    }
    if (!std::filesystem::is_regular_file(status)) return ProgramFileCheck::NotProgramFile;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        errorNumber = ErrnoToFileError(ec.value());
        return ProgramFileCheck::FileError;
    }
    return size == static_cast<uintmax_t>(imageSize) ? ProgramFileCheck::Ok : ProgramFileCheck::NotProgramFile;
}

int32_t ReadProgramFile(const std::string& path, int32_t imageSize, std::vector<uint8_t>& image) {
    if (path.empty() || path.find('\0') != std::string::npos) return kErrBadFileName;
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return errno != 0 ? ErrnoToFileError(errno) : kErrFileNotFound;
    std::vector<uint8_t> buffer(static_cast<size_t>(imageSize));
    in.read(reinterpret_cast<char*>(buffer.data()), imageSize);
    // A file that changed since its length was checked must not reach the instrument in part.
    if (in.gcount() != imageSize || in.peek() != std::char_traits<char>::eof()) return kErrDeviceIO;
    image = std::move(buffer);
    return 0;
}

ProgramWriteResult RunProgramWrite(const std::vector<uint8_t>& image, int32_t imageSize, int32_t waitSeconds,
                                   const std::function<void()>& beforeFinalRead) {
    if (image.size() < static_cast<size_t>(imageSize)) return ProgramWriteResult::SendError;
    uint64_t recoveries = 0;
    for (int16_t part = 1; part <= 3; ++part) {
        // Once the third part is accepted the instrument takes every byte that follows as its image
        // and answers nothing else, so the write decides before that part whether to go on: a link
        // brought back in step since the first part's answer, or bytes nobody asked for waiting now,
        // mean that a part's "END" may have been another's. Stopped here, the instrument still
        // answers commands, and the write can start again from part 1.
        if (part == 3 &&
            (LinkRecoveries(kVersionUpDevice) != recoveries || !LinkQuietBeforeCommit(kVersionUpDevice)))
            return ProgramWriteResult::CommandError;
        if (SendPWE(part, imageSize) != 0) return ProgramWriteResult::CommandError;
        if (part == 1) recoveries = LinkRecoveries(kVersionUpDevice);
    }
    // The instrument waits for its image: it goes out whatever was found meanwhile, and the final
    // answer, confirmed below, says whether it was taken.
    if (Km5534WriteB(kVersionUpDevice, image.data(), imageSize) != imageSize) return ProgramWriteResult::SendError;
    // Writing the program takes the instrument far longer than answering a command.
    Km5534SetReadTimeout(waitSeconds);
    if (beforeFinalRead) beforeFinalRead();
    std::string reply(kReplyBufferLength, ' ');
    const int32_t got = Km5534ReadA(kVersionUpDevice, reply.data());
    // An answer that comes after all is not the next command's; the instrument may still be
    // writing, so it is given the program write's time to fall silent.
    if (got <= 0) MarkLinkUnsure(kVersionUpDevice, "PWE");
    Km5534SetReadTimeout(kNormalTimeoutSeconds);
    if (got <= 0) return ProgramWriteResult::NoReply;
    if (reply.compare(0, 3, "END") != 0) return ProgramWriteResult::UpdateError;
    // The "END" may be a late copy of a part's answer while the image's own (a refusal, or nothing)
    // is still to come: the write has succeeded only once a question that no "END" answers gets
    // the first word. Otherwise the outcome is unknown, and the instrument may be left without a
    // working program.
    return WriteAnswerConfirmed(kVersionUpDevice) ? ProgramWriteResult::Success : ProgramWriteResult::UpdateError;
}

// ---------------------------------------------------------------- adjustment

std::string RangeSetParam(int model, int range) {
    if (range < 0 || range >= kRangeCount) return {};
    std::string code = gRangeCode[static_cast<size_t>(range)];
    // The KM-5534a knows its 10000 and 20000 ue ranges by codes of their own.
    if (model == 1 && range == 5) code = "10";
    if (model == 1 && range == 6) code = "20";
    std::string text = "4" + code + code + code + code;
    if (model == 1) return text + "PSPSPSPSCUUUU+010N000N000N000200U000128K";
    return text + "07070707CUUUU+010N000N000N000200U000128K2222";
}

std::optional<int> RangeOfItem(int item) {
    switch (item) {
        case 0: return 0;
        case 3: return 1;
        case 6: return 2;
        case 9: return 3;
        case 12: return 4;
        case 15: return 5;
        case 18: return 6;
        case 30: return 14;
        case 33: return 15;
        case 36: return 16;
        case 39: return 17;
        case 42: return 18;
        default: return std::nullopt;
    }
}

bool IsZeroButton(int index) {
    if (index >= kZeroMinusFirst && index <= kZeroMinusLast) return true;
    return index >= 0 && index < kAdjustInitialise && index % 3 == 0;
}

ZeroStep ZeroItemAndStep(int index) {
    if (index >= 49 && index <= 53) return {3 * (index - 49) + 6, -1};
    if (index >= 54 && index <= 58) return {3 * (index - 49) + 15, -1};
    return {index, +1};
}

std::optional<std::string> SerialTextFromInput(std::string_view typed) {
    const size_t first = typed.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view digits = typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    int32_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > kLastSerial) return std::nullopt;
    }
    if (n < kFirstSerial) return std::nullopt;
    return FormatNumber(n, "0000000");
}

int CountConnectedMeters() {
    int n = 0;
    for (int slot = 1; slot <= kMaxMeters; ++slot)
        if (gMeters[static_cast<size_t>(slot)].SerialNo != kNoSerial) ++n;
    return n;
}

namespace {

// Two upper-case hexadecimal digits.
std::string HexByte(uint8_t b) {
    static const char kHex[] = "0123456789ABCDEF";
    return {kHex[b >> 4], kHex[b & 0x0F]};
}

}  // namespace

std::string ReplyDumpHex(const std::array<uint8_t, 64>& bytes) {
    std::string out;
    for (size_t row = 0; row < 4; ++row) {
        for (size_t i = 0; i < 16; ++i) out += HexByte(bytes[row * 16 + i]) + ",";
        out += "\r\n";
    }
    return out;
}

namespace {

// Characters that show as nothing or as a plain blank, or break the line, in the console's box:
// Unicode spaces other than the ASCII and ideographic ones, line and paragraph separators, format
// characters (zero-width, joiners, direction marks, the byte order mark), fillers and selectors,
// and the visible characters drawn empty (the braille blank, the musical null notehead).
bool ShowsAsNothingOrBlank(char32_t cp) {
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x00A0, 0x00A0},   {0x00AD, 0x00AD}, {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x1680, 0x1680},   {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
        {0x205F, 0x206F},   {0x2800, 0x2800}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D159, 0x1D159}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    for (const auto& [first, last] : kRanges)
        if (cp >= first && cp <= last) return true;
    return false;
}

// The code point of one UTF-8 character, or nothing for bytes that are not one.
std::optional<char32_t> CodePoint(std::string_view character) {
    if (character.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(character[0]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || character.size() != length) return std::nullopt;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(character[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

std::string CodePointName(char32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

// A character the console refuses, as the refusal names it: one that cannot be seen as itself (a
// second-range control, a Unicode space, a line separator, a format character, a combining mark,
// one the fonts lack) by its code point, since shown as itself it would be a blank, a line break,
// a box or a mark on the bracket between the brackets; any other as itself.
std::string RefusedCharacterName(std::string_view character, const ShowsAlone& shows) {
    const auto cp = CodePoint(character);
    if (cp && ((*cp >= 0x80 && *cp <= 0x9F) || ShowsAsNothingOrBlank(*cp) || !shows || !shows(*cp)))
        return CodePointName(*cp);
    return std::string(character);
}

}  // namespace

std::string ConsoleUnsendableCharacter(std::string_view typed, const ShowsAlone& shows) {
    static const char* const kControlNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                                "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                                "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                                "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    // Neither byte of a control character occurs inside another UTF-8 character.
    for (size_t at = 0; at < typed.size(); ++at) {
        const auto b = static_cast<unsigned char>(typed[at]);
        const bool ascii = b < 0x20 || b == 0x7F;
        const bool c1 = b == 0xC2 && at + 1 < typed.size() &&
                        static_cast<unsigned char>(typed[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(typed[at + 1]) <= 0x9F;
        if (!ascii && !c1) continue;
        // A character outside the code page before it is the first one.
        if (std::string outside = FirstCharacterNotInCp932(typed.substr(0, at)); !outside.empty())
            return RefusedCharacterName(outside, shows);
        if (b < 0x20) return kControlNames[b];
        if (b == 0x7F) return "DEL";
        return RefusedCharacterName(typed.substr(at, 2), shows);
    }
    return RefusedCharacterName(FirstCharacterNotInCp932(typed), shows);
}

std::string ReplyDumpText(const std::array<uint8_t, 64>& bytes) {
    std::string out;
    for (size_t row = 0; row < 4; ++row) {
        std::string raw;
        for (size_t i = 0; i < 16; ++i) {
            const uint8_t b = bytes[row * 16 + i];
            raw += (b < 0x20 || b == 0x7F) ? '.' : static_cast<char>(b);
        }
        out += Cp932ToUtf8(raw) + "\r\n";
    }
    return out;
}
