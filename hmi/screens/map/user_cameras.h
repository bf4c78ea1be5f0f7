// The user's own cameras (CustomCamera.pxd) while driving: the nearest stored camera ahead that
// has not been dealt with gets the warning panel of the route's cameras and, once, its spoken
// prompt; a camera can be added at the car and near-duplicates are removed after the camera
// screens store one. Main thread.
#pragma once

#include <cstdint>

#include "params/userlists.h"

struct PromptItem;

// The prompt player and the parameter save as the cameras reach them; tests observe them.
struct UserCameraLinks {
    int32_t (*PlayCameraPrompt)(int32_t count, const PromptItem* items);
    int32_t (*PlayCameraTexts)(int32_t count, const char16_t* const* texts);
    int32_t (*SaveParams)(uint32_t mask);
};
extern UserCameraLinks g_UserCameraLinks;
extern const UserCameraLinks g_DefaultUserCameraLinks;

constexpr int32_t CAMERA_PASSED_METRES = 30; // nearer cameras count as passed
constexpr double CAMERA_NEIGHBOUR_METRES = 50.0;
constexpr uint32_t ADDED_CAMERA_ALERT_METRES = 500;

// 1: the camera has been dealt with (passed, left behind or just added) until the next reset.
extern int16_t g_CameraAlertedFlags[USER_CAMERA_CAPACITY];
extern double g_UserCameraDistance; // where the warning about the current camera began; -1.0
extern int32_t g_UserCameraMinDistance;
extern int32_t g_UserCameraFound;
extern int32_t g_UserCameraState; // 0 new nearest, 1 the same (or silent), -1 none
extern int32_t g_UserCameraCurrent;
extern int32_t g_UserCameraNearest;

// At start-up, on the demo drive's start, when GPS returns and before re-planning from the car.
void ResetCameraAlerts();
void SetCameraAlertFlag(int32_t index, int16_t value);
int16_t GetCameraAlertFlag(int32_t index);
// 0 a camera became the nearest, 1 the same one as before, -1 none; the index in *index.
int32_t FindUserCameraAhead(int32_t* index);
// 1 when a user camera owns the warning area this refresh; -1 as argument forgets the
// smallest distance (leaving the route simulation).
int16_t DrawUserCameraWarning(int32_t argument);
// At the end of every guidance voice step: the new nearest camera's prompt, once.
void AnnounceUserCamera();
// A camera at the car (the map centre off the car screens): 0 refused, else the prompt's result.
int32_t AddUserCamera();
int32_t IsFarFromUserCameras(int32_t x, int32_t y);
void DedupUserCameras();
