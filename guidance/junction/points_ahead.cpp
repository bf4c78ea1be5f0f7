/*
 * Looks along the planned route for things to report besides the ordinary turns: highway
 * facilities, waypoints, the destination and changes of road name, plus a reminder at a fixed
 * distance. Facility searches read the route's section records: one entry point works out the
 * start record from the link ring or the last listed manoeuvre, the other is given it, and both
 * share one scan. The name search walks the link ring up to its cursor and steps over manoeuvres
 * already built in the context's slots. Index fields therefore hold record numbers after a
 * facility search but ring positions after a name search.
 */
#include "guidance/junction/points_ahead.h"

#include "core/navcontext.h"
#include "guidance/junction/junction_branches.h"
#include "guidance/junction_links.h"
#include "guidance/maneuvers.h"
#include "guidance/road_links.h"
#include "guidance/route_ring.h"
#include "guidance/voice/prompt_table.h"
#include "mapdb/road_topology.h"

#include <algorithm>
#include <cstring>

namespace {

// A size in bytes: 20 UTF-16 units including the terminator.
constexpr int32_t kAheadNameBytes = 40;
constexpr int32_t kAheadSignBytes = int32_t(sizeof(ManeuverInfo::signText));
constexpr int32_t kNameSearchM = 3000;

uint32_t RecordCount(const RouteSection& s) {
    return s.marks >> 18;
}
// The flags word is packed: travel time in bits 0 to 15, the kind in bits 23 to 26, the node type
// in bits 27 to 30.
int32_t AheadRecordTime(const RouteLinkRecord& r) {
    return int32_t(r.flags & 0xFFFFu);
}
uint32_t RecordKind(const RouteLinkRecord& r) {
    return (r.flags >> 23) & 0xFu;
}
uint32_t RecordNodeType(const RouteLinkRecord& r) {
    return (r.flags >> 27) & 0xFu;
}
// The share of a record's time that a part of its length takes.
int32_t TimeShare(const RouteLinkRecord& r, int32_t metres) {
    const int32_t length = RouteLinkLengthM(r);
    // The product is taken in 64 bits so that it cannot overflow, and a record without length
    // yields 0. For 60 tenths over 300 m, a part of 100 m takes 20 tenths.
    return length > 0 ? int32_t(int64_t(AheadRecordTime(r)) * metres / length) : 0;
}

void ClearAheadSteps(UpcomingManeuver* out) {
    std::memset(out->steps, 0, sizeof out->steps);
    out->stepCount = 0;
}

// Clears the whole record first, so it must run before any other field is set. The valid flag
// stays 0 in everything the record scan returns.
void FacilityHead(UpcomingManeuver* out, uint32_t type, uint32_t subtype) {
    std::memset(out, 0, sizeof *out);
    out->info.type = type;
    out->info.subtypeWord = subtype;
    out->info.turnClass = 7;
    out->detailCode = 7;
}

// The sign text of a link leaving the node (the part by the way it leaves).
void LeavingSignText(const RoadLinkInfo& link, int32_t node, char16_t* dest) {
    dest[0] = 0;
    // Part 0 is read when the link is left from its start node, part 1 when it is left from its
    // end node.
    const int32_t part = link.startNode != node ? 1 : 0;
    if (GetLinkSignText(link.cellId, link.linkId, part, dest, int16_t(kAheadSignBytes)) != 0)
        dest[0] = 0;
}

// A candidate record's facility: its end node must join exactly three links. True with out's
// type, subtype and texts set.
bool Facility(const RouteSectionList* list, uint32_t s, uint32_t k, const RouteLinkRecord& r,
              bool nameToll, UpcomingManeuver* out) {
    // Link counting needs the base-level node, so the record's link is first mapped down from its
    // upper level.
    int32_t cell = -1;
    uint16_t node = 0;
    if (MapUpperLinkToBase(int32_t(r.cell), r.link, r.x, r.y, &cell, &node) != 0 || cell < 0)
        return false;
    LinkRef refs[JUNCTION_NODE_LINKS];
    int32_t listed = 0;
    if (GetLinksAtNode(cell, node, JUNCTION_NODE_LINKS, &listed, refs) != 0 || listed != 3)
        return false;
    RouteLinkEntry entry{};
    if (GetRouteLinkEntry(uint32_t(cell), node, &entry) != 0) return false;
    const uint32_t type = RecordNodeType(r);
    // Node type 7 needs no look at the branches: its text comes from the node's own entry. Only
    // the search from a given record also copies it to the road name, leaving out the last unit so
    // that the zero from the clearing ends the string.
    if (type == 7) {
        FacilityHead(out, 6, 0);
        CopyRouteLinkText(entry, out->info.signText, kAheadSignBytes);
        if (nameToll)
            std::memcpy(out->info.roadName, out->info.signText, sizeof out->info.roadName - 2);
        return true;
    }
    RoadLinkInfo base, next, third{};
    const RouteLinkRecord* after = RouteRecordAt(list, s, k + 1);
    if (after == nullptr || FindBaseLinkOfRecord(listed, refs, r, &base) != 0 ||
        LinkKind(base) == 4 || FindBaseLinkOfRecord(listed, refs, *after, &next) != 0)
        return false;
    // With three links at the node, the one that is neither the arrival link nor the route's next
    // link is the branch not taken.
    bool haveThird = false;
    for (int32_t i = 0; i < listed && !haveThird; ++i) {
        const bool isBase = refs[i].cell == base.cellId && refs[i].link == uint16_t(base.linkId);
        const bool isNext = refs[i].cell == next.cellId && refs[i].link == uint16_t(next.linkId);
        haveThird = !isBase && !isNext && GetRoadLinkInfo(refs[i].cell, refs[i].link, &third) == 0;
    }
    if (!haveThird) return false;
    FacilityHead(out, 10, type);
    const uint32_t nk = LinkKind(next);
    const bool ramp = nk == 3 || nk == 5 || nk == 7;
    // If the route itself leaves on a link of kind 3, 5 or 7, that link's sign counts, and the
    // facility is reported even without text. Otherwise the sign of the branch not taken is used,
    // and an empty one rejects the candidate. The head is already written by then, so out may be
    // altered although the result is false.
    LeavingSignText(ramp ? next : third, node, out->info.signText);
    return out->info.signText[0] != 0 || ramp;
}

// Scans the route's records from (s, r), whose end lies d metres and t tenths ahead.
int32_t ScanRecords(NavContext* nav, int32_t mode, uint32_t s, uint32_t r, int32_t d, int32_t t,
                    bool nameToll, UpcomingManeuver* out) {
    const RouteSectionList* list = PlannedSections(nav);
    if (list == nullptr || list->count == 0 || list->sections == nullptr) return -1;
    int32_t run = 0, runTime = 0;
    bool first = true;
    for (; s < list->count; ++s, r = 0) {
        const RouteSection& section = list->sections[s];
        const uint32_t n = RecordCount(section);
        for (uint32_t k = r; k < n; ++k) {
            const RouteLinkRecord* rec = RouteRecordAt(list, s, k);
            if (rec == nullptr) return -1;
            // The start record is not added, because d and t already reach its end; run covers
            // only the records after it.
            if (!first) run += RouteLinkLengthM(*rec), runTime += AheadRecordTime(*rec);
            first = false;
            // This test comes before the road-class test, so a section end is reported whatever
            // the class of its last record. It also means that record k + 1 exists in the same
            // section for every candidate below.
            if (k + 1 == n) {
                const bool destination = s + 1 >= list->count;
                if (mode == 1 && destination) return -1;
                // Subtype 0 marks the destination; a waypoint gets its section number plus one, so
                // the end of section 0 gives 1.
                FacilityHead(out, 7, destination ? 0 : s + 1);
                // The route point lies inside the last record, so that record's full length is
                // replaced by the part up to the point. With d = 500, a last record of 300 m after
                // the start record and lastMetres = 120, this gives 500 + 300 - 300 + 120 = 620.
                out->info.distance = d + run - RouteLinkLengthM(*rec) + section.lastMetres;
                out->info.time =
                    t + runTime + TimeShare(*rec, section.lastMetres) - AheadRecordTime(*rec);
                out->info.x = section.lastPointX;
                out->info.y = section.lastPointY;
                char16_t label[128] = {};
                GetRoutePointLabel(int32_t(s), label, int32_t(sizeof label));
                // Cuts a long label so that the fixed-size copy below still ends in a zero.
                label[MANEUVER_ROAD_NAME_CHARS - 1] = 0;
                std::memcpy(out->info.roadName, label, sizeof out->info.roadName);
                out->entryIndex = out->exitIndex = out->pointIndex = int16_t(k);
                out->section = uint16_t(s);
                return 0;
            }
            // The search holds only while the route stays on road class 3. Records of kind 4 with
            // another class are passed over, though their length still counts; any other record
            // ends the search.
            if (RouteRecordRoadClass(*rec) != 3) {
                if (RecordKind(*rec) == 4) continue;
                return -1;
            }
            const uint32_t type = RecordNodeType(*rec);
            // Mode 0 accepts node types 3, 5 and 7, mode 1 only type 7.
            const bool candidate = mode == 0 ? type == 3 || type == 5 || type == 7 : type == 7;
            if (!candidate || !Facility(list, s, k, *rec, nameToll, out)) continue;
            out->info.distance = d + run;
            out->info.time = t + runTime;
            out->info.x = rec->x;
            out->info.y = rec->y;
            out->section = uint16_t(s);
            out->entryIndex = out->pointIndex = int16_t(k);
            out->exitIndex = int16_t(k + 1);
            ClearAheadSteps(out);
            return 0;
        }
    }
    return -1;
}

const UpcomingManeuver* NextBuilt(const GuidanceContext* g, int32_t from, int32_t atLeast) {
    for (int32_t i = from; i < g->builtCount && i < 3; ++i)
        if (g->slots[i].entryIndex >= atLeast) return &g->slots[i];
    return nullptr;
}

// Null maps to 3, past the slots that hold built manoeuvres, so a search continued from the
// following slot finds nothing.
int32_t SlotOf(const GuidanceContext* g, const UpcomingManeuver* m) {
    return m == nullptr ? 3 : int32_t(m - g->slots);
}

void ReadName(const RouteLinkEntry& e, char16_t* dest) {
    std::memset(dest, 0, kAheadNameBytes);
    if (CopyLinkName(e.cellId, EntryLink(e), dest, kAheadNameBytes) != 0) dest[0] = 0;
}

uint32_t AttrLow(const RouteLinkEntry& e) {
    return (e.w3 >> 8) & 0xFu;
}

} // namespace

int32_t FindHighwayFacilityAhead(NavContext* nav, int32_t mode, UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    const RouteSectionList* list = PlannedSections(nav);
    if (g == nullptr || out == nullptr || list == nullptr || list->count == 0) return -1;
    uint32_t s = 0, r = 0;
    int32_t d = 0, t = 0;
    // With nothing listed beyond the built manoeuvres, the scan starts from the ring. The sums run
    // through the cursor link and then over the remaining ring links of the same record, since the
    // scan expects d and t at that record's end.
    if (g->listedCount <= g->builtCount) {
        const UpcomingManeuver& ref = g->builtCount > 0 ? g->slots[g->builtCount - 1] : g->slots[3];
        if (IsDestinationManeuver(ref)) return -1;
        const RouteLinkEntry* e = RingAt(g, g->ring.cursor);
        if (e == nullptr) return -1;
        for (int16_t i = 0; i <= g->ring.cursor; ++i) {
            const RouteLinkEntry* x = RingAt(g, i);
            if (x == nullptr) return -1;
            d += int32_t(EntryLength(*x)), t += int32_t(EntryTravelTime(*x));
        }
        s = EntrySection(*e), r = EntryRecord(*e);
        const RouteLinkEntry* f = RingNext(g, e);
        for (; f != nullptr && EntrySection(*f) == s && EntryRecord(*f) == r; f = RingNext(g, f))
            d += int32_t(EntryLength(*f)), t += int32_t(EntryTravelTime(*f));
        // The ring ended within the record, so the metres not yet taken into it are added, with
        // their share of the record's time.
        if (f == nullptr) {
            const RouteLinkRecord* rec = RouteRecordAt(list, s, r);
            d += int32_t(g->ring.untaken);
            if (rec != nullptr) t += TimeShare(*rec, int32_t(g->ring.untaken));
        }
    } else {
        const UpcomingManeuver& lr = g->slots[g->listedCount - 1];
        // A listed destination is never valid, so the predicate alone would find it again.
        if (lr.info.type == 7 && ManeuverSubtype(lr.info) == 0) return -1;
        // After a waypoint the route goes on in the next section, whose first record is used only
        // for firstMetres; time is scaled to match.
        if (IsWaypointManeuver(lr)) {
            s = lr.section + 1u, r = 0;
            if (s >= list->count) return -1;
            const RouteLinkRecord* rec = RouteRecordAt(list, s, 0);
            if (rec == nullptr) return -1;
            const int32_t metres = list->sections[s].firstMetres;
            d = lr.info.distance + int32_t(lr.pendingDistance) + metres;
            t = lr.info.time + int32_t(lr.pendingTime) + TimeShare(*rec, metres);
        } else {
            // The scan resumes at the exit record of the last listed facility, so the same node is
            // not found again. A facility at 1200 m with an exit record of 400 m gives d = 1600.
            s = lr.section, r = uint32_t(lr.exitIndex);
            const RouteLinkRecord* rec = RouteRecordAt(list, s, r);
            if (rec == nullptr) return -1;
            d = lr.info.distance + RouteLinkLengthM(*rec);
            t = lr.info.time + AheadRecordTime(*rec);
        }
    }
    return ScanRecords(nav, mode, s, r, d, t, false, out);
}

int32_t FindRouteFacilityFromSection(NavContext* nav, int32_t mode, uint32_t section,
                                     uint32_t record, UpcomingManeuver* out) {
    if (out == nullptr) return -1;
    // Starting from zero sums makes distance and time count from the end of the given record, not
    // from the vehicle.
    return ScanRecords(nav, mode, section, record, 0, 0, true, out);
}

int32_t BuildDistanceReminder(NavContext* nav, UpcomingManeuver* slot) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || slot == nullptr) return -1;
    std::memset(slot, 0, sizeof *slot);
    slot->info.type = 8;
    slot->info.subtypeWord = 4;
    slot->info.shown = 1;
    slot->info.turnClass = 0;
    const int32_t far = g->settings.farStage;
    // The floor of 2300 decides for small stages: farStage 2 gives 2210, so 2300 + 100 = 2400,
    // while farStage 3 gives 3210 + 100 = 3310.
    slot->info.distance = slot->info.distanceFromPrevious = std::max(2300, far * 1000 + 210) + 100;
    return 0;
}

int32_t FindRoadNameChange(NavContext* nav, UpcomingManeuver* slot) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || slot == nullptr || IsTtsVoiceActive() == 0) return -1;
    const int16_t cursor = g->ring.cursor;
    // A slot that already holds a name change is continued from its exit link, so repeated calls
    // move on to the next change. This must be read before the slot is cleared further down.
    int16_t i = IsRoadNameChangeManeuver(*slot) ? slot->exitIndex : 0;
    if (i < 0 || i >= cursor) return -1;
    int32_t d = 0, t = 0;
    for (int16_t k = 0; k < i; ++k) {
        const RouteLinkEntry* e = RingAt(g, k);
        if (e == nullptr) return -1;
        d += int32_t(EntryLength(*e)), t += int32_t(EntryTravelTime(*e));
    }
    if (d > kNameSearchM) return -1;
    const UpcomingManeuver* j = NextBuilt(g, 0, i);
    // The first ordinary road link before the next manoeuvre's entry.
    const RouteLinkEntry* a = nullptr;
    for (;; ++i) {
        const RouteLinkEntry* e = RingAt(g, i);
        if (i >= cursor || e == nullptr) {
            slot->exitIndex = i;
            return -1;
        }
        // Once the walk has passed the entry of j, the next built manoeuvre takes over as the
        // limit.
        if (j != nullptr && i > j->entryIndex) j = NextBuilt(g, SlotOf(g, j) + 1, i);
        const bool ordinary = EntryKind(*e) == 1 || EntryKind(*e) == 2;
        if (ordinary && !IsPassOverLink(EntryKind(*e), EntryLength(*e)) &&
            (j == nullptr || i < j->entryIndex)) {
            a = e;
            break;
        }
        d += int32_t(EntryLength(*e)), t += int32_t(EntryTravelTime(*e));
    }
    slot->exitIndex = i;
    int16_t ai = i;
    // dA and tA reach the end of link A, where a name change would be placed.
    int32_t dA = d + int32_t(EntryLength(*a)), tA = t + int32_t(EntryTravelTime(*a));
    int32_t pass = 0, passTime = 0; // pass-over links after A
    for (int16_t bi = int16_t(ai + 1);; ++bi) {
        const RouteLinkEntry* b = RingAt(g, bi);
        // The cursor link itself may still serve as B. Failure stores the position reached in the
        // slot too.
        if (b == nullptr || dA + pass > kNameSearchM || bi > cursor) {
            slot->exitIndex = bi;
            return -1;
        }
        const uint32_t kb = EntryKind(*b);
        if (IsPassOverLink(kb, EntryLength(*b))) {
            pass += int32_t(EntryLength(*b)), passTime += int32_t(EntryTravelTime(*b));
            continue;
        }
        const uint32_t ka = EntryKind(*a);
        if ((kb == 1 || kb == 2) && (ka == 1 || ka == 2)) {
            char16_t was[kAheadNameBytes / 2], now[kAheadNameBytes / 2];
            ReadName(*a, was);
            const bool aSide = AttrLow(*a) == 1 || AttrLow(*a) == 2;
            const bool bSide = AttrLow(*b) == 1 || AttrLow(*b) == 2;
            if (aSide && !bSide) {
                // Coming off a frontage road: the name of the road before it counts.
                was[0] = 0;
                // Walks back to the nearest link that is not a side road. If that link is not of
                // kind 1 or 2, or the ring has none, the old name stays empty.
                for (const RouteLinkEntry* p = RingPrev(g, a); p != nullptr; p = RingPrev(g, p)) {
                    if (AttrLow(*p) == 1 || AttrLow(*p) == 2) continue;
                    if (EntryKind(*p) == 1 || EntryKind(*p) == 2) ReadName(*p, was);
                    break;
                }
            }
            ReadName(*b, now);
            // Suppresses the change when the next manoeuvre's junction picture has a first step of
            // type 8, subtype 5, and B has attribute 2.
            const bool pictured = j != nullptr && IsJunctionPictureManeuver(*j) &&
                                  j->stepCount >= 1 && j->steps[0].head.type == 8 &&
                                  ManeuverSubtype(j->steps[0].head) == 5 && AttrLow(*b) == 2;
            if (now[0] != 0 && !SameRoadName(now, was) && !pictured) {
                std::memset(slot, 0, sizeof *slot);
                slot->info.type = 8;
                slot->info.subtypeWord = 2;
                slot->info.shown = slot->info.valid = 1;
                slot->info.turnClass = 7;
                RouteLinkEntry node{};
                int32_t number = 0;
                RoadLinkInfo info;
                if (GetRoadLinkInfo(a->cellId, EntryLink(*a), &info) == 0) {
                    // A link travelled against its direction ends at its start node. If a lookup
                    // fails, the change is still reported, with the position left at zero.
                    number = EntryDirection(*a) != 0 ? info.startNode : info.endNode;
                    if (GetRouteLinkEntry(a->cellId, number, &node) == 0)
                        slot->info.x = NodeX(node), slot->info.y = NodeY(node);
                }
                // The change lies at the end of A. If A ends at 800 m and 30 m of pass-over links
                // follow, 800 is reported, not 830.
                slot->info.distance = dA;
                slot->info.time = tA;
                slot->entryIndex = slot->pointIndex = ai;
                slot->exitIndex = bi;
                SetManeuverLinkFields(a, &slot->entryLinkCell, &slot->entryLinkId,
                                      &slot->entryLinkDirection, &slot->entryLinkIndex);
                SetManeuverLinkFields(a, &slot->pointLinkCell, &slot->pointLinkId,
                                      &slot->pointLinkDirection, nullptr);
                SetManeuverLinkFields(b, &slot->exitLinkCell, &slot->exitLinkId,
                                      &slot->exitLinkDirection, &slot->exitLinkIndex);
                slot->section = uint16_t(EntrySection(*a));
                CopyNextRoadName(g, b, slot->info.roadName, kAheadNameBytes);
                return 0;
            }
        }
        // Jump over the manoeuvres that begin here: their own turns are announced.
        while (j != nullptr && j->entryIndex <= bi) {
            const RouteLinkEntry* at = RingAt(g, j->exitIndex);
            if (at == nullptr || j->exitIndex <= bi) {
                j = NextBuilt(g, SlotOf(g, j) + 1, bi + 1);
                continue;
            }
            // The rest of B and the manoeuvre's pending distance cover the way to the exit link,
            // which then becomes the new A, so names are not compared across the turn. With dA =
            // 500, B 100 m, 40 m pending and an exit link of 200 m, the new dA is 840.
            pass += int32_t(EntryLength(*b) + j->pendingDistance);
            passTime += int32_t(EntryTravelTime(*b) + j->pendingTime);
            bi = j->exitIndex;
            b = at;
            // Searching from the exit link's own position lets a manoeuvre that begins on it be
            // jumped in the same loop. Afterwards the entry of j always lies beyond the new A.
            j = NextBuilt(g, SlotOf(g, j) + 1, bi);
        }
        a = b, ai = bi;
        dA += pass + int32_t(EntryLength(*b)), tA += passTime + int32_t(EntryTravelTime(*b));
        pass = passTime = 0;
    }
}
