/*
 * Fetches the scheme text from its library and tests whether a text may go into file names.
 * CallSchemeLibrary loads, asks and frees within one call, so it holds no handle between calls. It
 * doesn't test what it gets: that is left to the caller, with the check that fits the text's
 * character width.
 */
#include "app/scheme_library.h"

#include "port/win_library.h"

#include <cstring>

int32_t CallSchemeLibrary(char16_t* output, uint32_t mode, int* found) {
    if (found != nullptr) *found = 0;
    for (int i = 0; i < SCHEME_TEXT_UNITS; ++i)
        output[i] = 0;
    win::HMODULE lib = win::LoadLibraryW(u"RiviRezidUV.DLL");
    if (lib == nullptr) return 0;
    auto entry = reinterpret_cast<GetSchemIDFn>(win::GetProcAddressW(lib, u"GetSchemID"));
    int32_t result = 0;
    if (entry != nullptr) {
        SchemeRequest request;
        std::memset(&request, 0, sizeof request);
        request.one = 1;
        request.outputBytes = SCHEME_TEXT_UNITS * 2;
        request.output = output;
        request.mode = mode;
        result = entry(request);
        if (found != nullptr) *found = 1;
    }
    win::FreeLibrary(lib);
    // A library that filled all 64 units leaves no terminator.
    output[SCHEME_TEXT_UNITS - 1] = 0;
    return result;
}

namespace {
bool IsSchemeChar(unsigned c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

int IsSchemeTextSafe(const char16_t* text) {
    if (text == nullptr) return 1;
    int n = 0;
    // The length is tested along with each character: a text of 16 reaches its terminator and
    // passes, while a seventeenth character, at n = 16, fails whatever it is.
    for (; text[n] != 0; ++n)
        if (n >= SCHEME_TEXT_MAX_CHARS || !IsSchemeChar(text[n])) return 0;
    return 1;
}

int IsSchemeTextSafeNarrow(const char* text) {
    if (text == nullptr) return 1;
    int n = 0;
    for (; text[n] != 0; ++n)
        if (n >= SCHEME_TEXT_MAX_CHARS || !IsSchemeChar(static_cast<unsigned char>(text[n])))
            return 0;
    return 1;
}
