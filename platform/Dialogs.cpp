/*
 * Installs the default dialog and locale services, which callers reach through dialogs() and
 * locale(); the setters swap in others, and nullptr brings the defaults back. Every dialog shares
 * one function-local static state.
 */
#include "platform/Dialogs.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {
namespace {

// Answers every dialog as cancelled and leaves the state untouched, so callers work before any
// real dialogs are installed.
class CancellingDialogs : public CommonDialogService {
public:
    bool showOpen(CommonDialogState&) override { return false; }
    bool showSave(CommonDialogState&) override { return false; }
    bool showColor(CommonDialogState&) override { return false; }
    bool showPrinter(CommonDialogState&) override { return false; }
};

class EnvironmentLocale : public LocaleService {
public:
    std::string decimalSymbol() override { return SystemDecimalSymbol(); }
};

CancellingDialogs gCancellingDialogs;
EnvironmentLocale gEnvironmentLocale;
CommonDialogService* gDialogs = &gCancellingDialogs;
LocaleService* gLocale = &gEnvironmentLocale;

}  // namespace

CommonDialogState& commonDialogState() {
    static CommonDialogState state;
    return state;
}

CommonDialogService& dialogs() { return *gDialogs; }
void setDialogs(CommonDialogService* service) { gDialogs = service ? service : &gCancellingDialogs; }

LocaleService& locale() { return *gLocale; }
void setLocale(LocaleService* service) { gLocale = service ? service : &gEnvironmentLocale; }

std::string SystemDecimalSymbol() {
    // A locale object of its own, so the process keeps the "C" locale its file formats rely on.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    // A locale the environment names but the system lacks gives the empty symbol.
    if (loc == static_cast<locale_t>(nullptr)) return {};
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // Copied before freelocale, because the radix text belongs to loc.
    std::string symbol = radix ? radix : "";
    freelocale(loc);
    return symbol;
}

}  // namespace platform
