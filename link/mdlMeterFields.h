// Fields of the last status (STA) and card (FLN) reply held in gRecvText. Positions are 1-based
// within the reply line. The accessors never talk to an instrument: a caller runs SendSTA or
// SendFLN first; after a failed request they return the fields of the previous reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/NumberText.h"  // ParseFieldNumber, the rule for a number in a reply


// Characters `first`..`first + count - 1` (1-based) of gRecvText; shorter when the reply is.
std::string_view ReplyField(int first, int count);

// STA characters 30-36; 9999999 when they are not a number.
int32_t GetSerialNumber();
// STA characters 13-20 ("hh:nn:ss"); empty when not two-digit numbers joined by ":".
std::string GetMeterTime();
// STA characters 4-11 ("yy/mm/dd"); empty when not two-digit numbers joined by "/".
std::string GetMeterDate();
// STA characters 22-23: 1 for slave; 0 for master and for anything else.
int16_t GetMasterSlave();
// STA character 24 + ch (ch 1..4): 1 balance OFF; 0 for ON and for anything else.
int16_t GetBalanceFlag(int ch);
// The card text of the status box from the FLN reply and the code SendFLN returned:
// code 0: characters 1-3 & "/" & characters 5-7 (text 336 "Error" when they are not numbers);
// code 50: text 335 "Un-insert"; code 100: text 336 "Error"; any other code: empty.
std::string GetCardText(int32_t code);
