/*
 * Binds the FM transmitter library at run time and tunes the transmitter to the frequency of a
 * station entry. The entry points are published only once all of them have been found. Until then,
 * and after unloading, GetFmLibrary returns null and tuning does nothing.
 */
#include "services/fm_library.h"

#include "platform/debuglog.h"
#include "platform/osadapt.h"
#include "platform/le_bytes.h"
#include "port/win_library.h"

#include <cstdio>
#include <cstring>

namespace {

FmLibrary s_Fm;
// s_Fm may be used only while this is set.
bool s_Bound;

template <class Fn>
bool Bind(win::HMODULE module, const char* name, Fn* slot) {
    *slot = reinterpret_cast<Fn>(win::GetProcAddress(module, name));
    return *slot != nullptr;
}

} // namespace

int32_t LoadFmLibrary() {
    if (s_Bound) return 1;
    char narrow[300];
    std::snprintf(narrow, sizeof narrow, "%s\\NaviResFile\\RaruDI.dll", GetProgramDir());
    char16_t path[300];
    OsUtf8ToWide(narrow, sizeof narrow, path);
    win::HMODULE module = win::LoadLibraryW(path);
    if (module == nullptr) return 0;
    // Filled locally, so a failed load leaves s_Fm as it was.
    FmLibrary fm{};
    fm.module = module;
    // In slot order: the first entry missing refuses the library whole.
    if (!Bind(module, "QMB_Customers_GetFMStatus", &fm.GetFMStatus) ||
        !Bind(module, "QMB_Customers_OpenFM", &fm.OpenFM) ||
        !Bind(module, "QMB_Customers_SetFMRate", &fm.SetFMRate) ||
        !Bind(module, "QMB_Customers_FM_GetVersion", &fm.FM_GetVersion) ||
        !Bind(module, "QMB_Customers_FM_Reserve", &fm.FM_Reserve)) {
        RunLog("fm: %s lacks an entry; no FM library", narrow);
        win::FreeLibrary(module);
        return 0;
    }
    s_Fm = fm;
    s_Bound = true;
    return 1;
}

void UnloadFmLibrary() {
    if (!s_Bound) return;
    s_Bound = false;
    win::FreeLibrary(static_cast<win::HMODULE>(s_Fm.module));
    s_Fm = {};
}

const FmLibrary* GetFmLibrary() {
    return s_Bound ? &s_Fm : nullptr;
}

uint32_t FmEntryFrequency(const uint8_t* entry) {
    return entry != nullptr ? GetLe32(entry + 8) : 0;
}

void FmApplyFrequency(const uint8_t* entry) {
    const FmLibrary* fm = GetFmLibrary();
    if (fm == nullptr || entry == nullptr) return;
    int32_t status = fm->GetFMStatus();
    // The answer of OpenFM replaces the status, so 1 means switched on either way; with another
    // value no rate is set.
    if (status == 0) status = fm->OpenFM();
    // A damaged entry's frequency whose kHz figure would not fit the rate's word would tune
    // the transmitter to what was left of it.
    const uint32_t frequency = FmEntryFrequency(entry);
    // 42949672 x 100 is 4294967200 and still fits; one more would wrap round to 4.
    if (status == 1 && frequency <= UINT32_MAX / 100) fm->SetFMRate(frequency * 100);
}
