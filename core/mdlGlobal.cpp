#include "core/mdlGlobal.h"

#include "core/clsMakeSpecialFolder.h"
#include "core/mdlTables.h"

std::array<MeterInfo, kScratchSlot + 1> gMeters;
LibraryControl gLibraryControl;
std::array<MeterDispInfo, kScratchSlot + 1> gMeterDisp;

std::array<MoniNumSet, kMoniNumCount> gMoniNumSet;
std::array<MoniWaveSet, kMoniWaveCount> gMoniWaveSet;
std::array<MoniXYSet, kMoniXYCount> gMoniXYSet;
std::array<MoniBarSet, kMoniBarCount> gMoniBarSet;
std::array<MoniCircleSet, kMoniCircleCount> gMoniCircleSet;

int16_t gShowShortCut = kTrue;
int16_t gShowStatusBar = kTrue;
int32_t gStatusMode = 0;
int32_t gSelMeterNo = 1;
int32_t gStatusContents = 0;
std::string gDataFolder;  // set by InitGlobalData
int16_t gSelectMode = 0;
int32_t gSelSerial = 0;
int16_t gSelChannel = 0;
int32_t gMoniIndex = 0;
int16_t gMoniSelectOK = 0;
std::array<int16_t, kMoniTotal> gMoniSelect{};
int16_t gUsbBusy = 0;
int32_t gConnectResult = 0;
int32_t gHiddenClickCount = 0;
int32_t gStartOK = 0;
int32_t gLangOffset = 0;
int16_t gMonitorOn = kTrue;
std::string gCfgText;
int32_t gDialogResult = 0;
int32_t gFolderDialogMode = 0;
std::string gRecvText;
int32_t gReconnectCount = 0;
int32_t gSendErrCount = 0;
int32_t gRecvErrCount = 0;
int32_t gContentErrCount = 0;

namespace {


// The caption is the user's own text: a reconnect resets the monitor settings to their defaults
// and reloads them, but must not lose a caption typed since the last save.
template <typename Record>
void ResetKeepingCaption(Record& record) {
    std::string caption = std::move(record.Caption);
    record = Record{};
    record.Caption = std::move(caption);
}

}  // namespace

void InitGlobalData() {
    for (int slot = 1; slot <= kScratchSlot; ++slot) gMeters[slot] = MeterInfo{};

    // DevIndex stays as it is (0 at program start), so the first status poll repaints every box
    // whose instrument is connected.
    for (int slot = 1; slot <= kScratchSlot; ++slot) {
        gMeterDisp[slot].CardText = gMeters[slot].CardText;
        gMeterDisp[slot].MasterSlave = gMeters[slot].MasterSlave;
        gMeterDisp[slot].State = gMeters[slot].State;
        gMeterDisp[slot].MeterType = gMeters[slot].MeterType;
    }

    gShowShortCut = kTrue;
    gShowStatusBar = kTrue;
    gStatusMode = 0;
    gSelMeterNo = 1;
    gDataFolder = GetHomeFolderPath();  // the home folder plays the part of the first drive's root
    gConnectResult = 0;
    gMonitorOn = kTrue;

    InitTables();

    // The entry point binds the library before this runs; without a bound library (tests of the
    // logic alone) there is nothing to configure.
    if (gLibraryControl.setReadTimeout) gLibraryControl.setReadTimeout(7);

    for (auto& record : gMoniNumSet) ResetKeepingCaption(record);
    for (auto& record : gMoniWaveSet) ResetKeepingCaption(record);
    for (auto& record : gMoniXYSet) ResetKeepingCaption(record);
    for (auto& record : gMoniBarSet) ResetKeepingCaption(record);
    for (auto& record : gMoniCircleSet) ResetKeepingCaption(record);
}

int16_t GetMeterTypeBySerial(int32_t serial) {
    int16_t meterType = 0;
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        if (gMeters[slot].SerialNo == serial) meterType = gMeters[slot].MeterType;
    }
    return meterType;
}

void CopyMeasurementSettings(const MeterInfo& from, MeterInfo& into) {
    for (int k = 1; k <= kChannels; ++k) {
        into.Range[k] = from.Range[k];
        into.Filter[k] = from.Filter[k];
        into.TrigSlope[k] = from.TrigSlope[k];
        into.TrigLevel[k] = from.TrigLevel[k];
        into.Excitation[k] = from.Excitation[k];
    }
    into.ChMode = from.ChMode;
    into.TrigMode = from.TrigMode;
    into.Sampling = from.Sampling;
    into.PreArea = from.PreArea;
    into.DataSize = from.DataSize;
}
