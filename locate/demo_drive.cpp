#include "locate/demo_drive.h"

#include "app/platform/osadapt.h"
#include "port/win_thread.h"
#include "port/win_time.h"

// No demo route is paced yet: the thread only waits, at a kill point, for its stop.
win::DWORD DemoDriveThread(void*) {
    while (g_DemoDriveStopFlag.load() == 0) {
        win::Sleep(50);
        port::KillPoint();
    }
    return 0;
}
