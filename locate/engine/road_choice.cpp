/*
 * Builds a short list of roads near the car and moves the car onto one of them when asked. Near
 * links are cut into pieces, each piece that suits the heading is projected onto from the step
 * position, and pieces of the same road collapse into one entry before the list is sorted and the
 * current road put in front. The list lives in the matching block of the positioning context, so
 * the entries handed out refer to it by index. A choice therefore has to be made while the list
 * its entry was taken from still stands.
 */
#include "locate/engine/road_choice.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/positioning_context.h"
#include "locate/engine/road_links.h"
#include "locate/match/match_round.h"
#include "locate/match/route_membership.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"
#include "mapdb/widestr.h"
#include "platform/le_bytes.h"
#include "platform/textenc.h"

#include <cstring>

namespace {

PositioningContext* ChoiceContext(NavContext* nav) {
    return nav != nullptr ? nav->positioning : nullptr;
}

// A record's name as UTF-16, at most 19 characters.
void WideName(const uint8_t* name, char16_t* out, int32_t room) {
    constexpr int32_t MAX = LINK_NAME_BYTES / 2;
    int32_t n = 0;
    // The record's bytes are copied into a buffer with one extra zero because a name may fill its
    // field with no terminator.
    if (IsMapTextNarrow() != 0) {
        char narrow[LINK_NAME_BYTES + 1];
        std::memcpy(narrow, name, LINK_NAME_BYTES);
        narrow[LINK_NAME_BYTES] = 0;
        char16_t wide[LINK_NAME_BYTES + 1] = {};
        GbkToUnicode(narrow, wide);
        for (; n < MAX && n + 1 < room && wide[n] != 0; ++n)
            out[n] = wide[n];
    } else {
        for (; n < MAX && n + 1 < room; ++n) {
            char16_t c = char16_t(GetLe16(name + 2 * n));
            if (c == 0) break;
            out[n] = c;
        }
    }
    // Both loops stop one short of room, so this always leaves at least one zero at the end.
    for (int32_t i = n; i < room; ++i)
        out[i] = 0;
}

// Both bytes are tested because a UTF-16 name can start with a zero low byte: U+4E00 is stored as
// 00 4E.
bool Named(const PositionLinkRecord& r) {
    return r.name[0] != 0 || r.name[1] != 0;
}

// Link numbers index a table of their own cell, so the same number in another cell is a different
// link.
bool SameRoad(const PositionLinkRecord& a, const PositionLinkRecord& b) {
    return a.link == b.link && a.cell == b.cell;
}

// Undoes the widening made by a choice. The heading limit is not touched here.
void RestoreThresholds(PositioningContext* ctx) {
    ctx->searchRadius = ctx->searchRadiusReset;
    ctx->maxMatchDistance = ctx->maxMatchDistanceReset;
}

} // namespace

int32_t CompareLinkNames(const uint8_t* a, const uint8_t* b) {
    // Narrow names compare as unsigned bytes up to the first shared zero or the end of the field;
    // wide ones are decoded first and the result is cut down to its sign.
    if (IsMapTextNarrow() != 0) {
        for (int32_t i = 0; i < LINK_NAME_BYTES; ++i) {
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
            if (a[i] == 0) break;
        }
        return 0;
    }
    char16_t wa[LINK_NAME_BYTES / 2 + 1], wb[LINK_NAME_BYTES / 2 + 1];
    WideName(a, wa, LINK_NAME_BYTES / 2 + 1);
    WideName(b, wb, LINK_NAME_BYTES / 2 + 1);
    const int c = WideStrCompare(wa, wb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Equal distances give 1 whichever comes first, so the insertion sort, which moves an entry only
// on a negative result, leaves ties in their order.
int32_t CompareByDistance(const RoadChoice* a, const RoadChoice* b) {
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    return a->distance >= b->distance ? 1 : -1;
}

// Expects the near links and their pieces to be collected already. It restarts the match results
// as well as the list, and overwrites the context's link shape with that of each link it reads.
int32_t CollectRoadChoices(NavContext* nav, int32_t heading, int32_t x, int32_t y) {
    PositioningContext* ctx = ChoiceContext(nav);
    if (ctx == nullptr) return 0;
    MatchingBlock& m = ctx->match;
    ctx->lastResultIndex = -1;
    m.roadChoiceCount = 0;
    if (ctx->lastPieceIndex < 0) return 0;
    for (int32_t i = 0; i <= ctx->lastPieceIndex && i < PIECE_SLOTS; ++i) {
        const LinkPiece& piece = m.pieces[i];
        if (piece.slot < 0 || piece.slot >= ctx->nearLinkCount) continue;
        const LinkSlot& slot = ctx->nearLinks[piece.slot];
        int16_t diff = 0;
        const int32_t direction = PieceDirection(nav, heading, piece.heading, slot.code, &diff);
        if (direction == -1) continue;
        RoadChoice c{};
        // Goes in as the room in linkShape and comes back as the number of points decoded, so it
        // is set afresh for each piece.
        int32_t count = LINK_SHAPE_POINTS;
        if (ReadLinkForPositioning(int16_t(slot.link), slot.cell, &c.record, 1, ctx->linkShape,
                                   &count) != 0 ||
            count <= 0)
            continue;
        ctx->linkShapeCount = count;
        // The pointer leads to the shared linkShape buffer, which the next piece overwrites, so no
        // stored choice may keep it.
        c.record.points = nullptr;
        uint16_t segment = 0, kind = 0, inside = 0;
        if (ProjectOntoPolyline(nav, count, ctx->linkShape, piece.firstPoint, piece.lastPoint, x, y,
                                &c.footX, &c.footY, &segment, &kind, &c.distance, &inside) != 1 ||
            c.distance > ctx->maxMatchDistance)
            continue;
        int16_t side = -1, index = -1;
        RouteMembership(nav, &c.record, direction, segment, c.footX, c.footY, &side, &index);
        StoreMatchResult(nav, i, 0.0, diff, c.footX, c.footY, segment, kind, c.distance, direction,
                         side, index);
        c.result = ctx->lastResultIndex;
        const uint32_t roadKind = LinkRoadKind(c.record.attributes);
        // These kinds stay out of the list, but their match result has already been stored above.
        if (roadKind == 3 || roadKind == 4 || roadKind == 5) continue;

        const int32_t have = m.roadChoiceCount;
        int32_t same = -1;
        for (int32_t k = 0; k < have && same < 0; ++k) {
            const PositionLinkRecord& o = m.roadChoices[k].record;
            // Unnamed roads are told apart by link: an empty name names no road.
            if ((LinkRoadKind(o.attributes) == roadKind && Named(c.record) &&
                 CompareLinkNames(o.name, c.record.name) == 0) ||
                SameRoad(o, c.record))
                same = k;
        }
        // One road often yields several pieces; the nearest stands for it. A piece at 12 gives way
        // to one at 8, while an equal distance keeps the earlier one.
        if (same >= 0) {
            if (m.roadChoices[same].distance > c.distance) m.roadChoices[same] = c;
        } else if (have < ROAD_CHOICE_SLOTS) {
            m.roadChoices[have] = c;
            m.roadChoiceCount = int16_t(have + 1);
        } else {
            // With the list full, a new road must be nearer than the farthest entry to get in:
            // against 3, 9 and 5, a road at 7 replaces the 9 and one at 9 is dropped.
            int32_t far = 0;
            for (int32_t k = 1; k < have; ++k)
                if (m.roadChoices[k].distance > m.roadChoices[far].distance) far = k;
            if (m.roadChoices[far].distance > c.distance) m.roadChoices[far] = c;
        }
    }
    return m.roadChoiceCount;
}

int32_t BuildRoadChoiceList(NavContext* nav, const RoadChoice** list) {
    PositioningContext* ctx = ChoiceContext(nav);
    if (ctx == nullptr) return 0;
    MatchingBlock& m = ctx->match;
    // Points into the context's own array, which the next build rewrites. It is set even when 0 is
    // returned, so callers must go by the returned count.
    if (list != nullptr) *list = m.roadChoices;
    if (ctx->matchState != MATCH_ON_ROAD || ctx->matchQuality == 0) return 0;
    int32_t count = 0;
    if (FindLinksNearPoint(ctx->stepX, ctx->stepY, ctx->searchRadius, NEAR_LINK_SLOTS, &count,
                           ctx->nearLinks) != 0 ||
        count <= 0 || count > NEAR_LINK_SLOTS) {
        ctx->nearLinkCount = 0;
        return 0;
    }
    for (int32_t i = 0; i < count; ++i)
        ctx->nearLinks[i].direction = 0;
    ctx->nearLinkCount = count;
    const int32_t r = ctx->searchRadius;
    CollectLinkPieces(nav, ctx->stepX - r, ctx->stepY - r, ctx->stepX + r, ctx->stepY + r);
    int32_t n = CollectRoadChoices(nav, int32_t(ctx->stepHeading), ctx->stepX, ctx->stepY);
    if (n <= 0) return 0;
    // Insertion sort: stable, nearest first.
    for (int32_t i = 1; i < n; ++i) {
        RoadChoice c = m.roadChoices[i];
        int32_t k = i;
        while (k > 0 && CompareByDistance(&c, &m.roadChoices[k - 1]) < 0) {
            m.roadChoices[k] = m.roadChoices[k - 1];
            --k;
        }
        m.roadChoices[k] = c;
    }
    int32_t current = -1;
    for (int32_t i = 0; i < n && current < 0; ++i)
        if (m.roadChoices[i].record.link == ctx->currentLink.link &&
            m.roadChoices[i].record.cell == ctx->currentLink.cell)
            current = i;
    if (current >= 0) {
        // Moves the current road to the front and shifts those before it back by one, so A B C
        // with C current becomes C A B and the others stay nearest first.
        RoadChoice c = m.roadChoices[current];
        for (int32_t i = current; i > 0; --i)
            m.roadChoices[i] = m.roadChoices[i - 1];
        m.roadChoices[0] = c;
    } else {
        // The current road was not collected, so room is made in front. A full list loses its last
        // entry, the farthest; otherwise the list grows by one.
        for (int32_t i = (n < ROAD_CHOICE_SLOTS ? n : ROAD_CHOICE_SLOTS - 1); i > 0; --i)
            m.roadChoices[i] = m.roadChoices[i - 1];
        RoadChoice& front = m.roadChoices[0];
        PositionLinkRecord record;
        if (ReadLinkForPositioning(int16_t(ctx->currentLink.link), ctx->currentLink.cell, &record,
                                   1, nullptr, nullptr) == 0)
            front.record = record;
        front.record.points = nullptr;
        front.distance = 0.0;
        // No stored match result belongs to this entry.
        front.result = -1;
        if (n < ROAD_CHOICE_SLOTS) ++n;
        m.roadChoiceCount = int16_t(n);
    }
    return n;
}

int32_t CollectMatchCandidates(NavContext* nav, CandidateList* list) {
    PositioningContext* ctx = ChoiceContext(nav);
    if (list == nullptr) return 0;
    std::memset(list, 0, sizeof *list);
    if (ctx == nullptr) return 0;
    // Saved because the build runs under tighter limits: a reset distance of 35 becomes 17 here.
    // Both must be put back before returning, or later matching would keep them.
    const int16_t headingLimit = ctx->headingLimit, maxDistance = ctx->maxMatchDistance;
    ctx->headingLimit = 30;
    ctx->maxMatchDistance = int16_t(ctx->maxMatchDistanceReset / 2);
    const RoadChoice* choices = nullptr;
    const int32_t n = BuildRoadChoiceList(nav, &choices);
    ctx->headingLimit = headingLimit;
    ctx->maxMatchDistance = maxDistance;
    int32_t count = 0;
    for (int32_t i = 0; i < n && i < ROAD_CHOICE_SLOTS; ++i) {
        PositionLinkRecord r;
        if (ReadLinkForPositioning(int16_t(choices[i].record.link), choices[i].record.cell, &r, 1,
                                   nullptr, nullptr) != 0)
            continue;
        CandidateEntry& e = list->entries[count++];
        e.cell = r.cell;
        WideName(r.name, e.name, CANDIDATE_NAME_CHARS);
        e.link = r.link;
        e.classNibble = uint8_t(LinkClassNibble(r.attributes));
        e.roadKind = uint8_t(LinkRoadKind(r.attributes));
        e.directionCode = uint8_t(LinkDirectionCode(r.attributes));
        e.linkKind = uint8_t(LinkKind(r.attributes));
        // The position in the road-choice list, not in entries: if choice 1 cannot be read,
        // entries[1] carries index 2. ChooseMatchCandidate looks the road up by it.
        e.index = uint16_t(i);
    }
    list->count = count;
    return count;
}

int32_t ChooseMatchCandidate(NavContext* nav, uint16_t enable, const CandidateEntry* entry) {
    PositioningContext* ctx = ChoiceContext(nav);
    if (ctx == nullptr) return 0;
    if (enable == 0) {
        RestoreThresholds(ctx);
        ctx->candidateChosen = 0;
        return 1;
    }
    if (entry == nullptr) return 0;
    // Only the first choice widens. A radius of 40 becomes 60, and choosing again before the
    // thresholds are restored leaves it at 60 instead of going on to 90.
    if (ctx->candidateChosen == 0) {
        ctx->searchRadius = int16_t(ctx->searchRadius * 3 / 2);
        ctx->maxMatchDistance = int16_t(ctx->maxMatchDistance * 3 / 2);
    }
    ctx->chosenThisStep = 1;
    const int32_t k = entry->index;
    MatchingBlock& m = ctx->match;
    // Index 0 is the road already followed, so the car is not moved. The count check rejects an
    // index beyond the list as it now stands.
    if (k >= 1 && k <= 4 && k < m.roadChoiceCount) {
        VehicleState* car = nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
        const RoadChoice& c = m.roadChoices[k];
        car->x = c.footX;
        car->y = c.footY;
        int32_t cell = 0;
        GetCellIdAtPoint(1, c.footX, c.footY, &cell);
        car->cell = uint32_t(cell);
        car->link = uint16_t(entry->link);
        ctx->currentLink = LinkSlot{uint16_t(entry->link), 0, 0, uint32_t(cell)};
        // Continuity, junction state and match history belong to the road being left, so they are
        // reset along with the link.
        ctx->continuityCount = 0;
        ctx->junctionMode = 0;
        m.historyReset = 1;
    }
    // A nonzero value also records that the thresholds are widened, which the check above relies
    // on.
    ctx->candidateChosen = enable;
    return 1;
}
