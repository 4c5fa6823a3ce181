// The logic behind the main window's status panel: what a box shows, the LED colour of a state,
// where boxes and shortcut buttons go, and the once-a-second poll of every connected instrument.
// No toolkit here: the window paints what these functions decide.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/mdlGlobal.h"

// Box 0 is the large panel, boxes 1..8 the small boxes of slots 1..8.
constexpr int kLargePanel = 0;

// State code of a box with no instrument.
constexpr int16_t kStateNone = -1;

// LED fill colour (0x00BBGGRR) of a state code; nothing for a code that leaves the colour as it is.
std::optional<uint32_t> LedColorForCode(int code);
// The LED's tooltip: "disconnect" below 1, the state's or error's text otherwise.
std::string LedTipForCode(int code);

// Master/slave text: "Master" for 0, "Slave" for 1, empty otherwise.
std::string MasterSlaveText(int16_t ms);

// The text of a connected slot's box for a contents value 0..3; nothing for another value
// (the box keeps its text).
std::optional<std::string> StatusBoxText(const MeterInfo& meter, int32_t contents);

// "0000000" form of a serial number.
std::string SerialText(int32_t serial);

// State code in characters 1-2 of a status reply, when they are a number from 1 to 98 and the
// reply is not an error reply; nothing otherwise.
std::optional<int16_t> StateFromReply(const std::string& reply);

// Status-panel settings read from the configuration file that name no control of the panel
// (layout other than 0/1, main slot outside 1..8, contents other than 0..2) go back to their defaults.
void NormaliseStatusSettings();

// The slot shown in the large panel: gSelMeterNo when it is 1..8, else 1.
int32_t getSelectMeterNo();

// True when any slot 1..8 holds a model with analog outputs.
bool AnyAnalogOutputModel();

// Left edges (twips) of the eleven shortcut buttons; buttons 7..10 move left by one place when no
// analog-output model is connected, so that button 7 covers the calibration button.
std::array<int, 11> ShortCutLefts(bool analogPresent);
constexpr std::array<int, 11> kShortCutWidths{915, 915, 915, 915, 915, 915, 915, 915, 915, 795, 795};

// Place of a small box (1..8) in the status bar, in twips.
struct BoxPlace {
    bool visible = true;
    bool moved = false;  // false: a layout value that moves nothing
    int left = 0, top = 0, height = 0;
};
BoxPlace StatusBoxPlace(int32_t mode, int32_t selMeterNo, int box);

// One poll of every connected slot: STA then FLN per slot. Returns false when a slot failed
// (it is then marked lost and the remaining slots wait for the next tick). An instrument command
// the user gives during the poll waits for the question in flight, then the poll ends (true) and
// the remaining questions wait for the next tick.
bool PollMeterStatus();

// Compares gMeterDisp with gMeters, copies what differs, and returns the slots whose box must be
// repainted.
std::vector<int> CollectChangedStatusRows();
