/*
 * Fills a table of optional function pointers by name and reads its slots back by number. The name
 * array, the offset array and the struct's fields share one slot order. Binding walks the names,
 * asks the caller's lookup for each address and copies it into the field at the matching offset,
 * so the table does not depend on where the entries come from.
 */
#include "platform/cusdll.h"

#include <cstring>

CusDllEntries g_CusDll{};

// Entry i must name the field at kSlotOffsets[i]; a shifted name would put a function behind a
// pointer of another signature. The null in slot 2 makes binding skip it.
const char* const g_CusDllEntryNames[CUSDLL_SLOT_COUNT] = {
    "CusDLL_BeforSysInit",     "CusDLL_AfterSysInit",     nullptr,
    "CusDLL_ExitNavi",         "CusDLL_StartUpGPSThread", "CusDLL_ShutDownGPSThread",
    "CusDLL_ProcMess",         "CusDLL_Mode_Init",        "CusDLL_Mode_Exit",
    "CusDLL_SetVolume",        "CusDLL_GetVolume",        "CusDLL_PlaySound",
    "CusDLL_IsPlaySound",      "CusDLL_GetPlayingStatus", "CusDLL_SetSysTime",
    "CusDLL_zeb_Timer",        "CusDLL_ZEB_Quit_New",     "CusDLL_GetDLLVersion",
    "CusDLL_GetSysRomVersion", "CusDLL_SetMinimize",      "CusDLL_IfNeedExitInterfaceInMMode",
    "CusDLL_TouchCalibrate",   "CusDLL_HMIReserve1",      "CusDLL_HMIReserve2",
    "CusDLL_HMIReserve3",      "CusDLL_HMIReserve4",      "CusDLL_HMIReserve5",
};

namespace {

// Every slot is one function pointer, in slot order; the offsets tie slot numbers to fields.
const size_t kSlotOffsets[CUSDLL_SLOT_COUNT] = {
    offsetof(CusDllEntries, CusDLL_BeforSysInit),
    offsetof(CusDllEntries, CusDLL_AfterSysInit),
    offsetof(CusDllEntries, Unbound),
    offsetof(CusDllEntries, CusDLL_ExitNavi),
    offsetof(CusDllEntries, CusDLL_StartUpGPSThread),
    offsetof(CusDllEntries, CusDLL_ShutDownGPSThread),
    offsetof(CusDllEntries, CusDLL_ProcMess),
    offsetof(CusDllEntries, CusDLL_Mode_Init),
    offsetof(CusDllEntries, CusDLL_Mode_Exit),
    offsetof(CusDllEntries, CusDLL_SetVolume),
    offsetof(CusDllEntries, CusDLL_GetVolume),
    offsetof(CusDllEntries, CusDLL_PlaySound),
    offsetof(CusDllEntries, CusDLL_IsPlaySound),
    offsetof(CusDllEntries, CusDLL_GetPlayingStatus),
    offsetof(CusDllEntries, CusDLL_SetSysTime),
    offsetof(CusDllEntries, CusDLL_zeb_Timer),
    offsetof(CusDllEntries, CusDLL_ZEB_Quit_New),
    offsetof(CusDllEntries, CusDLL_GetDLLVersion),
    offsetof(CusDllEntries, CusDLL_GetSysRomVersion),
    offsetof(CusDllEntries, CusDLL_SetMinimize),
    offsetof(CusDllEntries, CusDLL_IfNeedExitInterfaceInMMode),
    offsetof(CusDllEntries, CusDLL_TouchCalibrate),
    offsetof(CusDllEntries, CusDLL_HMIReserve1),
    offsetof(CusDllEntries, CusDLL_HMIReserve2),
    offsetof(CusDllEntries, CusDLL_HMIReserve3),
    offsetof(CusDllEntries, CusDLL_HMIReserve4),
    offsetof(CusDllEntries, CusDLL_HMIReserve5),
};

using AnyFn = void (*)();
// A field added to the struct without raising CUSDLL_SLOT_COUNT stops the build here. The order of
// names and offsets is not checked by this.
static_assert(sizeof(CusDllEntries) == CUSDLL_SLOT_COUNT * sizeof(AnyFn));

} // namespace

int BindCusDllEntries(CusDllEntries* entries, CusDllLookupFn lookup, void* context) {
    // Clearing first leaves a slot null when its lookup finds nothing, instead of keeping an
    // address from an earlier binding.
    ClearCusDllEntries(entries);
    int bound = 0;
    for (int i = 0; i < CUSDLL_SLOT_COUNT; ++i) {
        if (g_CusDllEntryNames[i] == nullptr || lookup == nullptr) continue;
        AnyFn fn = lookup(context, g_CusDllEntryNames[i]);
        if (fn == nullptr) continue;
        // The fields have different function types, so the pointer's bytes are copied rather than
        // assigned through one common type.
        std::memcpy(reinterpret_cast<uint8_t*>(entries) + kSlotOffsets[i], &fn, sizeof fn);
        ++bound;
    }
    return bound;
}

void ClearCusDllEntries(CusDllEntries* entries) {
    *entries = CusDllEntries{};
}

const void* CusDllSlot(const CusDllEntries* entries, int slot) {
    if (slot < 0 || slot >= CUSDLL_SLOT_COUNT) return nullptr;
    const void* value = nullptr;
    // Copying the bytes avoids a direct cast from a function pointer to a data pointer.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(entries) + kSlotOffsets[slot],
                sizeof value);
    return value;
}
