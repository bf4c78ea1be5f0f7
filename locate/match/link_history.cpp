/*
 * Counts how often match results fall on each link and remembers the connected links that led
 * there, so that two competing results can be weighed by their past. RecordLinkHistory takes in
 * one result at a time; LinkHistoryChain and LinkHistorySupport only read. Records stand oldest
 * first, and both the dropping of old ones and the search for a predecessor rely on that order.
 */
#include "locate/match/link_history.h"

#include "core/navcontext.h"
#include "locate/engine/positioning_context.h"
#include "locate/match/match_round.h"

#include <cstring>

namespace {

// The first (or last) record of a link; -1 none.
int32_t FindRecord(const MatchingBlock& m, const LinkSlot& l, bool last) {
    int32_t found = -1;
    for (int32_t i = 0; i < m.linkHistoryCount; ++i) {
        if (m.linkHistory[i].cell != l.cell || m.linkHistory[i].link != l.link) continue;
        found = i;
        if (!last) break;
    }
    return found;
}

void MakeRoom(MatchingBlock& m) {
    if (m.linkHistoryCount < LINK_HISTORY_SLOTS) return;
    // The oldest record goes and the others move down one place, so indexes and references into
    // the table taken earlier no longer fit.
    std::memmove(&m.linkHistory[0], &m.linkHistory[1],
                 sizeof(LinkHistoryRecord) * (LINK_HISTORY_SLOTS - 1));
    m.linkHistoryCount = LINK_HISTORY_SLOTS - 1;
}

} // namespace

void EmptyLinkHistory(PositioningContext* ctx) {
    if (ctx == nullptr) return;
    std::memset(ctx->match.linkHistory, 0, sizeof ctx->match.linkHistory);
    ctx->match.linkHistoryCount = 0;
}

void RecordLinkHistory(NavContext* nav, int32_t result) {
    if (nav == nullptr || nav->positioning == nullptr) return;
    PositioningContext* ctx = nav->positioning;
    MatchingBlock& m = ctx->match;
    LinkSlot l;
    if (!ResultLink(ctx, result, &l)) return;
    int32_t own = FindRecord(m, l, false);
    if (own >= 0) {
        ++m.linkHistory[own].hits;
        ++m.linkHistory[own].chainLength;
        return;
    }
    LinkHistoryRecord n{};
    bool derived = false;
    // The search runs from the oldest record, and the first one connected to the new link becomes
    // its only direct predecessor.
    for (int32_t i = 0; i < m.linkHistoryCount && !derived; ++i) {
        const LinkHistoryRecord& r = m.linkHistory[i];
        if (LinksConnected(r.cell, r.link, l.cell, l.link, nullptr) != 1) continue;
        // The copy brings along the whole predecessor list; cell, link and hits are overwritten
        // further down.
        n = r;
        if (n.predecessorCount >= HISTORY_PREDECESSOR_SLOTS) {
            std::memmove(&n.predecessors[0], &n.predecessors[1],
                         sizeof(HistoryPredecessor) * (HISTORY_PREDECESSOR_SLOTS - 1));
            n.predecessorCount = HISTORY_PREDECESSOR_SLOTS - 1;
        }
        // The hits are frozen as they are now. A record with 4 hits and chain length 6 is listed
        // with 4, and the new record starts with chain length 7 and 1 hit.
        n.predecessors[n.predecessorCount++] = HistoryPredecessor{r.cell, r.link, int16_t(r.hits)};
        n.chainLength = int16_t(r.chainLength + 1);
        derived = true;
    }
    if (!derived) n.chainLength = 1;
    n.cell = l.cell;
    n.link = l.link;
    n.hits = 1;
    MakeRoom(m);
    m.linkHistory[m.linkHistoryCount++] = n;
}

int16_t LinkHistoryChain(NavContext* nav, int32_t result) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    LinkSlot l;
    if (!ResultLink(ctx, result, &l)) return 0;
    int32_t i = FindRecord(ctx->match, l, false);
    return i >= 0 ? ctx->match.linkHistory[i].chainLength : 0;
}

int16_t LinkHistorySupport(NavContext* nav, int32_t result, int32_t rival) {
    if (nav == nullptr || nav->positioning == nullptr) return 0;
    PositioningContext* ctx = nav->positioning;
    const MatchingBlock& m = ctx->match;
    LinkSlot bl, al;
    if (!ResultLink(ctx, result, &bl)) return 0;
    bool rivalValid = ResultLink(ctx, rival, &al);
    int32_t b = FindRecord(m, bl, true);
    if (b < 0) return 0;
    const LinkHistoryRecord& B = m.linkHistory[b];
    if (B.predecessorCount == 0) return int16_t(B.hits);
    int32_t a = rivalValid ? FindRecord(m, al, true) : -1;
    int16_t sum = 0;
    for (int32_t i = 0; i < B.predecessorCount; ++i) {
        const HistoryPredecessor& p = B.predecessors[i];
        // Predecessors common to both say nothing for either side. With 3 own hits and
        // predecessors of 4 and 2 hits, the first shared, the support is 3 + 2 = 5.
        if (a >= 0) {
            const LinkHistoryRecord& A = m.linkHistory[a];
            bool shared = false;
            for (int32_t k = 0; k < A.predecessorCount && !shared; ++k)
                shared = A.predecessors[k].cell == p.cell && A.predecessors[k].link == p.link;
            if (!shared) sum = int16_t(sum + p.hits);
        } else if (rivalValid && LinksConnected(p.cell, p.link, al.cell, al.link, nullptr) == 1) {
            // The rival has no record, but this predecessor leads to it as well, so everything
            // summed up to here is dropped. With hits 4, 2 and 1 and the second leading to the
            // rival, only 1 remains.
            sum = 0;
        } else {
            sum = int16_t(sum + p.hits);
        }
    }
    return int16_t(B.hits + sum);
}
