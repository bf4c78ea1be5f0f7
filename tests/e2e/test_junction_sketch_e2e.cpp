// The sketch of a pictured junction through the real start-up: the drive card's replayed drive
// (tests/e2e/picture_drive.h) with the card's junction pictures damaged (their records kept,
// their data cleared, so guidance lists the pictured junction but no picture can be shown). While
// the junction is ahead the junction panel shows the inset beside the map in the picture's place,
// and the inset is the sketch of the route's span: the route's pen runs up the panel from its lower
// part to its upper part; no picture is shown at any time. The panel's free part at the first
// step at most 150 m before the junction is compared with its reference frame (tests/e2e/frames/
// sketch-panel.png, written again only with NAVI_UPDATE_FRAMES set; a mismatch leaves the part
// and a diff picture in build/frame-diffs), and the sketch is drawn once: every later step's
// part is the same.
#include "tests/build_paths.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/picture_drive.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tools/framekit/frame_png.h"
#include "tools/stylekit/stylekit.h"

#include "mapdb/picture_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace test_junction_sketch_e2e {

// The landscape map screen with a half-screen panel: the zoom buttons at its left and the
// distance box at its bottom lie over it.
constexpr int32_t kPanelW = 400, kPanelH = 480;
constexpr int32_t kFreeLeft = 80, kFreeRight = kPanelW - 4, kFreeTop = 4, kFreeBottom = 390;
constexpr int32_t kMapViewMode = 1, kPictureMode = 4, kFullPictureMode = 5;
constexpr int32_t kPictureView = 4;
constexpr int32_t kRoutePen = 18; // the sample style's inset route
constexpr int32_t kReferenceMetres = 150;

uint16_t As565(uint32_t bgr) {
    return uint16_t(((bgr & 0xF8) << 8) | ((bgr >> 5) & 0x7E0) | ((bgr >> 19) & 0x1F));
}
bool Same(uint16_t a, uint16_t b) {
    return (a & ~1u) == (b & ~1u);
}

uint32_t Le32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Zeroes the stored bytes of every picture of a picture file (records of 24 bytes from id 1 on:
// offset at +8, the stored size in the upper 24 bits of +12; the table ends where the first
// data begins). The number of pictures cleared.
int ClearPictureData(const std::string& path) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const uint64_t size = std::filesystem::file_size(path);
    uint64_t tableEnd = size;
    int cleared = 0;
    for (uint64_t id = 1; (id + 1) * PICTURE_FILE_RECORD_BYTES <= tableEnd; ++id) {
        uint8_t rec[PICTURE_FILE_RECORD_BYTES] = {};
        f.seekg(std::streamoff(id * PICTURE_FILE_RECORD_BYTES));
        if (!f.read(reinterpret_cast<char*>(rec), sizeof rec)) break;
        const uint64_t offset = Le32(rec + 8), stored = Le32(rec + 12) >> 8;
        if (stored == 0 || offset < (id + 1) * PICTURE_FILE_RECORD_BYTES || offset + stored > size)
            continue;
        tableEnd = std::min(tableEnd, offset);
        const std::vector<char> zeros(stored, 0);
        f.seekp(std::streamoff(offset));
        f.write(zeros.data(), std::streamsize(stored));
        ++cleared;
    }
    return f.good() ? cleared : 0;
}

// The panel's free part of the frame, row by row.
std::vector<uint16_t> FreePart(const std::vector<uint16_t>& frame) {
    std::vector<uint16_t> part;
    for (int32_t y = kFreeTop; y < kFreeBottom; ++y)
        for (int32_t x = kFreeLeft; x < kFreeRight; ++x)
            part.push_back(frame[size_t(y) * 800 + size_t(x)]);
    return part;
}

void ExpectReferencePart(const std::vector<uint16_t>& part) {
    namespace fs = std::filesystem;
    const int32_t w = kFreeRight - kFreeLeft, h = kFreeBottom - kFreeTop;
    const std::string path = NaviSourceDir() + "/tests/e2e/frames/sketch-panel.png";
    if (std::getenv("NAVI_UPDATE_FRAMES") != nullptr) {
        EXPECT_TRUE(WriteFramePng(path, part.data(), w, h)) << path;
        return;
    }
    std::vector<uint16_t> expected;
    int32_t ew = 0, eh = 0;
    ASSERT_TRUE(ReadFramePng(path, &expected, &ew, &eh)) << path;
    ASSERT_EQ(ew, w);
    ASSERT_EQ(eh, h);
    if (expected == part) return;
    const std::string diffs = NaviBinaryDir() + "/frame-diffs";
    fs::create_directories(diffs);
    WriteFramePng(diffs + "/sketch-panel.png", part.data(), w, h);
    const int64_t n = WriteFrameDiffPng(diffs + "/sketch-panel.diff.png", expected, part, w, h);
    ADD_FAILURE() << n << " pixels of the sketch differ from " << path << "; see " << diffs;
}

class JunctionSketchEndToEnd : public HarnessCardTest {};

TEST_F(JunctionSketchEndToEnd, APicturedJunctionWhosePictureCannotBeReadShowsItsSketch) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    gpskit::DriveSpec spec;
    ASSERT_TRUE(WritePictureDrive(card_, &spec));
    // Every picture of the card loses its data, its record kept: guidance still finds the
    // junction's picture, but neither the JPEG nor the packed pixels can be shown.
    int damaged = 0;
    for (const auto& e : std::filesystem::directory_iterator(card_)) {
        if (e.path().filename().string().rfind("RUDIDOV", 0) != 0) continue;
        damaged += ClearPictureData(e.path().string());
    }
    ASSERT_GT(damaged, 0) << "the card has no pictures";

    ASSERT_TRUE(StartThroughStartUp());
    HarnessTap(400, 240); // past the start-up notice to the main map
    auto fn = LoadedEntry<int32_t (*)(NaviJunctionPanelProbe*)>(NaviProbedLibraryPath(),
                                                                "NaviProbeJunctionPanel");
    ASSERT_NE(fn, nullptr);
    const uint16_t route = As565(SampleStyle().dayPalette[kRoutePen]);
    std::string trace;
    int32_t pictureSteps = 0, sketches = 0;
    std::vector<uint16_t> reference;
    for (int s = 0; s < spec.seconds + 5 && HarnessRunning(); ++s) {
        HarnessAdvance(1000);
        NaviJunctionPanelProbe j{};
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&j)); }, &ok));
        ASSERT_EQ(ok, 1);
        trace += std::to_string(j.viewMode) + "/" + std::to_string(j.panelMode) + "@" +
                 std::to_string(j.nextDistance) + " ";
        EXPECT_NE(j.panelMode, kPictureMode) << trace;
        EXPECT_NE(j.panelMode, kFullPictureMode) << trace;
        if (j.viewMode != kPictureView) continue;
        ++pictureSteps;
        if (j.panelMode != kMapViewMode) continue;
        ++sketches;
        SCOPED_TRACE("second " + std::to_string(s));
        int w = 0, h = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        ASSERT_EQ(w, 800);
        ASSERT_EQ(h, kPanelH);
        // The route's pixels in the panel, and the rows they cover.
        int32_t inPanel = 0, rows = 0, low = 0, high = 0;
        for (int32_t y = kFreeTop; y < kFreeBottom; ++y) {
            int32_t inRow = 0;
            for (int32_t x = kFreeLeft; x < kFreeRight; ++x)
                inRow += Same(frame[size_t(y) * 800 + size_t(x)], route);
            inPanel += inRow;
            rows += inRow > 0;
            if (inRow > 0 && y >= kFreeBottom - (kFreeBottom - kFreeTop) / 3) ++low;
            if (inRow > 0 && y < kFreeTop + (kFreeBottom - kFreeTop) / 3) ++high;
        }
        EXPECT_GT(inPanel, 300) << trace;
        EXPECT_GT(rows, (kFreeBottom - kFreeTop) / 2) << "the route runs up the panel";
        EXPECT_GT(low, 10) << "the route enters from below";
        EXPECT_GT(high, 10) << "and leaves above";
        const std::vector<uint16_t> part = FreePart(frame);
        if (reference.empty() && j.nextDistance <= kReferenceMetres) {
            reference = part;
            ExpectReferencePart(part);
        } else if (!reference.empty()) {
            EXPECT_EQ(part, reference) << "the sketch changed at " << j.nextDistance << " m";
        }
    }
    EXPECT_FALSE(reference.empty()) << "no sketch within " << kReferenceMetres << " m: " << trace;
    EXPECT_GE(pictureSteps, 3) << "the junction was never ahead: " << trace;
    // Guidance may turn to the picture after a step's paint: that step shows the map alone.
    EXPECT_GE(sketches + 1, pictureSteps) << trace;
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
}

} // namespace test_junction_sketch_e2e
