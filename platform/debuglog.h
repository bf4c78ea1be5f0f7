// Debug output (silent in this build), the trace of elapsed time, and the on-screen status and
// free-memory line.
#pragma once

#include <cstdint>

// Accept a narrow format and its arguments and produce no output.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugPrintTmc(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugPrintAlt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a maker or tester should see of a run (which data files were taken, why a default was
// used): one line through the unit's debug output, which the host may keep in its log.
void RunLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands "func:%s line:%d time:%d" (ms since the previous call) to DebugPrint.
void TraceTime(const char* function, int32_t line);
// The milliseconds TraceTime reported last.
uint32_t TraceTimeLastElapsed();

// When NaviConfig.ShowMemoryStatus is 1: the formatted text (at most 255 bytes) goes to the
// screen's status line (g_PlatformSlots.ShowStatusLine).
void DrawStatusLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "剩余可用内存: %dK,虚拟内存：%dK" with the free physical and virtual memory through
// DrawStatusLine; called for every presented frame.
void DrawMemoryStatus();
