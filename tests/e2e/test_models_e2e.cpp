// The 3D map view through the real start-up on the sample card: at each landmark's named views
// (3D scale levels 0..3, turned 0 and 40 degrees) the main map is drawn as its refresh draws it,
// and what the composite changed is checked against an outside pinhole camera worked in double
// precision from the view's eye height, tilt, field of view, anchor and rotation, in the map's
// own units: every changed pixel lies within the projected box of a landmark (2 pixels and the
// map's own stretch of slack), each landmark the scale level shows changes pixels inside its
// box, and the footprint corners the map view projects agree with the camera within 2 pixels (the
// models stand where the map draws their buildings). Panning uploads each texture once; the
// dirty-rectangle modes composite what the whole block does. On both drawing paths and both
// read-back formats; a card without the model table draws the map alone; scale level 4
// composites nothing.
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/build_paths.h"
#include "tests/e2e/frame_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/framekit/frame_png.h"
#include "tools/framekit/named_views.h"
#include "tools/cfgkit/navi3d_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_models_e2e {

namespace fs = std::filesystem;

struct Landmark {
    int index;
    std::string name;
    int kind; // the kit's building kind: one texture unit a kind
    double height;
    int32_t x, y, level;
    std::vector<std::pair<int32_t, int32_t>> footprint;
};

std::vector<Landmark> ReadLandmarks() {
    std::vector<Landmark> out;
    std::ifstream in(SampleCardTemplate() + ".landmarks.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        std::string field;
        while (std::getline(s, field, '\t'))
            f.push_back(field);
        if (f.size() < 10) continue;
        Landmark l{std::stoi(f[0]), f[1],
                   std::stoi(f[3]), std::stod(f[4]),
                   std::stoi(f[6]), std::stoi(f[7]),
                   std::stoi(f[8]), {}};
        for (size_t i = 9; i < f.size(); ++i) {
            const size_t comma = f[i].find(',');
            l.footprint.push_back(
                {std::stoi(f[i].substr(0, comma)), std::stoi(f[i].substr(comma + 1))});
        }
        out.push_back(std::move(l));
    }
    return out;
}

// The outside camera: a pinhole at the view's eye height over the ground point the map's
// bird's-eye set-up puts it at, tilted from straight down, turned with the map.
struct Pinhole {
    double cx, cy; // the view centre (map units)
    double metresPerUnitX, metresPerUnitY;
    double cosA, sinA; // the map's rotation
    double ahead;      // metres from the camera's foot to the centre
    double eye;        // metres
    double heightScale;
    double sinT, cosT;
    double focalPixels;
    double anchorX, rowCentre;

    // The camera in the map's own terms: map units converted as its transform converts them
    // (whole units a pixel, 3 and 2 where 3.006 and 2.056 are exact at 1:450), so the ground
    // lies where the map draws it. A metre up (the models' heights) is drawn as a metre across
    // is on average over the two axes, the mean of whole / exact: heightScale, or none.
    Pinhole(const NaviMap3DProbe& p, int32_t x, int32_t y, bool heights = true) {
        const double pi = 3.14159265358979323846;
        cx = x;
        cy = y;
        metresPerUnitX = p.metresPerPixelX / p.wholeUnitsPerPixelX;
        metresPerUnitY = p.metresPerPixelY / p.wholeUnitsPerPixelY;
        heightScale = heights ? 1 / std::sqrt(p.wholeUnitsPerPixelX / p.unitsPerPixelX *
                                              p.wholeUnitsPerPixelY / p.unitsPerPixelY)
                              : 0;
        ahead = p.groundOriginY * p.metresPerPixelY;
        eye = -p.eyeDistance * p.metresPerPixelX;
        cosA = std::cos(p.angleDrawn * pi / 180);
        sinA = std::sin(p.angleDrawn * pi / 180);
        sinT = std::sin(p.tilt * pi / 180);
        cosT = std::cos(p.tilt * pi / 180);
        focalPixels = (p.height / 2.0) / std::tan(p.perspective / 2.0 * pi / 180);
        anchorX = p.anchorX;
        rowCentre = (p.height - 1) / 2.0;
    }
    // Screen position of a map point z metres up; false behind the camera.
    bool Project(double x, double y, double z, double* sx, double* sy) const {
        z *= heightScale;
        const double e = (x - cx) * metresPerUnitX, n = (y - cy) * metresPerUnitY;
        const double right = e * cosA - n * sinA;
        const double forward = e * sinA + n * cosA + ahead;
        const double depth = forward * sinT + (eye - z) * cosT;
        const double up = forward * cosT - (eye - z) * sinT;
        if (depth < 1) return false;
        *sx = anchorX + focalPixels * right / depth;
        *sy = rowCentre - focalPixels * up / depth;
        return true;
    }
};

struct Box {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    bool Contains(int32_t x, int32_t y, double slack) const {
        return x >= x0 - slack && x <= x1 + slack && y >= y0 - slack && y <= y1 + slack;
    }
    // Pixels from the box to the point (0 inside), less the part of the box's size the map's
    // own stretch leaves open (a model in metres cannot follow a map stretched unequally on
    // its two axes).
    double Outside(int32_t x, int32_t y, double stretch) const {
        const double dx = std::max({x0 - x, x - x1, 0.0}), dy = std::max({y0 - y, y - y1, 0.0});
        return std::max(std::hypot(dx, dy) - stretch * std::hypot(x1 - x0, y1 - y0), 0.0);
    }
};

class ModelsEndToEnd : public HarnessCardTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        landmarks_ = ReadLandmarks();
    }
    bool Start(bool withModels) {
        LayStartableCardOnTheMap(card_);
        if (!fs::exists(card_ + "/NaviGLES.dll")) return false;
        const std::vector<uint8_t> config = Navi3DConfigBytes(Navi3DConfigVariant(GetParam()));
        std::ofstream(card_ + "/Navi3DCfg.dll", std::ios::binary)
            .write(reinterpret_cast<const char*>(config.data()), std::streamsize(config.size()));
        if (!withModels)
            for (const char* ext : {".CDX", ".CDT", ".CDJ"})
                fs::remove(card_ + "/NAVI3DML" + ext);
        if (!StartThroughStartUp()) return false;
        probe_ =
            LoadedEntry<int32_t (*)(NaviMap3DProbe*)>(NaviProbedLibraryPath(), "NaviProbeMap3D");
        return probe_ != nullptr;
    }
    std::unique_ptr<NaviMap3DProbe> Draw(int32_t x, int32_t y, int32_t level, int16_t angle,
                                         const Landmark* of = nullptr, int32_t dirtyMode = 0) {
        auto p = std::make_unique<NaviMap3DProbe>();
        p->dirtyRectMode = dirtyMode;
        p->centreX = x;
        p->centreY = y;
        p->scaleLevel = level;
        p->angle = angle;
        before_.assign(800 * 480, 0);
        after_.assign(800 * 480, 0);
        p->before = before_.data();
        p->after = after_.data();
        p->capacity = int32_t(before_.size());
        // The landmark's footprint, then every landmark's placement point: those far from the
        // view's centre show a scale mismatch between map and models.
        auto add = [&](int32_t px, int32_t py) {
            if (p->pointCount >= 64) return;
            p->points[p->pointCount][0] = px;
            p->points[p->pointCount][1] = py;
            ++p->pointCount;
        };
        if (of != nullptr) {
            for (const auto& [fx, fy] : of->footprint)
                add(fx, fy);
            for (const Landmark& l : landmarks_)
                add(l.x, l.y);
        }
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(probe_(p.get())); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    // The landmark's box on the screen by the outside camera (empty when behind it).
    static Box Projected(const Pinhole& cam, const Landmark& l) {
        Box b;
        for (const auto& [x, y] : l.footprint)
            for (double z : {0.0, l.height}) {
                double sx, sy;
                if (!cam.Project(x, y, z, &sx, &sy)) return Box{};
                b.x0 = std::min(b.x0, sx);
                b.y0 = std::min(b.y0, sy);
                b.x1 = std::max(b.x1, sx);
                b.y1 = std::max(b.y1, sy);
            }
        return b;
    }

    std::vector<Landmark> landmarks_;
    int32_t (*probe_)(NaviMap3DProbe*) = nullptr;
    std::vector<uint16_t> before_, after_;
    double worstMiss_ = 0; // pixels a model's pixel lies outside the boxes and their stretch
};

TEST_P(ModelsEndToEnd, LandmarksStandOnTheirBuildingsAtEachNamedView) {
    ASSERT_GE(landmarks_.size(), 6u) << "the sample card's landmarks (CARD.landmarks.tsv)";
    if (!Start(true)) GTEST_SKIP() << "no render library (Mesa EGL)";
    // The sample configuration's per-level maximum model levels (6, 4, 3, 2).
    const int32_t maxLevel[4] = {6, 4, 3, 2};
    int32_t shown = 0;
    for (const Landmark& l : landmarks_) {
        for (int32_t level = 0; level < 4; ++level) {
            for (int16_t angle : {int16_t(0), int16_t(40)}) {
                SCOPED_TRACE(l.name + " level " + std::to_string(level) + " angle " +
                             std::to_string(angle));
                const auto p = Draw(l.x, l.y, level, angle, &l);
                ASSERT_EQ(p->drawResult, 0);
                ASSERT_EQ(p->compositeResult, 0);
                const Pinhole cam(*p, l.x, l.y);
                // The map view puts the footprints where the outside camera does: the models
                // must stand there. Placed with the exact units (3.006 and 2.056 against the
                // map's 3 and 2 at 1:450) they would lie up to 11 pixels off at the edges.
                for (int32_t i = 0; i < p->pointCount; ++i) {
                    double mx, my;
                    if (!cam.Project(p->points[i][0], p->points[i][1], 0, &mx, &my))
                        continue; // behind the eye
                    if (my < 0 || my >= p->height || mx < 0 || mx >= p->width) continue;
                    // The map view gives whole pixels.
                    EXPECT_NEAR(p->screenPoints[i][0], std::round(mx), 2.0) << "corner " << i;
                    EXPECT_NEAR(p->screenPoints[i][1], std::round(my), 2.0) << "corner " << i;
                }
                // How unequally the map's whole units per pixel stretch its two axes.
                const double stretch =
                    std::fabs(1 - std::sqrt(p->wholeUnitsPerPixelX / p->unitsPerPixelX /
                                            (p->wholeUnitsPerPixelY / p->unitsPerPixelY)));
                std::vector<Box> boxes;
                for (const Landmark& other : landmarks_)
                    if (other.level <= maxLevel[level]) boxes.push_back(Projected(cam, other));
                int32_t changed = 0, inOwn = 0, astray = 0;
                const Box own = Projected(cam, l);
                for (int32_t y = 0; y < p->height; ++y)
                    for (int32_t x = 0; x < p->width; ++x) {
                        const size_t at = size_t(y) * size_t(p->width) + size_t(x);
                        if (before_[at] == after_[at]) continue;
                        ++changed;
                        if (own.Contains(x, y, 2)) ++inOwn;
                        double outside = 1e9;
                        for (const Box& b : boxes)
                            outside = std::min(outside, b.Outside(x, y, stretch));
                        worstMiss_ = std::max(worstMiss_, outside);
                        // 2 pixels for the map's whole pixels and llvmpipe's edges, one more for
                        // what the mean stretch leaves (2.7 at worst on the sample card).
                        if (outside > 3) ++astray;
                    }
                EXPECT_EQ(astray, 0) << "changed pixels outside every landmark's box";
                if (l.level <= maxLevel[level]) {
                    EXPECT_GT(inOwn, 50) << "the centred landmark is drawn";
                    ++shown;
                } else {
                    EXPECT_EQ(inOwn, 0) << "a landmark above the level's maximum is drawn";
                }
                (void)changed;
            }
        }
    }
    EXPECT_GT(shown, 20);
    RecordProperty("worst_model_pixel_outside_px", std::to_string(worstMiss_));
    std::printf("models against their boxes on the map: at most %.1f pixels outside\n", worstMiss_);
    // Scale level 4: only the map.
    const auto far = Draw(landmarks_[0].x, landmarks_[0].y, 4, 0);
    EXPECT_EQ(before_, after_);
}

TEST_P(ModelsEndToEnd, ACardWithoutModelsDrawsTheMapAlone) {
    if (!Start(false)) GTEST_SKIP() << "no render library (Mesa EGL)";
    ASSERT_FALSE(landmarks_.empty());
    const auto p = Draw(landmarks_[0].x, landmarks_[0].y, 0, 0);
    EXPECT_EQ(p->drawResult, 0);
    EXPECT_EQ(p->compositeResult, 0);
    EXPECT_EQ(p->drawnModels, 0);
    EXPECT_EQ(before_, after_);
}

// The sample configuration's per-level maximum model levels (6, 4, 3, 2) hold every landmark at
// scale level 0: panning from each landmark's view to the next draws each of their textures,
// uploaded once; the same views again upload nothing.
TEST_P(ModelsEndToEnd, PanningUploadsEachTextureOnce) {
    if (!Start(true)) GTEST_SKIP() << "no render library (Mesa EGL)";
    ASSERT_GE(landmarks_.size(), 6u);
    std::vector<std::pair<int32_t, int32_t>> path;
    for (size_t i = 0; i < landmarks_.size(); ++i) {
        const Landmark& a = landmarks_[i];
        const Landmark& b = landmarks_[(i + 1) % landmarks_.size()];
        for (int32_t step = 0; step < 4; ++step)
            path.push_back({a.x + (b.x - a.x) * step / 4, a.y + (b.y - a.y) * step / 4});
    }
    int32_t cachedAtStart = -1, uploads = 0, cached = 0;
    for (const auto& [x, y] : path) {
        const auto p = Draw(x, y, 0, 0);
        ASSERT_EQ(p->compositeResult, 0);
        if (cachedAtStart < 0) cachedAtStart = p->cachedTexturesBefore;
        uploads += p->textureUploads;
        cached = p->cachedTexturesAfter;
    }
    // Landmarks of one kind share a texture unit of three textures. The start-up's own map
    // may have drawn some already; the rest came in once each.
    std::set<int> kinds;
    for (const Landmark& l : landmarks_)
        kinds.insert(l.kind);
    EXPECT_EQ(cached, 3 * int32_t(kinds.size()));
    EXPECT_EQ(uploads, cached - cachedAtStart);
    int32_t again = 0;
    for (const auto& [x, y] : path)
        again += Draw(x, y, 0, 0)->textureUploads;
    EXPECT_EQ(again, 0);
}

// The dirty-rectangle modes read back only the models' rectangles (one widened rectangle, or
// one a model): the map they composite equals the whole block's at every named view.
TEST_P(ModelsEndToEnd, DirtyRectangleModesCompositeWhatTheWholeBlockDoes) {
    if (!Start(true)) GTEST_SKIP() << "no render library (Mesa EGL)";
    ASSERT_GE(landmarks_.size(), 6u);
    for (const Landmark& l : landmarks_)
        for (int32_t level = 0; level < 4; ++level)
            for (int16_t angle : {int16_t(0), int16_t(40)}) {
                SCOPED_TRACE(l.name + " level " + std::to_string(level) + " angle " +
                             std::to_string(angle));
                // The map's names keep their places from the frame before: the view is drawn
                // once before the frames compared.
                Draw(l.x, l.y, level, angle, nullptr, 0);
                Draw(l.x, l.y, level, angle, nullptr, 0);
                const std::vector<uint16_t> whole = after_;
                for (int32_t mode : {1, 2}) {
                    const auto p = Draw(l.x, l.y, level, angle, nullptr, mode);
                    ASSERT_EQ(p->compositeResult, 0) << "mode " << mode;
                    int64_t differ = 0;
                    for (size_t i = 0; i < whole.size(); ++i)
                        differ += whole[i] != after_[i] ? 1 : 0;
                    EXPECT_EQ(differ, 0)
                        << "mode " << mode << " differs in " << differ << " pixels";
                }
            }
}

// The card's licence, carried by the reference frames that show its map.
const char* const kMapNote = "Map data (c) OpenStreetMap contributors, ODbL 1.0 (the sample "
                             "card's MAPDATA-ATTRIBUTION.TXT)";

// The named 3D views beside the card ("landmark-N-lL-rR"): each scene releases the model units it
// loaded; the landmarks come out textured, no
// pixel reads back black from the render library (the composite would draw it as the shade; the
// kit's textures hold no black), and the frames match the stored references: every landmark at
// scale level 0 turned 0 and 40 degrees, the first at levels 1..3. The references were made on the
// ES 2.0 path and checked by eye; that path and its RGBA read-back match them within 0.1 % of the
// pixels, the fixed-function path within 1 %.
TEST_P(ModelsEndToEnd, NamedViewsShowTheLandmarksTexturedAsTheReferences) {
    std::vector<NamedView> views;
    ASSERT_TRUE(ReadNamedViews(SampleCardTemplate() + ".views.txt", &views));
    views.erase(std::remove_if(views.begin(), views.end(),
                               [](const NamedView& v) { return v.name.rfind("landmark-", 0); }),
                views.end());
    ASSERT_EQ(views.size(), landmarks_.size() * 8) << "four scale levels, two angles each";
    if (!Start(true)) GTEST_SKIP() << "no render library (Mesa EGL)";
    const int permille10 = GetParam() == NAVI3D_ES1 ? 100 : 10;
    int32_t stored = 0;
    int64_t worst = 0; // pixels off the references, at the worst view
    for (const NamedView& v : views) {
        SCOPED_TRACE(v.name);
        const int32_t level = v.name[v.name.find("-l") + 2] - '0';
        // The map's names keep their places from the frame before: drawn once before.
        Draw(v.centreX, v.centreY, level, v.angle);
        const auto p = Draw(v.centreX, v.centreY, level, v.angle);
        ASSERT_EQ(p->compositeResult, 0);
        int32_t changed = 0;
        for (size_t i = 0; i < after_.size(); ++i)
            changed += before_[i] != after_[i] ? 1 : 0;
        EXPECT_GT(changed, 0) << "the landmark at the centre is drawn";
        EXPECT_EQ(p->blackReadBack, 0) << "pixels read back black, of " << changed << " drawn";
        EXPECT_EQ(p->modelUnitReferences, 0) << "the scene left model units held";
        const bool referenced = v.name.find("-l0-") != std::string::npos ||
                                (v.name.rfind("landmark-1-", 0) == 0 && v.angle == 0);
        if (!referenced) continue;
        ++stored;
        const std::string name = "models-" + v.name;
        const std::string path = NaviSourceDir() + "/tests/e2e/frames/" + name + ".png";
        if (std::getenv("NAVI_UPDATE_FRAMES") != nullptr && GetParam() == NAVI3D_SAMPLE) {
            EXPECT_TRUE(WriteFramePng(path, after_.data(), p->width, p->height, kMapNote));
            continue;
        }
        EXPECT_EQ(ReadFramePngNote(path), kMapNote) << path;
        std::vector<uint16_t> want;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(ReadFramePng(path, &want, &w, &h)) << path;
        ASSERT_EQ(int64_t(w) * h, int64_t(after_.size())) << path;
        const int64_t far = FarPixels(want, after_);
        worst = std::max(worst, far);
        if (far * 10000 <= int64_t(after_.size()) * permille10) continue;
        const std::string diffs = NaviBinaryDir() + "/frame-diffs";
        fs::create_directories(diffs);
        WriteFramePng(diffs + "/" + name + ".png", after_.data(), w, h);
        WriteFrameDiffPng(diffs + "/" + name + ".diff.png", want, after_, w, h);
        ADD_FAILURE() << name << ": " << far << " pixels differ by more than one level; see "
                      << diffs;
    }
    EXPECT_EQ(stored, int32_t(landmarks_.size()) * 2 + 3);
    std::printf("named 3D views against the references: at most %lld pixels off\n",
                static_cast<long long>(worst));
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelsEndToEnd,
                         ::testing::Values(int(NAVI3D_SAMPLE), int(NAVI3D_ES1), int(NAVI3D_RGBA)),
                         [](const auto& info) {
                             return info.param == NAVI3D_SAMPLE ? std::string("Es2")
                                    : info.param == NAVI3D_ES1  ? std::string("Es1")
                                                                : std::string("Es2Rgba");
                         });

} // namespace test_models_e2e
