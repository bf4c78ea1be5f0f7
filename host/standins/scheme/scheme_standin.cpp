// Stand-in of the head unit's scheme library. GetSchemID answers with the scheme text set in
// the environment (NAVI_SCHEME_TEXT) or, failing that, the first line of "RiviRezidUV.txt"
// beside the library file; with neither it writes nothing and answers 0.
#include "app/scheme_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace {

bool ReadSchemeText(std::string* text) {
    if (const char* env = std::getenv("NAVI_SCHEME_TEXT"); env != nullptr) {
        *text = env;
        return true;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ReadSchemeText), &info) == 0 || info.dli_fname == nullptr)
        return false;
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           "RiviRezidUV.txt";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char line[128] = {};
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!ok) return false;
    line[std::strcspn(line, "\r\n")] = 0;
    *text = line;
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t GetSchemID(SchemeRequest request) {
    std::string text;
    if (request.output == nullptr || !ReadSchemeText(&text) || text.empty()) return 0;
    size_t units = request.outputBytes / 2;
    if (units == 0) return 0;
    // Bytes go out as they are, one unit each: the program decides what it accepts.
    size_t n = 0;
    for (; n + 1 < units && n < text.size(); ++n)
        request.output[n] = char16_t(static_cast<unsigned char>(text[n]));
    request.output[n] = 0;
    return 1;
}
