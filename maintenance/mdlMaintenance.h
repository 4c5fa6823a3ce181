// The decisions of the maintenance tools, without a toolkit: the layouts of the self-check
// replies and the card grade, the calibration output's switch-off at close, program images and
// the program write sequence, and the adjustment window's command tables and reply dump.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- self checks

// What one channel's character of the sensor-open reply (CHK2) says.
enum class SensorState { Blank, Connected, Open };

// Characters 1..4 of the CHK2 reply: "0" connected, "1" open, anything else (or a reply too short)
// leaves the channel blank. Element 0 is channel 1.
std::array<SensorState, 4> ParseOpenCheck(std::string_view reply);

// Field 1..4 of the CHK4 reply (characters 1-6, 8-13, 15-20, 22-27) as the window shows it in
// milliseconds: the first three digits, ".", the last three, in the pattern "##0.000" ("012345"
// -> "12.345", "000600" -> "0.600"). A field that does not read as a number is shown as it stands
// with the point inserted, so the operator sees what the instrument sent; control characters (the
// NUL and LF of a reply cut short) are left out.
std::string CardFieldText(std::string_view reply, int field);

// The card's grade from its four write times in milliseconds (as the labels show them):
// "A" within 0.6 / 82 / 0.9 / 82, "B" within 5.1 / 107 / 5.1 / 107, else "C". Every limit is
// inclusive and compared as a 32-bit float, so a time shown as exactly 0.600 still passes.
std::string GradeCardTimes(float sqAv, float sqMx, float rdAv, float rdMx);

// The grade of four shown value texts; nullopt when one of them does not read as a number.
std::optional<std::string> GradeCardTexts(const std::array<std::string, 4>& shown);

// What a CHK4 result other than 0 does to the grade: instrument busy (10) and the card errors
// (50..60) leave it blank, any other failure grades the card "C".
bool CardFailureGradesC(int32_t result);

// ---------------------------------------------------------------- calibration output

// Models 1 (KM-5534a) and 3 (KM-5568a) have the analog outputs.
bool HasCalibrationOutput(int16_t meterType);

// Whether closing the calibration window switches the output off. Only when this window switched
// it on or may have (calOutputOn), and only when the instrument still answers MET: its "01" reply
// (SendMET 0), or for a KM-5568a any reply line at all (its model reply never holds "01", and
// leaving the calibration voltage on its outputs would falsify every later measurement). A link
// failure (negative result) sends nothing.
bool SwitchCalibrationOffAtClose(int16_t calOutputOn, int32_t metResult, int16_t meterType);

// ---------------------------------------------------------------- program images

constexpr int32_t kImageSize5534 = 0x20000;  // 131072 bytes, 2048 packets of 64
constexpr int32_t kImageSize5568 = 0x60000;  // 393216 bytes, 6144 packets of 64

// The image size of the family that version-up mode reports: 0 the KM-5534 family, else KM-5568.
int32_t ImageSizeForFamily(int32_t updateMeterType);

// The checks that keep a wrong file away from the instrument.
enum class ProgramFileCheck {
    Ok,
    NotProgramFile,  // the name does not end in "PRG" or "prg", or the length is not the image size
    FileError,       // the length cannot be read; errorNumber tells why (53 missing)
};
ProgramFileCheck CheckProgramFile(const std::string& path, int32_t imageSize, int32_t& errorNumber);

// Reads exactly imageSize bytes of the file into image. 0, or the file error number (52 invalid
// name, 53 missing, another number for any other failure, also a file that is no longer the
// image size when it is read).
int32_t ReadProgramFile(const std::string& path, int32_t imageSize, std::vector<uint8_t>& image);

enum class ProgramWriteResult {
    CommandError,  // a PWE part was not accepted
    SendError,     // the image did not go out in full
    NoReply,       // no reply line after the image
    UpdateError,   // a reply line not beginning with "END", or an "END" not confirmed as the image's own
    Success,
};

// The program write to library device 1: PWE parts 1..3 for the image size, the image itself,
// then the read time-out raised to waitSeconds for the instrument's final reply and set back to
// 7 s after it. beforeFinalRead runs just before that read (status lines, pending events). Part 3
// is sent only while the answers to parts 1 and 2 are not in doubt (CommandError otherwise, the
// instrument not left waiting); once it is accepted the image always goes out. An "END" counts as
// success only once the question after it (WriteAnswerConfirmed) finds nothing before its own
// answer.
ProgramWriteResult RunProgramWrite(const std::vector<uint8_t>& image, int32_t imageSize, int32_t waitSeconds,
                                   const std::function<void()>& beforeFinalRead);

// ---------------------------------------------------------------- adjustment

constexpr int kAdjustButtons = 59;          // cmdAdjust 0..58
constexpr int kAdjustInitialise = 48;       // the adjustment-initialise button (never shown)
constexpr int kZeroMinusFirst = 49;         // zero (-) buttons 49..58
constexpr int kZeroMinusLast = 58;

// The settings text that switches a KM-5534a (model 1) or KM-5568a (model 3) to range r (0..23)
// on all four channels: four-channel mode, the range code four times and a fixed tail.
std::string RangeSetParam(int model, int range);

// The range switched to before a zero adjustment of item d; nullopt for an unsupported item.
std::optional<int> RangeOfItem(int item);

// True for the zero buttons: items divisible by 3 below 48, and the zero (-) buttons 49..58.
bool IsZeroButton(int index);

// The item a zero button adjusts and the step of one press (+1 zero (+), -1 zero (-)).
struct ZeroStep {
    int item;
    int step;
};
ZeroStep ZeroItemAndStep(int index);

// The serial numbers an instrument can be given: 0 and 9999999 mean "no instrument" to the
// program, so an instrument carrying one of them could no longer be told apart or renamed.
constexpr int32_t kFirstSerial = 1;
constexpr int32_t kLastSerial = 9999998;

// The serial number typed into the window as the seven digits SLN carries; nullopt unless the text
// is digits alone (blanks around them aside) giving kFirstSerial..kLastSerial: a sign, a point, an
// exponent or an eighth significant digit would be cut off or sent into the instrument.
std::optional<std::string> SerialTextFromInput(std::string_view typed);

// How many slots 1..8 of the instrument table hold an instrument.
int CountConnectedMeters();

// True when a character shows in the console's log as a visible sign of its own: not joined to the
// character before it (a combining mark), not drawn as nothing (a format character) nor as an empty
// box (one the fonts lack). The window answers it for its own font.
using ShowsAlone = std::function<bool(char32_t)>;

// The first character of a console line that cannot go out as the box shows it, named for the
// refusal: a control character by its name ("LF", "CR", "HT", "ESC", "DEL"; "U+0085" for one of
// the second control range), which the box shows as a blank or not at all but would go out inside
// the command; or a character the code page cannot hold: by its code point when it would not show
// between the refusal's brackets as itself (Unicode spaces such as "U+00A0", line and paragraph
// separators "U+2028" and "U+2029", format characters such as "U+200B" and "U+FEFF", characters
// drawn empty such as the braille blank "U+2800" and the Hangul fillers "U+3164", and whatever
// `shows` says does not show alone), any other as itself. Empty when every character can be sent.
std::string ConsoleUnsendableCharacter(std::string_view typed, const ShowsAlone& shows);

// The raw reply of the console: 4 rows of 16 bytes, each byte as two upper-case hexadecimal digits
// followed by ",", each row ended by CR LF.
std::string ReplyDumpHex(const std::array<uint8_t, 64>& bytes);
// The same bytes as text of the Japanese code page, 16 per row, each row ended by CR LF. Control
// characters show as "." so that a CR LF inside the reply cannot break the rows.
std::string ReplyDumpText(const std::array<uint8_t, 64>& bytes);
