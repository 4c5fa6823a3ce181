// Waiting while the program keeps serving events.
#pragma once

// Returns once `seconds` have passed on the monotonic clock, pumping pending events meanwhile.
void WaitSeconds(double seconds);
