// The scene state on a recording GL table: the state setter's checks, the defaults of each
// path, the buffer objects' codes, the shader program from sources or binaries, and -6 for an
// empty entry.
#include "render3d/scene_gl.h"

#include "core/navcontext.h"
#include "render3d/render3d_result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test_scene_gl {

// What the fake library was called with, one line a call.
std::vector<std::string>& Calls() {
    // Local to the function so that it exists from the first call on. The fake entries capture
    // nothing and therefore need one shared place to write to; SetUp empties it.
    static std::vector<std::string> calls;
    return calls;
}
// Handed out by every GetError call until a test changes it. Real GL clears an error once it is
// read, but this fake does not.
GlEnum g_NextError = 0;
GlInt g_CompileStatus = 1;

// Ends the recursion of the template below. Its empty result is what tells the last argument to
// add no comma.
std::string Args() {
    return "";
}
template <typename T, typename... R>
std::string Args(T first, R... rest) {
    std::string s;
    // Chosen at compile time, because std::to_string does not accept a pointer. Pointers appear
    // only as null or ptr, since addresses change from run to run; floats get six decimals and
    // enum values appear in decimal.
    if constexpr (std::is_pointer_v<T>)
        s = first == nullptr ? "null" : "ptr";
    else
        s = std::to_string(first);
    const std::string tail = Args(rest...);
    return tail.empty() ? s : s + "," + tail;
}

// The lambda captures nothing, so it converts to the plain function pointer of the entry whatever
// its arguments are. It returns nothing and so fits void entries only; those with a result are
// written out below. The context is left out of the recorded text.
#define RECORD(field)                                                                              \
    t.field = [](Model3DContext*, auto... a) {                                                     \
        Calls().push_back(std::string(#field "(") + Args(a...) + ")");                             \
    }

// A table with every entry, as a library of the path would fill it.
void FillTable(Model3DContext* c, bool shader) {
    // Assigns the entries anew on each call, so a test that has emptied some of them gets a
    // working table back by calling this again.
    GlFunctionTable& t = c->gl;
    c->glVersion = shader ? 6 : 1;
    c->drawingMode = 1;
    t.Initialise = [](Model3DContext*) -> int32_t {
        Calls().push_back("Initialise");
        return 0;
    };
    t.Release = [](Model3DContext*) { Calls().push_back("Release"); };
    RECORD(ClearColorx);
    RECORD(Color4x);
    RECORD(ClearColor);
    RECORD(Enable);
    RECORD(DepthFunc);
    RECORD(Viewport);
    RECORD(Uniform4f);
    RECORD(BindBuffer);
    RECORD(BufferData);
    RECORD(BufferSubData);
    RECORD(DeleteBuffers);
    RECORD(DeleteTextures);
    RECORD(UseProgram);
    RECORD(DeleteProgram);
    RECORD(DeleteShader);
    RECORD(AttachShader);
    RECORD(LinkProgram);
    RECORD(CompileShader);
    RECORD(ShaderSource);
    RECORD(ShaderBinary);
    RECORD(GetShaderInfoLog);
    RECORD(GetProgramInfoLog);
    t.GenBuffers = [](Model3DContext*, GlSizei, GlUint* names) {
        // Counts on across tests, so buffer names depend on the order of the run and are not
        // checked. One name is filled a call, whatever number is asked for.
        static GlUint next = 1;
        names[0] = next++;
        Calls().push_back("GenBuffers");
    };
    t.CreateShader = [](Model3DContext*, GlEnum type) -> GlUint {
        Calls().push_back("CreateShader(" + std::to_string(type) + ")");
        // Fixed names let a test say which shader was meant: 11 is the vertex shader, 12 the other
        // one, and the program is 21.
        return type == GL_VERTEX_SHADER_VALUE ? 11 : 12;
    };
    t.CreateProgram = [](Model3DContext*) -> GlUint { return 21; };
    // Answers every shader query with the same status, so a test can make compiling fail, while
    // linking succeeds in the line below.
    t.GetShaderiv = [](Model3DContext*, GlUint, GlEnum, GlInt* v) { *v = g_CompileStatus; };
    t.GetProgramiv = [](Model3DContext*, GlUint, GlEnum, GlInt* v) { *v = 1; };
    t.GetError = [](Model3DContext*) -> GlEnum { return g_NextError; };
    t.GetAttribLocation = [](Model3DContext*, GlUint, const char* n) -> GlInt {
        return std::string(n) == "a_position" ? 0 : 1;
    };
    t.GetUniformLocation = [](Model3DContext*, GlUint, const char* n) -> GlInt {
        return std::string(n) == "u_color" ? 7 : 3;
    };
    // Empties some entries of the other path, as a real library leaves them, so a call meant for
    // the wrong path cannot pass unnoticed.
    if (!shader) {
        t.ClearColor = nullptr;
        t.Uniform4f = nullptr;
        t.UseProgram = nullptr;
    } else {
        t.ClearColorx = nullptr;
        t.Color4x = nullptr;
    }
}
#undef RECORD

// Compares the whole recorded line, arguments included, whereas CountOf needs only the beginning
// and so counts calls by name.
bool Called(const std::string& call) {
    for (const std::string& c : Calls())
        if (c == call) return true;
    return false;
}
int CountOf(const std::string& prefix) {
    int n = 0;
    for (const std::string& c : Calls())
        if (c.rfind(prefix, 0) == 0) ++n;
    return n;
}

class SceneGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = std::make_unique<Model3DContext>();
        ctx_->width = 800;
        ctx_->height = 480;
        nav_ = std::make_unique<NavContext>();
        // A bare pointer: ctx_ keeps the ownership, so a test may set it to null without losing
        // the context.
        nav_->model3d = ctx_.get();
        saved_ = g_NavContext;
        g_NavContext = nav_.get();
        // The call list and the two answers below are shared by the whole program, so what the
        // last test left is reset here.
        Calls().clear();
        g_NextError = 0;
        g_CompileStatus = 1;
    }
    void TearDown() override { g_NavContext = saved_; }
    Scene3DState& State() { return ctx_->scene; }
    std::unique_ptr<Model3DContext> ctx_;
    std::unique_ptr<NavContext> nav_;
    NavContext* saved_ = nullptr;
};

TEST_F(SceneGlTest, TheFixedFunctionPathDrawsFromClientMemoryWithItsOwnDefaults) {
    FillTable(ctx_.get(), false);
    ASSERT_EQ(Init3DGl(nav_.get()), R3D_OK);
    EXPECT_EQ(State().bufferObjects, 0);
    EXPECT_EQ(CountOf("GenBuffers"), 0);
    // Arguments are in 16.16, where 65536 is 1: an opaque white clear and, in the next line, a
    // half grey drawing colour.
    EXPECT_TRUE(Called("ClearColorx(65536,65536,65536,65536)"));
    EXPECT_TRUE(Called("Color4x(32768,32768,32768,65536)"));
    EXPECT_TRUE(Called("Enable(2929)"));
    EXPECT_TRUE(Called("DepthFunc(515)"));
    EXPECT_TRUE(Called("Viewport(0,0,800,480)"));
    EXPECT_EQ(State().depthDivisor, 10);
    EXPECT_EQ(State().viewFilter, 2);
    EXPECT_EQ(State().readBackFormat, 2);
    // The value before any configuration is applied; the set-up replaces it with its own scale
    // through Set3DState.
    EXPECT_EQ(State().maxViewScale, 10000u);
    EXPECT_EQ(State().maxModelLevel, 6);
    // 20 * 1024 * 1024 bytes.
    EXPECT_EQ(State().textureBudget, 20971520u);
    EXPECT_EQ(State().camera.eye.z, FIXED_ONE);
    EXPECT_EQ(State().camera.up.y, FIXED_ONE);
    EXPECT_EQ(State().camera.step, 1);
    EXPECT_FLOAT_EQ(State().aspect, 800.0f / 480.0f);
}

TEST_F(SceneGlTest, TheShaderPathLinksTheBuiltInSourcesAndUsesBufferObjects) {
    FillTable(ctx_.get(), true);
    ASSERT_EQ(Init3DGl(nav_.get()), R3D_OK);
    EXPECT_EQ(State().builtInShaders, 1);
    EXPECT_EQ(CountOf("ShaderSource"), 2);
    EXPECT_EQ(CountOf("ShaderBinary"), 0);
    EXPECT_TRUE(Called("UseProgram(21)"));
    EXPECT_EQ(State().program.program, 21u);
    // 7 is what the fake returns for u_color and 3 for other uniforms, so this shows that the
    // right name was looked up.
    EXPECT_EQ(State().program.color, 7);
    EXPECT_EQ(State().bufferObjects, 1);
    // One for the vertices and one for the indices.
    EXPECT_EQ(CountOf("GenBuffers"), 2);
    EXPECT_EQ(State().vertexBuffer.capacity, 65536u);
    // The null data pointer reserves the storage without filling it; vertices are written later by
    // the fill and append calls.
    EXPECT_TRUE(Called("BufferData(34962,2097152,null,35048)")); // 65,536 vertices of 32 bytes
    // The clear alpha is 0 here, while the fixed-function path clears with an alpha of 1.
    EXPECT_TRUE(Called("ClearColor(1.000000,1.000000,1.000000,0.000000)"));
    EXPECT_TRUE(Called("Uniform4f(7,0.500000,0.500000,0.500000,1.000000)"));
}

TEST_F(SceneGlTest, TheLibrarysShaderBinariesAreLinkedWhenItAsks) {
    FillTable(ctx_.get(), true);
    // Different lengths, 4 and 2, because the record shows both data pointers merely as ptr and
    // the length is what tells the two loads apart.
    static const uint8_t vertex[4] = {1, 2, 3, 4}, fragment[2] = {5, 6};
    ctx_->useShaderBinaries = 1;
    ctx_->vertexBinary = vertex;
    ctx_->vertexBinaryLength = 4;
    ctx_->fragmentBinary = fragment;
    ctx_->fragmentBinaryLength = 2;
    ASSERT_EQ(Init3DGl(nav_.get()), R3D_OK);
    EXPECT_EQ(State().builtInShaders, 0);
    EXPECT_TRUE(Called("ShaderBinary(1,ptr,0,ptr,4)"));
    EXPECT_TRUE(Called("ShaderBinary(1,ptr,0,ptr,2)"));
    EXPECT_EQ(CountOf("ShaderSource"), 0);
    // Mesa has no binary format: the load reports an error, and the set-up must fail.
    Release3DGl(nav_.get());
    // Cleared so that the DeleteShader expected below can only come from the second, failing
    // initialisation.
    Calls().clear();
    g_NextError = 0x0500;
    EXPECT_EQ(Init3DGl(nav_.get()), R3D_BAD_VALUE);
    EXPECT_TRUE(Called("DeleteShader(11)"));
}

TEST_F(SceneGlTest, AShaderThatDoesNotCompileFailsTheInitialisation) {
    FillTable(ctx_.get(), true);
    g_CompileStatus = 0;
    EXPECT_EQ(Init3DGl(nav_.get()), R3D_BAD_VALUE);
    EXPECT_TRUE(Called("DeleteShader(11)"));
    // A program whose shaders failed must never become the current one.
    EXPECT_FALSE(Called("UseProgram(21)"));
}

TEST_F(SceneGlTest, Set3DStateChecksEachFieldInBitOrder) {
    FillTable(ctx_.get(), false);
    ASSERT_EQ(Init3DGl(nav_.get()), R3D_OK);
    Scene3DRequest r{};
    // A bad view filter stops before the model level is looked at.
    r.viewFilter = 7;
    r.maxModelLevel = 3;
    // 0x102 asks for the view filter (0x2) and the model level (0x100). The lower bit is handled
    // first, so its refusal leaves the level at the default of 6.
    EXPECT_EQ(Set3DState(nav_.get(), &r, 0x102), R3D_BAD_VALUE);
    EXPECT_EQ(State().maxModelLevel, 6);
    // A lower bit is kept when a higher one fails.
    r = {};
    r.linearFiltering = 1;
    r.maxModelLevel = 9;
    // Fields are stored one by one and nothing is rolled back: after this refusal the filtering
    // from bit 0x8 stays changed. A caller cannot take a failed call to mean an unchanged state.
    EXPECT_EQ(Set3DState(nav_.get(), &r, 0x108), R3D_BAD_VALUE);
    EXPECT_EQ(State().linearFiltering, 1);
    struct Case {
        // The bits used here: 0x2 view filter, 0x4 read-back format, 0x20 view scale, 0x40 buffer
        // objects, 0x80 built-in shaders, 0x100 model level, which may be 1 to 6.
        uint32_t mask;
        Scene3DRequest request;
        int32_t result;
    } cases[] = {
        {0x100,
         [] {
             Scene3DRequest q{};
             q.maxModelLevel = 0;
             return q;
         }(),
         R3D_BAD_VALUE},
        {0x100,
         [] {
             Scene3DRequest q{};
             q.maxModelLevel = 7;
             return q;
         }(),
         R3D_BAD_VALUE},
        {0x100,
         [] {
             Scene3DRequest q{};
             q.maxModelLevel = 1;
             return q;
         }(),
         R3D_OK},
        {0x4,
         [] {
             Scene3DRequest q{};
             q.readBackFormat = 3;
             return q;
         }(),
         R3D_BAD_VALUE},
        {0x4,
         [] {
             Scene3DRequest q{};
             q.readBackFormat = 1;
             return q;
         }(),
         R3D_OK},
        {0x20,
         [] {
             Scene3DRequest q{};
             q.maxViewScale = 0;
             return q;
         }(),
         R3D_BAD_VALUE},
        {0x40,
         [] {
             Scene3DRequest q{};
             q.bufferObjects = 2;
             return q;
         }(),
         R3D_BAD_VALUE},
        {0x80,
         [] {
             Scene3DRequest q{};
             q.builtInShaders = 2;
             return q;
         }(),
         R3D_BAD_VALUE},
        {0x2,
         [] {
             Scene3DRequest q{};
             q.viewFilter = 4;
             return q;
         }(),
         R3D_OK},
    };
    // All cases work on one state in table order, so the accepted values stay and are checked
    // after the loop.
    for (const Case& c : cases)
        EXPECT_EQ(Set3DState(nav_.get(), &c.request, c.mask), c.result) << std::hex << c.mask;
    EXPECT_EQ(State().maxModelLevel, 1);
    EXPECT_EQ(State().readBackFormat, 1);
    EXPECT_EQ(Set3DState(nav_.get(), nullptr, 1), R3D_MISSING);
    // Drawing only the nearest model turns the dirty rectangles on, one a model.
    r = {};
    EXPECT_EQ(Set3DState(nav_.get(), &r, 0x800), R3D_OK);
    EXPECT_EQ(State().dirtyRectMode, 2);
    r.storedValue = 5u << 20;
    EXPECT_EQ(Set3DState(nav_.get(), &r, 0x200), R3D_OK);
    EXPECT_EQ(State().storedValue, 5u << 20);
}

TEST_F(SceneGlTest, TheColourIsSentAtOnceWithItsEndsPulledIn) {
    for (bool shader : {false, true}) {
        SCOPED_TRACE(shader);
        // The second round reuses the context of the first, and this call brings back the colour
        // entries that the first round emptied.
        FillTable(ctx_.get(), shader);
        ASSERT_EQ(Init3DGl(nav_.get()), R3D_OK);
        Calls().clear();
        Scene3DRequest r{};
        // 0 and 255 are the ends that get pulled in, to 1 and 254. 51 lies between them and must
        // pass unchanged.
        r.colour[0] = 0;
        r.colour[1] = 255;
        r.colour[2] = 51;
        r.alphaFlag = 1;
        EXPECT_EQ(Set3DState(nav_.get(), &r, 0x10), R3D_OK);
        if (shader) {
            EXPECT_TRUE(Called("Uniform4f(7,0.003922,0.996078,0.200000,1.000000)"));
        } else {
            // 1/255, 254/255, 51/255 and 1 in 16.16, truncated.
            EXPECT_TRUE(Called("Color4x(257,65278,13107,65536)"));
        }
        // Both are emptied so that the same lines serve either path, whichever entry it uses.
        ctx_->gl.Uniform4f = nullptr;
        ctx_->gl.Color4x = nullptr;
        EXPECT_EQ(Set3DState(nav_.get(), &r, 0x10), R3D_EMPTY_ENTRY);
    }
}

TEST_F(SceneGlTest, BufferObjectsKeepTheirCapacities) {
    FillTable(ctx_.get(), true);
    ASSERT_EQ(Init3DGl(nav_.get()), R3D_OK);
    GlBufferRecord& v = State().vertexBuffer;
    // Room for one vertex more than the buffer's capacity of 65,536, at 32 bytes each.
    std::vector<uint8_t> vertices(size_t(65537) * 32);
    EXPECT_EQ(FillVertexBuffer(ctx_.get(), &v, vertices.data(), 65537), R3D_CAPACITY);
    EXPECT_EQ(FillVertexBuffer(ctx_.get(), &v, vertices.data(), 65536), R3D_OK);
    EXPECT_EQ(v.inUse, 65536u);
    // Set by hand to stand for a partly filled buffer. The append must start at vertex 10, which
    // is byte 320, and write 5 * 32 = 160 bytes.
    v.inUse = 10;
    uint32_t first = 0;
    EXPECT_EQ(AppendVertices(ctx_.get(), &v, vertices.data(), 5, &first), R3D_OK);
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(v.inUse, 15u);
    EXPECT_TRUE(Called("BufferSubData(34962,320,160,ptr)"));
    // 15 are in use, and 65,522 more would make 65,537, one too many.
    EXPECT_EQ(AppendVertices(ctx_.get(), &v, vertices.data(), 65536 - 14, &first), R3D_CAPACITY);
    GlBufferRecord small{};
    EXPECT_EQ(CreateIndexBuffer(ctx_.get(), 4, &small), R3D_OK);
    const uint16_t indices[5] = {};
    // Too many indices give the bad value code, where too many vertices give the capacity code.
    EXPECT_EQ(FillIndexBuffer(ctx_.get(), &small, indices, 5), R3D_BAD_VALUE);
    EXPECT_EQ(CreateVertexBuffer(ctx_.get(), 4, 2, &small), R3D_WRONG_PATH);
    EXPECT_EQ(CreateVertexBuffer(ctx_.get(), 4, 1, nullptr), R3D_MISSING);
    ctx_->gl.GenBuffers = nullptr;
    EXPECT_EQ(CreateVertexBuffer(ctx_.get(), 4, 1, &small), R3D_EMPTY_ENTRY);
    ctx_->gl.DeleteBuffers = nullptr;
    EXPECT_EQ(DeleteGlBuffer(ctx_.get(), &small), R3D_EMPTY_ENTRY);
}

TEST_F(SceneGlTest, EmptyEntriesGiveMinusSixBeforeAnythingIsCalled) {
    FillTable(ctx_.get(), true);
    ctx_->gl.UseProgram = nullptr;
    EXPECT_EQ(Init3DGl(nav_.get()), R3D_EMPTY_ENTRY);
    // Puts UseProgram back, so that the set-up works and the release can be tested next.
    FillTable(ctx_.get(), true);
    ASSERT_EQ(Init3DGl(nav_.get()), R3D_OK);
    Calls().clear();
    ctx_->gl.DeleteProgram = nullptr;
    EXPECT_EQ(Release3DGl(nav_.get()), R3D_EMPTY_ENTRY);
    EXPECT_FALSE(Called("Release")); // stopped before the library's release
    ctx_->gl.Viewport = nullptr;
    EXPECT_EQ(Resize3DView(nav_.get(), 400, 240), R3D_EMPTY_ENTRY);
    ctx_->gl.Initialise = nullptr;
    // Without its initialise entry the whole library counts as missing, which is a different code
    // from that of a single empty entry. A null context gives the same answer.
    EXPECT_EQ(Init3DGl(nav_.get()), R3D_MISSING);
    nav_->model3d = nullptr;
    EXPECT_EQ(Init3DGl(nav_.get()), R3D_MISSING);
    EXPECT_EQ(Release3DGl(nav_.get()), R3D_MISSING);
}

TEST_F(SceneGlTest, ReleasingDeletesTheBuffersTexturesAndProgram) {
    FillTable(ctx_.get(), true);
    ASSERT_EQ(Init3DGl(nav_.get()), R3D_OK);
    // The textures are entered by hand, since the release needs just the count and the names.
    State().textureCount = 2;
    State().textures[0].name = 41;
    State().textures[1].name = 42;
    State().textureBytes = 1000;
    Calls().clear();
    EXPECT_EQ(Release3DGl(nav_.get()), R3D_OK);
    EXPECT_EQ(CountOf("DeleteBuffers"), 2);
    // One call for each texture. The count and the byte total must return to zero as well, or a
    // later set-up would start with entries that no longer exist.
    EXPECT_EQ(CountOf("DeleteTextures"), 2);
    EXPECT_TRUE(Called("DeleteProgram(21)"));
    EXPECT_TRUE(Called("Release"));
    EXPECT_EQ(State().textureCount, 0);
    EXPECT_EQ(State().textureBytes, 0u);
}

} // namespace test_scene_gl
