/*
 * Connects the program's common dialogs and its locale query to Qt. The open, save, colour and
 * print dialogs each run modally over the active window, fill the CommonDialogState in place, and
 * return false when the user cancels. Filter strings of alternating "description|patterns" parts
 * become Qt name filters. The print dialog edits the one printer that SharedPrinter() returns.
 * InstallQtDialogs() registers one static instance of each service.
 */
#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/Dialogs.h"
#include "platform/qt/QtServices.h"

namespace platform::qt {
namespace {

// Splits at every '|' and keeps empty parts, except that a single trailing empty part is dropped.
// For example, "Text|*.txt|" gives {"Text", "*.txt"}, and an empty string gives no parts at all.
std::vector<std::string> SplitBar(const std::string& s) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto bar = s.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(s.substr(start));
            break;
        }
        parts.push_back(s.substr(start, bar - start));
        start = bar + 1;
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();  // the trailing "|"
    return parts;
}

// When no window of the application is active this is null, and the dialog then opens without a
// parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

class QtDialogs : public CommonDialogService {
public:
    bool showOpen(CommonDialogState& state) override { return showFile(state, false); }
    bool showSave(CommonDialogState& state) override { return showFile(state, true); }

    bool showColor(CommonDialogState& state) override {
        const QColor start = ToQColor(state.color);
        QColorDialog dialog(start, DialogParent());
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        const QColor c = dialog.selectedColor();
        // An invalid colour from an accepted dialog is treated like a cancel, and state.color is
        // left unchanged.
        if (!c.isValid()) return false;
        state.color = ToBgr(c);
        return true;
    }

    bool showPrinter(CommonDialogState& state) override {
        QPrintDialog dialog(&SharedPrinter(), DialogParent());
        if (dialog.exec() != QDialog::Accepted) return false;
        // The copy count is narrowed to the state's 16-bit field.
        state.copies = static_cast<int16_t>(SharedPrinter().copyCount());
        state.printerName = SharedPrinter().printerName().toStdString();
        return true;
    }

private:
    static bool showFile(CommonDialogState& state, bool save) {
        QFileDialog dialog(DialogParent(), QString::fromStdString(state.title));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Only a caller that asks for it gets the overwrite question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, (state.flags & kFileOverwritePrompt) == 0);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        QStringList filters;
        for (const std::string& f : ToQtNameFilters(state.filter)) filters << QString::fromStdString(f);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // filterIndex is 1-based and is clamped into range. With 2 filters, an index of 0
            // selects the first and an index of 5 selects the second.
            const int index = std::clamp(static_cast<int>(state.filterIndex), 1, static_cast<int>(filters.size()));
            dialog.selectNameFilter(filters[index - 1]);
        }
        if (!state.initDir.empty()) dialog.setDirectory(QString::fromStdString(state.initDir));
        if (!state.fileName.empty()) dialog.selectFile(QString::fromStdString(state.fileName));
        if (dialog.exec() != QDialog::Accepted) return false;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return false;
        state.fileName = chosen.first().toStdString();
        state.fileTitle = QFileInfo(chosen.first()).fileName().toStdString();
        // indexOf gives -1 when the chosen filter is not in the list, so the stored index becomes
        // 0. With no filters it is always 0.
        state.filterIndex = static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter()) + 1);
        return true;
    }
};

class QtLocale : public LocaleService {
public:
    std::string decimalSymbol() override { return QLocale::system().decimalPoint().toStdString(); }
};

}  // namespace

std::vector<std::string> ToQtNameFilters(const std::string& filter) {
    const std::vector<std::string> parts = SplitBar(filter);
    std::vector<std::string> out;
    // Walks the parts in (description, patterns) pairs. A final description with no patterns after
    // it is dropped. For example, "Text|*.txt;;*.log" yields "Text (*.txt *.log)", because the
    // empty pattern between the semicolons is skipped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        std::string::size_type start = 0;
        for (;;) {
            const auto semi = parts[i + 1].find(';', start);
            std::string p = parts[i + 1].substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            // "*.*" means every file, also those without a dot in their name.
            if (p == "*.*") p = "*";
            if (!p.empty()) patterns += (patterns.empty() ? "" : " ") + p;
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        out.push_back(parts[i] + " (" + patterns + ")");
    }
    return out;
}

QPrinter& SharedPrinter() {
    // Created on the first call with high resolution. Every later call returns the same object, so
    // settings chosen in the print dialog persist.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

// The services are function-local statics, so calling this again registers the same two objects.
void InstallQtDialogs() {
    static QtDialogs dialogs;
    static QtLocale locale;
    setDialogs(&dialogs);
    setLocale(&locale);
}

}  // namespace platform::qt
