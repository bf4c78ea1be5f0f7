// The running program's map frames for the end-to-end tests: a named view drawn through the
// map view's drawing request, and the comparison with the reference frames kept in
// tests/e2e/frames (written again only with NAVI_UPDATE_FRAMES set; a mismatch leaves the frame
// and a diff picture in build/frame-diffs).
#pragma once

#include "tests/harness/navi_probe.h"
#include "tests/build_paths.h"
#include "tests/harness/card_test.h"
#include "tools/framekit/frame_png.h"
#include "tools/framekit/named_views.h"
#include "tools/stylekit/stylekit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Draws the view on the program's main thread; the display surface (800 x 480) lands in pixels.
// A POI list mode other than 0 stands for this drawing only.
inline NaviMapDrawProbe DrawNamedView(int32_t (*draw)(NaviMapDrawProbe*), const NamedView& v,
                                      int16_t force, std::vector<uint16_t>* pixels,
                                      int32_t poiListMode = 0, bool hideNames = false) {
    pixels->assign(800 * 480, 0);
    NaviMapDrawProbe p{};
    p.centreX = v.centreX;
    p.centreY = v.centreY;
    p.scale = v.scale;
    p.angle = v.angle;
    p.force = force;
    p.birdsEye = v.birdsEye;
    p.tilt = v.tilt;
    p.perspective = v.perspective;
    p.pixels = pixels->data();
    p.capacity = int32_t(pixels->size());
    p.poiListMode = poiListMode;
    p.hideNames = hideNames ? 1 : 0;
    intptr_t ok = 0;
    EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(draw(&p)); }, &ok));
    EXPECT_EQ(ok, 1);
    return p;
}

// A part of a frame a reference does not hold: the reference's pixels stand there.
struct FrameRect {
    int32_t x0, y0, x1, y1; // x1, y1 exclusive
};

// Pixels differing by more than one level in a channel: llvmpipe repeats its pixels only on one
// CPU and Mesa build.
inline int64_t FarPixels(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    int64_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int dr = std::abs(int(a[i] >> 11) - int(b[i] >> 11));
        const int dg = std::abs(int(a[i] >> 5 & 63) - int(b[i] >> 5 & 63));
        const int db = std::abs(int(a[i] & 31) - int(b[i] & 31));
        n += dr > 1 || dg > 1 || db > 1 ? 1 : 0;
    }
    return n;
}

// Compares the frame (800 x 480 unless told) with tests/e2e/frames/<name>.png.
inline void ExpectReferenceFrame(const std::string& name, std::vector<uint16_t> pixels,
                                 int32_t width = 800, int32_t height = 480,
                                 std::vector<FrameRect> ignored = {}) {
    namespace fs = std::filesystem;
    const std::string references = NaviSourceDir() + "/tests/e2e/frames";
    const std::string diffs = NaviBinaryDir() + "/frame-diffs";
    const std::string path = references + "/" + name + ".png";
    ASSERT_EQ(pixels.size(), size_t(width) * size_t(height)) << name;
    if (std::getenv("NAVI_UPDATE_FRAMES") != nullptr) {
        fs::create_directories(references);
        EXPECT_TRUE(WriteFramePng(path, pixels.data(), width, height)) << path;
        return;
    }
    std::vector<uint16_t> expected;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ReadFramePng(path, &expected, &w, &h)) << path;
    ASSERT_EQ(w, width) << path;
    ASSERT_EQ(h, height) << path;
    for (const FrameRect& r : ignored)
        for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, height); ++y)
            for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, width); ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] =
                    expected[size_t(y) * size_t(width) + size_t(x)];
    if (expected == pixels) return;
    fs::create_directories(diffs);
    WriteFramePng(diffs + "/" + name + ".png", pixels.data(), width, height);
    const int64_t n =
        WriteFrameDiffPng(diffs + "/" + name + ".diff.png", expected, pixels, width, height);
    ADD_FAILURE() << name << ": " << n << " pixels differ from " << path << "; see " << diffs;
}

// Day colours of the sample styles as [r, g, b] lists: `roads` the lines and casings of the
// road classes (the bands' entries), `others` the fills and edges of the map's areas and the
// colours of its other lines (the band-0 block), which the frame must not count as road.
struct FrameColours {
    std::vector<uint32_t> roads, others;
};
inline FrameColours SampleFrameColours() {
    const StyleSpec style = SampleStyle();
    FrameColours c;
    auto lineColour = [&](int16_t index) {
        return style.dayPalette[size_t(style.lineStyles[size_t(index)].colourIndex)];
    };
    for (const ScaleStyle& s : style.scaleStyles) {
        const bool road = s.bandId != 0 && s.styleId >= 51 && s.styleId <= 60;
        const bool mapLine = s.bandId == 0 && s.styleId != 5 && s.styleId < 10000;
        if (road || mapLine)
            for (int16_t index : {s.lineIndex, s.outlineIndex})
                (road ? c.roads : c.others).push_back(lineColour(index));
    }
    for (const AreaStyleLink& l : style.areaStyleLinks) {
        if (l.featureId == 0 || l.featureId >= 10000) continue;
        const AreaStyle& a = style.areaStyles[size_t(l.areaStyleIndex)];
        c.others.push_back(style.dayPalette[size_t(a.fillIndex)]);
        if (a.width > 0) c.others.push_back(style.dayPalette[size_t(a.lineIndex)]);
    }
    return c;
}

// A colour as the 16-bit frame holds it.
inline uint32_t As565(uint32_t bgr) {
    return ((bgr & 0xF8) << 8) | ((bgr >> 5) & 0x7E0) | ((bgr >> 19) & 0x1F);
}
