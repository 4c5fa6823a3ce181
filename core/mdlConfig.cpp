#include "core/mdlConfig.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <climits>
#include <cstring>
#include <optional>
#include <type_traits>
#include <string_view>
#include <utility>

#include "core/NumberText.h"
#include "core/clsMakeSpecialFolder.h"
#include "core/mdlFileUtil.h"
#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "core/mdlTexts.h"

const char* const kConfigFileName = "KM5568.cfg";
const char* const kDamagedConfigSuffix = ".bad";

namespace {

constexpr int kScalarKeyFirst = 139;  // PIC_BAR_SHORTCUT .. DFLT_FOLDER hold one value each

// Ranges a loaded value must lie in to be usable; a value outside counts as not converted.
using Range = std::pair<double, double>;
constexpr Range kAnyValue{-1e300, 1e300};
constexpr Range kChannelRange{1, kChannels};
constexpr Range kAverageRange{0, 99};         // readings per numeric average, minus 1
constexpr Range kTimeScaleRange{0, kTimeScaleCount - 1};
constexpr Range kDecimalsRange{0, kDigitFormatCount - 1};

std::optional<int16_t> ParseBoolean(std::string_view text) {
    // The word without the blanks around it, found by pointer: every Boolean of a load passes here.
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && *first == ' ') ++first;
    while (last != first && last[-1] == ' ') --last;
    const std::string_view word(first, static_cast<size_t>(last - first));
    const auto is = [word](std::string_view name) {
        return word.size() == name.size() &&
               std::equal(word.begin(), word.end(), name.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    if (is("true")) return kTrue;
    if (is("false")) return kFalse;
    if (const auto number = ParseNumber(text)) return *number != 0 ? kTrue : kFalse;
    return std::nullopt;
}

std::string_view BooleanText(int16_t value) { return value != 0 ? "True" : "False"; }

// A "," would shift every later value of the line and a line break would cut the file: both
// become blanks, so a caption can never damage the file.
std::string CaptionText(const std::string& caption) {
    std::string text = caption;
    for (char& c : text) {
        if (c == ',' || c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// Room for the text of one number or Boolean: a real's general text is the longest.
constexpr size_t kValueTextMax = kGeneralTextMax;

char* PutText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The value of one field of a record kind. The accessors are plain functions (the field's
// reference is a captureless lambda, made where it is used) rather than std::function: each is
// called for every value of every save and load.
template <typename R>
struct Field {
    int key;
    // A number or a Boolean is written at out, which has room for kValueTextMax bytes; the end is
    // returned. A caption has no such bound: its field has no `write` and appends to the text.
    char* (*write)(R&, char* out);
    void (*append)(R&, std::string&);
    bool (*load)(R&, std::string_view, const Range&);
    Range range = kAnyValue;  // the values a load takes
};

template <typename R, typename Ref>
Field<R> IntField(int key, Ref, Range range = kAnyValue) {
    return {key, [](R& r, char* out) { return WriteWholeNumber(out, Ref{}(r)); }, nullptr,
            [](R& r, std::string_view item, const Range& range) {
                const auto value = ParseInt32(item);
                if (!value || *value < range.first || *value > range.second) return false;
                Ref{}(r) = *value;
                return true;
            },
            range};
}

template <typename R, typename Ref>
Field<R> RealField(int key, Ref, Range range = kAnyValue) {
    return {key,
            [](R& r, char* out) {
                static_assert(std::is_same_v<std::remove_cvref_t<decltype(Ref{}(r))>, float>);
                return WriteGeneralText(out, Ref{}(r));
            },
            nullptr,
            [](R& r, std::string_view item, const Range& range) {
                const auto value = ParseSingle(item);
                if (!value || *value < range.first || *value > range.second) return false;
                Ref{}(r) = *value;
                return true;
            },
            range};
}

template <typename R, typename Ref>
Field<R> BoolField(int key, Ref) {
    return {key, [](R& r, char* out) { return PutText(out, BooleanText(Ref{}(r))); }, nullptr,
            [](R& r, std::string_view item, const Range&) {
                const auto value = ParseBoolean(item);
                if (!value) return false;
                Ref{}(r) = *value;
                return true;
            }};
}

template <typename R, typename Ref>
Field<R> TextField(int key, Ref) {
    return {key, nullptr, [](R& r, std::string& text) { text += CaptionText(Ref{}(r)); },
            [](R& r, std::string_view item, const Range&) {
                Ref{}(r) = item;
                return true;
            }};
}

// Fields of each record in their declaration order, which is also the order they are loaded in.
const auto& NumFields() {
    static const auto fields = std::to_array<Field<MoniNumSet>>({
        BoolField<MoniNumSet>(25, [](auto& r) -> auto& { return r.OnOff; }),  // NUM_ONOFF
        TextField<MoniNumSet>(57, [](auto& r) -> auto& { return r.Caption; }),  // NUM_CAPTION
        IntField<MoniNumSet>(23, [](auto& r) -> auto& { return r.Ser; }),  // NUM_SER
        IntField<MoniNumSet>(24, [](auto& r) -> auto& { return r.Ch; }, kChannelRange),  // NUM_CH
        IntField<MoniNumSet>(1, [](auto& r) -> auto& { return r.Fore; }),  // NUM_FORE
        IntField<MoniNumSet>(0, [](auto& r) -> auto& { return r.Back; }),  // NUM_BACK
        IntField<MoniNumSet>(3, [](auto& r) -> auto& { return r.CFore; }),  // NUM_C_FORE
        IntField<MoniNumSet>(2, [](auto& r) -> auto& { return r.CBack; }),  // NUM_C_BACK
        BoolField<MoniNumSet>(28, [](auto& r) -> auto& { return r.CvalOnOff; }),  // NUM_CVAL_ONOFF
        RealField<MoniNumSet>(29, [](auto& r) -> auto& { return r.CvalUp; }),  // NUM_CVAL_UP
        RealField<MoniNumSet>(30, [](auto& r) -> auto& { return r.CvalDown; }),  // NUM_CVAL_DOWN
        IntField<MoniNumSet>(60, [](auto& r) -> auto& { return r.Top; }),  // NUM_TOP
        IntField<MoniNumSet>(61, [](auto& r) -> auto& { return r.Left; }),  // NUM_LEFT
        IntField<MoniNumSet>(62, [](auto& r) -> auto& { return r.Height; }),  // NUM_HEIGHT
        IntField<MoniNumSet>(63, [](auto& r) -> auto& { return r.Width; }),  // NUM_WIDTH
        RealField<MoniNumSet>(26, [](auto& r) -> auto& { return r.Speed; }, kAverageRange),  // NUM_SPEED
        IntField<MoniNumSet>(27, [](auto& r) -> auto& { return r.Point; }, kDecimalsRange),  // NUM_POINT
    });
    return fields;
}

const auto& WaveFields() {
    static const auto fields = std::to_array<Field<MoniWaveSet>>({
        BoolField<MoniWaveSet>(33, [](auto& r) -> auto& { return r.OnOff; }),  // WAV_ONOFF
        TextField<MoniWaveSet>(58, [](auto& r) -> auto& { return r.Caption; }),  // WAV_CAPTION
        IntField<MoniWaveSet>(31, [](auto& r) -> auto& { return r.Ser; }),  // WAV_SER
        IntField<MoniWaveSet>(32, [](auto& r) -> auto& { return r.Ch; }, kChannelRange),  // WAV_CH
        RealField<MoniWaveSet>(35, [](auto& r) -> auto& { return r.Full; }),  // WAV_FULL
        IntField<MoniWaveSet>(36, [](auto& r) -> auto& { return r.Offset; }),  // WAV_OFFSET
        RealField<MoniWaveSet>(34, [](auto& r) -> auto& { return r.Speed; }, kTimeScaleRange),  // WAV_SPEED
        BoolField<MoniWaveSet>(38, [](auto& r) -> auto& { return r.CupOn; }),  // WAV_CUP_ON
        RealField<MoniWaveSet>(37, [](auto& r) -> auto& { return r.CupValue; }),  // WAV_CUP_VALUE
        IntField<MoniWaveSet>(5, [](auto& r) -> auto& { return r.Fore; }),  // WAV_FORE
        IntField<MoniWaveSet>(4, [](auto& r) -> auto& { return r.Back; }),  // WAV_BACK
        IntField<MoniWaveSet>(7, [](auto& r) -> auto& { return r.CFore; }),  // WAV_C_FORE
        IntField<MoniWaveSet>(6, [](auto& r) -> auto& { return r.CBack; }),  // WAV_C_BACK
        IntField<MoniWaveSet>(8, [](auto& r) -> auto& { return r.Gnd; }),  // WAV_GND
        IntField<MoniWaveSet>(9, [](auto& r) -> auto& { return r.Grid; }),  // WAV_GRID
        BoolField<MoniWaveSet>(39, [](auto& r) -> auto& { return r.CvalOnOff; }),  // WAV_CVAL_ONOFF
        RealField<MoniWaveSet>(40, [](auto& r) -> auto& { return r.CvalUp; }),  // WAV_CVAL_UP
        RealField<MoniWaveSet>(41, [](auto& r) -> auto& { return r.CvalDown; }),  // WAV_CVALDOWN
        IntField<MoniWaveSet>(64, [](auto& r) -> auto& { return r.Top; }),  // WAV_TOP
        IntField<MoniWaveSet>(65, [](auto& r) -> auto& { return r.Left; }),  // WAV_LEFT
        IntField<MoniWaveSet>(66, [](auto& r) -> auto& { return r.Height; }),  // WAV_HEIGHT
        IntField<MoniWaveSet>(67, [](auto& r) -> auto& { return r.Width; }),  // WAV_WIDTH
    });
    return fields;
}

const auto& XYFields() {
    static const auto fields = std::to_array<Field<MoniXYSet>>({
        BoolField<MoniXYSet>(44, [](auto& r) -> auto& { return r.OnOff; }),  // XY_ONOFF
        TextField<MoniXYSet>(59, [](auto& r) -> auto& { return r.Caption; }),  // XY_CAPTION
        IntField<MoniXYSet>(42, [](auto& r) -> auto& { return r.Ser[0]; }),  // XY_SER
        IntField<MoniXYSet>(51, [](auto& r) -> auto& { return r.Ser[1]; }),  // XY_SUB_SER
        IntField<MoniXYSet>(43, [](auto& r) -> auto& { return r.Ch[0]; }, kChannelRange),  // XY_CH
        IntField<MoniXYSet>(52, [](auto& r) -> auto& { return r.Ch[1]; }, kChannelRange),  // XY_SUB_CH
        RealField<MoniXYSet>(46, [](auto& r) -> auto& { return r.Full[0]; }),  // XY_FULL
        RealField<MoniXYSet>(53, [](auto& r) -> auto& { return r.Full[1]; }),  // XY_SUB_FULL
        IntField<MoniXYSet>(47, [](auto& r) -> auto& { return r.Offset[0]; }),  // XY_OFFSET
        IntField<MoniXYSet>(54, [](auto& r) -> auto& { return r.Offset[1]; }),  // XY_SUB_OFFSET
        RealField<MoniXYSet>(45, [](auto& r) -> auto& { return r.Speed; }),  // XY_SPEED
        IntField<MoniXYSet>(11, [](auto& r) -> auto& { return r.Fore; }),  // XY_FORE
        IntField<MoniXYSet>(10, [](auto& r) -> auto& { return r.Back; }),  // XY_BACK
        IntField<MoniXYSet>(12, [](auto& r) -> auto& { return r.Point; }),  // XY_POINT
        IntField<MoniXYSet>(14, [](auto& r) -> auto& { return r.CFore; }),  // XY_C_FORE
        IntField<MoniXYSet>(13, [](auto& r) -> auto& { return r.CBack; }),  // XY_C_BACK
        IntField<MoniXYSet>(15, [](auto& r) -> auto& { return r.CPoint; }),  // XY_C_POINT
        IntField<MoniXYSet>(16, [](auto& r) -> auto& { return r.Gnd; }),  // XY_GND
        IntField<MoniXYSet>(17, [](auto& r) -> auto& { return r.Grid; }),  // XY_GRID
        BoolField<MoniXYSet>(48, [](auto& r) -> auto& { return r.CvalOnOff; }),  // XY_CVAL_ONOFF
        RealField<MoniXYSet>(49, [](auto& r) -> auto& { return r.CvalUp[0]; }),  // XY_CVAL_UP
        RealField<MoniXYSet>(55, [](auto& r) -> auto& { return r.CvalUp[1]; }),  // XY_SUB_CVAL_UP
        RealField<MoniXYSet>(50, [](auto& r) -> auto& { return r.CvalDown[0]; }),  // XY_CVALDOWN
        RealField<MoniXYSet>(56, [](auto& r) -> auto& { return r.CvalDown[1]; }),  // XY_SUB_CVAL_DOWN
        IntField<MoniXYSet>(68, [](auto& r) -> auto& { return r.Top; }),  // XY_TOP
        IntField<MoniXYSet>(69, [](auto& r) -> auto& { return r.Left; }),  // XY_LEFT
        IntField<MoniXYSet>(70, [](auto& r) -> auto& { return r.Height; }),  // XY_HEIGHT
        IntField<MoniXYSet>(71, [](auto& r) -> auto& { return r.Width; }),  // XY_WIDTH
    });
    return fields;
}

const auto& BarFields() {
    static const auto fields = std::to_array<Field<MoniBarSet>>({
        BoolField<MoniBarSet>(77, [](auto& r) -> auto& { return r.OnOff; }),  // BAR_ONOFF
        TextField<MoniBarSet>(72, [](auto& r) -> auto& { return r.Caption; }),  // BAR_CAPTION
        RealField<MoniBarSet>(78, [](auto& r) -> auto& { return r.Speed; }),  // BAR_SPEED
        IntField<MoniBarSet>(73, [](auto& r) -> auto& { return r.Top; }),  // BAR_TOP
        IntField<MoniBarSet>(74, [](auto& r) -> auto& { return r.Left; }),  // BAR_LEFT
        IntField<MoniBarSet>(75, [](auto& r) -> auto& { return r.Height; }),  // BAR_HEIGHT
        IntField<MoniBarSet>(76, [](auto& r) -> auto& { return r.Width; }),  // BAR_WIDTH
        IntField<MoniBarSet>(81, [](auto& r) -> auto& { return r.Gnd; }),  // BAR_GND
        IntField<MoniBarSet>(82, [](auto& r) -> auto& { return r.Grid; }),  // BAR_GRID
        IntField<MoniBarSet>(79, [](auto& r) -> auto& { return r.Back; }),  // BAR_BACK
        IntField<MoniBarSet>(80, [](auto& r) -> auto& { return r.CBack; }),  // BAR_C_BACK
        IntField<MoniBarSet>(83, [](auto& r) -> auto& { return r.Ser[0]; }),  // BAR_1ST_SER
        IntField<MoniBarSet>(92, [](auto& r) -> auto& { return r.Ser[1]; }),  // BAR_2ND_SER
        IntField<MoniBarSet>(101, [](auto& r) -> auto& { return r.Ser[2]; }),  // BAR_3RD_SER
        IntField<MoniBarSet>(110, [](auto& r) -> auto& { return r.Ser[3]; }),  // BAR_4TH_SER
        IntField<MoniBarSet>(84, [](auto& r) -> auto& { return r.Ch[0]; }, kChannelRange),  // BAR_1ST_CH
        IntField<MoniBarSet>(93, [](auto& r) -> auto& { return r.Ch[1]; }, kChannelRange),  // BAR_2ND_CH
        IntField<MoniBarSet>(102, [](auto& r) -> auto& { return r.Ch[2]; }, kChannelRange),  // BAR_3RD_CH
        IntField<MoniBarSet>(111, [](auto& r) -> auto& { return r.Ch[3]; }, kChannelRange),  // BAR_4TH_CH
        RealField<MoniBarSet>(85, [](auto& r) -> auto& { return r.Full[0]; }),  // BAR_1ST_FULL
        RealField<MoniBarSet>(94, [](auto& r) -> auto& { return r.Full[1]; }),  // BAR_2ND_FULL
        RealField<MoniBarSet>(103, [](auto& r) -> auto& { return r.Full[2]; }),  // BAR_3RD_FULL
        RealField<MoniBarSet>(112, [](auto& r) -> auto& { return r.Full[3]; }),  // BAR_4TH_FULL
        IntField<MoniBarSet>(86, [](auto& r) -> auto& { return r.Offset[0]; }),  // BAR_1ST_OFFSET
        IntField<MoniBarSet>(95, [](auto& r) -> auto& { return r.Offset[1]; }),  // BAR_2ND_OFFSET
        IntField<MoniBarSet>(104, [](auto& r) -> auto& { return r.Offset[2]; }),  // BAR_3RD_OFFSET
        IntField<MoniBarSet>(113, [](auto& r) -> auto& { return r.Offset[3]; }),  // BAR_4TH_OFFSET
        BoolField<MoniBarSet>(87, [](auto& r) -> auto& { return r.CvalOnOff[0]; }),  // BAR_1ST_CVAL_ONOFF
        BoolField<MoniBarSet>(96, [](auto& r) -> auto& { return r.CvalOnOff[1]; }),  // BAR_2ND_CVAL_ONOFF
        BoolField<MoniBarSet>(105, [](auto& r) -> auto& { return r.CvalOnOff[2]; }),  // BAR_3RD_CVAL_ONOFF
        BoolField<MoniBarSet>(114, [](auto& r) -> auto& { return r.CvalOnOff[3]; }),  // BAR_4TH_CVAL_ONOFF
        IntField<MoniBarSet>(90, [](auto& r) -> auto& { return r.Fore[0]; }),  // BAR_1ST_FORE
        IntField<MoniBarSet>(99, [](auto& r) -> auto& { return r.Fore[1]; }),  // BAR_2ND_FORE
        IntField<MoniBarSet>(108, [](auto& r) -> auto& { return r.Fore[2]; }),  // BAR_3RD_FORE
        IntField<MoniBarSet>(117, [](auto& r) -> auto& { return r.Fore[3]; }),  // BAR_4TH_FORE
        IntField<MoniBarSet>(91, [](auto& r) -> auto& { return r.CFore[0]; }),  // BAR_1ST_CFORE
        IntField<MoniBarSet>(100, [](auto& r) -> auto& { return r.CFore[1]; }),  // BAR_2ND_CFORE
        IntField<MoniBarSet>(109, [](auto& r) -> auto& { return r.CFore[2]; }),  // BAR_3RD_CFORE
        IntField<MoniBarSet>(118, [](auto& r) -> auto& { return r.CFore[3]; }),  // BAR_4TH_CFORE
        RealField<MoniBarSet>(88, [](auto& r) -> auto& { return r.CvalUp[0]; }),  // BAR_1ST_CVAL_UP
        RealField<MoniBarSet>(97, [](auto& r) -> auto& { return r.CvalUp[1]; }),  // BAR_2ND_CVAL_UP
        RealField<MoniBarSet>(106, [](auto& r) -> auto& { return r.CvalUp[2]; }),  // BAR_3RD_CVAL_UP
        RealField<MoniBarSet>(115, [](auto& r) -> auto& { return r.CvalUp[3]; }),  // BAR_4TH_CVAL_UP
        RealField<MoniBarSet>(89, [](auto& r) -> auto& { return r.CvalDown[0]; }),  // BAR_1ST_CVAL_DOWN
        RealField<MoniBarSet>(98, [](auto& r) -> auto& { return r.CvalDown[1]; }),  // BAR_2ND_CVAL_DOWN
        RealField<MoniBarSet>(107, [](auto& r) -> auto& { return r.CvalDown[2]; }),  // BAR_3RD_CVAL_DOWN
        RealField<MoniBarSet>(116, [](auto& r) -> auto& { return r.CvalDown[3]; }),  // BAR_4TH_CVAL_DOWN
    });
    return fields;
}

const auto& CircleFields() {
    static const auto fields = std::to_array<Field<MoniCircleSet>>({
        BoolField<MoniCircleSet>(124, [](auto& r) -> auto& { return r.OnOff; }),  // CRL_ONOFF
        TextField<MoniCircleSet>(119, [](auto& r) -> auto& { return r.Caption; }),  // CRL_CAPTION
        IntField<MoniCircleSet>(130, [](auto& r) -> auto& { return r.Ser; }),  // CRL_SER
        IntField<MoniCircleSet>(131, [](auto& r) -> auto& { return r.Ch; }, kChannelRange),  // CRL_CH
        RealField<MoniCircleSet>(132, [](auto& r) -> auto& { return r.Full; }),  // CRL_FULL
        IntField<MoniCircleSet>(133, [](auto& r) -> auto& { return r.Offset; }),  // CRL_OFFSET
        RealField<MoniCircleSet>(125, [](auto& r) -> auto& { return r.Speed; }),  // CRL_SPEED
        IntField<MoniCircleSet>(137, [](auto& r) -> auto& { return r.Fore; }),  // CRL_FORE
        IntField<MoniCircleSet>(126, [](auto& r) -> auto& { return r.Back; }),  // CRL_BACK
        IntField<MoniCircleSet>(138, [](auto& r) -> auto& { return r.CFore; }),  // CRL_C_FORE
        IntField<MoniCircleSet>(127, [](auto& r) -> auto& { return r.CBack; }),  // CRL_C_BACK
        IntField<MoniCircleSet>(128, [](auto& r) -> auto& { return r.Gnd; }),  // CRL_GND
        IntField<MoniCircleSet>(129, [](auto& r) -> auto& { return r.Grid; }),  // CRL_GRID
        BoolField<MoniCircleSet>(134, [](auto& r) -> auto& { return r.CvalOnOff; }),  // CRL_CVAL_ONOFF
        RealField<MoniCircleSet>(135, [](auto& r) -> auto& { return r.CvalUp; }),  // CRL_CVAL_UP
        RealField<MoniCircleSet>(136, [](auto& r) -> auto& { return r.CvalDown; }),  // CRL_CVAL_DOWN
        IntField<MoniCircleSet>(120, [](auto& r) -> auto& { return r.Top; }),  // CRL_TOP
        IntField<MoniCircleSet>(121, [](auto& r) -> auto& { return r.Left; }),  // CRL_LEFT
        IntField<MoniCircleSet>(122, [](auto& r) -> auto& { return r.Height; }),  // CRL_HEIGHT
        IntField<MoniCircleSet>(123, [](auto& r) -> auto& { return r.Width; }),  // CRL_WIDTH
    });
    return fields;
}

// Which record kind and field a key of the file holds; the keys no field names stay empty.
enum class RecordKind : uint8_t { None, Num, Wave, XY, Bar, Circle };
struct KeySource {
    RecordKind kind = RecordKind::None;
    uint8_t field = 0;
};

template <typename R, size_t M>
void NoteKeys(std::array<KeySource, kCfgKeyCount>& sources, RecordKind kind,
              const std::array<Field<R>, M>& fields) {
    for (size_t f = 0; f < fields.size(); ++f) sources[fields[f].key] = {kind, static_cast<uint8_t>(f)};
}

const std::array<KeySource, kCfgKeyCount>& KeySources() {
    static const std::array<KeySource, kCfgKeyCount> sources = [] {
        std::array<KeySource, kCfgKeyCount> s{};
        NoteKeys(s, RecordKind::Num, NumFields());
        NoteKeys(s, RecordKind::Wave, WaveFields());
        NoteKeys(s, RecordKind::XY, XYFields());
        NoteKeys(s, RecordKind::Bar, BarFields());
        NoteKeys(s, RecordKind::Circle, CircleFields());
        return s;
    }();
    return sources;
}

// One key's list: the field's value of every record, comma-separated. Numbers and Booleans are
// gathered on the stack and added to the text in one piece.
template <typename R, size_t N>
void AppendValues(std::string& text, std::array<R, N>& records, const Field<R>& field) {
    if (field.write == nullptr) {
        for (size_t i = 0; i < N; ++i) {
            if (i > 0) text += ',';
            field.append(records[i], text);
        }
        return;
    }
    char list[N * (kValueTextMax + 1)];
    char* end = list;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) *end++ = ',';
        end = field.write(records[i], end);
    }
    text.append(list, static_cast<size_t>(end - list));
}

void AppendKeyValues(std::string& text, int key) {
    const KeySource source = KeySources()[key];
    switch (source.kind) {
        case RecordKind::None:
            break;
        case RecordKind::Num:
            AppendValues(text, gMoniNumSet, NumFields()[source.field]);
            break;
        case RecordKind::Wave:
            AppendValues(text, gMoniWaveSet, WaveFields()[source.field]);
            break;
        case RecordKind::XY:
            AppendValues(text, gMoniXYSet, XYFields()[source.field]);
            break;
        case RecordKind::Bar:
            AppendValues(text, gMoniBarSet, BarFields()[source.field]);
            break;
        case RecordKind::Circle:
            AppendValues(text, gMoniCircleSet, CircleFields()[source.field]);
            break;
    }
}

using KeyValues = std::array<std::string_view, kCfgKeyCount>;

template <typename R, size_t N, size_t M>
bool LoadRecords(std::array<R, N>& records, const std::array<Field<R>, M>& fields, const KeyValues& values) {
    // Each field's list is read once, an item per record, not searched from its start for every
    // record; the items are not copied.
    std::array<CsvItemReader, M> items;
    for (size_t f = 0; f < M; ++f) items[f] = CsvItemReader(values[fields[f].key]);
    for (size_t i = 0; i < N; ++i) {
        for (size_t f = 0; f < M; ++f) {
            if (!fields[f].load(records[i], items[f].Next(), fields[f].range)) return false;
        }
    }
    return true;
}

// The status-panel values name controls of the main window; a value that names none is replaced
// by the default instead of reaching the window.
int32_t WithinOr(int32_t value, int32_t lo, int32_t hi, int32_t fallback) {
    return value >= lo && value <= hi ? value : fallback;
}

bool LoadScalars(const KeyValues& values) {
    const auto shortcut = ParseBoolean(values[139]);
    if (!shortcut) return false;
    gShowShortCut = *shortcut;
    const auto statusBar = ParseBoolean(values[140]);
    if (!statusBar) return false;
    gShowStatusBar = *statusBar;
    const auto mode = ParseInt32(values[141]);
    if (!mode) return false;
    gStatusMode = WithinOr(*mode, 0, 1, 0);
    const auto mainSlot = ParseInt32(values[142]);
    if (!mainSlot) return false;
    gSelMeterNo = WithinOr(*mainSlot, 1, kMaxMeters, 1);
    const auto contents = ParseInt32(values[143]);
    if (!contents) return false;
    gStatusContents = WithinOr(*contents, 0, 3, 0);
    gDataFolder = values[144];
    if (gDataFolder.empty()) gDataFolder = AddBackslash(clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal"));
    return true;
}

bool ParseConfigText() {
    // Keys are looked up only where a line starts: a caption that holds a key name followed by a
    // blank must not take over that key's value.
    static const LineKeyIndex keys(kCfgKeyNameTexts);
    KeyValues values;
    keys.Values(gCfgText, values);
    return LoadRecords(gMoniNumSet, NumFields(), values) && LoadRecords(gMoniWaveSet, WaveFields(), values) &&
           LoadRecords(gMoniXYSet, XYFields(), values) && LoadRecords(gMoniBarSet, BarFields(), values) &&
           LoadRecords(gMoniCircleSet, CircleFields(), values) && LoadScalars(values);
}

}  // namespace

void LoadConfigFile() {
    clsMakeSpecialFolder folders;
    const bool existed = folders.ExistsCommonAppDataPath_WithZendal("Zendal");
    // Finding the folder also makes it, and its "tmp" folder, when missing.
    const std::string folder = AddBackslash(folders.GetCommonAppDataPath_WithZendal("Zendal"));
    if (existed) {
        const std::string path = folder + kConfigFileName;
        if (IsFileMissing(path)) SaveConfigFile();
        ReadTextFile(path, gCfgText);  // an unreadable file leaves the text empty: the parse fails
        if (ParseConfigText()) return;
        // The defaults replace a damaged file at exit; the file itself is kept beside them (in place
        // of an older one) so that values edited by hand can still be recovered.
        ::rename(path.c_str(), (path + kDamagedConfigSuffix).c_str());
    }
    gDataFolder = folder;
}

std::string SaveConfigFile() {
    std::string text = GetText(558) + "\r\n" + GetText(559) + "\r\n\r\nKM-5568 cfg.file\r\n";
    // Room for the usual values (a few characters each); captions and long numbers grow the text.
    size_t size = text.size() + gDataFolder.size() + 64 +
                  8 * (kMoniNumCount * NumFields().size() + kMoniWaveCount * WaveFields().size() +
                       kMoniXYCount * XYFields().size() + kMoniBarCount * BarFields().size() +
                       kMoniCircleCount * CircleFields().size());
    // The key names the load looks for, whatever the program's table of them holds.
    for (std::string_view name : kCfgKeyNameTexts) size += name.size() + 2;
    text.reserve(size);
    const auto line = [&text](int key, std::string_view value) {
        text += kCfgKeyNameTexts[key];
        text += value;
        text += "\r\n";
    };
    for (int k = 0; k < kScalarKeyFirst; ++k) {
        text += kCfgKeyNameTexts[k];
        AppendKeyValues(text, k);
        text += "\r\n";
    }
    line(139, BooleanText(gShowShortCut));
    line(140, BooleanText(gShowStatusBar));
    line(141, std::to_string(gStatusMode));
    line(142, std::to_string(gSelMeterNo));
    line(143, std::to_string(gStatusContents));
    line(144, gDataFolder);

    const std::string folder = AddBackslash(clsMakeSpecialFolder().GetCommonAppDataPath_WithZendal("Zendal"));
    WriteTextFile(folder + kConfigFileName, text);  // a failure keeps the old file; nothing to tell
    return {};
}
