/*
 * Searches for routes between start and end stations in stages, each building on what the one
 * before left in g_TransitStageState. The caller's work block holds the data: tables grow from its
 * front, while the two station lists sit at its end with the result area before them. Stage 0
 * joins lines that serve both sides directly; later stages start from its tables. Each stage
 * offers routes into the result area, from which they are completed, sorted and copied out. One
 * entry point runs stages 0 to 2 in a single call; the others run one stage per call, in rising
 * order on the same block.
 */
#include "search/transit/transit_plan.h"

#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "platform/fileio.h"
#include "search/transit/transit_plan_internal.h"

#include <algorithm>
#include <cstring>

// The pointers in it lead into the caller's work block, so they hold only while that block stays
// in place and its tables are not overwritten.
TransitStageState g_TransitStageState;

namespace {

struct Candidate {
    uint16_t line;
    const StationLineEntry* a;
    const StationLineEntry* b;
};

int32_t AccessOf(const TransitStationListEntry* list, int32_t count, uint16_t station) {
    int32_t at = TransitListPosition(list, count, station);
    return at < 0 ? 0 : list[at].access;
}

int32_t ZeroRides(const TransitRoute* r) {
    int32_t n = 0;
    for (int32_t i = 0; i < r->rideCount; ++i)
        n += r->rides[i].stops == 0 && r->rides[i].boardStation == r->rides[i].alightStation;
    return n;
}

int32_t Kind2Rides(const TransitRoute* r) {
    int32_t n = 0;
    for (int32_t i = 0; i < r->rideCount; ++i)
        n += r->rides[i].image.kind == 2;
    return n;
}

int32_t AccessSum(const TransitContext* c, const TransitRoute* r) {
    return AccessOf(c->startList, c->startCount, r->rides[0].boardStation) +
           AccessOf(c->endList, c->endCount, r->rides[r->rideCount - 1].alightStation);
}

// Only the gaps between rides count: boarding at the station just left is no walk, while two
// changes to other stations make 2 walks, with their point distances added up in *distance.
int32_t Walks(const TransitRoute* r, int64_t* distance) {
    int32_t n = 0;
    *distance = 0;
    for (int32_t i = 1; i < r->rideCount; ++i) {
        const TransitRide& prev = r->rides[i - 1];
        const TransitRide& next = r->rides[i];
        if (next.boardStation == prev.alightStation) continue;
        ++n;
        *distance += PointDistance(prev.alightX, prev.alightY, next.boardX, next.boardY);
    }
    return n;
}

double Score(const TransitRoute* r) {
    return 1.0 / (1.0 + TransitTotalStops(r));
}

int32_t Sign(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

int32_t CompareScore(const TransitRoute* p, const TransitRoute* q) {
    double sp = Score(p), sq = Score(q);
    // Differences below 0.001 are a tie. 10 stops against 11 give 0.0909 and 0.0833, so fewer
    // stops win; 31 against 32 differ by about 0.00095 and tie, so from there on a single stop no
    // longer decides.
    if (sp - sq >= 0.001) return -1;
    if (sq - sp >= 0.001) return 1;
    return 0;
}

// Criteria 1..3, shared by both comparisons.
int32_t CompareHead(const TransitRoute* p, const TransitRoute* q) {
    if (p->rideCount != q->rideCount) return Sign(p->rideCount - q->rideCount);
    // The operands are swapped against the line above: more rides without any stop, and then more
    // rides of kind 2, put a route first.
    if (int32_t d = ZeroRides(q) - ZeroRides(p)) return Sign(d);
    return Sign(Kind2Rides(q) - Kind2Rides(p));
}

// Stage 0's station-line table of one side.
int32_t BuildSide(TransitPlanner* p, const TransitStationListEntry* list, int32_t count,
                  StationLineEntry* out, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < capacity; ++i)
        n += TransitStationLineEntries(p, list[i].station, out + n, capacity - n);
    return n;
}

// Every entry of a line becomes the one whose station comes first in the list.
void PreferByList(StationLineEntry* table, int32_t count, const TransitStationListEntry* list,
                  int32_t listCount) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t best = i;
        int32_t bestAt = TransitListPosition(list, listCount, table[i].station);
        for (int32_t j = 0; j < count; ++j) {
            if (table[j].line != table[i].line) continue;
            int32_t at = TransitListPosition(list, listCount, table[j].station);
            if (at >= 0 && (bestAt < 0 || at < bestAt)) {
                best = j;
                bestAt = at;
            }
        }
        if (best != i) table[i] = table[best];
    }
}

int32_t Stage0(TransitPlanner* p, uint8_t* begin, int32_t bytes) {
    TransitContext* c = p->c;
    TransitStageState& s = g_TransitStageState;
    // One limit serves both tables: for sizeof(TransitRoute) + 3200 bytes each side may take 100
    // entries. The room of one route is set aside first.
    int32_t side = bytes < int32_t(sizeof(TransitRoute))
                       ? 0
                       : std::min<int32_t>((bytes - int32_t(sizeof(TransitRoute))) / 32, 32767);
    auto* startLines = reinterpret_cast<StationLineEntry*>(begin);
    int32_t startN = BuildSide(p, c->startList, c->startCount, startLines, side);
    if (TransitCancelled(p)) return TRANSIT_ERR_CANCELLED;
    PreferByList(startLines, startN, c->startList, c->startCount);
    StationLineEntry* endLines = startLines + startN;
    int32_t endN = BuildSide(p, c->endList, c->endCount, endLines, side);
    if (TransitCancelled(p)) return TRANSIT_ERR_CANCELLED;
    PreferByList(endLines, endN, c->endList, c->endCount);

    Candidate candidates[TRANSIT_MAX_CANDIDATE_LINES];
    int32_t n = 0;
    for (int32_t i = 0; i < startN; ++i) {
        if (TransitCancelled(p)) return TRANSIT_ERR_CANCELLED;
        const StationLineEntry* a = &startLines[i];
        for (int32_t j = 0; j < endN; ++j) {
            const StationLineEntry* b = &endLines[j];
            if (b->line != a->line) continue;
            // A line gets one candidate, however many entry pairs share it. Further pairs only
            // move its ends, each on its own, to stations earlier in their lists; new lines beyond
            // TRANSIT_MAX_CANDIDATE_LINES are dropped.
            Candidate* held = nullptr;
            for (int32_t k = 0; k < n && held == nullptr; ++k)
                if (candidates[k].line == a->line) held = &candidates[k];
            if (held != nullptr) {
                if (TransitListPosition(c->endList, c->endCount, b->station) <
                    TransitListPosition(c->endList, c->endCount, held->b->station))
                    held->b = b;
                if (TransitListPosition(c->startList, c->startCount, a->station) <
                    TransitListPosition(c->startList, c->startCount, held->a->station))
                    held->a = a;
            } else if (n < TRANSIT_MAX_CANDIDATE_LINES) {
                candidates[n++] = {a->line, a, b};
            }
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        const Candidate& cand = candidates[k];
        int32_t stops = TransitCountStops(c, cand.line, cand.a->station, cand.b->station);
        // 0 means boarding and leaving at one station, -1 that the line does not lead from the
        // first to the second; neither is a direct ride.
        if (stops <= 0) continue;
        TransitRoute route{};
        route.rideCount = 1;
        route.rides[0] =
            TransitMakeRide(cand.line, stops, cand.a->station, cand.a->stop, cand.a->x, cand.a->y,
                            cand.b->station, cand.b->stop, cand.b->x, cand.b->y, cand.a->kind);
        TransitOfferRoute(p, &route);
    }
    // The state is filled only after the last cancel check, so a cancelled run leaves no
    // half-built tables in it.
    s.startLines = startLines;
    s.startLineCount = startN;
    s.endLines = endLines;
    s.endLineCount = endN;
    s.tablesEnd = reinterpret_cast<uint8_t*>(endLines + endN);
    return TRANSIT_OK;
}

// The stop of a station that the line serves, 0xFFFF when none.
uint16_t ServedStop(TransitContext* c, uint16_t station, uint16_t line) {
    StationRecord r{};
    if (TransitReadStation(c, station, &r) != 0) return 0xFFFF;
    for (int32_t i = 0; i < r.stopCount; ++i) {
        StopRecord stop{};
        uint16_t lines[TRANSIT_STOP_LINES];
        int32_t n = 0;
        if (TransitReadStop(c, r.stops[i], &stop) != 0 ||
            TransitReadStopLineList(c, &stop, lines, TRANSIT_STOP_LINES, &n) != 0)
            continue;
        for (int32_t j = 0; j < n; ++j)
            if (lines[j] == line) return r.stops[i];
    }
    return 0xFFFF;
}

void CompleteRoutes(TransitContext* c, TransitRoute* routes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        TransitRoute& r = routes[i];
        // With three or more rides, the second one gets its boarding stop looked up again from
        // station and line. If none is found it becomes 0xFFFF, whose read below fails and keeps
        // the old position.
        if (r.rideCount > 2)
            r.rides[1].boardStop = ServedStop(c, r.rides[1].boardStation, r.rides[1].line);
        LineRecord line{};
        int32_t lineRead = -1;
        for (int32_t k = 0; k < r.rideCount; ++k) {
            TransitRide& ride = r.rides[k];
            StopRecord stop{};
            if (TransitReadStop(c, ride.boardStop, &stop) == 0) {
                ride.boardX = stop.x;
                ride.boardY = stop.y;
            }
            if (TransitReadStop(c, ride.alightStop, &stop) == 0) {
                ride.alightX = stop.x;
                ride.alightY = stop.y;
            }
            // Successive rides on the same line share one read. The record is zeroed first, so a
            // failed read cannot show the fields of the line before.
            if (lineRead != ride.line) {
                line = LineRecord{};
                TransitReadLine(c, ride.line, &line);
                lineRead = ride.line;
            }
            // This also replaces image.kind, which stage 0 had filled from the boarding station's
            // kind, by the one in the line record.
            ride.image = line;
        }
    }
}

// Completes, sorts and copies this stage's routes after the `*delivered` already out.
void Deliver(TransitPlanner* p, TransitRoute* out, int32_t capacity, int32_t* delivered) {
    // Completion comes before sorting because the comparison reads image.kind and the ride
    // positions. With room for 10, 7 already out and 5 routes here, the first 3 are copied.
    CompleteRoutes(p->c, p->routes, p->routeCount);
    TransitSortRoutes(p->c, p->routes, p->routeCount);
    int32_t n = std::min(p->routeCount, capacity - *delivered);
    for (int32_t i = 0; i < n; ++i)
        out[(*delivered)++] = p->routes[i];
}

struct SavedWindow {
    ReadWindow window;
    int active;
};

// Replaces the window by one that holds the span from table `from` to table `to` besides the
// usual 16 KiB; -2 when the span is negative, beyond the file, or the pool has no room.
int32_t EnlargeWindow(TransitContext* c, uint32_t from, uint32_t to, SavedWindow* saved) {
    saved->window = c->window;
    saved->active = 0;
    int64_t span = int64_t(to) - int64_t(from);
    if (span < 0) return TRANSIT_ERR_NOT_OPEN;
    int64_t fileSize = c->heldSize;
    if (c->held == nullptr) {
        if (FileSeek(c->cityFile, 0, 2) != 0) return TRANSIT_ERR_NOT_OPEN;
        fileSize = FileTell(c->cityFile);
    }
    // Bounding the span by the file size keeps a bad table offset from asking for a huge
    // allocation.
    if (fileSize < 0 || span > fileSize) return TRANSIT_ERR_NOT_OPEN;
    // The span is cut to a multiple of 4: 1003 bytes give 16384 + 1000 = 17384.
    int64_t bytes = TRANSIT_WINDOW_BYTES + (span & ~int64_t(3));
    if (c->held != nullptr) {
        // The enlarged window shows the held file: nothing to read or allocate.
        c->window = {nullptr, int32_t(bytes), 0, -1, 0, nullptr};
        return TRANSIT_OK;
    }
    auto* buffer = static_cast<uint8_t*>(MapAlloc(uint32_t(bytes)));
    if (buffer == nullptr) return TRANSIT_ERR_NOT_OPEN;
    c->window = {buffer, int32_t(bytes), 0, -1, 0, buffer};
    saved->active = 1;
    return TRANSIT_OK;
}

// Every exit after the window was saved passes through here. The old window comes back marked
// empty, so its former contents are not used again, and the station lists are dropped because they
// lie in the caller's work block. Sorting needs those lists, so deliveries must come first.
void RestoreWindow(TransitContext* c, SavedWindow* saved) {
    if (saved->active) MapFree(c->window.buffer);
    c->window = saved->window;
    c->window.valid = 0;
    c->window.start = -1;
    c->window.cursor = 0;
    c->startList = c->endList = nullptr;
    c->startCount = c->endCount = 0;
}

// The work memory's end-anchored parts: the lists and, before them, the result area. 0 when
// they do not fit (the planner then finds nothing).
int PlaceLists(TransitContext* c, uint8_t* work, int32_t size,
               const TransitStationListEntry* starts, int32_t startCount,
               const TransitStationListEntry* ends, int32_t endCount, int copy) {
    // An entry takes 4 bytes. The start list ends where the block ends and the end list lies just
    // before it: 3 starts fill the last 12 bytes and 2 ends the 8 before those. Without copy, the
    // lists already in the context are only measured against the size.
    int64_t listBytes = 4 * int64_t(startCount + endCount);
    if (copy) {
        if (listBytes > size) return 0;
        auto* startList = reinterpret_cast<TransitStationListEntry*>(work + size) - startCount;
        auto* endList = startList - endCount;
        std::memmove(startList, starts, size_t(startCount) * 4);
        std::memmove(endList, ends, size_t(endCount) * 4);
        c->startList = startList;
        c->endList = endList;
        c->startCount = int16_t(startCount);
        c->endCount = int16_t(endCount);
    }
    return int64_t(size) - 4 * int64_t(c->startCount + c->endCount) >= TRANSIT_RESULT_AREA;
}

TransitRoute* ResultArea(TransitContext* c, uint8_t* work, int32_t size) {
    // Use this only after PlaceLists returned non-zero; otherwise the address would fall before
    // the block.
    return reinterpret_cast<TransitRoute*>(work + size - 4 * (c->startCount + c->endCount) -
                                           TRANSIT_RESULT_AREA);
}

// The walking distance in map units at the first start station; -1 without a scale there.
int32_t WalkUnits(TransitContext* c, uint16_t station, int32_t metres, int32_t* walk) {
    int32_t x = 0, y = 0, ux = 0, uy = 0;
    int32_t rc = TransitReadStationPosition(c, station, &x, &y);
    if (rc != 0) return rc;
    // The walk uses the mean of both axis scales: 100 and 80 units a metre and 500 metres give 180
    // * 500 / 2 = 45000 units. The product is formed in 64 bits and clamped to the 32-bit range.
    if (UnitsPerMetre(x, y, &ux, &uy) != 0) return TRANSIT_ERR_FAILED;
    *walk = int32_t(std::clamp<int64_t>((int64_t(ux) + uy) * metres / 2, INT32_MIN, INT32_MAX));
    return TRANSIT_OK;
}

void ClearState(int32_t fromStage) {
    TransitStageState& s = g_TransitStageState;
    if (fromStage <= 0) s = TransitStageState{};
    if (fromStage <= 1) {
        s.startReach = s.endReach = nullptr;
        s.startReachCount = s.endReachCount = 0;
    }
    if (fromStage <= 2) {
        s.middle = nullptr;
        s.middleCount = s.middleBytes = 0;
    }
}

} // namespace

// Of image only the kind is set; the rest of it stays zero until CompleteRoutes fills in the line
// record.
TransitRide TransitMakeRide(uint16_t line, int32_t stops, uint16_t boardStation, uint16_t boardStop,
                            int32_t bx, int32_t by, uint16_t alightStation, uint16_t alightStop,
                            int32_t ax, int32_t ay, int16_t kind) {
    TransitRide r{};
    r.line = line;
    r.stops = int16_t(stops);
    r.boardStation = boardStation;
    r.boardStop = boardStop;
    r.alightStation = alightStation;
    r.alightStop = alightStop;
    r.boardX = bx;
    r.boardY = by;
    r.alightX = ax;
    r.alightY = ay;
    r.image.kind = kind;
    return r;
}

// Without a callback a run cannot be cancelled. The word starts at 0, so a callback that leaves it
// alone lets the run go on.
int TransitCancelled(const TransitPlanner* p) {
    if (p->cancel == nullptr) return 0;
    uint32_t word = 0;
    p->cancel(&word, 0, 0);
    return word != 0;
}

int32_t TransitListPosition(const TransitStationListEntry* list, int32_t count, uint16_t station) {
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        if (list[i].station == station) return i;
    return -1;
}

int32_t TransitTotalStops(const TransitRoute* r) {
    int32_t n = 0;
    for (int32_t i = 0; i < r->rideCount; ++i)
        n += r->rides[i].stops;
    return n;
}

// Negative puts p first. After the shared criteria come the smaller access sum, fewer walks, the
// shorter walking distance and last the stop score. Distances within 1000 of each other count as
// equal, so 5000 against 5800 falls through to the score.
int32_t TransitCompareRoutes(const TransitContext* c, const TransitRoute* p,
                             const TransitRoute* q) {
    if (int32_t d = CompareHead(p, q)) return d;
    if (int32_t d = AccessSum(c, p) - AccessSum(c, q)) return Sign(d);
    int64_t wp = 0, wq = 0;
    if (int32_t d = Walks(p, &wp) - Walks(q, &wq)) return Sign(d);
    if (wp - wq > 1000 || wq - wp > 1000) return Sign(wp - wq);
    return CompareScore(p, q);
}

// Decides whether a new route ousts a kept one. Unlike the final order it asks for list positions
// before access, the end list first, and only where both stations are listed; of the walks just
// the number counts, not the distance.
int32_t TransitCompareInStage(const TransitContext* c, const TransitRoute* a,
                              const TransitRoute* b) {
    if (int32_t d = CompareHead(a, b)) return d;
    int32_t ea =
        TransitListPosition(c->endList, c->endCount, a->rides[a->rideCount - 1].alightStation);
    int32_t eb =
        TransitListPosition(c->endList, c->endCount, b->rides[b->rideCount - 1].alightStation);
    if (ea >= 0 && eb >= 0 && ea != eb) return Sign(ea - eb);
    int32_t sa = TransitListPosition(c->startList, c->startCount, a->rides[0].boardStation);
    int32_t sb = TransitListPosition(c->startList, c->startCount, b->rides[0].boardStation);
    if (sa >= 0 && sb >= 0 && sa != sb) return Sign(sa - sb);
    if (int32_t d = AccessSum(c, a) - AccessSum(c, b)) return Sign(d);
    int64_t wa = 0, wb = 0;
    if (int32_t d = Walks(a, &wa) - Walks(b, &wb)) return Sign(d);
    return CompareScore(a, b);
}

// A stable insertion sort: equal routes stay in the order they were offered. The comparison has
// tolerances and is not transitive (31 and 32 stops tie, 32 and 33 tie, yet 31 beats 33), which
// std::sort does not allow, while this loop still ends.
void TransitSortRoutes(const TransitContext* c, TransitRoute* routes, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        TransitRoute r = routes[i];
        int32_t j = i;
        while (j > 0 && TransitCompareRoutes(c, &r, &routes[j - 1]) < 0) {
            routes[j] = routes[j - 1];
            --j;
        }
        routes[j] = r;
    }
}

void TransitOfferRoute(TransitPlanner* p, const TransitRoute* route) {
    if (p->routeCount < TRANSIT_ROUTE_CAPACITY) {
        p->routes[p->routeCount++] = *route;
        return;
    }
    // Sorting again for each newcomer brings the last-ranked route to the end, since the previous
    // replacement may have put a better one there. An equal newcomer is refused.
    TransitSortRoutes(p->c, p->routes, p->routeCount);
    TransitRoute& worst = p->routes[p->routeCount - 1];
    if (TransitCompareInStage(p->c, route, &worst) < 0) worst = *route;
}

int TransitDominated(const TransitPlanner* p, const TransitRoute* route) {
    for (int32_t i = 0; i < p->earlierCount; ++i) {
        const TransitRoute& e = p->earlier[i];
        bool all = true;
        for (int32_t k = 0; k < e.rideCount && all; ++k) {
            bool found = false;
            for (int32_t m = 0; m < route->rideCount && !found; ++m)
                found = route->rides[m].line == e.rides[k].line;
            all = found;
        }
        if (all && TransitTotalStops(&e) <= TransitTotalStops(route)) return 1;
    }
    return 0;
}

// items needs room for TRANSIT_MAX_STOP_ITEMS entries. To the caller a failed read looks like a
// line without stops.
int32_t TransitLineItems(TransitContext* c, uint32_t line, StopListItem* items) {
    int32_t n = 0;
    if (TransitReadStopItems(c, line, items, &n) != 0) return 0;
    return n;
}

int32_t TransitStationLineEntries(TransitPlanner* p, uint16_t station, StationLineEntry* out,
                                  int32_t max) {
    TransitContext* c = p->c;
    StationRecord r{};
    if (max <= 0 || TransitReadStation(c, station, &r) != 0) return 0;
    if (p->kindFilter != 0 && r.kind != p->kindFilter) return 0;
    StopRecord stops[TRANSIT_STATION_STOPS];
    // The stops are all read before the first entry is written, so a station with one unreadable
    // stop adds nothing instead of a part of its lines.
    for (int32_t i = 0; i < r.stopCount; ++i)
        if (TransitReadStop(c, r.stops[i], &stops[i]) != 0) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < r.stopCount && n < max; ++i) {
        uint16_t lines[TRANSIT_STOP_LINES];
        int32_t count = 0;
        TransitReadStopLineList(c, &stops[i], lines, TRANSIT_STOP_LINES, &count);
        for (int32_t j = 0; j < count && n < max; ++j)
            out[n++] = {lines[j], station, r.stops[i], r.kind, stops[i].x, stops[i].y};
    }
    return n;
}

const StationLineEntry* TransitFindStationLine(const StationLineEntry* table, int32_t count,
                                               uint16_t line, uint16_t station) {
    for (int32_t i = 0; i < count; ++i)
        if (table[i].line == line && table[i].station == station) return &table[i];
    return nullptr;
}

// Counts from the last a seen before b. On A B A C, A to C is 1, counted from the second A. On a
// loop whose last item repeats the first, such as A B C D A, D to B wraps around: 1 - 3 + 5 - 1 =
// 2. -1 means that b does not follow a.
int32_t TransitCountStops(TransitContext* c, uint32_t line, uint16_t a, uint16_t b) {
    if (a == b) return 0;
    StopListItem items[TRANSIT_MAX_STOP_ITEMS];
    int32_t n = TransitLineItems(c, line, items);
    int32_t lastA = -1, firstB = -1;
    for (int32_t k = 0; k < n; ++k) {
        if (items[k].station == a) lastA = k;
        if (items[k].station == b) {
            if (lastA >= 0) return k - lastA;
            if (firstB < 0) firstB = k;
        }
    }
    if (n > 1 && items[0].station == items[n - 1].station && lastA >= 0 && firstB >= 0)
        return firstB - lastA + n - 1;
    return -1;
}

double TransitRideWeight(const TransitRide* ride) {
    if (ride->image.word44 == 0) return 1.0;
    // The integer quotient picks the step: 29 / 10 = 2 gives 0.8 and 70 / 10 = 7 gives 1.0. A ride
    // fresh from TransitMakeRide has word44 at 0 and weighs 1.0 through the test above, which also
    // avoids a division by zero.
    uint32_t q = ride->image.word52 / ride->image.word44;
    return q < 3 ? 0.8 : q < 6 ? 0.9 : q < 9 ? 1.0 : q < 12 ? 1.1 : 1.2;
}

int32_t TransitPlanBetweenStations(uint32_t start, uint32_t end, int16_t kindFilter,
                                   int32_t walkMetres, TransitRoute* out, int32_t* count,
                                   void* work, int32_t workSize) {
    const TransitCityUse use;
    TransitContext* c = GetTransitContext();
    if (c == nullptr || workSize <= 0 || work == nullptr || out == nullptr || count == nullptr)
        return TRANSIT_ERR_FAILED;
    if (use.city == nullptr) return TRANSIT_ERR_NOT_OPEN;
    int32_t capacity = *count;
    *count = 0;
    // Rounded down to a multiple of 4, so that the lists anchored at the end keep the alignment of
    // the block.
    int32_t size = workSize & ~3;
    if (size < TRANSIT_MIN_WORK) return TRANSIT_ERR_BAD_BUFFER;
    auto* memory = static_cast<uint8_t*>(work);
    TransitStationListEntry a{uint16_t(start), 0}, b{uint16_t(end), 0};
    int fits = PlaceLists(c, memory, size, &a, 1, &b, 1, 1);
    TransitPlanner p{};
    p.c = c;
    p.kindFilter = kindFilter;
    // Holds the present window from the start, because RestoreWindow also runs when WalkUnits
    // fails and EnlargeWindow was never called.
    SavedWindow saved{c->window, 0};
    int32_t rc = WalkUnits(c, uint16_t(start), walkMetres, &p.walk);
    if (rc == 0) rc = EnlargeWindow(c, c->header.stopItemPool, c->header.lineTable, &saved);
    if (rc != 0) {
        RestoreWindow(c, &saved);
        return rc;
    }
    int32_t delivered = 0;
    if (fits) {
        p.routes = ResultArea(c, memory, size);
        p.limit = reinterpret_cast<uint8_t*>(p.routes) - sizeof(TransitRoute);
        // The delivered routes double as the earlier ones that TransitDominated compares with, so
        // earlierCount is set again before each further stage.
        p.earlier = out;
        g_TransitStageState = TransitStageState{};
        int32_t bytes = int32_t(reinterpret_cast<uint8_t*>(p.routes) - memory);
        Stage0(&p, memory, bytes);
        Deliver(&p, out, capacity, &delivered);
        TransitStageState& s = g_TransitStageState;
        // A later stage runs only with at least 48 bytes between the tables and the limit,
        // measured anew at each call.
        auto room = [&]() { return p.limit - s.tablesEnd >= 48; };
        if (delivered < capacity && delivered < TRANSIT_ROUTE_CAPACITY && s.startLineCount > 0 &&
            s.endLineCount > 0 && room()) {
            // The result area is free again once its routes are copied out. Routes of this stage
            // go after those of the stage before and are not sorted in among them.
            p.routeCount = 0;
            p.earlierCount = delivered;
            TransitStage1(&p, s.tablesEnd);
            Deliver(&p, out, capacity, &delivered);
            if (delivered < capacity && delivered < TRANSIT_ROUTE_CAPACITY &&
                s.startReachCount > 0 && s.endReachCount > 0 && room()) {
                p.routeCount = 0;
                p.earlierCount = delivered;
                TransitStage2(&p, s.tablesEnd);
                Deliver(&p, out, capacity, &delivered);
            }
        }
    }
    RestoreWindow(c, &saved);
    *count = delivered;
    return TRANSIT_OK;
}

namespace {

int32_t PlanStage(TransitContext* c, int32_t stage, int16_t kindFilter, int32_t walkMetres,
                  const TransitRoute* earlier, int32_t earlierCount, TransitRoute* out,
                  int32_t* count, uint8_t* memory, int32_t size, TransitCancelFn cancel, int fits) {
    int32_t capacity = *count;
    *count = 0;
    TransitPlanner p{};
    p.c = c;
    p.kindFilter = kindFilter;
    p.cancel = cancel;
    p.earlier = earlier;
    p.earlierCount = earlier != nullptr ? std::max(earlierCount, 0) : 0;
    SavedWindow saved{c->window, 0};
    int32_t rc = WalkUnits(c, c->startList[0].station, walkMetres, &p.walk);
    if (rc == 0) rc = EnlargeWindow(c, c->header.lineIndexTable, c->header.lineTable, &saved);
    // A refused seek ends the call here, before a stage has touched the shared state.
    if (rc == 0 && TransitSeek(c, int32_t(c->city.dataOffset + c->header.lineIndexTable), 0) != 0)
        rc = TRANSIT_ERR_NOT_OPEN;
    if (rc != 0) {
        RestoreWindow(c, &saved);
        return rc;
    }
    TransitStageState& s = g_TransitStageState;
    if (stage == 0) ClearState(0);
    int32_t free = 0;
    if (fits) {
        p.routes = ResultArea(c, memory, size);
        p.limit = reinterpret_cast<uint8_t*>(p.routes) - sizeof(TransitRoute);
        int32_t result = TRANSIT_OK;
        bool ran = true;
        if (stage == 0) {
            result = Stage0(&p, memory, int32_t(reinterpret_cast<uint8_t*>(p.routes) - memory));
        } else if (stage == 1 && s.startLineCount > 0 && s.endLineCount > 0 && s.tablesEnd) {
            result = TransitStage1(&p, s.tablesEnd);
        } else if (stage == 2 && s.startReachCount > 0 && s.endReachCount > 0 && s.tablesEnd) {
            result = TransitStage2(&p, s.tablesEnd);
        } else if (stage == 3 && s.middle != nullptr && s.middleCount > 0) {
            result = TransitStage3(&p, s.tablesEnd);
        } else {
            // A stage whose input is empty is no error: it is skipped, *count stays 0 and the free
            // room is still returned.
            ran = false;
        }
        if (result == TRANSIT_ERR_CANCELLED) {
            // A cancelled stage delivers nothing. For stages 0 and 1 the state from that stage on
            // is cleared as well, so the next stage cannot start from unfinished tables.
            if (stage <= 1) ClearState(stage);
            RestoreWindow(c, &saved);
            return int32_t(reinterpret_cast<uint8_t*>(p.routes) - memory);
        }
        int32_t delivered = 0;
        if (ran) Deliver(&p, out, capacity, &delivered);
        *count = delivered;
        // The return value is the room between the tables and the result area; with no tables yet,
        // everything before the result area counts as free.
        uint8_t* used = s.tablesEnd != nullptr ? s.tablesEnd : memory;
        free = int32_t(reinterpret_cast<uint8_t*>(p.routes) - std::max(used, memory));
    }
    RestoreWindow(c, &saved);
    return free;
}

int CheckStageArguments(TransitContext* c, const void* starts, int32_t startCount, const void* ends,
                        int32_t endCount, const TransitRoute* out, const int32_t* count,
                        const void* work) {
    return c != nullptr && starts != nullptr && startCount > 0 && ends != nullptr && endCount > 0 &&
           out != nullptr && count != nullptr && *count > 0 && work != nullptr;
}

} // namespace

int32_t TransitPlanStage(const uint16_t* starts, int32_t startCount, const uint16_t* ends,
                         int32_t endCount, int32_t stage, int16_t kindFilter, int32_t walkMetres,
                         const TransitRoute* earlier, int32_t earlierCount, TransitRoute* out,
                         int32_t* count, void* work, int32_t workSize, TransitCancelFn cancel) {
    const TransitCityUse use;
    TransitContext* c = GetTransitContext();
    if (!CheckStageArguments(c, starts, startCount, ends, endCount, out, count, work) ||
        workSize <= 0)
        return TRANSIT_ERR_FAILED;
    if (use.city == nullptr) return TRANSIT_ERR_NOT_OPEN;
    int32_t size = workSize & ~3;
    if (size < TRANSIT_MIN_WORK) return TRANSIT_ERR_BAD_BUFFER;
    auto* memory = static_cast<uint8_t*>(work);
    int fits;
    // Lists already in the context were placed by TransitPlanStageCapped with their access values
    // and win over the arguments.
    if (c->startList == nullptr || c->endList == nullptr) {
        // Station numbers alone, access 0: built on the stack, then placed at the end.
        int32_t sc = std::min(startCount, 0x7FFF), ec = std::min(endCount, 0x7FFF);
        if (4 * int64_t(sc + ec) > size) return TRANSIT_ERR_BAD_BUFFER;
        auto* startList = reinterpret_cast<TransitStationListEntry*>(memory + size) - sc;
        auto* endList = startList - ec;
        // Each number grows from 2 to 4 bytes. Going from the last one back keeps unread numbers
        // whole if the array starts at or below its own list in memory.
        for (int32_t i = sc - 1; i >= 0; --i)
            startList[i] = {starts[i], 0};
        for (int32_t i = ec - 1; i >= 0; --i)
            endList[i] = {ends[i], 0};
        c->startList = startList;
        c->endList = endList;
        c->startCount = int16_t(sc);
        c->endCount = int16_t(ec);
    }
    fits = PlaceLists(c, memory, size, nullptr, 0, nullptr, 0, 0);
    // PlanStage is not reached on this path, so its RestoreWindow cannot drop the lists; left in
    // place, they would be taken for those of the next call.
    if (stage < 0 || stage > 3) {
        c->startList = c->endList = nullptr;
        c->startCount = c->endCount = 0;
        *count = 0;
        return TRANSIT_ERR_FAILED;
    }
    return PlanStage(c, stage, kindFilter, walkMetres, earlier, earlierCount, out, count, memory,
                     size, cancel, fits);
}

int32_t TransitPlanStageCapped(const TransitStationListEntry* starts, int32_t startCount,
                               const TransitStationListEntry* ends, int32_t endCount, int32_t stage,
                               int16_t kindFilter, int32_t walkMetres, const TransitRoute* earlier,
                               int32_t earlierCount, TransitRoute* out, int32_t* count, void* work,
                               int32_t workSize, TransitCancelFn cancel) {
    const TransitCityUse use;
    TransitContext* c = GetTransitContext();
    if (!CheckStageArguments(c, starts, startCount, ends, endCount, out, count, work) ||
        workSize <= 0)
        return TRANSIT_ERR_FAILED;
    if (use.city == nullptr) return TRANSIT_ERR_NOT_OPEN;
    int32_t size = workSize & ~3;
    if (size < TRANSIT_MIN_WORK) return TRANSIT_ERR_BAD_BUFFER;
    int32_t sc = std::min(startCount, TRANSIT_CAPPED_LIST);
    int32_t ec = std::min(endCount, TRANSIT_CAPPED_LIST);
    PlaceLists(c, static_cast<uint8_t*>(work), size, starts, sc, ends, ec, 1);
    // Once placed, the lists take precedence inside the call, and the two single stations serve
    // only to pass its argument check. The work size is rounded the same way there, so both calls
    // agree on where the block ends.
    uint16_t s0 = starts[0].station, e0 = ends[0].station;
    return TransitPlanStage(&s0, 1, &e0, 1, stage, kindFilter, walkMetres, earlier, earlierCount,
                            out, count, work, workSize, cancel);
}
