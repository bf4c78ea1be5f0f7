// The route written out for other programs: a route copy, and the export block, a self-contained
// form of the route at base level. The block is little-endian: a 36-byte header ("PXD", 0, a
// reserved word, version 20091001, its total size, the byte sum of everything after the header,
// 16 reserved bytes), the section list's four words (count, criterion, reserved, 0), then each
// leg's 72-byte section followed by its base-level records (24 bytes each); in the block a
// section's record count is the number of records behind it and its first-record word is the
// block offset of the first of them. Reading a block checks its sum, then every count against
// the block and the output before it takes a record.
#pragma once

#include "core/navcontext.h"
#include "core/planned_route.h"

#include <cstdint>

constexpr uint32_t EXPORT_HEADER_BYTES = 36;
constexpr uint32_t EXPORT_LIST_BYTES = 16;
constexpr uint32_t EXPORT_VERSION = 20091001;
constexpr uint32_t EXPORT_SCRATCH_LINKS = 256;

// Part flags of RoutePlan_ExportRoute.
constexpr uint32_t EXPORT_PART_COPY = 1;
constexpr uint32_t EXPORT_PART_BLOCK = 2;

struct ExportHeader {
    uint8_t bytes[EXPORT_HEADER_BYTES];
};

uint32_t RoutePlan_ExportChecksum(const uint8_t* bytes, uint32_t length);
// Upper bound of a block's body for this engine; a block buffer takes 36 bytes more.
uint32_t RoutePlan_ExportSize(NavContext* nav);
// The header for `length` bytes of data (a block of 36 + length bytes).
void RoutePlan_InitExportHeader(const uint8_t* data, uint32_t length, ExportHeader* header);
// 1 when the block's magic, version, size and sum hold (the header copied out), else 0.
int32_t RoutePlan_CheckExportHeader(const uint8_t* block, uint32_t size, ExportHeader* header);

// The block of a route's legs into out (4-aligned): 0 (bytes 0 when a leg has no records),
// 0x80041102 (too small), 3 (no scratch list), -1 or the expansion's code.
int32_t RoutePlan_BuildExportBlock(NavContext* nav, const RouteSectionList* list, uint8_t* out,
                                   uint32_t size, uint32_t* bytes);
// One leg: its section and its records expanded to base level, the first and last trimmed at the
// leg's feet. 0 with 0 bytes for a leg without records.
int32_t RoutePlan_ExportSegment(NavContext* nav, const RouteSectionList* list,
                                const RouteSection* section, uint8_t* out, uint32_t size,
                                uint32_t* bytes);

// One link of a block read back in mode 1 (the form RoutePlan_ReplaceRouteTail takes).
struct ExportLinkItem {
    uint16_t link;
    uint8_t direction;
    uint8_t zero;
    uint32_t cell;
};
static_assert(sizeof(ExportLinkItem) == 8);

// Mode 1: one ExportLinkItem per record, legs one after another. Mode 2: each run of links in
// one cell as a group {u32 cell; u32 n; n x {u16 link; u16 direction}}, in the route's order.
// count: items (mode 1) or cells (mode 2). 0 (also for a null block or output), 0x80041103 (bad
// mode, alignment, header, or counts that do not fit the block) or 0x80041102 (the output is too
// small).
int32_t RoutePlan_ReadExportBlock(NavContext* nav, const uint8_t* block, uint32_t size,
                                  int32_t mode, uint8_t* out, uint32_t capacity, uint32_t* count);

// The chosen parts into out (mode 1, a buffer), one after another at 4-byte boundaries: the
// route copy (its 16-byte header, then the copy) and the export block. 0, 3 (no room for the
// copy), -1 (no route, another mode, a part not offered) or a part's code.
int32_t RoutePlan_ExportRoute(NavContext* nav, uint32_t flags, int32_t mode, uint8_t* out,
                              uint32_t size, uint32_t* bytes);
