// The help screen's probe of the test twin (navi_probe.h).
#include "tests/harness/navi_probe.h"

#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "hmi/controls.h"
#include "hmi/screens/menus/demo/demo_routes.h"
#include "hmi/screens/menus/help/help_screen.h"

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeHelp(NaviHelpProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    // Zeroes the whole record, so fields not filled below read as 0.
    std::memset(out, 0, sizeof *out);
    out->screen = GetCurrentScreen();
    out->loaded = HelpResourceLoaded();
    out->depth = g_HelpPageStack.depth;
    out->focus = g_HelpFocus;
    out->itemCount = HelpItemCount();
    out->opener = HelpOpener();
    out->background = g_HelpBackground.picture;
    // Copies all eight slots whatever the depth; depth tells how many of them are on the stack.
    for (int32_t i = 0; i < 8; ++i) {
        out->pages[i] = int32_t(g_HelpPageStack.entry[i].page);
        out->focusOf[i] = g_HelpPageStack.entry[i].focus;
    }
    // Depth counts entries, so with depth 3 the top is entry 2. An empty stack gives -1, which
    // cannot be mistaken for page 0.
    out->topPage = out->depth > 0 ? int32_t(g_HelpPageStack.entry[out->depth - 1].page) : -1;
    // Puts the control and the help item of the same index side by side, so a test can find an
    // item by its action or id and take the point to tap from the same index.
    for (int32_t i = 0; i < 100; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        out->state[i] = c.state;
        out->enabled[i] = c.enabled;
        out->centreX[i] = (c.left + c.right) / 2;
        out->centreY[i] = (c.top + c.bottom) / 2;
        out->kind[i] = g_HelpItems[i].kind;
        out->action[i] = g_HelpItems[i].action;
        out->id[i] = g_HelpItems[i].id;
    }
    const MainSettings* s = g_MainSettings;
    out->layerProfile = int32_t(s->LayerProfileMode);
    out->viewMode = s->MapViewMode;
    out->scaleLevel = s->ScaleLevel;
    out->mapX = s->MapCentreX;
    out->mapY = s->MapCentreY;
    out->savedViewMode = g_DemoSavedViewMode;
    out->savedScaleLevel = g_DemoSavedScaleLevel;
    out->savedLayerProfile = g_DemoSavedLayerProfile;
    const NavContext* nav = GetNavContext();
    // 0 stands both for no route object and for one that is not present.
    out->routePresent = nav != nullptr && nav->route != nullptr ? nav->route->present : 0;
    return 1;
}
