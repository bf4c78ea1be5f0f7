#include "port/win_debug.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

constexpr size_t KEPT_LINES = 100000;

std::mutex s_Lock;
std::deque<std::string> s_Lines;
FILE* s_File = nullptr;

std::string ToUtf8(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        uint32_t c = *text;
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
            ++text;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

namespace win {

void OutputDebugStringW(const char16_t* text) {
    std::string line = ToUtf8(text);
    std::lock_guard<std::mutex> guard(s_Lock);
    if (s_File != nullptr) {
        std::fprintf(s_File, "%s\n", line.c_str());
        std::fflush(s_File);
    }
    s_Lines.push_back(std::move(line));
    if (s_Lines.size() > KEPT_LINES) s_Lines.pop_front();
}

} // namespace win

namespace port {

std::vector<std::string> DebugOutputLines() {
    std::lock_guard<std::mutex> guard(s_Lock);
    return std::vector<std::string>(s_Lines.begin(), s_Lines.end());
}

void DebugOutputClear() {
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Lines.clear();
}

void DebugOutputFile(const char* path) {
    std::lock_guard<std::mutex> guard(s_Lock);
    if (s_File != nullptr) std::fclose(s_File);
    s_File = path != nullptr && *path != 0 ? std::fopen(path, "w") : nullptr;
}

} // namespace port
