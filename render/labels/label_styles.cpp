/*
 * Turns a label id into a text style, measures its font and paints text with its halo.
 * LabelTextStyle does the lookup for a given view, and LabelStyleFont uses it with the view stored
 * in the engine, so that view must be set before measuring. DrawStyledText builds its effects from
 * repeated shifted strokes. IsReadingForward decides from the end points whether a name must be
 * turned round.
 */
#include "render/labels/label_styles.h"

#include "core/navcontext.h"
#include "gfx/gfx_text.h"
#include "render/labels/label_engine.h"
#include "render/view/style_tables.h"
#include "render/view/view_transform.h"

#include <cstdlib>

// The link found for the id and the view's scale names two records, one for the bird's-eye view
// and one for the others. Null comes back without a view or a link.
const TextStyle* LabelTextStyle(NavContext* nav, const ViewTransform* view, int32_t id) {
    if (view == nullptr) return nullptr;
    const TextStyleLink* link =
        FindTextStyleLink(nav, view->textStyleStart, id, view->styleScaleIndex, 0);
    if (link == nullptr) return nullptr;
    return static_cast<const TextStyle*>(
        GetStyleRecord(nav, 3, view->mode == VIEW_BIRDS_EYE ? link->index3d : link->index2d));
}

int32_t LabelStyleFont(NavContext* nav, int32_t forLine, int32_t classCode, int32_t* pixels,
                       int32_t* haloKind) {
    *pixels = 16;
    *haloKind = 0;
    // The fallback values are written before the first exit, so callers may ignore the result and
    // still have a usable size.
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr) return -1;
    // Class codes come from the label layer too: the line styles' offset wraps as the 32-bit id
    // it names rather than overflowing.
    const int32_t id = forLine != 0 ? int32_t(uint32_t(classCode) + 1000000u) : classCode;
    const TextStyle* style =
        LabelTextStyle(nav, static_cast<const ViewTransform*>(engine->view), id);
    if (style == nullptr) return -1;
    // Measured as the display draws the code: sizes 1 and 2 draw with the 16-pixel font, so
    // their nominal 12 and 14 pixels would give boxes that names overlap out of.
    int32_t w = 0, h = 0;
    // A wide character is measured and the larger side taken, so the result can serve as the side
    // of a square box.
    GfxTextExtent(u"\u4E2D", int16_t(style->fontCode & 0xFF), &w, &h);
    *pixels = w > h ? w : h;
    *haloKind = style->haloKind;
    return 0;
}

void DrawStyledText(const TextStyle* style, int32_t x, int32_t y, const char16_t* text,
                    int16_t surface) {
    if (style == nullptr || text == nullptr) return;
    const int16_t font = int16_t(style->fontCode & 0xFF);
    const uint32_t colour = GetPaletteColor(style->colourIndex);
    uint32_t outline = GetPaletteColor(style->haloValue);
    // An outline in the text's own colour would not show, so it is inverted: 0x000000 becomes
    // 0xFFFFFFFF.
    if (outline == colour) outline = ~colour;
    const uint32_t none = uint32_t(-1);
    switch (style->haloKind) {
    case 0:
        GfxDrawText(x, y, text, colour, none, font, surface);
        break;
    case 1:
        GfxDrawText(x, y, text, colour, outline, font, surface);
        break;
    case 2:
    case 5:
        // The outline is the text drawn one pixel off in four directions. The real text must
        // follow, or the outline strokes would cover it.
        GfxDrawText(x, y - 1, text, outline, none, font, surface);
        GfxDrawText(x - 1, y, text, outline, none, font, surface);
        GfxDrawText(x, y + 1, text, outline, none, font, surface);
        GfxDrawText(x + 1, y, text, outline, none, font, surface);
        // Kind 5 strikes the text twice, at x and x + 1, so its outline needs the extra strokes to
        // reach around the second strike.
        if (style->haloKind == 5) {
            GfxDrawText(x + 2, y, text, outline, none, font, surface);
            GfxDrawText(x + 1, y + 1, text, outline, none, font, surface);
        }
        GfxDrawText(x, y, text, colour, none, font, surface);
        if (style->haloKind == 5) GfxDrawText(x + 1, y, text, colour, none, font, surface);
        break;
    case 4:
        // The second strike one pixel to the right thickens the strokes.
        GfxDrawText(x, y, text, colour, none, font, surface);
        GfxDrawText(x + 1, y, text, colour, none, font, surface);
        break;
    default:
        break; // 3 and above 5 draw nothing
    }
}

int32_t IsReadingForward(const int32_t* p, int32_t n) {
    if (p == nullptr || n < 1) return 1;
    const int32_t x0 = p[0], y0 = p[1], x1 = p[2 * (n - 1)], y1 = p[2 * (n - 1) + 1];
    // The larger extent decides: from (0, 0) to (10, 30) the y values count and the result is 1.
    // Equal extents are judged by x. A single point gives 0, which changes nothing for
    // DrawRoadNameLabels, since one character has no order to turn.
    if (std::abs(x1 - x0) < std::abs(y1 - y0)) return y0 < y1 ? 1 : 0;
    return x0 < x1 ? 1 : 0;
}
