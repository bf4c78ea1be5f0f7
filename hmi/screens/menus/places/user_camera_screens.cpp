#include "hmi/screens/menus/places/user_camera_screens.h"

UserCamera g_EditedUserCamera;

namespace {
int32_t s_SelectedCamera = -1;
} // namespace

int32_t GetEditedCameraIndex() {
    return s_SelectedCamera;
}

void SetEditedCameraIndex(int32_t index) {
    s_SelectedCamera = index >= 0 && index < USER_CAMERA_CAPACITY ? index : -1;
}
