// replay_drive CARD DIR NAME...: the drive table's drives replayed outside the running program,
// for traces and quick figures while tuning (the end-to-end test is what counts): each replay
// file DIR/NAME.nmea read by the system's NMEA parsers, every fix with a position handed to the
// positioning step as the fix handler hands it on, and the publishes measured against
// DIR/NAME.truth. Prints one line of figures per drive; with NAVI_DRIVE_TRACE set, a line per fix
// (truth, fix and publish) on stderr; with NAVI_DRIVE_DUMP=FILE, every step's whole vehicle
// record in hex into FILE (drives one after the other), to compare two builds byte for byte.
//   replay_drive --peer SUFFIX CARD DIR NAME...  measures another matcher's publishes instead,
//                                                 DIR/NAME.SUFFIX in the debug output's lines
//   replay_drive --links CARD FILE               writes the road links around both towns for
//                                                 such a matcher: "CELL LINK CODE N X Y ..."
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/positioning.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/road_links.h"
#include "mapdb/road_topology.h"
#include "mapdb/map_instance.h"
#include "port/win_debug.h"
#include "tools/matchprobe/positioning_card.h"
#include "tools/matchprobe/drive_eval.h"
#include "tools/matchprobe/drive_replay.h"
#include "tools/probekit/probe_card.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The drive through the positioning step: the publishes, as the debug output lists them.
std::vector<drivetable::PublishedFix> Replay(NavContext* nav, const std::string& dir,
                                             const std::string& name,
                                             const drivetable::DriveTruth& truth, bool trace,
                                             std::FILE* dump) {
    const std::vector<GpsFix> fixes = drivetable::ReplayFixes(ReadText(dir + "/" + name + ".nmea"));
    InitPositioning(nav);
    g_VehicleState = VehicleState{};
    port::DebugOutputClear();
    size_t t = 0;
    for (const GpsFix& f : fixes) {
        if (f.flags & GPS_FLAG_NO_POSITION) continue;
        GpsFix fix = f;
        // The debug output is copied whole to count it: only while tracing.
        const size_t before = trace ? port::DebugOutputLines().size() : 0;
        PositioningStep(&fix);
        if (dump != nullptr) {
            std::fprintf(dump, "%s %06u ", name.c_str(), f.utcTime);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&g_VehicleState);
            for (size_t i = 0; i < sizeof g_VehicleState; ++i)
                std::fprintf(dump, "%02x", bytes[i]);
            std::fputc('\n', dump);
        }
        if (!trace) continue;
        while (t < truth.fixes.size() && truth.fixes[t].utcTime != f.utcTime)
            ++t;
        const drivetable::TruthFix* tf = t < truth.fixes.size() ? &truth.fixes[t] : nullptr;
        const PositioningContext* ctx = nav->positioning;
        std::fprintf(stderr,
                     "%06u truth %d %d chain %d | fix %d %d course %u kmh %.0f | state %d "
                     "jm %d good %d | %s %d %d link %d/%u | failed %d wait %d cont %d "
                     "origin %d near %d current %d results %d step %d %d\n",
                     f.utcTime, tf ? tf->x : 0, tf ? tf->y : 0, tf ? tf->chain : -1, f.lon, f.lat,
                     unsigned(f.course), f.speed / 3600.0 * 1.852, ctx->matchState,
                     ctx->junctionMode, ctx->goodFixRun,
                     port::DebugOutputLines().size() > before ? "PUB" : "---", g_VehicleState.x,
                     g_VehicleState.y, int32_t(g_VehicleState.link), g_VehicleState.cell,
                     ctx->failedRounds, ctx->waitRounds, ctx->continuityCount,
                     ctx->match.originValid, ctx->match.entryNearEnd, ctx->currentLink.link,
                     ctx->lastResultIndex + 1, ctx->stepX, ctx->stepY);
    }
    return drivetable::ParsePublishedFixes(port::DebugOutputLines());
}

// Every link within reach of the drive table's drives (around Vaduz, Schaan and Triesen, and north
// beyond Eschen).
bool WriteLinks(const std::string& path) {
    constexpr int32_t VADUZ_X = 419475240, VADUZ_Y = 169707600;
    std::set<std::pair<uint32_t, uint16_t>> seen;
    for (int32_t dy = -140000; dy <= 440000; dy += 4000)
        for (int32_t dx = -140000; dx <= 100000; dx += 4000) {
            LinkRef near[100];
            int32_t n = 0;
            if (FindLinksNearPoint(VADUZ_X + dx, VADUZ_Y + dy, 2000, 100, &n, near) != 0) continue;
            for (int32_t i = 0; i < n && i < 100; ++i)
                seen.insert({near[i].cell, near[i].link});
        }
    std::ofstream out(path);
    for (const auto& [cell, link] : seen) {
        PositionLinkRecord r;
        LinkPoint shape[LINK_SHAPE_POINTS];
        int32_t count = LINK_SHAPE_POINTS;
        if (ReadLinkForPositioning(int16_t(link), cell, &r, 0, shape, &count) != 0 || count < 2)
            continue;
        out << cell << ' ' << link << ' ' << LinkDirectionCode(r.attributes) << ' ' << count;
        for (int32_t i = 0; i < count; ++i)
            out << ' ' << shape[i].x << ' ' << shape[i].y;
        out << '\n';
    }
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    std::string peer;
    bool links = false;
    if (argc > 2 && std::string(argv[1]) == "--peer") {
        peer = argv[2];
        argv += 2;
        argc -= 2;
    } else if (argc > 1 && std::string(argv[1]) == "--links") {
        links = true;
        ++argv;
        --argc;
    }
    if (argc < (links ? 3 : 4)) {
        std::fprintf(stderr, "usage: replay_drive [--peer SUFFIX] CARD DIR NAME...\n"
                             "       replay_drive --links CARD FILE\n");
        return 2;
    }
    probekit::ProbeCard probe;
    std::unique_ptr<PositioningContext> positioning;
    g_NavContext = &probe.nav;
    if (!matchkit::MountPositioningCard(&probe, "replay_drive", argv[1], &positioning)) return 1;
    NavContext& nav = probe.nav;
    if (links) {
        const bool written = WriteLinks(argv[2]);
        g_NavContext = nullptr;
        return written ? 0 : 1;
    }
    const bool trace = std::getenv("NAVI_DRIVE_TRACE") != nullptr;
    const char* dumpPath = std::getenv("NAVI_DRIVE_DUMP");
    std::FILE* dump = dumpPath != nullptr && *dumpPath ? std::fopen(dumpPath, "w") : nullptr;
    int rc = 0;
    for (int a = 3; a < argc; ++a) {
        const std::string name = argv[a];
        drivetable::DriveTruth truth;
        if (!drivetable::ParseDriveTruth(ReadText(std::string(argv[2]) + "/" + name + ".truth"),
                                         &truth)) {
            std::fprintf(stderr, "replay_drive: no truth for %s\n", name.c_str());
            rc = 1;
            continue;
        }
        std::vector<drivetable::PublishedFix> published;
        if (!peer.empty()) {
            std::vector<std::string> lines;
            std::istringstream in(ReadText(std::string(argv[2]) + "/" + name + "." + peer));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            published = drivetable::ParsePublishedFixes(lines);
        } else {
            published = Replay(&nav, argv[2], name, truth, trace, dump);
        }
        const drivetable::DriveFigures fg = drivetable::EvaluateDrive(truth, published, 47.5, 32.4);
        std::printf("%s: %zu fixes, %d published, first %d, own %d of %d on the true road (%d "
                    "off road), held %d of %d, run %d, far %d (%.0f m), jumps %d (%.0f m), "
                    "silence %d, return %d (%d over 3), moving off %d after %d stands (at "
                    "most %d), p50 %.1f p95 %.1f | %s\n",
                    name.c_str(), truth.fixes.size(), fg.published, fg.firstMatched,
                    fg.ownOnTrueRoad, fg.ownCounted, fg.ownOffRoad, fg.onTrueRoad, fg.counted,
                    fg.longestWrongRun, fg.farPublished, fg.farthestMetres, fg.jumps,
                    fg.largestJumpMetres, fg.longestSilence, fg.slowestReturn, fg.returnsOver3,
                    fg.pullAwayWithheld, fg.stands, fg.slowestPullAway, fg.errorP50, fg.errorP95,
                    drivetable::MissedStrictCriteria(fg).c_str());
    }
    if (dump != nullptr) std::fclose(dump);
    g_NavContext = nullptr;
    return rc;
}
