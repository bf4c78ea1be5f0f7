// Placeholders for the connected services (FM), under the names they will
// have: nothing is registered, called or tuned. A line goes away when its part lands. The
// services built so far come with it, so that their callers find them here as before.
#pragma once

#include "services/net_library.h"
#include "services/traffic_routing.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "services/onekey/vks_service.h"
#include "services/version_text.h"
#include "services/vks_interrupt.h"

#include <cstdint>

// The FM library is not loaded.
void LoadFmLibrary();
void UnloadFmLibrary();

// FM: no request is applied.
extern int32_t g_FmPanelRequest;
void FmApplyFrequency(int32_t request);

// The FM panel is not built: closing it does nothing.
void CloseFmPanel();
