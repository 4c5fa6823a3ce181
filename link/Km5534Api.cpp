#include "link/Km5534Api.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "core/mdlGlobal.h"
#include "core/mdlMain.h"
#include "platform/Services.h"

namespace kmlink {
namespace {

Km5534Api gApi;
void* gHandle = nullptr;
// Calls of the library in progress (at most one; more only while a nested call is refused).
int gCallsInProgress = 0;
uint64_t gLibrarySession = 0;
constexpr int32_t kRefusedWhileBusy = -1001;

std::string ExecutableFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return {};
    std::string p(path, static_cast<size_t>(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

template <typename F>
bool Resolve(void* handle, const char* name, F& slot, std::string& error) {
    void* sym = dlsym(handle, name);
    if (!sym) {
        error = std::string("The function ") + name + " was not found in km5534_lib.so.";
        return false;
    }
    slot = reinterpret_cast<F>(sym);
    return true;
}

// What the core asks of a bound library: the read time-out at start-up, the close at the end.
void SetReadTimeoutWhenBound(int32_t seconds) {
    if (gApi.SetReadTimeout) Km5534SetReadTimeout(seconds);
}
void CloseWhenOpen() {
    if (gApi.Status && Km5534Status() == 1) Km5534Close();
}
void OfferLibraryControl() { gLibraryControl = {SetReadTimeoutWhenBound, CloseWhenOpen}; }

}  // namespace

const Km5534Api& Km() { return gApi; }

int32_t CallLibrary(bool blocking, const std::function<int32_t()>& call, bool startsExchange) {
    if (gCallsInProgress > 0) return kRefusedWhileBusy;
    // Background work whose instrument commands wait for it to end (the monitor cycle, the status
    // poll) carries out what the user gave during its last exchange before its next one starts,
    // whichever of its steps makes it (a fetch, a recovery's question, a retry): an instrument slow
    // on every answer delays the user by one exchange, and no other exchange comes in between.
    // Between a question and the reads of its answer nothing is carried out.
    if (blocking && startsExchange && platform::BackgroundExchanges::active() && MonitorCycleUnfinished())
        platform::CarryOutKeptInput();
    struct InProgress {
        InProgress() { ++gCallsInProgress; }
        ~InProgress() { --gCallsInProgress; }
    } inProgress;
    if (!blocking) return call();
    int32_t result = kRefusedWhileBusy;
    platform::instrumentWait().run([&] { result = call(); });
    return result;
}

bool LibraryCallInProgress() { return gCallsInProgress > 0; }

uint64_t LibrarySession() { return gLibrarySession; }
void StartLibrarySession() { ++gLibrarySession; }

bool BindKm5534Library(std::string& error) {
    UnbindKm5534Library();
    const std::string local = ExecutableFolder() + "km5534_lib.so";
    void* handle = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen("km5534_lib.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string("km5534_lib.so could not be loaded") + (why ? std::string(": ") + why : std::string(".")) ;
        return false;
    }
    Km5534Api api;
    bool ok = Resolve(handle, "Km5534Close", api.Close, error) &&
              Resolve(handle, "Km5534CloseDevice", api.CloseDevice, error) &&
              Resolve(handle, "Km5534CountDevices", api.CountDevices, error) &&
              Resolve(handle, "Km5534GetDeviceDescriptor", api.GetDeviceDescriptor, error) &&
              Resolve(handle, "Km5534GetReadTimeout", api.GetReadTimeout, error) &&
              Resolve(handle, "Km5534GetWriteTimeout", api.GetWriteTimeout, error) &&
              Resolve(handle, "Km5534ReadA", api.ReadA, error) && Resolve(handle, "Km5534ReadB", api.ReadB, error) &&
              Resolve(handle, "Km5534ResetDevice", api.ResetDevice, error) &&
              Resolve(handle, "Km5534ResetPipe", api.ResetPipe, error) &&
              Resolve(handle, "Km5534SetReadTimeout", api.SetReadTimeout, error) &&
              Resolve(handle, "Km5534Status", api.Status, error) &&
              Resolve(handle, "Km5534StopControl", api.StopControl, error) &&
              Resolve(handle, "Km5534StopRead", api.StopRead, error) &&
              Resolve(handle, "Km5534StopWrite", api.StopWrite, error) &&
              Resolve(handle, "Km5534WriteA", api.WriteA, error) && Resolve(handle, "Km5534WriteB", api.WriteB, error);
    if (!ok) {
        dlclose(handle);
        return false;
    }
    gApi = api;
    gHandle = handle;
    OfferLibraryControl();
    return true;
}

void SetKm5534Api(const Km5534Api& api) {
    UnbindKm5534Library();
    StartLibrarySession();
    gApi = api;
    OfferLibraryControl();
}

void UnbindKm5534Library() {
    gApi = Km5534Api{};
    gLibraryControl = {};
    if (gHandle) {
        dlclose(gHandle);
        gHandle = nullptr;
    }
}

}  // namespace kmlink
