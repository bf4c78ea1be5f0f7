#include "routeplan/route_export.h"

#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_result.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"

#include <cstring>

namespace {

constexpr uint32_t kSectionBytes = sizeof(RouteSection);
constexpr uint32_t kRecordBytes = sizeof(RouteLinkRecord);
constexpr uint32_t kBodyStart = EXPORT_HEADER_BYTES + EXPORT_LIST_BYTES; // 52

bool Aligned(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 3u) == 0;
}

uint32_t Align4(uint32_t n) {
    return (n + 3u) & ~3u;
}

void SetSectionCount(RouteSection* s, uint32_t q) {
    s->marks = (s->marks & 0x3FFFFu) | (q & 0x3FFFu) << 18;
}

} // namespace

uint32_t RoutePlan_ExportChecksum(const uint8_t* bytes, uint32_t length) {
    uint32_t sum = 0;
    if (bytes == nullptr) return 0;
    for (uint32_t i = 0; i < length; ++i)
        sum += bytes[i];
    return sum;
}

uint32_t RoutePlan_ExportSize(NavContext* nav) {
    if (nav == nullptr || nav->route == nullptr) return 0;
    const uint32_t via = uint32_t(nav->viaPointLimit > 0 ? nav->viaPointLimit : 0);
    return (3 * via + nav->route->linkCapacity) * kRecordBytes + 88;
}

void RoutePlan_InitExportHeader(const uint8_t* data, uint32_t length, ExportHeader* header) {
    if (header == nullptr) return;
    uint8_t* h = header->bytes;
    std::memset(h, 0, EXPORT_HEADER_BYTES);
    std::memcpy(h, "PXD", 3);
    PutLe32(h + 8, EXPORT_VERSION);
    PutLe32(h + 12, EXPORT_HEADER_BYTES + length);
    PutLe32(h + 16, RoutePlan_ExportChecksum(data, length));
}

int32_t RoutePlan_CheckExportHeader(const uint8_t* block, uint32_t size, ExportHeader* header) {
    if (block == nullptr || size < EXPORT_HEADER_BYTES) return 0;
    const uint32_t total = GetLe32(block + 12);
    if (std::memcmp(block, "PXD", 4) != 0 || GetLe32(block + 8) != EXPORT_VERSION ||
        total < EXPORT_HEADER_BYTES || total > size)
        return 0;
    if (RoutePlan_ExportChecksum(block + EXPORT_HEADER_BYTES, total - EXPORT_HEADER_BYTES) !=
        GetLe32(block + 16))
        return 0;
    if (header != nullptr) std::memcpy(header->bytes, block, EXPORT_HEADER_BYTES);
    return 1;
}

int32_t RoutePlan_ExportSegment(NavContext* nav, const RouteSectionList* list,
                                const RouteSection* section, uint8_t* out, uint32_t size,
                                uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (nav == nullptr || list == nullptr || section == nullptr ||
        RouteSectionLinkCount(*section) == 0 || list->links == nullptr)
        return 0;
    if (out == nullptr || !Aligned(out)) return ROUTE_BAD_ARGUMENT;
    if (size < kSectionBytes) return ROUTE_TABLE_FULL;
    RouteSection copy = *section;
    auto* records = reinterpret_cast<RouteLinkRecord*>(out + kSectionBytes);
    uint32_t room = size - kSectionBytes;
    auto* work =
        static_cast<LinkListEntry*>(MapAlloc(EXPORT_SCRATCH_LINKS * sizeof(LinkListEntry)));
    if (work == nullptr) return ROUTE_NO_MEMORY;
    const uint32_t n = RouteSectionLinkCount(*section);
    uint32_t written = 0;
    int32_t rc = 0;
    for (uint32_t k = 0; k < n && rc == 0; ++k) {
        const RouteLinkRecord& r = *RouteSectionLink(*list, *section, k);
        const int32_t side = k == 0 ? 1 : k + 1 == n ? 2 : 0;
        int32_t got = 0;
        rc = RoutePlan_ExpandRouteLink(r.cell, int16_t(r.link), int32_t(RouteLinkDirection(r)),
                                       section, side, work, EXPORT_SCRATCH_LINKS, records + written,
                                       room, &got);
        if (rc != 0) break;
        written += uint32_t(got);
        room -= uint32_t(got) * kRecordBytes;
    }
    MapFree(work);
    if (rc != 0) return rc;
    if (written == 0 || written > 0x3FFFu) return written == 0 ? 0 : ROUTE_TABLE_FULL;
    SetSectionCount(&copy, written);
    copy.firstLink = 0;
    rc = RoutePlan_SegmentGeometryOver(&copy, records);
    if (rc != 0) return rc;
    std::memcpy(out, &copy, kSectionBytes);
    if (bytes != nullptr) *bytes = kSectionBytes + written * kRecordBytes;
    return 0;
}

int32_t RoutePlan_BuildExportBlock(NavContext* nav, const RouteSectionList* list, uint8_t* out,
                                   uint32_t size, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (nav == nullptr || list == nullptr || out == nullptr || !Aligned(out))
        return ROUTE_BAD_ARGUMENT;
    if (size < kBodyStart + 1) return ROUTE_TABLE_FULL;
    PutLe32(out + 36, list->count);
    PutLe32(out + 40, list->criterion);
    PutLe32(out + 44, list->reserved);
    PutLe32(out + 48, 0);
    uint32_t at = kBodyStart;
    for (uint32_t s = 0; s < list->count; ++s) {
        uint32_t got = 0;
        const int32_t rc =
            RoutePlan_ExportSegment(nav, list, &list->sections[s], out + at, size - at, &got);
        if (rc != 0 || got == 0) return rc;
        // In the block a leg names its first record by the record's offset.
        PutLe32(out + at + 68, at + kSectionBytes);
        at += got;
    }
    ExportHeader header;
    RoutePlan_InitExportHeader(out + EXPORT_HEADER_BYTES, at - EXPORT_HEADER_BYTES, &header);
    std::memcpy(out, header.bytes, EXPORT_HEADER_BYTES);
    if (bytes != nullptr) *bytes = at;
    return 0;
}

int32_t RoutePlan_ReadExportBlock(NavContext*, const uint8_t* block, uint32_t size, int32_t mode,
                                  uint8_t* out, uint32_t capacity, uint32_t* count) {
    if (count != nullptr) *count = 0;
    if (block == nullptr || out == nullptr) return 0;
    if ((mode != 1 && mode != 2) || !Aligned(block) || !Aligned(out) ||
        RoutePlan_CheckExportHeader(block, size, nullptr) == 0)
        return ROUTE_NO_REQUEST;
    // The sum holds: the counts are still checked against the block before any is relied on.
    const uint32_t total = GetLe32(block + 12);
    if (total < kBodyStart) return ROUTE_NO_REQUEST;
    const uint32_t sections = GetLe32(block + 36);
    if (sections > (total - kBodyStart) / kSectionBytes) return ROUTE_NO_REQUEST;
    uint32_t at = kBodyStart, used = 0, items = 0, group = 0;
    for (uint32_t s = 0; s < sections; ++s) {
        if (total - at < kSectionBytes) return ROUTE_NO_REQUEST;
        const uint32_t q = GetLe32(block + at + 64) >> 18;
        at += kSectionBytes;
        if (q > (total - at) / kRecordBytes) return ROUTE_NO_REQUEST;
        for (uint32_t k = 0; k < q; ++k, at += kRecordBytes) {
            const uint16_t link = GetLe16(block + at);
            const uint32_t direction = (GetLe32(block + at + 8) >> 16) & 1u;
            const uint32_t cell = GetLe32(block + at + 20);
            if (mode == 1) {
                if (capacity - used < sizeof(ExportLinkItem)) return ROUTE_TABLE_FULL;
                PutLe16(out + used, link);
                out[used + 2] = uint8_t(direction);
                out[used + 3] = 0;
                PutLe32(out + used + 4, cell);
                used += sizeof(ExportLinkItem);
                ++items;
                continue;
            }
            // Mode 2: a run of links in one cell is one group; the route keeps its order.
            if (items == 0 || GetLe32(out + group) != cell) {
                if (capacity - used < 12) return ROUTE_TABLE_FULL;
                group = used;
                PutLe32(out + group, cell);
                PutLe32(out + group + 4, 0);
                used += 8;
                ++items;
            }
            if (capacity - used < 4) return ROUTE_TABLE_FULL;
            PutLe16(out + used, link);
            PutLe16(out + used + 2, uint16_t(direction));
            PutLe32(out + group + 4, GetLe32(out + group + 4) + 1);
            used += 4;
        }
    }
    if (count != nullptr) *count = items;
    return 0;
}

int32_t RoutePlan_ExportRoute(NavContext* nav, uint32_t flags, int32_t mode, uint8_t* out,
                              uint32_t size, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    if (nav == nullptr || nav->route == nullptr || nav->route->present == 0 ||
        nav->route->list == nullptr || out == nullptr || !Aligned(out) || mode != 1 ||
        (flags & ~(EXPORT_PART_COPY | EXPORT_PART_BLOCK)) != 0)
        return ROUTE_BAD_ARGUMENT;
    uint32_t at = 0;
    if (flags & EXPORT_PART_COPY) {
        const uint32_t need = RoutePlan_CopyRouteSize(nav);
        if (need == 0) return ROUTE_BAD_ARGUMENT;
        if (need > size) return ROUTE_NO_MEMORY;
        RouteCopyHeader header{};
        const int32_t rc = RoutePlan_CopyRouteOut(nav, &header, out + 16, int32_t(size - 16));
        if (rc != 0) return rc;
        PutLe32(out, header.words[0]);
        PutLe32(out + 4, header.words[1]);
        PutLe32(out + 8, header.words[2]);
        PutLe32(out + 12, 0);
        at = Align4(need);
    }
    if (flags & EXPORT_PART_BLOCK) {
        if (at >= size) return ROUTE_TABLE_FULL;
        uint32_t got = 0;
        const int32_t rc =
            RoutePlan_BuildExportBlock(nav, nav->route->list, out + at, size - at, &got);
        if (rc != 0) return rc;
        at += Align4(got);
    }
    if (bytes != nullptr) *bytes = at;
    return 0;
}
