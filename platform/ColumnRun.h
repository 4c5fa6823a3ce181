// A run of pixels down one column of a raster picture, for setting a picture's changed pixels
// alone: rows top..bottom (both included) of column x, all of one pixel value (as the picture
// stores it).
#pragma once

#include <cstdint>

namespace platform {

struct ColumnRun {
    int x = 0, top = 0, bottom = -1;
    uint32_t value = 0;
    bool operator==(const ColumnRun&) const = default;
};

}  // namespace platform
