// The route planner's tests on road networks drawn in the card kit (tests/routeplan/nets/*.net,
// see tools/routekit/net_fixture.h): the drawing is written as OpenStreetMap XML, compiled by
// the map compiler with its road levels, written as a card and opened; the planner is set up on
// it as the start-up does (route store, planner context, memory class 0).
#pragma once

#include "tests/build_paths.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/osmkit/junction_pictures.h"
#include "tools/osmkit/road_compiler.h"
#include "tools/routekit/kit_avoided.h"
#include "tools/routekit/net_fixture.h"

#include "core/vehiclestate.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_pool.h"
#include "mapdb/picture_store.h"
#include "mapdb/road_records.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_result.h"
#include "routeplan/route_store.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class RouteNetTest : public MapCardTest {
public:
    inline static const std::vector<std::u16string> kWords = {u"北京", u"上海", u"天津", u"重庆",
                                                              u"广州", u"深圳", u"杭州", u"南京"};

    void TearDown() override {
        if (planner_ != nullptr) {
            FreeRoutePlan(&nav_);
            FreePlannedRoute(&nav_);
        }
        g_NavContext = savedNav_;
        MapCardTest::TearDown();
    }

    // Compiles the drawn network `name` and sets the planner up on it (mapBytes of map memory).
    void Build(const std::string& name, uint32_t mapBytes = 4u << 20,
               const std::function<void(CompiledRoads&)>& edit = nullptr) {
        std::string error;
        ASSERT_TRUE(LoadNetFixture(NaviSourceDir() + "/tests/routeplan/nets/" + name + ".net",
                                   &net_, &error))
            << error;
        const std::string osm = Host("net.osm");
        {
            std::ofstream out(osm);
            out << NetFixtureOsmXml(net_);
        }
        RoadInput input;
        ASSERT_TRUE(ReadOsmFile(osm, &input, &error)) << error;
        input.lonMoveE7 = net_.lonMoveE7;
        roads_ = CompileRoads(input, &kWords);
        KitPicturedCard pictured;
        ASSERT_TRUE(NetFixturePictures(net_, &roads_, &pictured, &error)) << error;
        if (edit) edit(roads_);
        const bool pictures = !net_.pictures.empty();
        WriteCard(
            [&](KitLayerSpec& s) {
                s.cells.clear();
                for (const CompiledCell& c : roads_.cells)
                    s.cells.push_back(KitCell{c.id, {c.kind2, c.kind3, c.kind5}});
                for (const KitCell& c : roads_.upperCells)
                    s.cells.push_back(c);
            },
            [&](std::vector<KitMapFile>& files) {
                // The drawing's speed cameras, in the objects layer.
                if (!roads_.objectCells.empty()) {
                    KitLayerSpec objects;
                    objects.role = 4;
                    objects.subBlocks = 1;
                    for (const auto& [cell, unit] : roads_.objectCells)
                        objects.cells.push_back(KitCell{cell, {unit}});
                    for (KitMapFile& f : files)
                        if (f.role == 4) f.bytes = BuildLayerFile(objects, nullptr);
                }
                if (pictures)
                    files.push_back({"NAVIPIC.PXD", 3, BuildPictureIndex(pictured.index),
                                     KIT_PICTURE_BLOCK_TABLE_AT});
                if (moreFiles_) moreFiles_(files);
            });
        if (pictures) {
            ASSERT_EQ(WriteFileBytes(Host("RUDIDOV01.PXD"), BuildPictureFile(pictured.pictures, 0)),
                      0);
        }
        MapInstance* m = Open(mapBytes);
        ASSERT_EQ(m->openResult, 0u);
        if (pictures) {
            ASSERT_EQ(OpenPictureStore(800, 480), 0);
        }
        SetUpPlanner();
    }

    void SetUpPlanner() {
        savedNav_ = g_NavContext;
        g_NavContext = &nav_;
        nav_.viaPointLimit = 10;
        nav_.vehicle = &g_VehicleState;
        plannerMemory_.assign(RoutePlanContextSize() + 16, 0);
        planner_ = reinterpret_cast<RoutePlanContext*>(
            (reinterpret_cast<uintptr_t>(plannerMemory_.data()) + 15) & ~uintptr_t(15));
        nav_.routePlan = planner_;
        ASSERT_EQ(AllocPlannedRoute(&nav_), 0);
        ASSERT_EQ(InitRoutePlan(&nav_), 0);
        SetRoutePlanMode(0);
    }

    int32_t X(char letter) const {
        int32_t x, y;
        NetNodeUnits(net_, letter, &x, &y);
        return x;
    }
    int32_t Y(char letter) const {
        int32_t x, y;
        NetNodeUnits(net_, letter, &x, &y);
        return y;
    }
    RoutePointXY Point(const NetPoint& p) const {
        RoutePointXY out{};
        NetPointUnits(net_, p, &out.x, &out.y);
        return out;
    }

    // Plans a drawn route: its points, criterion, avoided links and options.
    int32_t Plan(const NetRoute& r) {
        Request(r);
        return StartRoutePlan(&request_);
    }

    // The request of a drawn route, in request_.
    void Request(const NetRoute& r) {
        request_ = RouteRequest{};
        points_.clear();
        for (const NetPoint& v : r.via)
            points_.push_back(Point(v));
        points_.push_back(Point(r.to));
        const RoutePointXY start = Point(r.from);
        request_.startX = start.x;
        request_.startY = start.y;
        request_.pointCount = int16_t(points_.size());
        request_.points = points_.data();
        request_.criterion = r.criterion;
        request_.tollFlag = r.criterion == 16 ? 1 : 0;
        if (r.HasOption("toll")) request_.avoidOptions |= 1;
        if (r.HasOption("nodes")) request_.avoidOptions |= 2;
        avoided_.clear();
        for (const NetAvoid& a : r.avoid)
            avoided_.push_back(Avoided(a.link[0], a.link[1], a.level, a.direction));
        request_.avoidedLinks = avoided_.empty() ? nullptr : avoided_.data();
        request_.avoidedLinkCount = uint16_t(avoided_.size());
    }

    // The avoided-link entry of the level-1 link between two letters (the link whose ends are
    // those letters' nodes).
    AvoidedLinkEntry Avoided(char a, char b, int32_t level, int32_t direction) {
        AvoidedLinkEntry e{};
        int32_t ax, ay, bx, by;
        NetNodeUnits(net_, a, &ax, &ay);
        NetNodeUnits(net_, b, &bx, &by);
        for (const CompiledCell& c : roads_.cells) {
            RoadView hv;
            if (hv.Open(c.id, 6) != 0) continue;
            for (int32_t k = 1; k <= hv.u.linkCount; ++k) {
                LinkAttrInfo attr{};
                RoadNodeInfo s{}, t{};
                if (!ReadLinkAttr(hv.u, k, &attr) || !ReadRoadNode(hv.u, attr.startNode, &s) ||
                    !ReadRoadNode(hv.u, attr.endNode, &t))
                    continue;
                const bool ab = Near(s, ax, ay) && Near(t, bx, by);
                const bool ba = Near(s, bx, by) && Near(t, ax, ay);
                if ((ab || ba) && KitAvoidedLink(uint32_t(c.id), k, level, direction, &e)) return e;
            }
        }
        ADD_FAILURE() << "no link " << a << b;
        return e;
    }

    static bool Near(const RoadNodeInfo& n, int32_t x, int32_t y) {
        return std::abs(n.x - x) <= 10 && std::abs(n.y - y) <= 10;
    }

    // The letter of a point (a drawn node within 10 units), 0 when none.
    char LetterAt(int32_t x, int32_t y) const {
        for (const auto& [letter, n] : net_.nodes) {
            int32_t lx, ly;
            NetNodeUnits(net_, letter, &lx, &ly);
            if (std::abs(lx - x) <= 10 && std::abs(ly - y) <= 10) return letter;
        }
        return 0;
    }

    // The stored route as the letters of the nodes it passes, legs joined by "|".
    std::string RouteLetters() const {
        const PlannedRoute* route = nav_.route;
        if (route == nullptr || route->present == 0) return "";
        std::string out;
        for (uint32_t s = 0; s < route->list->count; ++s) {
            const RouteSection& section = route->list->sections[s];
            std::string leg;
            auto add = [&](int32_t x, int32_t y) {
                const char c = LetterAt(x, y);
                if (c != 0 && (leg.empty() || leg.back() != c)) leg += c;
            };
            add(section.startNodeX, section.startNodeY);
            for (uint32_t k = 0; k < RouteSectionLinkCount(section); ++k) {
                const RouteLinkRecord* r = RouteSectionLink(*route->list, section, k);
                add(r->x, r->y);
            }
            out += (s > 0 ? "|" : "") + leg;
        }
        return out;
    }

    // Blocks of the engine (planner) left in the map pool.
    int32_t EngineBlocks() {
        const MemPool* pool = nav_.mapInstance->pool;
        const PoolBlock* blocks = PoolBlocks(pool);
        int32_t n = 0;
        for (uint32_t i = 0; i < pool->blockCount; ++i)
            n += blocks[i].state == PTR_USED && blocks[i].funcId == FUNC_ENGINE;
        return n;
    }

    // The result as the fixture writes it: letters, or the code.
    std::string Outcome(int32_t rc) const {
        if (rc == 0) return RouteLetters();
        char b[16];
        if (rc < 0 && rc != -1)
            std::snprintf(b, sizeof b, "0x%08X", uint32_t(rc));
        else
            std::snprintf(b, sizeof b, "%d", rc);
        return b;
    }

    // Other layer files of the card (a POI layer), edited before it is written.
    std::function<void(std::vector<KitMapFile>&)> moreFiles_;
    NetFixture net_;
    CompiledRoads roads_;
    RouteRequest request_{};
    std::vector<RoutePointXY> points_;
    std::vector<AvoidedLinkEntry> avoided_;
    std::vector<uint8_t> plannerMemory_;
    RoutePlanContext* planner_ = nullptr;
    NavContext* savedNav_ = nullptr;
};
