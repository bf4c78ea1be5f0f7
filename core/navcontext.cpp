/*
 * Owns the static engine context record and the shared pointers, which start null;
 * NavContextRecord returns the record's address even while g_NavContext is null.
 */
#include "core/navcontext.h"

#include "core/mainsettings.h"
#include "core/vehiclestate.h"

namespace {
NavContext s_NavContext;
}

NavContext* g_NavContext = nullptr;
EngineParams* g_EngineParams = nullptr;
void* g_TrafficSettings = nullptr;
void* g_VksSettings = nullptr;
MainSettings* g_MainSettings = nullptr;
VehicleState g_VehicleState;

NavContext* GetNavContext() {
    return g_NavContext;
}

NavContext* NavContextRecord() {
    return &s_NavContext;
}
