#include "hmi/map_screen_placeholders.h"

#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "platform/cusdll.h"

// ---- Map screens and guidance display ----
