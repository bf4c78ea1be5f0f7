// The planned route over the map, drawn by the running program on the sample card after the real
// start-up: the kit's route of two legs along named streets of Vaduz, with the kit's road
// services in place of guidance's (the route line's only road source until route planning
// lands), through the map view's drawing request in the card's named views. The frames are
// compared with their references (tests/e2e/frames/route-<view>.png), made again only on
// purpose:
//     NAVI_UPDATE_FRAMES=1 build/tests/e2e/e2e_tests --gtest_filter='RouteFrames*'
// and looked at as pictures before they are committed.
#include "core/navcontext.h"
#include "tests/harness/navi_probe.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "port/win_file.h"
#include "tests/build_paths.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/card_roads.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/framekit/frame_png.h"
#include "tools/framekit/named_views.h"
#include "tools/routekit/route_builder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace test_route_frames_e2e {

namespace fs = std::filesystem;

template <class Fn>
Fn LoadedEntry(const char* name) {
    void* handle = dlopen(NaviProbedLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return fn;
}

// The card's road names by their OpenStreetMap names, from the list the map compiler leaves
// beside the card.
std::map<std::string, std::u16string> CardNames() {
    std::map<std::string, std::u16string> names;
    std::ifstream in(SampleCardTemplate() + ".names.tsv");
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) names[line.substr(0, tab)] = NamesUtf16(line.substr(tab + 1));
    }
    return names;
}

class RouteFramesEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        LayStartableCard(card_);
        Without3DSetUp(card_); // the references are of the 2D view
        if (!ReadNamedViews(SampleCardTemplate() + ".views.txt", &views_))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        ASSERT_TRUE(StartThroughStartUp());
        draw_ = LoadedEntry<int32_t (*)(NaviMapDrawProbe*)>("NaviProbeMapDraw");
        route_ = LoadedEntry<int32_t (*)(NaviRouteProbe*)>("NaviProbeRoute");
        ASSERT_NE(draw_, nullptr);
        ASSERT_NE(route_, nullptr);
        // The kit reads the card through a map database of its own, as a separate program would.
        ASSERT_EQ(OpenOwnMapDatabase(&nav_, &memory_), 0);
        InstallRoadCellHooks(&nav_);
        ASSERT_EQ(nav_.mapInstance->openResult, 0u);
        const auto names = CardNames();
        ASSERT_TRUE(names.count(KIT_ROUTE_STREETS[0]) && names.count(KIT_ROUTE_STREETS[1]));
        ASSERT_EQ(BuildStreetRoute(names.at(KIT_ROUTE_STREETS[0]).c_str(),
                                   names.at(KIT_ROUTE_STREETS[1]).c_str(), DEFAULT_X, DEFAULT_Y,
                                   &kit_),
                  "");
    }
    void TearDown() override {
        if (route_ != nullptr && HarnessRunning()) {
            NaviRouteProbe none{};
            HarnessOnMain([&] { return intptr_t(route_(&none)); });
        }
        if (nav_.mapInstance != nullptr) FreeMapDatabase();
        HarnessCardTest::TearDown();
    }
    void PutRoute() {
        NaviRouteProbe p{};
        p.route = kit_.Head();
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(route_(&p)); }, &ok));
        ASSERT_EQ(ok, 1);
        // The route line reads the road services the start-up installed (slot 3 is the
        // simulation's, which has no engine yet).
        for (int32_t slot : {4, 5, 6, 7, 8, 9, 10, 11})
            EXPECT_NE(p.services[slot], nullptr) << "slot " << slot;
    }
    NaviMapDrawProbe Draw(const NamedView& v) { return DrawNamedView(draw_, v, 1, &pixels_); }

    static constexpr int32_t DEFAULT_X = 419475240, DEFAULT_Y = 169707600;
    std::vector<NamedView> views_;
    int32_t (*draw_)(NaviMapDrawProbe*) = nullptr;
    int32_t (*route_)(NaviRouteProbe*) = nullptr;
    std::vector<uint16_t> pixels_;
    std::vector<uint8_t> memory_;
    NavContext nav_{};
    KitRoute kit_;
};

TEST_F(RouteFramesEndToEnd, NamedViewsWithTheRouteMatchTheReferenceFrames) {
    // The same views without the route, to see that the route changes them.
    std::map<std::string, std::vector<uint16_t>> plain;
    for (const char* name : {"north", "rotated", "birdseye"}) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        Draw(*v);
        plain[name] = pixels_;
    }
    PutRoute();
    for (const char* name : {"north", "rotated", "birdseye"}) {
        const NamedView* v = FindNamedView(views_, name);
        const NaviMapDrawProbe p = Draw(*v);
        EXPECT_EQ(p.result, 0) << name;
        EXPECT_EQ(p.frameDrawn, 1) << name;
        int64_t changed = 0;
        for (size_t i = 0; i < pixels_.size(); ++i)
            changed += pixels_[i] != plain[name][i] ? 1 : 0;
        EXPECT_GT(changed, 1000) << name << ": the route is not drawn";
        ExpectReferenceFrame(std::string("route-") + name, pixels_);
    }
}

} // namespace test_route_frames_e2e
