// The user's actions, one stream in the order given, with one owner: the input kept while the
// program's background work exchanged with an instrument (platform/qt) and the instrument commands
// that wait for their turn (core/mdlMain). Nothing else decides what of them comes first.
//
// - Input is carried out in the order given, as soon as no exchange is going.
// - A command waits for its turn: it runs only when the caller says commands may run (the
//   top-level main loop, once the background work has returned), and the input given after it
//   waits behind it. A command given while input of the stream is carried out takes that input's
//   place, before what was given after it.
// - Input that closes or cancels (a close request, Escape, a click on a window's Cancel) does not
//   wait behind the commands given before it: a window closed meanwhile drops its command, as the
//   user meant by closing it.
// - Once the end of the program is asked, everything in the stream is dropped and nothing more is
//   taken: no window opens after the program has ended.
//
// Pure logic, UI thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Puts input kept during a background exchange in the stream, behind everything given before it.
// `passesWaitingCommands`: input that closes or cancels (see above). `givenAt`: when the user gave
// it on the window system's clock (0: not known); input handed over later than input given after
// it (a window manager's close request) takes its place by that time.
void StreamKeptInput(std::function<void()> carryOut, bool passesWaitingCommands, uint32_t givenAt = 0);

// Puts a command that waits for its turn in the stream (see above for its place).
void StreamWaitingCommand(std::function<void()> command);

// True while a command waits in the stream.
bool CommandsWaitInStream();

// True while input waits in the stream.
bool InputWaitsInStream();

// True while input of the stream is being carried out (a command given now waits its turn).
bool StreamCarryingInput();

// Carries out the stream in order (see above); commands run only when `commandsMayRun`. Returns
// when nothing more may be carried out now, or once the end is asked.
void CarryOutStream(bool commandsMayRun);

// Called when input waits behind an item about to be carried out: an item that opens a modal
// window leaves the input given after it to that window's own event loop, which is woken by this.
void SetStreamWake(std::function<void()> wake);

// The end of the program was asked: the stream is emptied and takes nothing more.
void EndStream();
bool StreamEnded();

// For tests: an empty stream that takes input again.
void ResetStream();

}  // namespace platform
