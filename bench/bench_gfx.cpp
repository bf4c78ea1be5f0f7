// One 800 x 480 frame of a map-like scene drawn by the system's 2D library and by cairo on an
// RGB16_565 image surface: a surface fill, a full-frame blit, 1,000 filled polygons, 2,000
// wide polyline segments and 200 text labels; cairo once as it comes (anti-aliased shapes) and
// once with aliased shapes like ours. The fonts are the sample card's (made by
// make_fonts into NAVI_FONT_DIR, default /tmp/navi_bench_fonts).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/config.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_polygon.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_text.h"
#include "port/win_file.h"
#include "tests/build_paths.h"

namespace {

constexpr int32_t kW = 800, kH = 480;

// pts holds x and y in turn, so the number of points is half its size. Colours have red in the low
// byte; a non-zero top byte in fill makes it translucent (see SetColour).
struct Poly {
    std::vector<int32_t> pts;
    uint32_t fill, line;
};
struct Road {
    std::vector<int32_t> pts;
    uint32_t color;
    int32_t width;
};
// The same string twice: UTF-16 for GfxDrawText and UTF-8 for cairo. size is the library's font
// size, which DrawCairo turns into pixels.
struct Label {
    int32_t x, y;
    std::u16string text;
    std::string utf8;
    int16_t size;
};

struct Scene {
    std::vector<Poly> polys;
    std::vector<Road> roads;
    std::vector<Label> labels;
};

// Encodes each UTF-16 unit by itself in one to three bytes, so U+4EBA becomes E4 BA BA. Surrogate
// pairs are not joined, so the text must stay within the Basic Multilingual Plane, as the scene's
// names do.
std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Builds the scene from a fixed seed, so runs of the same build draw the same shapes. All random
// values come from one generator in turn; adding or moving a uni call changes everything generated
// after it.
Scene MakeScene() {
    Scene s;
    std::mt19937 rng(20261214);
    auto uni = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const uint32_t areaColours[] = {0xC8E6C9, 0xB3E5FC, 0xFFF9C4, 0xE0E0E0, 0xD7CCC8};
    for (int32_t i = 0; i < 1000; ++i) {
        Poly p;
        int32_t cx = uni(-20, kW + 20), cy = uni(-20, kH + 20), r = uni(8, 40);
        int32_t n = uni(4, 9);
        for (int32_t k = 0; k < n; ++k) {
            // The corners go round the centre at even angles and only their distance varies, from
            // 0.6 to 1.0 of r (r = 40 and a draw of 50 give 32). The outline therefore keeps its
            // order round the centre but may be concave.
            double a = 2 * M_PI * k / n;
            double rr = r * (0.6 + 0.4 * (uni(0, 100) / 100.0));
            p.pts.push_back(cx + static_cast<int32_t>(rr * std::cos(a)));
            p.pts.push_back(cy + static_cast<int32_t>(rr * std::sin(a)));
        }
        // Every fourth polygon gets 0x80 in the top byte, which SetColour reads as half opacity.
        // As 4 and 5 share no factor, the 250 translucent ones are spread evenly, 50 to each area
        // colour.
        p.fill = areaColours[i % 5] | (i % 4 == 0 ? 0x80000000u : 0);
        p.line = 0x808080;
        s.polys.push_back(p);
    }
    const uint32_t roadColours[] = {0x3399FF, 0x66CCFF, 0xFFFFFF, 0x00A5FF};
    for (int32_t i = 0; i < 200; ++i) { // 200 polylines of 10 segments
        Road r;
        int32_t x = uni(0, kW), y = uni(0, kH);
        // Eleven points make ten segments, so 200 roads give the 2,000 segments. The walk may step
        // outside the frame, which leaves some clipping to both libraries.
        for (int32_t k = 0; k <= 10; ++k) {
            r.pts.push_back(x);
            r.pts.push_back(y);
            x += uni(-60, 60);
            y += uni(-40, 40);
        }
        r.color = roadColours[i % 4];
        r.width = 3 + (i % 4) * 2;
        s.roads.push_back(r);
    }
    const char16_t* names[] = {u"\u4EBA\u6C11\u8DEF",       u"\u4E2D\u5C71\u5927\u9053",
                               u"\u5317\u4EAC\u7AD9",       u"\u9AD8\u901F\u516C\u8DEF\u51FA\u53E3",
                               u"\u4E1C\u65B9\u5E7F\u573A", u"G4 \u4EAC\u6E2F\u6FB3"};
    const int16_t sizes[] = {5, 10, 20};
    for (int32_t i = 0; i < 200; ++i) {
        Label l;
        l.x = uni(-10, kW - 60);
        l.y = uni(-5, kH - 20);
        // Six names against three sizes ties each name to one size: the first and fourth are drawn
        // at 5, the second and fifth at 10, the third and sixth at 20.
        l.text = names[i % 6];
        l.utf8 = ToUtf8(l.text);
        l.size = sizes[i % 3];
        s.labels.push_back(l);
    }
    return s;
}

// Built on first use and then shared, so both libraries draw identical input. The benchmarks call
// it before their loops to keep the building out of the timing.
const Scene& TheScene() {
    static const Scene scene = MakeScene();
    return scene;
}

// Does its work on the first call and returns the remembered result after that, since BM_Ours runs
// once or more for each argument. The result covers the context and surfaces 2 and 3; failing to
// make the fonts only prints a message.
bool SetUpLibrary() {
    static bool done = false, ok = false;
    if (done) return ok;
    done = true;
    const char* env = std::getenv("NAVI_FONT_DIR");
    std::string dir = env != nullptr ? env : "/tmp/navi_bench_fonts";
    // This one font file stands for the whole set: when it is there, the folder is used as it is
    // and make_fonts is not run.
    if (!std::filesystem::exists(dir + "/ZEBFNT28.PRF")) {
        std::filesystem::create_directories(dir);
        std::string cmd = NaviBinaryDir() + "/tools/fontkit/make_fonts " + dir;
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "bench_gfx: no fonts\n");
    }
    g_NaviConfig.MemoryMode = 2;
    port::MountCard(dir);
    GfxSetLayerCode("2110");
    GfxSetScreenSize(kW, kH, nullptr);
    ok = GfxCreateContext() == 0 && GfxSurfaceBits(2) != nullptr && GfxSurfaceBits(3) != nullptr;
    GfxLoadFonts("\\Storage Card\\Navi", "\\");
    // Surface 3 is the background that DrawOurs blits to surface 2 for the whole frame, in the
    // same colour RunCairo gives its own background.
    GfxFillSurface(240, 236, 228, 3);
    return ok;
}

// The values are the benchmarks' arguments. The fill and the blit belong to kWhole alone, so its
// time holds more than the other three parts together.
enum Part { kWhole, kPolygons, kLines, kText };

// Draws the chosen part on surface 2. Only kWhole repaints the surface first; a single part is
// drawn over what the previous pass left.
void DrawOurs(int32_t part) {
    const Scene& s = TheScene();
    const int16_t surf = 2;
    if (part == kWhole) {
        // The blit covers all that this fill paints. Both are there to be timed, as are the two
        // cairo_paint calls in DrawCairo.
        GfxFillSurface(240, 236, 228, surf);
        GfxBlit(3, 0, 0, kW, kH, 0, 0, surf);
    }
    if (part == kWhole || part == kPolygons) {
        for (const Poly& p : s.polys) {
            GfxSetPen(p.line, p.fill, 1, surf);
            GfxPenPolygon(p.pts.data(), static_cast<int32_t>(p.pts.size() / 2), surf);
        }
    }
    if (part == kWhole || part == kLines) {
        for (const Road& r : s.roads) {
            GfxSetPen(r.color, kNoColor, r.width, surf);
            GfxPenPolyline(r.pts.data(), static_cast<int32_t>(r.pts.size() / 2), surf);
        }
    }
    if (part == kWhole || part == kText) {
        for (const Label& l : s.labels) {
            GfxDrawText(l.x, l.y, l.text.c_str(), 0x202020, kNoColor, l.size, surf);
        }
    }
}

// Splits a colour with red in the low byte: 0x00A5FF is red 255, green 165, blue 0. A top byte of
// 0 means opaque; other values go to steps of 1/32, so 0x80 gives 129 >> 3 = 16, or 0.5, and 0xFF
// gives 1.0, while 1 to 6 come out fully transparent.
void SetColour(cairo_t* cr, uint32_t c) {
    double a = (c >> 24) == 0 ? 1.0 : ((((c >> 24) + 1) >> 3) / 32.0);
    cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                          ((c >> 16) & 0xFF) / 255.0, a);
}

void DrawCairo(cairo_t* cr, cairo_surface_t* background, int32_t part) {
    const Scene& s = TheScene();
    if (part == kWhole) {
        cairo_set_source_rgb(cr, 240 / 255.0, 236 / 255.0, 228 / 255.0);
        cairo_paint(cr);
        cairo_set_source_surface(cr, background, 0, 0);
        cairo_paint(cr);
    }
    if (part == kWhole || part == kPolygons) {
        cairo_set_line_width(cr, 1.0);
        for (const Poly& p : s.polys) {
            cairo_move_to(cr, p.pts[0], p.pts[1]);
            for (size_t k = 2; k < p.pts.size(); k += 2)
                cairo_line_to(cr, p.pts[k], p.pts[k + 1]);
            cairo_close_path(cr);
            SetColour(cr, p.fill);
            // Keeps the path for the outline stroke below; a plain cairo_fill would clear it and
            // leave nothing to stroke.
            cairo_fill_preserve(cr);
            SetColour(cr, p.line);
            cairo_stroke(cr);
        }
    }
    if (part == kWhole || part == kLines) {
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (const Road& r : s.roads) {
            cairo_set_line_width(cr, r.width);
            cairo_move_to(cr, r.pts[0], r.pts[1]);
            for (size_t k = 2; k < r.pts.size(); k += 2)
                cairo_line_to(cr, r.pts[k], r.pts[k + 1]);
            SetColour(cr, r.color);
            cairo_stroke(cr);
        }
    }
    if (part == kWhole || part == kText) {
        cairo_select_font_face(cr, "WenQuanYi Zen Hei", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        SetColour(cr, 0x202020);
        for (const Label& l : s.labels) {
            double px = l.size == 5 ? 20 : l.size == 10 ? 24 : 28;
            cairo_set_font_size(cr, px);
            // cairo places text by its baseline, so l.y is taken as the top and moved down by 0.86
            // of the size: y = 100 at 24 pixels gives 120.64.
            cairo_move_to(cr, l.x, l.y + px * 0.86);
            cairo_show_text(cr, l.utf8.c_str());
        }
    }
}

void BM_Ours(benchmark::State& state) {
    if (!SetUpLibrary()) {
        state.SkipWithError("graphics context");
        return;
    }
    TheScene();
    for (auto _ : state) {
        DrawOurs(static_cast<int32_t>(state.range(0)));
        benchmark::ClobberMemory();
    }
}

// Draws the scene on surfaces of its own with the given anti-aliasing for shapes. It does not need
// SetUpLibrary, so a run limited to cairo makes no fonts and mounts no card.
void RunCairo(benchmark::State& state, cairo_antialias_t shapes) {
    TheScene();
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kW, kH);
    cairo_surface_t* background = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kW, kH);
    cairo_t* bg = cairo_create(background);
    cairo_set_source_rgb(bg, 240 / 255.0, 236 / 255.0, 228 / 255.0);
    cairo_paint(bg);
    cairo_destroy(bg);
    cairo_t* cr = cairo_create(target);
    // Shapes only: text keeps the font's anti-aliasing, as ours does.
    cairo_set_antialias(cr, shapes);
    for (auto _ : state) {
        DrawCairo(cr, background, static_cast<int32_t>(state.range(0)));
        // Inside the loop, so that any drawing cairo still holds back is finished and counted in
        // the pass that asked for it.
        cairo_surface_flush(target);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(background);
    cairo_surface_destroy(target);
}

// cairo as it comes: anti-aliased shapes, which ours are not.
void BM_Cairo(benchmark::State& state) {
    RunCairo(state, CAIRO_ANTIALIAS_DEFAULT);
}

// Like for like: aliased shapes on both sides.
void BM_CairoAliased(benchmark::State& state) {
    RunCairo(state, CAIRO_ANTIALIAS_NONE);
}

// Arguments: 0 the whole frame, 1 filled and outlined polygons, 2 wide polylines (ours stamps
// a square pen without join geometry, cairo strokes with round joins), 3 text labels.
BENCHMARK(BM_Ours)->Arg(kWhole)->Arg(kPolygons)->Arg(kLines)->Arg(kText)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Cairo)->Arg(kWhole)->Arg(kPolygons)->Arg(kLines)->Arg(kText)->Unit(
    benchmark::kMillisecond);
// Set against BM_Cairo at the same argument, the difference is what anti-aliased shapes cost; the
// text part should hardly change.
BENCHMARK(BM_CairoAliased)
    ->Arg(kWhole)
    ->Arg(kPolygons)
    ->Arg(kLines)
    ->Arg(kText)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
