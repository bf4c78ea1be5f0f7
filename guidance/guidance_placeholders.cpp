/*
 * Defines the two switches at namespace scope, so both start at zero.
 */
#include "guidance/guidance_placeholders.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "platform/placeholder_log.h"

uint16_t g_AllCameraTypesEnabled;
uint16_t g_CameraAlertsEnabled;
