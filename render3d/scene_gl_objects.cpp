// The buffer objects of model geometry and the shader program of the shader path.
#include "render3d/scene_gl.h"

#include "mapdb/map_instance.h"
#include "platform/debuglog.h"
#include "render3d/render3d_result.h"

#include <cstring>

// Build3DShaderProgram looks up these uniform and attribute names as strings, so a name changed
// here must change there too. a_position is a vec4 fed with three components by the cube drawing;
// GL fills in w as 1, which lets the translation part of u_mvpMatrix take effect.
const char* const kBuiltInVertexShader = "uniform mat4 u_mvpMatrix;\n"
                                         "attribute vec4 a_position;\n"
                                         "attribute vec2 a_texCoord0;\n"
                                         "varying vec2 v_texCoord0;\n"
                                         "void main() {\n"
                                         "    gl_Position = u_mvpMatrix * a_position;\n"
                                         "    v_texCoord0 = a_texCoord0;\n"
                                         "}\n";

// One program serves textured and plain objects: u_useTexture 0 paints u_color, any other value
// samples the texture and ignores u_color. GLSL ES has no default float precision in fragment
// shaders, hence the precision line.
const char* const kBuiltInFragmentShader =
    "precision mediump float;\n"
    "uniform sampler2D s_texture0;\n"
    "uniform int u_useTexture;\n"
    "uniform vec4 u_color;\n"
    "varying vec2 v_texCoord0;\n"
    "void main() {\n"
    "    if (u_useTexture == 0)\n"
    "        gl_FragColor = u_color;\n"
    "    else\n"
    "        gl_FragColor = texture2D(s_texture0, v_texCoord0);\n"
    "}\n";

namespace {

// The GL log of a failed compile or link, to the silent debug output.
void ReportLog(Model3DContext* ctx, GlUint object, bool program, const char* format) {
    // Stays 0 if the query writes nothing, which ends the function below.
    GlInt length = 0;
    if (program)
        ctx->gl.GetProgramiv(ctx, object, MapGlEnum(ctx, GL_INFO_LOG_LENGTH_VALUE), &length);
    else
        ctx->gl.GetShaderiv(ctx, object, MapGlEnum(ctx, GL_INFO_LOG_LENGTH_VALUE), &length);
    // GL counts the terminating zero in the length, so 1 means an empty log.
    if (length <= 1) return;
    char* log = static_cast<char*>(MapAlloc(uint32_t(length)));
    if (log == nullptr) return;
    GlSizei written = 0;
    if (program)
        ctx->gl.GetProgramInfoLog(ctx, object, length, &written, log);
    else
        ctx->gl.GetShaderInfoLog(ctx, object, length, &written, log);
    // DebugPrint reads up to a zero byte, so the last byte is forced to zero whatever the driver
    // wrote there. The format passed in must hold exactly one %s.
    log[length - 1] = 0;
    DebugPrint(format, log);
    MapFree(log);
}

// Tests the entries shared by both ways of making a shader, then those of the chosen way. The
// binary way needs GetError because that is its success test; the source way needs the compile
// status and log calls instead.
bool HasShaderEntries(const GlFunctionTable& gl, bool binary) {
    if (gl.CreateShader == nullptr || gl.DeleteShader == nullptr || gl.CreateProgram == nullptr ||
        gl.AttachShader == nullptr || gl.LinkProgram == nullptr || gl.GetProgramiv == nullptr ||
        gl.GetProgramInfoLog == nullptr || gl.DeleteProgram == nullptr)
        return false;
    if (binary) return gl.ShaderBinary != nullptr && gl.GetError != nullptr;
    return gl.ShaderSource != nullptr && gl.CompileShader != nullptr && gl.GetShaderiv != nullptr &&
           gl.GetShaderInfoLog != nullptr;
}

} // namespace

// Reserves room for capacity vertices without contents; FillVertexBuffer and AppendVertices write
// them later. The record is overwritten without deleting the buffer it named, so a record in use
// must go through DeleteGlBuffer first. The new buffer stays bound on return.
int32_t CreateVertexBuffer(Model3DContext* ctx, uint32_t capacity, int32_t staticFlag,
                           GlBufferRecord* record) {
    if (ctx == nullptr || record == nullptr) return R3D_MISSING;
    if (staticFlag != 0 && staticFlag != 1) return R3D_WRONG_PATH;
    const GlFunctionTable& gl = ctx->gl;
    if (gl.GenBuffers == nullptr || gl.BindBuffer == nullptr || gl.BufferData == nullptr)
        return R3D_EMPTY_ENTRY;
    GlUint name = 0;
    gl.GenBuffers(ctx, 1, &name);
    gl.BindBuffer(ctx, MapGlEnum(ctx, GL_ARRAY_BUFFER_VALUE), name);
    // capacity counts vertices, not bytes; the product is formed in 64 bits so that a large
    // capacity does not wrap in 32.
    gl.BufferData(ctx, MapGlEnum(ctx, GL_ARRAY_BUFFER_VALUE),
                  GlSizeiPtr(uint64_t(capacity) * SCENE_VERTEX_BYTES), nullptr,
                  MapGlEnum(ctx, staticFlag == 1 ? GL_STATIC_DRAW_VALUE : GL_DYNAMIC_DRAW_VALUE));
    *record = {name, capacity, 0};
    return R3D_OK;
}

// Capacity counts 16-bit indices, two bytes each: 300 indices reserve 600 bytes. Unlike vertex
// buffers there is no static choice. As there, an older buffer in the record is not released.
int32_t CreateIndexBuffer(Model3DContext* ctx, uint32_t capacity, GlBufferRecord* record) {
    if (ctx == nullptr || record == nullptr) return R3D_MISSING;
    const GlFunctionTable& gl = ctx->gl;
    if (gl.GenBuffers == nullptr || gl.BindBuffer == nullptr || gl.BufferData == nullptr)
        return R3D_EMPTY_ENTRY;
    GlUint name = 0;
    gl.GenBuffers(ctx, 1, &name);
    gl.BindBuffer(ctx, MapGlEnum(ctx, GL_ELEMENT_ARRAY_BUFFER_VALUE), name);
    gl.BufferData(ctx, MapGlEnum(ctx, GL_ELEMENT_ARRAY_BUFFER_VALUE),
                  GlSizeiPtr(uint64_t(capacity) * 2), nullptr,
                  MapGlEnum(ctx, GL_DYNAMIC_DRAW_VALUE));
    *record = {name, capacity, 0};
    return R3D_OK;
}

// Writes from the start of the buffer and sets inUse to count, so vertices appended earlier no
// longer count as present. A later AppendVertices continues behind the new ones.
int32_t FillVertexBuffer(Model3DContext* ctx, GlBufferRecord* record, const void* vertices,
                         uint32_t count) {
    if (ctx == nullptr || record == nullptr) return R3D_MISSING;
    if (ctx->gl.BindBuffer == nullptr || ctx->gl.BufferSubData == nullptr) return R3D_EMPTY_ENTRY;
    // Tested before any GL call, so a refused fill leaves both the buffer and the record as they
    // were.
    if (count > record->capacity) return R3D_CAPACITY;
    const GlEnum target = MapGlEnum(ctx, GL_ARRAY_BUFFER_VALUE);
    ctx->gl.BindBuffer(ctx, target, record->name);
    ctx->gl.BufferSubData(ctx, target, 0, GlSizeiPtr(uint64_t(count) * SCENE_VERTEX_BYTES),
                          vertices);
    record->inUse = count;
    return R3D_OK;
}

// Replaces the contents from index 0. Too many indices give R3D_BAD_VALUE here, whereas the vertex
// functions answer R3D_CAPACITY, so callers can't test both results alike.
int32_t FillIndexBuffer(Model3DContext* ctx, GlBufferRecord* record, const uint16_t* indices,
                        uint16_t count) {
    if (ctx == nullptr || record == nullptr) return R3D_MISSING;
    if (ctx->gl.BindBuffer == nullptr || ctx->gl.BufferSubData == nullptr) return R3D_EMPTY_ENTRY;
    if (count > record->capacity) return R3D_BAD_VALUE;
    const GlEnum target = MapGlEnum(ctx, GL_ELEMENT_ARRAY_BUFFER_VALUE);
    ctx->gl.BindBuffer(ctx, target, record->name);
    ctx->gl.BufferSubData(ctx, target, 0, GlSizeiPtr(count) * 2, indices);
    record->inUse = count;
    return R3D_OK;
}

// Adds vertices behind those in use and reports where they begin, so that the caller can offset
// its indices. With 100 in use, room for 200 and a count of 40, the data goes in at vertex 100,
// firstIndex becomes 100 and inUse 140.
int32_t AppendVertices(Model3DContext* ctx, GlBufferRecord* record, const void* vertices,
                       uint32_t count, uint32_t* firstIndex) {
    if (ctx == nullptr || record == nullptr) return R3D_MISSING;
    if (ctx->gl.BindBuffer == nullptr || ctx->gl.BufferSubData == nullptr) return R3D_EMPTY_ENTRY;
    // The 64-bit sum keeps a huge count from wrapping round to a small number and passing the
    // test.
    if (uint64_t(record->inUse) + count > record->capacity) return R3D_CAPACITY;
    const GlEnum target = MapGlEnum(ctx, GL_ARRAY_BUFFER_VALUE);
    ctx->gl.BindBuffer(ctx, target, record->name);
    ctx->gl.BufferSubData(ctx, target, GlIntPtr(uint64_t(record->inUse) * SCENE_VERTEX_BYTES),
                          GlSizeiPtr(uint64_t(count) * SCENE_VERTEX_BYTES), vertices);
    // Must be read before inUse grows, or it would give the end of the new vertices instead of
    // their start.
    if (firstIndex != nullptr) *firstIndex = record->inUse;
    record->inUse += count;
    return R3D_OK;
}

// Clearing the record makes a second call harmless, since GL ignores the name 0 on deletion. The
// zero capacity also makes later fills of one or more elements fail their range test.
int32_t DeleteGlBuffer(Model3DContext* ctx, GlBufferRecord* record) {
    if (ctx == nullptr || record == nullptr) return R3D_MISSING;
    if (ctx->gl.DeleteBuffers == nullptr) return R3D_EMPTY_ENTRY;
    ctx->gl.DeleteBuffers(ctx, 1, &record->name);
    *record = {};
    return R3D_OK;
}

// Returns a compiled shader that the caller must delete, or 0. The length is handed to GL, which
// takes a negative one to mean that the source ends at a zero byte.
GlUint Compile3DShader(Model3DContext* ctx, GlEnum type, const char* source, int32_t length) {
    if (ctx == nullptr || source == nullptr || !HasShaderEntries(ctx->gl, false)) return 0;
    const GlUint shader = ctx->gl.CreateShader(ctx, MapGlEnum(ctx, type));
    if (shader == 0) return 0;
    const GlInt sourceLength = length;
    ctx->gl.ShaderSource(ctx, shader, 1, &source, &sourceLength);
    ctx->gl.CompileShader(ctx, shader);
    GlInt compiled = 0;
    ctx->gl.GetShaderiv(ctx, shader, MapGlEnum(ctx, GL_COMPILE_STATUS_VALUE), &compiled);
    if (compiled != 0) return shader;
    // The log belongs to the shader object, so it has to be read before the deletion.
    ReportLog(ctx, shader, false, "Error compiling shader:\n%s\n");
    ctx->gl.DeleteShader(ctx, shader);
    return 0;
}

// A binary shader has no compile step to query, so the GL error flag decides. Call it with no
// error pending, because GetError would report the older one and the shader would be dropped.
GlUint Load3DShaderBinary(Model3DContext* ctx, GlEnum type, const void* data, int32_t length) {
    if (ctx == nullptr || data == nullptr || !HasShaderEntries(ctx->gl, true)) return 0;
    const GlUint shader = ctx->gl.CreateShader(ctx, MapGlEnum(ctx, type));
    if (shader == 0) return 0;
    ctx->gl.ShaderBinary(ctx, 1, &shader, 0, data, length);
    if (ctx->gl.GetError(ctx) == GL_NO_ERROR_VALUE) return shader;
    ctx->gl.DeleteShader(ctx, shader);
    return 0;
}

// Makes both shaders the same way, binary or source, and links them. The caller owns the program
// returned; on each failure the objects made so far are deleted and 0 comes back.
GlUint Link3DProgram(Model3DContext* ctx, int32_t binary, const void* vertexData,
                     int32_t vertexLength, const void* fragmentData, int32_t fragmentLength) {
    if (ctx == nullptr || !IsShaderPath(ctx) || vertexData == nullptr || fragmentData == nullptr ||
        !HasShaderEntries(ctx->gl, binary != 0))
        return 0;
    auto make = [&](GlEnum type, const void* data, int32_t length) {
        return binary != 0 ? Load3DShaderBinary(ctx, type, data, length)
                           : Compile3DShader(ctx, type, static_cast<const char*>(data), length);
    };
    const GlUint vertex = make(GL_VERTEX_SHADER_VALUE, vertexData, vertexLength);
    if (vertex == 0) return 0;
    const GlUint fragment = make(GL_FRAGMENT_SHADER_VALUE, fragmentData, fragmentLength);
    if (fragment == 0) {
        ctx->gl.DeleteShader(ctx, vertex);
        return 0;
    }
    const GlUint program = ctx->gl.CreateProgram(ctx);
    if (program == 0) {
        ctx->gl.DeleteShader(ctx, vertex);
        ctx->gl.DeleteShader(ctx, fragment);
        return 0;
    }
    ctx->gl.AttachShader(ctx, program, vertex);
    ctx->gl.AttachShader(ctx, program, fragment);
    ctx->gl.LinkProgram(ctx, program);
    GlInt linked = 0;
    ctx->gl.GetProgramiv(ctx, program, MapGlEnum(ctx, GL_LINK_STATUS_VALUE), &linked);
    // GL only marks an attached shader for deletion and frees it along with the program. Deleting
    // both here, before the link result is looked at, leaves a single object to manage in either
    // case.
    ctx->gl.DeleteShader(ctx, vertex);
    ctx->gl.DeleteShader(ctx, fragment);
    if (linked != 0) return program;
    ReportLog(ctx, program, true, "Error linking program:\n%s\n");
    ctx->gl.DeleteProgram(ctx, program);
    return 0;
}

// Fills the record that DrawSceneObjects and the other shader-path code read. It is written only
// after a successful link, so a failure keeps its old contents; a program already named there is
// not deleted.
int32_t Build3DShaderProgram(Model3DContext* ctx, ProgramRecord* program) {
    if (ctx == nullptr || program == nullptr || ctx->gl.state == nullptr) return R3D_MISSING;
    if (!IsShaderPath(ctx)) return R3D_WRONG_PATH;
    if (ctx->gl.GetAttribLocation == nullptr || ctx->gl.GetUniformLocation == nullptr)
        return R3D_EMPTY_ENTRY;
    GlUint linked = 0;
    if (ctx->gl.state->builtInShaders != 0) {
        linked =
            Link3DProgram(ctx, 0, kBuiltInVertexShader, int32_t(std::strlen(kBuiltInVertexShader)),
                          kBuiltInFragmentShader, int32_t(std::strlen(kBuiltInFragmentShader)));
    } else {
        // If the context holds no binaries, Link3DProgram finds null data and returns 0, which
        // becomes R3D_BAD_VALUE.
        linked = Link3DProgram(ctx, 1, ctx->vertexBinary, ctx->vertexBinaryLength,
                               ctx->fragmentBinary, ctx->fragmentBinaryLength);
    }
    if (linked == 0) return R3D_BAD_VALUE;
    program->program = linked;
    // Locations are fixed by the link, so they can be asked for only now and hold for this program
    // alone. GL gives -1 for a name that the program does not use.
    program->position = ctx->gl.GetAttribLocation(ctx, linked, "a_position");
    program->texCoord0 = ctx->gl.GetAttribLocation(ctx, linked, "a_texCoord0");
    program->mvpMatrix = ctx->gl.GetUniformLocation(ctx, linked, "u_mvpMatrix");
    program->useTexture = ctx->gl.GetUniformLocation(ctx, linked, "u_useTexture");
    program->color = ctx->gl.GetUniformLocation(ctx, linked, "u_color");
    program->texture0 = ctx->gl.GetUniformLocation(ctx, linked, "s_texture0");
    return R3D_OK;
}
