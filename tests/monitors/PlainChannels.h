// Channel settings under which a monitor shows each reading as sent: range 4, excitation 2 and a
// coefficient of 1 on every channel of every slot.
#pragma once

#include "core/mdlGlobal.h"

namespace montest {

inline void SetPlainChannels() {
    for (int slot = 1; slot <= kMaxMeters; ++slot) {
        for (int ch = 1; ch <= kChannels; ++ch) {
            gMeters[slot].Range[ch] = 4;
            gMeters[slot].Excitation[ch] = 2;
            gMeters[slot].Coeff[ch] = 1.0f;
        }
    }
}

}  // namespace montest
