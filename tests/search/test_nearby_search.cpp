// POIs by place over the map data's POI layer: on a kit card the limits, the orders and the
// skipped damaged records; on the sample card every answer against a brute force over
// CARD.pois.tsv with the scaled distance, whose metres GeographicLib confirms.
#include "search/nearby_search.h"

#include "mapdb/geom_int.h"
#include "platform/le_bytes.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "search/search_result.h"
#include "tests/mapdb/map_card_fixture.h"
#include "tools/mapkit/render_units.h"

#include "port/win_text.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace test_nearby_search {

constexpr int32_t X = kVaduzX, Y = kVaduzY;

// The buffer has at least one element even for n of zero or less, so data() can be handed to a
// search in each case.
std::vector<SearchResultRecord> Results(int32_t n) {
    return std::vector<SearchResultRecord>(size_t(n > 0 ? n : 1));
}

// The scaled distance as the search defines it, written out again: the map database's integer
// root answers the Newton step after floor(sqrt(n)), so it rounds up near half-way.
struct Scale {
    // sx and sy are the map units in 1024 metres along each axis, and dx and dy are the search
    // radius in map units. All four are cut to whole numbers, as the brute force must round where
    // the search rounds.
    int32_t sx, sy, dx, dy;
};
// The scale belongs to the query point, so it must be taken again for each centre. A caller that
// needs only sx and sy passes radius 0, which leaves dx and dy at 0.
Scale ScaleAt(int32_t x, int32_t y, int32_t radius) {
    double mx = 0, my = 0;
    EXPECT_EQ(MetresPerUnit(x, y, &mx, &my), 0);
    return Scale{int32_t(1024 / mx), int32_t(1024 / my), int32_t(radius / mx),
                 int32_t(radius / my)};
}
// Each leg becomes metres before the root is taken: units * 1024 / (units per 1024 m). With sx =
// 50000, an offset of 5000 units gives 5120000 / 50000 = 102. The division drops the fraction, so
// computing in floating point would give other answers.
int64_t Scaled(const Scale& s, int32_t x, int32_t y, int32_t px, int32_t py) {
    const int64_t a = (int64_t(px) - x) * 1024 / s.sx, b = (int64_t(py) - y) * 1024 / s.sy;
    // A leg of 31600 or more gets a distance beyond every radius used here. Below that limit the
    // sum of squares stays under 2 * 31600 * 31600 = 1997120000, which is less than the far value
    // and fits a signed 32-bit number.
    if (std::llabs(a) >= 31600 || std::llabs(b) >= 31600) return 2000000000;
    const uint64_t n = uint64_t(a * a + b * b);
    // A POI exactly at the centre must leave here, because a root of 0 would divide by zero in the
    // last step.
    if (n == 0) return 0;
    uint64_t root = uint64_t(std::sqrt(double(n)));
    // The double root may be off by one either way, so the two loops settle it to the exact floor
    // of the square root.
    while (root * root > n)
        --root;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    // The step adds one only when n is just below the next square: n = 8 has root 2 and gives (4 +
    // 2) / 2 = 3, while n = 7 gives (3 + 2) / 2 = 2.
    return int64_t((n / root + root) / 2);
}

// Each test writes its own small card through Lay and opens it, so the expected answers follow
// from the row's arithmetic alone.
class NearbyKitCard : public MapCardTest {
protected:
    // POIs east of Vaduz at 100 m steps, kinds cycling through three codes; POI i is named
    // "i" and carries letter key K<i>.
    void Lay(std::vector<KitPoi> pois, const std::function<void(Bytes&)>& damage = nullptr) {
        pois_ = std::move(pois);
        WriteCard(nullptr, [&](std::vector<KitMapFile>& f) {
            KitLayerSpec layer;
            layer.role = 2;
            layer.subBlocks = 1;
            layer.cells = KitPoiCells(pois_);
            // The damage goes into the first unit of every cell before the layer file is built
            // from those cells, so the file carries the altered bytes.
            if (damage)
                for (KitCell& c : layer.cells)
                    damage(c.units[0]);
            // Only files already in the kit's list get new bytes. None is added, so the kit must
            // bring a file of role 2 for the POIs to reach the card.
            for (KitMapFile& file : f)
                if (file.role == 2) file.bytes = BuildLayerFile(layer, nullptr);
        });
        Open(16u << 20);
    }
    // POI i lies (i + 1) * 100 m east, and its kind follows i % 3: 0, 3, 6 are 1920, then 1, 4, 7
    // are 1101, then 2, 5, 8 are 2101. The expected lists below rest on this pattern.
    static std::vector<KitPoi> Row(int32_t n) {
        std::vector<KitPoi> pois;
        const Scale s = ScaleAt(X, Y, 0);
        const uint32_t kinds[] = {1920, 1101, 2101};
        for (int32_t i = 0; i < n; ++i) {
            // i * 100 m east, and a little north so that no two distances tie
            const int32_t dx = int32_t(int64_t(i + 1) * 100 * s.sx / 1024);
            std::string key = "K" + std::to_string(i);
            pois.push_back(
                {kinds[i % 3], {X + dx, Y + i}, port::Utf8ToUtf16(std::to_string(i)), key, 990101});
        }
        return pois;
    }
    std::vector<KitPoi> pois_;
};

// n is the count the search wrote back, not the buffer's size. Records past it are not results and
// must not be read.
std::vector<std::u16string> Names(const std::vector<SearchResultRecord>& r, int32_t n) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < n; ++i)
        out.emplace_back(r[size_t(i)].name);
    return out;
}

// The count argument goes in as the capacity and comes back as the number of records written, so
// every call needs it set afresh.
TEST_F(NearbyKitCard, LimitsAndOrders) {
    Lay(Row(50));
    std::vector<SearchResultRecord> r = Results(10);
    struct Case {
        const char* what;
        int32_t radius, byDistance, capacity, result, count;
    };
    // In distance order a full buffer is no error: the nearest 10 of 50 come back with result 0.
    // In cell order the same capacity ends with 208 and the 10 records found so far. Radius 450
    // holds the POIs at 100, 200, 300 and 400 m, and the next lies at 500.
    const std::vector<Case> cases = {
        {"the largest radius", 29000, 1, 10, 0, 10},
        {"one metre more", 29001, 1, 10, 210, 0},
        {"10 of 50 in distance order", 6000, 1, 10, 0, 10},
        {"cell order fills and stops", 6000, 0, 10, 208, 10},
        {"cell order with room for all", 6000, 0, 60, 0, 50},
        {"a radius that holds four", 450, 1, 10, 0, 4},
    };
    for (const Case& c : cases) {
        r = Results(c.capacity);
        int32_t n = c.capacity;
        EXPECT_EQ(
            NearbyPoiSearch(X, Y, c.radius, 0, nullptr, nullptr, 0, c.byDistance, &n, r.data()),
            c.result)
            << c.what;
        EXPECT_EQ(n, c.count) << c.what;
    }
    // Nearest first, each with its distance.
    r = Results(10);
    int32_t n = 10;
    ASSERT_EQ(NearbyPoiSearch(X, Y, 6000, 0, nullptr, nullptr, 0, 1, &n, r.data()), 0);
    const std::vector<std::u16string> nearest = {u"0", u"1", u"2", u"3", u"4",
                                                 u"5", u"6", u"7", u"8", u"9"};
    EXPECT_EQ(Names(r, n), nearest);
    for (int32_t i = 0; i < n; ++i) {
        const PoiResultFields f = ReadResultFields(r[size_t(i)]);
        // Two metres of slack cover the whole-number divisions, once when Row places the POI and
        // again when the search measures it.
        EXPECT_NEAR(f.distance, (i + 1) * 100, 2) << i;
        EXPECT_EQ(f.sourcePos & 15u, 0u) << "source kind 0, the map data";
    }
}

TEST_F(NearbyKitCard, KindsKeywordsAndKindLists) {
    Lay(Row(30));
    const uint32_t fuel = 1920;
    std::vector<SearchResultRecord> r = Results(10);
    int32_t n = 10;
    // Of the 30 POIs, the ten with i % 3 == 0 are 1920, so they exactly fill the capacity of 10.
    ASSERT_EQ(NearbyPoiSearch(X, Y, 29000, 1, &fuel, nullptr, 0, 1, &n, r.data()), 0);
    EXPECT_EQ(Names(r, n), (std::vector<std::u16string>{u"0", u"3", u"6", u"9", u"12", u"15", u"18",
                                                        u"21", u"24", u"27"}));
    // A narrow keyword is matched in the letter key, a wide one in the name.
    n = 10;
    // Eleven keys match, K2 and K20 to K29. The capacity of 10 drops the farthest, so 29 is
    // missing from the expected names.
    ASSERT_EQ(NearbyPoiSearch(X, Y, 29000, 0, nullptr, "K2", 1, 1, &n, r.data()), 0);
    EXPECT_EQ(Names(r, n), (std::vector<std::u16string>{u"2", u"20", u"21", u"22", u"23", u"24",
                                                        u"25", u"26", u"27", u"28"}));
    n = 10;
    ASSERT_EQ(NearbyPoiSearch(X, Y, 29000, 0, nullptr, u"17", 2, 1, &n, r.data()), 0);
    EXPECT_EQ(Names(r, n), std::vector<std::u16string>{u"17"});

    uint32_t kinds[8] = {};
    n = 8;
    // The kinds come back without repeats and in ascending order, although the nearest POI is of
    // kind 1920 and not 1101.
    ASSERT_EQ(ListPoiKindsAround(X, Y, 29000, &n, kinds), 0);
    EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + n), (std::vector<uint32_t>{1101, 1920, 2101}));
    // Three kinds lie in range and only two fit, which makes this call fail where the one before
    // succeeded.
    n = 2;
    EXPECT_EQ(ListPoiKindsAround(X, Y, 29000, &n, kinds), 208) << "the kind list full";
    n = 8;
    ASSERT_EQ(ListPoiKindsAround(X, Y, 150, &n, kinds), 0);
    EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + n), std::vector<uint32_t>{1920})
        << "only POI 0 lies within 150 m";

    // A polygon holding POIs 5..9.
    const Scale s = ScaleAt(X, Y, 0);
    // This is the same conversion from metres to map units as in Row, so the polygon's edges and
    // the POIs share one scale.
    auto east = [&](int32_t m) { return X + int32_t(int64_t(m) * s.sx / 1024); };
    // The ring is closed by repeating its first point, and that repeat is part of the count of 5.
    // The east and west edges run half-way between POIs, at 550 and 1050 m, so rounding can't
    // carry a POI across: 5 to 9 lie at 600 to 1000 m.
    const GeoPoint box[] = {{east(550), Y - 500},
                            {east(1050), Y - 500},
                            {east(1050), Y + 500},
                            {east(550), Y + 500},
                            {east(550), Y - 500}};
    n = 10;
    ASSERT_EQ(AreaPoiSearch(5, box, 0, nullptr, nullptr, 0, &n, r.data()), 0);
    std::vector<std::u16string> inside = Names(r, n);
    // An area search takes no distance order, so the names are sorted before they are compared.
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::u16string>{u"5", u"6", u"7", u"8", u"9"}));
    n = 10;
    ASSERT_EQ(AreaPoiSearch(5, box, 1, &fuel, nullptr, 0, &n, r.data()), 0);
    EXPECT_EQ(Names(r, n), (std::vector<std::u16string>{u"6", u"9"}));
    n = 4;
    // Five POIs match and four fit, so the search reports 208 but keeps the four it wrote.
    EXPECT_EQ(AreaPoiSearch(5, box, 0, nullptr, nullptr, 0, &n, r.data()), 208);
    EXPECT_EQ(n, 4);
    n = 8;
    ASSERT_EQ(ListPoiKindsInArea(5, box, &n, kinds), 0);
    EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + n), (std::vector<uint32_t>{1101, 1920, 2101}));
}

TEST_F(NearbyKitCard, WithoutThePoiLayerNothingIsSearched) {
    WriteCard(nullptr, [](std::vector<KitMapFile>& f) {
        // The layer's file is taken off the card altogether, not emptied. The search then answers
        // 205 and sets the count to 0.
        f.erase(std::remove_if(f.begin(), f.end(), [](const KitMapFile& m) { return m.role == 2; }),
                f.end());
    });
    Open(16u << 20);
    std::vector<SearchResultRecord> r = Results(4);
    int32_t n = 4;
    EXPECT_EQ(NearbyPoiSearch(X, Y, 1000, 0, nullptr, nullptr, 0, 1, &n, r.data()), 205);
    EXPECT_EQ(n, 0);
    uint32_t kinds[4];
    n = 4;
    EXPECT_EQ(ListPoiKindsAround(X, Y, 1000, &n, kinds), 205);
}

// Each record's texts are checked against its unit's text area: a damaged one is skipped, the
// others are still found.
TEST_F(NearbyKitCard, RecordsWithTextsOutsideTheUnitAreSkipped) {
    const std::vector<KitPoi> pois = Row(6);
    struct Damage {
        const char* what;
        uint32_t at; // within the 40-byte record
        uint32_t width, value;
    };
    // Offsets and widths are those of the fields in the POI record. 0x8000 is -32768 as a signed
    // 16-bit number, so that case checks the lower bound, and the large values check the upper
    // one.
    const std::vector<Damage> damages = {
        {"texts offset", 16, 4, 0x7FFFFFF0},
        {"texts length", 20, 4, 0x7FFFFFF0},
        {"name offset", 24, 2, 0x7FF0},
        {"negative name offset", 24, 2, 0x8000},
        {"name length past the texts", 32, 1, 0xFF},
    };
    for (const Damage& d : damages) {
        // The callback runs for every cell and fails on a unit without POI 1, so the six POIs must
        // not be spread over cells that lack it.
        Lay(pois, [&](Bytes& unit) {
            // POI 1's record: its kind, x and y in a row.
            uint8_t head[12];
            PutLe32(head, pois[1].code);
            PutLe32(head + 4, uint32_t(pois[1].point.x));
            PutLe32(head + 8, uint32_t(pois[1].point.y));
            // Twelve bytes of kind, x and y in little-endian order identify the start of the
            // record without knowing the unit's layout.
            auto it = std::search(unit.begin(), unit.end(), head, head + 12);
            // A failed ASSERT returns from the lambda only, which is enough to keep the end
            // iterator from being dereferenced.
            ASSERT_NE(it, unit.end());
            uint8_t* r = &*it;
            // The value is written low byte first: 0x7FF0 with width 2 becomes F0 7F.
            for (uint32_t b = 0; b < d.width; ++b)
                r[d.at + b] = uint8_t(d.value >> (8 * b));
        });
        std::vector<SearchResultRecord> r = Results(10);
        int32_t n = 10;
        ASSERT_EQ(NearbyPoiSearch(X, Y, 2000, 0, nullptr, u"", 2, 1, &n, r.data()), 0) << d.what;
        EXPECT_EQ(Names(r, n), (std::vector<std::u16string>{u"0", u"2", u"3", u"4", u"5"}))
            << d.what;
        // The database is released before the next round writes and opens another card.
        FreeMapDatabase();
    }
}

// The sample card: CARD.pois.tsv lists every POI with its code, x and y.
struct Listed {
    uint32_t kind;
    int32_t x, y;
};
// Without the environment variable the list is empty and card stays untouched. Rows of fewer than
// three columns are skipped, but the first three must start with numbers, as std::stoul and
// std::stoi throw on other text.
std::vector<Listed> SamplePois(std::string* card) {
    const char* env = std::getenv("NAVI_SAMPLE_CARD");
    std::vector<Listed> out;
    if (env == nullptr) return out;
    *card = env;
    std::ifstream in(*card + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() < 3) continue;
        out.push_back({uint32_t(std::stoul(c[0])), std::stoi(c[1]), std::stoi(c[2])});
    }
    return out;
}

class NearbySampleCard : public MapCardTest {
protected:
    void SetUp() override {
        MapCardTest::SetUp();
        pois_ = SamplePois(&card_);
        // Skipping in SetUp also keeps the test body from running, so the tests may use pois_[0]
        // without a check.
        if (pois_.empty()) GTEST_SKIP() << "the sample card has no POIs";
        // Whatever is mounted goes first, so that the sample card is the one opened.
        port::UnmountAll();
        ASSERT_EQ(port::MountCard(card_), 1);
        Open(16u << 20);
    }
    std::string card_;
    std::vector<Listed> pois_;
};

// Coordinates are in 1/3600000 degree, x the longitude and y the latitude. Inverse takes latitude
// first, hence y before x.
double GeodesicMetres(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double m = 0;
    GeographicLib::Geodesic::WGS84().Inverse(y0 / 3600000.0, x0 / 3600000.0, y1 / 3600000.0,
                                             x1 / 3600000.0, m);
    return m;
}

TEST_F(NearbySampleCard, NearestFirstEqualsABruteForce) {
    std::mt19937 rng(69);
    // The query points are drawn from the bounding box of all POIs, so that most searches have
    // something near them.
    int32_t x0 = pois_[0].x, x1 = x0, y0 = pois_[0].y, y1 = y0;
    for (const Listed& p : pois_) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    std::uniform_int_distribution<int32_t> px(x0, x1), py(y0, y1), radius(100, 29000),
        capacity(1, 40);
    int32_t found = 0, checkedMetres = 0;
    for (int32_t q = 0; q < 1000; ++q) {
        const int32_t x = px(rng), y = py(rng), r = radius(rng), cap = capacity(rng);
        const Scale s = ScaleAt(x, y, r);
        std::multimap<int64_t, std::pair<int32_t, int32_t>> brute;
        for (const Listed& p : pois_) {
            // The box test is not covered by the distance test. dx and dy are cut down and so is
            // Scaled, so a POI one unit outside the box can still come out at d <= r.
            if (std::abs(int64_t(p.x) - x) > s.dx || std::abs(int64_t(p.y) - y) > s.dy) continue;
            const int64_t d = Scaled(s, x, y, p.x, p.y);
            if (d <= r) brute.insert({d, {p.x, p.y}});
        }
        std::vector<SearchResultRecord> out = Results(cap);
        int32_t n = cap;
        ASSERT_EQ(NearbyPoiSearch(x, y, r, 0, nullptr, nullptr, 0, 1, &n, out.data()), 0) << q;
        ASSERT_EQ(n, std::min<int32_t>(cap, int32_t(brute.size()))) << q;
        found += n;
        // Distances equal the brute force's first n; positions as sets per distance.
        std::map<int64_t, std::multiset<std::pair<int32_t, int32_t>>> got, want;
        auto it = brute.begin();
        int64_t last = -1;
        for (int32_t i = 0; i < n; ++i, ++it) {
            const PoiResultFields f = ReadResultFields(out[size_t(i)]);
            // POIs at equal distance may come in another order than in the multimap, so rows are
            // compared by distance alone and positions are gathered for later.
            ASSERT_EQ(f.distance, it->first) << q << " row " << i;
            got[f.distance].insert({f.x, f.y});
            last = f.distance;
            // From 200 m on, one per cent is at least 2 m, which leaves room for whole-metre
            // rounding. Nearer POIs would fail on rounding alone.
            if (f.distance >= 200) {
                const double m = GeodesicMetres(x, y, f.x, f.y);
                EXPECT_NEAR(f.distance, m, 0.01 * m) << q;
                ++checkedMetres;
            }
        }
        for (const auto& [d, at] : brute)
            if (d <= last) want[d].insert(at);
        for (const auto& [d, at] : got) {
            // The capacity may cut through a tie. With room for 3 and distances 100, 200, 200,
            // 200, any two of the last three are right. So positions must match exactly below the
            // last distance, and at the last one need only be among the brute force's.
            if (d < last) {
                EXPECT_EQ(at, want[d]) << q << " at " << d;
            } else {
                for (const auto& p : at)
                    EXPECT_EQ(want[d].count(p) >= at.count(p), true) << q;
            }
        }
    }
    // These totals keep the test from passing on queries that found next to nothing.
    EXPECT_GT(found, 1000) << "the queries found POIs";
    EXPECT_GT(checkedMetres, 1000);
}

TEST_F(NearbySampleCard, KindListsAndAreasEqualABruteForce) {
    std::mt19937 rng(70);
    std::uniform_int_distribution<size_t> pick(0, pois_.size() - 1);
    std::uniform_int_distribution<int32_t> radius(200, 8000);
    for (int32_t q = 0; q < 100; ++q) {
        // Centring on a listed POI means that at least its own kind is in range.
        const Listed& c = pois_[pick(rng)];
        const int32_t r = radius(rng);
        const Scale s = ScaleAt(c.x, c.y, r);
        // A std::set gives each kind once in ascending order, the form in which the search lists
        // them.
        std::set<uint32_t> kinds;
        for (const Listed& p : pois_)
            if (std::abs(int64_t(p.x) - c.x) <= s.dx && std::abs(int64_t(p.y) - c.y) <= s.dy &&
                Scaled(s, c.x, c.y, p.x, p.y) <= r)
                kinds.insert(p.kind);
        uint32_t listed[200];
        int32_t n = 200;
        ASSERT_EQ(ListPoiKindsAround(c.x, c.y, r, &n, listed), 0);
        EXPECT_EQ(std::vector<uint32_t>(listed, listed + n),
                  std::vector<uint32_t>(kinds.begin(), kinds.end()))
            << q;

        // A triangle around the POI, r map units wide: in cell order, every POI inside once.
        const GeoPoint tri[] = {{c.x - s.dx, c.y - s.dy / 2},
                                {c.x + s.dx, c.y - s.dy},
                                {c.x + s.dx / 3, c.y + s.dy},
                                {c.x - s.dx, c.y - s.dy / 2}};
        // Only the three distinct corners are walked, since the fourth point repeats the first. An
        // edge counts when exactly one of its ends lies above y, so a horizontal edge is passed
        // over and yj - yi is never zero where it divides.
        auto inside = [&](int32_t x, int32_t y) { // crossing number, written out again
            bool in = false;
            for (int32_t i = 0, j = 2; i < 3; j = i++) {
                const double xi = tri[i].x, yi = tri[i].y, xj = tri[j].x, yj = tri[j].y;
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
        };
        // Multisets ignore the order but keep repeats, so a POI returned twice shows up, and two
        // POIs at one position must both be found.
        std::multiset<std::pair<int32_t, int32_t>> want, got;
        std::set<uint32_t> areaKinds;
        for (const Listed& p : pois_)
            if (inside(p.x, p.y)) {
                want.insert({p.x, p.y});
                areaKinds.insert(p.kind);
            }
        std::vector<SearchResultRecord> out = Results(2000);
        n = 2000;
        ASSERT_EQ(AreaPoiSearch(4, tri, 0, nullptr, nullptr, 0, &n, out.data()), 0) << q;
        for (int32_t i = 0; i < n; ++i) {
            const PoiResultFields f = ReadResultFields(out[size_t(i)]);
            got.insert({f.x, f.y});
        }
        EXPECT_EQ(got, want) << q;
        n = 200;
        ASSERT_EQ(ListPoiKindsInArea(4, tri, &n, listed), 0);
        EXPECT_EQ(std::vector<uint32_t>(listed, listed + n),
                  std::vector<uint32_t>(areaKinds.begin(), areaKinds.end()))
            << q;
    }
}

} // namespace test_nearby_search
