// Setting files ("*.set"): one instrument's measurement settings as a header line naming the model
// family and thirteen labelled lines, written from the measurement-settings window and read back
// into the scratch slot 9 of gMeters.
#pragma once

#include <cstdint>
#include <string>

#include "core/mdlGlobal.h"
#include "settings/mdlSettingForm.h"

constexpr const char* kSetFileHeader5568 = "KM-5568 Setting Data";
constexpr const char* kSetFileHeader5534 = "KM-5534 Setting Data";

// The file text for the window's choices (makeSetFileText): lines joined by CR LF, without the
// final CR LF, which the file writer adds.
std::string MakeSetFileText(const SettingChoices& choices, int32_t formMeterType);

// The two readers fill `record` from a file text (every field they do not set is 0): 0 when every
// line was read, 1 when a level or coefficient is no number.
// KM-5534 family: also the older value forms; no excitation.
int16_t ParseSetFileType01(const std::string& text, MeterInfo& record);
// KM-5568 family.
int16_t ParseSetFileType23(const std::string& text, MeterInfo& record);

// Reads a file text with the reader of its family, validates it and stores it in slot 9: 0 then,
// 1 when it could not be read (box text 560) or failed validation (the code's message with the
// channel and the file's value). Both boxes name path first when it is given.
int16_t LoadSetFile(const std::string& text, const std::string& path = {});
// The file's own text of the value that validation code refused (the channel's item of a
// per-channel line), blanks trimmed; empty when the file has no such line.
std::string SetFileValueOfCheck(const std::string& text, int32_t code, int channel);
