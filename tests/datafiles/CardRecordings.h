// Recordings for a simulated instrument's card: a header the program can read (its size set by
// padding) and data bytes that tell the recordings apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "datafiles/mdlHedDataWork.h"
#include "sim/SimMeter.h"

namespace cardtest {

inline HedInfo Header(const std::string& base, int channels, int samples, int rate) {
    HedInfo h;
    h.DataSet = base;
    h.Version = "1";
    h.NumSeries = std::to_string(channels);
    for (int c = 1; c <= channels; ++c) {
        h.Series += (c > 1 ? "," : "") + std::string("CH") + std::to_string(c);
        h.VertUnits += (c > 1 ? "," : "") + std::string("ue");
        h.Slope += (c > 1 ? "," : "") + std::string("0.5");
        h.YOffset += (c > 1 ? "," : "") + std::string("0");
    }
    h.Date = "03/09/2007";
    h.Time = "13:05:30";
    h.Rate = std::to_string(rate);
    h.HorzUnits = "SEC";
    h.StorageMode = "INTERLACED";
    h.FileType = "INTEGER";
    h.XOffset = "0";
    h.NumSamps = std::to_string(samples);
    return h;
}

inline std::string HedBytes(const HedInfo& h, size_t padTo = 0) {
    std::string text;
    MakeHedText(h, text, "");
    text += "\r\n";
    // Padding after the keyed lines is ignored by readers; it sets the header's size.
    if (text.size() < padTo) text += std::string(padTo - text.size() - 2, ' ') + "\r\n";
    return text;
}

inline kmsim::Recording Rec(const std::string& base, int channels, int samples, int rate, size_t hedSize = 0) {
    kmsim::Recording r;
    r.base = base;
    r.hed = HedBytes(Header(base, channels, samples, rate), hedSize);
    r.dat.resize(static_cast<size_t>(channels * samples * 2));
    for (size_t i = 0; i < r.dat.size(); ++i) r.dat[i] = static_cast<uint8_t>(i * 13 + base.back());
    return r;
}

}  // namespace cardtest
