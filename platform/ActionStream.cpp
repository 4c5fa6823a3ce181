#include "platform/ActionStream.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace platform {

namespace {

// An item's place in the stream: the order it was given in, and for a command given while an item
// was carried out, that item's place and the command's rank among those it gave.
struct Place {
    uint64_t given = 0;
    uint32_t within = 0;
    auto operator<=>(const Place&) const = default;
};

struct Item {
    Place place;
    bool command = false;
    bool passes = false;
    std::function<void()> run;
    uint32_t givenAt = 0;  // on the window system's clock; 0: not known
};

// Places of items given one after the other lie this far apart, so that input handed over late can
// be put between two of them.
constexpr uint64_t kPlaceStep = uint64_t{1} << 20;

// True when `a` comes after `b` on the window system's clock, which wraps.
bool Later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

struct Stream {
    std::vector<Item> items;  // in order of their places
    uint64_t lastGiven = 0;
    // The input items being carried out, innermost last, each with the commands it gave so far.
    std::vector<std::pair<Place, uint32_t>> carrying;
    std::function<void()> wake;
    bool ended = false;
};

Stream& TheStream() {
    static Stream stream;
    return stream;
}

void Insert(Item item) {
    auto& items = TheStream().items;
    const auto at = std::upper_bound(items.begin(), items.end(), item.place,
                                     [](const Place& p, const Item& i) { return p < i.place; });
    items.insert(at, std::move(item));
}

// Moves every place from `given` on one step later, so that input handed over late finds a place
// before it however many times the gap before it was halved. The places of the items being carried
// out move with the rest: the commands they give still come right after them.
void MakeRoomBefore(uint64_t given) {
    Stream& s = TheStream();
    for (Item& i : s.items)
        if (i.place.given >= given) i.place.given += kPlaceStep;
    for (auto& [place, commands] : s.carrying)
        if (place.given >= given) place.given += kPlaceStep;
    s.lastGiven += kPlaceStep;
}

// The next item that may be carried out now, or end().
std::vector<Item>::iterator Next(bool commandsMayRun) {
    auto& items = TheStream().items;
    if (items.empty() || !items.front().command) return items.begin();
    const auto passing =
        std::find_if(items.begin(), items.end(), [](const Item& i) { return !i.command && i.passes; });
    if (passing != items.end()) return passing;
    return commandsMayRun ? items.begin() : items.end();
}

}  // namespace

void StreamKeptInput(std::function<void()> carryOut, bool passesWaitingCommands, uint32_t givenAt) {
    Stream& s = TheStream();
    if (s.ended || !carryOut) return;
    Item item{{}, false, passesWaitingCommands, std::move(carryOut), givenAt};
    // Handed over late (a window manager's close request): it goes before the input given after it
    // that came first, never before a command.
    auto at = s.items.end();
    while (givenAt != 0 && at != s.items.begin()) {
        const auto before = std::prev(at);
        if (before->command || before->givenAt == 0 || !Later(before->givenAt, givenAt)) break;
        at = before;
    }
    if (at == s.items.end()) {
        s.lastGiven += kPlaceStep;
        item.place = {s.lastGiven, 0};
    } else {
        const uint64_t from = at == s.items.begin() ? 0 : std::prev(at)->place.given;
        if (at->place.given - from < 2) MakeRoomBefore(at->place.given);
        item.place = {from + (at->place.given - from) / 2, 0};
    }
    s.items.insert(at, std::move(item));
}

void StreamWaitingCommand(std::function<void()> command) {
    Stream& s = TheStream();
    if (s.ended || !command) return;
    s.lastGiven += kPlaceStep;
    Place place{s.lastGiven, 0};
    if (!s.carrying.empty()) {
        auto& [given, commands] = s.carrying.back();
        place = {given.given, given.within + ++commands};
    }
    Insert({place, true, false, std::move(command)});
}

bool CommandsWaitInStream() {
    const auto& items = TheStream().items;
    return std::any_of(items.begin(), items.end(), [](const Item& i) { return i.command; });
}

bool InputWaitsInStream() {
    const auto& items = TheStream().items;
    return std::any_of(items.begin(), items.end(), [](const Item& i) { return !i.command; });
}

bool StreamCarryingInput() { return !TheStream().carrying.empty(); }

void CarryOutStream(bool commandsMayRun) {
    Stream& s = TheStream();
    while (!s.ended) {
        const auto next = Next(commandsMayRun);
        if (next == s.items.end()) return;
        Item item = std::move(*next);
        s.items.erase(next);
        if (!s.items.empty() && s.wake) s.wake();
        if (item.command) {
            item.run();
            continue;
        }
        // A command the input gives keeps the input's place: within = 0 is the input itself, so the
        // commands it gives come after it and before what was given after it.
        s.carrying.emplace_back(item.place, 0);
        struct Carried {
            ~Carried() {
                // A reset for the next test may have emptied it meanwhile.
                if (!TheStream().carrying.empty()) TheStream().carrying.pop_back();
            }
        } carried;
        item.run();
    }
}

void SetStreamWake(std::function<void()> wake) { TheStream().wake = std::move(wake); }

void EndStream() {
    Stream& s = TheStream();
    s.ended = true;
    // Dropped outside the stream's own list: a dropped item's owner may look at the stream.
    const auto dropped = std::exchange(s.items, {});
}

bool StreamEnded() { return TheStream().ended; }

void ResetStream() {
    Stream& s = TheStream();
    s.items.clear();
    s.carrying.clear();
    s.ended = false;
}

}  // namespace platform
