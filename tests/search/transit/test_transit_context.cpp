// The transit context: opening, city selection, the hide flag, lookups and the name searches.
#include "search/transit/transit_context.h"
#include "search/transit/transit_geometry.h"
#include "search/transit/transit_plan.h"
#include "tests/search/transit/transit_fixture.h"

#include "port/win_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace test_transit_context {

using namespace transit_fixture;

// Lines 0..3 over stations A..F; F is hidden (kind -1); line 3 is a rail line (kind 2).
Net Sample() {
    Net net;
    net.at = {{'A', {X0, Y0}},        {'B', {X0 + 4700, Y0}}, {'C', {X0 + 9400, Y0}},
              {'D', {X0, Y0 + 3200}}, {'E', {X0, Y0 + 6400}}, {'F', {X0 + 4700, Y0 + 3200}}};
    net.lines = {
        {u"五路", "ABC"}, {u"15路(夜班)", "ADE"}, {u"夜班车", "CFE"}, {u"轻轨1号线", "EDA", 2}};
    net.kinds = {{'F', -1}};
    return net;
}

std::vector<std::u16string> LineNames(const char16_t* query) {
    LineNameEntry found[16];
    int32_t n = TransitSearchLines(query, found, 16);
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < n; ++i)
        names.push_back(found[i].name);
    return names;
}

using TransitContextTest = TransitTest;

TEST_F(TransitContextTest, TheDataFolderTakesUpTo255Bytes) {
    std::string folder(256, 'f');
    EXPECT_EQ(TransitSetDataFolder(folder.c_str(), 255), 0);
    EXPECT_EQ(std::strlen(context_.dataFolder), 255u);
    EXPECT_EQ(TransitSetDataFolder(folder.c_str(), 256), -1);
    // The folder given is where the files are looked for; an empty one means the program's.
    ASSERT_TRUE(WriteTransitFiles(dir_.string(), {BuildCity(Sample())}, kPoolVersion));
    EXPECT_EQ(TransitOpen(&nav_), -1); // 255 bytes of 'f' is no folder of the card
    TransitClose(&nav_);
    EXPECT_EQ(TransitOpen(&nav_), 0);
    EXPECT_STREQ(context_.dataFolder, port::kDefaultProgramFolder);
    EXPECT_EQ(TransitIsReady(), 0);
}

TEST_F(TransitContextTest, OpeningTwiceResetsTheFlagsWithoutSelecting) {
    OpenNet(Sample());
    ASSERT_EQ(TransitSetHideSpecialStations(0), 0);
    StationDetail d{};
    EXPECT_EQ(TransitGetStationDetail(5, &d), 0);
    EXPECT_EQ(TransitOpen(&nav_), 0);
    EXPECT_EQ(TransitIsReady(), -2);
    EXPECT_EQ(TransitGetStationDetail(0, &d), -2);
    ASSERT_EQ(TransitSelectCity(0), 0);
    EXPECT_EQ(TransitGetStationDetail(5, &d), -1); // hidden again
    EXPECT_EQ(TransitGetLineCount(&nav_), 4);
    EXPECT_EQ(TransitGetStationCount(&nav_), 6);
    EXPECT_EQ(TransitGetStopCount(&nav_), 6);
}

TEST_F(TransitContextTest, HiddenStationsAreLeftOutOnlyWhileTheFlagIsSet) {
    OpenNet(Sample());
    auto detail = std::make_unique<LineDetail>();
    for (int32_t hide : {1, 0}) {
        ASSERT_EQ(TransitSetHideSpecialStations(hide), 0);
        StationNameEntry found[8];
        int32_t n = TransitSearchStations(u"站", found, 8);
        EXPECT_EQ(n, hide ? 5 : 6);
        StopEntry e{};
        EXPECT_EQ(TransitGetStopEntry(5, &e), hide ? 65535 : 0);
        ASSERT_EQ(TransitGetLineDetail(2, detail.get()), 0);
        ASSERT_EQ(detail->stationCount, hide ? 2 : 3);
        EXPECT_EQ(std::u16string(detail->stations[1].name), hide ? u"站E" : u"站F");
        EXPECT_EQ(std::u16string(detail->stations[1].detail.entries[0].name),
                  hide ? u"站E口" : u"站F口");
        EXPECT_EQ(detail->links[1].direction, 0); // the kit stores every second hop backwards
    }
}

TEST_F(TransitContextTest, TheLineSearchFindsNumbersInEitherFormAndIgnoresNotes) {
    OpenNet(Sample());
    struct Case {
        const char16_t* query;
        std::vector<std::u16string> names;
    } cases[] = {
        {u"5路", {u"五路", u"15路(夜班)"}}, // a substring: 15路 holds 5路
        {u"五", {u"五路", u"15路(夜班)"}},
        {u"五路", {u"五路", u"15路(夜班)"}},
        {u"十五路", {u"15路(夜班)"}},
        {u"十五", {u"15路(夜班)"}},
        {u"夜班", {u"夜班车"}}, // 15路(夜班) holds it only in its note
        {u"1号", {u"轻轨1号线"}},
        {u"", {u"五路", u"15路(夜班)", u"夜班车", u"轻轨1号线"}},
        {u"6路", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineNames(c.query), c.names);
    LineNameEntry found[4];
    ASSERT_EQ(TransitSearchLines(u"轻轨", found, 4), 1);
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(found[0].kind, 2);
    EXPECT_EQ(TransitSearchLines(u"", found, 2), 2); // the capacity ends the walk
}

TEST_F(TransitContextTest, AKindTwoLineListsItsStationsStopsUpToTheCapacity) {
    City city = BuildCity(Sample());
    // Stations E, D, A of the rail line get 3, 4 and 5 stops.
    for (auto [station, extra] : {std::pair{4, 2}, {3, 3}, {0, 4}})
        for (int i = 0; i < extra; ++i) {
            city.stops.push_back({uint16_t(station), {X0 + i, Y0 + i}, {3}, u"口", 0});
            city.stations[station].stops.push_back(uint16_t(city.stops.size() - 1));
        }
    Open({city});
    StopEntry stops[16];
    int32_t n = 0;
    ASSERT_EQ(TransitGetLineStops(3, stops, 10, &n), 0);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(stops[0].stop, 4); // E's first stop
    EXPECT_EQ(stops[3].stop, 3); // then D's
    EXPECT_EQ(stops[7].stop, 0); // then the first three of A's
    EXPECT_EQ(std::u16string(stops[7].name), u"站A口");
    // A bus line lists one stop per item.
    ASSERT_EQ(TransitGetLineStops(0, stops, 16, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(stops[2].stop, 2);
}

TEST_F(TransitContextTest, StationLinesListEachLineOnce) {
    City city = BuildCity(Sample());
    // A second stop of A, served by line 0 again and by line 1.
    city.stops.push_back({0, {X0 + 30, Y0}, {0, 1}, u"A二口", 0});
    city.stations[0].stops.push_back(uint16_t(city.stops.size() - 1));
    Open({city});
    LineNameEntry lines[8];
    int32_t n = TransitGetStationLines(0, lines, 8);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(lines[0].line, 0);
    EXPECT_EQ(lines[1].line, 1);
    EXPECT_EQ(lines[2].line, 3);
    EXPECT_EQ(std::u16string(lines[0].name), u"五路");
    EXPECT_EQ(TransitGetStopLines(6, lines, 1), 1); // the capacity cuts
}

TEST_F(TransitContextTest, ALineWithoutLinksHasNoDetailAndNoStops) {
    Net net = Sample();
    net.lines.push_back({u"空线", "A"});
    OpenNet(net);
    auto detail = std::make_unique<LineDetail>();
    EXPECT_EQ(TransitGetLineDetail(4, detail.get()), -1);
    StopEntry stops[4];
    int32_t n = 7;
    EXPECT_EQ(TransitGetLineStops(4, stops, 4, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(TransitContextTest, PairsLinksPlacesAndAuxRecords) {
    City city = BuildCity(Sample());
    city.pairs = {{0, 3}};
    city.lines[0].pair = 0;
    for (auto [a, name] : {std::pair{7, u"市政府"}, {8, u"火车站广场"}, {9, u"市医院"}}) {
        Place place;
        place.a = uint16_t(a);
        place.name = name;
        city.places.push_back(place);
    }
    city.places[1].text2 = u"广场路1号";
    Aux aux;
    aux.word = 42;
    aux.text = u"票价";
    aux.words[2] = 3;
    aux.last = 99;
    city.aux = {aux};
    Open({city});
    uint16_t a = 0, b = 0;
    ASSERT_EQ(TransitGetLinePair(0, &a, &b), 0);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(TransitGetLinePair(1, &a, &b), -1);
    uint16_t info[4];
    ASSERT_EQ(TransitGetLinkInfo(1, info), 0);
    EXPECT_EQ(info[2], 2); // stored backwards: C to B
    EXPECT_EQ(info[3], 1);
    PlaceRef refs[4];
    ASSERT_EQ(TransitSearchPlaces(u"市", refs, 4), 2);
    EXPECT_EQ(refs[1].a, 9);
    EXPECT_EQ(TransitSearchPlaces(u"", refs, 4), 0);
    ASSERT_EQ(TransitSearchPlaces(u"广场", refs, 4), 1);
    PlaceDetail place{};
    ASSERT_EQ(TransitGetPlaceRecord(&refs[0], &place), 0);
    EXPECT_EQ(std::u16string(place.name), u"火车站广场");
    EXPECT_EQ(std::u16string(place.text2), u"广场路1号");
    EXPECT_EQ(TransitGetPlaceRecord(nullptr, &place), -1);
    AuxDetail detail{};
    ASSERT_EQ(TransitGetAuxRecord(0, &detail), 0);
    EXPECT_EQ(detail.word, 42);
    EXPECT_EQ(std::u16string(detail.text), u"票价");
    EXPECT_EQ(detail.words[2], 3u);
    EXPECT_EQ(detail.last, 99u);
    EXPECT_EQ(TransitGetAuxRecord(0xFFFF, &detail), -1);
}

std::u16string StationName(uint32_t station) {
    char16_t name[32] = {};
    return TransitGetStationName(station, name, sizeof name) == 0 ? name : u"?";
}

// The open city's file is read once into memory; the card still decides: a file changed on it
// is opened afresh (its header too), and while the card is out nothing is held and the lookups
// read the open file as they did before anything was held.
TEST_F(TransitContextTest, TheHeldCityFileFollowsTheCard) {
    OpenNet(Sample());
    ASSERT_NE(context_.held, nullptr);
    EXPECT_EQ(context_.heldSize, int32_t(std::filesystem::file_size(Host("city0.pxd"))));
    EXPECT_EQ(StationName(1), u"站B");
    // Another network written over the same files, in place (the open file sees the new bytes),
    // stamped a second later: the system's clock may not tell two writes apart.
    Net other = Sample();
    other.at = {{'P', {X0, Y0}},
                {'Q', {X0 + 4700, Y0}},
                {'R', {X0 + 9400, Y0}},
                {'S', {X0, Y0 + 3200}},
                {'T', {X0, Y0 + 6400}},
                {'U', {X0 + 4700, Y0 + 3200}},
                {'V', {X0 + 9400, Y0 + 3200}}};
    other.lines = {{u"六路", "PQRV"}, {u"七路", "STU"}};
    other.kinds = {};
    const auto before = std::filesystem::last_write_time(Host("city0.pxd"));
    ASSERT_TRUE(WriteTransitFiles(dir_.string(), {BuildCity(other)}, kPoolVersion));
    std::filesystem::last_write_time(Host("city0.pxd"), before + std::chrono::seconds(1));
    EXPECT_EQ(TransitGetStationCount(&nav_), 7);
    EXPECT_EQ(StationName(1), u"站Q");
    EXPECT_EQ(StationName(6), u"站V");
    EXPECT_EQ(LineNames(u"七"), std::vector<std::u16string>{u"七路"});
    EXPECT_EQ(context_.heldSize, int32_t(std::filesystem::file_size(Host("city0.pxd"))));
    // The card out: nothing held, the lookups read the file the city has open.
    port::SetCardPresent(0);
    EXPECT_EQ(StationName(2), u"站R");
    EXPECT_EQ(context_.held, nullptr);
    EXPECT_EQ(LineNames(u"六"), std::vector<std::u16string>{u"六路"});
    port::SetCardPresent(1);
    EXPECT_EQ(StationName(2), u"站R");
    EXPECT_NE(context_.held, nullptr) << "the same file back: held again";
    // A changed index that no longer lists the city: no city is open any more.
    ASSERT_TRUE(WriteTransitFiles(dir_.string(), {}, kPoolVersion));
    std::filesystem::last_write_time(Host("city0.pxd"), before + std::chrono::seconds(2));
    EXPECT_EQ(StationName(0), u"?");
    EXPECT_EQ(TransitIsReady(), -2);
}

// An operation asks the card about the city's file once, however many records it reads
// through lookups of their own (a search reads each station's name, the nearby search each
// station's detail, a line's detail each station's and stop's name): the stamp is a look into
// the card's folder.
TEST_F(TransitContextTest, AnOperationLooksAtTheCardOnce) {
    OpenNet(Sample());
    auto detail = std::make_unique<LineDetail>();
    std::vector<uint8_t> work(256 * 1024);
    const struct {
        const char* what;
        std::function<void()> run;
    } operations[] = {
        {"station search",
         [] {
             StationNameEntry found[8];
             EXPECT_EQ(TransitSearchStations(u"站", found, 8), 5);
         }},
        {"line search", [] { EXPECT_EQ(LineNames(u"路").size(), 2u); }},
        {"line detail", [&] { EXPECT_EQ(TransitGetLineDetail(1, detail.get()), 0); }},
        {"line stops",
         [] {
             StopEntry stops[16];
             int32_t n = 0;
             EXPECT_EQ(TransitGetLineStops(3, stops, 16, &n), 0);
             EXPECT_GT(n, 0);
         }},
        {"nearby stations",
         [] {
             NamedStationDetail near[8];
             EXPECT_GT(TransitFindStationsNear(X0, Y0, 9000, nullptr, near, 8, 0), 1);
         }},
        {"planning",
         [&] {
             TransitRoute routes[8];
             int32_t count = 8;
             EXPECT_EQ(TransitPlanBetweenStations(0, 4, 0, 300, routes, &count, work.data(),
                                                  int32_t(work.size())),
                       0);
         }},
    };
    for (const auto& o : operations) {
        SCOPED_TRACE(o.what);
        const int before = port::FindFirstFileCount();
        o.run();
        EXPECT_EQ(port::FindFirstFileCount() - before, 1);
    }
}

TEST_F(TransitContextTest, WithoutAnOpenCityEveryLookupSaysSo) {
    StationDetail d{};
    StopEntry e{};
    char16_t name[8];
    LineNameEntry lines[2];
    EXPECT_EQ(TransitGetStationDetail(0, &d), -2);
    EXPECT_EQ(TransitGetStopEntry(0, &e), -2);
    EXPECT_EQ(TransitGetStationName(0, name, sizeof name), -1);
    EXPECT_EQ(TransitSearchLines(u"", lines, 2), 0);
    EXPECT_EQ(TransitGetLineCount(&nav_), 0);
    EXPECT_EQ(TransitIsReady(), -2);
    EXPECT_EQ(TransitOpen(&nav_), -1); // no ptdata.pxd on the card
    EXPECT_EQ(TransitSelectCity(0), -1);
}

} // namespace test_transit_context
