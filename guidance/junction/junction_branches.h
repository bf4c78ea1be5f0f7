// The roads that meet at a junction of the route: CollectJunctionBranches gathers them at the
// node where a ring link ends (following short connectors and cell borders, so a junction drawn
// as several nodes counts as one), merges the two carriageways of a divided road, puts the road
// the car comes from first and the road the route takes second, and gives every branch its turn
// angle and class; RefineTurnClass settles the chosen branch's class by its neighbours. The
// classifiers share the other helpers here. Lists keep their room whatever the data says:
// 16 branches, 24 nodes, 16 links a node.
#pragma once

#include "guidance/guidance_context.h"
#include "guidance/road_links.h"
#include "guidance/road_stretch.h"

#include <cstdint>

struct NavContext;

constexpr int32_t JUNCTION_BRANCHES = 16;
constexpr int32_t JUNCTION_NODES = 24;
constexpr int32_t JUNCTION_NODE_LINKS = 16;

// Classes of turns: 0 straight, 1..3 right (slight, ordinary, sharp), 6..4 the left ones
// mirrored, 7 unknown.
struct JunctionBranch {
    RoadStretchInfo s;   // built from the junction outwards
    int16_t turnAngle;   // 0..359 counter-clockwise from straight on, from the entry branch
    uint32_t turnClass;  // of that angle, turns back set by their side
    uint32_t finalClass; // after refinement
};

struct NodeKey {
    uint32_t cell;
    uint16_t node;
};

// Results of CollectJunctionBranches besides 0 and -1.
constexpr int32_t JUNCTION_EXIT_NOT_FOUND = 9;
constexpr int32_t JUNCTION_HOLDS_DESTINATION = 12;

// 0; -1 unreadable data, no successor, no entry or exit found, a failed refinement; 9 the
// route's exit is no branch; 12 the destination lies inside the junction. Outputs may be null.
int32_t CollectJunctionBranches(NavContext* nav, const RouteLinkEntry* decision, int32_t capacity,
                                JunctionBranch* branches, int16_t* count, uint16_t* chosen,
                                const RouteLinkEntry** exit, int16_t* ambiguity);
int32_t RefineTurnClass(JunctionBranch* branches, int32_t count, int32_t chosen,
                        uint16_t* ambiguity);
// -1 the leftmost of the branches that are not sharp (also when both), 1 the rightmost, else 0.
int32_t BranchSidePosition(const JunctionBranch* branches, int32_t count, int32_t chosen);
// 0 when it settled finalClass, -1 when the rule does not decide.
int32_t RefineSlightTurn(JunctionBranch* branches, int32_t chosen, int32_t count,
                         uint16_t* ambiguity);
// 0 when the junction needs an instruction, -1 when the route simply follows the road.
int32_t NeedsJunctionInstruction(int32_t ambiguity, const JunctionBranch* branches, int32_t count,
                                 int32_t chosen);
// Only for three branches: 0 with the fork's sign data written into m, else -1.
int32_t AnalyseForkSign(const JunctionBranch* branches, int32_t count, int32_t chosen,
                        UpcomingManeuver* m);
int32_t IsCarriagewayPair(const JunctionBranch& a, const JunctionBranch& b, int32_t maxAngle);
// Whether b (its second point, or its last but one for direction 1) lies left of a's end
// direction: 0 with *left 0/1; -1 (and 65535) when a shape cannot be read.
int32_t BranchLiesLeft(const RoadLinkInfo& a, int32_t fromStart, const RoadLinkInfo& b,
                       int32_t directionB, uint16_t* left);
// Halfway between two headings along the shorter arc.
int32_t BisectHeading(int32_t a, int32_t b);
int32_t FindManeuverPoint(NavContext* nav, const RouteLinkEntry* first, const RouteLinkEntry* last,
                          int32_t* x, int32_t* y, const RouteLinkEntry** pointLink);
// The name of the first ring link from `entry` on that is an ordinary or side road.
int32_t CopyNextRoadName(GuidanceContext* g, const RouteLinkEntry* entry, char16_t* dest,
                         int32_t sizeBytes);
// The links at a node that may be driven away from it, the ring link not counted.
int32_t CountEnterableBranches(const RouteLinkEntry& node, int32_t nodeNumber,
                               const RouteLinkEntry& ringLink, uint16_t* count);

// Branch facts.
int32_t BranchHeading(const JunctionBranch& b);
bool IsBranchEnterable(const JunctionBranch& b);
bool BranchHasLink(uint32_t cell, uint16_t link, const JunctionBranch& b);
bool BranchListHasLink(uint32_t cell, uint16_t link, int32_t count, const JunctionBranch* branches);
bool BranchListHasBranchLink(const JunctionBranch& b, int32_t count,
                             const JunctionBranch* branches);
bool BranchHoldsEntry(const JunctionBranch& b, const RouteLinkEntry* e);
bool SameRoadName(const char16_t* a, const char16_t* b);
// Two carriageways merged into one branch: both get the bisected headings; the second one
// survives when it holds the exit, or the entry while the first does not hold the exit, or when
// only it may be driven out on (a two-way branch counting as enterable when asked).
void CombineCarriagewayHeadings(JunctionBranch* i, JunctionBranch* j);
bool SecondCarriagewaySurvives(const JunctionBranch& i, const JunctionBranch& j,
                               const RouteLinkEntry* entry, const RouteLinkEntry* exit,
                               bool twoWayEnterable);
// Up to six pieces in all.
void AppendBranchPieces(JunctionBranch* to, const JunctionBranch& from);
// The name of the branch's dominant piece (40 bytes).
void BranchName(const JunctionBranch& b, char16_t* dest);
// The RoadLinkInfo of the dominant (or first) piece; false when unreadable.
bool BranchPieceInfo(const JunctionBranch& b, bool dominant, RoadLinkInfo* out,
                     uint32_t* direction);
// |a - b| folded into 0..180.
int32_t AngleDifference(int32_t a, int32_t b);
bool FindLinkKey(const NodeKey& key, int32_t n, const NodeKey* list);
bool LinkKeysEqual(const NodeKey& a, const NodeKey& b);
// The number of '*' in the text when the flag is set (map texts are wide), else 0.
int32_t CountSignParts(const char16_t* text, int32_t unused, int32_t flag);
