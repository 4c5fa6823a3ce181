// Model and version-up detection with the commands LST1, LST2 and MET. They use the exchange of
// the command layer (busy flag, one packet out, one reply line in) but show no box and return
// their own results.
#pragma once

#include <cstdint>

#include "core/mdlGlobal.h"

// The model code 0..3 of the instrument at a library device index (0 KM-5534, 1 KM-5534a,
// 2 KM-5568, 3 KM-5568a), or -1 when it cannot be identified. Its units (LST1) and coefficients
// (LST2) must each be four items; an instrument that does not know MET ("ERR") is model 0.
int32_t GetMeterType(int32_t devIndex);

// True when the instrument at meter.DevIndex answers LST1 with an "ERR" reply, the sign of its
// program version-up mode. A failed exchange is False.
bool IsVersionUpMode(const MeterInfo& meter);

// Asks library device 1 for MET: True with code 0 (an "ERR" reply) or 2 (any other reply line);
// False, code untouched, when no reply line came.
bool ProbeMeterType(int32_t& code);
