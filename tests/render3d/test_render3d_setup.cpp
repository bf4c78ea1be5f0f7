// The 3D set-up on a card folder with the render library stand-in: the configuration file, its
// damaged copies, broken libraries and an EGL that cannot start; what a failure leaves behind.
#include "render3d/render3d_setup.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "platform/fileio.h"
#include "render/view/map_view.h"
#include "render3d/models/model_draw.h"
#include "render3d/scene_gl.h"
#include "port/win_debug.h"
#include "port/win_display.h"
#include "tests/build_paths.h"
#include "tests/platform/card_fixture.h"
#include "tools/cfgkit/navi3d_config.h"
#include "tools/modelkit/model_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_render3d_setup {

// Matches a substring within one captured line, so a text that runs over two lines is not found.
// Tests that check for an absent text must clear the log first, or lines from an earlier set-up
// would count.
bool LogHas(const std::string& part) {
    for (const std::string& line : port::DebugOutputLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Puts its own context, engine parameters and settings behind the three global pointers for each
// test and restores the old ones afterwards. g_NaviConfig is not saved: SetUp writes scale level 3
// anew each time, which is why the test that sets it to 0 does not disturb the next one of this
// fixture.
class Setup3DTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        savedNav_ = g_NavContext;
        savedEngine_ = g_EngineParams;
        savedSettings_ = g_MainSettings;
        nav_ = std::make_unique<NavContext>();
        std::snprintf(nav_->programFolder, sizeof nav_->programFolder, "%s",
                      port::kDefaultProgramFolder);
        g_NavContext = nav_.get();
        // The engine parameters hold a bare pointer to these draw parameters, so they are made
        // first. 800 by 480 is the size that the 3D context must report later.
        draw_ = std::make_unique<MapDrawParams>();
        draw_->screenWidth = 800;
        draw_->screenHeight = 480;
        engine_ = std::make_unique<EngineParams>();
        engine_->drawParams = draw_.get();
        g_EngineParams = engine_.get();
        settings_ = std::make_unique<MainSettings>();
        // Starts at 1 so that the 0 a failed set-up leaves is a visible change.
        settings_->TransitionEffectsOn = 1;
        g_MainSettings = settings_.get();
        // A working set-up carries this number into the scene state as maxViewScale. It must be
        // above zero, or the set-up is refused.
        g_NaviConfig.ScaleLevelTable3D[3] = 2000;
        port::MessageBoxLogClear();
        port::DebugOutputClear();
    }
    void TearDown() override {
        // Runs while the globals still point at the fixture's objects, before they are put back.
        // It also runs after tests that have already shut down or whose set-up failed, so
        // Shutdown3D has to accept being called with nothing up.
        Shutdown3D();
        g_NavContext = savedNav_;
        g_EngineParams = savedEngine_;
        g_MainSettings = savedSettings_;
        CardTest::TearDown();
    }
    void WriteConfig(const std::vector<uint8_t>& bytes) {
        // Built from the iterator range, so zero bytes inside the configuration are kept; a string
        // made from a plain pointer would end at the first one.
        WriteHostFile("Navi3DCfg.dll", std::string(bytes.begin(), bytes.end()));
    }
    void LinkLibrary(const std::string& variant = "") {
        // create_symlink throws when the link already exists, so a test that changes the library
        // within one run has to remove the old link first.
        std::filesystem::create_symlink(GlStandInPath(variant), host_ + "/NaviGLES.dll");
    }
    // Copies the texts in log order, so the result stays valid after the log is cleared.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const port::MessageBoxRecord& r : port::MessageBoxLog())
            texts.push_back(r.text);
        return texts;
    }
    // What a failed set-up must leave: no 3D, no transitions, nothing held.
    void ExpectAllFreed() {
        EXPECT_EQ(g_Render3DAvailable, 0);
        // Means something only if the caller set the flag to 1 before Init3DMode; the loops over
        // several cases therefore set it again on each round.
        EXPECT_EQ(settings_->TransitionEffectsOn, 0);
        EXPECT_EQ(nav_->model3d, nullptr);
        EXPECT_EQ(g_TransitionOld, nullptr);
        EXPECT_EQ(g_TransitionNew, nullptr);
        EXPECT_EQ(g_3DReadBackBuffer, nullptr);
        EXPECT_EQ(g_3DConfigBlock, nullptr);
        // This pointer is also null after a good set-up with a library that lacks the entry, so it
        // is no sign of failure by itself.
        EXPECT_EQ(g_PglSetSurface, nullptr);
    }
    NavContext* savedNav_ = nullptr;
    EngineParams* savedEngine_ = nullptr;
    MainSettings* savedSettings_ = nullptr;
    // These objects own what the globals point at during a test. Members are destroyed in reverse
    // order, so engine_ goes before the draw_ it points to, and both go after TearDown has
    // restored the globals.
    std::unique_ptr<NavContext> nav_;
    std::unique_ptr<MapDrawParams> draw_;
    std::unique_ptr<EngineParams> engine_;
    std::unique_ptr<MainSettings> settings_;
};

TEST_F(Setup3DTest, TheSampleComesUpOnTheShaderPathOfLlvmpipeAndShutsDownWhole) {
    WriteConfig(Navi3DConfigBytes(SampleNavi3DConfig()));
    LinkLibrary();
    // The return value is 0 for a failed set-up too, as the damaged files below show. Whether 3D
    // came up is told by g_Render3DAvailable.
    EXPECT_EQ(Init3DMode(), 0);
    // An ASSERT, because the lines below follow pointers that exist only when 3D is up.
    ASSERT_EQ(g_Render3DAvailable, 1);
    EXPECT_EQ(settings_->TransitionEffectsOn, 1);
    Model3DContext* ctx = nav_->model3d;
    ASSERT_NE(ctx, nullptr);
    // 6 marks the shader path and 1 the fixed-function path; the version in the log text is worded
    // separately.
    EXPECT_EQ(ctx->glVersion, 6);
    EXPECT_EQ(ctx->drawingMode, 1);
    EXPECT_EQ(ctx->width, 800);
    EXPECT_EQ(ctx->height, 480);
    const Scene3DState* s = ctx->gl.state;
    // The GL table must point at the scene inside the same context, so that code reaching the
    // state by either way sees one object.
    ASSERT_EQ(s, &ctx->scene);
    EXPECT_EQ(s->bufferObjects, 1);
    EXPECT_NE(s->program.program, 0u);
    // Location 0 is valid in GL and -1 means the name was not found, hence the test for at least
    // 0. For the program name above, 0 is the value that means none.
    EXPECT_GE(s->program.position, 0);
    EXPECT_GE(s->program.mvpMatrix, 0);
    EXPECT_EQ(s->linearFiltering, 1); // byte 36 is 0
    // Comes from ScaleLevelTable3D[3] as SetUp wrote it. Init3DGl alone leaves 10000 here, so 2000
    // shows that the configured state was applied after it.
    EXPECT_EQ(s->maxViewScale, 2000u);
    EXPECT_EQ(s->readBackFormat, 2);
    // ES 2.0 has no fixed-function entries: the library leaves them empty.
    EXPECT_EQ(ctx->gl.Color4x, nullptr);
    EXPECT_EQ(ctx->gl.MatrixMode, nullptr);
    EXPECT_NE(ctx->gl.UseProgram, nullptr);
    EXPECT_EQ(Get3DTilt(), 60);
    EXPECT_EQ(Get3DPerspective(), 60);
    EXPECT_EQ(Get3DHorizonFactor(), 1);
    EXPECT_EQ(g_3DCfgValue2, 3);
    EXPECT_NE(g_PglSetSurface, nullptr);
    EXPECT_EQ(IsTransitionBlocked(), 0);
    EXPECT_TRUE(LogHas("NaviGLES: pgl_EnableOffSurface 1"));
    EXPECT_TRUE(LogHas("llvmpipe"));
    EXPECT_TRUE(LogHas("3D: render library NaviGLES.dll, OpenGL ES 2.0 shader path"));
    EXPECT_TRUE(Messages().empty());
    // The GL state can be built again (the cube's re-initialise).
    Reinit3DState();
    // A rebuild that stopped at the GL defaults would leave 10000 here, so the configured state
    // has to be applied again as well.
    EXPECT_EQ(nav_->model3d->gl.state->maxViewScale, 2000u);
    EXPECT_NE(nav_->model3d->gl.state->program.program, 0u);
    // Called here so that the cleared globals can be checked; TearDown then calls it a second
    // time.
    Shutdown3D();
    EXPECT_EQ(g_Render3DAvailable, 0);
    EXPECT_EQ(nav_->model3d, nullptr);
    EXPECT_EQ(g_TransitionOld, nullptr);
    EXPECT_EQ(g_3DConfigBlock, nullptr);
}

// The library stays the same for all three cases and only the configuration file changes, so the
// path, the read-back format and the blocking must come from the file.
TEST_F(Setup3DTest, TheCardKitsVariantsChooseThePathReadBackAndBlocking) {
    struct Case {
        int variant;
        int8_t version;
        uint8_t readBack;
        int32_t blocked;
    } cases[] = {
        {NAVI3D_ES1, 1, 2, 0},
        {NAVI3D_RGBA, 6, 1, 0},
        {NAVI3D_BLOCKED, 6, 2, 1},
    };
    LinkLibrary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        WriteConfig(Navi3DConfigBytes(Navi3DConfigVariant(c.variant)));
        settings_->TransitionEffectsOn = 1;
        Init3DMode();
        ASSERT_EQ(g_Render3DAvailable, 1);
        EXPECT_EQ(nav_->model3d->glVersion, c.version);
        EXPECT_EQ(nav_->model3d->gl.state->readBackFormat, c.readBack);
        EXPECT_EQ(IsTransitionBlocked(), c.blocked);
        if (c.version == 1) {
            EXPECT_EQ(nav_->model3d->gl.state->bufferObjects, 0); // client arrays
            // The mirror image of the shader path: the fixed-function entries are filled and
            // UseProgram is empty. Code shared by both paths has to test an entry before calling
            // it.
            EXPECT_NE(nav_->model3d->gl.Color4x, nullptr);
            EXPECT_EQ(nav_->model3d->gl.UseProgram, nullptr);
            // The log is not cleared between the rounds. The check still holds because the
            // fixed-function case runs first, after SetUp has emptied the log.
            EXPECT_TRUE(LogHas("OpenGL ES 1.x fixed-function path"));
        }
        // Brings 3D down before the next round, so that each Init3DMode starts with nothing held
        // and reads the newly written file.
        Shutdown3D();
    }
}

// Every damaged copy the card kit makes: 3D off with the Part's message or none, the library
// never loaded for a name that is no plain file name.
TEST_F(Setup3DTest, DamagedConfigurationsLeaveThe3DViewOff) {
    struct Case {
        const char* name;
        const char* message; // "" none
        // Equal to available in every row: a configuration that is refused is refused before the
        // library is loaded, and one that passes goes on to a full set-up.
        bool loadsLibrary;
        bool available;
    } cases[] = {
        {"short", "", false, false},
        {"magic", "", false, false},
        {"version2-size100", "3D配置数据版本号不兼容!", false, false},
        {"size100", "3D配置文件的头部结构定义大小校验错误!", false, false},
        {"arrays-cut", "", false, false},
        {"bad-key-frame", "", false, false},
        {"name-backslash", "", false, false},
        {"name-slash", "", false, false},
        {"name-dotdot", "", false, false},
        {"name-empty", "", false, false},
        {"name-unterminated", "", false, false},
        // Clamped when played, and played unpaced: nothing to refuse at the set-up.
        {"steps-beyond-screen", "", true, true},
        {"zero-frame-rate", "", true, true},
    };
    // Compares the counts only. A damaged copy added to the kit without a row here fails at once
    // instead of going untested.
    ASSERT_EQ(std::size(cases), DamagedNavi3DConfigNames().size());
    LinkLibrary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both logs are emptied for each case, since the checks below count the messages and look
        // for texts that must be absent.
        port::MessageBoxLogClear();
        port::DebugOutputClear();
        settings_->TransitionEffectsOn = 1;
        WriteConfig(DamagedNavi3DConfig(c.name));
        EXPECT_EQ(Init3DMode(), 0);
        EXPECT_EQ(g_Render3DAvailable, c.available ? 1 : 0);
        const std::vector<std::string> messages = Messages();
        if (c.message[0] == 0) {
            // The streamed part is evaluated only when the expectation fails, so front() is never
            // called on an empty vector.
            EXPECT_TRUE(messages.empty()) << messages.front();
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
        }
        EXPECT_EQ(LogHas("NaviGLES:"), c.loadsLibrary);
        if (!c.available) {
            ExpectAllFreed();
            EXPECT_TRUE(LogHas("3D off:"));
        }
        Shutdown3D();
    }
}

TEST_F(Setup3DTest, ABrokenOrAbsentLibraryLeavesThe3DViewOffAndFreesAll) {
    struct Case {
        const char* variant; // nullptr: no library on the card
        const char* reason;
    } cases[] = {
        {nullptr, "could not be loaded"},
        {"noenable", "has no pgl_enable"},
        {"emptyentry", "the GL state could not be set up (-6)"},
    };
    // A good configuration for every case, so that only the library can be the cause of the
    // failure.
    WriteConfig(Navi3DConfigBytes(SampleNavi3DConfig()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant != nullptr ? c.variant : "absent");
        // Removes the link and not the library it leads to. On the first round there is nothing to
        // remove, which std::filesystem::remove reports by returning false without throwing.
        std::filesystem::remove(host_ + "/NaviGLES.dll");
        if (c.variant != nullptr) LinkLibrary(c.variant);
        port::DebugOutputClear();
        settings_->TransitionEffectsOn = 1;
        EXPECT_EQ(Init3DMode(), 0);
        ExpectAllFreed();
        // The three reasons come from three steps: loading the library, finding its enable entry,
        // and building the GL state. The code -6 in the last is the one for an empty GL entry.
        EXPECT_TRUE(LogHas(c.reason));
        // Library failures go to the debug log alone, while two of the damaged configurations
        // above also raise a message box.
        EXPECT_TRUE(port::MessageBoxLog().empty());
    }
}

TEST_F(Setup3DTest, WithoutSetSurfaceOffScreenDrawingIsNeverAskedFor) {
    WriteConfig(Navi3DConfigBytes(SampleNavi3DConfig()));
    LinkLibrary("nosetsurface");
    Init3DMode();
    EXPECT_EQ(g_Render3DAvailable, 1);
    // Unlike pgl_enable, this entry may be absent: the set-up succeeds without it, and the request
    // for off-screen drawing is left out.
    EXPECT_EQ(g_PglSetSurface, nullptr);
    EXPECT_FALSE(LogHas("pgl_EnableOffSurface"));
}

TEST_F(Setup3DTest, AScaleLevelThreeOfZeroFailsTheSetUp) {
    WriteConfig(Navi3DConfigBytes(SampleNavi3DConfig()));
    LinkLibrary();
    // Has to come after SetUp, which writes 2000, and before Init3DMode, which reads it. The zero
    // arrives as the maximum view scale, and Set3DState refuses a zero there.
    g_NaviConfig.ScaleLevelTable3D[3] = 0;
    Init3DMode();
    ExpectAllFreed();
    EXPECT_TRUE(LogHas("the configured 3D state was refused (-1)"));
}

// EGL without a vendor library: the library loads, its initialise entry fails, and the
// program goes on without 3D. In a child process: glvnd reads the vendor list once.
TEST_F(Setup3DTest, AnEglThatCannotStartLeavesThe3DViewOff) {
    // Keeps a child from starting a child of its own, should the filter ever let this test
    // through.
    if (std::getenv("NAVI_R3D_CHILD") != nullptr) return; // the child's own run of this file
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string out = host_ + "/child.txt";
    // The two assignments before the program name reach the child alone. The quotes keep the shell
    // from splitting the paths at blanks and from expanding the stars in the filter, and the
    // DISABLED_ prefix needs the extra flag to run at all.
    const std::string command =
        "NAVI_R3D_CHILD=1 __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json '" + self +
        "' --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_EglChild*' > '" + out +
        "' 2>&1";
    const int rc = std::system(command.c_str());
    // std::system returns after the child has ended, so the file is complete when it is read.
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rc, 0) << text;
    // An exit code of 0 is also what a run gives whose only test was skipped. The count of one
    // passed test shows that the child's test did its work.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// Run by the test above only, in its child process.
TEST_F(Setup3DTest, DISABLED_EglChildWithoutVendor) {
    // With disabled tests switched on by hand, EGL would start normally and the expectations below
    // would fail, so the test steps aside unless the variable is set.
    if (std::getenv("NAVI_R3D_CHILD") == nullptr) GTEST_SKIP() << "run by the test above";
    WriteConfig(Navi3DConfigBytes(SampleNavi3DConfig()));
    LinkLibrary();
    EXPECT_EQ(Init3DMode(), 0);
    ExpectAllFreed();
    EXPECT_TRUE(LogHas("NaviGLES: EGL could not start"));
    EXPECT_TRUE(LogHas("the GL state could not be set up"));
}

// One key frame of set-up 4 given as text: what the reader makes of it.
// Each texture format, drawn with nearest filtering as a quad that fills the surface, reads
// back at every texel's centre as the texel: RGB565 exactly, RGB within one level of the
// surface's 5-6-5, RGBA blended over the cleared surface by its alpha. Odd widths check the
// rows' 4-byte alignment. On both paths of llvmpipe.
class TextureFormatsOnMesa : public Setup3DTest, public ::testing::WithParamInterface<int> {};

// Each case builds a texture, sends it through ResolveModelTextures and DrawModelMesh, and
// compares the surface with colours worked out here from the same formula. The set-up is shared by
// all cases, so the context, the texture cache and the GL state carry over from one to the next.
TEST_P(TextureFormatsOnMesa, AQuadFillingTheSurfaceShowsTheTexels) {
    WriteConfig(Navi3DConfigBytes(Navi3DConfigVariant(GetParam())));
    LinkLibrary();
    ASSERT_EQ(Init3DMode(), 0);
    Model3DContext* ctx = nav_->model3d;
    ASSERT_NE(ctx, nullptr);
    Scene3DState* s = ctx->gl.state;
    // Set before any texture is resolved. Linear filtering would mix neighbours into a sample that
    // is not exactly on a texel's centre.
    s->linearFiltering = 0;
    const GlFunctionTable& gl = ctx->gl;
    const int32_t w = ctx->width, h = ctx->height;
    // A quad over clip space: the matrices are left at identity.
    KitMesh quad;
    quad.textureCount = 1;
    // Each vertex holds position, normal and texture coordinates. The lower left corner has
    // texture (0,0) and the upper right (1,1), so texture rows rise with surface rows and the
    // read-back needs no flip.
    quad.vertices = {{-1, -1, 0, 0, 0, 1, 0, 0},
                     {1, -1, 0, 0, 0, 1, 1, 0},
                     {1, 1, 0, 0, 0, 1, 1, 1},
                     {-1, 1, 0, 0, 0, 1, 0, 1}};
    quad.groups = {{0, {0, 1, 2, 0, 2, 3}}};
    const Bytes mesh = BuildMeshUnit(quad);
    const Bytes extra = BuildExtraUnit(1);
    struct Case {
        uint16_t format, width, height;
    };
    // Gives each case its own texture unit id, 301 for the first and 307 for the seventh.
    int32_t cases = 0;
    // Rows of 3 and 6 bytes (RGB, width 1 and 2) and of 2 bytes (RGB565, width 1) do not fill a
    // multiple of four and so need padding. RGBA rows always fill one.
    for (const Case& c : {Case{2, 4, 2}, Case{2, 1, 4}, Case{0, 4, 2}, Case{0, 2, 4}, Case{0, 1, 2},
                          Case{1, 4, 2}, Case{1, 2, 2}}) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        // Texel (x, y): its own colour, never white or black; RGBA alphas 255, 128 and 64.
        auto colour = [&](int32_t x, int32_t y, int32_t k) {
            // Lies between 40 and 219. For format 2, texel (1,0), k = 0 the sum is 53 + 62 = 115,
            // which gives 155. The different factors keep neighbours and channels apart, so
            // swapped axes or channels show up.
            return uint8_t(40 + ((x * 53 + y * 97 + k * 71 + c.format * 31) % 180));
        };
        auto alpha = [](int32_t x, int32_t y) {
            return uint8_t((x + y) % 3 == 0 ? 255 : (x + y) % 3 == 1 ? 128 : 64);
        };
        KitTexture t{1, c.format, c.width, c.height, {}};
        // The stride with its padding, used below to find a row's start; width times bytes per
        // pixel would drift on padded rows.
        const uint32_t row = KitTextureRowBytes(c.format, c.width);
        t.pixels.assign(size_t(row) * c.height, 0xEE); // padding the upload must skip
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                uint8_t* px = t.pixels.data() + size_t(y) * row;
                const uint8_t r = colour(x, y, 0), g = colour(x, y, 1), b = colour(x, y, 2);
                if (c.format == 2) {
                    // Packs red into the top five bits, green into six and blue into five. Texel
                    // (1,0) has 155, 46 and 117, so 19, 11 and 14 are packed into 0x996E and
                    // stored as 6E, then 99.
                    const uint16_t v = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                    px[x * 2] = uint8_t(v);
                    px[x * 2 + 1] = uint8_t(v >> 8);
                } else {
                    const int32_t n = c.format == 0 ? 3 : 4;
                    px[x * n] = r;
                    px[x * n + 1] = g;
                    px[x * n + 2] = b;
                    if (n == 4) px[x * n + 3] = alpha(x, y);
                }
            }
        const Bytes textures = BuildTextureUnit({t});
        ModelRecord record;
        ASSERT_TRUE(FillModelRecord(&record, mesh.data(), uint32_t(mesh.size()), extra.data(),
                                    uint32_t(extra.size()), textures.data(),
                                    uint32_t(textures.size())));
        // A key of its own: the cache must not hand an earlier case's texture back.
        record.textureUnitId = 300u + uint32_t(++cases);
        // The fixed-function table has no float entry, so the same colour is given there in 16.16:
        // 0x8000 is 0.5, 0x4000 is 0.25 and 0xC000 is 0.75.
        gl.ClearColor != nullptr ? gl.ClearColor(ctx, 0.5f, 0.25f, 0.75f, 1)
                                 : gl.ClearColorx(ctx, 0x8000, 0x4000, 0xC000, 0x10000);
        gl.Clear(ctx, GL_COLOR_BUFFER_BIT_VALUE | GL_DEPTH_BUFFER_BIT_VALUE);
        std::vector<uint16_t> cleared(size_t(w) * size_t(h));
        // The background is read back and not calculated, because the surface has already rounded
        // it to 5-6-5 and blending starts from the rounded value.
        gl.ReadPixels(ctx, 0, 0, w, h, GL_RGB_VALUE, GL_UNSIGNED_SHORT_5_6_5_VALUE, cleared.data());
        if (gl.MatrixMode != nullptr) {
            gl.MatrixMode(ctx, GL_PROJECTION_VALUE);
            gl.LoadIdentity(ctx);
            gl.MatrixMode(ctx, GL_MODELVIEW_VALUE);
            gl.LoadIdentity(ctx);
        } else {
            const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            gl.UniformMatrix4fv(ctx, s->program.mvpMatrix, 1, 0, identity);
        }
        GlUint names[MODEL_NAME_CAPACITY] = {};
        const int32_t count = ResolveModelTextures(ctx, &record, names);
        ASSERT_EQ(count, 1);
        ASSERT_NE(names[0], 0u);
        ASSERT_EQ(DrawModelMesh(ctx, &record, count, names, 0), 0);
        std::vector<uint16_t> got(size_t(w) * size_t(h));
        gl.ReadPixels(ctx, 0, 0, w, h, GL_RGB_VALUE, GL_UNSIGNED_SHORT_5_6_5_VALUE, got.data());
        // GL holds an error until it is asked for, so this one check covers the calls made since
        // the clear as well as the read.
        ASSERT_EQ(gl.GetError(ctx), 0u);
        int32_t wrong = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                // GL rows count from the bottom, as do the texture's (v 0 at the first row).
                const int32_t sx = int32_t((x + 0.5) * w / c.width);
                const int32_t sy = int32_t((y + 0.5) * h / c.height);
                const uint16_t p = got[size_t(sy) * size_t(w) + size_t(sx)];
                const int32_t bits[3] = {5, 6, 5}, shift[3] = {11, 5, 0};
                for (int32_t k = 0; k < 3; ++k) {
                    const int32_t max = (1 << bits[k]) - 1;
                    const int32_t level = (p >> shift[k]) & max;
                    if (c.format == 2) {
                        // Exact, since no precision is lost between a 5-6-5 texture and a 5-6-5
                        // read-back: a red of 155 must come back as 155 >> 3 = 19.
                        wrong += level != (colour(x, y, k) >> (8 - bits[k])) ? 1 : 0;
                        continue;
                    }
                    const double a = c.format == 1 ? alpha(x, y) / 255.0 : 1.0;
                    const double under =
                        ((cleared[size_t(sy) * size_t(w) + size_t(sx)] >> shift[k]) & max) /
                        double(max);
                    // Source times alpha plus background times the rest, scaled to the channel's
                    // levels. Red 124 at alpha 128 over a cleared red of 16 out of 31 gives about
                    // 15.5, so 15 and 16 both pass the check below.
                    const double want = (colour(x, y, k) / 255.0 * a + under * (1 - a)) * max;
                    wrong += std::fabs(level - want) > 1.0 ? 1 : 0;
                }
                if (wrong != 0) {
                    ADD_FAILURE() << "texel " << x << "," << y << " read " << std::hex << p;
                    // Stops at the first wrong texel to avoid a flood of failures. The Shutdown3D
                    // at the end is skipped, and TearDown does that work.
                    return;
                }
            }
    }
    Shutdown3D();
}

INSTANTIATE_TEST_SUITE_P(Paths, TextureFormatsOnMesa,
                         ::testing::Values(int(NAVI3D_SAMPLE), int(NAVI3D_ES1)),
                         [](const auto& info) {
                             // The name becomes part of the test's name, where gtest accepts
                             // letters, digits and underscores.
                             return info.param == NAVI3D_SAMPLE ? std::string("Es2")
                                                                : std::string("Es1");
                         });

TEST(Navi3DConfigText, KeyFramesAreSixNumbersWithAnyWhiteSpaceAndNoLocale) {
    struct Case {
        const char* text;
        int32_t status;
        // The fifth of the six numbers; the third is tz, which is -240 in every accepted row.
        float ry; // of the frame read
    } cases[] = {
        {"0 0 -240 0 90 0\n", CFG3D_OK, 90.0f},
        {"0\t0 -240\n0 +90 0", CFG3D_OK, 90.0f}, // a frame over two lines, no last newline
        {"0 0 -2.4e2 0 9e1 0 trailing words", CFG3D_OK, 90.0f},
        {"0 0 -240 0 90,5 0\n", CFG3D_BAD_KEY_FRAME, 0},
        {"0 0 -240 0 nan 0\n", CFG3D_BAD_KEY_FRAME, 0},
        {"0 0 -240 0 0x5a 0\n", CFG3D_BAD_KEY_FRAME, 0},
        {"0 0 -240 0 90\n", CFG3D_SHORT_KEY_FRAMES, 0},
        {"", CFG3D_SHORT_KEY_FRAMES, 0},
    };
    Navi3DConfigSpec spec{};
    spec.header.headerSize = NAVI3D_HEADER_BYTES;
    spec.header.version = 1;
    // One frame in set-up 4 makes the header announce one, which is why five numbers or an empty
    // text count as too short.
    spec.keyFrames[4] = {KeyFrame{}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> bytes = Navi3DConfigBytes(spec);
        // Cuts off the frame the kit wrote but keeps the header that announces it, so the case's
        // text takes its place.
        bytes.resize(NAVI3D_MIN_FILE_BYTES); // no arrays: the text follows the header
        // The terminating zero is left out: the text ends where the file ends, and the reader has
        // to stop at the given size.
        bytes.insert(bytes.end(), c.text, c.text + std::strlen(c.text));
        Navi3DConfigHeader header{};
        Navi3DConfigTables tables{};
        void* block = nullptr;
        EXPECT_EQ(Parse3DConfig(bytes.data(), uint32_t(bytes.size()), &header, &tables, &block),
                  c.status);
        if (c.status == CFG3D_OK) {
            ASSERT_NE(tables.keyFrames[4], nullptr);
            const KeyFrame& k = tables.keyFrames[4][0];
            EXPECT_EQ(k.tz, -240.0f);
            EXPECT_EQ(k.ry, c.ry);
            EXPECT_EQ(k.rx, 0.0f);
            // The text carries no scale, so the reader itself must fill in 1 for all three axes.
            EXPECT_EQ(k.sx, 1.0f);
            EXPECT_EQ(k.sy, 1.0f);
            EXPECT_EQ(k.sz, 1.0f);
        } else {
            // On a refusal nothing may be handed over, since the caller would have no reason to
            // free it.
            EXPECT_EQ(block, nullptr);
        }
        if (block != nullptr) PlainFree(block);
    }
}

TEST(Navi3DConfigText, AFileOfOnlyTheHeaderLoadsWithNothingInIt) {
    Navi3DConfigSpec spec{};
    spec.header.headerSize = NAVI3D_HEADER_BYTES;
    spec.header.version = 1;
    const std::vector<uint8_t> bytes = Navi3DConfigBytes(spec);
    ASSERT_EQ(bytes.size(), NAVI3D_MIN_FILE_BYTES);
    Navi3DConfigHeader header{};
    Navi3DConfigTables tables{};
    // Starts non-null on purpose: the null expected below then proves that Parse3DConfig wrote it.
    void* block = &header;
    EXPECT_EQ(Parse3DConfig(bytes.data(), uint32_t(bytes.size()), &header, &tables, &block),
              CFG3D_OK);
    EXPECT_EQ(block, nullptr);
    for (int kind = 1; kind <= 5; ++kind)
        EXPECT_EQ(tables.stepCount[kind], 0);
    for (int setup = 1; setup <= 4; ++setup)
        EXPECT_EQ(tables.keyFrameCount[setup], 0);
    EXPECT_EQ(tables.scaleLevelValues, nullptr);
}

// The sample's arrays land under the right kinds (the file keeps kind 1 first, its count at
// byte 20) and its tables under the right set-ups (set-up 2's first).
TEST(Navi3DConfigText, TheSamplesArraysAndTablesLandUnderTheirKindsAndSetUps) {
    const Navi3DConfigSpec spec = SampleNavi3DConfig();
    const std::vector<uint8_t> bytes = Navi3DConfigBytes(spec);
    Navi3DConfigHeader header{};
    Navi3DConfigTables tables{};
    void* block = nullptr;
    ASSERT_EQ(Parse3DConfig(bytes.data(), uint32_t(bytes.size()), &header, &tables, &block),
              CFG3D_OK);
    for (int kind = 1; kind <= 5; ++kind) {
        // An ASSERT, because the loop below indexes the parsed array by the expected length.
        ASSERT_EQ(tables.stepCount[kind], spec.steps[kind].size());
        for (size_t i = 0; i < spec.steps[kind].size(); ++i)
            EXPECT_EQ(tables.steps[kind][i], spec.steps[kind][i]) << kind;
    }
    EXPECT_EQ(tables.scaleLevelValues[0], 6);
    EXPECT_EQ(tables.scaleLevelValues[3], 2);
    for (int setup = 1; setup <= 4; ++setup) {
        ASSERT_EQ(tables.keyFrameCount[setup], 12);
        const KeyFrame& last = tables.keyFrames[setup][11];
        // Set-ups 1 and 2 end at -240 turned about x, 3 and 4 at -400 turned about y. Comparing
        // both values catches tables stored under the wrong pair.
        EXPECT_EQ(last.tz, setup <= 2 ? -240.0f : -400.0f) << setup;
        const float turn = setup <= 2 ? last.rx : last.ry;
        // Only the size of the turn is checked here. The signs below tell the two set-ups of a
        // pair apart, as they turn in opposite directions.
        EXPECT_NEAR(std::abs(turn), 90.0f, 1e-4) << setup;
    }
    EXPECT_GT(tables.keyFrames[1][11].rx, 0.0f);
    EXPECT_LT(tables.keyFrames[2][11].rx, 0.0f);
    EXPECT_LT(tables.keyFrames[3][11].ry, 0.0f);
    EXPECT_GT(tables.keyFrames[4][11].ry, 0.0f);
    PlainFree(block);
}

TEST(Navi3DConfigText, TheLibraryNameMustBeAPlainFileName) {
    struct Case {
        const char* name;
        bool usable;
    } cases[] = {
        {"NaviGLES.dll", true},
        {"a", true},
        {"..\\NaviGLES.dll", false},
        {"x/NaviGLES.dll", false},
        {"C:NaviGLES.dll", false},
        {"Navi..GLES.dll", false},
        {"", false},
        {"12345678901234567890", false}, // no room to end it
        {"1234567890123456789", true},
    };
    for (const Case& c : cases) {
        Navi3DConfigHeader header{};
        SetNavi3DLibraryName(&header, c.name);
        // One unit longer than the name field and filled with zeros, so a copied name is always
        // terminated.
        char16_t name[NAVI3D_LIBRARY_NAME_UNITS + 1] = {};
        // Two dots are refused even in the middle of a name, and so is a colon. Nineteen
        // characters pass and twenty fail, because the field must keep a unit for the terminator.
        EXPECT_EQ(Library3DNameUsable(&header, name), c.usable) << c.name;
        if (c.usable) {
            EXPECT_EQ(std::u16string(name), std::u16string(c.name, c.name + std::strlen(c.name)));
        }
    }
}

} // namespace test_render3d_setup
