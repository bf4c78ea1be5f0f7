// Keyed tables that supply cell units besides the layer files: the map patches of the data
// set's PATCHES folder (consulted for every unit), a named update table and the table of
// decompressed units "NaviDBuf" (both opened only on request), and the administration around
// the cache: table units, patch names, the edition text with the patch number, the cache dump.
#pragma once

#include <cstdint>

struct MapInstance;
struct CellUnitEntry;
struct CellUnitView;

constexpr int32_t TABLE_UNIT_KIND_BASE = 400000;
constexpr int32_t NAVIDBUF_RECORD_BYTES = 20;

// (key & 255) | (sub & 255) << 8, plus 400,000.
int32_t TableUnitKind(int32_t key, int32_t sub);

// The overlays the loader asks before the layer files, under the map lock: the update table,
// NaviDBuf, then the patch tables. 0 with *entry (RefCount 1), 213 when none holds the unit,
// 205 when NaviDBuf answers for the cell's parent, 208, 209.
int32_t LoadUnitFromOverlays(MapInstance* instance, int32_t cell, int32_t kind, uint32_t stamp,
                             CellUnitEntry** entry);
// Whether the open update table, when its edition holds, marks the level-2 parent as one whose
// level-1 cells it carries (the parent-marker record).
bool UpdateTableMarksParent(const MapInstance* instance, int32_t parent);
// Whether the open NaviDBuf holds {cell, kind}; *hasData: its unit field is not empty.
bool FindNaviDBufRecord(const MapInstance* instance, int32_t cell, int32_t kind, bool* hasData);
// The newest enabled patch table holding {cell, kind}: 0, 208, 209, or 213 when none does.
int32_t LoadUnitFromPatchTables(MapInstance* instance, int32_t cell, int32_t kind, uint32_t stamp,
                                CellUnitEntry** entry);

// A unit of the update table by its key (unit kind bits): 0, 205, 208 or a lock code.
int32_t LoadTableUnit(int32_t key, CellUnitView* view);
// Opens the unit-package table at path (an extension is ignored) for update: 0, 208, 213.
int32_t OpenNamedUpdateTable(const char* path);
int32_t CloseNamedUpdateTable();
// NaviDBuf in data root 0: open an existing table, or create an empty one. 0, 208 or 213.
int32_t OpenNaviDBuf();
int32_t CreateNaviDBuf();
int32_t CloseNaviDBuf();

// The edition text, and ".N" with the newest patch's number when patches exist; dest holds
// at least 40 bytes. Returns the length, -1 without instance.
int32_t GetMapVersionText(char* dest, int32_t capacity);
// Writes the cache listing and the pool dump to path ("w+tc"); 0, or 205 when it cannot.
int32_t DumpCellUnits(const char* path);
// x0 + (x1 - x0) / 65,535 * x over the cell's rectangle (0xFFFF gives x1), likewise y.
void DecodeCellPointD(int32_t cell, uint16_t x, uint16_t y, double* X, double* Y);

// Evictions nothing in the system calls. 0, 213 when a unit is still referenced.
int32_t EvictCellUnit(int32_t cell, int32_t layer);
int32_t EvictTableUnit(int32_t key);
// Every unreferenced unit back to the pool; the number released.
int32_t ReleaseUnusedUnits();
// Memory the patch tables of both letter groups need, -1 without NAVIMAP.PXD.
int64_t PatchTablesMemory(const char* root, char separator);
