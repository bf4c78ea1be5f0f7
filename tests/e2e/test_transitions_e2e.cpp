// Screen transitions through the real start-up: the sample card's 3D set-up (Navi3DCfg.dll and
// the render library on Mesa), the program's own present, every presented frame as the headless
// display dumps it. An independent model (tools/framekit/transition_model.py: numpy, reading the
// configuration file on its own) checks the five 2D effects bit for bit on two asymmetric test
// frames, and the cube's outline against a double-precision pinhole camera, its last frame
// against the new screen. First, middle and last frames of each cube set-up are kept as
// references (tests/e2e/frames/cube-*.png), made again only on purpose:
//     NAVI_UPDATE_FRAMES=1 build/tests/e2e/e2e_tests --gtest_filter='Transition*'
// and looked at as pictures before they are committed. llvmpipe repeats its pixels only on one
// CPU and Mesa build: a frame matches its reference when at most 0.1 % of its pixels differ by
// more than one level in a channel (1 % between the OpenGL ES 1.1 and 2.0 paths).
#include "tests/harness/navi_probe.h"
#include "tests/build_paths.h"
#include "tests/e2e/drive_card.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/navi3d_config.h"
#include "tools/framekit/frame_png.h"

#include "port/win_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_transitions_e2e {

namespace fs = std::filesystem;

constexpr int kW = 800, kH = 480;

// Two frames that no shift, flip or mirror maps onto each other or onto themselves: every row
// and column differs from its mirror, and every field changes along both axes.
std::vector<uint16_t> TestFrame(int which) {
    std::vector<uint16_t> f(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t r, g, b;
            if (which == 0) {
                r = uint32_t(x * 31 / (kW - 1));
                g = uint32_t(y * 63 / (kH - 1));
                b = uint32_t((x / 16 + y / 24 * 3) % 32);
            } else {
                r = uint32_t(31 - y * 31 / (kH - 1));
                g = uint32_t((x * 5 + y * 2) / 40 % 64);
                b = uint32_t(x * y / 12000 % 32);
            }
            f[size_t(y) * kW + size_t(x)] = uint16_t(r << 11 | g << 5 | b);
        }
    return f;
}

// A 24-bit bottom-up BMP of the headless display's dump, as RGB565.
std::vector<uint16_t> ReadDumpedFrame(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t row = (size_t(kW) * 3 + 3) & ~size_t(3);
    if (b.size() < 54 + row * kH) return {};
    std::vector<uint16_t> f(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        const uint8_t* p = b.data() + 54 + row * size_t(kH - 1 - y);
        for (int x = 0; x < kW; ++x, p += 3)
            f[size_t(y) * kW + size_t(x)] =
                uint16_t((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
    }
    return f;
}

// Compares a cube frame with its reference within the tolerance (permille of the pixels).
void ExpectCubeReference(const std::string& name, const std::vector<uint16_t>& frame,
                         int permille10) {
    const std::string path = NaviSourceDir() + "/tests/e2e/frames/" + name + ".png";
    if (std::getenv("NAVI_UPDATE_FRAMES") != nullptr) {
        EXPECT_TRUE(WriteFramePng(path, frame.data(), kW, kH)) << path;
        return;
    }
    std::vector<uint16_t> want;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ReadFramePng(path, &want, &w, &h)) << path;
    const int64_t far = FarPixels(want, frame);
    if (far * 10000 <= int64_t(frame.size()) * permille10) return;
    const std::string diffs = NaviBinaryDir() + "/frame-diffs";
    fs::create_directories(diffs);
    WriteFramePng(diffs + "/" + name + ".png", frame.data(), kW, kH);
    WriteFrameDiffPng(diffs + "/" + name + ".diff.png", want, frame, kW, kH);
    ADD_FAILURE() << name << ": " << far << " pixels differ by more than one level from " << path
                  << "; see " << diffs;
}

class TransitionEndToEnd : public HarnessCardTest {
protected:
    void TearDown() override {
        port::DisplayDumpFolder(nullptr);
        HarnessCardTest::TearDown();
        // A failed test leaves its frames for a look.
        if (HasFailure() && fs::exists(card_ + "-frames")) {
            const std::string keep = NaviBinaryDir() + "/frame-diffs/transitions";
            fs::remove_all(keep);
            fs::create_directories(keep);
            fs::copy(card_ + "-frames", keep, fs::copy_options::recursive);
        }
        fs::remove_all(card_ + "-frames");
    }
    // The sample card on the main map, its 3D configuration replaced when one is given (an empty
    // one: none on the card), started with its log in card_-log.
    bool Start(const std::vector<uint8_t>* config = nullptr) {
        LayStartableCardOnTheMap(card_);
        const std::string file = card_ + "/Navi3DCfg.dll";
        if (config != nullptr) {
            fs::remove(file);
            if (!config->empty()) {
                std::ofstream out(file, std::ios::binary);
                out.write(reinterpret_cast<const char*>(config->data()),
                          std::streamsize(config->size()));
            }
        }
        return StartThroughStartUp(card_ + "-log");
    }
    // A fresh folder the display dumps every present into.
    std::string DumpInto(const std::string& name) {
        const std::string dir = card_ + "-frames/" + name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        EXPECT_EQ(port::DisplayDumpFolder(dir.c_str()), port::kDisplayOk);
        return dir;
    }
    static std::vector<std::string> Dumped(const std::string& dir) {
        port::DisplayDumpFolder(nullptr);
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(dir))
            files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The frames the transition presented (the dump names each by its present's number): a map
    // refresh due while the cube held the main thread may present right after it.
    static std::vector<std::string> Presented(const std::string& dir,
                                              const NaviTransitionProbe& p) {
        std::vector<std::string> files;
        for (const std::string& f : Dumped(dir)) {
            const uint32_t n = uint32_t(std::stoul(fs::path(f).stem().string().substr(6)));
            if (n > p.presentsBefore && n <= p.presentsAfter) files.push_back(f);
        }
        return files;
    }
    NaviTransitionProbe Play(int32_t kind, const std::vector<uint16_t>& from,
                             const std::vector<uint16_t>& to, int32_t panel = 0) {
        NaviTransitionProbe p{};
        p.kind = kind;
        p.oldFrame = from.data();
        p.newFrame = to.data();
        p.panel = panel;
        auto fn = LoadedEntry<int32_t (*)(NaviTransitionProbe*)>(NaviProbedLibraryPath(),
                                                                 "NaviProbeTransition");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) {
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        }
        EXPECT_EQ(ok, 1);
        return p;
    }
    // The cube (or any kind) played from a timer of the main thread while the clock moves in
    // 10 ms steps: the cube waits on the clock between its frames.
    NaviTransitionProbe PlayPaced(int32_t kind, const std::vector<uint16_t>& from,
                                  const std::vector<uint16_t>& to) {
        NaviTransitionProbe p{};
        p.kind = kind;
        p.oldFrame = from.data();
        p.newFrame = to.data();
        p.later = 1;
        auto fn = LoadedEntry<int32_t (*)(NaviTransitionProbe*)>(NaviProbedLibraryPath(),
                                                                 "NaviProbeTransition");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) {
            EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok));
        }
        EXPECT_EQ(ok, 1);
        // The main thread is in the animation, not at its queue: done is read here.
        int32_t done = 0;
        for (int i = 0; i < 1000 && done == 0 && HarnessRunning(); ++i) {
            HarnessAdvance(10);
            done = __atomic_load_n(&p.done, __ATOMIC_ACQUIRE);
        }
        EXPECT_EQ(done, 1) << "the transition did not end within 10 s";
        return p;
    }
    // The model's verdict on the frames; its output in *out.
    bool Model(const std::string& args, std::string* out) {
        int rc = 0;
        *out = RunCommand(
            OracleCommand("tools/framekit/transition_model.py") + " " + args + " 2>&1", &rc);
        return rc == 0 && out->find("result: ok") != std::string::npos;
    }
    // A check for the model (its mode and arguments) kept for one start of it that checks them
    // all (RunModelJobs): the model's imports are most of a short check's time. What names the
    // check in a failure.
    void QueueModel(const std::vector<std::string>& words, const std::string& what) {
        jobs_.push_back({words, what});
    }
    // Every kept check, each a failure of the running test with its output when the model does
    // not say ok; their files must still be there.
    void RunModelJobs() {
        if (jobs_.empty()) return;
        fs::create_directories(card_ + "-frames");
        const std::string file = card_ + "-frames/model-jobs.txt";
        {
            std::ofstream out(file);
            for (const ModelJob& job : jobs_) {
                for (size_t i = 0; i < job.words.size(); ++i)
                    out << (i > 0 ? "\t" : "") << job.words[i];
                out << '\n';
            }
        }
        int rc = 0;
        const std::string output = RunCommand(OracleCommand("tools/framekit/transition_model.py") +
                                                  " batch '" + file + "' 2>&1",
                                              &rc);
        // Each job's lines end with its "result: " line.
        std::vector<std::string> texts(1);
        std::vector<bool> ok;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            texts.back() += line + "\n";
            if (line.rfind("result: ", 0) != 0) continue;
            ok.push_back(line == "result: ok");
            texts.emplace_back();
        }
        EXPECT_EQ(ok.size(), jobs_.size()) << output;
        for (size_t i = 0; i < jobs_.size(); ++i)
            EXPECT_TRUE(i < ok.size() && ok[i]) << jobs_[i].what << ":\n" << texts[i];
        EXPECT_EQ(rc == 0, std::count(ok.begin(), ok.end(), true) == long(jobs_.size()));
        jobs_.clear();
    }
    static std::vector<std::string> Words(std::vector<std::string> words,
                                          const std::vector<std::string>& frames) {
        words.insert(words.end(), frames.begin(), frames.end());
        return words;
    }
    std::string Png(const std::string& name, const std::vector<uint16_t>& frame) {
        const std::string path = card_ + "-frames/" + name + ".png";
        fs::create_directories(card_ + "-frames");
        EXPECT_TRUE(WriteFramePng(path, frame.data(), kW, kH));
        return path;
    }
    std::vector<std::string> LogLines(const std::string& prefix) {
        std::ifstream in(card_ + "-log/debug_output.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }
    static std::string Joined(const std::vector<std::string>& files) {
        std::string s;
        for (const std::string& f : files)
            s += " '" + f + "'";
        return s;
    }
    struct ModelJob {
        std::vector<std::string> words;
        std::string what;
    };
    std::vector<ModelJob> jobs_;
};

bool ModelReady() {
    return PythonHas("numpy PIL");
}

// The edge cases (four slide steps to the full width, one half blend, no steps at all),
// the kit's sample and steps beyond the screen (clamped): each of the five effects presents one
// frame per step and then the new frame, each as the model computes it from the two frames; the
// input panel is hidden for the animation and shown again.
TEST_F(TransitionEndToEnd, TheFiveEffectsPresentWhatTheModelComputes) {
    if (!fs::exists(GlStandInPath())) GTEST_SKIP() << "no render library (Mesa EGL)";
    if (!ModelReady()) GTEST_SKIP() << "no python3-numpy or python3-pil";
    Navi3DConfigSpec own = SampleNavi3DConfig();
    own.steps[1] = {200, 400, 600, 800};
    own.steps[3] = {16};
    own.steps[5] = {};
    struct Card {
        const char* what;
        std::vector<uint8_t> config;
    } cards[] = {
        {"the kit's sample", Navi3DConfigBytes(SampleNavi3DConfig())},
        {"four slides, one blend, no steps", Navi3DConfigBytes(own)},
        {"steps beyond the screen", DamagedNavi3DConfig("steps-beyond-screen")},
    };
    const std::vector<uint16_t> a = TestFrame(0), b = TestFrame(1);
    const std::string from = Png("old", a), to = Png("new", b);
    for (size_t c = 0; c < std::size(cards); ++c) {
        const Card& card = cards[c];
        SCOPED_TRACE(card.what);
        ASSERT_TRUE(Start(&card.config));
        // The card goes before the model sees its frames: its configuration stays beside them.
        const std::string config = card_ + "-frames/card" + std::to_string(c) + ".dll";
        fs::copy_file(card_ + "/Navi3DCfg.dll", config, fs::copy_options::overwrite_existing);
        for (int32_t kind = 1; kind <= 5; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind));
            const std::string dir =
                DumpInto("card" + std::to_string(c) + "-kind" + std::to_string(kind));
            const NaviTransitionProbe p = Play(kind, a, b, kind == 4 ? 1 : 0);
            const std::vector<std::string> frames = Presented(dir, p);
            EXPECT_EQ(p.armed, kind);
            EXPECT_EQ(size_t(p.stepPresents) + 1, frames.size());
            if (kind == 4) {
                EXPECT_EQ(p.panelShownAtStep, 0) << "the input panel stood over the animation";
                EXPECT_EQ(p.panelShownAfter, 1);
            }
            QueueModel(Words({"effects", config, from, to, std::to_string(kind)}, frames),
                       std::string(card.what) + ", kind " + std::to_string(kind));
            int w = 0, h = 0;
            EXPECT_EQ(HarnessFrame(&w, &h), b) << "the screen does not end on the new frame";
        }
        ASSERT_TRUE(HarnessStop(nullptr));
        fs::remove_all(card_);
    }
    RunModelJobs();
}

// Without the 3D set-up (no configuration on the card) and with transitions blocked, a request
// arms nothing and the next present shows the new screen at once.
TEST_F(TransitionEndToEnd, WithoutThe3DSetUpOrWhenBlockedScreensChangeAtOnce) {
    Navi3DConfigSpec blocked = Navi3DConfigVariant(NAVI3D_BLOCKED);
    struct Card {
        const char* what;
        std::vector<uint8_t> config;
    } cards[] = {
        {"no configuration", {}},
        {"transitions blocked", Navi3DConfigBytes(blocked)},
    };
    const std::vector<uint16_t> a = TestFrame(0), b = TestFrame(1);
    for (const Card& card : cards) {
        SCOPED_TRACE(card.what);
        ASSERT_TRUE(Start(&card.config));
        for (int32_t kind : {1, 3, 6}) {
            const std::string dir = DumpInto("kind" + std::to_string(kind));
            const NaviTransitionProbe p = Play(kind, a, b);
            EXPECT_EQ(p.armed, 0);
            EXPECT_EQ(Dumped(dir).size(), 1u);
            int w = 0, h = 0;
            EXPECT_EQ(HarnessFrame(&w, &h), b);
        }
        ASSERT_TRUE(HarnessStop(nullptr));
        fs::remove_all(card_);
    }
}

// The main map's tools button slides the tools screen in from the left over the map: every
// frame between the map as it was and the tools screen is the model's.
TEST_F(TransitionEndToEnd, TheMainMapsToolsButtonSlidesTheNextScreenIn) {
    if (!fs::exists(GlStandInPath())) GTEST_SKIP() << "no render library (Mesa EGL)";
    if (!ModelReady()) GTEST_SKIP() << "no python3-numpy or python3-pil";
    ASSERT_TRUE(Start());
    HarnessAdvance(2000);
    int w = 0, h = 0;
    const std::vector<uint16_t> map = HarnessFrame(&w, &h);
    const std::string dir = DumpInto("tools");
    HarnessTap(211, 448);
    HarnessAdvance(500);
    const std::vector<std::string> frames = Dumped(dir);
    const std::vector<uint16_t> tools = HarnessFrame(&w, &h);
    ASSERT_NE(tools, map) << "the tap left the map";
    auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
    ASSERT_NE(fn, nullptr);
    intptr_t screen = 0;
    HarnessOnMain([&] { return intptr_t(fn()); }, &screen);
    EXPECT_EQ(screen, 584);
    // The slide begins with the first step (100 columns of the tools screen's right edge at the
    // left, the rest as presented before it: the map with the button pressed, which the request
    // saved); then the other seven steps and the tools screen.
    std::vector<std::vector<uint16_t>> shown;
    for (const std::string& f : frames)
        shown.push_back(ReadDumpedFrame(f));
    size_t start = 0;
    for (size_t i = 1; i < shown.size() && start == 0; ++i) {
        bool step = true;
        for (int y = 0; y < kH && step; ++y)
            for (int x = 0; x < kW && step; ++x) {
                const size_t at = size_t(y) * kW + size_t(x);
                step = shown[i][at] == (x < 100 ? tools[at + 700] : shown[i - 1][at]);
            }
        if (step) start = i;
    }
    ASSERT_GT(start, 0u) << "no slide step among the " << frames.size() << " frames";
    ASSERT_GE(frames.size(), start + 9);
    const std::vector<uint16_t> pressed = shown[start - 1];
    EXPECT_LT(FarPixels(pressed, map), int64_t(map.size() / 50)) << "the old frame is the map's";
    const std::vector<std::string> slide(frames.begin() + long(start),
                                         frames.begin() + long(start + 9));
    std::string out;
    EXPECT_TRUE(Model("effects '" + card_ + "/Navi3DCfg.dll' '" + Png("map", pressed) + "' '" +
                          Png("tools", tools) + "' 1" + Joined(slide),
                      &out))
        << out;
}

// The cube on both paths: over transitions with the clock at different places every set-up
// plays, never the same twice in a row; each lasts at least its key frames at 25 frames a
// second, presents one frame per key frame and then the new screen, between the render
// library's surface hooks 0 and 1; the model finds the box's outline and the new screen upright
// on the last frame. First, middle and last frames are the references, on the fixed-function
// path within 1 %.
struct CubeCard {
    const char* name;
    int variant;
    int permille10; // tolerance against the references, in 0.01 %
};

class CubeEndToEnd : public TransitionEndToEnd, public ::testing::WithParamInterface<CubeCard> {};

TEST_P(CubeEndToEnd, TurnsToEachFaceAsTheModelProjectsIt) {
    if (!fs::exists(GlStandInPath())) GTEST_SKIP() << "no render library (Mesa EGL)";
    if (!ModelReady()) GTEST_SKIP() << "no python3-numpy or python3-pil";
    const CubeCard& card = GetParam();
    const std::vector<uint16_t> a = TestFrame(0), b = TestFrame(1);
    {
        const std::vector<uint8_t> config = Navi3DConfigBytes(Navi3DConfigVariant(card.variant));
        ASSERT_TRUE(Start(&config));
        const std::string to = Png("new", b);
        std::set<int32_t> seen;
        int32_t previous = 0, played = 0;
        for (int i = 0; i < 16 && (seen.size() < 4 || played < 4); ++i, ++played) {
            HarnessAdvance(uint32_t(10 + (i * 37 + 11) % 23)); // the set-up follows the clock
            const std::string dir = DumpInto("cube" + std::to_string(i));
            const NaviTransitionProbe p = PlayPaced(6, a, b);
            const std::vector<std::string> frames = Presented(dir, p);
            const int32_t setup = p.cubeSetup;
            SCOPED_TRACE("set-up " + std::to_string(setup));
            EXPECT_EQ(p.armed, 6);
            ASSERT_GE(setup, 1);
            ASSERT_LE(setup, 4);
            EXPECT_NE(setup, previous) << "the same face twice in a row";
            if (i == 0) {
                EXPECT_NE(setup, 1) << "the first cube starts after set-up 1";
            }
            previous = setup;
            EXPECT_GE(p.tickAfter - p.tickBefore, 12u * 40u) << "faster than 25 frames a second";
            ASSERT_EQ(frames.size(), 13u);
            QueueModel(Words({"cube", card_ + "/Navi3DCfg.dll", std::to_string(setup), to}, frames),
                       "cube " + std::to_string(i) + ", set-up " + std::to_string(setup));
            EXPECT_EQ(ReadDumpedFrame(frames.back()), b)
                << "the cube does not end on the new frame";
            if (seen.insert(setup).second) {
                const char* at[3] = {"first", "middle", "last"};
                const size_t index[3] = {0, 5, 11};
                for (int k = 0; k < 3; ++k)
                    ExpectCubeReference("cube-" + std::to_string(setup) + "-" + at[k],
                                        ReadDumpedFrame(frames[index[k]]), card.permille10);
            }
        }
        EXPECT_EQ(seen.size(), 4u) << "not every face turned";
        RunModelJobs();
        ASSERT_TRUE(HarnessStop(nullptr));
        // Off-screen drawing was asked for: every cube between the hooks 0 and 1.
        const std::vector<std::string> hooks = LogLines("NaviGLES: pgl_SetSurface");
        ASSERT_EQ(hooks.size(), size_t(2 * played));
        for (size_t i = 0; i < hooks.size(); ++i)
            EXPECT_EQ(hooks[i], "NaviGLES: pgl_SetSurface " + std::to_string(i % 2));
    }
}

const CubeCard kCubeCards[] = {
    {"Es2", NAVI3D_SAMPLE, 10},
    {"Es1", NAVI3D_ES1, 100},
    {"ReinitialisedAfterEachCube", NAVI3D_REINIT, 10},
};
INSTANTIATE_TEST_SUITE_P(Paths, CubeEndToEnd, ::testing::ValuesIn(kCubeCards),
                         [](const ::testing::TestParamInfo<CubeCard>& info) {
                             return std::string(info.param.name);
                         });

// Key-frame tables of count 0: the cube plays nothing and the new screen shows at once.
TEST_F(TransitionEndToEnd, ACubeWithoutKeyFramesShowsTheNewScreenAtOnce) {
    if (!fs::exists(GlStandInPath())) GTEST_SKIP() << "no render library (Mesa EGL)";
    Navi3DConfigSpec none = SampleNavi3DConfig();
    for (int setup = 1; setup <= 4; ++setup)
        none.keyFrames[setup].clear();
    const std::vector<uint8_t> config = Navi3DConfigBytes(none);
    ASSERT_TRUE(Start(&config));
    const std::vector<uint16_t> a = TestFrame(0), b = TestFrame(1);
    const std::string dir = DumpInto("cube");
    const NaviTransitionProbe p = PlayPaced(6, a, b);
    EXPECT_EQ(p.armed, 6);
    EXPECT_EQ(p.tickAfter, p.tickBefore);
    const std::vector<std::string> frames = Presented(dir, p);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(ReadDumpedFrame(frames.back()), b);
    EXPECT_EQ(frames.size(), 1u);
}

// A sub-screen's back turns the cube: the frequent destinations opened from the route menu (the
// cube in) show their own frame after the box turned and go back to the menu with the cube too,
// the last frame presented being the menu's.
TEST_F(TransitionEndToEnd, ATapOnASubScreensBackTurnsTheCube) {
    if (!fs::exists(GlStandInPath())) GTEST_SKIP() << "no render library (Mesa EGL)";
    ASSERT_TRUE(Start());
    auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
    ASSERT_NE(fn, nullptr);
    auto screen = [&] {
        intptr_t id = 0;
        HarnessOnMain([&] { return intptr_t(fn()); }, &id);
        return id;
    };
    // The cube holds the main thread on the real clock: half a second of it at the least.
    auto settle = [] {
        for (int i = 0; i < 150; ++i)
            HarnessAdvance(10);
    };
    HarnessTap(363, 448); // the map's route menu button, sliding in
    settle();
    ASSERT_EQ(screen(), 633);
    HarnessTap(220, 285); // the route menu's frequent destinations
    settle();
    ASSERT_EQ(screen(), 603);
    int w = 0, h = 0;
    ExpectReferenceFrame("places-603", HarnessFrame(&w, &h)); // as the places script takes it
    const std::string dir = DumpInto("back");
    const uint32_t before = port::DisplayPresentCount();
    HarnessTap(53, 28); // the frequent destinations' back button
    settle();
    const std::vector<std::string> frames = Dumped(dir);
    EXPECT_GE(port::DisplayPresentCount() - before, 13u);
    EXPECT_GE(frames.size(), 13u);
    EXPECT_EQ(screen(), 633);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(ReadDumpedFrame(frames.back()), HarnessFrame(&w, &h)) << "the cube ends on the menu";
    ASSERT_TRUE(HarnessStop(nullptr));
    // Two cubes, each drawn off-screen between the hooks 0 and 1.
    EXPECT_EQ(LogLines("NaviGLES: pgl_SetSurface").size(), 4u);
}

} // namespace test_transitions_e2e
