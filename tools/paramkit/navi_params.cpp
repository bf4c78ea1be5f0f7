#include "tools/paramkit/navi_params.h"

#include <cstring>

namespace paramkit {

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kDirectoryAt = 128;
constexpr size_t kVehicleAt = 240;
constexpr size_t kVehicleSize = 144;
constexpr size_t kSettingsAt = 384;
constexpr size_t kSettingsRoom = 27344;
constexpr size_t kSettingsSaved = 22142;
constexpr size_t kReservedAt = 27728;
constexpr size_t kReservedSize = 260;
constexpr size_t kRouteAt = 27988;
constexpr const char* kDateText = "20051207";

// The search's kind table in its order: the category usage starts with one entry per kind.
constexpr uint32_t kKindCodes[] = {
    1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1201, 1202, // food, lodging
    1301, 1302, 1303, 1304, 1305, 1306, 1307, 1308, 1309, 1310,             // leisure
    1401, 1402, 1403, 1404, 1405, 1406, 1407, 1408, 1409, 1410, 1411, 1412, 1413, 1414,
    1415, 1416, 2402, 1417, 1418, // shops
    1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509, 1510, 1511, 1512, 1513, 1514,
    1515,                                                             // culture, schools
    1601, 1602, 1603, 1604, 1605, 1606, 1607, 1608, 1609, 1610, 1611, // sights
    1925, 1901, 1902, 1903, 1904, 1905, 1906, 1908, 1909, 1910, 1911, 1912, 1915, 1916,
    1917, 1918, 1919, 1920, 1921, 1922, 1923, 1924,       // transport, car services
    1701, 1702, 1703, 1704, 1705, 1706, 1707,             // health
    1801, 1802, 1803, 1804, 1805, 1806, 1807,             // government
    2001, 2002, 2003, 2004, 2403, 2404, 2401,             // public places
    2101, 2102, 2103, 2104,                               // finance
    1612, 2301, 2302, 2303, 2304, 2305, 2306, 2307, 2308, // companies
    2309, 2240, 2250, 2260, 2204, 2205, 2405, 2407,       // companies, others
};
static_assert(sizeof kKindCodes / sizeof kKindCodes[0] == 131);

void Put8(Bytes& b, size_t at, uint8_t v) {
    if (b.size() <= at) b.resize(at + 1);
    b[at] = v;
}

Bytes Header(const std::u16string& versionText) {
    Bytes h(kHeaderSize, 0);
    PutNarrow(h, 0, kDateText, 40);
    // At most 15 characters and the terminator.
    PutText(h, 40, versionText.substr(0, 15), 16);
    Put32(h, 72, 1000);
    PutNarrow(h, 76, kDateText, 52);
    return h;
}

// The car at the start position as positioning leaves it before its first fix: not on a road,
// no segment, never off the route, matching just begun, gyro scale 1.
Bytes Vehicle(int32_t x, int32_t y) {
    Bytes v(kVehicleSize, 0);
    Put8(v, 64, 7); // the start-up's mark, set before the first file is written
    Put8(v, 65, 0); // state byte
    Put32(v, 68, uint32_t(x));
    Put32(v, 72, uint32_t(y));
    Put16(v, 76, 0);            // link
    Put32(v, 80, 0);            // cell
    Put16(v, 84, 0xFFFF);       // road class: none
    Put16(v, 86, 0);            // heading
    Put32(v, 88, 1u << 27);     // flag word: match state 1, searching
    Put16(v, 104, 0xFFFF);      // segment: none
    Put32(v, 116, 0xFFFFFFFFu); // where the car left the route: link and segment none
    Put32(v, 120, 0xFFFFFFFFu);
    Put32(v, 140, 100); // gyro scale x 100
    return v;
}

void PutSettingsDefaults(Bytes& s, const NaviParamsRecord& r, int32_t x, int32_t y) {
    const NaviParamsConfig& c = r.config;
    Put8(s, 0, 1); // guidance pictures: every start-up switches them on
    Put8(s, 4, 1);
    Put8(s, 5, 1);
    const uint8_t schedule[4] = {7, 0, 19, 0};
    for (size_t i = 0; i < 4; ++i)
        Put8(s, 6 + i, schedule[i]);
    Put8(s, 12, 3); // input method: handwriting
    Put8(s, 16, 0);
    Put8(s, 17, 1);
    Put8(s, 18, 0);
    Put32(s, 20, uint32_t(c.maxVolume / 100 * c.defaultVolumePercent));
    Put16(s, 24, 0);
    Put16(s, 26, 1);
    Put16(s, 32, 1);
    const int16_t speedAlarm[6] = {1, 1, 1, 60, 120, 90};
    for (size_t i = 0; i < 6; ++i)
        Put16(s, 36 + 2 * i, uint16_t(speedAlarm[i]));
    Put16(s, 48, 1);
    Put16(s, 50, 1);
    Put32(s, 52, 0);
    Put8(s, 56, uint8_t(c.startupNoticeOption % 10));
    Put8(s, 57, 0);
    Put8(s, 58, 1);
    Put8(s, 59, 0);
    Put8(s, 60, 0);
    Put8(s, 61, 0);
    Put16(s, 62, c.trafficServiceEnabled != 0 ? 1 : 0);
    Put32(s, 64, r.searchDistrict);
    Put32(s, 68, 10000);
    Put32(s, 72, r.searchRegion);
    Put32(s, 124, uint32_t(x)); // map centre
    Put32(s, 128, uint32_t(y));
    const int32_t viewMode = r.viewMode >= 0 ? r.viewMode : r.render3D ? 2 : 0;
    Put16(s, 132, 2);                  // scale level
    Put16(s, 134, uint16_t(viewMode)); // view mode
    Put16(s, 148, 4);                  // demo speed
    Put16(s, 204, 0);                  // current track: point count, recording
    Put16(s, 206, 0);
    Put16(s, 8248, 0); // via points
    // The start point: named only by a configured start with a name; never valid.
    const bool configured =
        c.ignoreConfiguredStart != 1 && c.startX != 0 && c.startY != 0 && !c.startName.empty();
    if (configured) {
        Put32(s, 8772, uint32_t(x));
        Put32(s, 8776, uint32_t(y));
        PutText(s, 8780, c.startName.substr(0, 19), 20);
    }
    Put32(s, 8820, 0);
    Put32(s, 8872, 0); // destination
    if (r.start.x != 0 || r.start.y != 0) {
        Put32(s, 8772, uint32_t(r.start.x));
        Put32(s, 8776, uint32_t(r.start.y));
        Put32(s, 8820, 1);
    }
    if (r.destination.x != 0 || r.destination.y != 0) {
        Put32(s, 8824, uint32_t(r.destination.x));
        Put32(s, 8828, uint32_t(r.destination.y));
        Put32(s, 8872, 1);
    }
    const size_t avoid = r.avoidPoints.size() < 10 ? r.avoidPoints.size() : 10;
    Put16(s, 8250, uint16_t(avoid));
    for (size_t i = 0; i < avoid; ++i) {
        Put32(s, 8876 + 52 * i, uint32_t(r.avoidPoints[i].x));
        Put32(s, 8880 + 52 * i, uint32_t(r.avoidPoints[i].y));
        Put32(s, 8924 + 52 * i, 1); // a map position
    }
    // Around the car: car parks, petrol stations, restaurants within 2 km, all three on.
    Put32(s, 9396, 2000);
    Put32(s, 9400, 1921);
    Put32(s, 9404, 1920);
    Put32(s, 9408, 1101);
    Put8(s, 18064, 1);
    Put8(s, 18065, 1);
    Put8(s, 18066, 1);
    Put8(s, 18067, 0);
    const size_t ids = r.mapContentIds.size() < 200 ? r.mapContentIds.size() : 200;
    Put32(s, 18068, uint32_t(ids));
    for (size_t i = 0; i < ids; ++i)
        Put32(s, 18076 + 4 * i, r.mapContentIds[i]);
    Put32(s, 18876, uint32_t(c.defaultLayerProfile));
    Put32(s, 18880, 0);
    Put8(s, 18884, r.routeOptionA);
    Put8(s, 18885, r.routeOptionB);
    Put8(s, 18886, 0);
    Put8(s, 18887, 0);
    Put8(s, 18888, 1);
    Put8(s, 18889, 1);
    Put16(s, 18890, 1);
    Put16(s, 18892, 0);
    Put16(s, 18894, 0);
    // Category usage: each kind with no use and age 0.
    for (size_t i = 0; i < sizeof kKindCodes / sizeof kKindCodes[0]; ++i)
        Put32(s, 18896 + 12 * i, kKindCodes[i]);
    Put16(s, 21896, 0); // update notice year
    Put16(s, 21900, 0); // tip notice year
    Put32(s, 21908, 1); // route criterion
    Put16(s, 22140, 0); // previous destinations
}

} // namespace

void NaviParamsStartPosition(const NaviParamsRecord& record, int32_t* x, int32_t* y) {
    const NaviParamsConfig& c = record.config;
    *x = record.mapDefaultX;
    *y = record.mapDefaultY;
    if (record.start.x != 0 || record.start.y != 0) {
        *x = record.start.x;
        *y = record.start.y;
        return;
    }
    if (c.ignoreConfiguredStart != 1 && c.startX != 0 && c.startY != 0) {
        *x = c.startX;
        *y = c.startY;
    }
}

Bytes NaviParamsFile(const NaviParamsRecord& record) {
    int32_t x = 0;
    int32_t y = 0;
    NaviParamsStartPosition(record, &x, &y);
    const Bytes vehicle = Vehicle(x, y);
    Bytes settings(kSettingsSaved, 0);
    PutSettingsDefaults(settings, record, x, y);
    settings.resize(kSettingsSaved);

    Bytes f = Header(record.versionText);
    f.resize(kVehicleAt + kVehicleSize + kSettingsSaved, 0);
    Put32(f, kDirectoryAt + 0, 112);
    Put32(f, kDirectoryAt + 4, uint32_t(kVehicleAt));
    Put32(f, kDirectoryAt + 8, uint32_t(kVehicleAt));
    Put32(f, kDirectoryAt + 12, uint32_t(kVehicleSize));
    Md5(vehicle.data(), vehicle.size(), f.data() + kDirectoryAt + 16);
    Put32(f, kDirectoryAt + 32, uint32_t(kSettingsAt));
    Put32(f, kDirectoryAt + 36, uint32_t(kSettingsRoom));
    Md5(settings.data(), settings.size(), f.data() + kDirectoryAt + 40);
    Put32(f, kDirectoryAt + 56, uint32_t(kReservedAt));
    Put32(f, kDirectoryAt + 60, uint32_t(kReservedSize));
    Put32(f, kDirectoryAt + 64, uint32_t(kRouteAt));
    Put32(f, kDirectoryAt + 68, 0); // no route
    Put8(f, kDirectoryAt + 104, 1); // user-camera alerts on
    Put8(f, kDirectoryAt + 108, 1); // screen-mode code
    std::memcpy(f.data() + kVehicleAt, vehicle.data(), vehicle.size());
    std::memcpy(f.data() + kSettingsAt, settings.data(), settings.size());
    return f;
}

bool ReadNaviParamsSettings(const Bytes& file, Bytes* settings) {
    if (settings == nullptr || file.size() < kDirectoryAt + 112) return false;
    const uint32_t at = Get32(file, kDirectoryAt + 32);
    if (at < kDirectoryAt + 112 || at > file.size() || file.size() - at < kSettingsSaved)
        return false;
    uint8_t digest[16];
    Md5(file.data() + at, kSettingsSaved, digest);
    if (std::memcmp(digest, file.data() + kDirectoryAt + 40, 16) != 0) return false;
    settings->assign(file.begin() + at, file.begin() + at + kSettingsSaved);
    return true;
}

} // namespace paramkit
