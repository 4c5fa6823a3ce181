// The contents of the settings list window: for one instrument, its model and serial number, the
// settings, units and coefficients it reports (LST0, LST1, LST2), its status fields (STA), its card
// file counts (FLN) and the text of its state, as a names column and a values column whose lines
// belong together.
#pragma once

#include <cstdint>
#include <string>

struct SettingsListColumns {
    std::string names;   // one name per line, lines ended by CR LF except the last
    std::string values;  // line n belongs to line n of names
};

// Asks the instrument with that serial number and builds both columns (viewMeterList). A failed
// query adds its "USB ERROR (...)" line with an empty value and the list goes on.
SettingsListColumns BuildSettingsList(int32_t serial);

// The list items of one LST0 settings string (the rows from "Channel Mode" to "PreArea") for the
// model of that serial: each name with its value. False when a trigger level field is no number:
// the rows end there, with the level's name and no value, and so does the list.
bool AddSettingsStringRows(const std::string& reply, int32_t meterType, SettingsListColumns& out);
