// Code-page conversions of the stand-in, on the host's iconv. Narrow text of the system is
// GBK (code page 936, also the ANSI and OEM page here); wide text is UTF-16 in char16_t.
// The system's own GBK tables live elsewhere; these serve the stand-in, host paths and logs.
#pragma once

#include "port/wintypes.h"

#include <string>
#include <string_view>

namespace win {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_GBK = 936;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_COMPOSITECHECK = 0x200;
constexpr DWORD WC_DEFAULTCHAR = 0x40;

// srcLen -1: up to and including the terminator. dstLen 0: returns the units needed.
// Too small a buffer or an unknown code page: 0 and GetLastError says why. Bytes that are not
// valid text become '?' (GBK) or U+FFFD (UTF-8), unless MB_ERR_INVALID_CHARS makes them fail.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, char16_t* dst,
                        int dstLen);
// Characters GBK cannot hold become defaultChar (first byte only; '?' when null) and set
// *usedDefault. For CP_UTF8 defaultChar and usedDefault must be null.
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault);

} // namespace win

namespace port {

// Lenient conversions for host paths and logs: what cannot be converted becomes '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::string Utf16ToUtf8(const char16_t* text); // null gives ""
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view text);

} // namespace port
