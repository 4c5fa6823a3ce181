// Waiting while the program keeps serving events.
#pragma once

// Returns once `seconds` have passed on the monotonic clock, pumping pending events meanwhile; at
// once when the end of the program has been asked (ProgramStopping).
void WaitSeconds(double seconds);
