// Stand-in of the head unit's FM transmitter library for Linux: a simulated transmitter, on or
// off, tuned to a frequency in kHz. Its settings are FMSTANDIN.TXT in the host folder that
// stands for the card, read at the first call, one line a setting:
//   fm.start=on|off    (off) the transmitter's state when the library is loaded
//   fm.open=refuse     OpenFM fails and the transmitter stays off
// Built twice: libfmstandin.so with the five entries, and libfmstandin_partial.so without the
// last one (a library the system must refuse whole). Every call is a "fmstandin:" line of the
// unit's debug output; tests read the transmitter through FmStandin_State.
#include "port/win_debug.h"
#include "port/win_file.h"

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

#define FM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex s_Lock;
bool s_Read;
bool s_On;
bool s_RefuseOpen;
uint32_t s_Khz;
uint32_t s_Calls;

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Under s_Lock.
void ReadSettings() {
    if (s_Read) return;
    s_Read = true;
    const std::string card = port::CardHostFolder();
    if (card.empty()) return;
    std::ifstream in(card + "/FMSTANDIN.TXT");
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (key == "fm.start")
            s_On = value == "on";
        else if (key == "fm.open")
            s_RefuseOpen = value == "refuse";
    }
}

void Log(const std::string& line) {
    std::u16string wide;
    for (unsigned char c : "fmstandin: " + line)
        wide += char16_t(c < 0x80 ? c : '?');
    win::OutputDebugStringW(wide.c_str());
}

} // namespace

FM_EXPORT int32_t QMB_Customers_GetFMStatus() {
    std::lock_guard<std::mutex> hold(s_Lock);
    ReadSettings();
    ++s_Calls;
    Log(std::string("GetFMStatus -> ") + (s_On ? "1" : "0"));
    return s_On ? 1 : 0;
}

FM_EXPORT int32_t QMB_Customers_OpenFM() {
    std::lock_guard<std::mutex> hold(s_Lock);
    ReadSettings();
    ++s_Calls;
    if (!s_RefuseOpen) s_On = true;
    Log(std::string("OpenFM -> ") + (s_On ? "1" : "0"));
    return s_On ? 1 : 0;
}

FM_EXPORT void QMB_Customers_SetFMRate(uint32_t khz) {
    std::lock_guard<std::mutex> hold(s_Lock);
    ReadSettings();
    ++s_Calls;
    // A transmitter that is off keeps its frequency.
    if (s_On) s_Khz = khz;
    Log("SetFMRate " + std::to_string(khz) + (s_On ? "" : " (off: ignored)"));
}

FM_EXPORT void QMB_Customers_FM_GetVersion() {
    std::lock_guard<std::mutex> hold(s_Lock);
    ++s_Calls;
    Log("FM_GetVersion");
}

#ifndef FM_STANDIN_PARTIAL
FM_EXPORT void QMB_Customers_FM_Reserve() {
    std::lock_guard<std::mutex> hold(s_Lock);
    ++s_Calls;
    Log("FM_Reserve");
}
#endif

// The test hook: the transmitter's state and the number of calls so far.
FM_EXPORT void FmStandin_State(int32_t* on, uint32_t* khz, uint32_t* calls) {
    std::lock_guard<std::mutex> hold(s_Lock);
    ReadSettings();
    if (on != nullptr) *on = s_On ? 1 : 0;
    if (khz != nullptr) *khz = s_Khz;
    if (calls != nullptr) *calls = s_Calls;
}
