// The scheme library ("RiviRezidUV.DLL", entry GetSchemID): a small library of the head unit
// that names the unit's scheme. The scheme text picks the customer library and the
// configuration file, so it ends up inside file and library names.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCHEME_TEXT_UNITS = 64;     // output buffer of the request, in UTF-16 units
constexpr int SCHEME_TEXT_MAX_CHARS = 16; // longest scheme text we accept

// The request handed to GetSchemID by value. The output address is pointer-sized here, so
// the record is 536 bytes rather than the 528 of a 32-bit unit; the fields keep their order.
struct SchemeRequest {
    uint8_t zero[512];
    uint32_t one;         // 1
    uint32_t outputBytes; // 128
    char16_t* output;     // SCHEME_TEXT_UNITS units
    uint32_t mode;        // 64 for the customer library, 80 for the configuration loader
};
static_assert(offsetof(SchemeRequest, one) == 512);
static_assert(offsetof(SchemeRequest, outputBytes) == 516);
static_assert(offsetof(SchemeRequest, output) == 520);

using GetSchemIDFn = int32_t (*)(SchemeRequest request);

// Loads the scheme library, asks it with the given mode and frees it again. output (64 units)
// is cleared first. Returns the entry's result, or 0 when the library or its entry is missing;
// *found is set to 1 when the entry could be called.
int32_t CallSchemeLibrary(char16_t* output, uint32_t mode, int* found);

// 1 when the text is a usable scheme: empty, or at most SCHEME_TEXT_MAX_CHARS ASCII letters and
// digits. Anything else (separators, "..", blanks, other scripts) must be treated as no scheme,
// so that the text can never steer a path.
int IsSchemeTextSafe(const char16_t* text);
int IsSchemeTextSafeNarrow(const char* text);
