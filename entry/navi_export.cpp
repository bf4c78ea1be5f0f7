// The library's exported entries. They live outside the module archives because every symbol
// that comes from an archive is kept local to libnavi.so.
#include "app/entry.h"
#include "app/params/mainsettings.h"
#include "entry/navi_probe.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/nmea_receiver.h"

extern "C" __attribute__((visibility("default"))) int32_t ZEB_DLL_MAIN(HostParamBlock* block) {
    return NaviDllMain(block);
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeGps(NaviGpsProbe* out) {
    if (out == nullptr || g_MainSettings == nullptr) return 0;
    out->gpsFixState = g_MainSettings->GpsFixState;
    out->dateYear = g_MainSettings->CurrentDate.year;
    out->dateMonth = g_MainSettings->CurrentDate.month;
    out->dateDay = g_MainSettings->CurrentDate.day;
    out->clockSynced = g_ClockSynced;
    out->satellites = g_GpsSatellites;
    return 1;
}
