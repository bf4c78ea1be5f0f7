/*
 * Scores a drive by holding its true fixes against the positions that were published for them. The
 * publishes are parsed from log lines and the truth from a text form that can be written and read
 * back. Both evaluators walk the fixes once with a cursor that moves forward through the
 * publishes, so both lists must be in time order. The figures of EvaluateDrive then go to the
 * criteria functions, which list in words what was missed.
 */
#include "tools/matchprobe/drive_eval.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace drivetable {

std::vector<PublishedFix> ParsePublishedFixes(const std::vector<std::string>& lines) {
    std::vector<PublishedFix> out;
    for (const std::string& line : lines) {
        PublishedFix p{};
        int32_t heading = 0, speed = 0;
        // All ten fields must convert, so other log lines and cut ones are skipped silently.
        // Heading and speed are read just to reach the fields behind them, and the flags are
        // hexadecimal.
        if (std::sscanf(line.c_str(), "VehicleState %d %d %d %d %u %u %d %X %u %d", &p.x, &p.y,
                        &heading, &speed, &p.timeMs, &p.link, &p.linkClass, &p.flags, &p.cell,
                        &p.offRouteDistance) == 10)
            out.push_back(p);
    }
    return out;
}

// The counts stand before the lists because ParseDriveTruth relies on them. The name must be a
// single word, as the parser reads up to the next blank. Noise keeps one decimal, so 3.14 comes
// back as 3.1.
std::string DriveTruthText(const DriveTruth& t) {
    std::string text = "drive " + t.name + "\nchain " + std::to_string(t.chain.size()) + "\n";
    char line[96];
    for (const ChainLink& c : t.chain) {
        std::snprintf(line, sizeof line, "%u %u %u %d\n", c.cell, unsigned(c.link),
                      unsigned(c.along), int32_t(c.linkClass));
        text += line;
    }
    text += "fixes " + std::to_string(t.fixes.size()) + "\n";
    for (const TruthFix& f : t.fixes) {
        std::snprintf(line, sizeof line, "%06u %d %d %d %d %.1f\n", f.utcTime, f.x, f.y, f.chain,
                      f.kind, f.noise);
        text += line;
    }
    return text;
}

bool ParseDriveTruth(const std::string& text, DriveTruth* t) {
    std::istringstream in(text);
    std::string word;
    size_t n = 0;
    // Filled apart and copied at the end, so *t is unchanged when the text is refused.
    DriveTruth out;
    if (!(in >> word) || word != "drive" || !(in >> out.name)) return false;
    if (!(in >> word) || word != "chain" || !(in >> n) || n > 100000) return false;
    for (size_t i = 0; i < n; ++i) {
        // Read into wider types so that the range check sees the real number before the casts
        // narrow it; a uint8_t would also be read as a character.
        uint32_t cell = 0, link = 0, along = 0;
        int32_t linkClass = 0;
        if (!(in >> cell >> link >> along >> linkClass) || link > 0xFFFF || along > 1 ||
            linkClass < -1 || linkClass > 15)
            return false;
        out.chain.push_back(ChainLink{cell, uint16_t(link), uint8_t(along), int16_t(linkClass)});
    }
    if (!(in >> word) || word != "fixes" || !(in >> n) || n > 1000000) return false;
    for (size_t i = 0; i < n; ++i) {
        TruthFix f{};
        if (!(in >> f.utcTime >> f.x >> f.y >> f.chain >> f.kind >> f.noise)) return false;
        // The evaluators index the chain with this number without checking its upper end, so it
        // must be inside the chain or -1 for none. The negated comparison also refuses a noise
        // that is not a number.
        if (f.chain < -1 || f.chain >= int32_t(out.chain.size()) || !(f.noise >= 0)) return false;
        out.fixes.push_back(f);
    }
    *t = out;
    return true;
}

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // Takes the nearest rank without interpolating. Of five values, p = 0.95 gives int(4.3) = 4,
    // the largest, and of four, p = 0.5 gives index 2, the upper of the middle two.
    size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

} // namespace

// ux and uy are map units per metre along each axis. Every fix passes through the counters in a
// fixed order, and the early continues decide which fixes the later figures see, so moving a block
// changes what it counts.
DriveFigures EvaluateDrive(const DriveTruth& t, const std::vector<PublishedFix>& published,
                           double ux, double uy) {
    DriveFigures f;
    // VehicleState after every fix: the publish of that fix, or the one before it when the step
    // published nothing. The start-up's own publish (no fix time) comes before any fix.
    size_t next = 0;
    while (next < published.size() && published[next].timeMs == 0)
        ++next;
    const PublishedFix* current = nullptr;
    // Fixes since the last outage fix: the first 5 after one are counted apart.
    int32_t sinceOutage = 1000;
    int32_t wrongRun = 0, fixIndex = -1;
    bool inOutage = false;
    std::vector<double> errors;
    // A U-turn: the fix's chain link is the one before it, driven the other way. Fixes since.
    int32_t sinceUTurn = -1, turnChain = -1;
    auto metres = [&](double dx, double dy) { return std::hypot(dx / ux, dy / uy); };
    // The last own publish and its fix; the silence so far; the moving fixes since an outage
    // ended while its return is awaited (-1 none).
    const PublishedFix* lastOwn = nullptr;
    size_t lastOwnFix = 0;
    int32_t silence = 0, sinceReturnBegan = -1;
    // The fixes since the car moved off from a stand while its first own publish is awaited.
    int32_t sinceStand = -1;
    for (size_t i = 0; i < t.fixes.size(); ++i) {
        const TruthFix& fix = t.fixes[i];
        bool own = false;
        // The cursor moves only on an exact match of times. A publish whose time belongs to no fix
        // would hold back all those after it.
        if (next < published.size() && published[next].timeMs == fix.utcTime * 1000u) {
            current = &published[next++];
            ++f.published;
            own = true;
        }
        // Treats the fixes as one second apart: 10 m between two of them is 36 km/h.
        const double kmh =
            i > 0 ? 3.6 * metres(fix.x - t.fixes[i - 1].x, fix.y - t.fixes[i - 1].y) : 0.0;
        if (fix.kind == TRUTH_OUTAGE) {
            // A run of outage fixes counts as one outage. The return is awaited only if there was
            // a position before it, and nothing else is scored during the outage.
            if (!inOutage) ++f.outages;
            inOutage = true;
            sinceOutage = 0;
            silence = 0;
            if (current != nullptr) sinceReturnBegan = 0;
            continue;
        }
        inOutage = false;
        ++sinceOutage;
        if (fix.kind == TRUTH_STOP) {
            sinceStand = -1;
        } else if (i > 0 && t.fixes[i - 1].kind == TRUTH_STOP) {
            ++f.stands;
            sinceStand = 0;
        }
        // Counts the moving fixes that passed without a publish of their own. A publish on the
        // first moving fix gives 0, one on the third gives 2.
        if (sinceStand >= 0 && own) {
            f.pullAwayWithheld += sinceStand;
            f.slowestPullAway = std::max(f.slowestPullAway, sinceStand);
            sinceStand = -1;
        } else if (sinceStand >= 0) {
            ++sinceStand;
        }
        if (current == nullptr) continue; // positioning has not started
        // Numbers the fixes from the first publish on, leaving out outages, so firstMatched does
        // not include the wait for positioning to start.
        ++fixIndex;
        const PublishedFix& p = *current;
        const bool road = p.linkClass >= 0 && p.link != 0xFFFF;
        // Slow fixes reset the run as a publish does, so only unbroken silence above 20 km/h adds
        // up.
        silence = !own && kmh > 20.0 ? silence + 1 : 0;
        f.longestSilence = std::max(f.longestSilence, silence);
        bool onNow = false;
        // The links just before and after the true one are accepted too, since near a junction
        // either may be matched. A fix without a chain link is never on the road.
        for (int32_t k = fix.chain - 1; k <= fix.chain + 1 && fix.chain >= 0 && !onNow; ++k)
            onNow = k >= 0 && k < int32_t(t.chain.size()) && t.chain[size_t(k)].cell == p.cell &&
                    t.chain[size_t(k)].link == p.link;
        if (sinceReturnBegan >= 0) {
            // Only fixes at 5 km/h or more use up the allowance, so standing still after an outage
            // costs nothing. A return on the third moving fix is in time, one on the fourth is
            // late.
            sinceReturnBegan += kmh >= 5.0 ? 1 : 0;
            if (own && onNow) {
                const int32_t n = std::max(sinceReturnBegan, 1);
                f.slowestReturn = std::max(f.slowestReturn, n);
                f.returnsOver3 += n > 3 ? 1 : 0;
                sinceReturnBegan = -1;
            }
        }
        if (own) {
            if (lastOwn != nullptr) {
                const TruthFix& before = t.fixes[lastOwnFix];
                // Compares the two displacements, so the car's own motion cancels out. If the
                // publishes moved 80 m while the car moved 30 m the same way, d is 50 m, which is
                // a jump when the larger noise is 5 m and the limit 40 m.
                const double d = metres((p.x - lastOwn->x) - (fix.x - before.x),
                                        (p.y - lastOwn->y) - (fix.y - before.y));
                f.largestJumpMetres = std::max(f.largestJumpMetres, d);
                f.jumps += d > 30.0 + 2.0 * std::max(fix.noise, before.noise) ? 1 : 0;
            }
            lastOwn = &p;
            lastOwnFix = i;
        }
        // Publishes off the road are left out until the first match. From then on they count, and
        // against the result.
        if (own && (f.firstMatched >= 0 || road)) {
            ++f.ownCounted;
            f.ownOnTrueRoad += onNow ? 1 : 0;
            f.ownOffRoad += road ? 0 : 1;
            const double e = metres(p.x - fix.x, p.y - fix.y);
            f.farthestMetres = std::max(f.farthestMetres, e);
            f.farPublished += e > 30.0 + 2.0 * fix.noise ? 1 : 0;
        }
        // turnChain keeps later fixes on the same chain link from counting the turn again.
        if (fix.chain > 0 && fix.chain != turnChain) {
            const ChainLink& a = t.chain[size_t(fix.chain - 1)];
            const ChainLink& b = t.chain[size_t(fix.chain)];
            if (a.cell == b.cell && a.link == b.link && a.along != b.along) {
                ++f.uTurns;
                turnChain = fix.chain;
                sinceUTurn = 0;
            }
        }
        if (sinceUTurn >= 0 && fix.chain >= 0) {
            const ChainLink& b = t.chain[size_t(fix.chain)];
            const uint32_t sense = (p.flags >> 29) & 1u;
            // Bit 29 of the flags must agree with the direction of the chain link. The turning fix
            // is itself the first chance, so the fifth one is tried with sinceUTurn at 4 and then
            // the wait ends.
            if (road && p.cell == b.cell && p.link == b.link && sense == b.along) {
                f.uTurnsFollowed += sinceUTurn < 5 ? 1 : 0;
                sinceUTurn = -1;
            } else if (++sinceUTurn >= 5) {
                sinceUTurn = -1;
            }
        }
        if (f.firstMatched < 0 && road) f.firstMatched = fixIndex;
        if (f.firstMatched < 0 || fix.chain < 0) continue;
        bool on = false;
        int32_t onChain = -1;
        for (int32_t k = fix.chain - 1; k <= fix.chain + 1 && !on; ++k) {
            on = k >= 0 && k < int32_t(t.chain.size()) && t.chain[size_t(k)].cell == p.cell &&
                 t.chain[size_t(k)].link == p.link;
            onChain = on ? k : -1;
        }
        // Recovery is judged on the fifth fix after the outage alone, and before the next line
        // drops fixes 1 to 5 from the general figures. An outage followed by another one sooner
        // stays unrecovered.
        if (sinceOutage == 5 && f.outages > 0) f.outagesRecovered += on ? 1 : 0;
        if (sinceOutage <= 5 && f.outages > 0) continue;
        ++f.counted;
        f.onTrueRoad += on ? 1 : 0;
        // A negative class in the truth cannot be compared and is left out of the class figures.
        if (on && t.chain[size_t(onChain)].linkClass >= 0) {
            ++f.classChecked;
            f.classRight += p.linkClass == t.chain[size_t(onChain)].linkClass ? 1 : 0;
        }
        if (fix.kind == TRUTH_STOP) {
            ++f.stopFixes;
            f.stopHeld += on && std::hypot((p.x - fix.x) / ux, (p.y - fix.y) / uy) <= 30.0 ? 1 : 0;
        }
        // A position off the road ends the run, as only a match to another road counts as wrong.
        wrongRun = road && !on ? wrongRun + 1 : 0;
        f.longestWrongRun = std::max(f.longestWrongRun, wrongRun);
        // Distances are collected just for fixes on the true road, so a wrong match shows in the
        // other figures and not in the percentiles.
        if (on) errors.push_back(std::hypot((p.x - fix.x) / ux, (p.y - fix.y) / uy));
    }
    // The drive ended before the car was back.
    if (sinceReturnBegan >= 0) {
        // An unfinished return counts as late however short the wait was: after two moving fixes
        // it is entered as 3 and still raises returnsOver3.
        f.slowestReturn = std::max(f.slowestReturn, sinceReturnBegan + 1);
        ++f.returnsOver3;
    }
    f.errorP50 = Percentile(errors, 0.5);
    f.errorP95 = Percentile(errors, 0.95);
    return f;
}

// Follows one departure from the route and the return to it. The "after" figures are differences
// of fix indexes, so they count fixes, outage ones included, and not seconds.
RouteFigures EvaluateRoute(const DriveTruth& t, const std::vector<PublishedFix>& published,
                           const std::vector<uint32_t>& replanTimes) {
    RouteFigures f;
    size_t next = 0;
    while (next < published.size() && published[next].timeMs == 0)
        ++next;
    const PublishedFix* current = nullptr;
    bool started = false;
    int32_t firstReplan = -1;
    for (size_t i = 0; i < t.fixes.size(); ++i) {
        const TruthFix& fix = t.fixes[i];
        const int32_t at = int32_t(i);
        bool own = false;
        if (next < published.size() && published[next].timeMs == fix.utcTime * 1000u) {
            current = &published[next++];
            own = true;
        }
        for (uint32_t time : replanTimes)
            if (own && time == current->timeMs) {
                ++f.replans;
                if (f.replanAfter < 0 && f.leftAt >= 0) f.replanAfter = at - f.leftAt;
                if (firstReplan < 0) firstReplan = at;
            }
        if (current == nullptr || fix.kind == TRUTH_OUTAGE) continue;
        const PublishedFix& p = *current;
        // With flags 0x12000000 quality is 1, state is 2 and the alarm bit is clear, which is what
        // held asks for on the true road.
        const uint32_t quality = (p.flags >> 25) & 3u, state = (p.flags >> 27) & 3u;
        const bool alarm = (p.flags >> 24) & 1u;
        bool on = false;
        for (int32_t k = fix.chain - 1; k <= fix.chain + 1 && !on && fix.chain >= 0; ++k)
            on = k >= 0 && k < int32_t(t.chain.size()) && t.chain[size_t(k)].cell == p.cell &&
                 t.chain[size_t(k)].link == p.link;
        if (fix.kind == TRUTH_OFF_ROUTE) {
            if (f.leftAt < 0) f.leftAt = at;
            if (f.alarmAfter < 0 && alarm && quality != 1 && p.offRouteDistance > 2500)
                f.alarmAfter = at - f.leftAt;
            // Counts from the first replan of the whole drive.
            if (f.followedAfter < 0 && firstReplan >= 0 && quality == 1)
                f.followedAfter = at - firstReplan;
            continue;
        }
        if (f.leftAt >= 0 && f.joinedAt < 0) f.joinedAt = at;
        const bool held = on && quality == 1 && !alarm && state == 2;
        if (f.joinedAt >= 0 && f.clearedAfter < 0 && held) f.clearedAfter = at - f.joinedAt;
        started = started || state == 2;
        // Scoring waits for the first state 2 and leaves out the first five fixes from the return
        // on: with joinedAt at 100, fixes 100 to 104 are skipped.
        if (!started || (f.joinedAt >= 0 && at < f.joinedAt + 5)) continue;
        ++f.counted;
        f.held += held ? 1 : 0;
        f.alarmsOnRoute += alarm ? 1 : 0;
    }
    return f;
}

// An empty result means that every criterion was met.
std::string MissedStrictCriteria(const DriveFigures& f) {
    std::string missed;
    if (f.jumps > 0) missed += "a published jump; ";
    if (f.farPublished > 0) missed += "a publish beyond 30 m plus twice the noise; ";
    // Multiplied out to stay in whole numbers: 33 of 34 passes (3300 against 3298), 32 of 33 does
    // not (3200 against 3201). Having no publishes to count is a miss as well.
    if (f.ownCounted == 0 || f.ownOnTrueRoad * 100 < f.ownCounted * 97)
        missed += "fewer than 97 % of the publishes on the true road; ";
    if (f.returnsOver3 > 0) missed += "not back within 3 moving fixes after an outage; ";
    if (f.longestSilence > 5) missed += "silent over 5 s above 20 km/h; ";
    return missed;
}

std::string MissedCriteria(const DriveFigures& f) {
    std::string missed = MissedStrictCriteria(f);
    // The index starts at 0, so 9, the tenth fix, is the last that passes.
    if (f.firstMatched < 0 || f.firstMatched >= 10) missed += "first match not within 10 fixes; ";
    if (f.counted == 0 || f.onTrueRoad * 100 < f.counted * 98)
        missed += "fewer than 98 % of the fixes on the true road; ";
    if (f.longestWrongRun > 3) missed += "more than 3 fixes in a row on another road; ";
    // Compares with all outages, so one that never reached its fifth fix is reported too.
    if (f.outagesRecovered < f.outages) missed += "an outage not recovered by its 5th fix; ";
    if (f.stopHeld < f.stopFixes) missed += "off the true road or 30 m from the stop; ";
    if (f.uTurnsFollowed < f.uTurns) missed += "a U-turn's sense not followed within 5 fixes; ";
    return missed;
}

} // namespace drivetable
