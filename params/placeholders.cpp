#include "params/placeholders.h"

// Files whose formats are not built yet: nothing is read or written, and the caller hears so.
int32_t LoadPluginPoiLayer() {
    return PARAMS_NOT_BUILT;
}

void FreePluginPoiLayer() {}
