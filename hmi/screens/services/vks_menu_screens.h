// The one-key service's own screens: the service screen (666) with its title and the way to the
// settings screen (667: the user number, the service number, the logout and the way to 668),
// and the service number's entry (668: ten digit keys, delete with its long press that clears
// the number, OK from ten digits on, and the configured number restored). Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t VKS_MAIN_SCREEN = 666;
constexpr int32_t VKS_ACCOUNT_SCREEN = 667;
constexpr int32_t VKS_NUMBERS_SCREEN = 668;
constexpr int16_t VKS_MAIN_CONTROLS = 4;
constexpr int16_t VKS_ACCOUNT_CONTROLS = 6;
constexpr int16_t VKS_NUMBERS_CONTROLS = 17;
enum VksNumbersControl : int32_t {
    VN_BACK = 0,
    VN_MAP = 1,
    VN_FIRST_DIGIT = 2, // 2..11: the digits 0..9
    VN_DELETE = 12,
    VN_OK = 13,
    VN_BACK_TOO = 14,
    VN_NUMBER = 15,
    VN_RESTORE = 16,
};
constexpr int32_t VKS_NUMBER_TYPED_LIMIT = 20;
constexpr int32_t VKS_NUMBER_OK_FROM = 10;
// SKIN_VKS_ACCOUNT's pictures after the controls: the backgrounds, then the two labels.
constexpr int32_t VAP_BACKGROUND = 24, VAP_LOGOUT_BACKGROUND = 25, VAP_USER_LABEL = 26;
constexpr int32_t VAP_SERVICE_LABEL = 27;
// SKIN_VKS_NUMBERS's pictures after the controls.
constexpr int32_t VNP_BACKGROUND = 68, VNP_TITLE_BAR = 69;

// What tests read of the screens.
struct VksScreensView {
    char16_t typed[VKS_NUMBER_TYPED_LIMIT + 1]; // 668's number
    int32_t typedLength;
    int32_t field;          // the field 668 edits
    int32_t okEnabled;      // 668's OK
    int32_t restoreEnabled; // 668's restore
    int32_t from666, from667, from668;
    int32_t logoutBackground; // 1 when 667 drew its second background
};
VksScreensView GetVksScreensView();

void OpenVksMainScreen(int32_t from, int32_t param);
void CreateVksMainScreen();
void EnterVksMainScreen(int32_t from);
void DrawVksMainScreen();
void PaintVksMainScreen();
int32_t OnVksMainInput(InputEvent* event, const ScreenRecord* record);
int32_t VksMainCommand(int32_t index);

void OpenVksAccountScreen(int32_t from, int32_t param);
void CreateVksAccountScreen();
void EnterVksAccountScreen(int32_t from);
void DrawVksAccountScreen();
void PaintVksAccountScreen();
int32_t OnVksAccountInput(InputEvent* event, const ScreenRecord* record);
int32_t VksAccountCommand(int32_t index);

// field 0: the service number.
void OpenVksNumbersScreen(int32_t from, int32_t field);
void CreateVksNumbersScreen();
void EnterVksNumbersScreen(int32_t from);
void DrawVksNumbersScreen();
void PaintVksNumbersScreen();
int32_t OnVksNumbersInput(InputEvent* event, const ScreenRecord* record);
int32_t VksNumbersCommand(int32_t index);
