/*
 * Turns a complex junction into a single picture manoeuvre. BuildJunctionPictureManeuver reads the
 * entry link's sign value as a key, lists the picture ids for it and walks the route ring to a
 * link that carries one of them. CollectSteps then goes from junction to junction towards that
 * link, lets ClassifyStep try the classifiers at each and packs what applied into steps, which
 * StepsAccepted keeps or refuses by the guidance flags. The caller must have filled in the
 * manoeuvre's distance and time, since the steps count on from them. A refusal leaves the caller's
 * manoeuvre as it came.
 */
#include "guidance/junction/junction_picture.h"

#include "core/navcontext.h"
#include "guidance/direction_sign.h"
#include "guidance/guidance_sentences.h"
#include "guidance/junction/junction_branches.h"
#include "guidance/junction/maneuver_classifiers.h"
#include "guidance/junction/roundabout.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "mapdb/picture_store.h"

#include <cstring>

namespace {

// In bytes, so 20 units of char16_t.
constexpr int32_t kPictureNameBytes = 40;

struct Sums {
    uint32_t distance = 0, time = 0;
    void Add(const RouteLinkEntry& e) {
        distance += EntryLength(e);
        time += EntryTravelTime(e);
    }
};

// The picture link: the first ring link after l whose road word is a listed id.
const RouteLinkEntry* FindPictureLink(GuidanceContext* g, const RouteLinkEntry* l,
                                      const uint32_t* ids, int32_t count, uint32_t* item,
                                      Sums* runUp) {
    const uint32_t section = EntrySection(*l);
    for (const RouteLinkEntry* e = RingNext(g, l); e != nullptr; e = RingNext(g, e)) {
        // Links of the same section pass; a higher section number ends the search.
        if (EntrySection(*e) > section) return nullptr;
        RoadLinkInfo info;
        // An unreadable link, or one whose word is 0, cannot match but still counts towards the
        // run-up.
        if (GetRoadLinkInfo(e->cellId, EntryLink(*e), &info) == 0 && info.roadExtra > 0)
            for (int32_t i = 0; i < count; ++i)
                if (ids[i] == info.roadExtra) {
                    *item = ids[i];
                    return e;
                }
        // Added after the match test, so the run-up leaves out both l and the picture link. After
        // links of 400, 500 and 100 m the sum is 1000 and the next link is still tried; after 400,
        // 500 and 200 m the search ends.
        runUp->Add(*e);
        if (runUp->distance > PICTURE_RUN_UP_LIMIT_M) return nullptr;
    }
    return nullptr;
}

// The head is taken over whole; CollectSteps replaces its distanceFromPrevious right afterwards.
void PackStep(const UpcomingManeuver& w, ManeuverStep* s) {
    s->head = w.info;
    s->detailCode = w.detailCode;
    s->pendingDistance = w.pendingDistance;
    s->pendingTime = w.pendingTime;
    s->entryCell = w.entryLinkCell;
    s->entryLink = w.entryLinkId;
    s->entryDirection = w.entryLinkDirection;
    s->exitCell = w.exitLinkCell;
    s->exitLink = w.exitLinkId;
    s->exitDirection = w.exitLinkDirection;
    s->pointCell = w.pointLinkCell;
    s->pointLink = w.pointLinkId;
    s->pointDirection = w.pointLinkDirection;
    s->entryIndex = w.entryIndex;
    s->exitIndex = w.exitIndex;
    s->section = w.section;
    s->pointIndex = w.pointIndex;
    s->ambiguity = uint16_t(w.ambiguity);
}

// The classifiers of one junction inside the picture, in their order; true when one applied.
bool ClassifyStep(NavContext* nav, const RouteLinkEntry* d, const RouteLinkEntry* e,
                  JunctionBranch* branches, int16_t count, uint16_t chosen, bool pictureCode,
                  UpcomingManeuver* w) {
    // The first classifier that returns 0 ends the chain; -1 and 12 both pass on to the next. A
    // refusing classifier may already have written into w, so the result decides, not w's fields.
    // The picture code step takes any junction off a roundabout when the code is set, so it has to
    // stand before the ordinary turn but after the more special cases.
    return ClassifyRoadClassChange(nav, d, e, branches, count, chosen, w) == 0 ||
           ClassifySameNameReturn(nav, d, e, w) == 0 ||
           ClassifySideRoadChange(nav, d, e, branches, count, chosen, w) == 0 ||
           ClassifyRoundabout(nav, d, e, branches, count, chosen, w) == 0 ||
           ClassifySpecialNode(nav, d, e, w) == 0 ||
           BuildPictureCodeManeuver(nav, d, e, pictureCode ? 1 : 0, w) == 0 ||
           ClassifyJunctionTurn(nav, d, e, branches, count, chosen, w) == 0;
}

// The turns from l's junction on until the picture link is reached: at most four steps.
int16_t CollectSteps(NavContext* nav, GuidanceContext* g, const RouteLinkEntry* l,
                     const RouteLinkEntry* p, bool pictureCode, int32_t distance, int32_t time,
                     ManeuverStep* steps) {
    int16_t n = 0;
    bool passed = false;
    const RouteLinkEntry* d = l;
    JunctionBranch branches[JUNCTION_BRANCHES];
    UpcomingManeuver w;
    while (n < MANEUVER_STEPS) {
        // Fields written by a classifier that refused at the previous junction must not reach this
        // one.
        std::memset(&w, 0, sizeof w);
        w.info.type = MANEUVER_EMPTY;
        w.info.turnClass = 7;
        int16_t count = 0;
        uint16_t chosen = 0;
        const RouteLinkEntry* exit = nullptr;
        // This also fills w.ambiguity, which the classifiers read, so it has to follow the reset
        // and precede ClassifyStep.
        if (CollectJunctionBranches(nav, d, JUNCTION_BRANCHES, branches, &count, &chosen, &exit,
                                    &w.ambiguity) != 0)
            break;
        // The links inside the junction up to its exit.
        Sums inside;
        // With d as the fifth link and the exit as the eighth, the sixth and seventh are summed as
        // inside. The picture link may be one of them, so it is looked for here too.
        const RouteLinkEntry* e = RingNext(g, d);
        for (; e != nullptr && e != exit; e = RingNext(g, e)) {
            passed |= e == p;
            inside.Add(*e);
        }
        if (e == nullptr) break;
        passed |= e == p;
        // Measured to the junction itself; the way through it is kept apart as the pending
        // distance and time.
        w.info.distance = distance, w.info.time = time;
        w.pendingDistance = inside.distance, w.pendingTime = inside.time;
        const bool applied = ClassifyStep(nav, d, e, branches, count, chosen, pictureCode, &w);
        // A junction where nothing applied is stepped over while the picture link still lies
        // ahead, and ends the collection once that link is passed.
        if (!applied && passed) break;
        // The next junction lies at the end of the exit link, so both the inner links and the exit
        // are added, even when no step was made here.
        distance += int32_t(EntryLength(*e) + inside.distance);
        time += int32_t(EntryTravelTime(*e) + inside.time);
        if (applied) {
            PackStep(w, &steps[n]);
            // Steps at 500 m and 620 m get 500 and 120.
            steps[n].head.distanceFromPrevious =
                n == 0 ? w.info.distance : w.info.distance - steps[n - 1].head.distance;
            ++n;
            // The picture link need not be the exit itself: it may be a later piece of the chosen
            // branch, and the turn into that branch is then the last step.
            if (BranchHoldsEntry(branches[chosen], p) || e == p) break;
        }
        d = e;
    }
    return n;
}

// Whether the steps make a junction-picture manoeuvre, as the settings ask.
bool StepsAccepted(const GuidanceContext* g, const ManeuverStep* steps, int16_t n) {
    const auto is = [](const ManeuverStep& s, uint32_t type, uint32_t subtype) {
        return s.head.type == type && ManeuverSubtype(s.head) == subtype;
    };
    // Without flag 106 a lone picture code step is not enough for a picture.
    if (!GuidanceFlag(g, 106) && n == 1 && is(steps[0], 8, 5)) return false;
    // Without flag 3 there must be a step marked as shown, and a lone type 6 step is refused. With
    // the flag set even an empty list passes, which is why the caller tests n before using a step.
    if (!GuidanceFlag(g, 3)) {
        bool shown = false;
        for (int16_t i = 0; i < n; ++i)
            shown |= steps[i].head.shown == 1;
        if (n == 0 || !shown || (n == 1 && steps[0].head.type == 6)) return false;
    }
    return !(n > 0 && is(steps[0], 5, 4));
}

} // namespace

// The first field fills the low byte, the second the next one and the value the bits from 16 up:
// 5, 2 and 1 give 0x00010205.
uint32_t PictureDescriptorWord(const PictureHandle& h) {
    return uint32_t(h.displayField) | uint32_t(h.displayBits) << 8 | uint32_t(h.displayValue) << 16;
}

int32_t BuildPictureCodeManeuver(NavContext* nav, const RouteLinkEntry* a, const RouteLinkEntry* b,
                                 int32_t isPictureCode, UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || a == nullptr || b == nullptr || out == nullptr) return -1;
    if (EntryKind(*a) == 10 || isPictureCode == 0) return -1;
    RouteLinkEntry x{};
    // The last test that can refuse; out is written only below it.
    if (!JunctionNodeOf(*a, &x, nullptr)) return -1;
    out->info.type = 8;
    out->info.subtypeWord = 5;
    out->info.turnClass = 7;
    std::memset(out->info.roadName, 0, sizeof out->info.roadName);
    CopyNextRoadName(g, b, out->info.roadName, kPictureNameBytes);
    out->info.x = NodeX(x), out->info.y = NodeY(x);
    out->info.shown = out->info.valid = 1;
    out->info.distanceFromPrevious = 0;
    SetStandardLinkFields(g, out, a, b);
    std::memset(out->steps, 0, sizeof out->steps);
    out->stepCount = 0;
    return 0;
}

int32_t BuildJunctionPictureManeuver(NavContext* nav, const RouteLinkEntry* l,
                                     UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || l == nullptr || out == nullptr) return -1;
    RoadLinkInfo entry;
    if (GetRoadLinkInfo(l->cellId, EntryLink(*l), &entry) != 0) return -1;
    // The sign value belongs to a travel direction, so the one for the way the route drives the
    // link is taken.
    const int32_t key = EntryDirection(*l) != 0 ? entry.sign1 : entry.sign0;
    if (key < 1) return -1;
    uint32_t ids[PICTURE_ID_CAPACITY];
    // Goes in as the room in ids and comes back as the number listed.
    int32_t listed = PICTURE_ID_CAPACITY;
    const int32_t rc = ListItemPictureIds(int32_t(l->cellId), key, &listed, ids);
    if (rc != 0) return rc;
    uint32_t item = 0;
    Sums runUp;
    const RouteLinkEntry* p = FindPictureLink(g, l, ids, listed, &item, &runUp);
    if (p == nullptr) return -1;
    PictureHandle handle;
    PictureCaption caption;
    // The picture is looked up under the entry link's cell and key, not the picture link's; that
    // link only supplies the item.
    if (GetItemPicture(int32_t(l->cellId), key, item, &handle) != 0 ||
        GetPictureCaption(&handle, &caption) != 0 || handle.caption[0] == 0)
        return JUNCTION_PICTURE_UNUSABLE;

    ManeuverStep steps[MANEUVER_STEPS];
    std::memset(steps, 0, sizeof steps);
    const bool code = IsSpecialSignCode(handle.groupWord);
    const int16_t n = CollectSteps(nav, g, l, p, code, out->info.distance, out->info.time, steps);
    if (!StepsAccepted(g, steps, n)) return -1;

    const int16_t pIndex = RingIndexOf(g, p);
    out->info.type = 8;
    out->info.subtypeWord = 1;
    out->stepCount = n;
    std::memcpy(out->steps, steps, sizeof steps);
    out->pictureCell = l->cellId;
    out->pictureKey = uint32_t(key);
    out->pictureItem = item;
    out->pictureWord = PictureDescriptorWord(handle);
    out->entryCell = l->cellId;
    out->entryLink = EntryLink(*l);
    out->entryDirection = uint16_t(EntryDirection(*l));
    out->entryRingIndex = RingIndexOf(g, l);
    // The picture's point: where its link begins.
    RoadLinkInfo pi;
    RouteLinkEntry node{};
    // Direction 0 runs from startNode to endNode, so a link driven the other way begins at
    // endNode. If either lookup fails, x and y stay as the caller set them.
    if (GetRoadLinkInfo(p->cellId, EntryLink(*p), &pi) == 0 &&
        GetRouteLinkEntry(p->cellId, EntryDirection(*p) != 0 ? pi.endNode : pi.startNode, &node) ==
            0)
        out->info.x = NodeX(node), out->info.y = NodeY(node);
    out->info.distanceFromPrevious = 0;
    out->pendingDistance = runUp.distance;
    out->pendingTime = runUp.time;
    out->info.shown = out->info.valid = 1;
    out->exitCount = uint16_t(listed);
    out->signLink0 = EntryLink(*p);
    out->signPart0 = 0;
    out->signCell0 = p->cellId;
    out->signLink1 = 0, out->signPart1 = 0, out->signCell1 = 0;
    out->forkSignCode = 0;
    out->detailCode = 0;
    // The entry fields name the link just before the picture link, while entryRingIndex above
    // keeps the place of l.
    out->entryIndex = int16_t(pIndex - 1);
    SetManeuverLinkFields(RingAt(g, out->entryIndex), &out->entryLinkCell, &out->entryLinkId,
                          &out->entryLinkDirection, &out->entryLinkIndex);
    // The later of the two: with the picture link at 12, a last step leaving at 15 gives 15 and
    // one leaving at 11 gives 12.
    out->exitIndex = n > 0 && steps[n - 1].exitIndex > pIndex ? steps[n - 1].exitIndex : pIndex;
    const RouteLinkEntry* exit = RingAt(g, out->exitIndex);
    SetManeuverLinkFields(exit, &out->exitLinkCell, &out->exitLinkId, &out->exitLinkDirection,
                          &out->exitLinkIndex);
    out->pointIndex = n > 0 ? steps[n - 1].entryIndex : out->entryIndex;
    SetManeuverLinkFields(RingAt(g, out->pointIndex), &out->pointLinkCell, &out->pointLinkId,
                          &out->pointLinkDirection, nullptr);
    out->section = uint16_t(EntrySection(*l));

    // Here the first step speaks for the whole picture. Its ambiguity was stored unsigned, so a -1
    // kept as 65535 turns back into -1.
    if (n > 0 && steps[0].head.type == 4 && ManeuverSubtype(steps[0].head) == 4) {
        out->info.turnClass = steps[0].head.turnClass;
        out->ambiguity = int16_t(steps[0].ambiguity);
    } else {
        // Otherwise the turn is measured from l straight to the exit, across all the steps
        // between, and stays 7 when the exit cannot be read.
        out->ambiguity = 1;
        RoadLinkInfo xi;
        uint32_t turnClass = 7;
        if (exit != nullptr && GetRoadLinkInfo(exit->cellId, EntryLink(*exit), &xi) == 0)
            TurnInfo(entry, int32_t(EntryDirection(*l)), xi, int32_t(EntryDirection(*exit)),
                     nullptr, &turnClass, nullptr);
        // A turn back is told by the side the exit lies on.
        if ((turnClass == 3 || turnClass == 4) && exit != nullptr)
            turnClass = TurnBackClass(*l, *exit);
        out->info.turnClass = turnClass;
    }
    // Cleared first so that without an exit both texts are empty.
    std::memset(out->info.signText, 0, sizeof out->info.signText);
    std::memset(out->info.roadName, 0, sizeof out->info.roadName);
    if (exit != nullptr) {
        BuildLinkNameText(LinkInfoRoadClass(entry) == 3 ? 1 : 0, exit->cellId, EntryLink(*exit),
                          int32_t(EntryDirection(*exit)), out->info.signText,
                          int32_t(sizeof out->info.signText));
        CopyNextRoadName(g, exit, out->info.roadName, kPictureNameBytes);
    }
    return 0;
}
