// libFuzzer target of the public-transport files: the input is ptdata.pxd and a city file
// (two parts), opened through a transit context on a map instance's pool as the search opens
// them, then walked by every lookup, the name searches, the planner and the geometry queries,
// with lists that must stay within their bounds whatever the counts say; the city file read from
// memory or, the card out, from the card.
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "search/transit/transit_context.h"
#include "search/transit/transit_geometry.h"
#include "search/transit/transit_plan.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/transitkit/transit_writer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace transitkit;

constexpr int32_t kX = 419475240, kY = 169707600;

City Seed(bool loop) {
    City c;
    c.name = u"样城";
    c.fileName = "c0.pxd";
    for (int i = 0; i < 4; ++i) {
        c.stations.push_back({int16_t(i == 3 ? -1 : 1), {uint16_t(i)}, {kX + 900 * i, kY}, u"站"});
        c.stops.push_back({uint16_t(i), {kX + 900 * i, kY + 5}, {0}, u"口"});
    }
    Line line;
    line.name = u"5路(夜班)";
    line.pair = 0;
    std::string order = loop ? "01230" : "0123";
    for (size_t k = 0; k < order.size(); ++k) {
        uint16_t s = uint16_t(order[k] - '0');
        line.items.push_back({s, s, c.stops[s].at});
        if (k == 0) continue;
        uint16_t from = uint16_t(order[k - 1] - '0');
        c.links.push_back({from, s, 0, {c.stops[from].at, c.stops[s].at}});
        line.links.push_back({uint16_t(k - 1), uint16_t(k % 2)});
    }
    c.lines = {line};
    c.pairs = {{0, 0}};
    Place place;
    place.name = u"广场";
    c.places = {place};
    c.aux = {Aux{}};
    return c;
}

std::vector<uint8_t> s_Memory;
NavContext s_Nav;
TransitContext s_Context;
alignas(8) uint8_t s_Work[64 * 1024];

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    FuzzSeedCardFile(card, "ptdata.pxd");
    for (int32_t version : {kSlotVersion, kPoolVersion, kPoolVersion + 1})
        for (bool loop : {false, true}) {
            City c = Seed(loop);
            c.fileName = "c0.pxd";
            FuzzBytes index = IndexFile({c}, version), city = CityFile(c, version);
            FuzzBytes joined = index;
            joined.insert(joined.end(), kFuzzPartMark, kFuzzPartMark + sizeof kFuzzPartMark - 1);
            joined.insert(joined.end(), city.begin(), city.end());
            FuzzSeed("kit_" + std::to_string(version) + (loop ? "_loop" : ""), joined);
        }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzCard();
    FreeMapDatabase();
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 2);
    FuzzPutFile("ptdata.pxd", parts[0].data, parts[0].size);
    if (parts.size() > 1)
        FuzzPutFile("c0.pxd", parts[1].data, parts[1].size);
    else
        FuzzRemoveFile("c0.pxd");
    s_Memory.assign((4u << 20) + 16, 0);
    std::memset(&s_Nav, 0, sizeof s_Nav);
    std::snprintf(s_Nav.programFolder, sizeof s_Nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    s_Nav.mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(s_Memory.data()) + 15) & ~uintptr_t(15));
    s_Nav.mapInstanceSize = 4u << 20;
    InitMapDatabase(&s_Nav);
    std::memset(&s_Context, 0, sizeof s_Context);
    s_Nav.transitSearch = &s_Context;
    g_NavContext = &s_Nav;
    if (TransitOpen(&s_Nav) == 0 && TransitIsReady() == 0) {
        // Half the inputs are read with the card out: nothing held, every read through the
        // window from the open file.
        port::SetCardPresent(size % 2 == 0);
        int32_t stations = std::min(TransitGetStationCount(&s_Nav), 6);
        int32_t lines = std::min(TransitGetLineCount(&s_Nav), 4);
        auto detail = std::make_unique<LineDetail>();
        for (int32_t hide : {1, 0}) {
            TransitSetHideSpecialStations(hide);
            for (int32_t i = 0; i < std::max(lines, 1); ++i) {
                TransitGetLineDetail(uint32_t(i), detail.get());
                StopEntry stops[20];
                int32_t n = 0;
                TransitGetLineStops(uint32_t(i), stops, 20, &n);
                uint16_t a, b;
                TransitGetLinePair(uint32_t(i), &a, &b);
                GeoPoint points[64];
                TransitGetLineShapeBetween(uint32_t(i), 0, 3, kX, kY, kX + 2700, kY, 1, points, 64);
                TransitGetLoopLineShapeBetween(uint32_t(i), 2, 1, kX, kY, kX, kY, 1, points, 64);
                TransitGetLinkShape({uint16_t(i), uint16_t(i & 1)}, points, 64);
            }
            for (int32_t i = 0; i < std::max(stations, 1); ++i) {
                LineNameEntry names[40];
                TransitGetStationLines(uint32_t(i), names, 40);
                TransitGetStopLines(uint32_t(i), names, 40);
                StationDetail d;
                TransitGetStationDetail(uint32_t(i), &d);
            }
        }
        LineNameEntry lineNames[8];
        StationNameEntry stationNames[8];
        PlaceRef places[8];
        TransitSearchLines(u"五", lineNames, 8);
        TransitSearchStations(u"站", stationNames, 8);
        TransitSearchPlaces(u"广", places, 8);
        PlaceDetail place;
        if (TransitSearchPlaces(u"广", places, 1) == 1) TransitGetPlaceRecord(&places[0], &place);
        AuxDetail aux;
        TransitGetAuxRecord(0, &aux);
        NamedStationDetail near[8];
        TransitFindStationsNear(kX, kY, 5000, nullptr, near, 8, 0);
        TransitRoute routes[8];
        int32_t count = 8;
        TransitPlanBetweenStations(0, uint32_t(std::max(stations - 1, 0)), 0, 300, routes, &count,
                                   s_Work, sizeof s_Work);
        uint16_t starts[] = {0, 1}, ends[] = {2, 3};
        for (int32_t stage = 0; stage < 4; ++stage) {
            count = 8;
            TransitPlanStage(starts, 2, ends, 2, stage, 0, 200, nullptr, 0, routes, &count, s_Work,
                             sizeof s_Work, nullptr);
        }
    }
    port::SetCardPresent(1);
    TransitClose(&s_Nav);
    g_NavContext = nullptr;
    FreeMapDatabase();
    return 0;
}
