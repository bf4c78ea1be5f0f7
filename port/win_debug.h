// Debug output of the stand-in: OutputDebugStringW lines are kept (and written to a file when
// one is set) so that the launcher's log and the end-to-end tests can read them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace win {
void OutputDebugStringW(const char16_t* text);
} // namespace win

namespace port {
// The lines so far as UTF-8, oldest first (at most the last 100,000, or as DebugOutputKeep says).
std::vector<std::string> DebugOutputLines();
void DebugOutputClear();
// Keeps at most the last `lines` lines from now on; 0 keeps none (a fuzz target, whose inputs
// would otherwise each leave their lines behind).
void DebugOutputKeep(size_t lines);
// Appends every later line to this file too; an empty path stops that.
void DebugOutputFile(const char* path);
// Debug switches the host turns on for the program (the engineer's logs of a unit); all off
// at first.
void SetDebugSwitch(const char* name, bool on);
bool DebugSwitchOn(const char* name);
} // namespace port
