// The common ground of the tests that write out a view (as CSV, as a data file and its header):
// the tables loaded, a folder of the test's own for the recorded files, and the view and combined
// header the viewer would hand to the export.
#pragma once

#include <gtest/gtest.h>

#include "core/mdlTables.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/WaveViewLayout.h"
#include "viewer/mdlWaveDataWork.h"

namespace viewertest {

class ViewOverFiles : public ::testing::Test {
protected:
    void SetUp() override { InitTables(); }

    // Samples first to last (1-based) of the files the test adds to FilePath and ChList, at the
    // rate and start time the test's headers are written with.
    static WaveViewFileInfo View(int first, int last) {
        WaveViewFileInfo info;
        info.FstDatNum = first;
        info.LstDatNum = last;
        info.SampleRate = 100;
        info.DateTime = "12-14-2026,09:30:00";
        return info;
    }

    static HedInfo Header(const WaveViewFileInfo& info) {
        HedInfo h;
        MakeViewHeader(info, h);
        return h;
    }

    kmtest::TempFolder dir;
};

}  // namespace viewertest
