// Standard dialogs for the program's modules, the progress bar drawing and the time format by rate.
// The dialogs share one state (platform/Dialogs.h): the last colour, file name and flags carry over.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Picture.h"

// The colour dialog, opening on the colour chosen last; the chosen colour as 0x00BBGGRR, or -1
// when the user cancels.
int32_t SelectColor();

// The printer dialog: True (-1) with the copies chosen, or False (0) with copies unchanged.
int16_t ShowPrinterDialog(int16_t& copies);

// File dialog, mode 0 open, 1 save, starting in gDataFolder with an empty name, the filter's first
// entry selected. Mode 0 asks again until the chosen name ends in ext (any case). Confirmed: the
// full path, fileTitle := the name without folder, gDataFolder := the chosen file's folder.
// Cancelled: "" and nothing changes.
std::string ShowFileDialog(int32_t mode, int32_t flags, const std::string& ext, const std::string& title,
                           const std::string& filter, std::string& fileTitle);

// Paints a percentage bar on the picture: dark blue over fraction of the width on white, the
// percentage centred, white where the bar covers it. Unless final, 0 shows as 1 and 100 as 99.
void DrawProgressBar(platform::Picture& picture, float fraction, int16_t final);

// The number pattern of times for a sampling rate (samples per second); "" for a plain number.
std::string GetTimeFormat(int32_t rate);
