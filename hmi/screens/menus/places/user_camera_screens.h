// The user camera list (595) and the camera screen (639) edit one camera in a working copy; the
// name editor and the point-on-map screen 572 write into it too. Main thread.
#pragma once

#include <cstdint>

#include "params/userlists.h"

extern UserCamera g_EditedUserCamera;

// The camera being edited: the list's selected row, -1 none.
int32_t GetEditedCameraIndex();
// The list's selection changes.
void SetEditedCameraIndex(int32_t index);
