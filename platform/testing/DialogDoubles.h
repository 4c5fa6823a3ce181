// Scripted doubles of the standard dialogs and of the locale's decimal symbol.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace platform::testing {

enum class DialogKind { Open, Save, Color, Printer };

// One dialog the program showed, with the shared state as the dialog saw it when it opened.
struct ShownDialog {
    DialogKind kind;
    CommonDialogState state;
};

// Answers the dialogs from a script, in order. A dialog with nothing scripted for it is cancelled,
// so a loop that keeps asking ends when the script does.
class ScriptedDialogs : public CommonDialogService {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    void queueFile(const std::string& fullPath);  // confirms the next file dialog with this file
    void queueColor(uint32_t bgr);                // confirms the next colour dialog with this colour
    void queuePrinter(int16_t copies, const std::string& printer = "Printer");
    void queueCancel();                           // cancels the next dialog of any kind

    bool showOpen(CommonDialogState& state) override { return answerFile(DialogKind::Open, state); }
    bool showSave(CommonDialogState& state) override { return answerFile(DialogKind::Save, state); }
    bool showColor(CommonDialogState& state) override;
    bool showPrinter(CommonDialogState& state) override;

    std::vector<ShownDialog> shown;

private:
    struct Answer {
        bool cancel = false;
        std::string path;
        uint32_t color = 0;
        int16_t copies = 1;
    };
    bool next(DialogKind kind, CommonDialogState& state, Answer& answer);
    bool answerFile(DialogKind kind, CommonDialogState& state);
    std::deque<Answer> script_;
};

// The decimal symbol as the test sets it.
class FixedDecimalSymbol : public LocaleService {
public:
    explicit FixedDecimalSymbol(std::string symbol = ".");
    ~FixedDecimalSymbol() override;
    std::string decimalSymbol() override { return symbol; }
    std::string symbol;
};

}  // namespace platform::testing
