// The standard dialogs (file open/save, colour, printer) and the locale's decimal symbol.
//
// The file, colour and printer dialogs share one state, as one common-dialog control would: the
// last colour chosen is where the next colour dialog opens, the last file name and the flags stay
// until the next caller replaces them. The dialogs work before and without the main window.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Flags of the file dialogs as callers pass them.
constexpr int32_t kFileOverwritePrompt = 2;  // a save dialog asks before replacing an existing file
constexpr int32_t kFileHideReadOnly = 4;     // no read-only check box
// Flags of the colour dialog.
constexpr int32_t kColorStartFromCurrent = 1;
constexpr int32_t kColorNoCustomPart = 4;

struct CommonDialogState {
    // File dialogs. fileName is the name the dialog starts on and, after a confirmed dialog, the
    // chosen full path; fileTitle the chosen name without its folder.
    std::string initDir;
    std::string fileName;
    std::string fileTitle;
    std::string title;
    std::string filter;  // "description|pattern|description|pattern|..." (a trailing "|" is allowed)
    int32_t filterIndex = 1;
    int32_t flags = 0;
    // Colour dialog: the colour it opens on and, after a confirmed dialog, the chosen one (0x00BBGGRR).
    uint32_t color = 0;
    // Printer dialog: copies and printer chosen by the last confirmed dialog.
    int16_t copies = 1;
    std::string printerName;
};

// The one state every dialog reads and writes.
CommonDialogState& commonDialogState();

class CommonDialogService {
public:
    virtual ~CommonDialogService() = default;
    // Each returns true when the user confirmed (and then updates the state), false on cancel or
    // failure (the state is left as it was).
    virtual bool showOpen(CommonDialogState& state) = 0;
    virtual bool showSave(CommonDialogState& state) = 0;
    virtual bool showColor(CommonDialogState& state) = 0;
    virtual bool showPrinter(CommonDialogState& state) = 0;
};

// The installed dialogs. Before anything is installed every dialog answers as cancelled.
CommonDialogService& dialogs();
void setDialogs(CommonDialogService* service);  // nullptr restores the default

// The decimal symbol of the user's locale, as numbers are written for the user.
class LocaleService {
public:
    virtual ~LocaleService() = default;
    // Empty when the locale cannot be read.
    virtual std::string decimalSymbol() = 0;
};

// The installed locale service. The default reads LC_NUMERIC of the user's environment.
LocaleService& locale();
void setLocale(LocaleService* service);  // nullptr restores the default

// The user's numeric locale read from the environment (LC_ALL, LC_NUMERIC, LANG) without changing
// the process locale; empty when that locale is not available.
std::string SystemDecimalSymbol();

}  // namespace platform
