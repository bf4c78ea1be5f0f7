/*
 * Builds routes of two, three and four rides in three stages that share g_TransitStageState and
 * the planner's route list. Stage 1 collects where the start stations' lines lead and from where
 * the end stations can be reached, and joins the two wherever they meet. Stage 2 rides on from the
 * start reach into a middle table, stage 3 rides on once more from there, and both close a route
 * by looking up the end reach. The stages must run in order, each with a begin past the tables it
 * still reads, as all tables lie in planner memory below p->limit.
 */
#include "mapdb/geom_int.h"
#include "search/transit/transit_plan_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// Signed, so that comparing it with an int32 byte count stays a signed comparison.
constexpr int32_t kEntry = int32_t(sizeof(ReachEntry));
constexpr int32_t kSquareMax = 32;

// Gives 0 once from has passed to, so a table starting beyond the limit simply has no room.
int32_t Bytes(const uint8_t* from, const uint8_t* to) {
    return to > from ? int32_t(to - from) : 0;
}

// The entry held for a station in a part sorted by station, or null.
ReachEntry* FindStation(ReachEntry* part, int32_t count, uint16_t station) {
    // When a station has several entries, the one the halving hits first is returned, not the
    // first in order. With count 0, hi starts at -1 and the result is null.
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        if (part[mid].station == station) return &part[mid];
        if (part[mid].station < station)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

bool ByStation(const ReachEntry& a, const ReachEntry& b) {
    return a.station < b.station;
}

// Needed for the end reach, which is one sorted run for each end station. Being stable, it leaves
// entries of one station in the order of the end list.
void SortPart(ReachEntry* part, int32_t count) {
    std::stable_sort(part, part + count, ByStation);
}

// Moves the part's last entry to its place by station, after those of its station: the sorted
// part plus one entry sorted as SortPart sorts it, in place and without a sort's buffer.
void PlaceLast(ReachEntry* part, int32_t count) {
    ReachEntry* last = part + count - 1;
    // Stations 3, 7, 9 followed by a new 7: upper_bound points at 9 and the rotation gives 3, 7,
    // 7, 9, the new entry being the second 7. All entries but the last must already be sorted, and
    // count must be at least 1.
    std::rotate(std::upper_bound(part, last, *last, ByStation), last, last + 1);
}

// Reach along the lines of station s; appends to out (bytes available) and returns the count
// appended. *full is set when the memory ran out.
int32_t Reach(TransitPlanner* p, bool forward, uint16_t s, const StationLineEntry* lines,
              int32_t lineCount, ReachEntry* out, int32_t bytes, bool* full) {
    int32_t n = 0;
    // The loop tests for room only after storing an entry, so the first store relies on this
    // check.
    if (bytes < kEntry) {
        *full = true;
        return 0;
    }
    StopListItem items[TRANSIT_MAX_STOP_ITEMS];
    for (int32_t e = 0; e < lineCount; ++e) {
        const StationLineEntry& entry = lines[e];
        if (entry.station != s) continue;
        int32_t count = TransitLineItems(p->c, entry.line, items);
        if (count < 1) continue;
        // A line that ends at the station it starts from is ridden as a ring. Its last item
        // repeats the first, so count items are count - 1 places, and to = count - 2 leaves the
        // repeat out.
        bool loop = count > 1 && items[0].station == items[count - 1].station;
        int32_t from = 0, to = count - 1, anchor = -1;
        if (loop) {
            for (int32_t k = 0; k <= count - 2; ++k)
                if (items[k].station == s) anchor = k;
            if (anchor < 0) continue;
            to = count - 2;
        }
        for (int32_t step = 0; step <= to - from; ++step) {
            int32_t k = forward ? from + step : to - step;
            int32_t stops = -1;
            if (loop) {
                stops = forward ? k - anchor : anchor - k;
                // Wraps round the ring. With 6 items (5 places) and the anchor at 3, place 1 gives
                // -2 forward, which becomes 3 stops: 4, 0, 1. Backward, place 4 gives -1, which
                // becomes 4 stops to the anchor.
                if (stops < 0) stops += count - 1;
                if (items[k].station == s) stops = 0;
            } else {
                // On an open line an item counts only if s lies before it (forward) or after it
                // (backward), and the nearest s is taken: with s at 2 and 6, item 8 is 2 stops
                // away forward, not 6. Items on the other side keep stops at -1 and are skipped.
                int32_t near = -1;
                if (forward) {
                    for (int32_t m = k; m >= 0 && near < 0; --m)
                        if (items[m].station == s) near = m;
                    if (near >= 0) stops = k - near;
                } else {
                    for (int32_t m = k; m < count && near < 0; ++m)
                        if (items[m].station == s) near = m;
                    if (near >= 0) stops = near - k;
                }
            }
            if (stops < 0 || items[k].valid == 0) continue;
            ReachEntry cand{entry.line,
                            items[k].station,
                            items[k].stop,
                            int16_t(stops),
                            items[k].x,
                            items[k].y,
                            uint32_t(uint16_t(entry.kind)),
                            0,
                            s};
            // Entries for s itself skip the comparison, so s can be held for several lines, with 0
            // stops each.
            if (cand.station != s) {
                ReachEntry* held = FindStation(out, n, cand.station);
                // Of two ways to a station the one with fewer stops wins, and overwriting in place
                // keeps the order because the station is the same. Equal counts fall through and
                // are added, so both lines remain available.
                if (held != nullptr && held->stops < stops) continue;
                if (held != nullptr && held->stops > stops) {
                    *held = cand;
                    continue;
                }
            }
            out[n++] = cand;
            PlaceLast(out, n);
            // Tested after each store, so there is always room for the next one. With memory for
            // exactly 3 entries the third is kept, and the call ends with n = 3 and *full set.
            if (bytes - n * kEntry < kEntry) {
                *full = true;
                return n;
            }
        }
    }
    return n;
}

bool SameReach(const ReachEntry& a, const ReachEntry& b) {
    return a.line == b.line && a.station == b.station && a.anchor == b.anchor;
}

// Drops new entries repeating an earlier (line, station, anchor); the new end. The new entries
// are one reach's: `anchorBefore` says whether entries before them may share their anchor (the
// reach's station was reached from before). One reach's entries share their anchor and come
// sorted by station, so an earlier repeat of one is among the entries of its station just before
// it or among the earlier entries of that anchor, which are looked up once (up to a stack's worth)
// instead of once for every new entry. Either way the same entries are dropped, and moved, as by
// comparing each with every entry before it.
int32_t RemoveRepeated(ReachEntry* table, int32_t firstNew, int32_t end, bool anchorBefore) {
    constexpr int32_t kLookedUp = 1024;
    int32_t before[kLookedUp];
    int32_t beforeCount = 0;
    // The shorter search is used only when the new entries prove to share one anchor and to be in
    // station order. Otherwise, or with more than 1024 earlier entries of that anchor, the full
    // comparison below runs.
    bool near = true;
    for (int32_t k = firstNew + 1; k < end && near; ++k)
        near = table[k].anchor == table[firstNew].anchor && !ByStation(table[k], table[k - 1]);
    for (int32_t j = 0; j < firstNew && near && anchorBefore; ++j) {
        if (table[j].anchor != table[firstNew].anchor) continue;
        if (beforeCount == kLookedUp)
            near = false;
        else
            before[beforeCount++] = j;
    }
    // Runs from the end so that an entry moved into a gap has already been checked, and those
    // below i still lie in station order for the run scan. The result may be out of order:
    // dropping 4 from 2, 4, 6, 8 leaves 2, 8, 6. So the start reach and the middle table must not
    // be searched with FindStation.
    for (int32_t i = end - 1; i >= firstNew; --i) {
        bool repeated = false;
        if (near) {
            for (int32_t k = 0; k < beforeCount && !repeated; ++k)
                repeated = SameReach(table[before[k]], table[i]);
            for (int32_t j = i - 1; j >= firstNew && !repeated; --j) {
                if (table[j].station != table[i].station) break;
                repeated = SameReach(table[j], table[i]);
            }
        } else {
            for (int32_t j = 0; j < i && !repeated; ++j)
                repeated = SameReach(table[j], table[i]);
        }
        if (repeated) {
            table[i] = table[end - 1];
            --end;
        }
    }
    return end;
}

// Whether one of the first `count` stations of the list is `station`.
bool ListedBefore(const TransitStationListEntry* list, int32_t count, uint16_t station) {
    for (int32_t j = 0; j < count; ++j)
        if (list[j].station == station) return true;
    return false;
}

// Up to 32 stations nearest (x, y) strictly inside the walking square.
int32_t StationsInSquare(TransitPlanner* p, int32_t x, int32_t y, ReachEntry* out) {
    TransitContext* c = p->c;
    int32_t kept = 0;
    int32_t distance[kSquareMax];
    for (int32_t i = 0; i < std::max<int32_t>(c->header.stationCount, 0); ++i) {
        int32_t sx = 0, sy = 0;
        int16_t kind = 0;
        // A station that cannot be read ends the scan, and those kept so far are still returned.
        if (TransitReadStationPosition(c, uint32_t(i), &sx, &sy) != 0) break;
        if (TransitReadStationKind(c, uint32_t(i), &kind) != 0) break;
        if (TransitHidden(c, kind)) continue;
        // Widened to 64 bits because the difference of two int32 coordinates can overflow. A
        // station exactly walk away on either axis is left out.
        if (int64_t(sx) - x >= p->walk || int64_t(x) - sx >= p->walk ||
            int64_t(sy) - y >= p->walk || int64_t(y) - sy >= p->walk)
            continue;
        int32_t d = PointDistance(x, y, sx, sy);
        // Stops, source and anchor stay 0 here and are filled in by WalkingExpansion.
        ReachEntry e{};
        e.station = uint16_t(i);
        e.stop = 0xFFFF;
        e.x = sx;
        e.y = sy;
        if (kept < kSquareMax) {
            int32_t k = kept++;
            // Insertion by distance: with 10 and 30 held, a new 20 moves 30 one slot up. Equal
            // distances keep the order in which they were read.
            while (k > 0 && distance[k - 1] > d) {
                out[k] = out[k - 1];
                distance[k] = distance[k - 1];
                --k;
            }
            out[k] = e;
            distance[k] = d;
        } else {
            for (int32_t k = 0; k < kept; ++k)
                if (distance[k] > d) {
                    out[k] = e;
                    distance[k] = d;
                    break;
                }
        }
    }
    return kept;
}

// Copies the table to out and appends the stations within walking distance of its entries;
// the new count, 0 when nothing was added.
int32_t WalkingExpansion(TransitPlanner* p, ReachEntry* table, int32_t count, ReachEntry* out,
                         int32_t bytes) {
    // Written into the caller's table even when nothing gets added. Stages 2 and 3 find the entry
    // of the first ride through source, so this must stay ahead of the early return.
    for (int32_t i = 0; i < count; ++i)
        table[i].source = uint16_t(i);
    if (p->walk <= 0 || bytes < count * kEntry) return 0;
    std::memcpy(out, table, size_t(count) * kEntry);
    int32_t n = count;
    ReachEntry near[kSquareMax];
    for (int32_t i = 0; i < count; ++i) {
        int32_t found = StationsInSquare(p, table[i].x, table[i].y, near);
        for (int32_t k = 0; k < found; ++k) {
            bool present = false;
            // Looks through the copied entries and the additions alike, so a station is added at
            // most once, with the stops and anchor of the first entry it is near.
            for (int32_t j = 0; j < n && !present; ++j)
                present = out[j].station == near[k].station;
            if (present) continue;
            if ((n + 1) * kEntry > bytes) return n > count ? n : 0;
            near[k].stops = table[i].stops;
            near[k].source = uint16_t(i);
            near[k].anchor = table[i].anchor;
            out[n++] = near[k];
        }
    }
    return n > count ? n : 0;
}

// The edge of the square counts here: a difference equal to walk passes, while StationsInSquare
// rejects it. With walk at 0 nothing passes, and a change needs one common station.
bool Within(const TransitPlanner* p, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return p->walk > 0 && std::llabs(int64_t(ax) - bx) <= p->walk &&
           std::llabs(int64_t(ay) - by) <= p->walk;
}

// The end-reach entry for a station: at it (binary search) or, walking, the first nearby.
const ReachEntry* FindEnd(const TransitPlanner* p, ReachEntry* ends, int32_t count,
                          const ReachEntry& at) {
    if (const ReachEntry* b = FindStation(ends, count, at.station)) return b;
    // As ends is sorted by station, the first hit is the one with the lowest station index, not
    // the closest one.
    for (int32_t i = 0; i < count; ++i)
        if (Within(p, at.x, at.y, ends[i].x, ends[i].y)) return &ends[i];
    return nullptr;
}

// The first ride from a start-reach entry: boarded at its anchor.
bool FirstRide(const ReachEntry& a, TransitRide* ride) {
    const TransitStageState& s = g_TransitStageState;
    // The reach entry holds only the station number of its anchor, so the boarding stop, position
    // and kind come from the start stations' lines. Without a match there, ride is left as it was
    // and the caller gives up the route.
    const StationLineEntry* board =
        TransitFindStationLine(s.startLines, s.startLineCount, a.line, a.anchor);
    if (board == nullptr) return false;
    *ride = TransitMakeRide(a.line, a.stops, a.anchor, board->stop, board->x, board->y, a.station,
                            a.stop, a.x, a.y, board->kind);
    return true;
}

// The last ride from an end-reach entry: left at its anchor.
bool LastRide(const ReachEntry& b, TransitRide* ride) {
    const TransitStageState& s = g_TransitStageState;
    // The end reach was built backward, so the ride boards at b's station, and the details of its
    // anchor come from the end stations' lines.
    const StationLineEntry* alight =
        TransitFindStationLine(s.endLines, s.endLineCount, b.line, b.anchor);
    if (alight == nullptr) return false;
    *ride = TransitMakeRide(b.line, b.stops, b.station, b.stop, b.x, b.y, b.anchor, alight->stop,
                            alight->x, alight->y, int16_t(b.kind));
    return true;
}

// A ride of no stops or from a station to itself; or a route back to where it started, which
// takes the user nowhere.
bool Degenerate(const TransitRoute& r) {
    for (int32_t i = 0; i < r.rideCount; ++i)
        if (r.rides[i].stops == 0 || r.rides[i].boardStation == r.rides[i].alightStation)
            return true;
    // Needs at least one ride. Station 5 to 9 and then 9 to 5 passes the loop above but is caught
    // here.
    return r.rides[0].boardStation == r.rides[r.rideCount - 1].alightStation;
}

bool LineTwice(const TransitRoute& r) {
    for (int32_t i = 0; i < r.rideCount; ++i)
        for (int32_t j = i + 1; j < r.rideCount; ++j)
            if (r.rides[i].line == r.rides[j].line) return true;
    return false;
}

bool UsesLine(const TransitRoute& r, uint16_t line) {
    for (int32_t i = 0; i < r.rideCount; ++i)
        if (r.rides[i].line == line) return true;
    return false;
}

// The two-ride rule: a held route with the same lines (or a 0-stop ride and the other line
// shared) is replaced when the new one is better, and the new one is never added beside it.
void OfferTwoRide(TransitPlanner* p, const TransitRoute& r) {
    for (int32_t i = 0; i < p->routeCount; ++i) {
        TransitRoute& h = p->routes[i];
        if (h.rideCount != 2) continue;
        bool same = h.rides[0].line == r.rides[0].line && h.rides[1].line == r.rides[1].line;
        // With a 0-stop ride, a held route is in effect its other line alone, so only that line
        // has to match, at the same position.
        bool firstEmpty = h.rides[0].stops == 0 && h.rides[1].line == r.rides[1].line;
        bool secondEmpty = h.rides[1].stops == 0 && h.rides[0].line == r.rides[0].line;
        if (same || firstEmpty || secondEmpty) {
            // The first held route that matches settles the matter, whether or not it is replaced.
            if (TransitCompareInStage(p->c, &r, &h) < 0) h = r;
            return;
        }
    }
    if (TransitDominated(p, &r)) return;
    TransitOfferRoute(p, &r);
}

// The three-ride rule; false once the capacity is reached.
bool OfferThreeRide(TransitPlanner* p, const TransitRoute& r) {
    const TransitContext* c = p->c;
    for (int32_t i = 0; i < p->routeCount; ++i) {
        TransitRoute& h = p->routes[i];
        if (h.rideCount != 3 || h.rides[0].line != r.rides[0].line ||
            h.rides[1].line != r.rides[1].line || h.rides[2].line != r.rides[2].line)
            continue;
        // The position in the end list decides first, then the one in the start list, and total
        // stops only when both are equal. A route to end position 0 with 20 stops replaces one to
        // position 2 with 8. A negative position loses to one on the list.
        int32_t er = TransitListPosition(c->endList, c->endCount, r.rides[2].alightStation);
        int32_t eh = TransitListPosition(c->endList, c->endCount, h.rides[2].alightStation);
        int32_t sr = TransitListPosition(c->startList, c->startCount, r.rides[0].boardStation);
        int32_t sh = TransitListPosition(c->startList, c->startCount, h.rides[0].boardStation);
        bool better;
        if (er != eh)
            better = er >= 0 && (eh < 0 || er < eh);
        else if (sr != sh)
            better = sr >= 0 && (sh < 0 || sr < sh);
        else
            better = TransitTotalStops(&r) < TransitTotalStops(&h);
        if (better) h = r;
        return true;
    }
    // A dominated route takes no slot, so the search goes on. The route that fills the last slot
    // is still stored, but returns false and so stops the caller's loops.
    if (TransitDominated(p, &r)) return true;
    if (p->routeCount >= TRANSIT_ROUTE_CAPACITY) return false;
    p->routes[p->routeCount++] = r;
    return p->routeCount < TRANSIT_ROUTE_CAPACITY;
}

bool OfferFourRide(TransitPlanner* p, const TransitRoute& r) {
    for (int32_t i = 0; i < p->routeCount; ++i) {
        TransitRoute& h = p->routes[i];
        if (h.rideCount != r.rideCount) continue;
        bool subset = true;
        for (int32_t k = 0; k < h.rideCount && subset; ++k)
            subset = UsesLine(r, h.rides[k].line);
        if (!subset) continue;
        if (TransitTotalStops(&r) < TransitTotalStops(&h)) h = r;
        return true;
    }
    if (TransitDominated(p, &r)) return true;
    if (p->routeCount >= TRANSIT_ROUTE_CAPACITY) return false;
    p->routes[p->routeCount++] = r;
    return p->routeCount < TRANSIT_ROUTE_CAPACITY;
}

} // namespace

int32_t TransitStage1(TransitPlanner* p, uint8_t* begin) {
    TransitContext* c = p->c;
    TransitStageState& s = g_TransitStageState;
    if (c->startList == nullptr || c->endList == nullptr) return TRANSIT_ERR_NO_LIST;
    auto* A = reinterpret_cast<ReachEntry*>(begin);
    int32_t an = 0;
    bool full = false;
    for (int32_t i = 0; i < c->startCount; ++i) {
        // Repeats are removed before the next start station is added, which frees their room.
        // Entries carry their start station as anchor, so only a station listed twice can repeat
        // earlier ones.
        int32_t added = Reach(p, true, c->startList[i].station, s.startLines, s.startLineCount,
                              A + an, Bytes(reinterpret_cast<uint8_t*>(A + an), p->limit), &full);
        an = RemoveRepeated(A, an, an + added,
                            ListedBefore(c->startList, i, c->startList[i].station));
        // A start reach that uses up the memory leaves no room for an end reach, so the stage ends
        // without offering a route.
        if (full) return TRANSIT_OK;
    }
    if (TransitCancelled(p)) return TRANSIT_ERR_CANCELLED;
    // B begins right behind A, so A must not grow from here on.
    ReachEntry* B = A + an;
    int32_t bn = 0;
    // Running out of memory here only cuts the end reach short; what it holds is still paired
    // below.
    for (int32_t i = 0; i < c->endCount && !full; ++i)
        bn += Reach(p, false, c->endList[i].station, s.endLines, s.endLineCount, B + bn,
                    Bytes(reinterpret_cast<uint8_t*>(B + bn), p->limit), &full);
    // Later stages look stations up in the end reach by binary search.
    SortPart(B, bn);
    if (TransitCancelled(p)) return TRANSIT_ERR_CANCELLED;
    for (int32_t i = 0; i < an; ++i) {
        if (TransitCancelled(p)) return TRANSIT_ERR_CANCELLED;
        const ReachEntry& a = A[i];
        for (int32_t j = 0; j < bn; ++j) {
            const ReachEntry& b = B[j];
            // The change happens at one station or on foot between two near ones: a ride ending at
            // 9 joins a last ride boarded at 9, or at 12 if 12 is within walking distance.
            if (a.station != b.station && !Within(p, a.x, a.y, b.x, b.y)) continue;
            TransitRoute r{};
            r.rideCount = 2;
            if (!FirstRide(a, &r.rides[0]) || !LastRide(b, &r.rides[1])) continue;
            // Riding one line twice, getting off and on again, is never a transfer.
            if (Degenerate(r) || LineTwice(r)) continue;
            OfferTwoRide(p, r);
        }
    }
    // The next stages read both tables in place, so the memory below tablesEnd must stay untouched
    // until they are done.
    s.startReach = A;
    s.startReachCount = an;
    s.endReach = B;
    s.endReachCount = bn;
    s.tablesEnd = reinterpret_cast<uint8_t*>(B + bn);
    return TRANSIT_OK;
}

int32_t TransitStage2(TransitPlanner* p, uint8_t* begin) {
    TransitContext* c = p->c;
    TransitStageState& s = g_TransitStageState;
    if (c->startList == nullptr || c->endList == nullptr) return TRANSIT_ERR_NO_LIST;
    ReachEntry* A = s.startReach;
    ReachEntry* B = s.endReach;
    auto* X = reinterpret_cast<ReachEntry*>(begin);
    // The bytes of the station-line buffer are held back, so that the expansion cannot use up the
    // room needed behind it.
    int32_t xn = WalkingExpansion(p, A, s.startReachCount, X,
                                  Bytes(begin, p->limit - TRANSIT_STATION_LINE_RESERVE));
    if (xn == 0) {
        X = A;
        xn = s.startReachCount;
    }
    // With no station added X is A itself, nothing at begin is needed, and the next table can
    // start there.
    uint8_t* after = X == A ? begin : reinterpret_cast<uint8_t*>(X + xn);
    // One station's lines and at least one middle entry must fit before the result area.
    if (Bytes(after, p->limit) < TRANSIT_STATION_LINE_RESERVE + kEntry) return TRANSIT_OK;
    auto* lines = reinterpret_cast<StationLineEntry*>(after);
    auto* M = reinterpret_cast<ReachEntry*>(after + TRANSIT_STATION_LINE_RESERVE);
    int32_t mn = 0;
    bool full = false, open = true;
    for (int32_t i = 0; i < xn && open && !full; ++i) {
        if (TransitCancelled(p)) return TRANSIT_ERR_CANCELLED;
        const ReachEntry x = X[i];
        int32_t ln = TransitStationLineEntries(
            p, x.station, lines, TRANSIT_STATION_LINE_RESERVE / int32_t(sizeof *lines));
        int32_t first = mn;
        int32_t added = Reach(p, true, x.station, lines, ln, M + mn,
                              Bytes(reinterpret_cast<uint8_t*>(M + mn), p->limit), &full);
        bool reachedBefore = false;
        // Two X entries can name the same station, reached by different lines or from different
        // start stations. Its reach may then be in M already, and RemoveRepeated has to look back
        // for it.
        for (int32_t j = 0; j < i && !reachedBefore; ++j)
            reachedBefore = X[j].station == x.station;
        mn = RemoveRepeated(M, first, mn + added, reachedBefore);
        // For a station of the start reach, source is its own index; for one walked to, it is the
        // entry the walk began at. The first ride then ends at src and the second begins at x.
        const ReachEntry& src = A[x.source < s.startReachCount ? x.source : 0];
        // Only the entries added in this turn are closed into routes; earlier ones had their own
        // turn.
        for (int32_t k = first; k < mn && open; ++k) {
            const ReachEntry& m = M[k];
            const ReachEntry* b = FindEnd(p, B, s.endReachCount, m);
            if (b == nullptr) continue;
            TransitRoute r{};
            r.rideCount = 3;
            if (!FirstRide(src, &r.rides[0]) || !LastRide(*b, &r.rides[2])) continue;
            r.rides[1] = TransitMakeRide(m.line, m.stops, x.station, x.stop, x.x, x.y, m.station,
                                         m.stop, m.x, m.y, int16_t(m.kind));
            if (Degenerate(r) || LineTwice(r)) continue;
            open = OfferThreeRide(p, r);
        }
    }
    s.middle = M;
    s.middleCount = mn;
    s.middleBytes = mn * kEntry;
    s.tablesEnd = reinterpret_cast<uint8_t*>(M + mn);
    return TRANSIT_OK;
}

int32_t TransitStage3(TransitPlanner* p, uint8_t* begin) {
    TransitContext* c = p->c;
    TransitStageState& s = g_TransitStageState;
    if (c->startList == nullptr || c->endList == nullptr) return TRANSIT_ERR_NO_LIST;
    ReachEntry* A = s.startReach;
    ReachEntry* B = s.endReach;
    ReachEntry* M = s.middle;
    for (int32_t i = 0; i < s.middleCount; ++i)
        M[i].source = uint16_t(i);
    if (Bytes(begin, p->limit) < TRANSIT_STATION_LINE_RESERVE + kEntry) return TRANSIT_OK;
    auto* lines = reinterpret_cast<StationLineEntry*>(begin);
    // D is refilled from its start for each middle entry, so it needs room for one reach only and
    // no removal of repeats from earlier reaches.
    auto* D = reinterpret_cast<ReachEntry*>(begin + TRANSIT_STATION_LINE_RESERVE);
    bool open = true;
    for (int32_t i = 0; i < s.middleCount && open; ++i) {
        if (TransitCancelled(p)) return TRANSIT_ERR_CANCELLED;
        const ReachEntry y = M[i];
        int32_t ln = TransitStationLineEntries(
            p, y.station, lines, TRANSIT_STATION_LINE_RESERVE / int32_t(sizeof *lines));
        // Reset in each turn, so a reach that is cut short does not end the stage as it does in
        // stage 2.
        bool full = false;
        int32_t dn = Reach(p, true, y.station, lines, ln, D,
                           Bytes(reinterpret_cast<uint8_t*>(D), p->limit), &full);
        for (int32_t k = 0; k < dn && open; ++k) {
            const ReachEntry& d = D[k];
            const ReachEntry* b = FindEnd(p, B, s.endReachCount, d);
            if (b == nullptr) continue;
            const ReachEntry* a = nullptr;
            // Takes the start-reach entry with the fewest stops at the station where y's line was
            // boarded, the first one on a tie. Stations that stage 2 added by walking are not in
            // A, so middle entries boarded there are passed over.
            for (int32_t j = 0; j < s.startReachCount; ++j)
                if (A[j].station == y.anchor && (a == nullptr || A[j].stops < a->stops)) a = &A[j];
            if (a == nullptr) continue;
            TransitRoute r{};
            r.rideCount = 4;
            if (!FirstRide(A[a->source < s.startReachCount ? a->source : 0], &r.rides[0]) ||
                !LastRide(*b, &r.rides[3]))
                continue;
            // y holds only the station number of its anchor, so the boarding stop and position are
            // taken from a, which lies at that station.
            r.rides[1] = TransitMakeRide(y.line, y.stops, y.anchor, a->stop, a->x, a->y, y.station,
                                         y.stop, y.x, y.y, int16_t(y.kind));
            r.rides[2] = TransitMakeRide(d.line, d.stops, y.station, y.stop, y.x, y.y, d.station,
                                         d.stop, d.x, d.y, int16_t(d.kind));
            if (Degenerate(r) || LineTwice(r)) continue;
            open = OfferFourRide(p, r);
        }
    }
    return TRANSIT_OK;
}

int32_t TransitDropReachOnRouteLines(ReachEntry* table, int32_t count, const TransitRoute* routes,
                                     int32_t routeCount) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool used = false;
        for (int32_t r = 0; r < routeCount && !used; ++r)
            used = UsesLine(routes[r], table[i].line);
        // Packs the kept entries to the front in their old order, so a table sorted by station
        // stays sorted. Entries past the returned count are leftovers.
        if (!used) table[kept++] = table[i];
    }
    return kept;
}

int32_t TransitDropStationLines(StationLineEntry* list, int32_t count, const uint16_t* lines,
                                int32_t lineCount) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool listed = false;
        for (int32_t k = 0; k < lineCount && !listed; ++k)
            listed = list[i].line == lines[k];
        // kept never exceeds i, so no entry is overwritten before it has been read.
        if (!listed) list[kept++] = list[i];
    }
    return kept;
}

int32_t TransitThreeRideRedundant(const TransitContext* c, const TransitRoute* route,
                                  const TransitRoute* held, int32_t heldCount) {
    if (route == nullptr || route->rideCount != 3) return 0;
    const TransitRide* r = route->rides;
    for (int32_t i = 0; i < heldCount; ++i) {
        const TransitRoute& h = held[i];
        if (h.rideCount != 2) continue;
        int32_t supplied = 0;
        for (int32_t k = 0; k < 3; ++k)
            supplied += UsesLine(h, r[k].line);
        // In this mode shared lines are not enough: the held route must also need no more stops in
        // total, and the station checks below do not apply.
        if (c->compareMode != 0) {
            if (supplied >= 2 && TransitTotalStops(&h) <= TransitTotalStops(route)) return 1;
            continue;
        }
        const TransitRide* q = h.rides;
        if (q[0].line == r[0].line && q[0].boardStation == r[0].boardStation &&
            q[1].alightStation == r[1].alightStation)
            return 1;
        // The held route takes the middle line from the same station and already gets off where
        // the third ride would end.
        if (q[1].line == r[1].line && q[1].boardStation == r[1].boardStation &&
            q[1].alightStation == r[2].alightStation)
            return 1;
        // Tries each ride as the empty one. What remains is a trip on the other line alone, which
        // makes a three-ride route using that line redundant.
        for (int32_t k = 0; k < 2; ++k) {
            const TransitRide& empty = q[k];
            const TransitRide& other = q[1 - k];
            if (empty.stops == 0 && empty.boardStation == empty.alightStation &&
                UsesLine(*route, other.line))
                return 1;
        }
        // Outside the comparing mode, two shared lines decide without regard to stops or stations.
        if (supplied >= 2) return 1;
    }
    return 0;
}
