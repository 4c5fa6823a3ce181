#include "settings/mdlSettingList.h"

#include <optional>
#include <string_view>

#include "core/NumberText.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"
#include "link/mdlMeterFields.h"
#include "link/mdlUSBCommand.h"

namespace {

// Characters first..first+count-1 (1-based) of a text; shorter or empty past its end.
std::string At(const std::string& s, int first, int count) {
    if (first < 1 || static_cast<size_t>(first - 1) >= s.size()) return {};
    return s.substr(static_cast<size_t>(first - 1), static_cast<size_t>(count));
}

// An item list as the window shows it: the trailing comma and the leading blanks removed.
std::string Finish(const std::string& items) {
    return TrimLeadingBlanks(TrimLastComma(items));
}

template <typename Table>
int IndexOf(const Table& table, const std::string& code, int count = -1) {
    const int n = count < 0 ? static_cast<int>(table.size()) : count;
    for (int i = 0; i < n; ++i)
        if (table[static_cast<size_t>(i)] == code) return i;
    return -1;
}

void Add(SettingsListColumns& out, const std::string& name, const std::string& value) {
    out.names += name + "\r\n";
    out.values += value + "\r\n";
}

// A row whose code matches no table entry keeps an empty value, so the columns stay in line.
template <typename Table>
std::string Looked(const Table& codes, const Table& texts, const std::string& code, int count = -1) {
    const int i = IndexOf(codes, code, count);
    return i < 0 ? std::string() : TrimLeadingBlanks(texts[static_cast<size_t>(i)]);
}

// One trigger level item: " +10 %,", " -25 %,", " +10.5 %,", " -10.5 %,", "  ---,".
// Throws nothing; nullopt when the field's digits are no number (the list ends there).
std::optional<std::string> LevelItem(const std::string& field) {
    if (field.empty()) return std::string();
    const std::string digits = field.substr(1);
    switch (field[0]) {
        case 'N': return std::string("  ---,");
        case '+':
        case '-': {
            const std::optional<int32_t> v = ParseInt32(field);
            if (!v) return std::nullopt;
            return (field[0] == '+' ? " +" : " ") + std::to_string(*v) + " %,";
        }
        case 'P':
        case 'M': {
            const std::optional<double> tenths = ParseNumber(digits);
            if (!tenths) return std::nullopt;
            const double v = *tenths / 10.0;
            return field[0] == 'P' ? " " + FormatNumber(v, "+#0.0") + " %," : " -" + FormatNumber(v, "#0.0") + " %,";
        }
        default: return std::string();
    }
}

}  // namespace

bool AddSettingsStringRows(const std::string& r, int32_t meterType, SettingsListColumns& out) {
    const bool family01 = meterType == 0 || meterType == 1;
    Add(out, GetText(213), At(r, 1, 1));

    std::string items;
    for (int c = 1; c <= 4; ++c) {
        const std::string code = At(r, 2 * c, 2);
        if (family01) {
            if (code == "05") items += " 5000 ue,";
            else if (code == "10") items += "10000 ue,";
            else if (code == "20") items += "20000 ue,";
        } else {
            const int i = IndexOf(gRangeCode, code);
            if (i >= 0) {
                const bool at05 = At(r, 49 + c, 1) == gExcitCode[1];
                items += " " +
                         TrimLeadingBlanks(at05 ? gRangeText05[static_cast<size_t>(i)]
                                                : gRangeText[static_cast<size_t>(i)]) +
                         ",";
            }
        }
    }
    Add(out, GetText(214), Finish(items));

    items.clear();
    if (family01) {
        items = "2.0V, 2.0V, 2.0V, 2.0V";
    } else {
        for (int c = 1; c <= 4; ++c) {
            const int i = IndexOf(gExcitCode, At(r, 49 + c, 1));
            if (i >= 0) items += " " + gExcitText[static_cast<size_t>(i)] + ",";
        }
    }
    Add(out, GetText(751), Finish(items));

    items.clear();
    for (int c = 1; c <= 4; ++c) {
        const std::string code = At(r, 8 + 2 * c, 2);
        if (family01) {
            if (code == "03") items += " 30 Hz,";
            else if (code == "10") items += " 100 Hz,";
            else if (code == "30") items += " 300 Hz,";
            else if (code == "PS") items += " PASS,";
        } else {
            const int i = IndexOf(gFilterCode, code);
            if (i >= 0) items += " " + TrimLeadingBlanks(gFilterText[static_cast<size_t>(i)]) + ",";
        }
    }
    Add(out, GetText(215), Finish(items));

    Add(out, GetText(652), Looked(gTrigModeCode, gTrigModeText, At(r, 18, 1)));

    items.clear();
    for (int c = 1; c <= 4; ++c) {
        if (At(r, 19 + 4 * c, 1) == "N") {
            items += " OFF,";
        } else {
            const int i = IndexOf(gSlopeCode, At(r, 18 + c, 1));
            if (i >= 0) items += " " + gSlopeText[static_cast<size_t>(i)] + ",";
        }
    }
    Add(out, GetText(219), Finish(items));

    items.clear();
    bool levelsRead = true;
    for (int c = 1; c <= 4 && levelsRead; ++c) {
        const std::optional<std::string> item = LevelItem(At(r, 19 + 4 * c, 4));
        if (item) items += *item;
        else levelsRead = false;
    }
    if (!levelsRead) {
        // A level that is no number ends the list; what was built so far is shown.
        out.names += GetText(220) + "\r\n";
        return false;
    }
    Add(out, GetText(220), Finish(items));

    Add(out, GetText(221), Looked(gSamplingCode, gSamplingText, At(r, 39, 4)));
    Add(out, GetText(222), Looked(gDataSizeCode, gDataSizeText, At(r, 46, 4)));
    Add(out, GetText(223), Looked(gPreAreaCode, gPreAreaText, At(r, 43, 3), 11));
    return true;
}

namespace {

// The list as the instrument's answers give it; `asking` false lists every row read from the
// instrument as its error, asking nothing.
SettingsListColumns ListRows(int32_t s, LinkRun& run, bool asking) {
    SettingsListColumns out;
    const int16_t t = GetMeterTypeBySerial(s);
    out.names = GetText(749) + "\r\n";
    out.values = (t >= 0 && t < kMeterTypeCount ? gMeterTypeName[static_cast<size_t>(t)] : std::string()) + "\r\n";
    Add(out, GetText(210), FormatNumber(s, "0000000"));

    // The five reads are one run: once the instrument is lost (or its link found out of step) the
    // reads left are not sent, their rows say so, and the failure shown is the run's one message.
    auto ask = [&](int32_t code) {
        if (asking && (run.outOfStep() || InstrumentLostInRun(s, code))) asking = false;
        return code;
    };
    auto read = [&](auto send) { return asking ? ask(send()) : kNotConnected; };

    if (read([&] { return SendLST(s, 0); }) != 0) {
        Add(out, "USB ERROR (MEASURE SETTING)", "");
    } else if (!AddSettingsStringRows(gRecvText, t, out)) {
        return out;
    }

    if (read([&] { return SendLST(s, 1); }) != 0) {
        Add(out, "USB ERROR (UNIT SETTING)", "");
    } else {
        std::string items;
        for (int i = 1; i <= 4; ++i) {
            std::string item = GetCsvItem(gRecvText, i);
            const size_t lf = item.find('\n');
            if (lf != std::string::npos) item.erase(lf == 0 ? 0 : lf - 1);
            if (item.empty()) continue;
            if (IndexOf(gUnitName, item) >= 0) items += " " + item + ",";
        }
        Add(out, GetText(224), Finish(items));
    }

    if (read([&] { return SendLST(s, 2); }) != 0) {
        Add(out, "USB ERROR (COEFF SETTING)", "");
    } else {
        // The items are taken off the front of the reply itself, which keeps only the last item
        // and the buffer's tail afterwards.
        std::string items;
        for (int i = 1; i <= 4; ++i) {
            const size_t comma = gRecvText.find(',');
            if (comma != std::string::npos && comma >= 1) {
                items += " " + gRecvText.substr(0, comma) + ",";
                gRecvText = CutLeft(gRecvText, static_cast<int32_t>(comma + 1));
                continue;
            }
            // The last item ends before the NUL and LF that close the reply line.
            const size_t blank = gRecvText.find(' ');
            std::string last = blank == std::string::npos ? gRecvText : gRecvText.substr(0, blank);
            last = CutRight(last, 2);
            items += " " + last + ",";
            break;
        }
        Add(out, GetText(225), Finish(items));
    }

    int32_t state = 0;
    // The status request keeps any reply line; an instrument error is no status to show.
    if (read([&] { return SendSTA(GetDeviceIndex(s)); }) != 0 || gRecvText.starts_with("ERR")) {
        Add(out, "USB ERROR (STATUS)", "");
    } else {
        int32_t code = 0;
        if (ParseFieldNumber(ReplyField(1, 2), code)) state = code;
        Add(out, GetText(226), "20" + std::string(ReplyField(4, 17)));
        int32_t ms = -1;
        ParseFieldNumber(ReplyField(22, 2), ms);
        Add(out, GetText(227), ms == 0 ? GetText(228) : ms == 1 ? GetText(229) : std::string());
        std::string items;
        for (int c = 1; c <= 4; ++c) {
            const std::string_view flag = ReplyField(24 + c, 1);
            if (flag == "0") items += " ON,";
            else if (flag == "1") items += " OFF,";
        }
        Add(out, GetText(230), Finish(items));
        Add(out, GetText(231), std::string(ReplyField(38, 4)));
        Add(out, GetText(232), std::string(ReplyField(43, 4)));
    }

    const int32_t c = read([&] { return SendFLN(s); });
    std::string files;
    if (c == 0) files = std::string(ReplyField(1, 3)) + "/" + std::string(ReplyField(5, 3));
    else if (c == 50) files = GetText(234);
    else files = "USB ERROR (FILE)";
    Add(out, GetText(233), files);

    out.names += GetText(659);
    out.values += GetMeterErrorText(state);
    return out;
}

}  // namespace

SettingsListColumns BuildSettingsList(int32_t s) {
    LinkRun run;
    const SettingsListColumns out = ListRows(s, run, true);
    // Rows built from answers in doubt are not the instrument's: each says the error instead.
    if (!run.finish()) return ListRows(s, run, false);
    return out;
}
