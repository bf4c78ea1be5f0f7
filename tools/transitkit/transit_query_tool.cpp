// transitquery CARD COMMAND...: the card's public-transport search, for review and for the
// oracle (tools/cardcheck/transitcheck.py). Stations are given by index or by name.
//   cities | lines | stations            the directory and the first city's tables
//   search-lines Q | search-stations Q | search-places Q
//   station-lines S                      the lines serving a station
//   plan FROM TO [WALK_METRES]           routes between two stations, best first
//   plan-all [WALK_METRES] [PAIRS SEED]  every pair (or PAIRS seeded pairs): one "route" line
//                                        per route: from to index rides, each ride
//                                        line:board:alight:stops
//   near X Y RADIUS                      stations near a point
//   shape LINE FROM_NODE TO_NODE         the line's course between two nodes
// transitquery CARD --batch: every line of standard input is one command and its arguments,
// answered on the card opened once (an oracle's questions without a program start each), each
// answer followed by a line "end RC" (0, 1 failed, 2 no such command, 3 not a command line).
#include "core/navcontext.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "port/win_text.h"
#include "search/transit/transit_context.h"
#include "search/transit/transit_geometry.h"
#include "search/transit/transit_plan.h"
#include "tools/probekit/probe_card.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A batch line is at most this long and holds at most this many fields (a command takes four).
constexpr size_t kBatchLineBytes = 1024;
constexpr size_t kBatchFields = 8;
// Seeded pairs of one plan-all: the sample network's every pair is some 31,000.
constexpr int32_t kMostPairs = 1000000;

TransitContext s_Context;

std::string Utf8(const char16_t* text) {
    return port::Utf16ToUtf8(text);
}

std::string StationName(uint32_t station) {
    char16_t name[32] = {};
    TransitGetStationName(station, name, sizeof name);
    return Utf8(name);
}

std::string LineName(uint32_t line) {
    char16_t name[20] = {};
    TransitGetLineName(line, name, sizeof name);
    return Utf8(name);
}

// A station by index or by its exact name; -1 when there is none.
int32_t StationArg(NavContext* nav, const std::string& arg) {
    char* end = nullptr;
    long v = std::strtol(arg.c_str(), &end, 10);
    if (end != arg.c_str() && *end == 0) return int32_t(v);
    for (int32_t i = 0; i < TransitGetStationCount(nav); ++i)
        if (StationName(uint32_t(i)) == arg) return i;
    return -1;
}

void PrintRoute(const TransitRoute& r) {
    for (int32_t k = 0; k < r.rideCount; ++k) {
        const TransitRide& ride = r.rides[k];
        std::printf("%s%s %s -> %s, %d stops", k ? "; change to " : "  ",
                    LineName(ride.line).c_str(), StationName(ride.boardStation).c_str(),
                    StationName(ride.alightStation).c_str(), ride.stops);
    }
    std::printf("\n");
}

std::vector<uint8_t> s_Work(512 * 1024);

int32_t Plan(int32_t from, int32_t to, int32_t walk, TransitRoute* routes, int32_t* count) {
    *count = TRANSIT_ROUTE_CAPACITY;
    return TransitPlanBetweenStations(uint32_t(from), uint32_t(to), 0, walk, routes, count,
                                      s_Work.data(), int32_t(s_Work.size()));
}

// A command and its arguments (ARGS[0] the command): its answer on standard output; 0, 1 when
// it failed, 2 when there is no such command.
int Answer(NavContext* nav, const std::vector<std::string>& args) {
    const std::string& command = args[0];
    const size_t argc = args.size();
    auto arg = [&](size_t i) { return i < argc ? args[i] : std::string(); };
    auto number = [&](size_t i) { return std::atoi(arg(i).c_str()); };
    int rc = 0;
    if (command == "cities") {
        for (int32_t i = 0; i < TransitGetCityCount(nav); ++i) {
            CityInfo info{};
            TransitGetCityEntry(nav, i, &info);
            std::printf("%d\t%u\t%s\n", i, info.code, Utf8(info.name).c_str());
        }
    } else if (command == "lines") {
        for (int32_t i = 0; i < TransitGetLineCount(nav); ++i) {
            StopEntry stops[64];
            int32_t n = 0;
            TransitGetLineStops(uint32_t(i), stops, 64, &n);
            std::printf("%d\t%s\t%d stops\n", i, LineName(uint32_t(i)).c_str(), n);
        }
    } else if (command == "stations") {
        for (int32_t i = 0; i < TransitGetStationCount(nav); ++i) {
            int16_t kind = 0;
            StationDetail d{};
            TransitGetStationDetail(uint32_t(i), &d);
            TransitReadStationKind(&s_Context, uint32_t(i), &kind);
            std::printf("%d\t%s\tkind %d\t%d stops\n", i, StationName(uint32_t(i)).c_str(), kind,
                        d.count);
        }
    } else if (command == "search-lines" || command == "search-stations" ||
               command == "search-places") {
        std::u16string q = port::Utf8ToUtf16(arg(1));
        if (command == "search-lines") {
            LineNameEntry found[64];
            int32_t n = TransitSearchLines(q.c_str(), found, 64);
            for (int32_t i = 0; i < n; ++i)
                std::printf("%d\t%s\tkind %d\n", found[i].line, Utf8(found[i].name).c_str(),
                            found[i].kind);
        } else if (command == "search-stations") {
            StationNameEntry found[128];
            int32_t n = TransitSearchStations(q.c_str(), found, 128);
            for (int32_t i = 0; i < n; ++i)
                std::printf("%d\t%s\n", found[i].station, Utf8(found[i].name).c_str());
        } else {
            PlaceRef found[64];
            int32_t n = TransitSearchPlaces(q.c_str(), found, 64);
            for (int32_t i = 0; i < n; ++i) {
                PlaceDetail d{};
                TransitGetPlaceRecord(&found[i], &d);
                std::printf("%d\t%s\n", found[i].place, Utf8(d.name).c_str());
            }
        }
    } else if (command == "station-lines") {
        int32_t s = StationArg(nav, arg(1));
        LineNameEntry lines[256];
        int32_t n = s < 0 ? -1 : TransitGetStationLines(uint32_t(s), lines, 256);
        for (int32_t i = 0; i < n; ++i)
            std::printf("%d\t%s\n", lines[i].line, Utf8(lines[i].name).c_str());
        if (n < 0) rc = 1;
    } else if (command == "plan") {
        int32_t from = StationArg(nav, arg(1)), to = StationArg(nav, arg(2));
        int32_t walk = argc > 3 ? number(3) : 0;
        TransitRoute routes[TRANSIT_ROUTE_CAPACITY];
        int32_t count = 0;
        if (from < 0 || to < 0 || Plan(from, to, walk, routes, &count) != 0) {
            std::fprintf(stderr, "transitquery: no such station or the planner failed\n");
            return 1;
        }
        std::printf("%s -> %s: %d routes\n", StationName(uint32_t(from)).c_str(),
                    StationName(uint32_t(to)).c_str(), count);
        for (int32_t i = 0; i < count; ++i)
            PrintRoute(routes[i]);
    } else if (command == "plan-all") {
        int32_t walk = argc > 1 ? number(1) : 0;
        int32_t stations = TransitGetStationCount(nav);
        std::vector<std::pair<int32_t, int32_t>> pairs;
        if (argc > 3) {
            if (number(2) < 0 || number(2) > kMostPairs) {
                std::fprintf(stderr, "transitquery: plan-all takes 0 to %d pairs\n", kMostPairs);
                return 1;
            }
            std::mt19937 random(uint32_t(number(3)));
            for (int32_t i = 0; i < number(2); ++i)
                pairs.push_back({int32_t(random() % uint32_t(stations)),
                                 int32_t(random() % uint32_t(stations))});
        } else {
            for (int32_t a = 0; a < stations; ++a)
                for (int32_t b = 0; b < stations; ++b)
                    pairs.push_back({a, b});
        }
        TransitRoute routes[TRANSIT_ROUTE_CAPACITY];
        for (auto [a, b] : pairs) {
            int32_t count = 0;
            if (Plan(a, b, walk, routes, &count) != 0) {
                std::printf("error %d %d\n", a, b);
                continue;
            }
            std::printf("pair %d %d %d\n", a, b, count);
            for (int32_t i = 0; i < count; ++i) {
                std::printf("route %d %d %d", a, b, i);
                for (int32_t k = 0; k < routes[i].rideCount; ++k) {
                    const TransitRide& r = routes[i].rides[k];
                    std::printf(" %d:%d:%d:%d:%d:%d:%d:%d:%d", r.line, r.boardStation,
                                r.alightStation, r.stops, r.image.kind, r.boardX, r.boardY,
                                r.alightX, r.alightY);
                }
                std::printf("\n");
            }
        }
    } else if (command == "near") {
        // First line: the map units per metre the search scales by at the point.
        int32_t ux = 0, uy = 0;
        UnitsPerMetre(number(1), number(2), &ux, &uy);
        std::printf("units %d %d\n", ux, uy);
        NamedStationDetail near[32];
        int32_t n = TransitFindStationsNear(number(1), number(2), number(3), nullptr, near, 32, 0);
        for (int32_t i = 0; i < n; ++i)
            std::printf("%d\t%s\t%d\t%d\n", near[i].detail.station,
                        StationName(near[i].detail.station).c_str(), near[i].detail.x,
                        near[i].detail.y);
    } else if (command == "shape") {
        GeoPoint points[2048];
        int32_t n = TransitGetLineShapeBetween(uint32_t(number(1)), uint16_t(number(2)),
                                               uint16_t(number(3)), 0, 0, 0, 0, 0, points, 2048);
        for (int32_t i = 0; i < n; ++i)
            std::printf("%d %d\n", points[i].x, points[i].y);
    } else {
        std::fprintf(stderr, "transitquery: unknown command %s\n", command.c_str());
        rc = 2;
    }
    return rc;
}

// A batch line: a command and its arguments, separated by blanks or tabs; false when it is too
// long or holds too many fields to be one.
bool ReadCommandLine(const std::string& line, std::vector<std::string>* args) {
    args->clear();
    if (line.size() > kBatchLineBytes) return false;
    std::istringstream fields(line);
    for (std::string field; fields >> field;) {
        if (args->size() == kBatchFields) return false;
        args->push_back(field);
    }
    return !args->empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CARD COMMAND [ARGS...] (see the source's head)\n", argv[0]);
        return 2;
    }
    probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "transitquery", argv[1])) return 1;
    g_NavContext = &probe.nav;
    if (!probekit::ProbeMapOpened(&probe, "transitquery", argv[1],
                                  InitMapDatabase(&probe.nav) == 0))
        return 1;
    NavContext* nav = &probe.nav;
    nav->transitSearch = &s_Context;
    if (TransitOpen(nav) != 0 || TransitIsReady() != 0) {
        std::fprintf(stderr, "transitquery: %s has no public-transport data (ptdata.pxd)\n",
                     argv[1]);
        return 1;
    }
    int rc = 0;
    if (std::string(argv[2]) == "--batch") {
        std::vector<std::string> args;
        for (std::string line; std::getline(std::cin, line);) {
            const int answered = ReadCommandLine(line, &args) ? Answer(nav, args) : 3;
            if (answered == 3)
                std::fprintf(stderr, "transitquery: not a command: %.80s\n", line.c_str());
            std::printf("end %d\n", answered);
            std::fflush(stdout);
            rc |= answered != 0;
        }
    } else {
        rc = Answer(nav, std::vector<std::string>(argv + 2, argv + argc));
    }
    TransitClose(nav);
    return rc;
}
