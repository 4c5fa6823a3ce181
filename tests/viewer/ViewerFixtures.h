// Recorded data files for the viewer tests: interleaved 16-bit samples and the matching header.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/FileTestSupport.h"
#include "viewer/mdlWaveDataWork.h"

namespace viewertest {

// rows[r][c]: sample r of channel c.
using Rows = std::vector<std::vector<int16_t>>;

inline void WriteDat(const std::string& path, const Rows& rows) {
    std::string bytes;
    for (const auto& row : rows) {
        for (int16_t v : row) {
            const auto u = static_cast<uint16_t>(v);
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
    }
    kmtest::WriteBytes(path, bytes);
}

// A header file as the instrument writes it, CR LF after every line.
inline void WriteHed(const std::string& path, const std::string& dataset, int channels, int rate, int samples,
                     const std::string& series, const std::string& units, const std::string& slope,
                     const std::string& date = "12-14-2026", const std::string& time = "09:30:00") {
    std::string offsets;
    for (int c = 0; c < channels; ++c) offsets += c ? ",0" : "0";
    const std::string text = "DATASET " + dataset + "\r\nVERSION 1\r\nSERIES " + series + "\r\nDATE " + date +
                             "\r\nTIME " + time + "\r\nRATE " + std::to_string(rate) + "\r\nVERT_UNITS " + units +
                             "\r\nHORZ_UNITS SEC\r\nNUM_SERIES " + std::to_string(channels) +
                             "\r\nSTORAGE_MODE INTERLACED\r\nFILE_TYPE INTEGER\r\nSLOPE " + slope +
                             "\r\nX_OFFSET 0\r\nY_OFFSET " + offsets + "\r\nNUM_SAMPS " + std::to_string(samples) +
                             "\r\n";
    kmtest::WriteBytes(path, text);
}

// Four channels: a sine, a square wave, a ramp and a slow sine of small amplitude.
inline Rows SignalRows(int samples) {
    Rows rows;
    const double pi = std::acos(-1.0);
    for (int r = 0; r < samples; ++r) {
        const auto sine = static_cast<int16_t>(std::lround(8000 * std::sin(2 * pi * r / 250.0)));
        const int16_t square = (r / 400) % 2 ? -5000 : 5000;
        const auto ramp = static_cast<int16_t>((r % 1000) * 12 - 6000);
        const auto slow = static_cast<int16_t>(std::lround(900 * std::sin(2 * pi * r / 1700.0)));
        rows.push_back({sine, square, ramp, slow});
    }
    return rows;
}

// SIG.DAT and SIG.HED in folder: SignalRows(samples) with their header (dataset SIG01).
inline void WriteSignalPair(const std::string& folder, int samples, int rate = 1000) {
    WriteDat(folder + "/SIG.DAT", SignalRows(samples));
    WriteHed(folder + "/SIG.HED", "SIG01", 4, rate, samples, "Sine,Square,Ramp,Slow", "ue,mV,ue,N", "1,0.5,-1,2");
}

// The viewer's selection (gWaveViewFileInfo) of one four-channel file, as the chooser hands it over.
inline void SelectOneFile(const std::string& pathWithoutExtension, int first, int last, int rate = 1000,
                          const std::string& chList = "1,2,3,4") {
    gWaveViewFileInfo = WaveViewFileInfo{};
    gWaveViewFileInfo.FilePath[0] = pathWithoutExtension;
    gWaveViewFileInfo.ChList[0] = chList;
    gWaveViewFileInfo.ChCount[0] = 4;
    gWaveViewFileInfo.FstDatNum = first;
    gWaveViewFileInfo.LstDatNum = last;
    gWaveViewFileInfo.SampleRate = rate;
    gWaveViewFileInfo.DateTime = "12-14-2026,09:30:00";
}

}  // namespace viewertest
