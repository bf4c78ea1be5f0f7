// Card kit: the drive table's truth and its evaluator. A drive's truth names the chain of card
// links it drove and, per fix, where the car really was and on which link of the chain; the
// evaluator compares what positioning published after every fix with it. Plain text, no map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drivetable {

struct ChainLink {
    uint32_t cell;
    uint16_t link;
    uint8_t along;
    int16_t linkClass = -1; // the class nibble of its attributes as positioning publishes it
};

// What a fix of the drive was: on the road, part of an outage (no sentence, or status V),
// standing at a stop (the truth the stop's point), or on the road but off the planned route the
// drive otherwise follows.
enum TruthKind : int32_t {
    TRUTH_DRIVING = 0,
    TRUTH_OUTAGE = 1,
    TRUTH_STOP = 2,
    TRUTH_OFF_ROUTE = 3
};

struct TruthFix {
    uint32_t utcTime; // hhmmss
    int32_t x, y;     // map units
    int32_t chain;    // index into the chain, -1 off it
    int32_t kind;
    double noise = 0; // metres: the spread of the receiver's position error at this fix
};

struct DriveTruth {
    std::string name;
    std::vector<ChainLink> chain;
    std::vector<TruthFix> fixes;
};

// A publish of the positioning step as the debug output lists it.
struct PublishedFix {
    uint32_t timeMs; // fix clock: hhmmss x 1,000
    int32_t x, y;
    uint32_t link; // 65535 off road
    uint32_t cell;
    int32_t linkClass;
    uint32_t flags;
    int32_t offRouteDistance = 0; // map units
};

// The publishes among debug output lines ("VehicleState X Y HEADING SPEED TIME LINK CLASS FLAGS
// CELL OFFROUTE"), in order.
std::vector<PublishedFix> ParsePublishedFixes(const std::vector<std::string>& lines);

std::string DriveTruthText(const DriveTruth& truth);
// false on anything that is not such a text.
bool ParseDriveTruth(const std::string& text, DriveTruth* truth);

struct DriveFigures {
    int32_t published = 0;     // fixes of the truth with a publish of their own
    int32_t firstMatched = -1; // fixes from the first positioned one to the first on a road
    int32_t counted = 0;       // on-road fixes counted (outages and the 5 after apart)
    int32_t onTrueRoad = 0;
    int32_t longestWrongRun = 0; // consecutive fixes published on a link off the true road
    int32_t outages = 0;
    int32_t outagesRecovered = 0;      // the 5th fix after the outage on the true road
    double errorP50 = 0, errorP95 = 0; // metres between published and true points, on road
    int32_t stopFixes = 0;
    int32_t stopHeld = 0;       // on the true road within 30 m of the stop
    int32_t uTurns = 0;         // the chain goes back along the link it came on
    int32_t uTurnsFollowed = 0; // the published sense (bit 29) the truth's within 5 fixes
    int32_t classChecked = 0;   // fixes published on a link of the chain (counted ones)
    int32_t classRight = 0;     // of them, with that link's class nibble
    // The fixes with a publish of their own, after the first on a road, outages aside.
    int32_t ownCounted = 0;
    int32_t ownOnTrueRoad = 0; // of them, on the true road or its neighbour on the chain
    int32_t ownOffRoad = 0;    // of them, placed off road
    // Of them, farther from the true point than 30 m plus twice the fix's noise.
    int32_t farPublished = 0;
    double farthestMetres = 0; // the largest error of an own publish, metres
    // Consecutive own publishes whose move differs from the true move by more than 30 m plus
    // twice the noise: a position left behind and caught up, or thrown aside.
    int32_t jumps = 0;
    double largestJumpMetres = 0; // the largest such difference, metres
    // The longest run of fixes (outage fixes aside, which end a run) at more than 20 km/h
    // without a publish of their own.
    int32_t longestSilence = 0;
    // For each outage the moving fixes after it up to the first published on the true road
    // (1: at once); the largest, and the outages not back within 3.
    int32_t slowestReturn = 0;
    int32_t returnsOver3 = 0;
    // For each stand (a run of TRUTH_STOP fixes) the fixes after it up to the first with a
    // publish of its own (0: the first fix moving off has one): how many stands, their sum and
    // the largest.
    int32_t stands = 0;
    int32_t pullAwayWithheld = 0;
    int32_t slowestPullAway = 0;
};

// VehicleState after every fix of the truth (the fix's own publish, else the one before) against
// the truth. unitsPerMetre: of the drive's latitude, for the error in metres.
DriveFigures EvaluateDrive(const DriveTruth& truth, const std::vector<PublishedFix>& published,
                           double unitsPerMetreX, double unitsPerMetreY);
// The route drive: a planned route followed, left at a junction (the fixes of kind
// TRUTH_OFF_ROUTE) and joined again. The match quality code (flag bits 25-26), the off-route
// alarm (bit 24) and the off-route distance after every fix, and the re-plans of the fix
// handler (the fix clock, hhmmss x 1,000, of the publish each followed).
struct RouteFigures {
    int32_t counted = 0;       // fixes on the route: from the first publish in matching state code
                               // 2 to the one before leaving, and from 5 fixes after joining
    int32_t held = 0;          // of them published on the true road in state code 2 (following
                               // a road) with quality code 1 and no alarm
    int32_t alarmsOnRoute = 0; // of them published with the alarm
    int32_t leftAt = -1;       // the first fix off the route
    int32_t alarmAfter = -1;   // fixes from leaving to the first publish with the alarm, a quality
                               // code other than 1 and an off-route distance above 2,500
    int32_t replanAfter = -1;  // fixes from leaving to the first re-plan
    int32_t replans = 0;
    int32_t followedAfter = -1; // fixes from the first re-plan to the first publish with quality
                                // code 1 while the car is still off the route it left
    int32_t joinedAt = -1;      // the first fix on the route again
    int32_t clearedAfter = -1;  // fixes from joining to the first publish held as above
};
RouteFigures EvaluateRoute(const DriveTruth& truth, const std::vector<PublishedFix>& published,
                           const std::vector<uint32_t>& replanTimes);

// The criteria of the drive table; empty when met, else what was missed. The first group
// (strict) is what every drive keeps: no jump, no publish beyond 30 m plus twice the noise, 97 %
// of the own publishes on the true road, back within 3 moving fixes after an outage, no silence
// over 5 s above 20 km/h. The rest are the table's earlier, softer goals.
std::string MissedCriteria(const DriveFigures& f);
std::string MissedStrictCriteria(const DriveFigures& f);

} // namespace drivetable
