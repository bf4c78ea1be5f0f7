// DrawMapView and the frame-level rules of the passes.
#include "core/navcontext.h"
#include "gfx/gfx_surface.h"
#include "mapdb/map_instance.h"
#include "render/labels/label_pass.h"
#include "render/labels/placed_names.h"
#include "render/frame/map_frame.h"
#include "render/raster/row_spans.h"
#include "render/render_result.h"
#include "render/view/draw_request.h"
#include "render/view/map_view.h"
#include "render/frame/route_line.h"
#include "core/planned_route.h"

#include <cstdlib>
#include <cstring>

namespace {

// Draws one frame of the map onto a surface and holds the visibility and style-band rules used
// along the way. DrawMapView fills a ViewTransform through PrepareFrameView, attaches the frame's
// buffers to it, then runs the passes from areas up to labels, so later ones paint over earlier
// ones. The passes share that view and the MapDrawContext, whose abort flag is tested between
// passes and whose stage hook is told as steps finish. The lookups further down turn a scale into
// a style band, and a band into the index where its styles start.
constexpr uint32_t POINT_BYTES = uint32_t(FRAME_POINT_CAPACITY) * 2 * sizeof(int32_t);
constexpr uint32_t CELL_LIST_BYTES = uint32_t(FRAME_CELL_CAPACITY) * sizeof(uint32_t);
constexpr uint32_t BACKGROUND_FEATURE = 20001;

// Null when there is no context or no map view. DrawMapView and IsClassInViewList test for that;
// the other callers here dereference the result, so they need a map view in place.
MapDrawContext* Ctx(NavContext* nav) {
    return nav != nullptr ? nav->mapDraw : nullptr;
}

void Stage(MapDrawContext* ctx, int16_t surface, const ViewTransform* view, int32_t stage) {
    if (ctx->stageHook != nullptr) ctx->stageHook(surface, view, stage);
}

// Clears the surface to the style background (blue kept even: the mark bit stays clear).
void PaintBackground(NavContext* nav, const ViewTransform* view, int16_t surface) {
    MapDrawContext* ctx = Ctx(nav);
    const AreaStyle* style = FindAreaStyleByFeature(nav, BACKGROUND_FEATURE, 0);
    if (style != nullptr) {
        const uint32_t colour = GetPaletteColor(style->fillIndex);
        // The palette colour carries red in its low byte, then green, then blue.
        const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xF7;
        GfxFillSurface(r, g, b, surface);
        // Packs the colour as 5-6-5 bits: r 255, g 255, b 247 give 0xF800 | 0x07E0 | 0x1E =
        // 0xFFFE.
        ctx->pen.backgroundColour = ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
        return;
    }
    const uint32_t v = view->colourScheme == 0 ? 255 : 0;
    GfxFillSurface(v, v, v, surface);
    ctx->pen.backgroundColour = 0xFFFF;
}

// Frees both buffers on every way out of DrawMapView, including the early returns after an abort
// or a failed allocation.
struct FrameBuffers {
    uint32_t* cells = nullptr;
    uint8_t* points = nullptr;
    ~FrameBuffers() {
        if (cells != nullptr) MapFree(cells);
        if (points != nullptr) MapFree(points);
    }
};

bool Aborted(const MapDrawContext* ctx) {
    return ctx->abort != 0;
}

} // namespace

// One allocation holds the point area first and the RowSpan entries straight after it. DrawMapView
// finds the entries by adding POINT_BYTES, so the size and that offset must change together.
uint32_t FramePointBufferBytes() {
    return POINT_BYTES + uint32_t(ROW_SPAN_CAPACITY) * sizeof(RowSpan);
}

int32_t DrawMapView(int32_t centreX, int32_t centreY, const ViewRequestRect* rect, int32_t scale,
                    int16_t angle, int16_t drawMode, int16_t surface, int16_t fullFlag) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = Ctx(nav);
    if (ctx == nullptr || rect == nullptr) return MAP_VIEW_NOT_READY;
    ViewTransform view;
    std::memset(&view, 0, sizeof view);
    PrepareFrameView(nav, surface, centreX, centreY, rect, scale, angle, drawMode, fullFlag, &view);
    if (view.mode == VIEW_BIRDS_EYE) BuildPerspectiveTable(nav, &view);
    const MapRenderOptions& options = ctx->renderOptions;
    // With either of these two bits set the surface is not cleared, and the passes draw over what
    // it already holds.
    if ((options.layerFlags & 0xC00) == 0) PaintBackground(nav, &view, surface);

    FrameBuffers buffers;
    buffers.cells = static_cast<uint32_t*>(MapAlloc(CELL_LIST_BYTES));
    buffers.points = static_cast<uint8_t*>(MapAlloc(FramePointBufferBytes()));
    if (buffers.cells == nullptr || buffers.points == nullptr) return DRAW_OUT_OF_MEMORY;
    std::memset(buffers.cells, 0, CELL_LIST_BYTES);
    // Only the point area is zeroed; the RowSpan entries behind it stay as MapAlloc returned them.
    std::memset(buffers.points, 0, POINT_BYTES);
    RowSpanTable spans{};
    spans.capacity = ROW_SPAN_CAPACITY;
    spans.entries = reinterpret_cast<RowSpan*>(buffers.points + POINT_BYTES);
    // Attached after PrepareFrameView has copied the view into lastView or auxView, so those
    // copies do not pick up pointers to memory that is gone when this call returns.
    view.cellList = buffers.cells;
    view.pointBuffer = buffers.points;
    view.rowSpans = &spans;

    ctx->frameDrawn = 1;
    if (ctx->preDrawHook != nullptr) ctx->preDrawHook(surface, &view);

    // The return codes of the passes are not used. A pass that finds no cells therefore does not
    // end the frame; only the abort flag does.
    DrawAreaPass(nav, fullFlag, &view, surface);
    if (Aborted(ctx)) return DRAW_ABORTED;
    Stage(ctx, surface, &view, STAGE_AREAS);
    // Bits 2 and 3 place the classed lines: 0 draws them under the roads, 4 over them, and 8 or 12
    // leaves them out.
    const uint32_t lineOrder = options.layerFlags & 0xC;
    if (lineOrder == 0) {
        DrawClassedLinePass(nav, fullFlag, &view, surface);
        if (Aborted(ctx)) return DRAW_ABORTED;
        Stage(ctx, surface, &view, STAGE_CLASSED_LINES);
    }
    DrawRoadLayer(nav, fullFlag, &view, 2, drawMode, surface);
    if (Aborted(ctx)) return DRAW_ABORTED;
    Stage(ctx, surface, &view, STAGE_ROADS);
    if (lineOrder == 4) {
        DrawClassedLinePass(nav, fullFlag, &view, surface);
        if (Aborted(ctx)) return DRAW_ABORTED;
        Stage(ctx, surface, &view, STAGE_CLASSED_LINES);
    }
    // The route comes after the roads and after either position of the classed lines, so it covers
    // them, and before the labels and points, which stay on top of it.
    if (nav->route != nullptr && nav->route->present != 0)
        DrawRouteLine(nav, &nav->route->sectionList, &view, surface, 10001);
    DrawPointLabelPass(nav, fullFlag, &view, surface);
    if (Aborted(ctx)) return DRAW_ABORTED;
    const uint32_t objectPass = (options.displayFlags >> 24) & 0xF;
    // Mode 4 runs the pass whatever the list holds, mode 3 only when the list has an entry to
    // match.
    if (options.poiListMode == 4 || (options.poiListMode == 3 && nav->poiOrderCount >= 1)) {
        DrawPoiPass(nav, fullFlag, &view, surface);
        if (Aborted(ctx)) return DRAW_ABORTED;
        // STAGE_POINTS is reported at most once per frame: here when the object pass is off, or
        // after the object pass when that runs.
        if (objectPass == 0) Stage(ctx, surface, &view, STAGE_POINTS);
    }
    if (objectPass == 1) {
        DrawObjectPointPass(nav, fullFlag, &view, surface);
        if (Aborted(ctx)) return DRAW_ABORTED;
        Stage(ctx, surface, &view, STAGE_POINTS);
    }
    const int32_t request[4] = {rect->left, rect->top, rect->right, rect->bottom};
    FrameOverlayStepA(&view, request, surface);
    if (Aborted(ctx)) return DRAW_ABORTED;
    FrameOverlayStepB(&view, surface);
    FrameOverlayStepC(&view, surface);
    Stage(ctx, surface, &view, STAGE_FRAME_END);

    if (view.mode != VIEW_BIRDS_EYE && options.roadNamePass != 0) {
        const uint8_t hide = options.hideFlags;
        LabelEngineSetOption(nav, 5, (hide & 1) != 0 ? 0 : 1);
        if ((hide & 4) != 0) {
            LabelEngineSetOption(nav, 3, 0);
            LabelEngineSetOption(nav, 4, 0);
        } else {
            // Two neighbouring 4-bit fields feed options 3 and 4: displayFlags ending in 0x21
            // gives 2 for option 3 and 1 for option 4.
            LabelEngineSetOption(nav, 3, (options.displayFlags >> 4) & 0xF);
            LabelEngineSetOption(nav, 4, options.displayFlags & 0xF);
        }
        LabelEngineSetOption(nav, 2, lineOrder == 8 ? 0 : 1);
        DrawRoadNames(nav, &view, surface);
        Stage(ctx, surface, &view, STAGE_LABELS);
    } else {
        SortPointNames();
    }
    return RENDER_OK;
}

// Builds the transform first because the name handling, the stored copy and the clip all depend on
// view->mode. A full frame passes on the context's bird's-eye setting and tilt; a partial one
// passes zero for both. The full view is kept in lastView and the partial one in auxView, so a
// partial draw does not overwrite the last full view.
int32_t PrepareFrameView(NavContext* nav, int16_t surface, int32_t centreX, int32_t centreY,
                         const ViewRequestRect* rect, int32_t scale, int16_t angle,
                         int16_t drawMode, int16_t fullFlag, ViewTransform* view) {
    MapDrawContext* ctx = Ctx(nav);
    const bool birdsEye = ctx->birdsEye == 1 && ctx->tilt >= 1;
    const int32_t band = FindStyleScaleIndex(nav, scale, birdsEye ? 1 : 0);
    uint16_t mode = 0;
    if (fullFlag != 0)
        BuildViewTransform(centreX, centreY, rect, scale, angle, ctx->birdsEye, ctx->tilt, view,
                           &mode);
    else
        BuildViewTransform(centreX, centreY, rect, scale, angle, 0, 0, view, &mode);
    view->styleScaleIndex = band;
    view->lineStyleStart = FirstLineStyleOfBand(nav, band);
    view->textStyleStart = FirstTextStyleOfBand(nav, band);
    MapRenderOptions& options = ctx->renderOptions;
    if (fullFlag != 0) {
        // The value 0x100 in this two-bit field is a one-time request: the names are dropped and
        // the field is reset, so the next full frame carries names again. Other values of the
        // field stay as they are.
        if ((options.layerFlags & 0x300) == 0x100) {
            ClearPlacedNames();
            options.layerFlags &= ~0x300u;
        } else if ((options.hideFlags & 1) != 0) {
            ClearPlacedNames();
        }
        if (!((options.layerFlags & 1) != 0 && drawMode == 2))
            CarryPlacedNames(centreX, centreY, surface, view, drawMode);
    }
    // Runs after the carry step, so a bird's-eye frame also discards names carried over just
    // above.
    if (view->mode == VIEW_BIRDS_EYE) {
        ClearPlacedNames();
        ClearSymbolPoints();
    }
    // Set before the copy below so that the stored view knows its surface too.
    view->surface = surface;
    if (fullFlag != 0)
        ctx->lastView = *view;
    else
        ctx->auxView = *view;

    // Edges are inclusive, hence the + 1 in the sizes. The starting values describe an empty box:
    // -1 - 0 + 1 is 0 wide and high.
    int16_t box[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(box, surface);
    SetRasterSize(ctx, uint32_t(box[2] - box[0] + 1), uint32_t(box[3] - box[1] + 1));
    const MapDrawParams& params = ctx->drawParams;
    // The clip is the whole screen in bird's-eye view, the whole surface for a full frame, and
    // otherwise just the requested rectangle, where left 10 and right 19 make a width of 10.
    if (view->mode == VIEW_BIRDS_EYE)
        SetRasterClip(ctx, 0, 0, params.screenWidth, params.screenHeight);
    else if (fullFlag != 0)
        SetRasterClip(ctx, 0, 0, box[2] - box[0] + 1, box[3] - box[1] + 1);
    else
        SetRasterClip(ctx, rect->left, rect->top, rect->right - rect->left + 1,
                      rect->bottom - rect->top + 1);
    BeginPenFrame(ctx, view, uint16_t(surface));
    return 0;
}

// Fills pen.rowScale16 with a width factor for each screen row. Exact values are worked out only
// for the top and bottom of the screen rectangle and the rows between are interpolated. While
// scale, tilt and screen size match the stored key, the existing table is kept.
void BuildPerspectiveTable(NavContext* nav, const ViewTransform* view) {
    MapDrawContext* ctx = Ctx(nav);
    PenState& pen = ctx->pen;
    const MapDrawParams& params = ctx->drawParams;
    PerspectiveKey& key = pen.perspectiveKey;
    const int32_t height = params.screenHeight;
    if (key.built != 0 && key.scale == view->scale && key.tilt == view->tilt &&
        key.screenWidth == params.screenWidth && key.screenHeight == params.screenHeight)
        return;
    key.scale = view->scale;
    key.tilt = view->tilt;
    key.screenWidth = params.screenWidth;
    key.screenHeight = params.screenHeight;
    key.built = 1;

    const int64_t top = view->screenRect[1], bottom = view->screenRect[3];
    const int64_t cy = view->perspectiveCentreY, sn = view->tiltSin, cs = view->tiltCos;
    const int64_t f = view->focal, e = view->eyeDistance;
    const int64_t gx = view->groundOriginX;
    // Ground distance seen at screen row r: e times the tangent of the tilt plus the row's own
    // angle, whose tangent is (cy - r) / f. A zero denominator means the ray runs parallel to the
    // ground and yields 0.
    auto depth = [&](int64_t r) -> int64_t {
        const int64_t den = cs * f - sn * (cy - r);
        return den == 0 ? 0 : e * (cs * (cy - r) + sn * f) / den;
    };
    const int64_t dTop = depth(top), dBottom = depth(bottom);
    // The same distance for the centre row, where cy - r is 0 and the formula shrinks to e * sn /
    // cs.
    const int64_t q0 = cs * f == 0 ? 0 : e * sn * f / (cs * f);
    // Half the ground width that covers 32 units on the centre row. With sn 0, cs 1024, f 500 and
    // e 500, half is 16 * 500 / 500 = 16.
    const int64_t half = f == 0 ? 0 : 16 * ((sn * q0 + e * cs) >> 10) / f;
    auto width = [&](int64_t d) -> int64_t {
        // Distance along the viewing axis; it grows with ground distance, so far rows come out
        // narrower. Continuing the example with gx 0, k is 500 and the width is 16 - (-16) = 32.
        const int64_t k = ((e * cs) >> 10) + ((d * sn) >> 10);
        if (k == 0) return 0;
        const int64_t left = f * (-(gx + half)) / k, right = f * (half - gx) / k;
        return right - left;
    };
    const int64_t wTop = width(dTop), wBottom = width(dBottom);
    if (height <= 0) return;
    // Rows are capped at the table size, but the slope still spans the full height. For widths 20
    // and 44 over 480 rows, row 240 gets 20 + (240 * 24 + 240) / 480 = 32.
    const int32_t rows = height < PEN_ROWS ? height : PEN_ROWS;
    for (int32_t r = 0; r < rows; ++r)
        pen.rowScale16[r] =
            uint8_t(wTop + (int64_t(r) * (wBottom - wTop) + (height >> 1)) / height);
}

// Picks the first band whose limit is not below the scale, so limits must ascend. With limits 5000
// and 10000, scale 5000 gives 0 and 5001 gives 1; anything beyond the last limit stays in the last
// band. Without a table the result is -1.
int32_t FindStyleScaleIndex(NavContext* nav, int32_t scale, int32_t birdsEye) {
    const MapDrawParams& params = Ctx(nav)->drawParams;
    const int32_t* bands = birdsEye != 0 ? params.scaleBands3d : params.scaleBands2d;
    const int32_t count = birdsEye != 0 ? params.scaleBandCount3d : params.scaleBandCount2d;
    if (bands == nullptr || count < 1) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (scale <= bands[i]) return i;
    return count - 1;
}

// Styles are tagged with the 2D limit of their band rather than its index, so the index is
// translated first. No match returns 0, which starts searches at the first style.
int32_t FirstLineStyleOfBand(NavContext* nav, int32_t band) {
    MapDrawContext* ctx = Ctx(nav);
    const uint32_t id = uint32_t(ScaleBandLimit2d(nav, band));
    const int32_t n =
        ctx->scaleStyleCount < STYLE_SCALE_CAPACITY ? ctx->scaleStyleCount : STYLE_SCALE_CAPACITY;
    for (int32_t i = 0; i < n; ++i)
        if (ctx->styles.scaleStyles[i].bandId == id) return i;
    return 0;
}

// Works as FirstLineStyleOfBand does, but over the text style links.
int32_t FirstTextStyleOfBand(NavContext* nav, int32_t band) {
    MapDrawContext* ctx = Ctx(nav);
    const uint32_t id = uint32_t(ScaleBandLimit2d(nav, band));
    const int32_t n = ctx->textStyleLinkCount < STYLE_TEXT_LINK_CAPACITY ? ctx->textStyleLinkCount
                                                                         : STYLE_TEXT_LINK_CAPACITY;
    for (int32_t i = 0; i < n; ++i)
        if (ctx->styles.textStyleLinks[i].bandId == id) return i;
    return 0;
}

// The hidden-kind list is checked first and can hide any kind. The hide flags cover only kinds 1,
// 3, 4 and 5, so the kinds 14 and 15 of the optional layers can be hidden only through the list.
int32_t IsFeatureKindShown(NavContext* nav, int32_t kind) {
    MapDrawContext* ctx = Ctx(nav);
    const MapDrawParams& params = ctx->drawParams;
    if (params.hiddenKindList != nullptr)
        for (int32_t i = 0; i < nav->hiddenKindCount; ++i)
            if (params.hiddenKindList[i] == uint32_t(kind)) return 0;
    const uint8_t hide = ctx->renderOptions.hideFlags;
    switch (kind) {
    case 1:
        return (hide & 2) != 0 ? 0 : 1;
    case 3:
        return (hide & 0x10) != 0 ? 0 : 1;
    case 4:
        return (hide & 1) != 0 ? 0 : 1;
    case 5:
        return (hide & 4) != 0 ? 0 : 1;
    default:
        return 1;
    }
}

// The list holds the last two decimal digits of feature ids: an entry of 3 hides 10203 as well as
// 20003.
int32_t IsRoadClassShown(NavContext* nav, uint32_t featureId) {
    const MapDrawParams& params = Ctx(nav)->drawParams;
    if (params.hiddenRoadClassCount == 0 || params.hiddenRoadClasses == nullptr) return 1;
    for (int32_t i = 0; i < params.hiddenRoadClassCount; ++i)
        if (params.hiddenRoadClasses[i] == featureId % 100) return 0;
    return 1;
}

// Non-zero means visible. Bit 15 comes back as a negative int16_t, so callers must compare with
// zero and not test for a positive value.
int16_t IsVisibleAtScale(uint16_t mask, int32_t scale, uint32_t featureId) {
    auto bit = [mask](int32_t b) { return int16_t(mask & (1u << b)); };
    if (GetScaleLevelMode() == 0) {
        static const int32_t kLimits[14] = {2501,    5001,     10001,    20001,   50001,
                                            100001,  200001,   500001,   1000001, 2000001,
                                            5000001, 10000001, 20000001, 50000001};
        // Limits are one above round scales and bits start at 1: scale 10000 is below 10001, the
        // third limit, and tests bit 3.
        for (int32_t i = 0; i < 14; ++i)
            if (scale < kLimits[i]) return bit(i + 1);
        return bit(15);
    }
    struct Fixed {
        uint32_t id;
        int32_t low; // exclusive
        int32_t high;
    };
    // These ids ignore the mask and follow their own range, with the upper end included: id 82
    // shows from 1001 to 19109.
    static const Fixed kFixed[] = {
        {70, 9783939, 78271516},  {71, 9783939, 39135758},  {72, 9783939, 19567879},
        {90, 9783939, 626172135}, {91, 9783939, 313086067}, {92, 9783939, 156543033},
        {81, 1000, 38218},        {82, 1000, 19109},        {83, 1000, 9554},
        {84, 1000, 4777},         {85, 1000, 2388},         {86, 1000, 1194},
        {87, INT32_MIN, 592},     {88, INT32_MIN, 592},     {89, INT32_MIN, 592},
    };
    for (const Fixed& f : kFixed)
        if (f.id == featureId) return scale > f.low && scale <= f.high ? 1 : 0;
    if (scale < 1) return -1;
    static const int32_t kBands[15] = {1195,    2389,    4778,    9555,    19110,
                                       38219,   76438,   152875,  305749,  611497,
                                       1222993, 2445985, 4891970, 9783940, 19567880};
    // Here bits start at 0, unlike the other mode: scale 2000 is below 2389 and tests bit 1.
    // Beyond the last band, bit 15 serves up to 39135758 and larger scales show nothing.
    for (int32_t i = 0; i < 15; ++i)
        if (scale < kBands[i]) return bit(i);
    if (scale <= 39135758) return bit(15);
    return 0;
}

// Uses a separate set of limits with bits from 0: scale 200 tests bit 0 and 201 tests bit 1. From
// 500001 up nothing is visible.
int16_t IsVisibleAtScaleExt(uint16_t mask, int32_t scale) {
    if (scale < 0) return 0;
    static const int32_t kLimits[16] = {201,    501,    1001,   2001,  5001,  10001,
                                        20001,  30001,  40001,  50001, 80001, 100001,
                                        150001, 200001, 300001, 500001};
    for (int32_t i = 0; i < 16; ++i)
        if (scale < kLimits[i]) return int16_t(mask & (1u << i));
    return 0;
}

// Modes 1 and 4 accept every class and mode 2 none; the remaining modes look the class up in the
// display list.
int32_t IsClassInViewList(uint32_t classId) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = Ctx(nav);
    if (ctx == nullptr) return 0;
    switch (ctx->renderOptions.poiListMode) {
    case 1:
    case 4:
        return 1;
    case 2:
        return 0;
    default:
        break;
    }
    const uint32_t* list = ctx->drawParams.poiDisplayList;
    int32_t lo = 0, hi = nav->poiOrderCount - 1;
    if (list == nullptr || hi < 0) return 0;
    // A binary search, so the list must be sorted in ascending unsigned order or present classes
    // can be missed.
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        if (list[mid] == classId) return 1;
        if (list[mid] < classId)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

// Scale is inversely proportional to the world size and the fraction is cut off: 1000000 pixels
// give 160300. Zero is answered first to avoid the division.
int32_t MercatorScaleOfWorldSize(int32_t worldPixels) {
    if (worldPixels == 0) return 0;
    return int32_t(160300066742.31396 / double(worldPixels));
}

namespace {

int ComparePointNames(const void* a, const void* b) {
    const PlacedName* p = static_cast<const PlacedName*>(a);
    const PlacedName* q = static_cast<const PlacedName*>(b);
    return ComparePoiCategories(int32_t(p->classCode), int32_t(q->classCode));
}

} // namespace

// Moves whole PlacedName records within the array, so an index taken before the call may refer to
// another name afterwards. Names that compare equal end up in no guaranteed order, as qsort is not
// stable.
void SortPointNames() {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return;
    int32_t n = ctx->pointNameCount;
    if (n > PLACED_NAME_CAPACITY) n = PLACED_NAME_CAPACITY;
    if (n > 1) std::qsort(ctx->pointNames, size_t(n), sizeof(PlacedName), ComparePointNames);
}
