/*
 * Draws the labels of the visible cells. DrawRoadNames lists the cells, has each cell's layout
 * prepared and then walks that layout four times, once per drawing function. Each walk opens one
 * label kind with OpenCellLabels and calls NextCellLabel until it returns non-zero, so walks must
 * not be interleaved with another open. Labels flagged hidden are skipped, and texts and shields
 * that would meet a name obstacle are left out. What is drawn is passed to an optional observer.
 */
#include "render/labels/label_pass.h"

#include "core/navcontext.h"
#include "render/frame/map_frame.h"
#include "render/labels/cell_layouts.h"
#include "render/labels/label_styles.h"
#include "render/labels/label_work.h"
#include "render/labels/line_labels.h"
#include "render/labels/name_obstacles.h"
#include "render/labels/point_labels.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"
#include "render/render_result.h"
#include "render/view/view_transform.h"

namespace {

// Shared by all drawing functions; while it is null, Report returns at once.
LabelDrawObserver s_Observer = nullptr;

// Boxes are reported on the display: the frame's pixels moved by its offset there.
void Report(int32_t kind, uint32_t cell, const LabelItem& item, int32_t character, int32_t l,
            int32_t t, int32_t r, int32_t b, const int32_t world[2]) {
    if (s_Observer == nullptr) return;
    int32_t dx = 0, dy = 0;
    NameObstacleOffset(&dx, &dy);
    // The record lives on the stack and borrows the item's text pointer, so an observer that keeps
    // anything must copy it during the call.
    DrawnLabel d{kind,
                 cell,
                 item.classId,
                 item.text,
                 character,
                 {l + dx, t + dy, r + dx, b + dy},
                 {world[0], world[1]}};
    s_Observer(&d);
}

void DrawRoadNameLabels(NavContext* nav, const ViewTransform* view, uint32_t cell,
                        int16_t surface) {
    if (OpenCellLabels(nav, cell, view, LABEL_KIND_LINE) != 0) return;
    LabelItem item;
    // The length field of the flags has seven bits, so a name has at most 127 characters, each
    // needing an x and a y.
    int32_t screen[2 * 127];
    while (NextCellLabel(nav, &item) == 0) {
        if ((item.flags & 1) != 0) continue;
        const int32_t n = int32_t((item.flags >> 1) & 0x7F);
        if (n < 1) continue;
        int32_t f = 16, halo = 0;
        LineLabelFont(nav, int32_t(item.classId), &f, &halo);
        // Line labels have their text styles under the class id plus 1,000,000, as in
        // LabelStyleFont.
        const TextStyle* style = LabelTextStyle(nav, view, int32_t(item.classId) + 1000000);
        // Every character is projected, even one outside the view, because the reading direction
        // is judged from the first and last positions.
        for (int32_t k = 0; k < n; ++k)
            MapWorldToScreen(view, item.characters[k].x, item.characters[k].y, &screen[2 * k],
                             &screen[2 * k + 1]);
        const bool forward = IsReadingForward(screen, n) != 0;
        // A name with a character on an obstacle would read with a gap: it is left out whole.
        bool covered = false;
        for (int32_t k = 0; k < n && !covered; ++k) {
            const LabelPoint& p = item.characters[k];
            const int32_t world[2] = {p.x, p.y};
            int32_t s[2] = {0, 0};
            // Characters outside the view are not tested, as they will not be drawn. The tested
            // box is a square of the font size centred on the character, the same box that is
            // reported below.
            covered =
                ProjectVisiblePoint(view, world, s) != 0 &&
                MeetsNameObstacle(s[0] - f / 2, s[1] - f / 2, s[0] + f / 2, s[1] + f / 2) != 0;
        }
        if (covered) continue;
        for (int32_t k = 0; k < n; ++k) {
            // Against the reading direction the positions are used from the far end while the text
            // still runs from its start: in a name of three, the first character goes to position
            // 2.
            const LabelPoint& p = item.characters[forward ? k : n - 1 - k];
            const int32_t world[2] = {p.x, p.y};
            int32_t s[2] = {0, 0};
            // A name crossing the view's edge loses just the characters outside it.
            if (ProjectVisiblePoint(view, world, s) == 0) continue;
            const char16_t one[2] = {item.text[k], 0};
            // Characters below 256 are taken as half as wide, so they start a quarter of the font
            // size further right to stay centred: with 16 pixels, at 4 left of the point instead
            // of 8.
            const int32_t x = s[0] - f / 2 + (one[0] < 256 ? f / 4 : 0), y = s[1] - f / 2;
            DrawStyledText(style, x, y, one, surface);
            Report(LABEL_KIND_LINE, cell, item, k, s[0] - f / 2, s[1] - f / 2, s[0] + f / 2,
                   s[1] + f / 2, world);
        }
    }
}

void DrawShields(NavContext* nav, LabelEngine* e, const ViewTransform* view, uint32_t cell,
                 int16_t surface) {
    if (OpenCellLabels(nav, cell, view, LABEL_KIND_SHIELD) != 0) return;
    auto draw = LabelCallbackOf<DrawBoxFn>(e, LABEL_OPTION_DRAW_BOX);
    auto measure = LabelCallbackOf<MeasureBoxFn>(e, LABEL_OPTION_MEASURE_BOX);
    LabelItem item;
    while (NextCellLabel(nav, &item) == 0) {
        if ((item.flags & 1) != 0) continue;
        const int32_t world[2] = {item.x, item.y};
        int32_t s[2] = {0, 0};
        if (ProjectVisiblePoint(view, world, s) == 0) continue;
        const int32_t n = int32_t((item.flags >> 1) & 0x7F);
        // Without a measuring callback the size stays zero and the obstacle test shrinks to the
        // shield's centre point.
        int32_t w = 0, h = 0;
        if (measure != nullptr) measure(view->scale, int32_t(item.classId), item.text, n, &w, &h);
        if (MeetsNameObstacle(s[0] - w / 2, s[1] - h / 2, s[0] + w / 2, s[1] + h / 2) != 0)
            continue;
        // The painter gets the centre of the shield, not its corner, and has to agree with the
        // measured box used for the obstacle test.
        if (draw != nullptr)
            draw(view->scale, int32_t(item.classId), item.text, n, s[0], s[1], surface);
        Report(LABEL_KIND_SHIELD, cell, item, -1, s[0] - w / 2, s[1] - h / 2, s[0] + w / 2,
               s[1] + h / 2, world);
    }
}

void DrawPointTexts(NavContext* nav, LabelEngine* e, const ViewTransform* view, uint32_t cell,
                    int16_t surface) {
    if (OpenCellLabels(nav, cell, view, LABEL_KIND_POINT) != 0) return;
    auto symbolSize = LabelCallbackOf<SymbolSizeFn>(e, LABEL_OPTION_SYMBOL_SIZE);
    LabelItem item;
    while (NextCellLabel(nav, &item) == 0) {
        // Bits 8 to 11 hold the text's position. At 0 no text is drawn here but DrawPointSymbols
        // still draws the symbol; at 5 it is the other way round.
        const int32_t position = int32_t((item.flags >> 8) & 0xF);
        if ((item.flags & 1) != 0 || position == 0) continue;
        const int32_t world[2] = {item.x, item.y};
        int32_t s[2] = {0, 0};
        if (ProjectVisiblePoint(view, world, s) == 0) continue;
        int32_t f = 16, halo = 0;
        PointLabelFont(nav, int32_t(item.classId), &f, &halo);
        const TextStyle* style = LabelTextStyle(nav, view, int32_t(item.classId));
        const int32_t length = int32_t((item.flags >> 1) & 0x7F);
        // Room for the 127 characters the length field allows plus the terminator. The copy is
        // needed because the line break is overwritten below.
        char16_t text[128];
        int32_t breakAt = -1;
        for (int32_t i = 0; i < length; ++i) {
            text[i] = item.text[i];
            // The first line break alone splits the text; later ones stay inside the second line.
            if (text[i] == u'\n' && breakAt < 0) breakAt = i;
        }
        text[length] = 0;
        int32_t w = 0, h = 0, narrow = 0;
        if (breakAt >= 0) {
            // Replacing the break with a terminator turns the one buffer into two strings, the
            // second starting at breakAt + 1.
            text[breakAt] = 0;
            const int32_t a = TextPixelWidth(f, text, breakAt);
            const int32_t b = TextPixelWidth(f, text + breakAt + 1, length - breakAt - 1);
            // The box takes the wider line and two font heights: lines of 64 and 32 pixels in a
            // 16-pixel font give 64 by 32, with narrow at 32.
            w = a > b ? a : b;
            narrow = a > b ? b : a;
            h = 2 * f;
        } else {
            w = TextPixelWidth(f, text, length);
            h = f;
        }
        int32_t sw = 0, sh = 0;
        if (symbolSize != nullptr) symbolSize(view->scale, int32_t(item.classId), &sw, &sh);
        int32_t left = 0, top = 0;
        AnchorTextBox(s[0], s[1], w, h, sw, sh, position, &left, &top);
        // The whole box is tested, so a two-line text is drawn complete or not at all.
        if (MeetsNameObstacle(left, top, left + w, top + h) != 0) continue;
        if (breakAt < 0) {
            DrawStyledText(style, left, top, text, surface);
        } else {
            const int32_t firstChars = breakAt, secondChars = length - breakAt - 1;
            // The line with fewer characters is centred under or over the other. With a longer
            // first line, w = 64 and narrow = 32, the second line starts 16 pixels further right.
            const bool secondLonger = secondChars > firstChars;
            DrawStyledText(style, secondLonger ? left + (w - narrow) / 2 : left, top, text,
                           surface);
            DrawStyledText(style, secondLonger ? left : left + (w - narrow) / 2, top + f + halo,
                           text + breakAt + 1, surface);
        }
        Report(LABEL_KIND_POINT, cell, item, -1, left, top, left + w, top + h, world);
    }
}

void DrawPointSymbols(NavContext* nav, const ViewTransform* view, uint32_t cell, int16_t surface) {
    if (OpenCellLabels(nav, cell, view, LABEL_KIND_POINT) != 0) return;
    // No null check is needed: DrawRoadNames has already reached the engine through this same
    // pointer.
    MapDrawContext* ctx = nav->mapDraw;
    const uint16_t mode = uint16_t((ctx->renderOptions.layerFlags >> 4) & 3);
    LabelItem item;
    while (NextCellLabel(nav, &item) == 0) {
        // Position 5 means a label without a symbol. Position 0 passes, so a label without text
        // still shows its symbol.
        if ((item.flags & 1) != 0 || ((item.flags >> 8) & 0xF) == 5) continue;
        const int32_t world[2] = {item.x, item.y};
        int32_t s[2] = {0, 0};
        if (ProjectVisiblePoint(view, world, s) == 0) continue;
        const SymbolStyle* style = FindSymbolStyle(nav, item.classId);
        SymbolSize size{};
        // A class without a style, or a style with no size for this view, draws and reports
        // nothing.
        if (style == nullptr || ChooseSymbolSize(style, view, mode, s, &size) != 0) continue;
        if (ctx->mapSymbolPainter != nullptr)
            ctx->mapSymbolPainter(s[0], s[1], item.classId, 1, size.symbolId, surface);
        // Symbols are not tested against name obstacles, unlike the texts and shields.
        Report(8, cell, item, -1, s[0] - size.width / 2, s[1] - size.height / 2,
               s[0] + size.width / 2, s[1] + size.height / 2, world);
    }
}

} // namespace

void SetLabelDrawObserver(LabelDrawObserver observer) {
    s_Observer = observer;
}

int32_t DrawRoadNames(NavContext* nav, const ViewTransform* view, int16_t surface) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || view == nullptr) return LABEL_MISSING_ARGUMENT;
    uint32_t cells[FRAME_CELL_CAPACITY];
    int32_t count = FRAME_CELL_CAPACITY;
    const int32_t listed = CollectVisibleCells(3, view, cells, &count);
    if (listed != 0) return listed;
    // The count is capped at the array's capacity before it is used as the loop bound.
    if (count > FRAME_CELL_CAPACITY) count = FRAME_CELL_CAPACITY;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t cell = cells[i];
        // A cell whose layout cannot be made is skipped and the remaining cells still draw.
        if (EnsureCellLayout(nav, view, cell) != 0) continue;
        DrawRoadNameLabels(nav, view, cell, surface);
        DrawShields(nav, e, view, cell, surface);
        DrawPointTexts(nav, e, view, cell, surface);
        // Symbols come last within their own cell only; texts of a later cell can still be painted
        // over them.
        DrawPointSymbols(nav, view, cell, surface);
    }
    // Freed once after all cells rather than per cell. FreeLabelWork does nothing if no work block
    // exists.
    FreeLabelWork(e);
    return 0;
}
