/*
 * Runs the program's colour, printer and file dialogs through one shared platform dialog state,
 * draws a percentage bar on a picture, and picks a time pattern for a sampling rate. The state's
 * colour, file name and flags stay from one dialog to the next. ShowFileDialog also updates
 * gDataFolder, so the next file dialog starts in the folder chosen last.
 */
#include "core/mdlDialogs.h"

#include <cctype>
#include <cmath>

#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "platform/Dialogs.h"

namespace {

// True only when ext has exactly three characters and they match the path's last three, ignoring
// case. For example, "dat" matches "RUN.DAT".
bool EndsWithNoCase(const std::string& path, const std::string& ext) {
    // The last three characters are compared, whatever the length of ext.
    if (path.size() < 3) return false;
    const std::string tail = path.substr(path.size() - 3);
    if (tail.size() != ext.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ext[i])))
            return false;
    return true;
}

}  // namespace

int32_t SelectColor() {
    platform::CommonDialogState& state = platform::commonDialogState();
    state.flags = platform::kColorStartFromCurrent | platform::kColorNoCustomPart;
    if (!platform::dialogs().showColor(state)) return -1;
    // Only the low 24 colour bits are kept, so a valid choice is never negative and never collides
    // with -1.
    return static_cast<int32_t>(state.color & 0xFFFFFFu);
}

int16_t ShowPrinterDialog(int16_t& copies) {
    platform::CommonDialogState& state = platform::commonDialogState();
    if (!platform::dialogs().showPrinter(state)) return kFalse;
    copies = state.copies;
    return kTrue;
}

std::string ShowFileDialog(int32_t mode, int32_t flags, const std::string& ext, const std::string& title,
                           const std::string& filter, std::string& fileTitle) {
    platform::CommonDialogState& state = platform::commonDialogState();
    if (!gDataFolder.empty()) state.initDir = gDataFolder;
    state.fileName.clear();
    state.flags = flags;
    state.title = title;
    state.filter = filter;
    state.filterIndex = 1;

    // Any mode other than 0 shows the save dialog.
    if (mode == 0) {
        for (;;) {
            if (!platform::dialogs().showOpen(state)) return {};
            const std::string path = state.fileName;
            fileTitle = state.fileTitle;
            // fileTitle and gDataFolder are updated even for a name that is then refused.
            gDataFolder = GetFolderOfPath(path, fileTitle);
            if (EndsWithNoCase(path, ext)) return path;
            // Shown again on the name just chosen.
        }
    }
    if (!platform::dialogs().showSave(state)) return {};
    const std::string path = state.fileName;
    gDataFolder = GetFolderOfPath(path, state.fileTitle);
    fileTitle = state.fileTitle;
    return path;
}

void DrawProgressBar(platform::Picture& picture, float fraction, int16_t final) {
    constexpr uint32_t kBar = 0x800000;  // dark blue
    constexpr uint32_t kWhite = 0xFFFFFF;
    picture.setForeColor(kBar);
    picture.setBackColor(kWhite);
    picture.cls();

    // Rounds to the nearest whole percent. Not final, 0.996 gives 100.1, which floors to 100 and
    // shows as 99; 0.004 gives 0.9, which floors to 0 and shows as 1.
    int p = static_cast<int>(std::floor(fraction * 100.0f + 0.5f));
    if (final == 0) {
        // An unfinished operation never shows 0 % or 100 %.
        if (p == 100) p = 99;
        if (p == 0) p = 1;
    }
    const std::string text = std::to_string(p) + "%";
    const int w = picture.textWidth(text);
    const int h = picture.textHeight(text);
    // Centres the text: a width of 200 and a text width of 30 give x = 85.
    const int x = static_cast<int>(std::nearbyint(picture.width() / 2.0 - w / 2.0));
    const int y = static_cast<int>(std::nearbyint(picture.height() / 2.0 - h / 2.0));

    picture.setDrawMode(platform::DrawMode::Copy);
    // The text's box is cleared to white first, so the not-xor pass below turns it white only
    // where the bar reaches.
    picture.box(x, y, x + w - 1, y + h - 1, picture.backColor(), true);
    picture.setCurrentXY(x, y);
    picture.print(text);

    // Not-xor of dark blue over white gives dark blue, over the dark-blue text white.
    picture.setDrawMode(platform::DrawMode::NotXor);
    if (fraction > 0) {
        // The bar covers width x fraction pixels from the left edge, none when that rounds to 0.
        const int barRight = static_cast<int>(std::nearbyint(picture.width() * static_cast<double>(fraction))) - 1;
        if (barRight >= 0) picture.box(0, 0, barRight, picture.height() - 1, picture.foreColor(), true);
    } else {
        // Not-xor with white leaves every pixel as it was, so with no progress only the text
        // shows.
        picture.box(0, 0, picture.width() - 1, picture.height() - 1, picture.backColor(), true);
    }
    // Copy is restored so that later drawing on the picture is not inverted.
    picture.setDrawMode(platform::DrawMode::Copy);
    picture.refresh();
}

std::string GetTimeFormat(int32_t rate) {
    // Each rate gets as many decimals as its sample interval needs: 20 per second gives 0.05 s,
    // two decimals; 20000 gives 0.00005 s, five decimals.
    switch (rate) {
        case 10: return "0.0";
        case 20: case 50: case 100: return "0.00";
        case 200: case 500: case 1000: return "0.000";
        case 2000: case 5000: case 10000: return "0.0000";
        case 20000: return "0.00000";
        default: return "";
    }
}
