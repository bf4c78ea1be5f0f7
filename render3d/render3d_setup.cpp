/*
 * Brings 3D up in a fixed order: configuration, context, render library, GL state, scene state,
 * shared buffers, overlay callback, and last the flag that says 3D is available. A step that fails
 * returns 0 and leaves what was already taken in the globals and the NavContext. Init3DMode then
 * calls Shutdown3D, which tests each pointer and so can take down a half-finished set-up.
 * Reinit3DState resets the GL state and applies the configured scene state again during the run.
 */
#include "render3d/render3d_setup.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/osadapt.h"
#include "platform/textenc.h"
#include "render/view/map_view.h"
#include "render3d/models/model_layer.h"
#include "render3d/scene/map_scene.h"
#include "render3d/render3d_result.h"
#include "render3d/scene_gl.h"
#include "port/win_display.h"
#include "port/win_library.h"
#include "port/win_window.h"

#include <cstdio>
#include <cstring>

uint16_t g_Render3DAvailable = 0;
uint16_t g_3DCfgValue0 = 0;
uint16_t g_3DCfgValue1 = 60;
uint16_t g_3DCfgValue2 = 0;
uint16_t g_3DCfgValue3 = 0;
Navi3DConfigHeader g_3DConfigHeader = {};
Navi3DConfigTables g_3DConfigTables = {};
void* g_3DConfigBlock = nullptr;
uint8_t* g_3DReadBackBuffer = nullptr;
uint16_t* g_TransitionOld = nullptr;
uint16_t* g_TransitionNew = nullptr;
PglSetSurfaceFn g_PglSetSurface = nullptr;

namespace {

// 800 * 480 * 4 = 1,536,000 bytes, enough for a full RGBA frame; an RGB565 snapshot takes half of
// that.
constexpr uint32_t kReadBackBytes = SNAPSHOT_WIDTH * SNAPSHOT_HEIGHT * 4;
constexpr uint32_t kSnapshotBytes = SNAPSHOT_WIDTH * SNAPSHOT_HEIGHT * 2;
constexpr uint32_t kContextBytes = sizeof(Model3DContext);

win::HMODULE g_Library = nullptr;
// The context's window block: the main window handle.
WindowBlock g_WindowBlock = {};

void Release(void* pointer) {
    if (pointer != nullptr) PlainFree(pointer);
}

const char* PathName(const Model3DContext* ctx) {
    return IsShaderPath(ctx) ? "OpenGL ES 2.0 shader path" : "OpenGL ES 1.x fixed-function path";
}

} // namespace

int32_t Get3DTilt() {
    return g_3DCfgValue0;
}

int32_t Get3DPerspective() {
    // Zero is replaced here as well as in Setup3DRenderer, so callers get a usable angle whatever
    // the global holds.
    return g_3DCfgValue1 != 0 ? g_3DCfgValue1 : 60;
}

int32_t Get3DHorizonFactor() {
    return g_3DCfgValue3;
}

int32_t IsTransitionBlocked() {
    return g_3DConfigHeader.transitionsBlockedA != 0 || g_3DConfigHeader.transitionsBlockedB != 0
               ? 1
               : 0;
}

// The mask names the request fields that are filled in. Read-back format and stored value join it
// only when the configuration sets them; otherwise the scene's present values are not asked to
// change.
int32_t Apply3DConfigState(NavContext* nav) {
    Scene3DRequest request = {};
    uint32_t mask = SCENE_LINEAR_FILTERING | SCENE_MAX_VIEW_SCALE;
    // The file stores the opposite sense: a zero byte asks for linear filtering.
    request.linearFiltering = g_3DConfigHeader.nearestFiltering == 0 ? 1 : 0;
    request.maxViewScale = g_NaviConfig.ScaleLevelTable3D[3];
    if (g_3DConfigHeader.readBackRgba != 0) {
        mask |= SCENE_READ_BACK_FORMAT;
        request.readBackFormat = 1;
    }
    if (g_3DConfigHeader.stateValue != 0) {
        mask |= SCENE_STORED_VALUE;
        // The byte lands in bits 20 to 27, so 1 becomes 0x100000 and 255 still fits in 32 bits.
        request.storedValue = uint32_t(g_3DConfigHeader.stateValue) << 20;
    }
    return Set3DState(nav, &request, mask);
}

int32_t Setup3DRenderer() {
    NavContext* nav = GetNavContext();
    if (Load3DConfig() == 0) return 0;
    const Navi3DConfigHeader& h = g_3DConfigHeader;
    g_3DCfgValue0 = h.viewValues[0];
    g_3DCfgValue1 = h.viewValues[1] != 0 ? h.viewValues[1] : 60;
    g_3DCfgValue2 = h.viewValues[2];
    g_3DCfgValue3 = h.viewValues[3];

    auto* ctx = static_cast<Model3DContext*>(MemAlloc(kContextBytes));
    if (ctx == nullptr) {
        RunLog("3D off: no memory for the 3D context");
        return 0;
    }
    // Shutdown3D reads gl.state to decide whether there is GL state to release, so the context
    // must start out zeroed.
    std::memset(ctx, 0, kContextBytes);
    // Attached before the steps that can still fail, because Shutdown3D finds the context through
    // nav and frees it there.
    nav->model3d = ctx;

    char16_t name[NAVI3D_LIBRARY_NAME_UNITS + 1];
    if (!Library3DNameUsable(&h, name)) {
        RunLog("3D off: the render library's name in Navi3DCfg.dll is no plain file name");
        return 0;
    }
    char16_t path[400];
    GbkToUnicode(nav->programFolder, path);
    size_t at = 0;
    // The folder is cut at 300 units; with the separator, at most 19 units of name and the
    // terminator, the path needs 321 of its 400 units.
    while (path[at] != 0 && at < 300)
        ++at;
    path[at++] = u'\\';
    for (size_t i = 0; name[i] != 0; ++i)
        path[at++] = name[i];
    path[at] = 0;
    char narrowName[NAVI3D_LIBRARY_NAME_UNITS + 1];
    for (int i = 0; i <= NAVI3D_LIBRARY_NAME_UNITS; ++i) {
        // The narrow copy serves the log lines alone, so units outside ASCII may become '?'; the
        // library is loaded by the wide path.
        narrowName[i] = name[i] < 128 ? char(name[i]) : '?';
        if (name[i] == 0) break;
    }
    g_Library = win::LoadLibraryW(path);
    if (g_Library == nullptr) {
        RunLog("3D off: the render library %s could not be loaded", narrowName);
        return 0;
    }
    if (h.offSurface != 0) {
        auto enableOff = reinterpret_cast<PglEnableOffSurfaceFn>(
            win::GetProcAddressW(g_Library, u"pgl_EnableOffSurface"));
        // Off-screen drawing needs both entries. It is switched on only after pgl_SetSurface is
        // found, and a library lacking either one still gives normal 3D.
        if (enableOff != nullptr) {
            g_PglSetSurface = reinterpret_cast<PglSetSurfaceFn>(
                win::GetProcAddressW(g_Library, u"pgl_SetSurface"));
            if (g_PglSetSurface != nullptr) enableOff(1);
        }
    }
    auto enable = reinterpret_cast<PglEnableFn>(win::GetProcAddressW(g_Library, u"pgl_enable"));
    if (enable == nullptr) {
        RunLog("3D off: the render library %s has no pgl_enable", narrowName);
        return 0;
    }
    g_WindowBlock.mainWindow = GetMainWindow();
    // The context keeps a pointer to the window block, so the block is a global and outlives this
    // function.
    ctx->window = &g_WindowBlock;
    ctx->libraryParam1 = h.libraryParam1;
    if (g_EngineParams != nullptr && g_EngineParams->drawParams != nullptr) {
        ctx->width = g_EngineParams->drawParams->screenWidth;
        ctx->height = g_EngineParams->drawParams->screenHeight;
    }
    ctx->libraryParam3 = h.libraryParam3;
    ctx->libraryParam2 = h.libraryParam2;
    // The result is not used: without a model layer the set-up still goes on.
    OpenModelLayer(0, 0);
    // The library gets nothing but the context, so window, parameters and screen size are filled
    // in before this call, and the GL set-up follows it.
    enable(ctx);
    if (int32_t r = Init3DGl(nav); r != R3D_OK) {
        RunLog("3D off: the GL state could not be set up (%d)", int(r));
        return 0;
    }
    if (int32_t r = Apply3DConfigState(nav); r != R3D_OK) {
        RunLog("3D off: the configured 3D state was refused (%d)", int(r));
        return 0;
    }
    g_3DReadBackBuffer = static_cast<uint8_t*>(PlainMalloc(kReadBackBytes));
    g_TransitionOld = static_cast<uint16_t*>(PlainMalloc(kSnapshotBytes));
    g_TransitionNew = static_cast<uint16_t*>(PlainMalloc(kSnapshotBytes));
    // One missing buffer ends the set-up; those that were allocated stay in their globals for
    // Shutdown3D to free.
    if (g_3DReadBackBuffer == nullptr || g_TransitionOld == nullptr || g_TransitionNew == nullptr) {
        win::MessageBoxW(win::GetForegroundWindow(), u"3D功能所需的内存分配失败", nullptr,
                         win::MB_OK);
        return 0;
    }
    Set3dOverlayCallback(nav, Draw3DOverlay);
    // Set last, so code that tests the flag finds context, GL state and buffers in place.
    g_Render3DAvailable = 1;
    RunLog("3D: render library %s, %s", narrowName, PathName(ctx));
    return 1;
}

int32_t Init3DMode() {
    if (Setup3DRenderer() == 0) {
        if (g_MainSettings != nullptr) g_MainSettings->TransitionEffectsOn = 0;
        Shutdown3D();
    }
    return 0;
}

void Reinit3DState() {
    if (g_Render3DAvailable == 0) return;
    NavContext* nav = GetNavContext();
    Reset3DGl(nav);
    Apply3DConfigState(nav);
    if (g_3DConfigHeader.stateValue != 0) {
        Scene3DRequest request = {};
        request.storedValue = uint32_t(g_3DConfigHeader.stateValue) << 20;
        Set3DState(nav, &request, SCENE_STORED_VALUE);
    }
}

void Shutdown3D() {
    NavContext* nav = GetNavContext();
    // Cleared with the buffers: a present after this must not reach freed snapshots.
    g_Render3DAvailable = 0;
    if (nav != nullptr && nav->model3d != nullptr) {
        // GL state goes first, while the context and the library behind its GL entries still
        // exist; the library is unloaded further down. A null state means the set-up stopped
        // before there was GL state to release.
        if (nav->model3d->gl.state != nullptr) Release3DGl(nav);
        MemFree(nav->model3d);
        nav->model3d = nullptr;
    }
    if (g_Library != nullptr) {
        win::FreeLibrary(g_Library);
        g_Library = nullptr;
    }
    g_PglSetSurface = nullptr;
    Release(g_3DReadBackBuffer);
    Release(g_TransitionOld);
    Release(g_TransitionNew);
    Release(g_3DConfigBlock);
    g_3DReadBackBuffer = nullptr;
    g_TransitionOld = nullptr;
    g_TransitionNew = nullptr;
    g_3DConfigBlock = nullptr;
    // These pointers led into the block just freed. The header is left as it is, so
    // IsTransitionBlocked goes on answering from the last loaded configuration.
    g_3DConfigTables = {};
}
