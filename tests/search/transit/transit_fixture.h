// Shared by the public-transport tests: a small network drawn as lines of station letters,
// written by the card kit onto a scratch card, and a transit context over it.
#pragma once

#include "core/navcontext.h"
#include "search/transit/transit_context.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/transitkit/transit_writer.h"

#include <map>
#include <string>
#include <vector>

namespace transit_fixture {

using namespace transitkit;

// Map units per metre near Vaduz, roughly: 47 in x, 32 in y.
constexpr int32_t X0 = kVaduzX, Y0 = kVaduzY;

struct NetLine {
    std::u16string name;
    std::string stations; // letters in riding order
    int16_t kind = 1;
};

struct Net {
    std::map<char, Point> at; // station positions
    std::vector<NetLine> lines;
    std::map<char, int16_t> kinds; // station kinds other than 1
};

// A station of every letter (index = order of the letters), one stop each (same index) 5 units
// off the station; a fresh link for every hop, every second one stored backwards (direction 0),
// its shape the two stops with a bend between them.
inline City BuildCity(const Net& net, const std::string& fileName = "city0.pxd") {
    City city;
    city.code = 990100;
    city.name = u"样城";
    city.fileName = fileName;
    std::map<char, uint16_t> index;
    for (const auto& [letter, p] : net.at) {
        uint16_t i = uint16_t(city.stations.size());
        index[letter] = i;
        Station s;
        auto kind = net.kinds.find(letter);
        s.kind = kind == net.kinds.end() ? 1 : kind->second;
        s.stops = {i};
        s.at = p;
        s.name = std::u16string(u"站") + char16_t(letter);
        city.stations.push_back(s);
        Stop stop;
        stop.station = i;
        stop.at = {p.x + 5, p.y + 5};
        stop.name = s.name + u"口";
        city.stops.push_back(stop);
    }
    for (size_t l = 0; l < net.lines.size(); ++l) {
        const NetLine& spec = net.lines[l];
        Line line;
        line.name = spec.name;
        line.kind = spec.kind;
        for (size_t k = 0; k < spec.stations.size(); ++k) {
            uint16_t s = index.at(spec.stations[k]);
            line.items.push_back({s, s, city.stops[s].at, 1});
            auto& served = city.stops[s].lines;
            if (std::find(served.begin(), served.end(), uint16_t(l)) == served.end())
                served.push_back(uint16_t(l));
            if (k == 0) continue;
            uint16_t from = index.at(spec.stations[k - 1]);
            Point a = city.stops[from].at, b = city.stops[s].at;
            Point bend{(a.x + b.x) / 2 + 10, (a.y + b.y) / 2 + 10};
            uint16_t id = uint16_t(city.links.size());
            if (id % 2 == 0) {
                city.links.push_back({from, s, 0, {a, bend, b}});
                line.links.push_back({id, 1});
            } else {
                city.links.push_back({s, from, 0, {b, bend, a}});
                line.links.push_back({id, 0});
            }
        }
        city.lines.push_back(line);
    }
    return city;
}

class TransitTest : public MapCardTest {
public:
    void SetUp() override {
        MapCardTest::SetUp();
        Start();
        std::memset(&context_, 0, sizeof context_);
        nav_.transitSearch = &context_;
        g_NavContext = &nav_;
    }
    void TearDown() override {
        TransitClose(&nav_);
        g_NavContext = nullptr;
        MapCardTest::TearDown();
    }
    // Writes the cities onto the card and opens the index (city 0 selected).
    void Open(const std::vector<City>& cities, int32_t version = kPoolVersion) {
        ASSERT_TRUE(WriteTransitFiles(dir_.string(), cities, version));
        ASSERT_EQ(TransitOpen(&nav_), 0);
    }
    void OpenNet(const Net& net, int32_t version = kPoolVersion) {
        Open({BuildCity(net)}, version);
    }
    // Patches bytes of a card file after it was written.
    void Patch(const std::string& name, size_t at, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(Host(name).c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, long(at), SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static std::vector<uint8_t> U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
    static std::vector<uint8_t> U32(uint32_t v) {
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }

    TransitContext context_;
};

} // namespace transit_fixture
