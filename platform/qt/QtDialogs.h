// Qt implementations of the standard dialogs and of the locale's decimal symbol.
#pragma once

#include <string>
#include <vector>

class QPrinter;

namespace platform::qt {

// Installs the Qt file, colour and printer dialogs and the Qt locale service.
// Call once a QApplication exists.
void InstallQtDialogs();

// "description|pattern|description|pattern|" as Qt name filters, one per pair: the description
// as it stands, then the patterns in brackets for Qt to read ("*.*" matches every file, ";"
// separates patterns). The dialog hides the bracketed part, so the user sees the descriptions.
std::vector<std::string> ToQtNameFilters(const std::string& filter);

// The printer the printer dialog configures; printing after a confirmed dialog goes to it.
QPrinter& SharedPrinter();

}  // namespace platform::qt
