// The checks of the file and series name editor, kept apart from its window so that they are
// tested without a display.
#pragma once

#include <cstdint>
#include <string>

// 1 when name holds one of \ / : * ? < > | or the double quote, or a character the files' code page
// cannot hold, else 0. The names travel with the recordings to other systems, so they avoid every
// character those refuse in a file name; and the saved header carries the name in that code page, so
// a name it cannot hold is refused while it is typed, not at the save after the whole download.
int32_t checkFileName(const std::string& name);

enum class SeriesCheck {
    Ok,
    CountDiffers,  // another number of "," than the row had when the editor opened
    BlankItem,     // an item empty or only blanks
};

// A new series text against the number of commas the row's series had.
SeriesCheck CheckSeriesText(const std::string& series, int32_t commaCount);
