/*
 * Formats diagnostic text for the debug output and the screen's status line, and measures the time
 * between trace calls. The DebugPrint functions discard their arguments, so a measured time can
 * only be had from TraceTimeLastElapsed, while RunLog does produce output. The memory line passes
 * through DrawStatusLine, which tests the configuration switch.
 */
#include "platform/debuglog.h"

#include "core/config.h"
#include "platform/format.h"
#include "platform/platform_slots.h"
#include "port/win_debug.h"
#include "port/win_memory.h"
#include "port/win_time.h"

#include <cstdarg>
#include <cstdio>

namespace {

uint32_t g_TraceLastTick = 0;
uint32_t g_TraceLastElapsed = 0;

int32_t KibiBytes(size_t bytes) {
    size_t k = bytes / 1024;
    // Clamped before narrowing, since a larger count would not fit int32_t.
    return k > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(k);
}

} // namespace

void DebugPrint(const char*, ...) {}

void DebugPrintTmc(const char*, ...) {}

void DebugPrintAlt(const char*, ...) {}

void RunLog(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    char16_t wide[256];
    size_t i = 0;
    // Each byte becomes one unit without decoding. The uint8_t cast prevents sign extension: 0xCA
    // becomes 0x00CA, not 0xFFCA.
    for (; line[i] != 0 && i + 1 < 256; ++i)
        wide[i] = char16_t(uint8_t(line[i]));
    wide[i] = 0;
    win::OutputDebugStringW(wide);
}

void TraceTime(const char* function, int32_t line) {
    uint32_t now = win::GetTickCount();
    // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32.
    // The first call measures from 0.
    g_TraceLastElapsed = now - g_TraceLastTick;
    DebugPrint("func:%s line:%d time:%d", function != nullptr ? function : "", int(line),
               int(g_TraceLastElapsed));
    g_TraceLastTick = now;
}

uint32_t TraceTimeLastElapsed() {
    return g_TraceLastElapsed;
}

void DrawStatusLine(const char* format, ...) {
    if (g_NaviConfig.ShowMemoryStatus != 1 || format == nullptr) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_PlatformSlots.ShowStatusLine(text);
}

void DrawMemoryStatus() {
    win::MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    win::GlobalMemoryStatus(&status);
    char text[256];
    // "剩余可用内存: %dK,虚拟内存：%dK" in GBK.
    FormatNarrow(text,
                 "\xca\xa3\xd3\xe0\xbf\xc9\xd3\xc3\xc4\xda\xb4\xe6: %dK,"
                 "\xd0\xe9\xc4\xe2\xc4\xda\xb4\xe6\xa3\xba%dK",
                 KibiBytes(status.dwAvailPhys), KibiBytes(status.dwAvailVirtual));
    DrawStatusLine("%s", text);
}
