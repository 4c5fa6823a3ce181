// Card file transfers of the command module: the card's directory ("RTD"), one header file
// ("HFL" & name), and a data file ("DAT" & name, then raw blocks). The instrument is named by its
// serial number; gUsbBusy is 1 for the duration of each procedure; failures show the "USB Error"
// box where the procedure says so.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int32_t kCardDirectoryBytes = 16384;  // 512 FAT entries of 32 bytes
constexpr int32_t kCardDirectoryBlock = 512;
constexpr int32_t kMaxDirRows = 255;            // a full root directory holds at most 255 pairs
constexpr int32_t kDataBlockBytes = 65536;
constexpr int32_t kHeaderReadLimit = 1 << 20;   // a header is a short text; larger sizes are damage

// Rows 1..255 of the last directory read (index 0 unused): "NAME.DAT,size,yyyy/mm/dd hh:nn:ss,
// header size as 00000". Rows beyond gDirDatCount are left over from earlier reads.
extern std::array<std::string, kMaxDirRows + 1> gDirRows;
extern int32_t gDirDatCount;

// The progress window the directory read opens and leaves open at 100 % for the card reader.
// The window layer installs it; without one nothing is shown.
class CardProgress {
public:
    virtual ~CardProgress() = default;
    virtual void open(const std::string& label, const std::string& caption) = 0;
    virtual void draw(float fraction) = 0;  // drawn as final: 100 % shows as 100
    virtual void close() = 0;
};
CardProgress& cardProgress();
void SetCardProgress(CardProgress* progress);  // nullptr: nothing is shown

// Parses the 16384 bytes of a root directory into rows (rows[1..]) and returns the row count.
// A data entry takes the size of the last header entry before it (0 when none). Entries 0 and 1,
// deleted entries and other extensions are skipped; a zero first byte ends the directory; data
// entries beyond 255 are ignored.
int32_t ParseCardDirectory(const std::vector<uint8_t>& directory, std::array<std::string, kMaxDirRows + 1>& rows);

// "RTD" and 32 blocks of 512 bytes. 0 done (rows replaced); an instrument error number after the
// box; the write's result when the command could not be written (no box); 64 when a block did not
// arrive whole (no box). Failures leave the rows untouched.
int32_t ReadDirectory(int32_t serial);

// "HFL" & name; reads the header size brought up to a multiple of 64 in one read. On success text
// holds size + 1 characters: the file's bytes and the byte after them. Any failure shows the box
// and is returned; a header of fewer bytes than its size is a failed read (-1005). A size of 0 or
// beyond kHeaderReadLimit sends nothing and returns -1009 without a box: there is no header to ask
// for, and a request whose answer is not read would be left on the link for the next command.
int32_t ReadHedFromMeter(int32_t serial, const std::string& name, int32_t size, std::string& text);

// "DAT" & name; the file's bytes follow. 0, or the write's result after the box.
int32_t OpenMeterDataFile(int32_t serial, const std::string& name);

// Gives up the rest of a data transfer that failed or was abandoned: the instrument is marked
// unsure (MarkLinkUnsure), so its next exchange first reads past whatever it still sends and the
// next command reads only its own answer. The procedures above do this themselves after their own
// failures.
void DiscardMeterTransfer(int32_t serial);

// One raw read of byteCount bytes into buffer (resized to byteCount). The library's result:
// the bytes received (fewer when the instrument ended its transfer early), or its negative code.
int32_t ReadMeterBlock(int32_t serial, int32_t byteCount, std::vector<uint8_t>& buffer);
