/*
 * Turns the zero-filled block in NavContext.mapDraw into a working map view and carries the
 * screens' settings and hooks into it. MapViewInit connects the map database, fills in defaults,
 * places the tail records, starts the label engine and loads the styles. The setters then write to
 * the same context, and some raise viewChanged when a value differs. Entries that need the context
 * find it through ViewOf and do nothing, or answer with a code, when there is none.
 * RenderRecordSize stands apart: it answers the map database from its arguments alone.
 */
#include "render/view/map_view.h"
#include "render/labels/road_names.h"

#include "core/navcontext.h"
#include "platform/debuglog.h"
#include "platform/le_bytes.h"
#include "mapdb/map_instance.h"
#include "render/render_result.h"

#include <cstring>

namespace {

// The tail of the block, right behind the context record.
struct MapViewTail {
    // MapViewInit lays this struct over the bytes after the context and puts the label pool behind
    // it. Size and addresses both come from sizeof, so a member can grow without other changes.
    MapTileRecord tile;
    TmcOverlay traffic;
    LabelEngine labels;
};

constexpr int16_t DEFAULT_PERSPECTIVE = 60;
constexpr int16_t DEFAULT_TILT = 60;
constexpr int32_t DEFAULT_SCALE = 8000;
constexpr uint16_t DEFAULT_DPI = 90;

MapDrawContext* ViewOf(NavContext* nav) {
    return nav != nullptr ? nav->mapDraw : nullptr;
}

// The map view's answers to the map database's client hooks, in the hook slots' own types.
int32_t RecordSizeHook(int32_t layer, int32_t kind, const uint8_t* record) {
    const uint32_t size = RenderRecordSize(layer, kind, record);
    // The largest size RenderRecordSize gives is (0xFFFF + 6) * 4 = 262164, well inside the range
    // of the cast.
    return size > uint32_t(INT32_MAX) ? 0 : int32_t(size);
}

int32_t TrafficSizeHook(NavContext* nav, int32_t cell, const uint8_t*, int32_t) {
    const uint32_t size = TrafficUnitSize(nav, uint32_t(cell));
    return size > uint32_t(INT32_MAX) ? 0 : int32_t(size);
}

int32_t TrafficFillHook(NavContext* nav, int32_t cell, uint8_t* unit, int32_t capacity,
                        int32_t* size) {
    uint32_t written = 0;
    // A negative capacity becomes 0; cast as it stands, -1 would claim room for 4294967295 bytes.
    const int32_t rc =
        TrafficUnitFill(nav, uint32_t(cell), unit, capacity > 0 ? uint32_t(capacity) : 0, &written);
    if (size != nullptr) *size = int32_t(written);
    return rc;
}

} // namespace

uint32_t MapViewMemorySize() {
    // Must cover everything MapViewInit lays out, or the label pool would run past the end of the
    // block.
    return uint32_t(sizeof(MapDrawContext) + sizeof(MapViewTail) + LABEL_POOL_BYTES);
}

MapDrawContext* CurrentMapView() {
    return ViewOf(GetNavContext());
}

int32_t MapViewInit(NavContext* nav) {
    MapDrawContext* ctx = ViewOf(nav);
    if (ctx == nullptr) return MAP_VIEW_NOT_READY;
    MapInstance* instance = nav->mapInstance;
    // Without a map instance the view still initialises, but with no hooks installed and no
    // optional layers.
    if (instance != nullptr) {
        OpenMapInstance(instance); // nothing when the data set is already open
        instance->renderRecordSize = RecordSizeHook;
        instance->trafficUnitSize = TrafficSizeHook;
        instance->trafficUnitFill = TrafficFillHook;
        RunLog("map view: map data %s, optional layer files %s; record-size and traffic hooks "
               "installed",
               instance->openResult == 0 ? "open" : "empty",
               instance->hasOptionalFiles ? "yes" : "no");
    }
    // Overwritten in any case, so a tilt or perspective set before this call is lost. The scale
    // and the two resolutions below keep a usable value already there.
    ctx->perspective = DEFAULT_PERSPECTIVE;
    ctx->tilt = DEFAULT_TILT;
    MapDrawParams& draw = ctx->drawParams;
    if (draw.defaultScale < 1) draw.defaultScale = DEFAULT_SCALE;
    if (draw.dpiX == 0) draw.dpiX = DEFAULT_DPI;
    draw.birdsEyeScaleLevel = 1;
    if (draw.dpiY == 0) draw.dpiY = DEFAULT_DPI;
    draw.horizonBandCount = 0;
    ctx->variant = 0;
    ctx->hasOptionalLayers = instance != nullptr && instance->hasOptionalFiles != 0 ? 1 : 0;
    ctx->viewChanged = 1;
    InitPenState(ctx);

    // The cast to bytes comes before the addition: added to a context pointer, sizeof *ctx would
    // step over that many whole contexts.
    auto* tail = reinterpret_cast<MapViewTail*>(reinterpret_cast<uint8_t*>(ctx) + sizeof *ctx);
    // InitMapTileRecord and LabelEngineInit are handed only nav, so the context must already point
    // to their records, and the engine to its pool.
    ctx->tileRecord = &tail->tile;
    InitMapTileRecord(nav, 256);
    ctx->trafficOverlay = &tail->traffic;
    ctx->labelEngine = &tail->labels;
    ctx->labelEngine->pool = reinterpret_cast<uint8_t*>(tail) + sizeof *tail;
    LabelEngineInit(nav);
    LabelEngineSetOption(nav, 109, reinterpret_cast<uintptr_t>(&DrawShieldLabel));
    LabelEngineSetOption(nav, 108, reinterpret_cast<uintptr_t>(&MeasureShieldLabel));

    LoadStyleFiles();
    // Pointers, not copies, and taken after LoadStyleFiles so that they are those of the loaded
    // tables.
    draw.scaleBands2d = ctx->styles.scaleBands2d;
    draw.scaleBands3d = ctx->styles.scaleBands3d;
    // Set last, so the mark does not stand while parts of the view are still being built.
    ctx->initialised = 1;
    return 0;
}

// Frees nothing: the block comes from the memory planner, not from MapViewInit.
void MapViewExit() {}

int32_t SetRenderDataPath(const char* path) {
    NavContext* nav = GetNavContext();
    // Without a map instance the path is dropped, not kept for later, and the answer is still 0.
    if (nav != nullptr && nav->mapInstance != nullptr) SetDataPaths(nav->mapInstance, path, 1);
    return 0;
}

void MapViewSetStageHook(PreDrawHookFn preDrawHook, StageHookFn stageHook) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return;
    ctx->preDrawHook = preDrawHook;
    ctx->stageHook = stageHook;
}

int32_t MapViewSetColorScheme(int16_t scheme) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = ViewOf(nav);
    if (ctx == nullptr) return MAP_VIEW_NOT_READY;
    MapViewBeginBusy(nav);
    // Setting the scheme already held leaves viewChanged and the inset cache alone.
    if (ctx->colourScheme != uint8_t(scheme)) {
        ctx->colourScheme = uint8_t(scheme);
        ctx->viewChanged = 1;
        ctx->insetCache = InsetCache{}; // the inset's picture is in the other colours
    }
    MapViewEndBusy(nav);
    return 0;
}

int32_t MapViewSetParams(uint32_t birdsEye, int16_t tilt, int16_t perspective, int16_t topMargin) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = ViewOf(nav);
    if (ctx == nullptr) return MAP_VIEW_NOT_READY;
    MapViewBeginBusy(nav);
    // Kept in 8 bits, so 256 would be stored as 0. This setter does not raise viewChanged.
    ctx->birdsEye = uint8_t(birdsEye);
    ctx->tilt = tilt;
    // Screens without a 3D configuration pass 0; the view would divide by it.
    ctx->perspective = perspective != 0 ? perspective : DEFAULT_PERSPECTIVE;
    ctx->topMargin = topMargin;
    MapViewEndBusy(nav);
    return 0;
}

int32_t MapViewGetParams(uint32_t* birdsEye, uint16_t* tilt, uint16_t* perspective,
                         uint16_t* topMargin) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return MAP_VIEW_NOT_READY;
    if (birdsEye != nullptr) *birdsEye = ctx->birdsEye;
    // The signed values pass through unsigned types: a tilt of -10 comes back as 65526.
    if (tilt != nullptr) *tilt = uint16_t(ctx->tilt);
    if (perspective != nullptr) *perspective = uint16_t(ctx->perspective);
    if (topMargin != nullptr) *topMargin = uint16_t(ctx->topMargin);
    return 0;
}

int32_t MapViewSetOption(const MapViewOption* option) {
    MapDrawContext* ctx = CurrentMapView();
    if (option == nullptr || ctx == nullptr) return MAP_VIEW_NOT_READY;
    MapViewOption& held = ctx->viewOption;
    // Only a real difference raises viewChanged, so a screen can pass the same option before each
    // redraw without marking the view changed.
    if (held.insetMargin != option->insetMargin ||
        held.insetArrowLength != option->insetArrowLength || held.portrait != option->portrait) {
        held = *option;
        ctx->viewChanged = 1;
    }
    return 0;
}

int32_t MapViewGetOption(MapViewOption* option) {
    MapDrawContext* ctx = CurrentMapView();
    if (option == nullptr || ctx == nullptr) return MAP_VIEW_NOT_READY;
    *option = ctx->viewOption;
    return 0;
}

int32_t MapViewRequestAbort() {
    MapDrawContext* ctx = CurrentMapView();
    // Only a mark: the drawing stops when it looks at it, not at this call.
    if (ctx != nullptr) ctx->abort = 1;
    return 0;
}

int32_t MapViewClearAbort() {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx != nullptr) ctx->abort = 0;
    return 0;
}

MapDrawParams* GetMapDrawParams(NavContext* nav) {
    MapDrawContext* ctx = ViewOf(nav);
    // The live parameters, not a copy; a write through this pointer does not raise viewChanged.
    return ctx != nullptr ? &ctx->drawParams : nullptr;
}

MapRenderOptions* GetMapRenderOptions(NavContext* nav) {
    MapDrawContext* ctx = ViewOf(nav);
    return ctx != nullptr ? &ctx->renderOptions : nullptr;
}

int32_t SetSymbolFilterCallback(NavContext* nav, SymbolFilterFn fn) {
    MapDrawContext* ctx = ViewOf(nav);
    // Null is refused here and in the three painter setters below, so these callbacks can be
    // replaced but not removed.
    if (fn == nullptr || ctx == nullptr) return -1;
    ctx->symbolFilter = fn;
    return 0;
}

int32_t SetMapSymbolPainter(NavContext* nav, MapSymbolPainterFn fn) {
    MapDrawContext* ctx = ViewOf(nav);
    if (fn == nullptr || ctx == nullptr) return -1;
    ctx->mapSymbolPainter = fn;
    return 0;
}

int32_t SetDirectionMarkPainterA(NavContext* nav, DirectionMarkPainterFn fn) {
    MapDrawContext* ctx = ViewOf(nav);
    if (fn == nullptr || ctx == nullptr) return -1;
    ctx->directionMarkPainterA = fn;
    return 0;
}

int32_t SetDirectionMarkPainterB(NavContext* nav, DirectionMarkPainterFn fn) {
    MapDrawContext* ctx = ViewOf(nav);
    if (fn == nullptr || ctx == nullptr) return -1;
    ctx->directionMarkPainterB = fn;
    return 0;
}

int32_t Set3dOverlayCallback(NavContext* nav, PostDrawOverlayFn fn) {
    MapDrawContext* ctx = ViewOf(nav);
    if (ctx == nullptr) return -1;
    // Null is stored too and so removes the overlay; the camera point hook works the same way.
    ctx->postDrawOverlay = fn;
    return 0;
}

int32_t SetCameraPointCallback(NavContext* nav, CameraPointHookFn fn) {
    MapDrawContext* ctx = ViewOf(nav);
    if (ctx == nullptr) return -1;
    ctx->cameraPointHook = fn;
    return 0;
}

void SetMapViewVariant(NavContext* nav, uint32_t value) {
    MapDrawContext* ctx = ViewOf(nav);
    if (ctx != nullptr) ctx->variant = uint8_t(value);
}

int32_t MapViewBeginBusy(NavContext* nav) {
    MapDrawContext* ctx = ViewOf(nav);
    if (ctx == nullptr) return 1;
    // The mark does not count: a call that finds it set answers 0 and leaves it at 1. With no view
    // the answer is 1.
    if (ctx->busy != 0) return 0;
    ctx->busy = 1;
    return 1;
}

int32_t MapViewEndBusy(NavContext* nav) {
    MapDrawContext* ctx = ViewOf(nav);
    // The test keeps a call without a matching begin from taking busy below 0.
    if (ctx != nullptr && ctx->busy > 0) --ctx->busy;
    return 1;
}

uint32_t RenderRecordSize(int32_t layer, int32_t kind, const uint8_t* record) {
    if (layer < 0 || layer > 23) return 0;
    switch (layer) {
    case 0:
        if ((kind == 1 || kind == 2) && record != nullptr) {
            // Low half 5 with bits 16-21 clear gives (5 + 3) * 4 = 32 bytes; any of those bits set
            // adds 8, making 40.
            uint32_t head = GetLe32(record);
            return ((head & 0xFFFF) + 3) * 4 + (((head >> 16) & 0x3F) != 0 ? 8 : 0);
        }
        return 0;
    case 1:
        if (kind == 3) return 8;
        if (kind == 4 && record != nullptr) {
            // A negative length is damage, not a record shorter than its own head.
            int16_t length = GetLeI16(record + 8);
            // A length of 20 gives 32 bytes, and 0 gives the 12-byte head alone.
            return length < 0 ? 0 : 12u + uint32_t(length);
        }
        return 0;
    case 2:
        // A fixed size does not read the record, so null is fine here, unlike in the cases that
        // compute it.
        return kind == 5 ? 24 : 0;
    case 3:
        return kind == 11 ? 40 : 0;
    case 8:
        return kind == 12 ? 24 : 0;
    case 21:
        if ((kind == 14 || kind == 15) && record != nullptr)
            return ((GetLe32(record) & 0xFFFF) + 6) * 4;
        // Reached on another kind or a null record; a low half of 10 would have given (10 + 6) * 4
        // = 64 above.
        return 0;
    case 23:
        return kind == 17 ? 28 : 0;
    default:
        return 0;
    }
}
