/*
 * Starts the live slot table as a copy of do-nothing defaults.
 */
#include "platform/platform_slots.h"

namespace {
void NoStatusLine(const char*) {}
} // namespace

const PlatformSlots g_DefaultPlatformSlots = {NoStatusLine};
PlatformSlots g_PlatformSlots = g_DefaultPlatformSlots;
