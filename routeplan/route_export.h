// The route written out for other programs: a route copy, and the export block, a self-contained
// form of the route at base level. The block is little-endian: a 36-byte header ("PXD", 0, a
// reserved word, version 20091001, its total size, the byte sum of everything after the header,
// 16 reserved bytes), the section list's four words (count, criterion, reserved, 0), then each
// leg's 72-byte section followed by its base-level records (24 bytes each); in the block a
// section's record count is the number of records behind it and its first-record word is the
// block offset of the first of them. Reading a block checks its sum, then every count against
// the block and the output before it takes a record.
#pragma once

struct TableHandle;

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
constexpr uint32_t EXPORT_PART_SHAPES = 4;
constexpr uint32_t EXPORT_PART_CELL_DATA = 16;
constexpr uint32_t EXPORT_PART_CELLS = 32;

// The link-shape part: a 32-byte header (the byte sum of everything after it, the total size,
// then offset and size of the link records, of the points and of the names), 44 bytes per link,
// the points (i32 x, i32 y) and the names (map text with two zero bytes each).
constexpr uint32_t EXPORT_SHAPE_HEADER_BYTES = 32;
constexpr uint32_t EXPORT_SHAPE_RECORD_BYTES = 44;
// The cell data: per cell a 56-byte head (the four blobs' sizes, their offsets, the sizes again,
// the cell id, 0), then the stored units of layers 11, 12, 4 and 9 as the map holds them.
constexpr uint32_t EXPORT_CELL_HEAD_BYTES = 56;
constexpr int32_t EXPORT_CELL_MARGIN = 3000;
constexpr uint32_t EXPORT_LINK_LIST_BYTES = 196608;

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

struct ShapePartSizes {
    uint32_t records, points, names;
};
// The sizes of the shape part for these links (records, points, names; the header apart): 0, or
// -1 when a link cannot be read.
int32_t RoutePlan_ShapePartSizes(const ExportLinkItem* links, uint32_t count, ShapePartSizes* out);
// The shape part of the links into out (4-aligned): 0, -1 (a link that cannot be read, or no
// room) with bytes 0.
int32_t RoutePlan_ExportShapes(NavContext* nav, const ExportLinkItem* links, uint32_t count,
                               uint8_t* out, uint32_t size, uint32_t* bytes);
// The level-1 cells within margin of the links' boxes that hold map data, each once, in the
// links' order, at most capacity: their number.
uint32_t RoutePlan_CollectCellsAlong(NavContext* nav, const ExportLinkItem* links, uint32_t count,
                                     int32_t margin, uint32_t* cells, uint32_t capacity);
// The stored sizes of a cell's units of kinds 2, 3, 5 and 7.
uint32_t RoutePlan_CellHasExportData(uint32_t cell);
// One cell's head and blobs into out: 0, 3 (no room) or -1 (a layer that cannot be read; a
// layer the cell does not have is an empty blob).
int32_t RoutePlan_ExportCellLayers(NavContext* nav, uint32_t cell, uint8_t* out, uint32_t size,
                                   uint32_t* bytes);
// Bytes of a map text without its terminator (two a character: map texts are UTF-16 here).
uint32_t RoutePlan_MapTextBytes(const char16_t* text, uint32_t limit);

// The chosen parts into out (mode 1, a buffer), one after another at 4-byte boundaries: the
// route copy (its 16-byte header, then the copy), the export block, the link shapes, the cell
// list (count, then the ids) and the cell data, for the block's links. 0, 3 (no room for the
// copy, the list or a cell), -1 (no route, another mode, a part not offered, a link or layer
// that cannot be read), 0x80041102 (no room for the block) or a part's code.
// In mode 2 out is a unit table's handle and size the key: RoutePlan_ExportRouteToTable.
int32_t RoutePlan_ExportRoute(NavContext* nav, uint32_t flags, int32_t mode, uint8_t* out,
                              uint32_t size, uint32_t* bytes);
// The chosen parts as records of a unit table under the caller's key (not 0, which holds the
// table's own records): the route copy, the block, the shapes and the cell list as {key, part
// flag}, in their buffer forms; each listed cell's four layers as the cell's unit-package parts
// (layer 11 as part 3, 12 as 1, 4 as 2, 9 as 5; a layer the cell lacks is not written), a level-1
// cell's parent marked; then the written flags ORed into the table's version record (made when it
// is missing). bytes: the data written. The codes of the buffer form (3: no pool memory), or the
// table's.
int32_t RoutePlan_ExportRouteToTable(NavContext* nav, uint32_t flags, TableHandle* table,
                                     uint32_t key, uint32_t* bytes);
