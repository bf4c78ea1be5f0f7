// make_gps_drive CARD [--start YYYY-MM-DDTHH:MM:SS | --road FILE [SECONDS] | --drive-card FILE |
// --received N[/M]]: writes the sample drive's NMEA replay and "GPSPORT.TXT" naming it, and
// beside the card CARD.truth.txt, where the car really was at each fix; --start moves the drive
// to another UTC date and time (its first fix), e.g. 2026-06-21T10:58:30 for a drive across 19:00
// local time. On a card whose map has roads the car drives the card's links: the drivable
// shortest path from a node by the drive's start to one by its end, kept beside the card
// (CARD.drive.txt); a card without roads gets the drive's own straight legs. --road FILE drives
// the road in FILE instead (gpskit::RoadDriveOf: the drive card's road through its pictured
// junction, as tools/routecheck/drivecard.py --road writes it), for SECONDS in place of 70;
// --drive-card FILE the drive card's drive along its whole road (gpskit::DriveCardDrive, as
// drivecard.py --whole-road writes it). --received N (0..9): of the nine GPS satellites in view
// only the first N are received, and no GLONASS group is written; --received N/M: and the fix
// uses M of them (GGA's count), as a receiver reports a fix of fewer satellites than it hears.
#include "core/navcontext.h"
#include "locate/engine/positioning.h"
#include "locate/engine/road_links.h"
#include "mapdb/map_instance.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/matchprobe/match_kit.h"
#include "tools/probekit/probe_card.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

int32_t Units(double degrees) {
    return int32_t(std::lround(degrees * 3600000.0));
}

// The card's road from the drive's first point to its last; false when the card has no roads
// there.
bool RoadOnTheCard(const std::string& card, const std::vector<gpskit::LonLat>& legs,
                   std::vector<gpskit::LonLat>* road) {
    probekit::ProbeCard probe;
    if (legs.size() < 2 || !probekit::MountProbeCard(&probe, "make_gps_drive", card.c_str()))
        return false;
    auto positioning = std::make_unique<PositioningContext>();
    NavContext& nav = probe.nav;
    nav.positioning = positioning.get();
    g_NavContext = &nav;
    bool found = false;
    if (InitMapDatabase(&nav) == 0 && nav.mapInstance->openResult == 0) {
        InstallRoadCellHooks(&nav);
        InitPositioning(&nav);
        uint32_t fromCell = 0, toCell = 0;
        int16_t fromNode = 0, toNode = 0;
        std::vector<matchkit::DriveLink> chain;
        if (matchkit::TwoWayNodeNear(Units(legs.front().lon), Units(legs.front().lat), &fromCell,
                                     &fromNode) &&
            matchkit::TwoWayNodeNear(Units(legs.back().lon), Units(legs.back().lat), &toCell,
                                     &toNode) &&
            matchkit::ShortestDrivablePath(fromCell, fromNode, toCell, toNode, &chain)) {
            road->clear();
            for (const LinkPoint& p : matchkit::ChainPolyline(chain))
                road->push_back(gpskit::FromMapUnits(p.x, p.y));
            found = road->size() >= 2;
        }
    }
    g_NavContext = nullptr;
    return found;
}

} // namespace

int main(int argc, char** argv) {
    gpskit::DriveSpec spec = gpskit::SampleCardDrive();
    const bool start = argc == 4 && std::string(argv[2]) == "--start";
    const bool driveCard = argc == 4 && std::string(argv[2]) == "--drive-card";
    const bool roadGiven = (argc == 4 || argc == 5) && std::string(argv[2]) == "--road";
    const bool given = driveCard || roadGiven;
    const bool received = argc == 4 && std::string(argv[2]) == "--received";
    if ((argc != 2 && !start && !given && !received) || (argc == 5 && !roadGiven)) {
        std::fprintf(stderr,
                     "usage: make_gps_drive CARD [--start YYYY-MM-DDTHH:MM:SS | --road FILE "
                     "[SECONDS] | --drive-card FILE | --received N[/M]]\n");
        return 2;
    }
    if (received) {
        // N, or N/M with M (at most N) of them in the fix.
        const std::string n = argv[3];
        const bool inUse = n.size() == 3 && n[1] == '/';
        if ((n.size() != 1 && !inUse) || n[0] < '0' || n[0] > '9' ||
            (inUse && (n[2] < '0' || n[2] > n[0]))) {
            std::fprintf(stderr,
                         "make_gps_drive: --received takes N or N/M (0 <= M <= N <= 9), "
                         "not %s\n",
                         argv[3]);
            return 2;
        }
        spec.gpsReceived = n[0] - '0';
        spec.glonass = false;
        // The fix uses no satellite it does not receive.
        const int used = inUse ? n[2] - '0' : spec.gpsReceived;
        if (used < 8) spec.satellites = {{0, spec.seconds, used}};
    }
    if (given) {
        std::ifstream in(argv[3], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::vector<gpskit::LonLat> whole;
        if (driveCard && gpskit::ParseDriveRoad(text, &whole)) {
            spec = gpskit::DriveCardDrive(whole);
        } else if (driveCard || !gpskit::RoadDriveOf(text, &spec)) {
            std::fprintf(stderr, "make_gps_drive: %s holds no road (a point \"lon lat\" a line)\n",
                         argv[3]);
            return 2;
        }
        if (argc == 5) {
            char* end = nullptr;
            const long seconds = std::strtol(argv[4], &end, 10);
            if (*end != 0 || seconds < 1 || seconds > 3600) {
                std::fprintf(stderr, "make_gps_drive: SECONDS takes 1..3600, not %s\n", argv[4]);
                return 2;
            }
            spec.seconds = int(seconds);
        }
    }
    if (start && !gpskit::SetDriveStart(argv[3], &spec)) {
        std::fprintf(stderr,
                     "make_gps_drive: --start %s is no UTC date and time "
                     "YYYY-MM-DDTHH:MM:SS (1980-2099)\n",
                     argv[3]);
        return 2;
    }
    std::string card = argv[1];
    while (card.size() > 1 && card.back() == '/')
        card.pop_back();
    const std::string roadPath = gpskit::SampleDriveRoadPath(card);
    std::vector<gpskit::LonLat> road;
    if (given) {
        std::error_code ignored;
        std::filesystem::remove(roadPath, ignored);
    } else if (RoadOnTheCard(card, spec.polyline, &road)) {
        spec.polyline = road;
        std::ofstream out(roadPath, std::ios::binary);
        out << gpskit::DriveRoadText(road);
        if (!out) {
            std::fprintf(stderr, "make_gps_drive: cannot write %s\n", roadPath.c_str());
            return 1;
        }
    } else {
        std::error_code ignored;
        std::filesystem::remove(roadPath, ignored);
    }
    std::vector<gpskit::DriveFix> fixes = gpskit::MakeDrive(spec);
    std::string text = gpskit::DriveNmea(fixes, spec);
    std::ofstream truth(card + ".truth.txt", std::ios::binary);
    truth << gpskit::DriveTruthText(fixes);
    std::ofstream drive(card + "/" + gpskit::SAMPLE_DRIVE_FILE, std::ios::binary);
    drive << text;
    std::ofstream port(card + "/GPSPORT.TXT", std::ios::binary);
    port << "COMMPORT=FILE:" << gpskit::SAMPLE_DRIVE_FILE << "\r\nBAUDRATE=4800\r\n";
    if (!drive || !port || !truth) {
        std::fprintf(stderr, "make_gps_drive: cannot write into %s\n", card.c_str());
        return 1;
    }
    return 0;
}
