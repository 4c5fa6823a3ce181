// The program's shared state: the instrument table, the status-box snapshot, the five
// monitor-settings records with their arrays, and every shared scalar. Widths are those the
// program stores and transmits: 16-bit and 32-bit signed integers and 32-bit reals. A 16-bit
// Boolean holds -1 for True and 0 for False.
//
// Per-channel arrays are indexed by channel 1..4 (element 0 is unused) and gMeters by slot 1..9
// (element 0 is unused), so code reads as the instrument numbers its channels and slots.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

constexpr int kMaxMeters = 8;      // slots 1..8 hold connected instruments
constexpr int kScratchSlot = 9;    // slot 9: setting files and offline editing
constexpr int kChannels = 4;
constexpr int32_t kNoSerial = 9999999;

template <typename T>
using ChannelArray = std::array<T, kChannels + 1>;  // [1..4]

// A channel array with every channel 1..4 set to `value`.
template <typename T>
constexpr ChannelArray<T> AllChannels(T value) {
    return ChannelArray<T>{T{}, value, value, value, value};
}

// The defaults below are those of a free slot after start-up.
struct MeterInfo {
    int32_t DevIndex = -1;            // library device index 1..n; -1 free/lost; -1001 lost while monitoring
    int32_t SerialNo = kNoSerial;     // 9999999 = no instrument
    int16_t ChMode = 2;               // 0 one channel, 1 two, 2 four
    ChannelArray<int16_t> Range = AllChannels<int16_t>(4);    // 0..23
    ChannelArray<int16_t> Filter = AllChannels<int16_t>(6);   // 0..7
    int16_t Sampling = 2;             // 0..16
    int16_t PreArea = 0;              // 0..11
    int16_t DataSize = 7;             // 0..23
    int16_t TrigMode = 1;             // 0 SINGLE, 1 CONTINUE, 2 FREE RUN
    ChannelArray<float> TrigLevel = AllChannels(10.0f);  // percent of full scale
    ChannelArray<int16_t> TrigSlope{0, 0, 2, 2, 2};  // 0 UP, 1 DOWN, 2 OFF
    ChannelArray<int16_t> Unit = AllChannels<int16_t>(0);     // 0..37 into gUnitName
    ChannelArray<float> Coeff = AllChannels(1.0f);      // user coefficient
    std::string CardText = "000/000";
    int16_t MasterSlave = 1;          // 0 master, 1 slave
    ChannelArray<int16_t> Balance = AllChannels<int16_t>(0);  // 0 ON, 1 OFF
    ChannelArray<int16_t> Excitation = AllChannels<int16_t>(2);  // 0 OFF, 1 0.5 V, 2 2.0 V
    int16_t State = 1;                // status reply state code
    int16_t MeterType = 2;            // 0 KM-5534, 1 KM-5534a, 2 KM-5568, 3 KM-5568a
};

struct MeterDispInfo {
    int32_t DevIndex = 0;
    std::string CardText;
    int16_t MasterSlave = 0;
    int16_t State = 0;
    int16_t MeterType = 0;
};

struct MoniNumSet {
    int16_t OnOff = kFalse;
    std::string Caption;
    int32_t Ser = kNoSerial;
    int32_t Ch = 1;
    int32_t Fore = 0xFFFFFF;
    int32_t Back = 0x2F2F2F;
    int32_t CFore = 0xFFFFFF;
    int32_t CBack = 0x404040;
    int16_t CvalOnOff = kFalse;
    float CvalUp = 999999;
    float CvalDown = -999999;
    int32_t Top = 0, Left = 0, Height = 2500, Width = 6000;
    float Speed = 0;
    int32_t Point = 0;
};

struct MoniWaveSet {
    int16_t OnOff = kFalse;
    std::string Caption;
    int32_t Ser = kNoSerial;
    int32_t Ch = 1;
    float Full = 1000;
    int32_t Offset = 0;
    float Speed = 0;
    int16_t CupOn = kFalse;
    float CupValue = 0;
    int32_t Fore = 0xFF;
    int32_t Back = 0x2F2F2F;
    int32_t CFore = 0xFF;
    int32_t CBack = 0x404040;
    int32_t Gnd = 0x8F8F8F;
    int32_t Grid = 0x4F4F4F;
    int16_t CvalOnOff = kFalse;
    float CvalUp = 999999;
    float CvalDown = -999999;
    int32_t Top = 0, Left = 0, Height = 2500, Width = 6800;
};

// Paired fields: element 0 the main channel (Y axis), element 1 the sub channel (X axis).
struct MoniXYSet {
    int16_t OnOff = kFalse;
    std::string Caption;
    std::array<int32_t, 2> Ser{kNoSerial, kNoSerial};
    std::array<int32_t, 2> Ch{1, 1};
    std::array<float, 2> Full{1000, 1000};
    std::array<int32_t, 2> Offset{0, 0};
    float Speed = 0;
    int32_t Fore = 0xFF;
    int32_t Back = 0x2F2F2F;
    int32_t Point = 0xFFFF;
    int32_t CFore = 0xFF;
    int32_t CBack = 0x404040;
    int32_t CPoint = 0xFFFF;
    int32_t Gnd = 0x8F8F8F;
    int32_t Grid = 0x4F4F4F;
    int16_t CvalOnOff = kFalse;
    std::array<float, 2> CvalUp{999999, 999999};
    std::array<float, 2> CvalDown{-999999, -999999};
    int32_t Top = 0, Left = 0, Height = 3300, Width = 5300;
};

// Per-bar fields: element b for bar b + 1.
struct MoniBarSet {
    int16_t OnOff = kFalse;
    std::string Caption;
    float Speed = 0;
    int32_t Top = 0, Left = 0, Height = 3500, Width = 6800;
    int32_t Gnd = 0x8F8F8F;
    int32_t Grid = 0x4F4F4F;
    int32_t Back = 0x2F2F2F;
    int32_t CBack = 0x404040;
    std::array<int32_t, 4> Ser{kNoSerial, kNoSerial, kNoSerial, kNoSerial};
    std::array<int32_t, 4> Ch{1, 1, 1, 1};
    std::array<float, 4> Full{1000, 1000, 1000, 1000};
    std::array<int32_t, 4> Offset{0, 0, 0, 0};
    std::array<int16_t, 4> CvalOnOff{kFalse, kFalse, kFalse, kFalse};
    std::array<int32_t, 4> Fore{0xFF, 0xFF, 0xFF, 0xFF};
    std::array<int32_t, 4> CFore{0xFF, 0xFF, 0xFF, 0xFF};
    std::array<float, 4> CvalUp{999999, 999999, 999999, 999999};
    std::array<float, 4> CvalDown{-999999, -999999, -999999, -999999};
};

struct MoniCircleSet {
    int16_t OnOff = kFalse;
    std::string Caption;
    int32_t Ser = kNoSerial;
    int32_t Ch = 1;
    float Full = 1000;
    int32_t Offset = 0;
    float Speed = 0;
    int32_t Fore = 0xFF;
    int32_t Back = 0x2F2F2F;
    int32_t CFore = 0xFF;
    int32_t CBack = 0x404040;
    int32_t Gnd = 0x8F8F8F;
    int32_t Grid = 0x4F4F4F;
    int16_t CvalOnOff = kFalse;
    float CvalUp = 999999;
    float CvalDown = -999999;
    int32_t Top = 0, Left = 0, Height = 2600, Width = 4200;
};

constexpr int kMoniNumCount = 32;
constexpr int kMoniWaveCount = 8;
constexpr int kMoniXYCount = 4;
constexpr int kMoniBarCount = 4;
constexpr int kMoniCircleCount = 8;
constexpr int kMoniTotal = 56;

extern std::array<MeterInfo, kScratchSlot + 1> gMeters;          // [1..9]
extern std::array<MeterDispInfo, kScratchSlot + 1> gMeterDisp;   // [1..9]

extern std::array<MoniNumSet, kMoniNumCount> gMoniNumSet;
extern std::array<MoniWaveSet, kMoniWaveCount> gMoniWaveSet;
extern std::array<MoniXYSet, kMoniXYCount> gMoniXYSet;
extern std::array<MoniBarSet, kMoniBarCount> gMoniBarSet;
extern std::array<MoniCircleSet, kMoniCircleCount> gMoniCircleSet;

extern int16_t gShowShortCut;
extern int16_t gShowStatusBar;
extern int32_t gStatusMode;
extern int32_t gSelMeterNo;
extern int32_t gStatusContents;
extern std::string gDataFolder;
extern int16_t gSelectMode;
extern int32_t gSelSerial;
extern int16_t gSelChannel;
extern int32_t gMoniIndex;
extern int16_t gMoniSelectOK;
extern std::array<int16_t, kMoniTotal> gMoniSelect;
extern int16_t gUsbBusy;
extern int32_t gConnectResult;
extern int32_t gHiddenClickCount;
extern int32_t gStartOK;
extern int32_t gLangOffset;
extern int16_t gMonitorOn;
extern std::string gCfgText;
extern int32_t gDialogResult;
extern int32_t gFolderDialogMode;
extern std::string gRecvText;
extern int32_t gReconnectCount;
extern int32_t gSendErrCount;
extern int32_t gRecvErrCount;
extern int32_t gContentErrCount;

// Every default of the shared data, every start-up table, and the library read time-out of 7 s.
void InitGlobalData();

// MeterType of the last slot 1..8 whose SerialNo equals serial; 0 when none matches.
int16_t GetMeterTypeBySerial(int32_t serial);

// The measurement settings an instrument keeps (mode, sampling, pre-trigger area, data size,
// trigger mode, and per channel range, filter, trigger slope and level, excitation) from one
// record into another; the rest of the record stays as it is.
void CopyMeasurementSettings(const MeterInfo& from, MeterInfo& into);

// What start-up and shutdown ask of the instrument library. The link fills these in when it binds
// a library (or a test installs one) and empties them when it lets the library go, so that the
// core never calls the library itself. Empty: no library, nothing to do.
struct LibraryControl {
    void (*setReadTimeout)(int32_t seconds) = nullptr;  // the read time-out of every later read
    void (*closeWhenOpen)() = nullptr;                  // close the library when it has open devices
};
extern LibraryControl gLibraryControl;
