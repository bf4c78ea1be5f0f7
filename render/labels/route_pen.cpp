/*
 * Sets the current map view's pen for a route line by following a style id to its scale entry,
 * then to a line record and an optional outline record.
 */
#include "render/labels/route_pen.h"

#include "core/navcontext.h"
#include "render/raster/pen_state.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"

int32_t RoutePenFromStyle(const ViewTransform* view, int32_t styleId, int16_t) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || view == nullptr) return -1;
    const ScaleStyle* entry = GetStyleForScale(nav, 0, styleId, 0, 1);
    if (entry == nullptr) return -1;
    const auto* line = static_cast<const LineStyle*>(GetStyleRecord(nav, 1, entry->lineIndex));
    if (line == nullptr) return 0;
    // A negative outline index means no outline; the pen then gets outline colour -1 and width 0,
    // as it also does when the record is not found.
    const auto* outline =
        entry->outlineIndex >= 0
            ? static_cast<const LineStyle*>(GetStyleRecord(nav, 1, entry->outlineIndex))
            : nullptr;
    const int32_t outlineColour = outline != nullptr ? outline->colourIndex : -1;
    if (view->mode == VIEW_BIRDS_EYE && entry->birdsEyeWidth > 0) {
        const int32_t w = entry->birdsEyeWidth;
        SetPenRowWidths(ctx, view, w, 0);
        // The outline is two wider than the line here: an entry width of 6 gives 8.
        SetPenFromStyle(ctx, line->colourIndex, w, line->styleWord, outlineColour,
                        outline != nullptr ? w + 2 : 0);
        return 0;
    }
    SetPenRowWidths(ctx, view, line->width, 0);
    SetPenFromStyle(ctx, line->colourIndex, line->width, line->styleWord, outlineColour,
                    outline != nullptr ? outline->width : 0);
    return 0;
}
