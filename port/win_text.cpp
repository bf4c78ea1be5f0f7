// Code-page conversions on glibc iconv. One set of converters per thread: an iconv_t carries
// state and must not be shared between threads.
#include "port/win_text.h"
#include "port/win_handle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

enum Conv { kGbkToU16, kU16ToGbk, kU8ToU16, kU16ToU8, kGbkToU8, kU8ToGbk, kConvCount };

struct ConvPair {
    const char* from;
    const char* to;
    size_t unit; // bytes skipped over one bad input unit
};

// glibc names code page 936 "CP936" (an alias of its GBK table); "GBK" is the fallback.
constexpr ConvPair kPairs[kConvCount] = {
    {"CP936", "UTF-16LE", 1}, {"UTF-16LE", "CP936", 2}, {"UTF-8", "UTF-16LE", 1},
    {"UTF-16LE", "UTF-8", 2}, {"CP936", "UTF-8", 1},    {"UTF-8", "CP936", 1},
};

const iconv_t kNoConv = reinterpret_cast<iconv_t>(-1);

// Set once the thread's cache is gone: a thread's exit (or the process's, for the main thread)
// destroys it before the statics and thread-locals made before it, whose tear-down may still log
// (a speech kit destroyed from a static's destructor). Plain bool: readable to the very end.
thread_local bool t_cacheGone = false;

struct IconvCache {
    iconv_t cd[kConvCount];
    IconvCache() {
        for (iconv_t& c : cd)
            c = kNoConv;
    }
    ~IconvCache() {
        for (iconv_t& c : cd)
            if (c != kNoConv) iconv_close(c);
        t_cacheGone = true;
    }
};

thread_local IconvCache t_cache;

const char* AltName(const char* name) {
    return std::strcmp(name, "CP936") == 0 ? "GBK" : name;
}

iconv_t OpenConverter(Conv c) {
    iconv_t cd = iconv_open(kPairs[c].to, kPairs[c].from);
    if (cd == kNoConv) cd = iconv_open(AltName(kPairs[c].to), AltName(kPairs[c].from));
    return cd;
}

// The thread's cached converter; after the cache is gone, one of the call's own (*once set:
// the caller closes it).
iconv_t Converter(Conv c, bool* once) {
    *once = t_cacheGone;
    if (*once) return OpenConverter(c);
    iconv_t& cd = t_cache.cd[c];
    if (cd == kNoConv) cd = OpenConverter(c);
    return cd;
}

// Converts n bytes; every bad input unit (or an incomplete tail) becomes `replacement`, and
// *bad counts them. False only when the host has no such converter.
bool Run(Conv c, const char* in, size_t n, std::string& out, std::string_view replacement,
         int* bad) {
    bool once = false;
    iconv_t cd = Converter(c, &once);
    out.clear();
    if (cd == kNoConv) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(n * 2 + 16);
    char* inp = const_cast<char*>(in);
    size_t inLeft = n;
    size_t used = 0;
    while (inLeft > 0) {
        char* outp = out.data() + used;
        size_t outLeft = out.size() - used;
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        used = static_cast<size_t>(outp - out.data());
        if (r != static_cast<size_t>(-1)) break;
        int err = errno;
        if (err == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (err != EILSEQ && err != EINVAL) break;
        if (out.size() - used < replacement.size()) out.resize(out.size() * 2);
        std::memcpy(out.data() + used, replacement.data(), replacement.size());
        used += replacement.size();
        if (bad != nullptr) ++*bad;
        size_t skip = err == EINVAL ? inLeft : std::min(kPairs[c].unit, inLeft);
        inp += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(used);
    if (once) iconv_close(cd);
    return true;
}

size_t Length16(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool IsGbkPage(win::UINT codePage) {
    return codePage == win::CP_ACP || codePage == win::CP_OEMCP || codePage == win::CP_GBK;
}

const std::string_view kU16Question("?\0", 2);
const std::string_view kU16Replacement("\xFD\xFF", 2);
const std::string_view kU8Replacement("\xEF\xBF\xBD", 3);

} // namespace

namespace win {

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, char16_t* dst,
                        int dstLen) {
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 ||
        (dstLen > 0 && dst == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Conv conv;
    std::string_view replacement;
    if (IsGbkPage(codePage)) {
        conv = kGbkToU16;
        replacement = kU16Question;
    } else if (codePage == CP_UTF8) {
        conv = kU8ToU16;
        replacement = kU16Replacement;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
    std::string out;
    int bad = 0;
    if (!Run(conv, src, n, out, replacement, &bad)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (bad > 0 && (flags & MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    size_t units = out.size() / 2;
    if (dstLen == 0) return static_cast<int>(units);
    if (units > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), units * 2);
    return static_cast<int>(units);
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const char16_t* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault) {
    if (src == nullptr || srcLen == 0 || srcLen < -1 || dstLen < 0 ||
        (dstLen > 0 && dst == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Conv conv;
    std::string replacement;
    if (IsGbkPage(codePage)) {
        conv = kU16ToGbk;
        replacement.assign(1, defaultChar != nullptr && defaultChar[0] != 0 ? defaultChar[0] : '?');
    } else if (codePage == CP_UTF8) {
        if (defaultChar != nullptr || usedDefault != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        conv = kU16ToU8;
        replacement = kU8Replacement;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = srcLen == -1 ? Length16(src) + 1 : static_cast<size_t>(srcLen);
    std::string out;
    int bad = 0;
    if (!Run(conv, reinterpret_cast<const char*>(src), n * 2, out, replacement, &bad)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (usedDefault != nullptr) *usedDefault = bad > 0 ? 1 : 0;
    if (dstLen == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(dstLen)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

} // namespace win

namespace port {

namespace {

std::string Convert(Conv c, const char* in, size_t n, std::string_view replacement) {
    std::string out;
    Run(c, in, n, out, replacement, nullptr);
    return out;
}

std::u16string ToU16(const std::string& bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk) {
    return Convert(kGbkToU8, gbk.data(), gbk.size(), "?");
}

std::string Utf8ToGbk(std::string_view utf8) {
    return Convert(kU8ToGbk, utf8.data(), utf8.size(), "?");
}

std::string Utf16ToUtf8(const char16_t* text) {
    if (text == nullptr) return {};
    return Utf16ToUtf8(std::u16string_view(text, Length16(text)));
}

std::string Utf16ToUtf8(std::u16string_view text) {
    // Plain ASCII is its own UTF-8: most debug lines, a publish of positioning per fix among them.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; }))
        return std::string(text.begin(), text.end());
    return Convert(kU16ToU8, reinterpret_cast<const char*>(text.data()), text.size() * 2, "?");
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    return ToU16(Convert(kU8ToU16, utf8.data(), utf8.size(), kU16Question));
}

std::u16string GbkToUtf16(std::string_view gbk) {
    return ToU16(Convert(kGbkToU16, gbk.data(), gbk.size(), kU16Question));
}

std::string Utf16ToGbk(std::u16string_view text) {
    return Convert(kU16ToGbk, reinterpret_cast<const char*>(text.data()), text.size() * 2, "?");
}

} // namespace port
