// Both ends of every block of the monitor chooser's 56 positions, with the record each names:
// 0..31 numeric, 32..39 wave, 40..43 X-Y, 44..47 bar, 48..55 circle.
#pragma once

#include "mainwin/mdlMainCommands.h"

namespace mainwintest {

struct ChooserPosition {
    int position;  // in gMoniSelect
    MonitorKind kind;
    int index;
};

inline constexpr ChooserPosition kChooserBlockEnds[] = {
    {0, MonitorKind::Numeric, 0}, {31, MonitorKind::Numeric, 31}, {32, MonitorKind::Wave, 0},
    {39, MonitorKind::Wave, 7},   {40, MonitorKind::XY, 0},       {43, MonitorKind::XY, 3},
    {44, MonitorKind::Bar, 0},    {47, MonitorKind::Bar, 3},      {48, MonitorKind::Circle, 0},
    {55, MonitorKind::Circle, 7},
};

}  // namespace mainwintest
