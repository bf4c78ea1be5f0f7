/*
 * Sets up the label engine and supplies its default rules. LabelEngineInit carves the cache pool
 * out of the memory the record already points to and installs the default callbacks through
 * LabelEngineSetOption, so other code reaches them by option id. Changing a name or shield switch
 * rebuilds the pool. AllocLabelWork and FreeLabelWork manage the single block in which layouts are
 * built. The default callbacks answer from class code, scale or text length alone, except
 * LabelSymbolSize, which reads the global context.
 */
#include "render/labels/label_engine.h"

#include "core/navcontext.h"
#include "render/render_result.h"
#include "render/view/map_view.h"
#include "render/labels/label_cache.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_text.h"
#include "mapdb/map_instance.h"

#include <cstring>

// The zoom-0 resolution is the whole equator, twice halfWorldWidth, spread over one tile: 256
// pixels give about 156,543.03 metres per pixel. A size of zero or less returns before the
// division and leaves the record as it was.
void SetMapTileSize(MapTileRecord* record, int32_t tileSize) {
    if (record == nullptr || tileSize <= 0) return;
    record->halfWorldWidth = 20037508.342789244; // pi x 6,378,137
    record->resolutionZoom0 = 40075016.68557849 / tileSize;
    record->tileSize = tileSize;
    record->pixelsPerMetre = 4000;
}

void InitMapTileRecord(NavContext* nav, int32_t tileSize) {
    if (nav == nullptr || nav->mapDraw == nullptr || nav->mapDraw->tileRecord == nullptr) return;
    MapTileRecord* record = nav->mapDraw->tileRecord;
    // Clearing has to come before SetMapTileSize, or it would wipe the values just set. If the
    // tile size is refused, the record stays zero except for parameters[0].
    std::memset(record, 0, sizeof *record);
    SetMapTileSize(record, tileSize);
    record->parameters[0] = 0xFF0000;
}

LabelEngine* GetLabelEngine(NavContext* nav) {
    return nav != nullptr && nav->mapDraw != nullptr ? nav->mapDraw->labelEngine : nullptr;
}

namespace {

LabelPool* Pool(LabelEngine* engine) {
    return static_cast<LabelPool*>(engine->pool);
}

} // namespace

int32_t LabelEngineInit(NavContext* nav) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr) return LABEL_MISSING_ARGUMENT;
    // Stays 0 on each early return below, so LabelEngineExit will not touch a pool that was never
    // carved.
    engine->ready = 0;
    if (engine->pool == nullptr) return LABEL_NO_MEMORY;
    engine->pool = LabelPoolCreate(engine->pool, LABEL_POOL_BYTES);
    if (engine->pool == nullptr) return -1;
    engine->hasLabelFiles = HasOptionalLayerFiles() != 0 ? 1 : 0;
    // Without label files the limit is the largest int32_t value instead of 0.
    engine->labelFileScale = engine->hasLabelFiles != 0 ? 0 : 0x7FFFFFFF;
    // Turns on the four switches directly. Going through LabelEngineSetOption would rebuild the
    // fresh pool for each switch that changed.
    engine->optionFlags |= 15;
    // Callbacks pass through the option call as integers and are stored as one common type; the
    // caller must cast each back to its own signature. The two font options and the class-rank
    // hook get no default here and keep what the record held.
    LabelEngineSetOption(nav, LABEL_OPTION_DRAW_BOX, reinterpret_cast<uintptr_t>(&DrawLabelBox));
    LabelEngineSetOption(nav, LABEL_OPTION_PLACEMENT_MODE,
                         reinterpret_cast<uintptr_t>(&LabelPlacementMode));
    LabelEngineSetOption(nav, LABEL_OPTION_COPY_NAME, reinterpret_cast<uintptr_t>(&LabelCopyName));
    LabelEngineSetOption(nav, LABEL_OPTION_SYMBOL_SIZE,
                         reinterpret_cast<uintptr_t>(&LabelSymbolSize));
    LabelEngineSetOption(nav, LABEL_OPTION_ANCHOR_RULE,
                         reinterpret_cast<uintptr_t>(&LabelAnchorRule));
    LabelEngineSetOption(nav, LABEL_OPTION_IS_ROAD_CLASS,
                         reinterpret_cast<uintptr_t>(&IsRoadClassLabel));
    LabelEngineSetOption(nav, LABEL_OPTION_MEASURE_BOX,
                         reinterpret_cast<uintptr_t>(&MeasureLabelBox));
    engine->ready = 1;
    return 0;
}

int32_t LabelEngineSetOption(NavContext* nav, int32_t id, uintptr_t value) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr) return -1;
    if (id == LABEL_OPTION_FILE_SCALE) {
        engine->labelFileScale = int32_t(value);
    } else if (id >= LABEL_OPTION_LAYER0_NAMES && id <= LABEL_OPTION_POINT_NAMES) {
        // Ids 2 to 5 map to bits 0 to 3: the point-name switch, id 5, is 1 << 3 = 8.
        const uint32_t bit = 1u << (id - LABEL_OPTION_LAYER0_NAMES);
        const uintptr_t before = (engine->optionFlags & bit) != 0 ? 1 : 0;
        engine->optionFlags =
            (value & 1) != 0 ? engine->optionFlags | bit : engine->optionFlags & ~bit;
        // Cached layouts do not record the switches: a change empties the cache.
        if (value != before) {
            if (engine->pool == nullptr) return -1;
            // The size is read from the existing pool's header, so a changed switch needs a pool
            // that has been carved already. The pool may be null after a failed rebuild, hence the
            // check that follows.
            LabelPool* pool = Pool(engine);
            engine->pool = LabelPoolCreate(pool, pool->totalBytes);
            if (engine->pool == nullptr) return -1;
        }
    } else if (id == LABEL_OPTION_CLASS_RANK) {
        engine->classRankHook = reinterpret_cast<LabelCallback>(value);
    } else if (id >= LABEL_OPTION_COPY_NAME && id <= LABEL_OPTION_DRAW_BOX) {
        // Id 101 fills slot 0 and id 109 slot 8. An id that matches no branch is ignored and still
        // returns 0.
        engine->callbacks[id - LABEL_OPTION_COPY_NAME] = reinterpret_cast<LabelCallback>(value);
    }
    return 0;
}

// The file scale goes through uint32_t so that a negative value is not sign-extended in a 64-bit
// result. Callback ids read as 0, so an installed callback cannot be fetched back here.
int32_t LabelEngineGetOption(NavContext* nav, int32_t id, uintptr_t* value) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr || value == nullptr) return -1;
    if (id == LABEL_OPTION_FILE_SCALE)
        *value = uintptr_t(uint32_t(engine->labelFileScale));
    else if (id >= LABEL_OPTION_LAYER0_NAMES && id <= LABEL_OPTION_POINT_NAMES)
        *value = (engine->optionFlags >> (id - LABEL_OPTION_LAYER0_NAMES)) & 1;
    else
        *value = 0;
    return 0;
}

void LabelEngineExit(NavContext* nav) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr || engine->ready == 0) return;
    LabelPoolClearCreated(Pool(engine));
    // With the pointer gone, LabelEngineInit returns LABEL_NO_MEMORY until someone assigns pool
    // memory again.
    engine->pool = nullptr;
    engine->ready = 0;
}

// If the block exists, only the cell id changes: counters and contents stay as they are. The
// counters are reset just when a new block is allocated.
int32_t AllocLabelWork(LabelEngine* engine, uint32_t cellId) {
    if (engine == nullptr) return LABEL_MISSING_ARGUMENT;
    if (engine->candidates == nullptr) {
        auto* block = static_cast<uint8_t*>(MapAlloc(LABEL_WORK_BYTES));
        if (block == nullptr) return LABEL_NO_MEMORY;
        engine->candidates = block;
        // The offsets are 168,000 for labels, 218,000 for points, 362,000 for rectangles and
        // 474,000 for text. They repeat the terms of LABEL_WORK_BYTES and must change together
        // with it. The last 28,000 bytes, behind the text, get no pointer here.
        engine->labels = block + 3500 * 48;
        engine->points = block + 3500 * 48 + 2500 * 20;
        engine->rects = block + 3500 * 48 + 2500 * 20 + 12000 * 12;
        engine->text =
            reinterpret_cast<char16_t*>(block + 3500 * 48 + 2500 * 20 + 12000 * 12 + 14000 * 8);
        engine->candidateCount = engine->labelCount = engine->pointCount = 0;
        engine->rectCount = engine->textUsed = 0;
    }
    engine->cellId = cellId;
    return 0;
}

void FreeLabelWork(LabelEngine* engine) {
    if (engine == nullptr || engine->candidates == nullptr) return;
    // One free releases all five arrays, since the others point into the candidates' block.
    // Nulling candidates is what makes the next AllocLabelWork allocate again.
    MapFree(engine->candidates);
    engine->candidates = engine->labels = engine->points = engine->rects = nullptr;
    engine->text = nullptr;
}

void LabelCopyName(int32_t kind, int32_t classCode, const char16_t* source, char16_t* destination,
                   int32_t capacity) {
    if (kind != 1 && kind != 2 && kind != 4) return;
    if (destination == nullptr || capacity < 1) return;
    // For kind 2 with a class ending in 66 the name stops at the first '<': "G4<E2" is copied as
    // "G4".
    const bool stopAtBracket = kind == 2 && classCode % 100 == 66;
    int32_t n = 0;
    for (; source != nullptr && n < capacity - 1 && source[n] != 0; ++n) {
        if (stopAtBracket && source[n] == u'<') break;
        destination[n] = source[n];
    }
    // Always terminated within capacity: a capacity of 8 keeps at most 7 characters, and a null
    // source gives an empty string.
    destination[n] = 0;
}

// The scale limits are exclusive: class 1926 gives 5 at 38217 and 0 at 38218. Classes not listed
// give 15.
int32_t LabelAnchorRule(int32_t scale, int32_t classCode) {
    switch (classCode) {
    case 1908:
        return 5;
    case 1920:
    case 1927:
    case 2407:
        return 0;
    case 1926:
        return scale < 38218 ? 5 : 0;
    case 2210:
    case 2220:
    case 2230:
        return scale < 1222993 ? 5 : 15;
    case 2240:
    case 2250:
    case 2260:
    case 2270:
    case 2280:
        return 5;
    default:
        return 15;
    }
}

// 2280 is not in this list, although LabelAnchorRule handles it together with 2240 to 2270.
int32_t IsRoadClassLabel(int32_t, int32_t classCode) {
    switch (classCode) {
    case 2210:
    case 2220:
    case 2230:
    case 2240:
    case 2250:
    case 2260:
    case 2270:
        return 1;
    default:
        return 0;
    }
}

int32_t LabelSymbolSize(int32_t, int32_t classCode, int32_t* width, int32_t* height) {
    NavContext* nav = GetNavContext();
    const MapDrawContext* ctx = nav != nullptr ? nav->mapDraw : nullptr;
    const uint32_t mode = ctx != nullptr ? (ctx->renderOptions.layerFlags >> 4) & 3 : 0;
    // Modes 1 and 2 pick the first two sizes; 0 and 3 both pick the third. Layer flags of 0x20
    // give mode 2, index 1, and 20 pixels when the class has no style.
    const int32_t k = mode == 1 ? 0 : mode == 2 ? 1 : 2;
    static const int32_t kDefault[3] = {16, 20, 24};
    const SymbolStyle* style = FindSymbolStyle(nav, uint32_t(classCode));
    const int32_t size = style != nullptr ? style->size[k] : kDefault[k];
    if (width != nullptr) *width = size;
    if (height != nullptr) *height = size;
    return size;
}

// Only the last two digits of the class count, so 166 is treated as 66. Limits are inclusive and
// tested from the smallest up: a class ending in 64 gives 6 at 76437, 4 at 76438 and 0 above
// 611496.
int32_t LabelPlacementMode(int32_t scale, int32_t classCode) {
    switch (classCode % 100) {
    case 49:
        return scale <= 152874 ? 1 : 0;
    case 59:
        return scale <= 76437 ? 2 : 0;
    case 60:
        return scale <= 305748 ? 2 : 0;
    case 64:
        return scale <= 76437 ? 6 : scale <= 611496 ? 4 : 0;
    case 65:
        return scale <= 76437 ? 6 : scale <= 2445984 ? 4 : 0;
    case 66:
        return scale <= 611496 ? 6 : scale <= 4891969 ? 4 : 0;
    default:
        return scale <= 19109 ? 2 : 0;
    }
}

// Seven pixels a character plus a margin of three on either side: three characters give 27 by 15.
// The text itself is not read.
int32_t MeasureLabelBox(int32_t, int32_t, const char16_t*, int32_t length, int32_t* width,
                        int32_t* height) {
    if (width != nullptr) *width = 7 * length + 6;
    if (height != nullptr) *height = 15;
    return 0;
}

int32_t DrawLabelBox(int32_t scale, int32_t classCode, const char16_t* text, int32_t length,
                     int32_t x, int32_t y, int16_t surface) {
    int32_t w = 0, h = 0;
    // Calls the default measure directly, not the one installed as option 108. Replacing that
    // callback alone would make DrawShields test and report a different box from the one painted
    // here.
    MeasureLabelBox(scale, classCode, text, length, &w, &h);
    // Centred on (x, y): a width of 27 at x = 100 spans 87 to 114.
    const int32_t left = x - w / 2, top = y - h / 2;
    const uint32_t colour = classCode % 100 == 66 ? 0x229922 : 0x2222FF;
    GfxFillRect(left, top, left + w, top + h, 0, colour, colour, surface);
    if (text != nullptr) GfxDrawText(left + 3, top + 1, text, 0xFFFFFF, uint32_t(-1), 2, surface);
    return 0;
}
