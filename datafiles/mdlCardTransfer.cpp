#include "datafiles/mdlCardTransfer.h"

#include <algorithm>
#include <string_view>

#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "core/mdlGlobal.h"
#include "core/mdlTexts.h"
#include "link/Km5534Api.h"
#include "link/mdlUSBCommand.h"
#include "platform/Services.h"

std::array<std::string, kMaxDirRows + 1> gDirRows;
int32_t gDirDatCount = 0;

namespace {

constexpr int32_t kPacketBytes = 64;
constexpr int32_t kEntryBytes = 32;
constexpr int32_t kEntries = kCardDirectoryBytes / kEntryBytes;
constexpr int32_t kDirectoryBlocks = kCardDirectoryBytes / kCardDirectoryBlock;
// ReadDirectory reports a failed block with the byte count of its command write.
constexpr int32_t kDirectoryReadFailed = 64;

class NoProgress : public CardProgress {
public:
    void open(const std::string&, const std::string&) override {}
    void draw(float) override {}
    void close() override {}
};
NoProgress gNoProgress;
CardProgress* gProgress = &gNoProgress;

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

std::string Two(uint32_t v) { return FormatNumber(static_cast<int32_t>(v), "00"); }

bool StartsWithErr(const uint8_t* bytes, int32_t count) {
    return count >= 3 && bytes[0] == 'E' && bytes[1] == 'R' && bytes[2] == 'R';
}

// The reply line of an "ERR" packet, for the command module's number rule.
std::string ErrLine(const uint8_t* bytes, int32_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::min(count, kPacketBytes)));
}

// Names travel to the instrument in its code page, as the card's directory holds them. Nothing
// left on the link by an earlier exchange is taken for the answer: a link that cannot be brought
// back in step gives its failure instead of the write's.
int32_t WriteCommand(int32_t devIndex, const std::string& word, const std::string& name) {
    if (const int32_t lost = ResyncLinkIfUnsure(devIndex); lost != 0) return lost;
    const std::string text = word + Utf8ToCp932(name);
    const int32_t written = Km5534WriteA(devIndex, text.data(), static_cast<int32_t>(text.size()));
    if (written != kPacketBytes) MarkLinkUnsure(devIndex, word);
    return written;
}

}  // namespace

CardProgress& cardProgress() { return *gProgress; }
void SetCardProgress(CardProgress* progress) { gProgress = progress ? progress : &gNoProgress; }

int32_t ParseCardDirectory(const std::vector<uint8_t>& directory, std::array<std::string, kMaxDirRows + 1>& rows) {
    int32_t k = 0;
    uint32_t lastHeaderSize = 0;
    const int32_t entries = std::min<int32_t>(kEntries, static_cast<int32_t>(directory.size() / kEntryBytes));
    for (int32_t j = 0; j < entries; ++j) {
        const uint8_t* e = directory.data() + static_cast<size_t>(j) * kEntryBytes;
        if (e[0] == 0x00) break;
        if (e[0] == 0xE5 || j < 2) continue;
        const std::string_view ext(reinterpret_cast<const char*>(e + 8), 3);
        const bool isHed = ext == "HED";
        if (!isHed && ext != "DAT") continue;
        const uint32_t size = Le32(e + 28);
        if (isHed) {
            lastHeaderSize = size;
            continue;
        }
        if (k >= kMaxDirRows) continue;  // no row left: the entry is not listed
        std::string name(reinterpret_cast<const char*>(e), 8);
        name.erase(name.find_last_not_of(' ') + 1);
        // A short name never holds ","; a damaged entry that does would shift every item of its
        // row, so the reader would ask for the wrong file and size: it is not listed.
        if (name.find(',') != std::string::npos) continue;
        const uint32_t time = Le16(e + 22);
        const uint32_t date = Le16(e + 24);
        const std::string stamp = std::to_string(1980 + (date >> 9)) + "/" + Two((date >> 5) & 0x0F) + "/" +
                                  Two(date & 0x1F) + " " + Two(time >> 11) + ":" + Two((time >> 5) & 0x3F) + ":" +
                                  Two((time & 0x1F) * 2);
        const std::string headerSize = lastHeaderSize > 99999 ? std::to_string(lastHeaderSize)
                                                              : FormatNumber(static_cast<int32_t>(lastHeaderSize), "00000");
        rows[static_cast<size_t>(++k)] =
            Cp932ToUtf8(name) + ".DAT," + std::to_string(size) + "," + stamp + "," + headerSize;
    }
    return k;
}

int32_t ReadDirectory(int32_t serial) {
    usbcmd_detail::BusyScope busy;
    const int32_t dev = GetDeviceIndex(serial);
    const int32_t written = WriteCommand(dev, "RTD", {});
    if (written != kPacketBytes) return written;

    CardProgress& progress = cardProgress();
    progress.open(GetText(562), GetText(563));
    platform::pump().doEvents();

    std::vector<uint8_t> directory(kCardDirectoryBytes, 0);
    for (int32_t i = 0; i < kDirectoryBlocks; ++i) {
        uint8_t* block = directory.data() + static_cast<size_t>(i) * kCardDirectoryBlock;
        const int32_t got = Km5534ReadB(dev, block, kCardDirectoryBlock);
        if (i == 0 && StartsWithErr(block, got)) {
            const int32_t number = usbcmd_detail::ErrNumber(ErrLine(block, got));
            // Inside a run, a refusal may have been another exchange's reply.
            ConfirmRunFailure(dev);
            ShowUsbError(number);
            progress.close();
            return number;
        }
        // A block that ended early would be parsed as the zeros of an empty directory.
        if (got != kCardDirectoryBlock) {
            MarkLinkUnsure(dev, "RTD");
            progress.close();
            return kDirectoryReadFailed;
        }
        progress.draw(static_cast<float>(i) / static_cast<float>(kDirectoryBlocks - 1));
        platform::pump().doEvents();
    }
    gDirDatCount = ParseCardDirectory(directory, gDirRows);
    return 0;
}

int32_t ReadHedFromMeter(int32_t serial, const std::string& name, int32_t size, std::string& text) {
    if (size <= 0 || size > kHeaderReadLimit) return kBadArgument;
    const int32_t readSize = (size + kPacketBytes - 1) / kPacketBytes * kPacketBytes;
    usbcmd_detail::BusyScope busy;
    const int32_t dev = GetDeviceIndex(serial);
    std::vector<uint8_t> buffer(static_cast<size_t>(readSize) + 1, 0);

    const int32_t written = WriteCommand(dev, "HFL", name);
    if (written != kPacketBytes) {
        ShowUsbError(written);
        return written;
    }
    const int32_t got = Km5534ReadB(dev, buffer.data(), readSize);
    if (StartsWithErr(buffer.data(), got)) {
        const int32_t number = usbcmd_detail::ErrNumber(ErrLine(buffer.data(), got));
        text = "ERR";
        // Inside a run, a refusal may have been another exchange's reply.
        ConfirmRunFailure(dev);
        ShowUsbError(number);
        return number;
    }
    if (got < 1) {
        MarkLinkUnsure(dev, "HFL");
        ShowUsbError(got);
        return got;
    }
    // The transfer may end right after the file, before the packet boundary; fewer bytes than the
    // directory gives would hand a cut header on as if it were whole.
    if (got < size) {
        MarkLinkUnsure(dev, "HFL");
        ShowUsbError(kReadTimedOut);
        return kReadTimedOut;
    }
    text = Cp932ToUtf8(std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(size) + 1));
    platform::pump().doEvents();
    return 0;
}

int32_t OpenMeterDataFile(int32_t serial, const std::string& name) {
    usbcmd_detail::BusyScope busy;
    const int32_t dev = GetDeviceIndex(serial);
    const int32_t written = WriteCommand(dev, "DAT", name);
    if (written != kPacketBytes) {
        ShowUsbError(written);
        return written;
    }
    return 0;
}

int32_t ReadMeterBlock(int32_t serial, int32_t byteCount, std::vector<uint8_t>& buffer) {
    usbcmd_detail::BusyScope busy;
    buffer.assign(static_cast<size_t>(std::max(byteCount, 0)), 0);
    return Km5534ReadB(GetDeviceIndex(serial), buffer.data(), byteCount);
}

void DiscardMeterTransfer(int32_t serial) { MarkLinkUnsure(GetDeviceIndex(serial), "DAT"); }
