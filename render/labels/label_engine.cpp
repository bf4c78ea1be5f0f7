#include "render/labels/label_engine.h"

#include "core/navcontext.h"
#include "render/render_result.h"
#include "render/view/map_view.h"

#include <cstring>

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
    std::memset(record, 0, sizeof *record);
    SetMapTileSize(record, tileSize);
    record->parameters[0] = 0xFF0000;
}

LabelEngine* GetLabelEngine(NavContext* nav) {
    return nav != nullptr && nav->mapDraw != nullptr ? nav->mapDraw->labelEngine : nullptr;
}

int32_t LabelEngineInit(NavContext* nav) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr) return LABEL_MISSING_ARGUMENT;
    engine->ready = 0;
    // The label pool is not built yet: no pool is made, so the engine does not start.
    return LABEL_NO_MEMORY;
}

int32_t LabelEngineSetOption(NavContext* nav, int32_t id, uintptr_t value) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr) return -1;
    if (id == 1) {
        engine->labelFileScale = int32_t(value);
    } else if (id >= 2 && id <= 5) {
        return -1; // the switches rebuild the pool, which does not exist yet
    } else if (id == 100) {
        engine->classRankHook = reinterpret_cast<LabelCallback>(value);
    } else if (id >= 101 && id <= 109) {
        engine->callbacks[id - 101] = reinterpret_cast<LabelCallback>(value);
    }
    return 0;
}
