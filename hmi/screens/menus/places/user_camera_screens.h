// The user camera list (595) and the camera screen (639) edit one camera in a working copy; the
// name editor and the point-on-map screen 572 write into it too. The list shows, edits, adds
// (through the name search and 572) and deletes cameras and switches their alerts; 639 sets a
// camera's type, speed limit, alert distance, place text and position. Main thread.
#pragma once

#include <cstdint>

#include "params/userlists.h"

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t USER_CAMERA_LIST_SCREEN = 595;
constexpr int32_t USER_CAMERA_SCREEN = 639;
constexpr int32_t USER_CAMERA_LIST_CONTROLS = 16;
constexpr int32_t USER_CAMERA_PAGE_ROWS = 6;
constexpr int32_t USER_CAMERA_LIST_STYLE = 12;
enum UserCameraListControl : int32_t {
    CL_BACK = 0,
    CL_MAP = 1,
    CL_SHOW = 2,
    CL_EDIT = 3,
    CL_ADD = 4,
    CL_DELETE = 5,
    CL_DELETE_ALL = 6,
    CL_ALERT_CAPTION = 7,
    CL_DISTANCE_BOX = 8,
    CL_FIRST_ROW = 9, // 9..14
    CL_ALERT_SWITCH = 15,
};
constexpr int32_t CL_PICTURE_TITLE = 4 * USER_CAMERA_LIST_CONTROLS;
constexpr int32_t CL_PICTURE_SWITCH_OFF = CL_PICTURE_TITLE + 1;
constexpr int32_t CL_PICTURE_SWITCH_ON = CL_PICTURE_SWITCH_OFF + 4;

constexpr int32_t USER_CAMERA_CONTROLS = 17;
enum UserCameraControl : int32_t {
    UC_BACK = 0,
    UC_MAP = 1,
    UC_TYPE_BOX = 2,
    UC_PLACE = 5,
    UC_SPEED_BOX = 6,
    UC_DISTANCE_BOX = 7,
    UC_PLACE_CAPTION = 8,
    UC_SPEED_DOWN = 9,
    UC_SPEED_UP = 10,
    UC_TYPE_PREVIOUS = 11,
    UC_TYPE_NEXT = 12,
    UC_DISTANCE_DOWN = 13,
    UC_DISTANCE_UP = 14,
    UC_SHOW = 15,
    UC_SAVE = 16,
};
constexpr int32_t UC_PICTURE_TITLE = 4 * USER_CAMERA_CONTROLS;
constexpr int32_t CAMERA_TYPE_COUNT = 3;
constexpr int32_t CAMERA_SPEED_STEPS = 13; // 40..160 km/h
constexpr int32_t CAMERA_DISTANCE_STEPS = 4;
constexpr uint32_t CAMERA_ALERT_METRES[CAMERA_DISTANCE_STEPS] = {100, 200, 300, 500};

extern UserCamera g_EditedUserCamera;

// The camera being edited: the list's selected row, -1 none.
int32_t GetEditedCameraIndex();
// The list's selection changes.
void SetEditedCameraIndex(int32_t index);
// 1 while a new camera is added, 0 while one of the list is edited.
void SetCameraEditMode(int32_t adding);
int32_t IsAddingCamera();

// What 639 shows for a stored camera: the type index (an unknown kind shows the first type), the
// speed index (limit / 10 - 4 within 0..12; 0 for other kinds) and the distance index (200 m for
// a distance not offered).
int32_t CameraTypeIndex(uint32_t kind);
int32_t CameraSpeedIndex(uint32_t kind, uint32_t limit);
int32_t CameraDistanceIndex(uint32_t metres);
// "%dm" below 1,000 m, "%dkm" at 1,000 m, "%d.%dkm" above.
void FormatCameraDistance(uint32_t metres, char16_t out[16]);

void OpenUserCameraListScreen(int32_t from, int32_t param);
void CreateUserCameraListScreen();
void EnterUserCameraListScreen(int32_t from);
void DrawUserCameraListScreen();
void PaintUserCameraListScreen();
int32_t OnUserCameraListInput(InputEvent* event, const ScreenRecord* record);
int32_t UserCameraListCommand(int32_t index);
void PaintUserCameraRow(int32_t row, ControlRecord* rect);
int32_t ChooseUserCameraRow(int32_t row);
void DeleteUserCameraAt(uint16_t index);
void DeleteAllUserCameras(uint16_t unused);

void OpenUserCameraScreen(int32_t from, int32_t param);
void CreateUserCameraScreen();
void EnterUserCameraScreen(int32_t from);
void DrawUserCameraScreen();
void PaintUserCameraScreen();
int32_t OnUserCameraInput(InputEvent* event, const ScreenRecord* record);
int32_t UserCameraCommand(int32_t index);
