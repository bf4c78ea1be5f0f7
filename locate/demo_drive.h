// The demo-drive pacing thread.
#pragma once

#include "port/wintypes.h"

// Thread body; started and stopped by StartDemoDriveThread / StopDemoDriveThread. Ends by
// itself when it finds g_DemoDriveStopFlag set.
win::DWORD DemoDriveThread(void* unused);
