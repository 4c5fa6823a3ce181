// The user's input given during the program's background exchanges (the status poll, the monitor
// cycle): refused there and then, kept in the user's stream of actions (platform/ActionStream) and
// carried out after the exchange, in order, as input the program gives itself.
#pragma once

#include <QEvent>

class QObject;
class QWidget;

namespace platform {

// Clicks on `control` (a window's Cancel or close command, an instrument command button) kept
// during a background exchange do not wait behind the commands given before them: closing the
// window drops its waiting command, another command takes its place behind it.
void LetPassWaitingCommands(QWidget* control);

// True when `widget` or a widget holding it in its window was let pass waiting commands.
bool PassesWaitingCommands(const QWidget* widget);

namespace keptinput {

// What is kept, in order, besides the user's input proper: the pointer's moves, so that a drag is
// carried out as it was given (press, moves, release), not with its moves first.
bool IsPointerMove(QEvent::Type type);

// Keeps `event`, given to `receiver` during a background exchange, in the user's stream and refuses
// it now.
bool Keep(QObject* receiver, QEvent* event);

// Follows which windows a modal window blocks (`type`: the toolkit's news of it to `watched`), so
// that a click given on one during a background exchange is kept too.
void NoteBlocking(QObject* watched, QEvent::Type type);

// Asks the event loop to carry out the input of the stream that may come now, once.
void PostDelivery();

// Has the stream wake the event loop for the input behind an item it carries out, and the clicks on
// windows a modal window blocks kept (on X).
void WakeForStream();

}  // namespace keptinput

}  // namespace platform
