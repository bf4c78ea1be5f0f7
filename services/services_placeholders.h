// The connected services, gathered where their callers found the placeholders before: every
// service is built now, so only the headers remain.
#pragma once

#include "services/fm_library.h"
#include "services/net_library.h"
#include "services/onekey/vks_service.h"
#include "services/traffic_routing.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "services/version_text.h"
#include "services/vks_interrupt.h"
