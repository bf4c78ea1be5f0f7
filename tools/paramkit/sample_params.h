// The sample card's user data: the parameter files a user of the sample map would have.
#pragma once

#include "tools/cfgkit/cfgkit.h"
#include "tools/gpskit/drive.h"
#include "tools/paramkit/navi_params.h"

#include <string>
#include <vector>

namespace paramkit {

// The FM stations of RARUDI.PXD: the sample card's first city (its districts are the kit's
// Oberland, Vaduz among them) with two, in 0.1 MHz; the second city (Unterland) with one on the
// two-city table.
constexpr uint32_t SAMPLE_FM_CITY = 990100;
constexpr uint32_t SAMPLE_FM_FREQUENCIES[2] = {1069, 955};
constexpr uint32_t SECOND_FM_CITY = 990200;
constexpr uint32_t SECOND_FM_FREQUENCY = 1012;
// The sample table, and the same with the second city's one station.
Bytes SampleRarudi();
Bytes TwoCityRarudi();

// Writes the sample card's user files into CARD/NaviParamsFile and RARUDI.PXD into CARD; with
// olderLayouts the same data in the older layouts the system takes over. The address book and
// the route plans have the room of the sample card's configuration unless given. False when a
// file cannot be written.
bool WriteSampleParams(const std::string& card, bool olderLayouts, uint32_t addressCapacity = 2000,
                       uint32_t planCapacity = 1000);
// The sample user's three stored route plans between places of the card: castle to station
// (recommended), church to Eschen by the town hall (shortest), Balzers to Ruggell avoiding
// Triesenberg (expressways first).
std::vector<Bytes> SampleRoutePlans();
// AddrParams.pxd with `groups` address-book groups (id 0 "全部", then "分组A", "分组B", ...),
// group g > 0 holding 1 + g % 3 entries named "<letter>-<place>" at the sample places.
bool WriteAddrBookWithGroups(const std::string& card, int32_t groups);
// QueryHistory.pxd of the sample card: three keywords of each kind on the name search.
Bytes SampleQueryHistory();
// The sample NaviParams.pxd again with the two route settings (single route, map after it).
bool WriteSampleNaviParams(const std::string& card, uint8_t routeOptionA, uint8_t routeOptionB);
// The same with the settings' route points: start, destination and avoid points (x, y pairs).
bool WriteSampleNaviParamsWithPoints(const std::string& card, const std::vector<int32_t>& points);

// The drive card's user files beside its navigation: NaviParams.pxd with the start-up notice off
// and the 2D north-up view, and CustomCamera.pxd with the sample user's cameras and one more on
// the drive's road (the point `share` of its way along). False when a file cannot be written.
bool WriteDriveCardParams(const std::string& card, const std::vector<gpskit::LonLat>& road,
                          double share);

// The configuration values the main parameter file's first-start settings follow.
NaviParamsConfig NaviParamsConfigOf(const ConfigWriter& config);
// True when the card's Navi3DCfg.dll reads and the render library it names lies beside it: the
// unit starts with 3D then, and a first start takes the 3D view.
bool CardCarries3D(const std::string& card);
// The main parameter file's record for the card's configuration and map: the default position
// of CARD/NAVIMAP.PXD (the format's fall-back without one), no categories chosen, the 3D view
// when the card carries the 3D set-up.
NaviParamsRecord CardNaviParams(const std::string& card, const ConfigWriter& config);
// The kind codes of the categories the sample user shows on the map.
std::vector<uint32_t> SampleMapContentIds();

} // namespace paramkit
