/*
 * Constructing either double installs it as the program's dialog or locale service, and destroying
 * it removes it again. Each dialog shown takes one scripted answer, and the answer's fields are
 * copied into the dialog's state only when the answer confirms.
 */
#include "platform/testing/DialogDoubles.h"

namespace platform::testing {

ScriptedDialogs::ScriptedDialogs() { setDialogs(this); }
ScriptedDialogs::~ScriptedDialogs() { setDialogs(nullptr); }

void ScriptedDialogs::queueFile(const std::string& fullPath) { script_.push_back(Answer{false, fullPath, 0, 1}); }
void ScriptedDialogs::queueColor(uint32_t bgr) { script_.push_back(Answer{false, {}, bgr, 1}); }
void ScriptedDialogs::queuePrinter(int16_t copies, const std::string& printer) {
    script_.push_back(Answer{false, printer, 0, copies});
}
void ScriptedDialogs::queueCancel() { script_.push_back(Answer{true, {}, 0, 1}); }

// Every call records the dialog first, even when the script is empty. An empty script or a cancel
// answer returns false and leaves the state untouched.
bool ScriptedDialogs::next(DialogKind kind, CommonDialogState& state, Answer& answer) {
    shown.push_back(ShownDialog{kind, state});
    if (script_.empty()) return false;
    answer = script_.front();
    script_.pop_front();
    return !answer.cancel;
}

bool ScriptedDialogs::answerFile(DialogKind kind, CommonDialogState& state) {
    Answer a;
    if (!next(kind, state, a)) return false;
    state.fileName = a.path;
    // fileTitle is what follows the last slash: "/data/run.csv" gives "run.csv". A path with no
    // slash is its own title.
    const auto slash = a.path.find_last_of('/');
    state.fileTitle = slash == std::string::npos ? a.path : a.path.substr(slash + 1);
    return true;
}

bool ScriptedDialogs::showColor(CommonDialogState& state) {
    Answer a;
    if (!next(DialogKind::Color, state, a)) return false;
    state.color = a.color;
    return true;
}

bool ScriptedDialogs::showPrinter(CommonDialogState& state) {
    Answer a;
    if (!next(DialogKind::Printer, state, a)) return false;
    state.copies = a.copies;
    // A printer answer carries the printer's name in its path field.
    state.printerName = a.path;
    return true;
}

FixedDecimalSymbol::FixedDecimalSymbol(std::string s) : symbol(std::move(s)) { setLocale(this); }
FixedDecimalSymbol::~FixedDecimalSymbol() { setLocale(nullptr); }

}  // namespace platform::testing
