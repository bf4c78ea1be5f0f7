// Lookups in the style tables. Every index taken from a table entry is range-checked: a
// damaged file yields a fallback entry, never a read outside a table.
#include "core/navcontext.h"
#include "gfx/gfx_pen.h"
#include "render/raster/pen_state.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"

namespace {

MapDrawContext* StyleViewOf(NavContext* nav) {
    return nav != nullptr ? nav->mapDraw : nullptr;
}

// Keeps loops inside the table whatever the stored count says: -3 becomes 0, and a count above the
// capacity becomes the capacity.
int32_t Clamp(int32_t count, int32_t capacity) {
    return count < 0 ? 0 : count > capacity ? capacity : count;
}

} // namespace

uint32_t GetPaletteColor(int32_t index) {
    const MapDrawContext* ctx = StyleViewOf(GetNavContext());
    const bool night = ctx != nullptr && ctx->colourScheme == 1;
    // A bad index gives a plain colour, white in the night scheme and black otherwise. Without a
    // view the scheme is unknown and the result is black.
    if (ctx == nullptr || index < 0 || index >= STYLE_PALETTE_SIZE) return night ? 0xFFFFFF : 0;
    return night ? ctx->styles.nightPalette[index] : ctx->styles.dayPalette[index];
}

// The class decides the type behind the pointer: 1, 4 and 5 give a LineStyle, 2 an AreaStyle, 3 a
// TextStyle, and the caller must cast to match. The index is checked against the capacity, not
// against the number of entries loaded, so an entry that was never filled can be returned.
const void* GetStyleRecord(NavContext* nav, uint32_t styleClass, int32_t index) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr || index < 0) return nullptr;
    switch (styleClass) {
    case 1:
    case 4:
    case 5:
        return index < STYLE_LINE_CAPACITY ? &ctx->styles.lineStyles[index] : nullptr;
    case 2:
        return index < STYLE_AREA_CAPACITY ? &ctx->styles.areaStyles[index] : nullptr;
    case 3:
        return index < STYLE_TEXT_CAPACITY ? &ctx->styles.textStyles[index] : nullptr;
    default:
        return nullptr;
    }
}

// Returns 0 for a band outside the table. With the built-in bands, band 0 gives 2500 and band 13
// gives 0.
int32_t ScaleBandLimit2d(NavContext* nav, int32_t band) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr) return 0;
    const int32_t count = Clamp(ctx->drawParams.scaleBandCount2d, STYLE_BAND_CAPACITY);
    return band >= 0 && band < count ? ctx->styles.scaleBands2d[band] : 0;
}

// Searches the run of rows that share one band id, beginning at start. Class 1 uses band id 0 from
// the top of the table; classes 4 and 5 need start to be the first row of the wanted band, because
// the search ends at the first row of another band. Without a match the row at start is returned,
// so a result is not proof that the style id was found.
const ScaleStyle* GetStyleForScale(NavContext* nav, int32_t start, int32_t styleId, int32_t band,
                                   uint32_t styleClass) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr || (styleClass != 1 && styleClass != 4 && styleClass != 5)) return nullptr;
    const int32_t count = Clamp(ctx->scaleStyleCount, STYLE_SCALE_CAPACITY);
    const ScaleStyle* table = ctx->styles.scaleStyles;
    uint32_t bandId = 0;
    if (styleClass == 1) {
        start = 0;
    } else {
        if (start < 0 || start >= count) return nullptr;
        // Beyond the last band there is no limit to compare with, so the row at start is taken
        // unsearched.
        if (band >= ctx->drawParams.scaleBandCount2d) return &table[start];
        bandId = uint32_t(ScaleBandLimit2d(nav, band));
    }
    // Needed for class 1, where start is set to 0 without a check and the table may be empty.
    if (start >= count) return nullptr;
    for (int32_t i = start; i < count; ++i) {
        const ScaleStyle& e = table[i];
        if (e.bandId != bandId) break;
        // Within a real band only the last two decimal digits have to agree: 10008 matches 20008,
        // since both leave 8. For band id 0 the whole id must be equal. The 64-bit casts keep a
        // negative id from matching a large unsigned one.
        if (bandId != 0 && int64_t(e.styleId) % 100 == int64_t(styleId) % 100) return &e;
        if (int64_t(e.styleId) == int64_t(styleId)) return &e;
    }
    return &table[start];
}

// Tries four things in turn: the exact id in the wanted band, the default id in the band of the
// start row, the default id in the band of the first row, and the first row itself. Null is
// returned only when there is no view.
const TextStyleLink* FindTextStyleLink(NavContext* nav, int32_t start, int32_t styleId,
                                       int32_t band, uint16_t anyBand) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr) return nullptr;
    const TextStyleLink* table = ctx->styles.textStyleLinks;
    const int32_t count = Clamp(ctx->textStyleLinkCount, STYLE_TEXT_LINK_CAPACITY);
    uint32_t bandId = 0;
    if (anyBand == 1) {
        start = 0;
    } else {
        if (start < 0 || start >= count || band >= ctx->drawParams.scaleBandCount2d)
            return &table[0];
        bandId = uint32_t(ScaleBandLimit2d(nav, band));
    }
    // Ids from 1000000 up have a default of their own: 20007 falls back to id 0, 1000005 to id
    // 1000000.
    const uint32_t defaultId = styleId < 1000000 ? 0 : 1000000;
    for (int32_t i = start; i < count && table[i].bandId == bandId; ++i)
        if (int64_t(table[i].styleId) == int64_t(styleId)) return &table[i];
    if (start < count) {
        // Takes the band from the start row itself, so this step works even if that row is not in
        // the band asked for.
        const uint32_t startBand = table[start].bandId;
        for (int32_t i = start; i < count && table[i].bandId == startBand; ++i)
            if (table[i].styleId == defaultId) return &table[i];
    }
    // With start 0 the loop above has already covered the first band, so searching it again would
    // find nothing new.
    if (start == 0 || count == 0) return &table[0];
    for (int32_t i = 0; i < count && table[i].bandId == table[0].bandId; ++i)
        if (table[i].styleId == defaultId) return &table[i];
    return &table[0];
}

const AreaStyle* FindAreaStyleByFeature(NavContext* nav, uint32_t featureId, int32_t) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr) return nullptr;
    const int32_t count = Clamp(ctx->areaStyleLinkCount, STYLE_AREA_LINK_CAPACITY);
    // Without links there is no style: callers fall back to their own colours.
    if (count < 1) return nullptr;
    const AreaStyleLink* links = ctx->styles.areaStyleLinks;
    // Stays 0 when no link has the feature id, which makes the first link the default for unknown
    // features.
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i)
        if (links[i].featureId == featureId) {
            found = i;
            break;
        }
    // A link naming no style (as the built-in defaults' one) gives none either.
    return static_cast<const AreaStyle*>(GetStyleRecord(nav, 2, links[found].areaStyleIndex));
}

// The first entry with the code wins. An unknown code gets entry 0, even when the count is 0, so
// null only means there is no view.
const SymbolStyle* FindSymbolStyle(NavContext* nav, uint32_t code) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr) return nullptr;
    const int32_t count = Clamp(ctx->symbolStyleCount, STYLE_SYMBOL_CAPACITY);
    for (int32_t i = 0; i < count; ++i)
        if (ctx->styles.symbolStyles[i].code == code) return &ctx->styles.symbolStyles[i];
    return &ctx->styles.symbolStyles[0];
}

// Halves the range at each step, which needs the codes in ascending order. A missing code returns
// the first row, so a caller that must know whether it was found has to compare the code; null
// means no view or no links.
const ClassLink* FindClassLink(NavContext* nav, uint32_t code, int32_t) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr) return nullptr;
    const int32_t count = Clamp(ctx->classLinkCount, STYLE_CLASS_LINK_CAPACITY);
    if (count == 0) return nullptr;
    const ClassLink* table = ctx->styles.classLinks;
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (table[mid].code == code) return &table[mid];
        if (table[mid].code < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return &table[0];
}

int32_t ChooseSymbolSize(const SymbolStyle* style, const ViewTransform* view, uint16_t sizeMode,
                         const int32_t point[2], SymbolSize* out) {
    if (out == nullptr) return -1;
    uint16_t sizeClass = 2;
    if (view != nullptr && view->mode == VIEW_BIRDS_EYE && point != nullptr) {
        ViewPoint p{point[0], point[1]};
        // In the bird's-eye view the point's row band picks the size and sizeMode is ignored when
        // there is a style: band 0 takes variant 0, band 1 variant 1, the others variant 2.
        int32_t band = ClassifyRowBand(StyleViewOf(GetNavContext()), view, &p);
        // Written in this branch only; otherwise the caller's value stays in place.
        out->band = uint16_t(band);
        sizeClass = band == 0 ? 0 : band == 1 ? 1 : 2;
    } else {
        sizeClass = sizeMode == 1 ? 0 : sizeMode == 2 ? 1 : 2;
    }
    if (style != nullptr) {
        out->sizeClass = sizeClass;
        out->symbolId = int32_t(style->symbol[sizeClass]);
        out->width = out->height = style->size[sizeClass];
        return 0;
    }
    // Without a style the id is -1 and the size follows sizeMode alone, in the bird's-eye view
    // too: mode 1 gives 16, mode 2 gives 20, others 24.
    out->symbolId = -1;
    static const uint16_t pixels[3] = {16, 20, 24};
    out->sizeClass = sizeMode == 1 ? 0 : 1;
    out->width = out->height = sizeMode == 1 ? pixels[0] : sizeMode == 2 ? pixels[1] : pixels[2];
    return 0;
}

int32_t SelectSymbolVariant(NavContext* nav, const SymbolStyle* style, int32_t, uint16_t* size) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (style == nullptr || ctx == nullptr) return -1;
    // Bits 4 and 5 hold the mode: flags of 0x20 give mode 2 and so variant 1. Modes 0 and 3 both
    // take variant 2.
    const uint32_t mode = (ctx->renderOptions.layerFlags >> 4) & 3;
    const int32_t k = mode == 1 ? 0 : mode == 2 ? 1 : 2;
    if (size != nullptr) *size = style->size[k];
    return int32_t(style->symbol[k]);
}

const ShieldBox* FindShieldBox(NavContext* nav, int32_t kind, int32_t textWidth,
                               int32_t textHeight) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr || kind < 0) return nullptr;
    const int32_t count = Clamp(ctx->shieldBoxCount, STYLE_SHIELD_BOX_CAPACITY);
    // The table is read as three equal groups, one per kind: with 30 boxes, kind 1 covers 10 to
    // 19. Fewer than three boxes make the groups empty and the result null.
    const int32_t n = count / 3;
    for (int32_t i = kind * n; i < kind * n + n && i < count; ++i) {
        const ShieldBox& box = ctx->styles.shieldBoxes[i];
        // The first fit wins, so the order within a group decides which box is used. The width
        // needs 10 to spare and may just reach the limit: with maxWidth 60 a text of 50 fits and
        // 51 does not. The height must stay below its limit.
        if (textHeight + box.heightMargin < box.maxHeight && textWidth + 10 <= box.maxWidth)
            return &box;
    }
    return nullptr;
}

const ShieldGlyph* GetShieldGlyph(NavContext* nav, const char16_t* text, int32_t length,
                                  int32_t index) {
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx == nullptr || text == nullptr || length < 0 || length > 6 || index < 0 ||
        index >= length)
        return nullptr;
    const ShieldGlyph* g = ctx->styles.shieldGlyphs;
    const char16_t c0 = text[0], ch = text[index];
    // Route numbers come from map data: a non-digit at a digit position has no glyph.
    auto digit = [&](int32_t row) -> const ShieldGlyph* {
        return ch >= u'0' && ch <= u'9' ? &g[row + (ch - u'0')] : nullptr;
    };
    // Texts that begin with S take the digits of their own row at each later position, so a letter
    // there has no glyph.
    if (c0 == u'S' || c0 == u's') return index == 0 ? &g[GLYPH_FIRST_S] : digit(GLYPH_DIGITS_S);
    // The first glyph is the same whatever the character is, as long as it is not an S.
    if (index == 0) return &g[GLYPH_FIRST];
    if (index == 1) return digit(GLYPH_DIGITS);
    // Five- and six-character texts take positions 3 and 4 from the long digit row: in G1503 these
    // are the 0 and the 3. In the four-character G45E, position 3 goes on to the letters below.
    if (index == 4 || (index == 3 && length >= 5)) return digit(GLYPH_DIGITS_LONG);
    switch (ch) {
    case u'E':
    case u'e':
        return &g[GLYPH_LETTER_E];
    case u'N':
    case u'n':
        return &g[GLYPH_LETTER_E + 1];
    case u'S':
    case u's':
        return &g[GLYPH_LETTER_E + 2];
    case u'W':
    case u'w':
        return &g[GLYPH_LETTER_E + 3];
    default:
        return digit(GLYPH_DIGITS);
    }
}

// An unknown code gives 16, the same as code 3.
int32_t FontPixelSize(uint32_t fontCode) {
    switch (fontCode) {
    case 1:
        return 12;
    case 2:
        return 14;
    case 3:
        return 16;
    case 5:
        return 20;
    case 10:
        return 24;
    case 20:
        return 28;
    case 30:
        return 32;
    default:
        return 16;
    }
}

void SetSurfacePenFromAreaStyle(int16_t surface, const AreaStyle* style) {
    if (style == nullptr) return;
    // Bit 19 is cleared in both colours, so 0xFFFFFF is passed on as 0xF7FFFF. With a null style
    // the pen stays as it was.
    GfxSetPen(GetPaletteColor(style->lineIndex) & ~(1u << 19),
              GetPaletteColor(style->fillIndex) & ~(1u << 19), uint32_t(style->width), surface);
}

void SetPenFromLineStyle(int32_t, const LineStyle* style) {
    MapDrawContext* ctx = StyleViewOf(GetNavContext());
    if (style == nullptr || ctx == nullptr) return;
    SetPenFromStyle(ctx, style->colourIndex, style->width, style->styleWord, -1, 0);
}

// Returns -1 when a goes first, 1 when b does and 0 when neither has priority. The code -1 goes
// last, and b is tested first, so two of them give -1.
int32_t ComparePoiCategories(int32_t a, int32_t b) {
    if (b == -1) return -1;
    if (a == -1) return 1;
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = StyleViewOf(nav);
    if (ctx != nullptr && nav->poiPriorityCount > 0 && ctx->drawParams.poiPriorityList != nullptr) {
        // The list holds 32 entries (128 bytes).
        const int32_t n = nav->poiPriorityCount < 32 ? nav->poiPriorityCount : 32;
        for (int32_t i = 0; i < n; ++i) {
            // Whichever code the list names first wins, and a listed code goes before an unlisted
            // one. If neither is listed, the decision passes to the rules below.
            int32_t entry = int32_t(ctx->drawParams.poiPriorityList[i]);
            if (entry == a) return -1;
            if (entry == b) return 1;
        }
    }
    // A value of 1 in the top four bits turns the built-in order off, so codes the list did not
    // settle count as equal.
    if (ctx != nullptr && ((ctx->renderOptions.displayFlags >> 28) & 0xF) == 1) return 0;
    // The position in the array is the priority, not the number: 1807 goes before 1801, and 1605
    // comes last.
    static const int32_t order[] = {2201, 2202, 2203, 2204, 2205, 2001, 2002, 2003, 2004,
                                    1807, 1801, 1802, 1803, 1804, 1805, 1806, 1601, 1602,
                                    1603, 1604, 1606, 1607, 1608, 1609, 1610, 1611, 1605};
    for (int32_t entry : order) {
        if (entry == a) return -1;
        if (entry == b) return 1;
    }
    return 0;
}

// Four codes give 0; any other, known or not, gives 1.
int32_t HasPoiSymbol(uint32_t code) {
    return code == 2201 || code == 2405 || code == 2406 || code == 2280 ? 0 : 1;
}
