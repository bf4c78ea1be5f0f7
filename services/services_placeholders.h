// Placeholders for the connected services (the one-key service), under the names they will
// have: nothing is registered, called or tuned. A line goes away when its part lands. The
// services built so far come with it, so that their callers find them here as before.
#pragma once

#include "services/fm_library.h"
#include "services/net_library.h"
#include "services/traffic_routing.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "services/vks_interrupt.h"

#include <cstdint>

// The one-key service: not registered, no call placed.
void VksInit();
void VksShutdown();
void VksShowProgress(int32_t kind);
void VksRegister(uint32_t param, int32_t flag);
int32_t VksIsRegistered();
void VksPostRegister(uint16_t param);
void VksRetryGuide(uint32_t param);
void VksOnDownloadDone();
void VksOnPhoneState(int32_t code);
int32_t VksIsCallPlaced();
void VksCallService();
