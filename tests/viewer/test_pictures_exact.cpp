// The viewer draws exactly the same pixels on fixed recordings: its visible graph and its unseen
// drawing buffer are compared with fingerprints taken from a known-good drawing, for a first draw
// whose scale grows with the data, a scale that grows at every column, a range shorter than the
// graph, two files side by side (the screen shows the whole drawing buffer, the gap rows between
// the files' strips included), a cut-like range drawn with carried-over settings, and a channel redrawn after its
// settings changed (with a wave leaving its strip above and below).
#include <gtest/gtest.h>

#include "core/mdlGlobal.h"
#include "core/mdlTables.h"
#include "platform/qt/PictureQt.h"
#include "platform/testing/Doubles.h"
#include "tests/support/PictureFingerprint.h"
#include "tests/viewer/ViewerFixtures.h"
#include "viewer/WaveViewLayout.h"
#include "viewer/frmWaveDataView.h"

namespace {

using qttest::PictureFingerprint;

constexpr int kSamples = 5000;

class ViewerPictures : public ::testing::Test {
protected:
    void SetUp() override {
        InitTables();
        gLangOffset = 5000;
        viewertest::WriteSignalPair(dir.path(), kSamples);
        // Every channel grows steadily through the whole file, each at its own pace.
        viewertest::Rows grow;
        for (int r = 0; r < kSamples; ++r) {
            grow.push_back({static_cast<int16_t>(r * 6), static_cast<int16_t>(-r * 3), static_cast<int16_t>(r / 2 - 2000),
                            static_cast<int16_t>(r % 2 ? r * 5 : -r * 5)});
        }
        viewertest::WriteDat(dir / "GROW.DAT", grow);
        viewertest::WriteHed(dir / "GROW.HED", "GROW1", 4, 1000, kSamples, "A,B,C,D", "ue,ue,ue,ue", "1,1,1,1");
    }
    void Select(const std::string& name, int first, int last, const std::string& chList = "1,2,3,4") {
        viewertest::SelectOneFile(dir / name, first, last, 1000, chList);
    }
    std::unique_ptr<frmWaveDataView> Open(bool autoSw, const std::function<void(frmWaveDataView&)>& before = {}) {
        auto v = std::make_unique<frmWaveDataView>();
        v->resize(1100, 640);
        v->show();
        v->setWaveFileInfo();
        v->initWaveViewWork();
        if (before) before(*v);
        v->waveViewWork(autoSw);
        return v;
    }
    static std::vector<std::string> Prints(frmWaveDataView& v) {
        return {PictureFingerprint(v.picWaveGraph->picture().image()), PictureFingerprint(v.picWaveSub.image())};
    }
    kmtest::TempFolder dir;
    platform::testing::ManualPump pump;  // serves no events
};

TEST_F(ViewerPictures, EveryDrawingGivesTheKnownPixels) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>()> draw;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"first draw, scale growing with the data",
         [&] {
             Select("SIG", 1, kSamples);
             auto v = Open(true);
             return Prints(*v);
         },
         {"888x569:9bce2db622fd75fd", "888x569:9bce2db622fd75fd"}},
        {"scale growing at every column",
         [&] {
             Select("GROW", 1, kSamples);
             auto v = Open(true);
             return Prints(*v);
         },
         {"888x569:109610c1a0baa927", "888x569:109610c1a0baa927"}},
        {"range shorter than the graph",
         [&] {
             Select("SIG", 101, 400, "3,1");
             auto v = Open(true);
             return Prints(*v);
         },
         {"888x571:4a4edf6047fa9bfc", "888x571:4a4edf6047fa9bfc"}},
        {"two files side by side",
         [&] {
             Select("SIG", 301, 4300, "1,3");
             gWaveViewFileInfo.FilePath[1] = dir / "GROW";
             gWaveViewFileInfo.ChList[1] = "4,2";
             gWaveViewFileInfo.ChCount[1] = 4;
             auto v = Open(true);
             return Prints(*v);
         },
         {"888x569:7e216f7e8b524ad3", "888x569:7e216f7e8b524ad3"}},
        {"cut range with carried-over settings",
         [&] {
             Select("SIG", 1201, 3100);
             auto v = Open(false, [](frmWaveDataView& view) {
                 const WaveSetPara settings[] = {{6000, 0, 0x202020, 0x00FFFF, 0x808080, 0x606060, kFalse},
                                                 {2000, 500, 0x400000, 0xFF00FF, 0xC0C0C0, 0x808080, kFalse},
                                                 {0, 0, 0x404040, 0x00FF00, 0x808080, 0x808080, kFalse},
                                                 {500, -300, 0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, kFalse}};
                 for (int16_t i = 0; i < 4; ++i) {
                     gWaveSetPara = settings[i];
                     view.setWaveParaData(i);
                 }
             });
             return Prints(*v);
         },
         {"888x569:f231af95c447c3ac", "888x569:f231af95c447c3ac"}},
        {"channels redrawn after their settings changed",
         [&] {
             Select("SIG", 1, kSamples);
             auto v = Open(true);
             // Channel 1 squeezed so the square wave leaves the strip above and below; channel 3
             // shifted so the slow sine runs along the bottom edge; new colours on both.
             v->chFullScale[1] = 600;
             v->chOffSet[1] = 0;
             v->chForeColor[1] = 0x00FF00;
             v->chBackColor[1] = 0x101010;
             v->chPixelFactor[1] = PixelFactorFor(v->geometry().stripHeight, 600);
             v->redrawChannel(1);
             v->chFullScale[3] = 1000;
             v->chOffSet[3] = 1800;
             v->chGridColor[3] = 0xFFFFFF;
             v->chBaseColor[3] = 0x0000FF;
             v->chPixelFactor[3] = PixelFactorFor(v->geometry().stripHeight, 1000);
             v->redrawChannel(3);
             return Prints(*v);
         },
         {"888x569:19bdb93a851b339d", "888x569:19bdb93a851b339d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.draw(), c.expected);
    }
}

}  // namespace

// The grid picture is drawn on without being filled first: the strips' backs and the gap rows
// between them must cover every pixel of a graph, whatever its channel count and strip height.
TEST(ViewerGrid, StripBacksAndGapsCoverEveryPixelOfTheGraph) {
    struct Case {
        int32_t channels, stripHeight, width;
    };
    const Case cases[] = {{1, 2, 24}, {1, 569, 888}, {3, 40, 240}, {4, 190, 1056}, {16, 2, 48}, {32, 14, 96}};
    constexpr uint32_t kMarker = 0x123456;  // no colour of a strip or a gap
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels of " + std::to_string(c.stripHeight) + " rows");
        StripGeometry g;
        g.channels = c.channels;
        g.stripHeight = c.stripHeight;
        g.graphWidth = c.width;
        platform::qt::QtPicture pic(g.graphWidth, g.GraphHeight());
        pic.setBackColor(kMarker);
        pic.cls();
        for (int32_t ch = 0; ch < c.channels; ++ch) DrawStripBack(pic, g, ch, StripColors{}, 0xC0C0C0);
        int left = 0;
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) left += pic.point(x, y) == kMarker;
        EXPECT_EQ(left, 0);
    }
}
