/*
 * Collects debug lines in memory, and in a file while one is open, and holds a set of named on/off
 * switches. OutputDebugStringW converts and trims a line before it takes the lock, then writes it
 * to the file and appends it to the deque, dropping the oldest lines beyond the limit. One mutex
 * guards the lines, the limit, the file and the switches, so lines stand in the same order in both
 * places.
 */
#include "port/win_debug.h"

#include "port/win_text.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

std::mutex s_Lock;
size_t s_Kept = 100000;
std::deque<std::string> s_Lines;
FILE* s_File = nullptr;

std::string ToUtf8(const char16_t* text) {
    std::string out = port::Utf16ToUtf8(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

namespace win {

void OutputDebugStringW(const char16_t* text) {
    std::string line = ToUtf8(text);
    // The conversion leaves room for four bytes a character: a kept line holds its own bytes only
    // (100,000 lines kept at 4 times their size were some 60 MB).
    line.shrink_to_fit();
    std::lock_guard<std::mutex> guard(s_Lock);
    if (s_File != nullptr) {
        std::fprintf(s_File, "%s\n", line.c_str());
        std::fflush(s_File);
    }
    s_Lines.push_back(std::move(line));
    while (s_Lines.size() > s_Kept)
        s_Lines.pop_front();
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

void DebugOutputKeep(size_t lines) {
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Kept = lines;
    while (s_Lines.size() > s_Kept)
        s_Lines.pop_front();
}

namespace {
std::vector<std::string> s_Switches;
} // namespace

void SetDebugSwitch(const char* name, bool on) {
    std::lock_guard<std::mutex> guard(s_Lock);
    // Erasing first keeps a name in the list at most once, however often it is switched on.
    std::erase(s_Switches, std::string(name));
    if (on) s_Switches.emplace_back(name);
}

bool DebugSwitchOn(const char* name) {
    std::lock_guard<std::mutex> guard(s_Lock);
    return std::find(s_Switches.begin(), s_Switches.end(), std::string(name)) != s_Switches.end();
}

void DebugOutputFile(const char* path) {
    std::lock_guard<std::mutex> guard(s_Lock);
    if (s_File != nullptr) std::fclose(s_File);
    // Mode w empties an existing file. If the open fails, lines are kept in memory only.
    s_File = path != nullptr && *path != 0 ? std::fopen(path, "w") : nullptr;
}

} // namespace port
