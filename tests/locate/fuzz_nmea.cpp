// libFuzzer target: any bytes, delivered as the GPS port delivers them (one line a chunk) and
// as raw chunks of up to 255 bytes, through FeedNmeaData into an attached fix.
#include "platform/cusdll.h"
#include "app/entry.h"
#include "core/mainsettings.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_window.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

win::LRESULT Answer(win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
    return 0;
}
int32_t StartPort(int32_t) {
    return 1;
}

GpsFix s_Fix;
uint16_t s_Status;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    win::WNDCLASSW wc = {};
    wc.lpfnWndProc = Answer;
    wc.lpszClassName = u"FuzzNmea";
    win::RegisterClassW(&wc);
    g_MainWindow = win::CreateWindowExW(0, u"FuzzNmea", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                        nullptr, nullptr);
    static auto settings = std::make_unique<MainSettings>();
    std::memset(settings.get(), 0, sizeof(MainSettings));
    g_MainSettings = settings.get();
    g_CusDll.CusDLL_StartUpGPSThread = StartPort;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    ResetNmeaReceiver();
    g_GpsInputMode = 5;
    s_Fix = GpsFix{};
    AttachGpsFix(&s_Fix, &s_Status);
    size_t at = 0;
    while (at < size) {
        const void* nl = std::memchr(data + at, '\n', size - at);
        size_t next = nl ? size_t(static_cast<const uint8_t*>(nl) - data) + 1 : size;
        FeedNmeaData(data + at, int32_t(next - at));
        at = next;
    }
    for (at = 0; at < size; at += 255)
        FeedNmeaData(data + at, int32_t(size - at < 255 ? size - at : 255));
    return 0;
}
