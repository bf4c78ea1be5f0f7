// MapViewDraw: reuse or redraw, copy, overlays.
#include "render/view/draw_request.h"

#include "core/navcontext.h"
#include "gfx/gfx_surface.h"
#include "render/labels/road_names.h"
#include "render/frame/map_frame.h"
#include "render/render_result.h"
#include "render/labels/name_obstacles.h"
#include "render/view/map_view.h"
#include "render/view/render_slots.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The hook is optional and gets a null view here; only the labels stage, raised in
// LabelsAndUserPointsStep, passes one. A hook must therefore check the view before it reads it.
void RequestStage(MapDrawContext* ctx, int16_t surface, int32_t stage) {
    if (ctx->stageHook != nullptr) ctx->stageHook(surface, nullptr, stage);
}

// Edges are inclusive. The defaults describe an empty box: right - left + 1 gives 0.
struct SurfaceBox {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
};

SurfaceBox BoxOf(int16_t surface) {
    // Preset to the empty box, so a query that writes nothing yields no pixels rather than
    // garbage.
    int16_t r[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(r, surface);
    return SurfaceBox{r[0], r[1], r[2], r[3]};
}

// The anchor is narrowed to 16 bits, so it must fit that range.
ViewRequestRect RequestOf(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t anchorX,
                          int32_t anchorY) {
    ViewRequestRect r{};
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    r.anchorX = int16_t(anchorX);
    r.anchorY = int16_t(anchorY);
    return r;
}

int16_t NormalisedAngle(int16_t angle) {
    // The remainder keeps the sign of the angle, hence the correction: -90 becomes 270, 720
    // becomes 0. NoteViewChange compares angles for equality, so two spellings of one direction
    // must end up the same.
    int32_t a = angle % 360;
    if (a < 0) a += 360;
    return int16_t(a);
}

// Step 6 of a request: does the held frame still show this scale, angle and look?
void NoteViewChange(MapDrawContext* ctx, int32_t scale, int16_t angle, int16_t force) {
    // The flag is only raised here, never lowered. MapViewDraw clears it once the frame has been
    // copied.
    if (force != 0) {
        ctx->viewChanged = 1;
        return;
    }
    // A change still pending from an earlier request stands, even if this request matches the held
    // view again.
    if (ctx->viewChanged == 1) return;
    if (IsViewUnchanged(&ctx->lastView, scale, angle, ctx->birdsEye, ctx->colourScheme, ctx->tilt,
                        ctx->perspective) == 0)
        ctx->viewChanged = 1;
}

// Runs after the copy, because the steps paint on the display surface and the copy would cover
// them. The order is the stacking order: layers, arrows, names and user points, then the hook's
// own drawing. The overlay view is built only when a hook is set, and it lives on the stack, so
// the hook must not keep its address.
void OverlaySteps(MapDrawContext* ctx, int32_t centreX, int32_t centreY,
                  const ViewRequestRect* request, int32_t scale, int16_t angle) {
    const int16_t surface = ctx->drawParams.displaySurface;
    OverlayLayersStep(centreX, centreY, request, scale, angle, surface);
    ManeuverArrowsStep(centreX, centreY, request, scale, angle, surface, 1);
    LabelsAndUserPointsStep(centreX, centreY, request, scale, angle, surface);
    MapOverlayView overlay;
    if (ctx->postDrawOverlay != nullptr &&
        BuildOverlayView(ctx, centreX, centreY, &ctx->lastView, request, &overlay) == 0)
        ctx->postDrawOverlay(GetNavContext(), &overlay);
}

// The painters' view and the offset that turns map-surface pixels into display pixels.
void PainterView(const ViewTransform& from, int32_t centreX, int32_t centreY,
                 const ViewRequestRect* request, int16_t surface, ViewTransform* view, int32_t* dx,
                 int32_t* dy) {
    *view = from;
    // r is the display's rectangle as it lies on the map surface, so its negated corner is the
    // offset: with r starting at (40, 25), map pixel (100, 60) belongs at (60, 35).
    int32_t r[4];
    AnchorSurfaceRectAtWorldPoint(r, centreX, centreY, view, request, surface);
    *dx = -r[0];
    *dy = -r[1];
}

} // namespace

// Redraws the map surface only when the held frame can't serve the request, then copies the
// requested part to the display and paints the overlays on top. A pan within the held frame thus
// costs only a copy. The order is fixed: decide on viewChanged, draw, test the fit, copy, clear
// viewChanged, overlays.
int32_t MapViewDraw(int32_t centreX, int32_t centreY, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, int32_t anchorX, int32_t anchorY, int32_t scale, int16_t angle,
                    int16_t force) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return MAP_VIEW_NOT_READY;
    // Cleared before the initialised test, so a refused request doesn't leave the mark of an
    // earlier frame.
    ctx->frameDrawn = 0;
    if (ctx->initialised == 0) return MAP_VIEW_NOT_READY;
    ctx->drawCount++;
    // Edges count as inside. A rectangle with right < left or bottom < top has no valid anchor and
    // is refused here too. The test precedes MapViewBeginBusy, so this return needs no matching
    // end.
    if (anchorX < left || anchorX > right || anchorY < top || anchorY > bottom)
        return DRAW_BAD_REQUEST;
    NavContext* nav = GetNavContext();
    // From here on every return has to call MapViewEndBusy first, or the busy state stays open.
    MapViewBeginBusy(nav);
    // With a tilt of 0 the bird's-eye setting is still drawn by the flat path below. The
    // bird's-eye function leaves the busy pair to this caller.
    if (ctx->birdsEye == 1 && ctx->tilt > 0) {
        const int32_t rc = MapViewDrawBirdsEye(centreX, centreY, left, top, right, bottom, anchorX,
                                               anchorY, scale, angle, force);
        MapViewEndBusy(nav);
        return rc;
    }
    const MapDrawParams& params = ctx->drawParams;
    const SurfaceBox s = BoxOf(params.mapSurface);
    // The frame covers the whole map surface, not just the request, which leaves a margin for
    // later pans.
    ViewRequestRect draw = RequestOf(s.left, s.top, s.right, s.bottom, anchorX, anchorY);
    // On a map surface of its own size the anchor is shifted so that the middle of the request
    // falls on the middle of the surface. Surface 0..999, request 0..799, anchorX 400: 499 - 399 +
    // 400 = 500, which leaves about 100 pixels spare on either side.
    if (uint16_t(params.mapSurface) != params.anchorSurface) {
        draw.anchorX = int16_t(((s.right + s.left) >> 1) - ((right + left) >> 1) + anchorX);
        draw.anchorY = int16_t(((s.bottom + s.top) >> 1) - ((bottom + top) >> 1) + anchorY);
    }
    const int16_t a = NormalisedAngle(angle);
    NoteViewChange(ctx, scale, a, force);
    MapRenderOptions& options = ctx->renderOptions;
    // With wrapping on, a scale above the limit for the surface's pixel width forces a new frame
    // on each request. The Mercator flag must be set before drawFrame runs; BuildOverlayView reads
    // it later as well.
    if ((options.layerFlags & LAYER_WRAP_LONGITUDE) != 0) {
        if (scale > MercatorScaleOfWorldSize(s.right - s.left + 1)) ctx->viewChanged = 1;
        options.layerFlags |= LAYER_WEB_MERCATOR;
    }
    const int16_t drawMode = int16_t(options.displayFlags & 0xF);
    const ViewRequestRect request = RequestOf(left, top, right, bottom, anchorX, anchorY);
    // The label engine's names lie in the held frame: kept off the obstacles where they lay on
    // it, they need the frame again when the obstacles lie elsewhere on it now.
    if (options.roadNamePass != 0 && ctx->viewChanged == 0 && NameObstacleCount() > 0) {
        int32_t r[4];
        AnchorRectAtWorldPoint(r, centreX, centreY, &ctx->lastView, &request);
        if (FrameObstaclesMoved(left - r[0], top - r[1]) != 0) ctx->viewChanged = 1;
    }
    // Display pixels of the frame drawn for this request: its anchor lies on the request's.
    const int32_t frameDx = anchorX - draw.anchorX, frameDy = anchorY - draw.anchorY;
    // Begin and end must bracket the drawing, with the offset of the frame about to be drawn.
    // Afterwards the obstacle positions are noted only if names went into the frame; otherwise
    // they are forgotten, as nothing in the frame depends on them.
    auto drawFrame = [&] {
        BeginNameObstacles(frameDx, frameDy);
        DrawMapView(centreX, centreY, &draw, scale, a, drawMode, params.mapSurface, 1);
        EndNameObstacles();
        if (options.roadNamePass != 0)
            NoteFrameObstacles(frameDx, frameDy);
        else
            ForgetFrameObstacles();
    };
    if (ctx->viewChanged != 0) drawFrame();

    // The request's rectangle, located in the held frame, must lie wholly on the map surface. If
    // that surface is also the display, it must already sit at its own place, so there any pan
    // leads to a redraw.
    auto serves = [&] {
        int32_t r[4];
        AnchorRectAtWorldPoint(r, centreX, centreY, &ctx->lastView, &request);
        const bool inside = r[0] >= s.left && r[1] >= s.top && r[2] <= s.right && r[3] <= s.bottom;
        return inside && (params.mapSurface != params.displaySurface ||
                          (r[0] == request.left && r[1] == request.top));
    };
    if (!serves()) {
        // A frame was already drawn for this very request and still doesn't hold it, so drawing
        // again would not help. With the flag at 0 the view is the same but the request has left
        // the held frame, and one new frame is drawn.
        if (ctx->viewChanged == 1) {
            ctx->viewChanged = 0;
            MapViewEndBusy(nav);
            return DRAW_BAD_REQUEST;
        }
        drawFrame();
    }
    // The display still gets whatever the map surface holds, but no overlays. viewChanged is not
    // cleared on this way out, so a pending change makes the next request draw again.
    if (ctx->abort != 0) {
        CopyHeldFrame(centreX, centreY, &request, anchorX, anchorY);
        RequestStage(ctx, params.displaySurface, STAGE_ABORTED);
        MapViewEndBusy(nav);
        return DRAW_ABORTED;
    }
    CopyMapToScreen(centreX, centreY, &request, anchorX, anchorY);
    {
        int32_t r[4];
        AnchorRectAtWorldPoint(r, centreX, centreY, &ctx->lastView, &request);
        // Taken from lastView after any redraw: the amount to add to a map-surface pixel to get
        // its display pixel.
        NoteRequestOffset(left - r[0], top - r[1]);
    }
    RequestStage(ctx, params.displaySurface, STAGE_COPIED);
    ctx->viewChanged = 0;
    OverlaySteps(ctx, centreX, centreY, &request, scale, a);
    RequestStage(ctx, params.displaySurface, STAGE_REQUEST_END);
    MapViewEndBusy(nav);
    return RENDER_OK;
}

// Unlike the flat path, the request itself is handed to DrawMapView, without widening it to the
// map surface or shifting the anchor. It neither tests the initialised flag nor marks the view
// busy; MapViewDraw does both before calling.
int32_t MapViewDrawBirdsEye(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                            int32_t right, int32_t bottom, int32_t anchorX, int32_t anchorY,
                            int32_t scale, int16_t angle, int16_t force) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return MAP_VIEW_NOT_READY;
    ctx->frameDrawn = 0;
    const int16_t a = NormalisedAngle(angle);
    NoteViewChange(ctx, scale, a, force);
    const MapDrawParams& params = ctx->drawParams;
    const ViewRequestRect request = RequestOf(left, top, right, bottom, anchorX, anchorY);
    if (ctx->viewChanged != 0)
        DrawMapView(centreX, centreY, &request, scale, a,
                    int16_t(ctx->renderOptions.displayFlags & 0xF), params.mapSurface, 1);
    if (ctx->abort != 0) {
        CopyHeldFrame(centreX, centreY, &request, anchorX, anchorY);
        RequestStage(ctx, params.displaySurface, STAGE_ABORTED);
        return DRAW_ABORTED;
    }
    CopyMapToScreen(centreX, centreY, &request, anchorX, anchorY);
    RequestStage(ctx, params.displaySurface, STAGE_REQUEST_END);
    OverlaySteps(ctx, centreX, centreY, &request, scale, a);
    RequestStage(ctx, params.displaySurface, STAGE_REQUEST_END);
    return RENDER_OK;
}

// The centre is not compared: a moved centre alone doesn't make a frame stale, and the flat path
// tests separately whether the request still fits. The angle must already be in the form the held
// view uses.
int32_t IsViewUnchanged(const ViewTransform* held, int32_t scale, int16_t angle, uint32_t birdsEye,
                        int16_t scheme, int16_t tilt, int16_t perspective) {
    if (held == nullptr) return 0;
    if (uint32_t(uint8_t(held->birdsEye)) != birdsEye || held->scale != scale ||
        held->angle != angle || held->colourScheme != scheme || held->perspective != perspective)
        return 0;
    // Tilt counts only in bird's-eye view, so changing it in the flat view causes no redraw.
    if (birdsEye == 1 && held->tilt != tilt) return 0;
    return 1;
}

// The anchor arguments replace the one inside rect. The result is 0 in every case, so a caller
// can't tell from it whether pixels were copied.
int32_t CopyMapToScreen(int32_t centreX, int32_t centreY, const ViewRequestRect* rect,
                        int32_t anchorX, int32_t anchorY) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || rect == nullptr) return 0;
    const MapDrawParams& params = ctx->drawParams;
    const ViewRequestRect request =
        RequestOf(rect->left, rect->top, rect->right, rect->bottom, anchorX, anchorY);
    int32_t r[4];
    AnchorRectAtWorldPoint(r, centreX, centreY, &ctx->lastView, &request);
    const SurfaceBox s = BoxOf(params.mapSurface), d = BoxOf(params.displaySurface);
    // The source clipped to the map surface, the target moved along with it, then both cut
    // to the display surface: exactly the request's pixels, never one more.
    int32_t x0 = std::max(r[0], s.left), y0 = std::max(r[1], s.top);
    int32_t x1 = std::min(r[2], s.right), y1 = std::min(r[3], s.bottom);
    // What was cut from the source's left or top moves the target by the same amount: with r[0] =
    // -5 and request.left = 0, x0 is 0 and tx is 5.
    int32_t tx = request.left + (x0 - r[0]), ty = request.top + (y0 - r[1]);
    // The reverse case, a target starting off the display, skips source pixels instead: with
    // d.left = 10 and tx = 5, x0 advances by 5 and tx becomes 10.
    if (tx < d.left) {
        x0 += d.left - tx;
        tx = d.left;
    }
    if (ty < d.top) {
        y0 += d.top - ty;
        ty = d.top;
    }
    // The smaller of the source pixels left and the room to the display's right edge. Both ends
    // are inclusive, hence the + 1; no overlap gives a value below 1 and nothing is copied.
    const int32_t width = std::min(x1 - x0 + 1, d.right - tx + 1);
    const int32_t height = std::min(y1 - y0 + 1, d.bottom - ty + 1);
    if (width < 1 || height < 1) return 0;
    // Within one surface source and target may overlap, which MoveSurfaceArea handles by its
    // choice of row order.
    if (params.mapSurface == params.displaySurface)
        MoveSurfaceArea(params.mapSurface, x0, y0, width, height, tx, ty, params.mapSurface);
    else
        GfxBlit(params.mapSurface, x0, y0, width, height, tx, ty, params.displaySurface);
    return 0;
}

// Used on the aborted paths. Nothing is drawn or checked for completeness; it is the plain copy
// from the map surface as it stands.
int32_t CopyHeldFrame(int32_t centreX, int32_t centreY, const ViewRequestRect* rect,
                      int32_t anchorX, int32_t anchorY) {
    return CopyMapToScreen(centreX, centreY, rect, anchorX, anchorY);
}

// Works within one surface only; differing surfaces or an unchanged position do nothing. An area
// that is not wholly on the surface is not clipped but ignored, so callers have to clip first.
void MoveSurfaceArea(int16_t surface, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                     int32_t dstX, int32_t dstY, int16_t dstSurface) {
    if (surface != dstSurface || (srcX == dstX && srcY == dstY)) return;
    uint16_t* pixels = GfxSurfaceBits(surface);
    if (pixels == nullptr || width < 1 || height < 1) return;
    const SurfaceBox b = BoxOf(surface);
    auto inside = [&](int32_t x, int32_t y) {
        // Summed in 64 bits so that a large x plus width can't overflow and pass the test.
        return x >= b.left && y >= b.top && int64_t(x) + width - 1 <= b.right &&
               int64_t(y) + height - 1 <= b.bottom;
    };
    if (!inside(srcX, srcY) || !inside(dstX, dstY)) return;
    // Rows are taken as packed, one box width apart, with the surface's first pixel at (0, 0).
    const int64_t pitch = b.right - b.left + 1;
    const size_t rowBytes = size_t(width) * sizeof(uint16_t);
    // Full-width rows are contiguous, so one memmove shifts the whole block and copes with overlap
    // in either direction.
    if (width == pitch) {
        std::memmove(pixels + dstY * pitch, pixels + srcY * pitch, rowBytes * size_t(height));
        return;
    }
    // Rows must be read before they are overwritten. Moving rows 10..12 down by one copies 12 to
    // 13, then 11 to 12, then 10 to 11; the other order would repeat row 10. For a purely sideways
    // move the order doesn't matter, as memmove handles overlap within a row.
    const bool upward = dstY < srcY;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t row = upward ? i : height - 1 - i;
        std::memmove(pixels + (dstY + row) * pitch + dstX, pixels + (srcY + row) * pitch + srcX,
                     rowBytes);
    }
}

// Answers -1 for a null argument, and the caller then skips the hook. Fields not set below stay 0,
// such as groundX in the flat view.
int32_t BuildOverlayView(MapDrawContext* ctx, int32_t centreX, int32_t centreY,
                         const ViewTransform* held, const ViewRequestRect* request,
                         MapOverlayView* out) {
    if (ctx == nullptr || held == nullptr || out == nullptr || request == nullptr) return -1;
    std::memset(out, 0, sizeof *out);
    const bool birdsEye = held->mode == VIEW_BIRDS_EYE;
    // False when MapViewDraw shifted the anchor for a larger map surface. The held anchor and
    // visible rectangle then describe that surface, not the display, and the request's values are
    // used in the flat view.
    const bool ownAnchor = uint16_t(ctx->drawParams.mapSurface) == ctx->drawParams.anchorSurface;
    out->viewMode = uint8_t(held->mode);
    out->webMercator = (ctx->renderOptions.layerFlags & LAYER_WEB_MERCATOR) != 0 ? 1 : 0;
    out->perspective = uint16_t(held->perspective);
    out->focal = held->focal;
    out->eyeDistance = held->eyeDistance;
    out->nearPlane = held->nearPlane;
    out->tilt = held->tilt;
    out->angle = held->angle;
    if (birdsEye) {
        out->groundX = int16_t(held->groundOriginX);
        out->groundY = int16_t(held->groundOriginY);
    } else {
        const int32_t anchorRow = ownAnchor ? held->anchorY : request->anchorY;
        // Distance of the anchor row from the middle row, positive when the anchor is above it:
        // height 480 and anchor row 300 give 239 - 300 = -61.
        out->groundY = int16_t(((ctx->drawParams.screenHeight - 1) >> 1) - anchorRow);
    }
    out->centreX = centreX;
    out->centreY = centreY;
    out->scale = held->scale;
    out->unitsPerPixelX = held->unitsPerPixelXf;
    out->unitsPerPixelY = held->unitsPerPixelYf;
    // Fractions of a metre are the whole story at the bird's-eye scales.
    out->metresPerPixelX = float(held->metresPerPixelX);
    out->metresPerPixelY = float(held->metresPerPixelY);
    // Both exact values must be positive because they are divisors below. Under Web Mercator the
    // exact values set above remain.
    if (out->webMercator == 0 && held->unitsPerPixelXf > 0 && held->unitsPerPixelYf > 0) {
        // The map's transform converts map units with whole units per pixel (3 and 2 where
        // 3.006 and 2.056 are exact at 1:450): the models are placed with those, else they
        // stand off their buildings away from the anchor. The map so drawn is stretched by
        // whole / exact on each axis; the models, built in metres, take the mean stretch.
        const double wholeX = held->unitsPerPixelX, wholeY = held->unitsPerPixelY;
        // The geometric mean of the two stretches. With the numbers above, 3 / 3.006 is 0.998 and
        // 2 / 2.056 is 0.973, so the mean is about 0.985 and the models come out some 1.5 %
        // larger.
        const double stretch =
            std::sqrt(wholeX / held->unitsPerPixelXf * (wholeY / held->unitsPerPixelYf));
        out->unitsPerPixelX = float(wholeX);
        out->unitsPerPixelY = float(wholeY);
        out->metresPerPixelX = float(held->metresPerPixelX * stretch);
        out->metresPerPixelY = float(held->metresPerPixelY * stretch);
    }
    if (birdsEye || ownAnchor) {
        std::memcpy(out->visibleRect, held->visibleRect, sizeof out->visibleRect);
    } else {
        // 64-bit factors keep the products from overflowing before the final narrowing.
        const int64_t upx = held->unitsPerPixelX, upy = held->unitsPerPixelY;
        const int64_t minX = centreX - (request->anchorX - request->left) * upx;
        // Map y grows upwards while rows grow downwards, so the minimum is measured from the
        // bottom edge. On the x axis, centre 10000, anchor 400 pixels from the left and 3 units
        // per pixel give 10000 - 1200 = 8800.
        const int64_t minY = centreY - (request->bottom - request->anchorY) * upy;
        out->visibleRect[0] = int32_t(minX);
        out->visibleRect[1] = int32_t(minY);
        out->visibleRect[2] = int32_t(minX + (request->right - request->left) * upx);
        out->visibleRect[3] = int32_t(minY + (request->bottom - request->top) * upy);
    }
    return 0;
}

// Scale and angle are ignored; the held view supplies both. The context is used unchecked, so a
// current map view must exist, as it does when MapViewDraw gets this far.
int32_t OverlayLayersStep(int32_t centreX, int32_t centreY, const ViewRequestRect* request, int32_t,
                          int16_t, int16_t surface) {
    MapDrawContext* ctx = CurrentMapView();
    ViewTransform view;
    int32_t dx = 0, dy = 0;
    PainterView(ctx->lastView, centreX, centreY, request, surface, &view, &dx, &dy);
    g_RenderSlots.DrawOverlayLayers(&view, view.visibleRect, view.screenRect, dx, dy, surface);
    return 0;
}

int32_t ManeuverArrowsStep(int32_t centreX, int32_t centreY, const ViewRequestRect* request,
                           int32_t, int16_t, int16_t surface, int32_t useLastView) {
    MapDrawContext* ctx = CurrentMapView();
    ViewTransform view;
    int32_t dx = 0, dy = 0;
    // Zero for useLastView places the arrows by auxView instead of the held frame's view;
    // OverlaySteps passes 1.
    PainterView(useLastView != 0 ? ctx->lastView : ctx->auxView, centreX, centreY, request, surface,
                &view, &dx, &dy);
    g_RenderSlots.DrawManeuverArrowsOnMap(&view, view.visibleRect, view.screenRect, dx, dy, -1,
                                          surface);
    return 0;
}

int32_t LabelsAndUserPointsStep(int32_t centreX, int32_t centreY, const ViewRequestRect* request,
                                int32_t, int16_t, int16_t surface) {
    MapDrawContext* ctx = CurrentMapView();
    ViewTransform view;
    int32_t dx = 0, dy = 0;
    PainterView(ctx->lastView, centreX, centreY, request, surface, &view, &dx, &dy);
    // Drawn over the copy on the display: the obstacles lie where they are.
    BeginNameObstacles(0, 0);
    // Bird's-eye names are drawn here in each case. In the flat view they are drawn here only if
    // roadNamePass is 0, since otherwise the frame already contains them and they would appear
    // twice.
    if (view.mode == VIEW_BIRDS_EYE)
        DrawPlacedNames(surface, centreX, centreY, &view, request, 1);
    else if (ctx->renderOptions.roadNamePass == 0)
        DrawPlacedNames(surface, centreX, centreY, &view, request, 0);
    EndNameObstacles();
    // Called between names and user points, so anything the hook draws on this surface lies under
    // the user points.
    if (ctx->stageHook != nullptr) ctx->stageHook(surface, &view, STAGE_LABELS);
    g_RenderSlots.DrawUserPointsOverlay(&view, view.visibleRect, view.screenRect, dx, dy, surface);
    return 0;
}

// Passes on the caller's rectangle, where FrameOverlayStepC uses the view's own screenRect. A null
// view skips the call and still answers 0.
int32_t FrameOverlayStepA(const ViewTransform* view, const int32_t rect[4], int16_t) {
    if (view != nullptr) g_RenderSlots.SkipOverlayHookA(view, view->visibleRect, rect);
    return 0;
}

int32_t FrameOverlayStepB(const ViewTransform*, int16_t) {
    return 0;
}

int32_t FrameOverlayStepC(const ViewTransform* view, int16_t) {
    if (view != nullptr) g_RenderSlots.SkipOverlayHookB(view, view->visibleRect, view->screenRect);
    return 0;
}

// Takes a world position, drops it if it is outside the visible rectangle, and only then converts
// it and adds dx, dy to reach the surface. A failed conversion returns its code; 0 means either
// drawn or left out.
int32_t DrawPointMarkerHook(int16_t surface, int32_t x, int32_t y, int32_t dx, int32_t dy,
                            const ViewTransform* view, int32_t kind, const int32_t bounds[4]) {
    if (view == nullptr || bounds == nullptr) return 0;
    const int32_t* v = view->visibleRect;
    if (x < v[0] || x > v[2] || y < v[1] || y > v[3]) return 0;
    int32_t sx = 0, sy = 0;
    const int32_t rc = MapWorldToScreen(view, x, y, &sx, &sy);
    if (rc != 0) return rc;
    sx += dx;
    sy += dy;
    // The top limit is 8 rows inside bounds while the other edges are used as given: with
    // bounds[1] = 0, a marker at sy 7 is dropped and one at 8 is drawn.
    if (sx >= bounds[0] && sx <= bounds[2] && sy >= bounds[1] + 8 && sy <= bounds[3])
        g_RenderSlots.DrawRouteArrowHook(surface, sx, sy, kind, -1);
    return 0;
}
