// The head unit's 3D render library, standing on Mesa: EGL without a display (the surfaceless
// platform), llvmpipe, one RGB565 pbuffer of the context's size current on the calling thread.
// pgl_enable fills the GL table of the program's Model3DContext with thunks that drop the
// context argument, on the entry points eglGetProcAddress gives; the present entry reads the
// pbuffer back and shows it on the program's window as one full-screen RGB565 frame.
#include "render3d/model3d_context.h"

#include "port/win_debug.h"
#include "port/win_display.h"
#include "port/win_library.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// C linkage keeps the exported names unmangled, and the visibility attribute keeps them in the
// dynamic symbol table even when the rest is built with hidden symbols.
#define NAVI_GL_EXPORT extern "C" __attribute__((visibility("default")))
// The test builds withhold an entry by exporting it under another name.
#ifdef NAVI_GL_NO_ENABLE
#define NAVI_GL_ENABLE pgl_enable_withheld
#else
#define NAVI_GL_ENABLE pgl_enable
#endif
#ifdef NAVI_GL_NO_SET_SURFACE
#define NAVI_GL_SET_SURFACE pgl_SetSurface_withheld
#else
#define NAVI_GL_SET_SURFACE pgl_SetSurface
#endif

namespace {

// Widens byte by byte, one char to one UTF-16 unit, with no UTF-8 decoding. It is right for ASCII
// only, so keep messages passed here plain.
void Log(const std::string& line) {
    std::u16string wide(line.begin(), line.end());
    win::OutputDebugStringW(wide.c_str());
}

// The pointers of the GL entry points, by name.
template <typename Fn>
struct Entry {
    Fn fn = nullptr;
};

// A thunk per entry: the table's function takes the context first, GL's does not.
template <auto Slot>
struct Thunk;
// Matches the address of a p_gl... variable and deduces the return and argument types from it, so
// a table signature is never written by hand. Thunk<&p_glBindTexture>::Call, for example, takes
// (Model3DContext*, GlEnum, GlUint). Slot is the variable's address, not its value: each call
// reads the pointer afresh, so it must be non-null by then, which Bind checks before handing out
// the thunk.
template <typename R, typename... A, R (**Slot)(A...)>
struct Thunk<Slot> {
    static R Call(Model3DContext*, A... a) { return (*Slot)(a...); }
};

// Bit flags, so that Bind can test an entry's set of APIs against the chosen one with a single
// AND; kBoth is kEs1 | kEs2.
enum Api : int { kEs1 = 1, kEs2 = 2, kBoth = 3 };

// The API chosen by pgl_enable: kEs1, kEs2, or 0 for none. Bind, ChooseConfig and Initialise all
// go by it, so it has to be set before they run.
int g_Api = 0;
EGLDisplay g_Display = EGL_NO_DISPLAY;
EGLSurface g_Surface = EGL_NO_SURFACE;
EGLContext g_Context = EGL_NO_CONTEXT;
// The pbuffer's size, fixed in Initialise. Present uses these and not the context's fields, so a
// later change of ctx->width has no effect until the next Initialise.
int g_Width = 0, g_Height = 0;
// Lets the version line through once, however often the context is started again.
bool g_Logged = false;
// The last frame shown, top row first. It is kept between calls so that its memory is reused while
// the size stays the same.
std::vector<uint16_t> g_Frame;

// Declares one null function pointer named p_ plus the GL name. Entries without parameters, such
// as glGetError, leave the argument list empty.
#define GL_SLOT(name, ret, ...) ret (*p_##name)(__VA_ARGS__) = nullptr;
GL_SLOT(glClearColorx, void, GlFixed, GlFixed, GlFixed, GlFixed)
GL_SLOT(glColor4x, void, GlFixed, GlFixed, GlFixed, GlFixed)
GL_SLOT(glMultMatrixx, void, const GlFixed*)
GL_SLOT(glRotatex, void, GlFixed, GlFixed, GlFixed, GlFixed)
GL_SLOT(glTexParameterx, void, GlEnum, GlEnum, GlFixed)
GL_SLOT(glTranslatex, void, GlFixed, GlFixed, GlFixed)
GL_SLOT(glBindTexture, void, GlEnum, GlUint)
GL_SLOT(glBlendFunc, void, GlEnum, GlEnum)
GL_SLOT(glClear, void, GlBitfield)
GL_SLOT(glClearColor, void, float, float, float, float)
GL_SLOT(glCullFace, void, GlEnum)
GL_SLOT(glDeleteTextures, void, GlSizei, const GlUint*)
GL_SLOT(glDepthFunc, void, GlEnum)
GL_SLOT(glDisable, void, GlEnum)
GL_SLOT(glDrawArrays, void, GlEnum, GlInt, GlSizei)
GL_SLOT(glDrawElements, void, GlEnum, GlSizei, GlEnum, const void*)
GL_SLOT(glEnable, void, GlEnum)
GL_SLOT(glGenTextures, void, GlSizei, GlUint*)
GL_SLOT(glGetError, GlEnum)
GL_SLOT(glReadPixels, void, GlInt, GlInt, GlSizei, GlSizei, GlEnum, GlEnum, void*)
GL_SLOT(glTexImage2D, void, GlEnum, GlInt, GlInt, GlSizei, GlSizei, GlInt, GlEnum, GlEnum,
        const void*)
GL_SLOT(glTexParameteri, void, GlEnum, GlEnum, GlInt)
GL_SLOT(glViewport, void, GlInt, GlInt, GlSizei, GlSizei)
GL_SLOT(glDisableClientState, void, GlEnum)
GL_SLOT(glEnableClientState, void, GlEnum)
GL_SLOT(glLoadIdentity, void)
GL_SLOT(glMatrixMode, void, GlEnum)
GL_SLOT(glPopMatrix, void)
GL_SLOT(glPushMatrix, void)
GL_SLOT(glScalef, void, float, float, float)
GL_SLOT(glTexCoordPointer, void, GlInt, GlEnum, GlSizei, const void*)
GL_SLOT(glTranslatef, void, float, float, float)
GL_SLOT(glVertexPointer, void, GlInt, GlEnum, GlSizei, const void*)
GL_SLOT(glActiveTexture, void, GlEnum)
GL_SLOT(glBindBuffer, void, GlEnum, GlUint)
GL_SLOT(glBufferData, void, GlEnum, GlSizeiPtr, const void*, GlEnum)
GL_SLOT(glBufferSubData, void, GlEnum, GlIntPtr, GlSizeiPtr, const void*)
GL_SLOT(glDeleteBuffers, void, GlSizei, const GlUint*)
GL_SLOT(glGenBuffers, void, GlSizei, GlUint*)
GL_SLOT(glAttachShader, void, GlUint, GlUint)
GL_SLOT(glCompileShader, void, GlUint)
GL_SLOT(glCreateProgram, GlUint)
GL_SLOT(glCreateShader, GlUint, GlEnum)
GL_SLOT(glDeleteShader, void, GlUint)
GL_SLOT(glDeleteProgram, void, GlUint)
GL_SLOT(glDisableVertexAttribArray, void, GlUint)
GL_SLOT(glEnableVertexAttribArray, void, GlUint)
GL_SLOT(glGetAttribLocation, GlInt, GlUint, const char*)
GL_SLOT(glGetProgramiv, void, GlUint, GlEnum, GlInt*)
GL_SLOT(glGetProgramInfoLog, void, GlUint, GlSizei, GlSizei*, char*)
GL_SLOT(glGetShaderiv, void, GlUint, GlEnum, GlInt*)
GL_SLOT(glGetShaderInfoLog, void, GlUint, GlSizei, GlSizei*, char*)
GL_SLOT(glGetUniformLocation, GlInt, GlUint, const char*)
GL_SLOT(glLinkProgram, void, GlUint)
GL_SLOT(glShaderBinary, void, GlSizei, const GlUint*, GlEnum, const void*, GlSizei)
GL_SLOT(glShaderSource, void, GlUint, GlSizei, const char* const*, const GlInt*)
GL_SLOT(glUniform1i, void, GlInt, GlInt)
GL_SLOT(glUniform4f, void, GlInt, float, float, float, float)
GL_SLOT(glUniformMatrix4fv, void, GlInt, GlSizei, GlBoolean, const float*)
GL_SLOT(glUseProgram, void, GlUint)
GL_SLOT(glVertexAttribPointer, void, GlUint, GlInt, GlEnum, GlBoolean, GlSizei, const void*)
GL_SLOT(glFinish, void)
GL_SLOT(glPixelStorei, void, GlEnum, GlInt)
using GetStringFn = const unsigned char* (*)(GlEnum);
// Declared by hand since it is used only inside this library and goes into no table field.
GetStringFn p_glGetString = nullptr;
#undef GL_SLOT

// Fills a table field with the thunk of an entry the API has; other fields stay empty.
template <auto Slot, typename Field>
void Bind(Field* field, const char* name, int apis) {
    *field = nullptr;
    // With g_Api at kEs2 (2), an entry marked kEs1 (1) gives 1 & 2 = 0 and its field stays null.
    // The mask is needed because eglGetProcAddress may return a non-null address even for a
    // function the current API does not support.
    if ((apis & g_Api) == 0) return;
    using Fn = std::remove_pointer_t<decltype(Slot)>;
    *Slot = reinterpret_cast<Fn>(eglGetProcAddress(name));
    // The field is filled only when the lookup succeeded, so a caller can test the field itself
    // for null and a thunk never jumps through an empty slot.
    if (*Slot != nullptr) *field = &Thunk<Slot>::Call;
}

// Undoes Initialise, whether it finished or stopped halfway: each handle is checked before it is
// destroyed. Release, Fail and the start of Initialise all come through here, and a second call in
// a row does nothing.
void Teardown() {
    if (g_Display == EGL_NO_DISPLAY) return;
    // Unbinding comes first, since EGL puts off destroying a context or surface for as long as it
    // is current on a thread.
    eglMakeCurrent(g_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g_Context != EGL_NO_CONTEXT) eglDestroyContext(g_Display, g_Context);
    if (g_Surface != EGL_NO_SURFACE) eglDestroySurface(g_Display, g_Surface);
    eglTerminate(g_Display);
    eglReleaseThread();
    // The handles are dead after eglTerminate. Resetting them makes the guard above work and makes
    // Present return early until the next Initialise.
    g_Display = EGL_NO_DISPLAY;
    g_Surface = EGL_NO_SURFACE;
    g_Context = EGL_NO_CONTEXT;
}

// The common way out of a failed Initialise: it frees what was created so far, logs the error and
// gives back a code that is never 0, which Initialise keeps for success.
int32_t Fail() {
    // Read before Teardown, because eglGetError reports on the latest EGL call of the thread and
    // the calls in Teardown would replace the error.
    const EGLint error = eglGetError();
    Teardown();
    char line[96];
    std::snprintf(line, sizeof line, "NaviGLES: EGL could not start (error 0x%04X)",
                  unsigned(error));
    Log(line);
    // A start can fail with no EGL error, for instance when ChooseConfig finds no exact match
    // although every call succeeded. EGL_NOT_INITIALIZED is returned then.
    return error != EGL_SUCCESS ? int32_t(error) : int32_t(EGL_NOT_INITIALIZED);
}

// A pbuffer config of exactly 5-6-5, no alpha, 16-bit depth: eglChooseConfig lists the deeper
// ones first, and ES 2.0 reads RGB565 back only from such a surface.
EGLConfig ChooseConfig() {
    // EGL takes the colour and depth sizes as minimums, so an 8-8-8-8 config with 24-bit depth
    // passes this filter too. The loop below does the exact comparison.
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 g_Api == kEs1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT,
                                 EGL_RED_SIZE,
                                 5,
                                 EGL_GREEN_SIZE,
                                 6,
                                 EGL_BLUE_SIZE,
                                 5,
                                 EGL_DEPTH_SIZE,
                                 16,
                                 EGL_NONE};
    EGLint count = 0;
    // The first call passes no array and only asks for the number of matches, which sizes the
    // vector for the second.
    if (!eglChooseConfig(g_Display, attributes, nullptr, 0, &count) || count <= 0) return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(g_Display, attributes, configs.data(), count, &count);
    for (EGLint i = 0; i < count; ++i) {
        EGLint r = 0, g = 0, b = 0, a = 0, depth = 0;
        eglGetConfigAttrib(g_Display, configs[size_t(i)], EGL_RED_SIZE, &r);
        eglGetConfigAttrib(g_Display, configs[size_t(i)], EGL_GREEN_SIZE, &g);
        eglGetConfigAttrib(g_Display, configs[size_t(i)], EGL_BLUE_SIZE, &b);
        eglGetConfigAttrib(g_Display, configs[size_t(i)], EGL_ALPHA_SIZE, &a);
        eglGetConfigAttrib(g_Display, configs[size_t(i)], EGL_DEPTH_SIZE, &depth);
        // All five sizes have to match: 5-6-5 without alpha but with 24-bit depth is still passed
        // over.
        if (r == 5 && g == 6 && b == 5 && a == 0 && depth == 16) return configs[size_t(i)];
    }
    return nullptr;
}

// Starts EGL for the API pgl_enable chose and returns 0, or the code from Fail. It begins with
// Teardown, so calling it again replaces the earlier display, surface and context instead of
// leaking them.
int32_t Initialise(Model3DContext* ctx) {
    Teardown();
    // Width and height fall back separately: 1024 by 0 becomes 1024 by 480. The context's own
    // fields are not corrected.
    g_Width = ctx->width > 0 ? ctx->width : 800;
    g_Height = ctx->height > 0 ? ctx->height : 480;
    g_Display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                      reinterpret_cast<void*>(EGL_DEFAULT_DISPLAY), nullptr);
    // When eglInitialize fails, g_Display is already set, so the Teardown inside Fail still
    // terminates it.
    if (g_Display == EGL_NO_DISPLAY || !eglInitialize(g_Display, nullptr, nullptr)) return Fail();
    EGLConfig config = ChooseConfig();
    if (config == nullptr) return Fail();
    const EGLint size[] = {EGL_WIDTH, g_Width, EGL_HEIGHT, g_Height, EGL_NONE};
    g_Surface = eglCreatePbufferSurface(g_Display, config, size);
    // eglCreateContext makes a context for the API bound to the thread, so OpenGL ES has to be
    // bound before it.
    if (g_Surface == EGL_NO_SURFACE || !eglBindAPI(EGL_OPENGL_ES_API)) return Fail();
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, g_Api == kEs1 ? 1 : 2, EGL_NONE};
    g_Context = eglCreateContext(g_Display, config, EGL_NO_CONTEXT, version);
    // A context is current on one thread only, so the GL calls of the table and Present belong on
    // the thread that called Initialise.
    if (g_Context == EGL_NO_CONTEXT || !eglMakeCurrent(g_Display, g_Surface, g_Surface, g_Context))
        return Fail();
    // Mesa stays loaded once started, as a head unit's resident 3D library does.
    port::KeepSystemLibrariesLoaded();
    // glGetString needs a current context, hence its place after eglMakeCurrent.
    if (!g_Logged && p_glGetString != nullptr) {
        g_Logged = true;
        auto text = [](GlEnum name) {
            const unsigned char* s = p_glGetString(name);
            // glGetString returns null on an error, and a std::string must not be built from null.
            return s != nullptr ? std::string(reinterpret_cast<const char*>(s)) : std::string();
        };
        Log("NaviGLES: " + text(0x1F02) + ", " + text(0x1F01)); // GL_VERSION, GL_RENDERER
    }
    return 0;
}

// Leaves the function table filled, so Initialise can be called again without another pgl_enable.
void Release(Model3DContext*) {
    Teardown();
}

// glFinish returns only when all earlier GL commands are complete.
void SurfaceSync(Model3DContext*) {
    if (p_glFinish != nullptr) p_glFinish();
}

// The pbuffer, read bottom-up, shown top-down on the program's window.
void Present(Model3DContext* ctx, int32_t, int32_t) {
    // Does nothing before Initialise, after Release, or when the context has no window.
    if (g_Context == EGL_NO_CONTEXT || p_glReadPixels == nullptr || ctx->window == nullptr) return;
    const size_t w = size_t(g_Width), h = size_t(g_Height);
    std::vector<uint16_t> read(w * h);
    // Rows are w * 2 bytes with no padding in the vector. Under GL's default alignment of 4, an
    // odd width such as 801 would have its 1602-byte rows padded to 1604, and the read would run
    // past the buffer's end.
    if (p_glPixelStorei != nullptr) p_glPixelStorei(0x0D05, 2); // GL_PACK_ALIGNMENT
    p_glReadPixels(0, 0, g_Width, g_Height, GL_RGB_VALUE, GL_UNSIGNED_SHORT_5_6_5_VALUE,
                   read.data());
    g_Frame.resize(w * h);
    // GL's first row is the bottom one. With h = 480, output row 0 is copied from row 479 and
    // output row 479 from row 0.
    for (size_t y = 0; y < h; ++y)
        std::copy_n(read.data() + (h - 1 - y) * w, w, g_Frame.data() + y * w);
    auto window = static_cast<win::HWND>(ctx->window->mainWindow);
    win::HDC screen = win::GetDC(window);
    win::HDC memory = win::CreateCompatibleDC(screen);
    // One plane of 16 bits a pixel. CreateBitmap expects rows aligned to 16 bits, so the tightly
    // packed frame fits at odd widths too.
    win::HBITMAP bitmap = win::CreateBitmap(g_Width, g_Height, 1, 16, g_Frame.data());
    win::HGDIOBJ previous = win::SelectObject(memory, bitmap);
    win::BitBlt(screen, 0, 0, g_Width, g_Height, memory, 0, 0, win::SRCCOPY);
    // The old bitmap goes back in first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    win::SelectObject(memory, previous);
    win::DeleteObject(bitmap);
    win::DeleteDC(memory);
    win::ReleaseDC(window, screen);
}

void SetSoftwareDefaults() {
    // The last argument 0 keeps a value already in the environment, so another driver can be
    // chosen from outside. The variables matter only if set before Mesa picks its driver, which is
    // why pgl_enable calls this ahead of its first EGL call.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
}

} // namespace

// The first call a program makes: it picks the API and fills the table, while EGL itself starts
// only when the program calls the table's Initialise. With a null context or a libraryParam1 other
// than 1 or 2 it returns without touching the context.
NAVI_GL_EXPORT void NAVI_GL_ENABLE(Model3DContext* ctx) {
    if (ctx == nullptr) return;
    g_Api = ctx->libraryParam1 == 1 ? kEs1 : ctx->libraryParam1 == 2 ? kEs2 : 0;
    if (g_Api == 0) return;
    SetSoftwareDefaults();
    ctx->drawingMode = 1;
    ctx->glVersion = g_Api == kEs1 ? 1 : 6;
    GlFunctionTable& t = ctx->gl;
    t.SurfaceSync = SurfaceSync;
    t.PresentFrame = Present;
    t.Initialise = Initialise;
    t.Release = Release;
    t.MapEnum = nullptr;
    // These three serve Initialise, SurfaceSync and Present directly, so they are looked up
    // without Bind and for either API.
    p_glGetString = reinterpret_cast<GetStringFn>(eglGetProcAddress("glGetString"));
    *reinterpret_cast<void**>(&p_glFinish) = reinterpret_cast<void*>(eglGetProcAddress("glFinish"));
    *reinterpret_cast<void**>(&p_glPixelStorei) =
        reinterpret_cast<void*>(eglGetProcAddress("glPixelStorei"));
    // The fixed-point calls belong to ES 1.x, so their fields are null in an ES 2.0 context.
    Bind<&p_glClearColorx>(&t.ClearColorx, "glClearColorx", kEs1);
    Bind<&p_glColor4x>(&t.Color4x, "glColor4x", kEs1);
    Bind<&p_glMultMatrixx>(&t.MultMatrixx, "glMultMatrixx", kEs1);
    Bind<&p_glRotatex>(&t.Rotatex, "glRotatex", kEs1);
    Bind<&p_glTexParameterx>(&t.TexParameterx, "glTexParameterx", kEs1);
    Bind<&p_glTranslatex>(&t.Translatex, "glTranslatex", kEs1);
    Bind<&p_glBindTexture>(&t.BindTexture, "glBindTexture", kBoth);
    Bind<&p_glBlendFunc>(&t.BlendFunc, "glBlendFunc", kBoth);
    Bind<&p_glClear>(&t.Clear, "glClear", kBoth);
    Bind<&p_glClearColor>(&t.ClearColor, "glClearColor", kBoth);
    Bind<&p_glCullFace>(&t.CullFace, "glCullFace", kBoth);
    Bind<&p_glDeleteTextures>(&t.DeleteTextures, "glDeleteTextures", kBoth);
    Bind<&p_glDepthFunc>(&t.DepthFunc, "glDepthFunc", kBoth);
    Bind<&p_glDisable>(&t.Disable, "glDisable", kBoth);
    Bind<&p_glDrawArrays>(&t.DrawArrays, "glDrawArrays", kBoth);
    Bind<&p_glDrawElements>(&t.DrawElements, "glDrawElements", kBoth);
    Bind<&p_glEnable>(&t.Enable, "glEnable", kBoth);
    Bind<&p_glGenTextures>(&t.GenTextures, "glGenTextures", kBoth);
    Bind<&p_glGetError>(&t.GetError, "glGetError", kBoth);
    // Present depends on this line too: it reads the pbuffer through the p_glReadPixels that Bind
    // fills here.
    Bind<&p_glReadPixels>(&t.ReadPixels, "glReadPixels", kBoth);
    Bind<&p_glTexImage2D>(&t.TexImage2D, "glTexImage2D", kBoth);
    Bind<&p_glTexParameteri>(&t.TexParameteri, "glTexParameteri", kBoth);
    Bind<&p_glViewport>(&t.Viewport, "glViewport", kBoth);
    // Client arrays and the matrix stack are the fixed-function pipeline, which ES 2.0 dropped.
    Bind<&p_glDisableClientState>(&t.DisableClientState, "glDisableClientState", kEs1);
    Bind<&p_glEnableClientState>(&t.EnableClientState, "glEnableClientState", kEs1);
    Bind<&p_glLoadIdentity>(&t.LoadIdentity, "glLoadIdentity", kEs1);
    Bind<&p_glMatrixMode>(&t.MatrixMode, "glMatrixMode", kEs1);
    Bind<&p_glPopMatrix>(&t.PopMatrix, "glPopMatrix", kEs1);
    Bind<&p_glPushMatrix>(&t.PushMatrix, "glPushMatrix", kEs1);
    Bind<&p_glScalef>(&t.Scalef, "glScalef", kEs1);
    Bind<&p_glTexCoordPointer>(&t.TexCoordPointer, "glTexCoordPointer", kEs1);
    Bind<&p_glTranslatef>(&t.Translatef, "glTranslatef", kEs1);
    Bind<&p_glVertexPointer>(&t.VertexPointer, "glVertexPointer", kEs1);
    Bind<&p_glActiveTexture>(&t.ActiveTexture, "glActiveTexture", kBoth);
    // Buffer objects exist in ES 1.1 as well as in 2.0, hence kBoth.
    Bind<&p_glBindBuffer>(&t.BindBuffer, "glBindBuffer", kBoth);
    Bind<&p_glBufferData>(&t.BufferData, "glBufferData", kBoth);
    Bind<&p_glBufferSubData>(&t.BufferSubData, "glBufferSubData", kBoth);
    Bind<&p_glDeleteBuffers>(&t.DeleteBuffers, "glDeleteBuffers", kBoth);
    Bind<&p_glGenBuffers>(&t.GenBuffers, "glGenBuffers", kBoth);
    // From here on come the shader, program, uniform and vertex attribute calls, which ES 1.x does
    // not have.
    Bind<&p_glAttachShader>(&t.AttachShader, "glAttachShader", kEs2);
    Bind<&p_glCompileShader>(&t.CompileShader, "glCompileShader", kEs2);
    Bind<&p_glCreateProgram>(&t.CreateProgram, "glCreateProgram", kEs2);
    Bind<&p_glCreateShader>(&t.CreateShader, "glCreateShader", kEs2);
    Bind<&p_glDeleteShader>(&t.DeleteShader, "glDeleteShader", kEs2);
    Bind<&p_glDeleteProgram>(&t.DeleteProgram, "glDeleteProgram", kEs2);
    Bind<&p_glDisableVertexAttribArray>(&t.DisableVertexAttribArray, "glDisableVertexAttribArray",
                                        kEs2);
    Bind<&p_glEnableVertexAttribArray>(&t.EnableVertexAttribArray, "glEnableVertexAttribArray",
                                       kEs2);
    Bind<&p_glGetAttribLocation>(&t.GetAttribLocation, "glGetAttribLocation", kEs2);
    Bind<&p_glGetProgramiv>(&t.GetProgramiv, "glGetProgramiv", kEs2);
    Bind<&p_glGetProgramInfoLog>(&t.GetProgramInfoLog, "glGetProgramInfoLog", kEs2);
    Bind<&p_glGetShaderiv>(&t.GetShaderiv, "glGetShaderiv", kEs2);
    Bind<&p_glGetShaderInfoLog>(&t.GetShaderInfoLog, "glGetShaderInfoLog", kEs2);
    Bind<&p_glGetUniformLocation>(&t.GetUniformLocation, "glGetUniformLocation", kEs2);
    Bind<&p_glLinkProgram>(&t.LinkProgram, "glLinkProgram", kEs2);
    Bind<&p_glShaderBinary>(&t.ShaderBinary, "glShaderBinary", kEs2);
    Bind<&p_glShaderSource>(&t.ShaderSource, "glShaderSource", kEs2);
    Bind<&p_glUniform1i>(&t.Uniform1i, "glUniform1i", kEs2);
    Bind<&p_glUniform4f>(&t.Uniform4f, "glUniform4f", kEs2);
    Bind<&p_glUniformMatrix4fv>(&t.UniformMatrix4fv, "glUniformMatrix4fv", kEs2);
    Bind<&p_glUseProgram>(&t.UseProgram, "glUseProgram", kEs2);
    Bind<&p_glVertexAttribPointer>(&t.VertexAttribPointer, "glVertexAttribPointer", kEs2);
#ifdef NAVI_GL_EMPTY_ENTRY
    // Has to follow the Bind calls, which would fill the field again. This build gives an ES 2.0
    // program a table with one entry missing.
    t.UseProgram = nullptr;
#endif
}

// One pbuffer serves every surface: the calls are only recorded.
NAVI_GL_EXPORT void NAVI_GL_SET_SURFACE(Model3DContext*, int32_t which) {
    Log("NaviGLES: pgl_SetSurface " + std::to_string(which));
}

// Only logged as well: drawing goes on into the same pbuffer whatever the value.
NAVI_GL_EXPORT void pgl_EnableOffSurface(int32_t on) {
    Log("NaviGLES: pgl_EnableOffSurface " + std::to_string(on));
}
