#include "search/phrase_library.h"

#include "platform/osadapt.h"
#include "port/win_library.h"

#include <algorithm>
#include <cstdio>

namespace {

using AssociateFn = int32_t (*)(uint16_t ch, int32_t max, uint16_t* out, int32_t mode);

bool s_Tried;
win::HMODULE s_Module;
AssociateFn s_Associate;

void Bind() {
    s_Tried = true;
    char narrow[300];
    std::snprintf(narrow, sizeof narrow, "%s\\Phrase2.dll", GetProgramDir());
    char16_t path[300];
    OsUtf8ToWide(narrow, sizeof narrow, path);
    s_Module = win::LoadLibraryW(path);
    if (s_Module == nullptr) return;
    s_Associate =
        reinterpret_cast<AssociateFn>(win::GetProcAddressW(s_Module, win::MAKEINTRESOURCEW(1)));
}

} // namespace

int32_t Phrase2Associate(char16_t ch, int32_t max, char16_t* out, int32_t mode) {
    if (out == nullptr || max <= 0) return 0;
    if (!s_Tried) Bind();
    if (s_Associate == nullptr) return 0;
    const int32_t n = s_Associate(uint16_t(ch), max, reinterpret_cast<uint16_t*>(out), mode);
    // The library is outside the system: a count past what was asked must not be believed.
    return std::clamp(n, 0, max);
}

void ClosePhraseLibrary() {
    if (s_Module != nullptr) win::FreeLibrary(s_Module);
    s_Module = nullptr;
    s_Associate = nullptr;
    s_Tried = false;
}
