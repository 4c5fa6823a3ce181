// The checks of the file and series name editor, kept apart from its window so that they are
// tested without a display. The binary save checks its names with the same rule, so that what the
// editor takes is what the save takes.
#pragma once

#include <cstdint>
#include <string>

// Why a PC file name (without ".DAT") cannot be saved, as the text the user is shown; empty when
// it can. Refused: an empty name, one of \ / : * ? < > | or the double quote (the names travel
// with the recordings to other systems, which refuse those in a file name), "." and "..", a
// character the files' code page cannot hold (the saved header carries the name in it), and a
// name longer than the file system stores beside ".dat". The editor refuses such a name when
// Enter is pressed; the binary save refuses it again before any transfer.
std::string PcFileNameRefusal(const std::string& name);

// 1 when PcFileNameRefusal refuses name, else 0.
int32_t checkFileName(const std::string& name);

// Why the saved header cannot carry a series text (a character its code page cannot hold, a line
// break); empty when it can.
std::string SeriesRefusal(const std::string& series);

enum class SeriesCheck {
    Ok,
    CountDiffers,  // another number of "," than the row had when the editor opened
    BlankItem,     // an item empty or only blanks
    NotSaved,      // the saved header could not carry it (SeriesRefusal says why)
};

// A new series text against the number of commas the row's series had.
SeriesCheck CheckSeriesText(const std::string& series, int32_t commaCount);
