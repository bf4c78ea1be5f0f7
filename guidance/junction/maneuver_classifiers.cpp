/*
 * Decides what kind of manoeuvre a junction of the route is and fills an UpcomingManeuver for it.
 * The classifiers take the link l before the junction and the link e after it, and several also
 * the branch list, in which branch 0 is the road come by. They return 0 when they apply and
 * another value when not, and are meant to be tried in turn until one does. A refusal may leave
 * fields of out already written, so only the result tells whether out holds a manoeuvre.
 * Classifiers that ask NeedsJunctionInstruction read out->ambiguity, which the caller must have
 * set.
 */
#include "guidance/junction/maneuver_classifiers.h"

#include "core/navcontext.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "mapdb/map_instance.h"

#include <cstring>

namespace {

// In bytes; the local name buffers are declared with half as many char16_t units.
constexpr int32_t kClassifierNameBytes = 40;
constexpr int32_t kSignBytes = int32_t(sizeof(ManeuverInfo::signText));
// ClassifyRoadClassChange still accepts a sum of exactly 1000, ClassifySameNameReturn does not.
constexpr uint32_t kDetourLimitM = 1000;

bool Ordinary(uint32_t kind) {
    return kind == 1 || kind == 2;
}

uint32_t EntryAttrLow(const RouteLinkEntry& e) {
    // Bits 8 to 11 of the word: 0x1A35 gives 0xA.
    return (e.w3 >> 8) & 0xFu;
}

// Gives -1 for an unreadable link, so that callers can tell it from a class.
int32_t InfoClassOf(const RouteLinkEntry& e) {
    RoadLinkInfo info;
    if (GetRoadLinkInfo(e.cellId, EntryLink(e), &info) != 0) return -1;
    return LinkInfoRoadClass(info);
}

// Gives 0 for an unreadable link, which then counts neither as ordinary nor as kind 6.
uint32_t InfoKindOf(const RouteLinkEntry& e) {
    RoadLinkInfo info;
    return GetRoadLinkInfo(e.cellId, EntryLink(e), &info) == 0 ? LinkKind(info) : 0;
}

void SetRoadName(GuidanceContext* g, UpcomingManeuver* out, const RouteLinkEntry* from) {
    // Cleared first, so the name is empty when the route has no further named road to copy.
    std::memset(out->info.roadName, 0, sizeof out->info.roadName);
    CopyNextRoadName(g, from, out->info.roadName, kClassifierNameBytes);
}

void ClearSteps(UpcomingManeuver* out) {
    std::memset(out->steps, 0, sizeof out->steps);
    out->stepCount = 0;
}

void SetPoint(UpcomingManeuver* out, const RouteLinkEntry& node) {
    out->info.x = NodeX(node);
    out->info.y = NodeY(node);
}

// A sign text of a branch's piece (its travel direction as the part).
void PieceSignText(const JunctionBranch& b, bool dominant, char16_t* dest, int32_t bytes) {
    dest[0] = 0;
    if (b.s.pieceCount < 1) return;
    const uint32_t d = dominant ? StretchDominant(b.s) : 0;
    // A dominant index beyond the pieces falls back to the first piece.
    const StretchPiece& p = b.s.pieces[d < uint32_t(b.s.pieceCount) ? d : 0];
    if (GetLinkSignText(p.cell, p.link, int32_t(PieceDirection(p)), dest, int16_t(bytes)) != 0)
        dest[0] = 0;
}

// The turn from one stretch (seen from the junction) into another, as between branches.
int32_t StretchTurnAngle(const RoadStretchInfo& from, const RoadStretchInfo& into) {
    // Both headings point away from the junction, so the way of arrival is the first one turned by
    // 180. From 270 into 45 gives 45 - 90 = -45; the remainder keeps its sign in C++, so 360 is
    // added and the angle is 315. From 90 into 270 gives 0, straight on.
    const int32_t hf = StretchDirection(from) != 0 ? from.heading1 : from.heading0;
    const int32_t hi = StretchDirection(into) != 0 ? into.heading1 : into.heading0;
    int32_t a = (hi - (hf - 180)) % 360;
    return a < 0 ? a + 360 : a;
}

bool Valid(const JunctionBranch* branches, int16_t count, uint16_t chosen) {
    // The count is tested before it is cast, so a negative one cannot pass as large. Callers may
    // then use both branches[0] and branches[chosen].
    return branches != nullptr && count >= 1 && chosen < uint16_t(count);
}

// A junction with its branches, not decided on a roundabout link.
bool OffRoundabout(const GuidanceContext* g, const RouteLinkEntry* l, const RouteLinkEntry* e,
                   const JunctionBranch* branches, int16_t count, uint16_t chosen) {
    return g != nullptr && l != nullptr && e != nullptr && Valid(branches, count, chosen) &&
           EntryKind(*l) != 10;
}

} // namespace

// Finds the node the link leads to in its travel direction: endNode for direction 0, startNode
// otherwise. The number is already set when only the node's own record cannot be read, but stays
// untouched when the link cannot.
bool JunctionNodeOf(const RouteLinkEntry& link, RouteLinkEntry* node, int32_t* number) {
    RoadLinkInfo info;
    if (GetRoadLinkInfo(link.cellId, EntryLink(link), &info) != 0) return false;
    const int32_t n = EntryDirection(link) != 0 ? info.startNode : info.endNode;
    if (number != nullptr) *number = n;
    return GetRouteLinkEntry(link.cellId, n, node) == 0;
}

// Entry and manoeuvre point are both set to l here. A classifier whose point lies elsewhere has to
// overwrite the point fields after this call, not before it.
void SetStandardLinkFields(GuidanceContext* g, UpcomingManeuver* out, const RouteLinkEntry* l,
                           const RouteLinkEntry* e) {
    out->entryIndex = out->pointIndex = RingIndexOf(g, l);
    SetManeuverLinkFields(l, &out->entryLinkCell, &out->entryLinkId, &out->entryLinkDirection,
                          &out->entryLinkIndex);
    SetManeuverLinkFields(l, &out->pointLinkCell, &out->pointLinkId, &out->pointLinkDirection,
                          nullptr);
    out->exitIndex = RingIndexOf(g, e);
    SetManeuverLinkFields(e, &out->exitLinkCell, &out->exitLinkId, &out->exitLinkDirection,
                          &out->exitLinkIndex);
    out->section = uint16_t(EntrySection(*l));
}

// Meant for turns already known to go back: it tells the side alone and measures no angle.
// Unreadable links or shapes give 7.
uint32_t TurnBackClass(const RouteLinkEntry& a, const RouteLinkEntry& b) {
    RoadLinkInfo ia, ib;
    uint16_t left = 0;
    if (GetRoadLinkInfo(a.cellId, EntryLink(a), &ia) != 0 ||
        GetRoadLinkInfo(b.cellId, EntryLink(b), &ib) != 0 ||
        BranchLiesLeft(ia, int32_t(EntryDirection(a)), ib, int32_t(EntryDirection(b)), &left) != 0)
        return 7;
    return left == 1 ? 3 : 4;
}

// Codes run from 16 to 27, three for each pair of entry and chosen road, in the order straight,
// classes 5 and 6, classes 1 and 2. Side road to main road with class 6 is row 2, column 1: 16 + 6
// + 1 = 23. Sharp and unknown turns give 0, which means no code.
uint32_t SideRoadChangeCode(bool entrySide, bool chosenSide, uint32_t turnClass) {
    uint32_t column;
    if (turnClass == 0)
        column = 0;
    else if (turnClass == 5 || turnClass == 6)
        column = 1;
    else if (turnClass == 1 || turnClass == 2)
        column = 2;
    else
        return 0;
    const uint32_t row = entrySide ? (chosenSide ? 3 : 2) : (chosenSide ? 0 : 1);
    return 16 + 3 * row + column;
}

// Splits by the road class of l and e: leaving class 3, entering it at once, or entering it over
// connecting links. The first two meet again at the completion below, while the third fills
// everything itself and returns.
int32_t ClassifyRoadClassChange(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                                JunctionBranch* branches, int16_t count, uint16_t chosen,
                                UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || l == nullptr || e == nullptr || !Valid(branches, count, chosen)) return -1;
    const uint32_t kl = EntryKind(*l), ke = EntryKind(*e);
    if (kl == 10 || kl == 8 || ke == 8) return -1;
    // Reset because the steps below read shown and type again; a value left by the caller would
    // keep a type 10 that has nothing to say.
    out->info.type = MANEUVER_EMPTY;
    out->info.subtypeWord = 0;
    out->info.shown = 0;
    const int32_t cL = InfoClassOf(*l), cE = InfoClassOf(*e);
    RouteLinkEntry x{};
    int32_t xNumber = 0;
    if (cL < 0 || cE < 0 || !JunctionNodeOf(*l, &x, &xNumber)) return -1;
    const JunctionBranch& entry = branches[0];
    JunctionBranch& c = branches[chosen];
    const uint32_t kEntry = StretchKind(entry.s), kChosen = StretchKind(c.s);
    bool complete = false; // straight to the completion, past the fork and sign steps
    if (cL == 3) {
        if (Ordinary(kEntry) && (kChosen == 5 || cE == 1 || cE == 2)) {
            out->info.type = 5;
            out->info.turnClass = c.finalClass;
            out->info.shown = 1;
        } else if (Ordinary(kEntry) && NodeType(x) == 7) {
            out->info.type = 6;
            out->info.turnClass = c.finalClass;
            out->info.shown = GuidanceFlag(g, 101) ? 1 : 0;
            if (kChosen == 7 || kChosen == 3 || kChosen == 5) {
                out->info.subtypeWord = 1;
                out->info.shown = 1;
            }
            std::memset(out->info.signText, 0, sizeof out->info.signText);
            CopyRouteLinkText(x, out->info.signText, kSignBytes);
            complete = true;
        } else {
            // Counts the chosen branch and those after it in the list. A branch that may not be
            // entered still counts when it lies within 80 degrees of straight on: 290 folds to 70
            // and counts, 270 folds to 90 and does not. The first kind 3 or 5 found becomes the
            // subtype.
            int32_t counted = 0;
            uint32_t rampKind = 0;
            for (int32_t k = chosen; k < count; ++k) {
                const int32_t a = branches[k].turnAngle;
                const int32_t folded = a > 180 ? 360 - a : a;
                if (!IsBranchEnterable(branches[k]) && folded > 80) continue;
                ++counted;
                const uint32_t kk = StretchKind(branches[k].s);
                if (rampKind == 0 && (kk == 3 || kk == 5)) rampKind = kk;
            }
            // It takes two such branches, a route that stays on class 3 and a ramp among them;
            // otherwise the junction is left to the other classifiers.
            if (counted < 2 || cE != 3 || rampKind == 0) return -1;
            out->info.type = 10;
            out->info.subtypeWord = rampKind;
            // An interchange reached by turning back onto the road come by says nothing.
            if (chosen == 0 && c.finalClass == 4) return -1;
        }
    } else if (cE == 3) {
        out->info.type = 4;
        out->info.turnClass = c.finalClass;
        out->info.shown = 1;
        complete = true;
    } else {
        // Entering over connecting links: no real choice on the way, at most 1,000 m.
        if (NodeLinkCount(x) <= 2 || Ordinary(InfoKindOf(*e)) || InfoKindOf(*e) == 6) return -1;
        // The sum starts with the link after l and stops before the first ordinary link f.
        // CountEnterableBranches leaves out the link arrived by, so a single enterable branch is
        // the way on and a second one is a real choice. Connecting links of 300 and 400 m give a
        // pending distance of 700.
        uint32_t sum = 0, time = 0;
        const RouteLinkEntry* f = RingNext(g, l);
        for (; f != nullptr && !Ordinary(EntryKind(*f)); f = RingNext(g, f)) {
            sum += EntryLength(*f), time += EntryTravelTime(*f);
            if (sum > kDetourLimitM) return -1;
            RouteLinkEntry node{};
            int32_t number = 0;
            uint16_t enterable = 0;
            if (!JunctionNodeOf(*f, &node, &number) ||
                CountEnterableBranches(node, number, *f, &enterable) != 0)
                return -1;
            if (enterable > 1) return -1;
        }
        // The route ended before an ordinary road was reached.
        if (f == nullptr) return JUNCTION_HOLDS_DESTINATION;
        if (RouteLinkRoadClass(*f) != 3) return -1;
        out->info.type = 4;
        out->info.subtypeWord = 0;
        out->info.turnClass = c.finalClass;
        out->info.shown = out->info.valid = 1;
        SetPoint(out, x);
        // The exit is f, not e, so the manoeuvre covers the connecting links as well.
        SetStandardLinkFields(g, out, l, f);
        out->pendingDistance = sum, out->pendingTime = time;
        SetRoadName(g, out, e);
        return 0;
    }
    if (!complete) {
        // The fork's sign data is worked out for exactly three branches, and only where the
        // junction needs an instruction.
        if (count == 3 && NeedsJunctionInstruction(out->ambiguity, branches, count, chosen) == 0) {
            out->info.shown = 1;
            AnalyseForkSign(branches, count, chosen, out);
        }
        const uint32_t kk = kChosen;
        // A chosen branch of kind 3, 5 or 7 gives its own sign; for other kinds the sign of the
        // next branch in the list is used, if there is one.
        std::memset(out->info.signText, 0, sizeof out->info.signText);
        if (kk == 3 || kk == 5 || kk == 7)
            PieceSignText(c, true, out->info.signText, kSignBytes);
        else if (chosen + 1 < count)
            PieceSignText(branches[chosen + 1], true, out->info.signText, kSignBytes);
        // Without a sign and without a reason to show it, type 10 is withdrawn, and the type is
        // put back so that the next classifier does not find it set.
        if (out->info.type == 10 && out->info.signText[0] == 0 && out->info.shown == 0) {
            out->info.type = MANEUVER_EMPTY;
            return -1;
        }
    }
    out->info.valid = 1;
    SetPoint(out, x);
    SetStandardLinkFields(g, out, l, e);
    // Type 10 keeps the branch's own class. The other types are told as straight on when the route
    // simply follows the road.
    if (out->info.type == 10)
        out->info.turnClass = c.finalClass;
    else if (NeedsJunctionInstruction(out->ambiguity, branches, count, chosen) == -1)
        out->info.turnClass = 0;
    SetRoadName(g, out, e);
    return 0;
}

// Finds a route that leaves a named road over other links and soon meets the same name again. From
// a kind 6 stretch it looks for an ordinary road and gives type 4; from an ordinary stretch it
// looks for kind 6 and gives type 5. The way between must be short and without a real choice.
int32_t ClassifySameNameReturn(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                               UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || l == nullptr || e == nullptr || EntryKind(*l) == 10) return -1;
    RouteLinkEntry x{};
    int32_t xNumber = 0;
    if (!JunctionNodeOf(*l, &x, &xNumber) || NodeLinkCount(x) <= 2) return -1;
    out->info.type = MANEUVER_EMPTY;
    RoadStretchInfo s{};
    // The direction is reversed because a stretch is built outwards from the junction, while l is
    // driven towards it.
    if (BuildJunctionInfo(&s, l->cellId, EntryLink(*l), EntryDirection(*l) != 0 ? 0 : 1, nullptr) !=
        0)
        return -1;
    const bool entering = StretchKind(s) == 6;
    if (!entering && !Ordinary(StretchKind(s))) return -1;
    JunctionBranch sb{};
    sb.s = s;
    char16_t entryName[kClassifierNameBytes / 2];
    BranchName(sb, entryName);
    const RouteLinkEntry* after = RingNext(g, l);
    if (after == nullptr) return JUNCTION_HOLDS_DESTINATION;
    // Taken from the first link after l, where the route leaves the road, not from the link where
    // the name returns.
    const uint32_t side = TurnBackClass(*l, *after); // 3 right, 4 left, 7 unknown
    uint32_t sum = 0, time = 0;
    const RouteLinkEntry* prev = l;
    const RouteLinkEntry* found = nullptr;
    RoadStretchInfo t{};
    for (const RouteLinkEntry* f = after; found == nullptr;) {
        if (f == nullptr) return JUNCTION_HOLDS_DESTINATION;
        const uint32_t k = EntryKind(*f);
        // Back on the kind it started from before the name was found: this is no change of road.
        if (entering ? k == 6 : Ordinary(k)) return -1;
        int32_t skip = 0;
        if (entering ? Ordinary(k) : k == 6) {
            std::memset(&t, 0, sizeof t);
            if (BuildJunctionInfo(&t, f->cellId, EntryLink(*f), int32_t(EntryDirection(*f)),
                                  nullptr) == 0) {
                JunctionBranch tb{};
                tb.s = t;
                char16_t name[kClassifierNameBytes / 2];
                BranchName(tb, name);
                // An empty name matches nothing, so two unnamed roads are not taken for the same
                // one.
                if (entryName[0] != 0 && SameRoadName(name, entryName)) {
                    found = f;
                    break;
                }
                // The whole stretch has the wrong name, so its other links are passed over without
                // building it again. Three pieces skip two links; a count of 0 gives -1 and skips
                // none.
                skip = t.pieceCount - 1;
            }
        }
        sum += EntryLength(*f), time += EntryTravelTime(*f);
        for (; skip > 0; --skip) {
            const RouteLinkEntry* n = RingNext(g, f);
            if (n == nullptr) return JUNCTION_HOLDS_DESTINATION;
            prev = f, f = n;
            sum += EntryLength(*f), time += EntryTravelTime(*f);
        }
        // A real choice on the way ends the detour.
        if (!IsPassOverLink(EntryKind(*f), EntryLength(*f))) {
            RouteLinkEntry node{};
            int32_t number = 0;
            if (JunctionNodeOf(*prev, &node, &number) &&
                !(node.cellId == x.cellId && number == xNumber) && NodeLinkCount(node) >= 3)
                return -1;
        }
        // The link found is not in the sum, since the loop ends before adding it.
        if (sum >= kDetourLimitM) return -1;
        prev = f;
        f = RingNext(g, f);
    }
    // A return that amounts to turning back is not told as a change of road.
    const int32_t angle = StretchTurnAngle(s, t);
    if (ClassifyTurnAngle(angle) == 4) return -1;
    out->info.type = entering ? 4 : 5;
    out->info.subtypeWord = 3;
    SetPoint(out, x);
    out->info.shown = out->info.valid = 1;
    SetStandardLinkFields(g, out, l, found);
    out->pendingDistance = sum, out->pendingTime = time;
    // Side 3 gives class 1, side 4 gives class 6 and an unknown side stays 7. When entering with
    // text script 1 the class is 6 whatever the side.
    uint32_t lies = side == 7 ? 2 : side == 3 ? 1 : 0; // the side test: 1 right of the way on
    if (entering && GetMapTextScript() == 1) lies = 0;
    out->info.turnClass = lies == 0 ? 6 : lies == 1 ? 1 : 7;
    SetRoadName(g, out, e);
    return 0;
}

// Applies where side roads (kind 3) and other roads meet, and tells the turn by a code for the
// pair of roads instead of a plain class.
int32_t ClassifySideRoadChange(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                               JunctionBranch* branches, int16_t count, uint16_t chosen,
                               UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (!OffRoundabout(g, l, e, branches, count, chosen)) return -1;
    out->info.subtypeWord = 0;
    out->info.shown = 0;
    bool sideBranch = StretchKind(branches[0].s) == 3, allSide = true;
    int32_t enterable = 0;
    for (int32_t k = 0; k < count; ++k) {
        const bool side = StretchKind(branches[k].s) == 3;
        allSide &= side;
        // A side road that only leads sharply back (class 4) does not make this a side road
        // junction.
        if (k > 0 && side && branches[k].turnClass != 4) sideBranch = true;
        enterable += IsBranchEnterable(branches[k]) ? 1 : 0;
    }
    if (!sideBranch || allSide) return -1;
    JunctionBranch& c = branches[chosen];
    const bool entrySide = StretchKind(branches[0].s) == 3;
    const bool chosenSide = StretchKind(c.s) == 3;
    // Coming from a side road with fewer than two enterable branches leaves nothing to choose.
    if (entrySide && enterable < 2) return -1;
    uint32_t turnClass = c.turnClass;
    // Leaving the side road is measured against the next enterable side road after the chosen
    // branch; without one the case does not apply. The angle replaces the branch's own class, so
    // the code is always one of two here: class 6 gives 23, class 1 gives 24.
    if (entrySide && !chosenSide) {
        int32_t k = chosen + 1;
        while (k < count && !(StretchKind(branches[k].s) == 3 && IsBranchEnterable(branches[k])))
            ++k;
        if (k >= count) return -1;
        JunctionBranch from = branches[k];
        // Seen as arriving along that side road.
        const int32_t angle = StretchTurnAngle(from.s, c.s);
        turnClass = angle > 180 ? 6 : 1;
    }
    const uint32_t code = SideRoadChangeCode(entrySide, chosenSide, turnClass);
    if (code == 0) return -1;
    out->info.type = 2;
    out->info.subtypeWord = code;
    out->detailCode = code;
    // Written into the caller's list: finalClass now holds a code from 16 to 27 and no longer a
    // turn class, which later readers of the branches must expect.
    c.turnClass = turnClass;
    c.finalClass = code;
    out->info.turnClass = turnClass;
    RouteLinkEntry x{};
    if (!JunctionNodeOf(*l, &x, nullptr)) return -1;
    SetPoint(out, x);
    out->info.shown = out->info.valid = 1;
    SetStandardLinkFields(g, out, l, e);
    SetRoadName(g, out, e);
    return 0;
}

int32_t ClassifySpecialNode(NavContext* nav, const RouteLinkEntry* a, const RouteLinkEntry* b,
                            UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || a == nullptr || b == nullptr || EntryKind(*a) == 10) return -1;
    RouteLinkEntry x{};
    if (!JunctionNodeOf(*a, &x, nullptr)) return -1;
    const bool la = EntryAttrLow(*a) == 1, lb = EntryAttrLow(*b) == 1;
    // Going from attribute 1 to another value is not announced.
    if (la && !lb) return -1;
    // With the case above gone, this branch means that both links have the attribute or neither
    // has, so the node decides. The other branch is the change into attribute 1, which needs flag
    // 103.
    if ((la && lb) || !lb) {
        if (NodeType(x) != 4 || !GuidanceFlag(g, 100)) return -1;
        out->info.type = 10;
        out->info.subtypeWord = 4;
        std::memset(out->info.signText, 0, sizeof out->info.signText);
        CopyRouteLinkText(x, out->info.signText, kClassifierNameBytes);
        SetRoadName(g, out, b);
    } else {
        if (!GuidanceFlag(g, 103)) return -1;
        out->info.type = 3;
        out->info.subtypeWord = 1;
        std::memset(out->info.roadName, 0, sizeof out->info.roadName);
        // The name is that of b itself, not of the next ordinary or side road as in the other
        // case.
        CopyLinkName(b->cellId, EntryLink(*b), out->info.roadName, kClassifierNameBytes);
    }
    out->info.turnClass = 7;
    SetPoint(out, x);
    out->info.shown = out->info.valid = 1;
    out->info.distanceFromPrevious = 0;
    SetStandardLinkFields(g, out, a, b);
    ClearSteps(out);
    return 0;
}

// The general case, for turns the more special classifiers have left over. With three or more
// branches it applies only where an instruction is needed; with fewer, only a turn back counts,
// unless e is a turn-back link (kind 8).
int32_t ClassifyJunctionTurn(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                             JunctionBranch* branches, int16_t count, uint16_t chosen,
                             UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (!OffRoundabout(g, l, e, branches, count, chosen)) return -1;
    ClearSteps(out);
    const RouteLinkEntry* q = e;
    JunctionBranch& c = branches[chosen];
    const bool turnBackLink = EntryKind(*e) == 8;
    if (!turnBackLink && count >= 3) {
        if (NeedsJunctionInstruction(out->ambiguity, branches, count, chosen) != 0) return -1;
        char16_t a[kClassifierNameBytes / 2], b[kClassifierNameBytes / 2];
        // The signs of the first pieces, those nearest the junction, are asked for here rather
        // than the dominant ones.
        PieceSignText(c, false, a, kClassifierNameBytes);
        b[0] = 0;
        if (chosen + 1 < count) PieceSignText(branches[chosen + 1], false, b, kClassifierNameBytes);
        // The fork sign needs a sign on either road, a next branch, both roads open to drive into
        // and a route that does not turn sharply back.
        if ((a[0] != 0 || b[0] != 0) && chosen + 1 < count && IsBranchEnterable(c) &&
            IsBranchEnterable(branches[chosen + 1]) && c.finalClass != 4)
            AnalyseForkSign(branches, count, chosen, out);
        out->info.turnClass = c.finalClass;
    } else {
        if (count >= 3 || turnBackLink) {
            out->info.turnClass = TurnBackClass(*l, *e);
        } else {
            if (chosen != 0) return -1; // only turning back on the road come by
            out->info.turnClass = 4;
        }
        if (turnBackLink) {
            // The turn-back link itself is no road to name, so the exit becomes the link after it,
            // or stays e at the end of the ring.
            const RouteLinkEntry* after = RingNext(g, e);
            q = after != nullptr ? after : e;
        }
    }
    out->info.type = 0;
    // Only the subtype bits are cleared; the rest of the word is kept.
    out->info.subtypeWord &= ~MANEUVER_SUBTYPE_MASK;
    SetRoadName(g, out, q);
    out->info.distanceFromPrevious = 0;
    out->info.shown = out->info.valid = 1;
    // Starts as l, so there is a valid link even if no other point is found.
    const RouteLinkEntry* p = l;
    FindManeuverPoint(nav, l, q, &out->info.x, &out->info.y, &p);
    // Has to come before the point fields and the section are set, because it points both at l.
    SetStandardLinkFields(g, out, l, q);
    out->pointIndex = RingIndexOf(g, p);
    SetManeuverLinkFields(p, &out->pointLinkCell, &out->pointLinkId, &out->pointLinkDirection,
                          nullptr);
    out->section = uint16_t(EntrySection(*p));
    return 0;
}

int32_t ClassifyBend(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                     JunctionBranch* branches, int16_t count, uint16_t chosen,
                     UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (!OffRoundabout(g, l, e, branches, count, chosen)) return -1;
    const int32_t a = branches[chosen].turnAngle;
    // Accepts 46 to 314, so anything within 45 degrees of straight on to either side is no bend:
    // 45 and 315 are refused.
    if (a < 46 || a >= 315) return -1;
    RouteLinkEntry x{};
    if (!JunctionNodeOf(*l, &x, nullptr)) return -1;
    out->info.type = 8;
    out->info.subtypeWord = 0;
    // The class of the plain angle, without the refinement by neighbouring branches.
    out->info.turnClass = branches[chosen].turnClass;
    SetPoint(out, x);
    out->info.shown = out->info.valid = 1;
    SetStandardLinkFields(g, out, l, e);
    SetRoadName(g, out, e);
    return 0;
}
