// The traffic service through the real start-up on the sample card with the service switched on
// as make_sample_card --traffic does (the configuration asks the kit's traffic host, TMC.pxd holds
// the kit's zone and provider): the network library's stand-in answers the first poll with the
// kit's synthetic traffic, and the main map's north-up views at scales 5,000, 20,000, 100,000
// and 500,000 (detail classes 4 to 1) show green, yellow and red bands on exactly the kit's
// stretches (CARD.traffic.tsv, projected here); the bird's-eye view shows none.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tests/render/traffic/traffic_bands.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/framekit/named_views.h"
#include "tools/paramkit/paramkit.h"
#include "tools/stylekit/stylekit.h"
#include "tools/tmckit/card_traffic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kW = 800, kH = 480;

class TrafficEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        if (!ReadNamedViews(SampleCardTemplate() + ".views.txt", &views_))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        LayStartableCard(card_);
        Without3DSetUp(card_); // north-up and heading-up views, as the names tell
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetKitTraffic(config.get());
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
        ASSERT_TRUE(paramkit::WriteFile(
            card_ + "/NaviParamsFile/TMC.pxd",
            paramkit::TrafficFile(20101213,
                                  paramkit::TrafficSettingsRecord(KIT_TRAFFIC_ZONE, u"KIT",
                                                                  KIT_TRAFFIC_PROVIDER, u"KIT"))));
        std::ifstream tsv(SampleCardTemplate() + ".traffic.tsv");
        links_ = ParseTrafficTsv(std::string(std::istreambuf_iterator<char>(tsv), {}));
        ASSERT_GT(links_.size(), 100u);
        const StyleSpec style = SampleStyle();
        for (const ScaleStyle& s : style.scaleStyles) {
            if (s.styleId < 10012 || s.styleId > 10014 || colours_.count(s.styleId) != 0) continue;
            const LineStyle& line = style.lineStyles[size_t(s.lineIndex)];
            colours_[s.styleId] = As565(style.dayPalette[size_t(line.colourIndex)]) & ~1u;
            halfWidth_ = line.width / 2.0;
        }
        ASSERT_EQ(colours_.size(), 3u);
        ASSERT_TRUE(StartThroughStartUp());
        draw_ = LoadedEntry<int32_t (*)(NaviMapDrawProbe*)>(NaviProbedLibraryPath(),
                                                            "NaviProbeMapDraw");
        ASSERT_NE(draw_, nullptr);
    }
    NaviMapDrawProbe Draw(NamedView v) { return DrawNamedView(draw_, v, 1, &pixels_, 0, true); }
    int32_t StyleAt(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= kW || y >= kH) return 0;
        const uint32_t p = pixels_[size_t(y) * kW + size_t(x)] & ~1u;
        for (const auto& [style, colour] : colours_)
            if (colour == p) return style;
        return 0;
    }
    int32_t BandPixels() const {
        int32_t n = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                n += StyleAt(x, y) != 0;
        return n;
    }

    std::vector<NamedView> views_;
    std::vector<TsvLink> links_;
    std::map<int32_t, uint32_t> colours_;
    double halfWidth_ = 0;
    int32_t (*draw_)(NaviMapDrawProbe*) = nullptr;
    std::vector<uint16_t> pixels_;
};

} // namespace

TEST_F(TrafficEndToEnd, TheServedTrafficShowsOnExactlyTheKitsStretchesInNorthUpViewsOnly) {
    const NamedView* north = FindNamedView(views_, "north");
    const NamedView* birdsEye = FindNamedView(views_, "birdseye");
    ASSERT_NE(north, nullptr);
    ASSERT_NE(birdsEye, nullptr);
    NamedView v = *north;
    v.scale = 5000;
    // The first poll goes out on the first heartbeat with a GPS fix.
    int32_t waited = 0;
    while (Draw(v), BandPixels() == 0 && waited < 20000) {
        HarnessAdvance(500);
        waited += 500;
    }
    ASSERT_GT(BandPixels(), 0) << "no traffic drawn " << waited << " ms after the start-up";
    // It came through the network library's stand-in.
    auto downloads = LoadedEntry<int32_t (*)()>(
        NaviBinaryDir() + "/host/standins/network/libnetstandin.so", "NetStandin_DownloadCount");
    ASSERT_NE(downloads, nullptr);
    EXPECT_GE(downloads(), 1);
    const struct {
        int32_t scale, detailClass;
        double simplified; // pixels the coarse levels' shapes may stray
    } scales[] = {{5000, 4, 0}, {20000, 3, 1.25}, {100000, 2, 1.0}, {500000, 1, 1.0}};
    std::map<int32_t, int32_t> seen;
    for (const auto& s : scales) {
        SCOPED_TRACE(s.scale);
        v.scale = s.scale;
        const NaviMapDrawProbe p = Draw(v);
        ASSERT_EQ(p.result, 0);
        ASSERT_GT(p.unitsPerPixelX, 0);
        TrafficBandFrame frame;
        frame.width = kW;
        frame.height = kH;
        frame.styleAt = [&](int32_t x, int32_t y) { return StyleAt(x, y); };
        // North-up: whole pixels of the view's units from its centre at the screen's middle.
        frame.screen = [&](int32_t x, int32_t y) {
            return std::pair<double, double>{
                kW / 2 + std::floor((x - double(v.centreX)) / p.unitsPerPixelX),
                kH / 2 - std::floor((y - double(v.centreY)) / p.unitsPerPixelY)};
        };
        const double reach = halfWidth_ + 1 + s.simplified + (s.scale > 10000 ? halfWidth_ : 0);
        for (const auto& [style, n] :
             ExpectBandsOnTheKitsStretches(links_, s.detailClass, reach, frame))
            seen[style] += n;
    }
    for (int32_t style : {10012, 10013, 10014})
        EXPECT_GT(seen[style], 0) << style;
    NamedView tilted = *birdsEye;
    tilted.centreX = north->centreX;
    tilted.centreY = north->centreY;
    tilted.scale = 5000;
    ASSERT_EQ(Draw(tilted).result, 0);
    EXPECT_EQ(BandPixels(), 0);
}
