// The map view: the one map drawing engine's state (MapDrawContext, one zero-filled block that
// the memory planner allocates with MapViewMemorySize and keeps in NavContext.mapDraw), the
// display options and drawing parameters it shares with the screens (MapRenderOptions,
// MapDrawParams; the engine parameters point into the block), the hook slots through which
// other subsystems join the drawing, its initialisation and the small setter and getter
// interface the screens call before each redraw. Main thread only; the busy mark is a flag,
// not a lock. The block's tail holds the tile record, the traffic overlay, the label engine
// record and the label pool, in that order.
#pragma once

#include "render/labels/label_engine.h"
#include "render/labels/placed_name.h"
#include "render/overlay/tmc_overlay.h"
#include "render/raster/pen_state.h"
#include "render/view/style_tables.h"
#include "render/view/view_transform.h"

#include <cstddef>
#include <cstdint>

struct NavContext;
struct MapOverlayView;

struct MapViewOption {
    uint16_t insetMargin;      // pixels; the map screen passes 20
    uint16_t insetArrowLength; // pixels; 24
    uint32_t portrait;         // 1 when the screen is at most as wide as high
};
static_assert(sizeof(MapViewOption) == 8);

// displayFlags: bits 0-3 drawMode (1: road names), 4-7 shields, 8-11 route from the car,
// 16-19 route direction marks, 20-23 inset direction marks, 24-27 object pass, 28-31 POI order
// mode (1: no built-in order). layerFlags: bit 0 wrapLongitude, bit 1 webMercator, 2-3 classed
// line order, 4-5 symbol size mode, 8-9 empty placed names next frame, 10-11 no background,
// 14-15 draw feature 22 areas, 16-19 pen line style, 20 scanline pen in 2D, 21 scanline pen in
// bird's-eye, 24-27 route line style. detailFlags: bit 0 names wholly inside, bit 1 level-1
// cells, bits 2-16 and 17-31 the two direction-mark spacings.
struct MapRenderOptions {
    uint32_t displayFlags;
    uint32_t layerFlags;
    uint32_t detailFlags;
    uint8_t poiListMode;
    uint8_t drawPoiNames;
    uint8_t hideFlags;
    uint8_t reserved15;
    uint8_t textShrinkBand1; // pixels off names and symbols in horizon band 1
    uint8_t textShrinkBand0;
    uint8_t roadNamePass;
    uint8_t reserved19;
};
static_assert(offsetof(MapRenderOptions, poiListMode) == 12);
static_assert(offsetof(MapRenderOptions, textShrinkBand1) == 16);
static_assert(offsetof(MapRenderOptions, textShrinkBand0) == 17);

constexpr uint32_t LAYER_WRAP_LONGITUDE = 1u << 0;
constexpr uint32_t LAYER_WEB_MERCATOR = 1u << 1;
constexpr uint32_t LAYER_SCANLINE_BIRDS_EYE = 1u << 21;

using ResourceSymbolPainterFn = int32_t (*)(const int32_t* points, int32_t count,
                                            uint32_t lineColour, uint32_t fillColour, int32_t width,
                                            uint32_t featureId, uint32_t pictureIndex,
                                            int16_t surface);

struct ProtectedColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
constexpr int32_t PROTECTED_COLOUR_CAPACITY = 8;

struct HorizonBand {
    uint16_t rowsBelowHorizon;
    uint16_t minClass;
};

// The resolution the program draws its map screens at: what one pixel of the map measures.
constexpr uint16_t MAP_SCREEN_DPI = 180;

struct MapDrawParams {
    uint16_t screenWidth;
    uint16_t screenHeight;
    uint16_t dpiY; // pixels per inch
    uint16_t dpiX;
    int16_t mapSurface;
    uint16_t mapSurfaceWidth;
    uint16_t mapSurfaceHeight;
    int16_t displaySurface;
    uint16_t anchorSurface;
    uint16_t mapScreenWords[2]; // the map screens'; cleared by the settings defaults
    int32_t defaultScale;
    int16_t scaleBandCount2d;
    int16_t scaleBandCount3d;
    int32_t* scaleBands2d;
    int32_t* scaleBands3d;
    uint32_t* hiddenKindList;  // count: NavContext.hiddenKindCount
    uint32_t* poiPriorityList; // count: NavContext.poiPriorityCount
    uint32_t* poiDisplayList;  // count: NavContext.poiOrderCount
    ResourceSymbolPainterFn resourceSymbolPainter;
    uint16_t hiddenRoadClassCount;
    uint32_t* hiddenRoadClasses;
    uint16_t protectedColourCount;
    ProtectedColour protectedColours[PROTECTED_COLOUR_CAPACITY];
    uint16_t birdsEyeScaleLevel;
    uint16_t horizonBandCount; // 0..2; a single band is in entry 1
    HorizonBand horizonBands[2];
    uint8_t* labelWorkBuffer; // 64 bytes the start-up hands over; the renderer does not read it
};

using PreDrawHookFn = void (*)(int16_t surface, const ViewTransform* view);
using StageHookFn = void (*)(int16_t surface, const ViewTransform* view, int32_t stage);
using SymbolFilterFn = int32_t (*)(const char16_t* name, int32_t classCode, int32_t sx, int32_t sy,
                                   int32_t unused);
using DirectionMarkPainterFn = int32_t (*)(int32_t x, int32_t y, int32_t size, int32_t size2,
                                           int32_t dirX, int32_t dirY, int16_t surface);
using PostDrawOverlayFn = int32_t (*)(NavContext* nav, MapOverlayView* view);
using CameraPointHookFn = void (*)(const ViewTransform* view, int32_t sx, int32_t sy,
                                   int32_t objectCode, int32_t unused, int16_t surface);
// The map screens' drawing of the symbol of a POI or named point of class `code` at (x, y), in
// size class 0..2; non-zero when it drew one.
using MapSymbolPainterFn = int32_t (*)(int32_t x, int32_t y, uint32_t code, int32_t sizeClass,
                                       int32_t symbolId, int16_t surface);

struct InsetCache {
    uint32_t mapForm;
    uint32_t sketch;
    int16_t mapFormShort;
    int16_t sketchShort;
};

struct MapPreviewWindow {
    int32_t areaWidth;
    int32_t areaHeight;
    int32_t windowWidth;
    int32_t windowHeight;
    int32_t centreX;
    int32_t centreY;
    int32_t rect[4];
    int32_t active; // 1 active, 0 inactive, -1 invalid
};

// Reserved for the inset view's route points, indices and name characters.
constexpr uint32_t INSET_ROUTE_STATE_BYTES = 8192;

struct MapDrawContext {
    uint32_t converterReady; // bit 0: the host's coordinate converter is initialised
    uint8_t abort;
    uint8_t initialised;
    uint8_t viewChanged;
    uint8_t colourScheme; // 0 day, 1 night
    uint8_t birdsEye;
    uint8_t hasOptionalLayers;
    uint8_t variant;
    int16_t classLinkCount;
    int16_t symbolStyleCount;
    int16_t scaleStyleCount;
    int16_t areaStyleLinkCount;
    int16_t textStyleLinkCount;
    int16_t shieldGlyphBlockCount;
    int16_t shieldBoxCount;
    int16_t topMargin;
    int16_t perspective; // degrees
    int16_t tilt;        // degrees
    uint16_t frameDrawn;
    int16_t pointNameCount;
    int16_t roadNameCount;
    int16_t shieldNameCount;
    int16_t symbolPointCount;
    ViewTransform lastView;
    ViewTransform auxView;
    PlacedName pointNames[PLACED_NAME_CAPACITY];
    PlacedName roadNames[PLACED_NAME_CAPACITY];
    PlacedName shieldNames[PLACED_NAME_CAPACITY];
    SymbolPoint symbolPoints[PLACED_NAME_CAPACITY];
    LineStyle presetLineStyle;
    AreaStyle presetAreaStyle;
    MapViewOption viewOption;
    StyleTables styles;
    uint32_t drawCount;
    PenState pen;
    PreDrawHookFn preDrawHook;
    StageHookFn stageHook;
    int32_t busy;
    InsetCache insetCache;
    MapPreviewWindow previewWindow;
    uint8_t* areaScratch;
    SymbolFilterFn symbolFilter;
    DirectionMarkPainterFn directionMarkPainterA;
    DirectionMarkPainterFn directionMarkPainterB;
    PostDrawOverlayFn postDrawOverlay;
    CameraPointHookFn cameraPointHook;
    MapRenderOptions renderOptions;
    MapDrawParams drawParams;
    uint8_t insetRouteState[INSET_ROUTE_STATE_BYTES];
    MapTileRecord* tileRecord;
    TmcOverlay* trafficOverlay;
    LabelEngine* labelEngine;
    MapSymbolPainterFn mapSymbolPainter; // none: the symbol passes draw no symbol
};

// The context, then its tail: tile record, traffic overlay, label engine, label pool.
uint32_t MapViewMemorySize();
int32_t MapViewInit(NavContext* nav);
void MapViewExit();
// Adds a data root to the map database's set (root 1). Always 0.
int32_t SetRenderDataPath(const char* path);

// The map view of the one NavContext; null before the memory planner has run.
MapDrawContext* CurrentMapView();

void MapViewSetStageHook(PreDrawHookFn preDrawHook, StageHookFn stageHook);
int32_t MapViewSetColorScheme(int16_t scheme);
int32_t MapViewSetParams(uint32_t birdsEye, int16_t tilt, int16_t perspective, int16_t topMargin);
int32_t MapViewGetParams(uint32_t* birdsEye, uint16_t* tilt, uint16_t* perspective,
                         uint16_t* topMargin);
int32_t MapViewSetOption(const MapViewOption* option);
int32_t MapViewGetOption(MapViewOption* option);
int32_t MapViewRequestAbort();
int32_t MapViewClearAbort();
MapDrawParams* GetMapDrawParams(NavContext* nav);
MapRenderOptions* GetMapRenderOptions(NavContext* nav);
int32_t SetSymbolFilterCallback(NavContext* nav, SymbolFilterFn fn);
int32_t SetDirectionMarkPainterA(NavContext* nav, DirectionMarkPainterFn fn);
int32_t SetDirectionMarkPainterB(NavContext* nav, DirectionMarkPainterFn fn);
int32_t Set3dOverlayCallback(NavContext* nav, PostDrawOverlayFn fn);
int32_t SetCameraPointCallback(NavContext* nav, CameraPointHookFn fn);
int32_t SetMapSymbolPainter(NavContext* nav, MapSymbolPainterFn fn);
void SetMapViewVariant(NavContext* nav, uint32_t value);
int32_t MapViewBeginBusy(NavContext* nav);
int32_t MapViewEndBusy(NavContext* nav);

// The map database's question for the size of a renderer record; 0: not a renderer record.
uint32_t RenderRecordSize(int32_t layer, int32_t kind, const uint8_t* record);
