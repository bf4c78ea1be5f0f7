/*
 * Carries a planned route out of the navigation context's store and back, and replaces or appends
 * one leg from a list of network links. The stream form is a head, the section array, then per
 * section a record count and its records; the copy form keeps its header apart and puts the
 * records behind the sections in one block. Head and counts are little-endian, but sections and
 * records travel as they lie in memory, so a change to those structs breaks stored routes. A
 * section finds its records by firstLink and a count, and both loading paths recompute firstLink
 * while placing records, setting linkCount and present last.
 */
#include "routeplan/saved_route.h"

#include "mapdb/cell_grid.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "routeplan/leg_planning.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_result.h"
#include "routeplan/route_store.h"

#include <algorithm>
#include <cstring>

namespace {

// Where a stream goes or comes from: an open file from its position, or a buffer of known size.
struct Channel {
    // Null selects the buffer; with a file set, buffer and size are not looked at.
    Stream* file;
    uint8_t* buffer;
    uint32_t size;
    // Bytes moved so far, for a file counted from the position it was handed over at; this becomes
    // the total reported to the caller.
    uint32_t at;
    bool Put(const void* p, uint32_t n) {
        if (file != nullptr) {
            if (n > 0 && WriteBytes(p, n, file) != n) return false;
        } else {
            // Summed in 64 bits, so that a large n cannot wrap round and seem to fit.
            if (uint64_t(at) + n > size) return false;
            std::memcpy(buffer + at, p, n);
        }
        at += n;
        return true;
    }
    bool Get(void* p, uint32_t n) {
        if (file != nullptr) {
            if (n > 0 && ReadBytes(p, n, file) != n) return false;
        } else {
            if (uint64_t(at) + n > size) return false;
            std::memcpy(p, buffer + at, n);
        }
        at += n;
        return true;
    }
    // For a file this is true whatever n is: its end shows only when a read or write comes up
    // short.
    bool Fits(uint64_t n) const { return file != nullptr || uint64_t(at) + n <= size; }
};

bool HasRoute(const NavContext* nav) {
    return nav != nullptr && nav->route != nullptr && nav->route->list != nullptr &&
           nav->route->present != 0 && nav->route->list->count >= 1;
}

// Via points split a route into one leg more than their number: a limit of 5 allows 6 sections,
// zero or a negative limit allows one.
uint32_t SectionLimit(const NavContext* nav) {
    return uint32_t(nav->viaPointLimit > 0 ? nav->viaPointLimit : 0) + 1;
}

// The count fills the top 14 bits of marks, so it can reach 16,383; a count of 5 is stored as 5 <<
// 18 = 0x140000. The low 18 bits must survive, as the start node's number lies in the lowest 16.
void SetSectionCount(RouteSection* s, uint32_t q) {
    s->marks = (s->marks & 0x3FFFFu) | (q & 0x3FFFu) << 18;
}

void PutHead(uint8_t* head, const RouteSectionList& list) {
    PutLe32(head, list.count);
    PutLe32(head + 4, list.criterion);
    PutLe32(head + 8, list.reserved);
    // Loading does not look at this word.
    PutLe32(head + 12, 0);
}

} // namespace

// Two sections with 3 and 5 records take the head, two sections, two 4-byte counts and eight
// records. Zero means there is no route to save.
uint32_t RoutePlan_SavedRouteSize(NavContext* nav) {
    if (nav == nullptr || nav->routePlan == nullptr || !HasRoute(nav)) return 0;
    const RouteSectionList& list = *nav->route->list;
    uint32_t size = SAVED_ROUTE_HEAD_BYTES + SAVED_SECTION_BYTES * list.count;
    for (uint32_t s = 0; s < list.count; ++s)
        size += 4 + SAVED_RECORD_BYTES * RouteSectionLinkCount(list.sections[s]);
    return size;
}

// The target is a Stream or a byte buffer depending on toFile, and bufferSize matters only for the
// buffer. The byte total stays 0 unless the whole stream went out. A failed file write gives -1, a
// short buffer ROUTE_TABLE_FULL.
int32_t RoutePlan_SaveRoute(NavContext* nav, uint16_t toFile, void* target, uint32_t bufferSize,
                            uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (target == nullptr || !HasRoute(nav)) return -1;
    const RouteSectionList& list = *nav->route->list;
    Channel out{toFile != 0 ? static_cast<Stream*>(target) : nullptr,
                toFile != 0 ? nullptr : static_cast<uint8_t*>(target), bufferSize, 0};
    if (toFile == 0 &&
        (bufferSize < SAVED_ROUTE_HEAD_BYTES || RoutePlan_SavedRouteSize(nav) > bufferSize))
        return ROUTE_TABLE_FULL;
    uint8_t head[SAVED_ROUTE_HEAD_BYTES];
    PutHead(head, list);
    // Every write is checked, and the file's buffer flushed: a cut stream never counts as saved.
    if (!out.Put(head, sizeof head) || !out.Put(list.sections, SAVED_SECTION_BYTES * list.count))
        return toFile != 0 ? -1 : ROUTE_TABLE_FULL;
    for (uint32_t s = 0; s < list.count; ++s) {
        const RouteSection& section = list.sections[s];
        const uint32_t q = RouteSectionLinkCount(section);
        uint8_t count[4];
        PutLe32(count, q);
        if (!out.Fits(4 + uint64_t(SAVED_RECORD_BYTES) * q)) return ROUTE_TABLE_FULL;
        if (!out.Put(count, 4) ||
            (q > 0 && !out.Put(RouteSectionLink(list, section, 0), SAVED_RECORD_BYTES * q)))
            return toFile != 0 ? -1 : ROUTE_TABLE_FULL;
    }
    if (toFile != 0 && win::PortFflush(out.file) != 0) return -1;
    if (bytes != nullptr) *bytes = out.at;
    return 0;
}

// With keepLeg -1 the stream replaces the whole store. Otherwise that leg's section and records
// stay as they are in the store and the stream supplies the other legs. Refusals before the fail
// helper leave the store untouched; later ones clear it.
int32_t RoutePlan_LoadRoute(NavContext* nav, uint16_t fromFile, int32_t keepLeg, void* source,
                            uint32_t bufferSize, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (source == nullptr || nav == nullptr || nav->route == nullptr ||
        nav->route->list == nullptr || nav->route->links == nullptr)
        return -1;
    PlannedRoute* route = nav->route;
    RouteSectionList* list = route->list;
    RouteSection kept{};
    uint32_t keptCount = 0;
    if (keepLeg != -1) {
        if (keepLeg < 0 || uint32_t(keepLeg) >= list->count) return -1;
        // The incoming records are laid down right behind the kept ones, so no other leg may own
        // records, and the kept leg's must begin at index 0.
        for (uint32_t s = 0; s < list->count; ++s)
            if (int32_t(s) != keepLeg && RouteSectionLinkCount(list->sections[s]) != 0) return -1;
        kept = list->sections[keepLeg];
        keptCount = RouteSectionLinkCount(kept);
        if (keptCount > 0 && kept.firstLink != 0) return -1;
    }
    Channel in{fromFile != 0 ? static_cast<Stream*>(source) : nullptr,
               fromFile != 0 ? nullptr : static_cast<uint8_t*>(source), bufferSize, 0};
    // From here on a failure leaves no route: a half-read store is never taken for one.
    auto fail = [&](int32_t code) {
        RoutePlan_ClearRoute(nav);
        return code;
    };
    uint8_t head[SAVED_ROUTE_HEAD_BYTES];
    if (!in.Get(head, sizeof head)) return fail(fromFile != 0 ? -1 : ROUTE_TABLE_FULL);
    const int32_t n = GetLeI32(head);
    // The count is read as signed, so a stored value with the top bit set is refused as negative.
    // The kept leg must also exist among the incoming ones.
    if (n < 1 || uint32_t(n) > SectionLimit(nav) || (keepLeg != -1 && keepLeg >= n))
        return fail(-1);
    list->count = uint32_t(n);
    list->criterion = GetLe32(head + 4);
    list->reserved = GetLe32(head + 8);
    if (!in.Get(list->sections, SAVED_SECTION_BYTES * uint32_t(n)))
        return fail(fromFile != 0 ? -1 : ROUTE_TABLE_FULL);
    uint32_t at = 0;
    // Starts with the kept records and also counts those read past for the kept leg, since they
    // too need room in the store for a moment.
    uint64_t total = keptCount;
    if (keepLeg != -1) {
        // Reading the section array has just overwritten this entry, so the saved copy goes back
        // in.
        list->sections[keepLeg] = kept;
        list->sections[keepLeg].firstLink = 0;
        SetSectionCount(&list->sections[keepLeg], keptCount);
        at = keptCount;
    }
    const uint32_t capacity = route->linkCapacity;
    for (int32_t j = 0; j < n; ++j) {
        uint8_t word[4];
        if (!in.Get(word, 4)) return fail(fromFile != 0 ? -1 : ROUTE_TABLE_FULL);
        const uint32_t q = GetLe32(word);
        total += q;
        // Checked before reading, because the records go straight into the store's array.
        if (total > capacity) return fail(ROUTE_TABLE_FULL);
        if (!in.Fits(uint64_t(SAVED_RECORD_BYTES) * q)) return fail(ROUTE_TABLE_FULL);
        // Say leg 1 is kept with 4 records and the stream holds 3, 6 and 2. Leg 0 goes to index 4;
        // the 6 land at 7 but the index does not advance, so leg 2 overwrites them from 7. The
        // route ends with 9 links, yet the capacity must reach 15.
        RouteLinkRecord* records = route->links + at;
        if (q > 0 && !in.Get(records, SAVED_RECORD_BYTES * q)) return fail(-1);
        // A value below 32 has no bit set above the lowest five; one such record refuses the whole
        // stream.
        for (uint32_t i = 0; i < q; ++i)
            if (records[i].lengthWord < 32) return fail(-1);
        if (j == keepLeg) continue; // read past: the kept leg's own records stay
        list->sections[j].firstLink = at;
        SetSectionCount(&list->sections[j], q);
        at += q;
    }
    route->linkCount = int16_t(at);
    route->present = 1;
    if (bytes != nullptr) *bytes = in.at;
    return 0;
}

// Zero stands for failure, which is unambiguous because a saved route has at least its head.
uint32_t RoutePlan_SaveRouteFile(Stream* stream) {
    uint32_t bytes = 0;
    return RoutePlan_SaveRoute(GetNavContext(), 1, stream, 0, &bytes) == 0 ? bytes : 0;
}

uint32_t RoutePlan_LoadRouteFile(Stream* stream) {
    uint32_t bytes = 0;
    return RoutePlan_LoadRoute(GetNavContext(), 1, -1, stream, 0, &bytes) == 0 ? bytes : 0;
}

// Each section is reckoned as three records' worth of space: 2 sections and 10 links give 16 bytes
// plus 16 records.
uint32_t RoutePlan_CopyRouteSize(NavContext* nav) {
    if (nav == nullptr || nav->routePlan == nullptr || !HasRoute(nav)) return 0;
    return 16 + SAVED_RECORD_BYTES * (3 * nav->route->list->count +
                                      uint32_t(std::max<int16_t>(nav->route->linkCount, 0)));
}

// The size covers the buffer alone, without the 16 bytes that RoutePlan_CopyRouteSize adds, as the
// header is passed separately. A route without links is refused.
int32_t RoutePlan_CopyRouteOut(NavContext* nav, RouteCopyHeader* header, uint8_t* buffer,
                               int32_t size) {
    if (header == nullptr || buffer == nullptr || !HasRoute(nav) || nav->route->linkCount < 1)
        return -1;
    const RouteSectionList& list = *nav->route->list;
    const uint32_t links = uint32_t(nav->route->linkCount);
    const uint64_t need = uint64_t(SAVED_RECORD_BYTES) * (3 * list.count + links);
    if (size < 0 || uint64_t(size) < need) return ROUTE_NO_MEMORY;
    header->words[0] = list.count;
    header->words[1] = list.criterion;
    header->words[2] = list.reserved;
    header->addressSlot = 0; // the buffer's address lives with its owner
    // The sections keep their first records' indices into the copy's record area.
    std::memcpy(buffer, list.sections, SAVED_SECTION_BYTES * list.count);
    std::memcpy(buffer + SAVED_SECTION_BYTES * list.count, nav->route->links,
                SAVED_RECORD_BYTES * links);
    return 0;
}

// The copy's records are taken to lie in section order without gaps, because one running index
// serves both as source and as destination. Refusals leave the present route as it was.
int32_t RoutePlan_CopyRouteIn(NavContext* nav, const RouteCopyHeader* header, const uint8_t* buffer,
                              uint32_t size) {
    if (header == nullptr || buffer == nullptr || nav == nullptr || nav->route == nullptr ||
        nav->route->list == nullptr || nav->route->links == nullptr)
        return -1;
    const int32_t n = int32_t(header->words[0]);
    if (n < 1 || uint32_t(n) > SectionLimit(nav)) return -1;
    if (uint64_t(SAVED_SECTION_BYTES) * uint32_t(n) > size) return -1;
    // Every count is checked against the store and the copy's size before the store changes.
    uint64_t total = 0;
    for (int32_t s = 0; s < n; ++s) {
        RouteSection section;
        // Copied out first, since a byte buffer need not be aligned for a RouteSection.
        std::memcpy(&section, buffer + SAVED_SECTION_BYTES * uint32_t(s), sizeof section);
        total += RouteSectionLinkCount(section);
    }
    if (total > nav->route->linkCapacity ||
        uint64_t(SAVED_RECORD_BYTES) * (3 * uint64_t(n) + total) > size)
        return -1;
    PlannedRoute* route = nav->route;
    RouteSectionList* list = route->list;
    list->count = uint32_t(n);
    list->criterion = header->words[1];
    list->reserved = header->words[2];
    std::memcpy(list->sections, buffer, SAVED_SECTION_BYTES * uint32_t(n));
    const uint8_t* records = buffer + SAVED_SECTION_BYTES * uint32_t(n);
    uint32_t at = 0;
    for (int32_t s = 0; s < n; ++s) {
        const uint32_t q = RouteSectionLinkCount(list->sections[s]);
        // Counts of 4, 0 and 3 give first indices 0, 4 and 4, and 7 links in all.
        list->sections[s].firstLink = at;
        std::memcpy(route->links + at, records + SAVED_RECORD_BYTES * at, SAVED_RECORD_BYTES * q);
        at += q;
    }
    route->linkCount = int16_t(at);
    route->present = 1;
    return 0;
}

// The points are start x, start y, end x and end y, none of them zero. A leg below the section
// count is replaced, one equal to it is appended, and a negative one clears the route and goes on
// as leg 0. The links must come in driving order, as the first one supplies the start node.
int32_t RoutePlan_ReplaceRouteTail(NavContext* nav, int32_t leg, const int32_t* points,
                                   const RouteTailLink* links, int32_t count) {
    if (nav == nullptr || points == nullptr) return -1;
    PlannedRoute* route = nav->route;
    if (nav->routePlan == nullptr || route == nullptr || route->list == nullptr ||
        links == nullptr || count < 1 || points[0] == 0 || points[1] == 0 || points[2] == 0 ||
        points[3] == 0)
        return ROUTE_NO_REQUEST;
    RouteSectionList* list = route->list;
    if (leg < 0) {
        RoutePlan_ClearRoute(nav);
        leg = 0;
    }
    if (uint32_t(leg) > list->count) return ROUTE_NO_REQUEST;
    const uint32_t capacity = route->linkCapacity;
    const uint32_t used = uint32_t(std::max<int16_t>(route->linkCount, 0));
    RouteSection* section;
    uint32_t total;
    if (uint32_t(leg) < list->count) {
        section = &list->sections[leg];
        // With 12 links in use, replacing 4 records at index 3 by 6 gives a total of 14: the 5
        // records from index 7 move to 9. The ranges can overlap, hence memmove.
        const uint32_t old = RouteSectionLinkCount(*section);
        total = used - old + uint32_t(count);
        if (total > capacity) return ROUTE_TABLE_FULL;
        // The later legs' records move to follow the leg's new records directly.
        const uint32_t from = section->firstLink + old, to = section->firstLink + uint32_t(count);
        std::memmove(route->links + to, route->links + from,
                     (used - from) * sizeof(RouteLinkRecord));
        // Unsigned arithmetic also holds when the leg shrinks, as the final sum is again a valid
        // index.
        for (uint32_t s = uint32_t(leg) + 1; s < list->count; ++s)
            list->sections[s].firstLink = list->sections[s].firstLink - from + to;
        // The wipe drops the old count, node and end points, but the leg's place in the record
        // array has to outlive it.
        const uint32_t first = section->firstLink;
        std::memset(section, 0, sizeof *section);
        section->firstLink = first;
    } else {
        total = used + uint32_t(count);
        if (total > capacity || list->count >= SectionLimit(nav)) return ROUTE_TABLE_FULL;
        section = &list->sections[list->count++];
        std::memset(section, 0, sizeof *section);
        section->firstLink = used;
    }
    section->startX = points[0];
    section->startY = points[1];
    section->endX = points[2];
    section->endY = points[3];
    RoadView view;
    int32_t open = -1;
    // By now the old leg is partly overwritten, so the route is marked absent rather than
    // restored.
    auto fail = [&](int32_t code) {
        route->present = 0;
        return code;
    };
    for (int32_t i = 0; i < count; ++i) {
        const RouteTailLink& item = links[i];
        // Neighbouring links often share a cell, so the view is reopened only when the cell
        // changes.
        if (int32_t(item.cell) != open) {
            const int32_t rc = view.Open(int32_t(item.cell), 4);
            if (rc != 0) return fail(rc);
            open = int32_t(item.cell);
        }
        NetLink l{};
        if (!NetLinkAt(view.u, item.link, &l)) return fail(ROUTE_LINK_MISSING);
        int32_t a = 0, b = 0;
        const int32_t rc = RoutePlan_LinkEndNodes(&view.u, item.link, &a, &b);
        if (rc != 0) return fail(rc);
        // Driven forwards, a link runs from a to b; reversed, it runs from b to a. The record is
        // built from the node where the drive leaves the link.
        NetNode end{}, begin{};
        if (!NetNodeAt(view.u, item.reversed != 0 ? a : b, &end) ||
            !NetNodeAt(view.u, item.reversed != 0 ? b : a, &begin))
            return fail(ROUTE_LINK_MISSING);
        RouteLinkRecord& r = route->links[section->firstLink + uint32_t(i)];
        NetEntry e{};
        e.link = item.link;
        RoutePlan_BuildRouteLinkRecord(&r, e, l, end, item.reversed != 0 ? 1u : 0u);
        r.cell = item.cell;
        // The cell's level goes into bits 19 to 21: level 2 adds 0x100000.
        r.flags |= uint32_t(CellLevel(int32_t(item.cell)) & 7) << 19;
        // Records are built from end nodes only, so the node where the leg begins is kept in the
        // section itself.
        if (i == 0) {
            section->startNodeX = begin.x;
            section->startNodeY = begin.y;
            section->marks = (section->marks & ~0xFFFFu) | uint32_t(NetNodeNumber(begin) & 0xFFFF);
        }
        // Raised link by link, so the section counts just the records already built; the start
        // node's bits are left alone.
        SetSectionCount(section, uint32_t(i + 1));
    }
    route->linkCount = int16_t(total);
    route->present = 1;
    // Runs on the finished records; if it fails, the presence set just above is withdrawn.
    const int32_t rc = RoutePlan_BuildSegmentGeometry(nav, leg);
    if (rc != 0) return fail(rc);
    // The single-link reversal looks at the route's last leg: only a last leg is its business.
    if (uint32_t(leg) + 1 == list->count) RoutePlan_FixSingleLinkLeg(nav);
    return 0;
}
