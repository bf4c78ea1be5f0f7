#include "tools/paramkit/sample_params.h"

#include "tools/gpskit/sample_drive.h"
#include "tools/paramkit/paramkit.h"

#include <cmath>
#include <filesystem>

namespace paramkit {

namespace {

// Where the card's map has Liechtenstein: longitudes moved east by 107 degrees.
constexpr double SHIFT = 107.0;

struct Place {
    const char16_t* name;
    double lon, lat; // degrees, as on a map of the country
};

const Place kPlaces[] = {
    {u"瓦杜兹城堡", 9.5244, 47.1398},   {u"瓦杜兹市政厅", 9.5215, 47.1393},
    {u"沙恩火车站", 9.5073, 47.1664},   {u"特里森教堂", 9.5311, 47.1071},
    {u"巴尔采斯城堡", 9.4993, 47.0627}, {u"埃申", 9.5228, 47.2104},
    {u"鲁格尔", 9.5269, 47.2427},       {u"特里森贝格", 9.5433, 47.1179},
};

// Map units: 1/3,600,000 degree.
int32_t Units(double degrees) {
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
    const auto line = gpskit::SampleCardDrive().polyline;
    std::vector<std::pair<int32_t, int32_t>> points;
    for (size_t leg = from; leg < to && leg + 1 < line.size(); ++leg)
        for (int s = 0; s < steps; ++s) {
            double t = double(s) / steps;
            points.push_back({Units(line[leg].lon + t * (line[leg + 1].lon - line[leg].lon)),
                              Units(line[leg].lat + t * (line[leg + 1].lat - line[leg].lat))});
        }
    if (to < line.size()) points.push_back({Units(line[to].lon), Units(line[to].lat)});
    return points;
}

// Station records stay zero until the FM features define their fields.
Bytes Rarudi() {
    std::vector<FmDistrict> districts;
    // 10000: the district the settings start with; the others as a head unit's table has them.
    for (uint32_t code : {10000u, 110000u, 310000u, 440100u})
        districts.push_back({code, {Bytes(172, 0), Bytes(172, 0)}});
    return RarudiFile(districts);
}

} // namespace

bool WriteSampleParams(const std::string& card, bool olderLayouts) {
    const std::string folder = card + "/NaviParamsFile/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    AddrBook book = DefaultAddrBook(2000);
    for (size_t i = 0; i < 6; ++i)
        book.entries.push_back(AddrEntry(PlaceX(kPlaces[i]), PlaceY(kPlaces[i]), kPlaces[i].name,
                                         0xFFFFFFFFu, 999, uint16_t(i % 3 == 0 ? 2 : 4)));
    book.places[0] = FrequentPlace(PlaceX(kPlaces[1]), PlaceY(kPlaces[1]), kPlaces[1].name, u"家");
    book.places[1] =
        FrequentPlace(PlaceX(kPlaces[2]), PlaceY(kPlaces[2]), kPlaces[2].name, u"单位");

    const std::vector<Bytes> tracks = {HistoryTrack(u"瓦杜兹北行", DrivePoints(0, 2, 20)),
                                       HistoryTrack(u"到沙恩", DrivePoints(1, 3, 20))};
    const Bytes current = HistoryTrack(u"", {});

    const auto line = gpskit::SampleCardDrive().polyline;
    const std::vector<Bytes> cameras = {
        UserCamera(1, Units(line[1].lon), Units(line[1].lat), 50, u"主路测速", 500),
        UserCamera(1, Units(line[2].lon), Units(line[2].lat), 60, u"沙恩南", 300),
        UserCamera(1, PlaceX(kPlaces[3]), PlaceY(kPlaces[3]), 40, u"特里森", 500),
    };
    std::vector<Bytes> destinations;
    for (size_t i = 3; i < 8; ++i)
        destinations.push_back(
            OldDestination(PlaceX(kPlaces[i]), PlaceY(kPlaces[i]), kPlaces[i].name));

    bool ok = WriteFile(card + "/RARUDI.PXD", Rarudi());
    if (!olderLayouts) {
        ok = ok && WriteFile(folder + "AddrParams.pxd", AddrParamsFile(book)) &&
             WriteFile(folder + "HisTrackParams.pxd",
                       TracksFile(current, tracks, uint32_t(tracks.size()))) &&
             WriteFile(folder + "CustomCamera.pxd",
                       CamerasFile(cameras, uint32_t(cameras.size()))) &&
             WriteFile(folder + "OldDest.pxd",
                       OldDestFile(destinations, uint32_t(destinations.size()))) &&
             WriteFile(folder + "RPParams.pxd", RoutePlansFile(1000, {}));
    } else {
        ok = ok && WriteFile(folder + "AddrParams.pxd", AddrParamsOldFile('B', book)) &&
             WriteFile(folder + "HisTrackParams.pxd", TracksOldFile(5, tracks, current)) &&
             WriteFile(folder + "CustomCamera.pxd", CamerasOldFile(20080901, cameras)) &&
             WriteFile(folder + "OldDest.pxd", OldDestOldFile(destinations, 2010062501)) &&
             WriteFile(folder + "RPParams.pxd", RoutePlansOldFile(1000, {}));
    }
    return ok;
}

} // namespace paramkit
