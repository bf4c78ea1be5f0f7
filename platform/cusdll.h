// The customer device library of the head unit's maker: GPS port, sound output, volume and a
// few host services. Every entry is optional; every caller tests its slot before calling.
#pragma once

#include "port/wintypes.h"

#include <cstddef>
#include <cstdint>

constexpr int CUSDLL_SLOT_COUNT = 27;

// What CusDLL_PlaySound is handed: a WAV image in memory (kind 0 in a prompt buffer, 1 a whole
// wave file read into memory); flag 1 marks the destination sentence.
struct PromptAudioRequest {
    const void* data;
    uint32_t length;
    uint32_t kind;
    uint32_t flag;
};

struct CusDllEntries {
    int32_t (*CusDLL_BeforSysInit)(void* paramBlock);
    int32_t (*CusDLL_AfterSysInit)(int32_t zero);
    void (*Unbound)(); // no name binds this slot: always 0
    int32_t (*CusDLL_ExitNavi)(int32_t zero);
    int32_t (*CusDLL_StartUpGPSThread)(int32_t zero);
    int32_t (*CusDLL_ShutDownGPSThread)(int32_t zero);
    // Non-zero consumes the message.
    int32_t (*CusDLL_ProcMess)(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                               int32_t zero);
    int32_t (*CusDLL_Mode_Init)(int32_t screen, int32_t zero);
    int32_t (*CusDLL_Mode_Exit)(int32_t screen, uint32_t* savedVolume, int32_t leaving);
    int32_t (*CusDLL_SetVolume)(uint32_t volume); // both 16-bit halves
    uint32_t (*CusDLL_GetVolume)(int32_t zero);   // low 16 bits
    int32_t (*CusDLL_PlaySound)(void* request);   // {data, length, kind, 0}
    int32_t (*CusDLL_IsPlaySound)(int32_t zero);
    int32_t (*CusDLL_GetPlayingStatus)(int32_t zero);
    int32_t (*CusDLL_SetSysTime)(int32_t year, int32_t month, int32_t day, int32_t hour,
                                 int32_t minute, int32_t second, int32_t zero);
    int32_t (*CusDLL_zeb_Timer)(win::UINT_PTR timerId, win::LPARAM lParam, int32_t zero);
    int32_t (*CusDLL_ZEB_Quit_New)(int32_t zero);
    int32_t (*CusDLL_GetDLLVersion)(char16_t* text, int32_t size);
    int32_t (*CusDLL_GetSysRomVersion)(char16_t* text, int32_t size);
    int32_t (*CusDLL_SetMinimize)(int32_t zero);
    int32_t (*CusDLL_IfNeedExitInterfaceInMMode)(int32_t zero);
    int32_t (*CusDLL_TouchCalibrate)(int32_t zero);
    int32_t (*CusDLL_HMIReserve1)(void* command); // {u32 kind, u32 value}
    int32_t (*CusDLL_HMIReserve2)(int32_t zero);  // only its presence is tested
    int32_t (*CusDLL_HMIReserve3)(int32_t zero);
    int32_t (*CusDLL_HMIReserve4)(int32_t zero);
    int32_t (*CusDLL_HMIReserve5)(int32_t zero);
};

extern CusDllEntries g_CusDll;

// The entry name of each slot in slot order; nullptr for the slot that no name binds.
extern const char* const g_CusDllEntryNames[CUSDLL_SLOT_COUNT];

using CusDllLookupFn = void (*(*)(void* context, const char* name))();

// Binds every named slot through lookup (a slot whose entry is missing stays 0) and returns
// the number of slots bound. The unnamed slot is always 0.
int BindCusDllEntries(CusDllEntries* entries, CusDllLookupFn lookup, void* context);
void ClearCusDllEntries(CusDllEntries* entries);
// The raw address in a slot (0 when unbound); for tests and diagnostics.
const void* CusDllSlot(const CusDllEntries* entries, int slot);
