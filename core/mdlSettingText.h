// The three texts in which an instrument's measurement settings travel: the settings string
// (after "SET", returned by "LST0"), the unit list (after "UNT", "LST1") and the coefficient list
// (after "CEF", "LST2"), for both model families, with their encoder and decoders, and the lookup
// of an instrument slot by serial number.
#pragma once

#include <cstdint>
#include <string>

#include "core/mdlGlobal.h"

// The KM-5568 family (models 2 and 3) has an excitation part; the KM-5534 family (0 and 1) has
// not and codes range, filter and trigger level its own way.
enum class MeterFamily { KM5534, KM5568 };
constexpr int kSettingsLength5568 = 53;
constexpr int kSettingsLength5534 = 49;

// Models 0 and 1 are the KM-5534 family; every other code the KM-5568 family.
MeterFamily FamilyOfMeterType(int32_t meterType);

// The first slot 1..8 whose SerialNo is serial (a disconnected slot matches too); -1 when none.
int32_t FindMeterSlot(int32_t serial);

// The settings string of a record's ChMode, Range, Filter, TrigMode, TrigSlope, TrigLevel,
// Sampling, PreArea, DataSize and (KM-5568 family) Excitation. An index outside its table
// adds nothing (the instrument then refuses the shortened string).
std::string EncodeMeterSettings(const MeterInfo& record, int32_t meterType);
// The four-character trigger level field of one channel: "N000" for slope OFF; KM-5568 family
// "P"/"M" and three digits of tenths of a percent (+100 and -100 for a full-scale level);
// KM-5534 family a sign and three digits of whole percent (halves to even).
std::string EncodeTrigLevel(float level, int16_t slope, MeterFamily family);
// The unit names of channels 1..4 joined by ",".
std::string EncodeUnitList(const MeterInfo& record);
// The coefficient texts of channels 1..4 (as the window shows them) joined by ",".
std::string EncodeCoeffList(const ChannelArray<std::string>& coeffTexts);

// Reads an "LST0" reply (the reply buffer or the bare line) for the instrument of that serial:
// 0 when it was read, passed CheckSettings and was stored in the instrument's slot; 1 when
// anything failed, with nothing stored. Unit, Coeff and Balance of the slot are left alone.
int16_t DecodeMeterSettings(int32_t serial, const std::string& reply);
// Reads an "LST1" reply: 0 when four unit items were read, 1 otherwise. Known unit names are
// stored one by one; an unknown name keeps the channel's unit.
int16_t DecodeUnits(int32_t serial, const std::string& reply);
// Reads an "LST2" reply: 0 when four valid coefficients were read and stored, 1 otherwise.
// Coefficients are stored one by one up to the first bad item.
int16_t DecodeCoeffs(int32_t serial, const std::string& reply);
