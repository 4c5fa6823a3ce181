// The connection sequence: enumerates the attached instruments, fills one slot of gMeters per
// instrument, checks that each instrument's measurement settings read back (writing the factory
// defaults when they do not decode) and writes a readable log of every step.
#pragma once

#include <cstdint>
#include <string>

// The text box the connection log goes into. The start dialog shows it; a reconnection passes one
// that is never shown; tests record it. The log only ever grows at its end.
class ConnectLogBox {
public:
    virtual ~ConnectLogBox() = default;
    virtual void Clear() = 0;
    // Appends at the end; line ends are CR LF.
    virtual void Append(const std::string& text) = 0;
};

// Results of ConnectMeters (kept by the start dialog in gConnectResult).
constexpr int32_t kConnectDone = 0;            // every instrument found is in its slot (also none)
constexpr int32_t kConnectVersionUpOne = 1;    // the one instrument is in version-up mode
constexpr int32_t kConnectVersionUpMany = 2;   // several instruments, one or more in version-up mode
constexpr int32_t kConnectTooMany = 3;         // nine or more instruments

// The messages of AddConnectLog.
enum ConnectLogMessage : int {
    kLogNotConnected = 1,
    kLogConnectedCount = 2,
    kLogConfirmed = 3,
    kLogSettingsDefaulted = 4,
    kLogSettingsNormal = 5,
    kLogCardRecognized = 6,
    kLogCardNotInserted = 7,
    kLogCardError = 8,
    kLogVersionUpOne = 9,
    kLogVersionUpMany = 10,
    kLogModelBanner = 11,
    kLogTooMany = 12,
};

// Connects the attached instruments into slots 1..n of gMeters (the caller has just reset the table
// with InitGlobalData). `startup` is true for the start dialog, false for a reconnection. Returns
// one of the kConnect results. Never throws.
int32_t ConnectMeters(bool startup, ConnectLogBox& log);

// Reads the settings (LST0), units (LST1) and coefficients (LST2) of an instrument into its slot.
// Returns how many of the three replies came back and could not be decoded (0..3). A request that
// failed on the link is not decoded (the reply buffer would still hold some other reply); the first
// such library code is stored in *linkError (0 when every request was answered).
int16_t ReadMeterSettings(int32_t serial, int32_t* linkError = nullptr);

// Sends the factory settings, units "ue" and coefficients 1.0 of the instrument's model family.
// Returns the sum of the three command codes.
int32_t WriteDefaultSettings(int32_t serial);

// Tells the user that an instrument in version-up mode stops the reconnection, closes the library
// and resets the instrument table and configuration.
void ReportVersionUpMeter();

// Appends message `number` (see ConnectLogMessage) with its value to the log, then lets pending
// window events run so the log shows while the sequence goes on. Unknown numbers append nothing.
void AddConnectLog(int number, int32_t value, ConnectLogBox& log);
