#include "core/TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Length of the UTF-8 sequence starting with lead (1 for a stray byte, so it is skipped alone).
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// A converter for one direction, opened once for each thread that converts: opening one finds and
// sets up the conversion modules, which costs more than converting a whole file.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (IsOpen()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Descriptor() const { return cd_; }

private:
    iconv_t cd_;
};

std::string Convert(std::string_view input, const Converter& converter, bool sourceIsUtf8) {
    // Pure ASCII is the same in both encodings: the common case needs no conversion at all.
    if (IsAsciiText(input)) return std::string(input);

    if (!converter.IsOpen()) {
        // Without the converter, keep what can be kept: the ASCII part.
        std::string out;
        for (unsigned char c : input) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    const iconv_t cd = converter.Descriptor();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial state, whatever an earlier use left
    std::string out;
    out.reserve(input.size() * 2);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ: a character that does not convert; EINVAL: an incomplete one at the end.
        out += '?';
        size_t skip = sourceIsUtf8 ? Utf8SequenceLength(static_cast<unsigned char>(*in)) : 1;
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    return out;
}

}  // namespace

bool IsAsciiText(std::string_view text) {
    // Thirty-two bytes at a time: any byte of 0x80 or more has its top bit set.
    size_t at = 0;
    for (; at + 32 <= text.size(); at += 32) {
        uint64_t words[4];
        std::memcpy(words, text.data() + at, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) return false;
    }
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; at < text.size(); ++at)
        if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
    return true;
}

std::string Cp932ToUtf8(std::string_view bytes) {
    thread_local const Converter toUtf8("UTF-8", "CP932");
    return Convert(bytes, toUtf8, false);
}

std::string Utf8ToCp932(std::string_view text) {
    thread_local const Converter toCp932("CP932", "UTF-8");
    return Convert(text, toCp932, true);
}

std::string FirstCharacterNotInCp932(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const size_t length = std::min(Utf8SequenceLength(lead), text.size() - at);
        const std::string_view character = text.substr(at, length);
        if (Cp932ToUtf8(Utf8ToCp932(character)) != character) return std::string(character);
        at += length;
    }
    return {};
}
