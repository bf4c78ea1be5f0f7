// The junction picture on the screen, through the real start-up: the drive card's replayed drive
// (tests/e2e/picture_drive.h) looked at frame by frame as the program presents them. An
// independent model (tools/framekit/picture_frame_model.py: the kit's JPEG decoded by
// ImageMagick, the exit's arrow layer over it, the overlay's boxes and the road-name bar where
// the skin's source puts them) checks every frame that shows the picture; three of the frames
// are kept as references (tests/e2e/frames/picture-*.png), made again only on purpose:
//     NAVI_UPDATE_FRAMES=1 build/tests/e2e/e2e_tests --gtest_filter='PictureFrames*'
// and looked at as pictures before they are committed (the model checks them on every run too).
#include "tests/harness/navi_probe.h"
#include "tests/build_paths.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/picture_drive.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/framekit/frame_png.h"

#include "port/win_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test_picture_frames_e2e {

constexpr int32_t PANEL_FULL_PICTURE_MODE = 5;
constexpr int32_t JUNCTION_PICTURE_VIEW = 4;

struct Presented {
    uint32_t count;
    NaviJunctionPanelProbe panel;
    std::vector<uint16_t> frame;
};

class PictureFramesEndToEnd : public HarnessCardTest {
protected:
    // The drive's frames as the program presents them, each with the junction panel's state
    // read right after it, until the drive ends; the pictured junction's ids in picture_.
    std::vector<Presented> Drive() {
        std::vector<Presented> out;
        gpskit::DriveSpec spec;
        EXPECT_TRUE(WritePictureDrive(card_, &spec));
        EXPECT_TRUE(StartThroughStartUp());
        PastTheStartUpScreens();
        auto panel = LoadedEntry<int32_t (*)(NaviJunctionPanelProbe*)>(NaviProbedLibraryPath(),
                                                                       "NaviProbeJunctionPanel");
        auto guidance = LoadedEntry<int32_t (*)(NaviGuidanceProbe*)>(NaviProbedLibraryPath(),
                                                                     "NaviProbeGuidance");
        EXPECT_NE(panel, nullptr);
        EXPECT_NE(guidance, nullptr);
        if (panel == nullptr || guidance == nullptr) return out;
        uint32_t last = port::DisplayPresentCount();
        // 40 s of the drive: the junction lies some 20 s in.
        for (int step = 0; step < 400 && HarnessRunning(); ++step) {
            HarnessAdvance(100);
            const uint32_t count = port::DisplayPresentCount();
            if (count == last) continue;
            last = count;
            Presented p{count, {}, {}};
            intptr_t ok = 0;
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(panel(&p.panel)); }, &ok));
            EXPECT_EQ(ok, 1);
            NaviGuidanceProbe g{};
            if (picture_[0] == 0 && HarnessOnMain([&] { return intptr_t(guidance(&g)); }, &ok) &&
                ok == 1 && g.listed >= 1 && g.type[0] == 8 && g.subtype[0] == 1)
                for (int i = 0; i < 3; ++i)
                    picture_[i] = g.picture[0][i];
            int w = 0, h = 0;
            p.frame = HarnessFrame(&w, &h);
            EXPECT_EQ(w, 800);
            EXPECT_EQ(h, 480);
            out.push_back(std::move(p));
        }
        return out;
    }
    // The model's line per frame (see the script), by the frame's index; its exit status in *rc.
    std::map<size_t, std::string> Model(const std::vector<Presented>& frames,
                                        const std::vector<size_t>& which, int* rc) {
        const std::string dir = card_ + "-frames";
        std::filesystem::create_directories(dir);
        std::string command = OracleCommand("tools/framekit/picture_frame_model.py") + " '" +
                              SampleCardTemplate() + "' " + std::to_string(picture_[0]) + " " +
                              std::to_string(picture_[1]) + " " + std::to_string(picture_[2]);
        for (size_t i : which) {
            const std::string path = dir + "/" + std::to_string(i) + ".png";
            EXPECT_TRUE(WriteFramePng(path, frames[i].frame.data(), 800, 480));
            command += " " + path;
        }
        std::istringstream lines(RunCommand(command + " 2>&1", rc));
        std::filesystem::remove_all(dir);
        std::map<size_t, std::string> out;
        for (std::string line; std::getline(lines, line);) {
            const size_t slash = line.rfind('/', line.find(' '));
            if (slash != std::string::npos) out[std::stoul(line.substr(slash + 1))] = line;
        }
        return out;
    }
    static int32_t Field(const std::string& line, const std::string& name) {
        const size_t at = line.find(" " + name + "=");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + name.size() + 2);
    }
    uint32_t picture_[3] = {};
};

// From the refresh after guidance turns to the picture until the junction is passed, every frame
// is the decoded picture with the exit's arrow over it, the distance in its box, the distance bar
// filling as the car nears, the exit road's name and the road-name bar, as the model composes
// them; before and after it the map.
TEST_F(PictureFramesEndToEnd, TheDriveShowsThePictureWithItsArrowDistanceAndBarAsTheModelHasIt) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    if (!PythonHas("PIL") || std::system("/usr/bin/convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3-pil or imagemagick";
    const std::vector<Presented> frames = Drive();
    ASSERT_GT(frames.size(), 30u);
    ASSERT_NE(picture_[0], 0u) << "guidance never listed the pictured junction";
    std::string trace;
    for (const Presented& f : frames)
        trace += std::to_string(f.count) + ":" + std::to_string(f.panel.viewMode) + "/" +
                 std::to_string(f.panel.panelMode) + "@" + std::to_string(f.panel.nextDistance) +
                 " ";

    // Guidance turns to the picture at a refresh, which asks for the decoding; that refresh shows
    // it when the thread has finished in time, else the next does, and so does every one while
    // the view stays the picture; the junction's manoeuvre is gone within two refreshes of the
    // last.
    size_t asked = frames.size();
    for (size_t i = 0; i < frames.size() && asked == frames.size(); ++i)
        if (frames[i].panel.viewMode == JUNCTION_PICTURE_VIEW) asked = i;
    ASSERT_LT(asked + 1, frames.size()) << trace;
    ASSERT_GT(asked, 0u) << trace;
    std::vector<size_t> shown;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].panel.panelMode == PANEL_FULL_PICTURE_MODE) shown.push_back(i);
    ASSERT_GE(shown.size(), 5u) << trace;
    EXPECT_GE(shown.front(), asked) << trace;
    EXPECT_LE(shown.front(), asked + 1) << trace;
    EXPECT_EQ(shown.back() - shown.front() + 1, shown.size()) << "a gap: " << trace;
    const size_t after = shown.back() + 1;
    ASSERT_LT(after + 2, frames.size()) << trace;
    EXPECT_NE(frames[after].panel.viewMode, JUNCTION_PICTURE_VIEW) << trace;
    const NaviJunctionPanelProbe& gone = frames[after + 2].panel;
    EXPECT_FALSE(gone.nextType == 8 && gone.nextSubtype == 1 &&
                 gone.nextX == frames[shown.front()].panel.nextX &&
                 gone.nextY == frames[shown.front()].panel.nextY)
        << trace;

    // The model on each picture frame (and on the refreshes just before and after, the map).
    const size_t before = shown.front() - 1;
    std::vector<size_t> which = {before};
    which.insert(which.end(), shown.begin(), shown.end());
    which.push_back(after);
    int rc = 0;
    const std::map<size_t, std::string> model = Model(frames, which, &rc);
    EXPECT_NE(rc, 0) << "the map frames cannot pass as the picture";
    ASSERT_EQ(model.size(), which.size());
    for (size_t i : shown)
        EXPECT_NE(model.at(i).find(" ok "), std::string::npos) << model.at(i);
    for (size_t i : {before, after}) {
        EXPECT_NE(model.at(i).find(" bad "), std::string::npos) << model.at(i);
        EXPECT_GT(Field(model.at(i), "mismatched"), 100000) << model.at(i);
    }
    // The bar: empty where the manoeuvre was first seen, filling while its distance falls, empty
    // again where the distance grows (the start is taken again).
    EXPECT_EQ(Field(model.at(shown.front()), "fill"), 0) << model.at(shown.front());
    int32_t most = 0;
    for (size_t k = 1; k < shown.size(); ++k) {
        const int32_t before = Field(model.at(shown[k - 1]), "fill");
        const int32_t now = Field(model.at(shown[k]), "fill");
        const int32_t d0 = frames[shown[k - 1]].panel.nextDistance;
        const int32_t d1 = frames[shown[k]].panel.nextDistance;
        if (d1 < d0) {
            EXPECT_GT(now, before) << model.at(shown[k]);
        } else if (d1 == d0) {
            EXPECT_EQ(now, before) << model.at(shown[k]);
        } else {
            EXPECT_EQ(now, 0) << model.at(shown[k]);
        }
        most = std::max(most, now);
    }
    EXPECT_GT(most, 120) << "the bar never came near full";

    // The references: the first picture, the nearest the car came, the map after it.
    size_t nearest = shown.front();
    for (size_t i : shown)
        if (frames[i].panel.nextDistance < frames[nearest].panel.nextDistance) nearest = i;
    // Where the car is when the decoded picture first shows, and at the nearest refresh, depends
    // on the machine's load: the distance box and its bar, which the model checks on every
    // frame above, are left out of these two.
    const std::vector<FrameRect> distanceBox = {{0, 415, 196, 480}};
    ExpectReferenceFrame("picture-first", frames[shown.front()].frame, 800, 480, distanceBox);
    ExpectReferenceFrame("picture-nearest", frames[nearest].frame, 800, 480, distanceBox);
    ExpectReferenceFrame("picture-passed", frames[after].frame);
}

} // namespace test_picture_frames_e2e
