/*
 * Builds the parameter files of a made-up user and writes them onto a map card. Address entries,
 * cameras, tracks, plans and past destinations come from one fixed table of places and from the
 * sample drive's polyline, and the kit's builders turn them into bytes. The settings take a longer
 * path: a sample configuration is read into a record, facts found on the card are added, the
 * writer sets its own fields, and the record is then serialised. The card's map, 3D configuration
 * and POI files must therefore be in place before a settings writer runs. Writers return false at
 * the first file that fails and leave earlier ones on the card.
 */
#include "tools/paramkit/sample_params.h"

#include "tools/gpskit/sample_drive.h"
#include "tools/paramkit/paramkit.h"

#include "platform/fileio.h"
#include "render3d/render3d_setup.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <iconv.h>

namespace paramkit {

namespace {

// Where the card's map has Liechtenstein: longitudes moved east by 107 degrees.
constexpr double SHIFT = 107.0;

// Degrees here are the real ones; SHIFT is added only in PlaceX, so a longitude read straight from
// the table is not yet a position on the card.
struct Place {
    const char16_t* name;
    double lon, lat; // degrees, as on a map of the country
};

// Rows are picked by index throughout, so their order is part of the sample data: 0 to 5 become
// address entries, 1 and 2 home and office, 4 to 6 common places, 3 to 7 past destinations.
// WriteSampleParams also takes indices modulo 8, so the table must keep at least eight rows.
const Place kPlaces[] = {
    {u"瓦杜兹城堡", 9.5244, 47.1398},   {u"瓦杜兹市政厅", 9.5215, 47.1393},
    {u"沙恩火车站", 9.5073, 47.1664},   {u"特里森教堂", 9.5311, 47.1071},
    {u"巴尔采斯城堡", 9.4993, 47.0627}, {u"埃申", 9.5228, 47.2104},
    {u"鲁格尔", 9.5269, 47.2427},       {u"特里森贝格", 9.5433, 47.1179},
};

// Map units: 1/3,600,000 degree.
int32_t Units(double degrees) {
    // Rounding matters because the product may land just under a whole number, which a plain cast
    // would cut down by one unit. 116.5215 degrees gives 419,477,400; even 180 degrees gives
    // 648,000,000, well inside int32_t.
    return int32_t(std::lround(degrees * 3600000.0));
}
int32_t PlaceX(const Place& p) {
    return Units(p.lon + SHIFT);
}
int32_t PlaceY(const Place& p) {
    return Units(p.lat);
}

// Points along the sample drive's legs [from, to), `steps` to a leg.
std::vector<std::pair<int32_t, int32_t>> DrivePoints(size_t from, size_t to, int steps) {
    // The polyline's longitudes are converted without SHIFT, unlike those of kPlaces.
    const auto line = gpskit::SampleCardDrive().polyline;
    std::vector<std::pair<int32_t, int32_t>> points;
    // Each leg gives its start but not its end, so a vertex shared by two legs appears once. The
    // end of the last leg is added after the loop: legs [0, 2) at 20 steps give 2 x 20 + 1 = 41
    // points. The second condition keeps leg + 1 inside the polyline.
    for (size_t leg = from; leg < to && leg + 1 < line.size(); ++leg)
        for (int s = 0; s < steps; ++s) {
            double t = double(s) / steps;
            points.push_back({Units(line[leg].lon + t * (line[leg + 1].lon - line[leg].lon)),
                              Units(line[leg].lat + t * (line[leg + 1].lat - line[leg].lat))});
        }
    if (to < line.size()) points.push_back({Units(line[to].lon), Units(line[to].lat)});
    return points;
}

// The district code goes into the district and into each station as well; the two must agree.
FmDistrict SampleCityStations() {
    return {SAMPLE_FM_CITY,
            {FmStation(SAMPLE_FM_CITY, SAMPLE_FM_FREQUENCIES[0], u"交通广播"),
             FmStation(SAMPLE_FM_CITY, SAMPLE_FM_FREQUENCIES[1], u"音乐之声")}};
}

// GBK text of the configuration as UTF-16; what does not convert ends the text.
std::u16string WidenGbk(const std::string& gbk) {
    std::u16string wide;
    if (gbk.empty()) return wide;
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    if (cd == iconv_t(-1)) return wide;
    std::string in = gbk;
    // GBK spends one or two bytes on a character that takes two bytes in UTF-16, so four bytes per
    // input byte is more than enough and the output cannot run out of room.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t srcLeft = in.size();
    size_t dstLeft = out.size();
    // The result is not looked at: iconv moves dst past what it has written, so after a bad
    // sequence the loop below still picks up the part converted before it. Naming the byte order
    // in "UTF-16LE" keeps a byte order mark out of the output.
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    for (const char* p = out.data(); p + 1 < dst; p += 2)
        wide.push_back(char16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8));
    return wide;
}

// A number that cannot be read counts as 0, so callers cannot tell it from a configured 0.
int32_t Number(const ConfigWriter& config, const char* name) {
    int32_t value = 0;
    return ConfigGetNumber(&config, name, &value) == CFGKIT_OK ? value : 0;
}

} // namespace

NaviParamsConfig NaviParamsConfigOf(const ConfigWriter& config) {
    NaviParamsConfig c;
    c.startX = Number(config, "StartX");
    c.startY = Number(config, "StartY");
    char name[96] = {};
    // When the text cannot be read, startName keeps the value the record was created with.
    if (ConfigGetText(&config, "StartName", name, sizeof name) == CFGKIT_OK)
        c.startName = WidenGbk(name);
    c.ignoreConfiguredStart = Number(config, "IgnoreConfiguredStart");
    c.defaultVolumePercent = Number(config, "DefaultVolumePercent");
    c.maxVolume = Number(config, "MaxVolume");
    c.startupNoticeOption = Number(config, "StartupNoticeOption");
    c.defaultLayerProfile = Number(config, "DefaultLayerProfile");
    c.trafficServiceEnabled = Number(config, "TrafficServiceEnabled");
    return c;
}

bool CardCarries3D(const std::string& card) {
    std::vector<uint8_t> bytes;
    // Without the file, bytes stays empty and the parser is still called, with size 0; the answer
    // then rests on its status.
    if (FILE* f = std::fopen((card + "/Navi3DCfg.dll").c_str(), "rb")) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    Navi3DConfigHeader header{};
    Navi3DConfigTables tables{};
    void* block = nullptr;
    const bool read =
        Parse3DConfig(bytes.data(), uint32_t(bytes.size()), &header, &tables, &block) == CFG3D_OK;
    // The block is released whether or not parsing succeeded. From here on only header is used;
    // tables must not be read once the block is gone.
    if (block != nullptr) PlainFree(block);
    char16_t name[NAVI3D_LIBRARY_NAME_UNITS + 1] = {};
    if (!read || !Library3DNameUsable(&header, name)) return false;
    std::string narrow;
    // The extra zeroed unit of name ends this loop even when the library name fills all its units.
    // A unit outside ASCII becomes '?', so such a name is looked up on the card with question
    // marks in it.
    for (const char16_t* c = name; *c != 0; ++c)
        narrow += *c < 0x80 ? char(*c) : '?';
    return std::filesystem::exists(card + "/" + narrow);
}

NaviParamsRecord CardNaviParams(const std::string& card, const ConfigWriter& config) {
    NaviParamsRecord r;
    r.config = NaviParamsConfigOf(config);
    r.render3D = CardCarries3D(card);
    // The default position: two words at 352 of the map header.
    if (FILE* f = std::fopen((card + "/NAVIMAP.PXD").c_str(), "rb")) {
        uint8_t words[8];
        // Both words are taken or neither: if the seek fails or the file ends before byte 360, the
        // record keeps its own default position.
        if (std::fseek(f, 352, SEEK_SET) == 0 && std::fread(words, 1, 8, f) == 8) {
            Bytes b(words, words + 8);
            r.mapDefaultX = int32_t(Get32(b, 0));
            r.mapDefaultY = int32_t(Get32(b, 4));
        }
        std::fclose(f);
    }
    return r;
}

namespace {
// The sample user's search region: the card's province, whose POI index the kit writes (the
// first start's 10000 is no district of the card).
uint32_t SampleSearchDistrict(const std::string& card) {
    // Opening the file only tests that it is there; nothing is read from it.
    FILE* f = std::fopen((card + "/POI_DATA/POI99.PXD").c_str(), "rb");
    if (f == nullptr) return 10000;
    std::fclose(f);
    return 990000;
}
} // namespace

std::vector<uint32_t> SampleMapContentIds() {
    // Restaurants, cafés, hotels, museums, churches, hospitals, chemists, petrol stations, car
    // parks, the brand car services and banks.
    return {1101, 1106, 1201, 1506, 1605, 1701, 1703, 1920, 1921, 1925, 2101};
}

// The configuration is needed only until CardNaviParams has read it, so it can be deleted before
// the record is completed. The fields set afterwards replace whatever the record held.
bool WriteSampleNaviParams(const std::string& card, uint8_t routeOptionA, uint8_t routeOptionB) {
    ConfigWriter* config = new ConfigWriter;
    ConfigWriterSample800x480(config);
    NaviParamsRecord settings = CardNaviParams(card, *config);
    delete config;
    settings.mapContentIds = SampleMapContentIds();
    settings.searchDistrict = settings.searchRegion = SampleSearchDistrict(card);
    settings.routeOptionA = routeOptionA;
    settings.routeOptionB = routeOptionB;
    return WriteFile(card + "/NaviParamsFile/NaviParams.pxd", NaviParamsFile(settings));
}

bool WriteSampleNaviParamsWithPoints(const std::string& card, const std::vector<int32_t>& points) {
    // The list is flat x, y pairs in map units: start, destination, then any number of points to
    // avoid. Eight numbers thus give two avoid points. A list that is too short or has an odd
    // length is refused before anything is written.
    if (points.size() < 4 || points.size() % 2 != 0) return false;
    ConfigWriter* config = new ConfigWriter;
    ConfigWriterSample800x480(config);
    NaviParamsRecord settings = CardNaviParams(card, *config);
    delete config;
    settings.mapContentIds = SampleMapContentIds();
    settings.searchDistrict = settings.searchRegion = SampleSearchDistrict(card);
    settings.start = {points[0], points[1]};
    settings.destination = {points[2], points[3]};
    for (size_t i = 4; i + 1 < points.size(); i += 2)
        settings.avoidPoints.push_back({points[i], points[i + 1]});
    return WriteFile(card + "/NaviParamsFile/NaviParams.pxd", NaviParamsFile(settings));
}

bool WriteDriveCardParams(const std::string& card, const std::vector<gpskit::LonLat>& road,
                          double share) {
    // The interpolation below reads points k - 1 and k with k starting at 1, so it needs two
    // points.
    if (road.size() < 2) return false;
    ConfigWriter* config = new ConfigWriter;
    ConfigWriterSample800x480(config);
    // This has to come before CardNaviParams, which copies the option into the record.
    ConfigSetNumber(config, "StartupNoticeOption", 0);
    NaviParamsRecord settings = CardNaviParams(card, *config);
    delete config;
    // The drive card's user drives in the 2D north-up view, which its pictures are of.
    settings.viewMode = 0;
    settings.mapContentIds = SampleMapContentIds();
    settings.searchDistrict = settings.searchRegion = SampleSearchDistrict(card);
    // The point `share` of the road's way along, measured in degrees scaled to metres.
    std::vector<double> at(road.size(), 0.0);
    // at[i] is the way from the first point to point i. The cosine shrinks longitude steps to the
    // scale of latitude steps, and 0.0174533 turns degrees into radians. Only ratios of these sums
    // are used, so their unit does not matter.
    for (size_t i = 1; i < road.size(); ++i) {
        const double dx = (road[i].lon - road[i - 1].lon) * std::cos(road[i].lat * 0.0174533);
        const double dy = road[i].lat - road[i - 1].lat;
        at[i] = at[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    const double want = at.back() * share;
    size_t k = 1;
    // Stops at the first point at or beyond the wanted distance, or at the last point. With at =
    // {0, 3, 10} and a share of 0.5, want is 5, k becomes 2 and t is 2 / 7.
    while (k + 1 < road.size() && at[k] < want)
        ++k;
    // Two equal points in a row have the same distance; t = 0 then avoids dividing by zero.
    const double t = at[k] > at[k - 1] ? (want - at[k - 1]) / (at[k] - at[k - 1]) : 0.0;
    const double lon = road[k - 1].lon + t * (road[k].lon - road[k - 1].lon);
    const double lat = road[k - 1].lat + t * (road[k].lat - road[k - 1].lat);
    const auto line = gpskit::SampleCardDrive().polyline;
    // The first three cameras are the ones WriteSampleParams writes to the same file; the fourth
    // lies on the given road. Road coordinates get no SHIFT, so they must already be in the card's
    // frame.
    const std::vector<Bytes> cameras = {
        UserCamera(1, Units(line[1].lon), Units(line[1].lat), 50, u"主路测速", 500),
        UserCamera(1, Units(line[2].lon), Units(line[2].lat), 60, u"沙恩南", 300),
        UserCamera(1, PlaceX(kPlaces[3]), PlaceY(kPlaces[3]), 40, u"特里森", 500),
        UserCamera(1, Units(lon), Units(lat), 60, u"路上测速", 500),
    };
    const std::string folder = card + "/NaviParamsFile/";
    return WriteFile(folder + "NaviParams.pxd", NaviParamsFile(settings)) &&
           WriteFile(folder + "CustomCamera.pxd", CamerasFile(cameras, uint32_t(cameras.size())));
}

Bytes SampleQueryHistory() {
    // 615's lists (slot 0): kind 1 the letter keyboard's initials, kind 0 the other methods'.
    const std::vector<std::u16string> kinds[2] = {{u"超市", u"幼儿园", u"寺庙"},
                                                  {u"CS", u"YEY", u"SM"}};
    // Each kind takes 210 bytes, five entries of 42 bytes or 21 units. The zero fill ends each
    // text, so a text may have 20 units at most. "YEY" (kind 1, entry 1) starts at 210 + 42 = 252.
    // Both kinds hold the same three searches, as words and as their initials.
    Bytes block(5040, 0);
    for (size_t kind = 0; kind < 2; ++kind)
        for (size_t e = 0; e < kinds[kind].size(); ++e)
            for (size_t i = 0; i < kinds[kind][e].size(); ++i)
                Put16(block, kind * 210 + e * 42 + i * 2, uint16_t(kinds[kind][e][i]));
    return BlockFile("Peltrino QHParams", block, 5040);
}

bool WriteSampleParams(const std::string& card, bool olderLayouts, uint32_t addressCapacity,
                       uint32_t planCapacity) {
    const std::string folder = card + "/NaviParamsFile/";
    std::error_code error;
    // This overload reports through error instead of throwing, and error is not examined; the
    // result rests on the WriteFile calls.
    std::filesystem::create_directories(folder, error);
    AddrBook book = DefaultAddrBook(addressCapacity);
    // Entries 0 and 3 go into group 2, the other four into group 4.
    for (size_t i = 0; i < 6; ++i)
        book.entries.push_back(AddrEntry(PlaceX(kPlaces[i]), PlaceY(kPlaces[i]), kPlaces[i].name,
                                         0xFFFFFFFFu, 999, uint16_t(i % 3 == 0 ? 2 : 4)));
    // Two groups of the user's and twelve more entries over several groups, one with each alert
    // choice: the ten rows, the entry's own text (1,000), and a value no row shows. They lie
    // about 30 km east of the map, so that the reference frames of the map do not change.
    book.groups.push_back(AddrGroup(8, u"朋友"));
    book.groups.push_back(AddrGroup(9, u"客户"));
    // The twelve entries take these groups in turn, three entries to each; 8 and 9 are the two
    // groups just added.
    const uint16_t alertGroups[4] = {1, 3, 8, 9};
    for (int16_t alert = 0; alert <= 11; ++alert) {
        const Place& p = kPlaces[size_t(alert) % 8];
        const int16_t choice = alert == 10 ? int16_t(1000) : alert == 11 ? int16_t(12) : alert;
        std::u16string name = u"提示" + std::u16string(1, char16_t(u'A' + alert)) + u"-" + p.name;
        // The place table repeats after eight entries, so alerts 0 and 8 share a place. The
        // offsets growing with alert, 720 units east and 540 south a step, keep their positions
        // apart.
        Bytes e =
            AddrEntry(PlaceX(p) + Units(0.4) + 720 * (alert + 1), PlaceY(p) - 540 * (alert + 1),
                      name, 0xFFFFFFFFu, choice, alertGroups[alert % 4]);
        // The text field is 20 units, 40 bytes from 176, and ends exactly at the record's 216
        // bytes.
        if (choice == 1000) PutText(e, 176, u"前方到达客户公司", 20);
        book.entries.push_back(e);
    }
    // These assignments replace slots that DefaultAddrBook must already have made; places needs at
    // least five. Slots 2 to 4 below take table rows 4 to 6 and carry the digits 1 to 3 in their
    // labels.
    book.places[0] = FrequentPlace(PlaceX(kPlaces[1]), PlaceY(kPlaces[1]), kPlaces[1].name, u"家");
    book.places[1] =
        FrequentPlace(PlaceX(kPlaces[2]), PlaceY(kPlaces[2]), kPlaces[2].name, u"单位");
    // Half the common places are set.
    for (size_t slot = 2; slot < 5; ++slot)
        book.places[slot] = FrequentPlace(
            PlaceX(kPlaces[slot + 2]), PlaceY(kPlaces[slot + 2]), kPlaces[slot + 2].name,
            u"常用地点" + std::u16string(1, char16_t(u'0' + slot - 1)));

    // The two tracks overlap on the drive's second leg.
    const std::vector<Bytes> tracks = {HistoryTrack(u"瓦杜兹北行", DrivePoints(0, 2, 20)),
                                       HistoryTrack(u"到沙恩", DrivePoints(1, 3, 20))};
    const Bytes current = HistoryTrack(u"", {});

    const auto line = gpskit::SampleCardDrive().polyline;
    const std::vector<Bytes> cameras = {
        UserCamera(1, Units(line[1].lon), Units(line[1].lat), 50, u"主路测速", 500),
        UserCamera(1, Units(line[2].lon), Units(line[2].lat), 60, u"沙恩南", 300),
        UserCamera(1, PlaceX(kPlaces[3]), PlaceY(kPlaces[3]), 40, u"特里森", 500),
    };
    // The latest route's start, its destination and via point, then older destinations.
    const uint32_t kinds[5] = {0, 3, 1, 3, 3};
    // Row i of the table is paired with kinds[i - 3]: row 3 is the start, 4 the destination, 5 the
    // via point, and 6 and 7 the older destinations.
    std::vector<Bytes> destinations;
    for (size_t i = 3; i < 8; ++i)
        destinations.push_back(PreviousDestination(kinds[i - 3], PlaceX(kPlaces[i]),
                                                   PlaceY(kPlaces[i]), kPlaces[i].name));

    ConfigWriter* config = new ConfigWriter;
    ConfigWriterSample800x480(config);
    NaviParamsRecord settings = CardNaviParams(card, *config);
    delete config;
    settings.mapContentIds = SampleMapContentIds();
    settings.searchDistrict = settings.searchRegion = SampleSearchDistrict(card);

    bool ok = WriteFile(card + "/RARUDI.PXD", SampleRarudi()) &&
              WriteFile(folder + "NaviParams.pxd", NaviParamsFile(settings));
    // The radio and settings files above are the same for both choices. The older set has no
    // QueryHistory.pxd, and its track file has room for only 5 tracks.
    if (!olderLayouts) {
        ok = ok && WriteFile(folder + "AddrParams.pxd", AddrParamsFile(book)) &&
             WriteFile(folder + "HisTrackParams.pxd",
                       TracksFile(current, tracks, uint32_t(tracks.size()))) &&
             WriteFile(folder + "CustomCamera.pxd",
                       CamerasFile(cameras, uint32_t(cameras.size()))) &&
             WriteFile(folder + "OldDest.pxd",
                       OldDestFile(destinations, uint32_t(destinations.size()))) &&
             WriteFile(folder + "RPParams.pxd", RoutePlansFile(planCapacity, SampleRoutePlans())) &&
             WriteFile(folder + "QueryHistory.pxd", SampleQueryHistory());
    } else {
        // Layout A: layout B kept category numbers where alert choices are now and can carry
        // neither the choices past 10 nor the sample's unshown value (its conversion has tests
        // of its own).
        ok =
            ok && WriteFile(folder + "AddrParams.pxd", AddrParamsOldFile('A', book)) &&
            WriteFile(folder + "HisTrackParams.pxd", TracksOldFile(5, tracks, current)) &&
            WriteFile(folder + "CustomCamera.pxd", CamerasOldFile(20080901, cameras)) &&
            WriteFile(folder + "OldDest.pxd", OldDestOldFile(destinations, 2010062501)) &&
            WriteFile(folder + "RPParams.pxd", RoutePlansOldFile(planCapacity, SampleRoutePlans()));
    }
    return ok;
}

// The three plans cover different shapes: no extra points, one via point, and one avoid point,
// each with its own criterion.
std::vector<Bytes> SampleRoutePlans() {
    auto at = [](size_t i) {
        return OldDestination(PlaceX(kPlaces[i]), PlaceY(kPlaces[i]), kPlaces[i].name);
    };
    return {
        RoutePlan(u"城堡--火车站", at(0), at(2), {}, {}, 1),
        RoutePlan(u"教堂经市政厅到埃申", at(3), at(5), {at(1)}, {}, 8),
        RoutePlan(u"巴尔采斯--鲁格尔", at(4), at(6), {}, {at(7)}, 2),
    };
}

bool WriteAddrBookWithGroups(const std::string& card, int32_t groups) {
    AddrBook book = DefaultAddrBook(2000);
    // The default groups are dropped because ids are given out again from 0 here.
    book.groups.clear();
    for (int32_t g = 0; g < groups; ++g) {
        const std::u16string name =
            g == 0 ? u"全部" : u"分组" + std::u16string(1, char16_t(u'A' + (g - 1) % 26));
        book.groups.push_back(AddrGroup(uint32_t(g), name));
    }
    const size_t places = sizeof kPlaces / sizeof kPlaces[0];
    // Group 0 gets no entries of its own. The others get 1 + g % 3: two for group 1, three for
    // group 2, one for group 3. Letters in the names wrap after 26 groups, so group 27 is called
    // like group 1 and only the id tells them apart.
    for (int32_t g = 1; g < groups; ++g)
        for (int32_t k = 0; k < 1 + g % 3; ++k) {
            const Place& p = kPlaces[size_t(g + k) % places];
            const std::u16string name =
                std::u16string(1, char16_t(u'A' + (g - 1) % 26)) + u"-" + p.name;
            book.entries.push_back(
                AddrEntry(PlaceX(p) + 360 * k, PlaceY(p), name, 0xFFFFFFFFu, 999, uint16_t(g)));
        }
    return WriteFile(card + "/NaviParamsFile/AddrParams.pxd", AddrParamsFile(book));
}

Bytes SampleRarudi() {
    return RarudiFile({SampleCityStations()});
}

Bytes TwoCityRarudi() {
    // RarudiFile keeps this order, so SAMPLE_FM_CITY has to stay below SECOND_FM_CITY for both
    // districts to be found.
    return RarudiFile(
        {SampleCityStations(),
         {SECOND_FM_CITY, {FmStation(SECOND_FM_CITY, SECOND_FM_FREQUENCY, u"鸭嘴交通台")}}});
}

} // namespace paramkit
