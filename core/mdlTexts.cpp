/*
 * Maps ids and code numbers to user-visible texts. Find binary-searches the compiled string table
 * for an exact id, and GetText adds gLangOffset before that search. The three error-text functions
 * and GetDialogText first turn a caller's code into a table id through a small {code, id} table,
 * then read that id with GetText. A code missing from its table gives the general error text
 * (followed by the code, for instrument errors) or an empty string, depending on the function.
 */
#include "core/mdlTexts.h"

#include <algorithm>
#include <utility>

#include "core/mdlGlobal.h"
#include "texts/StringTable.h"

namespace {

// Binary search, so the compiled table must be sorted by ascending id or entries are missed; null
// when no entry carries exactly this id.
const texts::TableEntry* Find(int32_t id) {
    auto table = texts::CompiledTable();
    auto it = std::lower_bound(table.begin(), table.end(), id,
                               [](const texts::TableEntry& e, int32_t v) { return e.id < v; });
    return (it != table.end() && it->id == id) ? &*it : nullptr;
}

// The id for key in a {key, id} table; 0 when the key is not listed.
template <size_t N>
int32_t Lookup(const std::pair<int32_t, int32_t> (&map)[N], int32_t key) {
    for (const auto& [k, id] : map)
        if (k == key) return id;
    return 0;
}

constexpr int32_t kGeneralError = 618;  // "Error has occurred."

constexpr std::pair<int32_t, int32_t> kMeterErrors[] = {
    {1, 460},     {2, 461},     {3, 462},     {4, 463},     {5, 464},     {10, 465},
    {11, 466},    {12, 467},    {13, 468},    {14, 469},    {15, 470},    {16, 471},
    {20, 472},    {21, 473},    {22, 474},    {30, 475},    {31, 476},    {32, 477},
    {33, 478},    {34, 479},    {35, 480},    {36, 481},    {37, 482},    {38, 483},
    {39, 484},    {40, 485},    {41, 486},    {42, 487},    {43, 488},    {44, 653},
    {45, 489},    {46, 490},    {50, 491},    {51, 492},    {52, 493},    {53, 494},
    {54, 495},    {55, 496},    {56, 497},    {57, 498},    {58, 654},    {60, 499},
    {61, 500},    {62, 501},    {63, 798},    {64, 799},    {70, 502},    {80, 503},
    {81, 504},    {82, 505},    {83, 656},    {84, 665},    {90, 655},    {100, 607},
    {-1001, 330}, {-1002, 608}, {-1003, 609}, {-1004, 610}, {-1005, 611}, {-1006, 612},
    {-1007, 613}, {-1008, 614}, {-1009, 615}, {-1010, 615}, {-1011, 616}, {-1012, 617},
};

constexpr std::pair<int32_t, int32_t> kFileErrors[] = {
    {7, 708}, {52, 182}, {53, 184}, {55, 709}, {67, 185},
};
constexpr int32_t kPermissionDenied = 70;  // two texts: "write-protected" + " or already used."

constexpr std::pair<int32_t, int32_t> kDataFileErrors[] = {
    {1, 246}, {2, 248}, {3, 250}, {4, 252}, {5, 634}, {21, 249}, {23, 251}, {24, 253}, {25, 183},
};

constexpr std::pair<int32_t, int32_t> kDialogTexts[] = {
    {1, 531},  {11, 525}, {12, 526}, {13, 527}, {14, 528},
    {15, 630}, {16, 530}, {17, 535}, {20, 533},
};

}  // namespace

std::string GetTextExact(int32_t id) {
    const auto* e = Find(id);
    return e ? std::string(e->text) : std::string();
}

bool HasText(int32_t id) { return Find(id) != nullptr; }

// The offset picks the language half of the table; an id with no entry in that half gives an empty
// string.
std::string GetText(int32_t id) { return GetTextExact(id + gLangOffset); }

std::string GetMeterErrorText(int32_t code) {
    if (int32_t id = Lookup(kMeterErrors, code)) return GetText(id);
    // An unlisted code, e.g. 7, gives the general error text followed by "ERROR - 7".
    return GetText(kGeneralError) + "ERROR - " + std::to_string(code);
}

std::string GetFileErrorText(int32_t number) {
    // Checked before the table because 70 is not in kFileErrors; its message is two table texts
    // joined.
    if (number == kPermissionDenied) return GetText(186) + GetText(187);
    if (int32_t id = Lookup(kFileErrors, number)) return GetText(id);
    return GetText(kGeneralError);
}

std::string GetDataFileErrorText(int32_t code) {
    int32_t id = Lookup(kDataFileErrors, code);
    return id ? GetText(id) : std::string();
}

std::string GetDialogText(int32_t code) {
    int32_t id = Lookup(kDialogTexts, code);
    return id ? GetText(id) : std::string();
}
