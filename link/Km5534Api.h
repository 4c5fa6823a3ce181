// The program's binding of the device library: a table of function pointers filled by name
// from km5534_lib.so at start-up. Tests install a table of their own (an in-process fake).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kmlink {

struct Km5534Api {
    int32_t (*Close)(void) = nullptr;
    int32_t (*CloseDevice)(int32_t) = nullptr;
    int32_t (*CountDevices)(void) = nullptr;
    int32_t (*GetDeviceDescriptor)(int32_t, uint8_t*) = nullptr;
    int32_t (*GetReadTimeout)(void) = nullptr;
    int32_t (*GetWriteTimeout)(void) = nullptr;
    int32_t (*ReadA)(int32_t, char*) = nullptr;
    int32_t (*ReadB)(int32_t, uint8_t*, int32_t) = nullptr;
    int32_t (*ResetDevice)(int32_t) = nullptr;
    int32_t (*ResetPipe)(int32_t, int32_t) = nullptr;
    int32_t (*SetReadTimeout)(int32_t) = nullptr;
    int32_t (*Status)(void) = nullptr;
    int32_t (*StopControl)(int32_t) = nullptr;
    int32_t (*StopRead)(int32_t) = nullptr;
    int32_t (*StopWrite)(int32_t) = nullptr;
    int32_t (*WriteA)(int32_t, const char*, int32_t) = nullptr;
    int32_t (*WriteB)(int32_t, const uint8_t*, int32_t) = nullptr;
};

// The table in use. Empty until BindKm5534Library or SetKm5534Api fills it.
const Km5534Api& Km();

// Loads "km5534_lib.so" from the executable's folder first, then by the usual library search,
// and resolves every function of the table at once. On failure returns false and says why in
// `error` (the library or the first function that is missing); the table stays empty.
bool BindKm5534Library(std::string& error);

// Installs a table of the caller's (tests). Every pointer must be set.
void SetKm5534Api(const Km5534Api& api);

// Forgets the table (and closes a library loaded by BindKm5534Library).
void UnbindKm5534Library();

// Every call into the library passes here. A blocking one (a read, a write, the enumeration)
// runs through the installed instrument wait (platform::instrumentWait), so the program keeps its
// windows painted and refuses the user's input until the instrument has answered (the background
// work's exchanges keep that input for afterwards instead); a quick one runs in place. The link
// carries one call at a time: a call made while another is in progress (by something the wait let
// run meanwhile) is refused with -1001 and reaches no instrument.
//
// Background work whose instrument commands wait for it (the monitor cycle, the status poll)
// carries out what the user gave meanwhile before each call that starts an exchange (a write,
// `startsExchange`), never between a question and its answer.
int32_t CallLibrary(bool blocking, const std::function<int32_t()>& call, bool startsExchange = false);

// True while a call of the library is in progress.
bool LibraryCallInProgress();

// A device index names one instrument only from one enumeration to the next close: the number
// changes whenever the library is closed, enumerates anew or is replaced, so that what is known
// about an index (the state of its link) is not carried over to whichever instrument takes it next.
uint64_t LibrarySession();
void StartLibrarySession();

}  // namespace kmlink

// Short calls through the table, named as the exports are, for the command layer.
inline int32_t Km5534Close() {
    const int32_t result = kmlink::CallLibrary(false, [] { return kmlink::Km().Close(); });
    kmlink::StartLibrarySession();
    return result;
}
inline int32_t Km5534CountDevices() {
    const int32_t result = kmlink::CallLibrary(true, [] { return kmlink::Km().CountDevices(); });
    kmlink::StartLibrarySession();
    return result;
}
inline int32_t Km5534Status() {
    return kmlink::CallLibrary(false, [] { return kmlink::Km().Status(); });
}
inline int32_t Km5534SetReadTimeout(int32_t s) {
    return kmlink::CallLibrary(false, [s] { return kmlink::Km().SetReadTimeout(s); });
}
inline int32_t Km5534GetReadTimeout() {
    return kmlink::CallLibrary(false, [] { return kmlink::Km().GetReadTimeout(); });
}
inline int32_t Km5534WriteA(int32_t i, const char* text, int32_t len) {
    return kmlink::CallLibrary(true, [=] { return kmlink::Km().WriteA(i, text, len); }, true);
}
inline int32_t Km5534ReadA(int32_t i, char* buffer) {
    return kmlink::CallLibrary(true, [=] { return kmlink::Km().ReadA(i, buffer); });
}
inline int32_t Km5534ReadB(int32_t i, uint8_t* buffer, int32_t n) {
    return kmlink::CallLibrary(true, [=] { return kmlink::Km().ReadB(i, buffer, n); });
}
inline int32_t Km5534WriteB(int32_t i, const uint8_t* data, int32_t n) {
    return kmlink::CallLibrary(true, [=] { return kmlink::Km().WriteB(i, data, n); }, true);
}
