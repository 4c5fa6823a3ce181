/*
 * Checks at start-up whether the platform locale's decimal symbol is ".". SetLanguage chooses the
 * warning text; it must be called with 0 or 1 before Check, or the warning shown is empty. Check
 * reads the symbol through isPointDecimal and getDecimalSymbol.
 */
#include "core/clsDPointCheck.h"

#include <unistd.h>

#include "core/mdlGlobal.h"
#include "platform/Dialogs.h"
#include "platform/Services.h"

namespace {

const char* const kWarningJapanese =
    "\"コントロールパネル\"の\"地域と言語のオプション\"から数値の小数点記号を\".\"(ポイント)に変更してください。"
    "\n"
    "変更後，ソフトウェアを再起動してください。";
const char* const kWarningEnglish =
    "From the \"Regional Settings Properties\" in the \"Control Panel\", change the decimal symbol of number to "
    "point \".\".   \n"
    "Thereafter, restart the software.";

}  // namespace

std::string ExecutableName() {
    char buffer[4096];
    // readlink writes no terminating zero, so only the first n bytes are taken.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    std::string name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    // The dot must come after the first character: "/opt/km.bin" gives "km", but ".hidden" stays
    // whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

void clsDPointCheck::SetLanguage(int16_t nJPorEN) {
    if (nJPorEN == 0) warningText = kWarningJapanese;
    if (nJPorEN == 1) warningText = kWarningEnglish;
}

void clsDPointCheck::Check(int16_t& result) {
    // The result is inverted: kFalse means all is well.
    if (isPointDecimal()) {
        result = kFalse;
        return;
    }
    result = kTrue;
    platform::MsgBox(warningText, ExecutableName(), platform::MsgIcon::Exclamation, platform::MsgButtons::Ok);
}

bool clsDPointCheck::isPointDecimal() { return getDecimalSymbol() == "."; }

std::string clsDPointCheck::getDecimalSymbol() { return platform::locale().decimalSymbol(); }
