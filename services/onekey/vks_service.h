// The one-key call service: the unit enrols with the call centre by SMS and gets a user number;
// one key dials the centre; after a call that was connected the unit downloads the guide the
// centre stored for it (tried every 3 s for up to 60 s) and plans the route to its
// destination, via and avoid points; when that brings nothing usable, a destination SMS from
// one of the service's own numbers does it. Main thread, except the download thread.
#pragma once

#include "port/win_thread.h"
#include "port/wintypes.h"

#include <cstddef>
#include <cstdint>

struct RoutePoint;

constexpr int32_t VKS_NUMBER_UNITS = 20;
constexpr uint32_t VKS_REPLY_BYTES = 10240;
constexpr uint32_t VKS_URL_BYTES = 1024;
constexpr uint32_t VKS_GUIDE_HEAD_BYTES = 40;
constexpr uint32_t VKS_GUIDE_RECORD_BYTES = 128;
constexpr int32_t VKS_GUIDE_POINT_LIMIT = 10; // via points and avoid points each
constexpr int32_t VKS_SMS_UNITS = 70;

// Results of the service's calls (besides 1 started and 0 nothing done).
constexpr int32_t VKS_NOT_SET_UP = -2003;
constexpr int32_t VKS_NO_ANSWER = -9000;
constexpr int32_t VKS_BAD_REPLY = -2002;
constexpr int32_t VKS_BAD_ENROLMENT = -2;

// The record of VKS.pxd, laid over the settings block (g_VksSettings).
struct VksSettings {
    uint32_t registered;     // 1 after an enrolment
    uint32_t lastPhoneState; // 18, 19 or 20
    char16_t userNumberText[VKS_NUMBER_UNITS];
    char16_t serviceNumber[VKS_NUMBER_UNITS];
    char userNumber[VKS_NUMBER_UNITS]; // narrow: the guide request's kuid
    char16_t smsNumbers[3][VKS_NUMBER_UNITS];
    uint8_t reserved[256];
};
static_assert(sizeof(VksSettings) == 484);
static_assert(offsetof(VksSettings, lastPhoneState) == 4);
static_assert(offsetof(VksSettings, userNumberText) == 8);
static_assert(offsetof(VksSettings, serviceNumber) == 48);
static_assert(offsetof(VksSettings, userNumber) == 88);
static_assert(offsetof(VksSettings, smsNumbers) == 108);
static_assert(offsetof(VksSettings, reserved) == 228);

struct VksContext {
    const uint8_t* guideRecords; // in replyCopy once a reply is checked, else null
    const uint8_t* replyHeader;
    uint8_t replyCopy[VKS_REPLY_BYTES];
    uint32_t replyCopySize;
    win::HANDLE thread;
    char url[VKS_URL_BYTES];
    uint8_t reply[VKS_REPLY_BYTES];
    uint32_t replySize; // in: the capacity; out: the bytes received
    int32_t result;     // written by the thread, read once it has ended
    uint32_t idle;      // 1: no download may go on (atomic between the threads)
    int32_t status;     // 0, VKS_NO_ANSWER, VKS_BAD_REPLY or minus a service code
    const char* host;
    uint32_t callPlaced;
};
extern VksContext* g_VksContext;

// The guide reply's record, read field by field.
struct VksGuideRecord {
    char code[10]; // always terminated
    uint8_t kind;  // 1 avoid point, else destination (the first) or via point
    uint8_t option;
    char name[39]; // UTF-8, always terminated
};

// What the service asks of the screens above it: installed at start-up, each null until then.
struct VksSlots {
    // The route start set to the car and the screen the plan is made from.
    void (*PrepareStart)(int32_t* screen, int32_t* param);
    // Plans from the route points of the settings and shows the route.
    void (*PlanFromGuide)(int32_t screen, int32_t param);
    // text (20 units): a description of the position.
    void (*DescribePosition)(int32_t x, int32_t y, char16_t* text);
    // The full-screen wait text of an enrolment.
    void (*ShowProgress)();
};
extern VksSlots g_VksSlots;

VksSettings* VksRecord();

void VksInit();
void VksShutdown();
int32_t VksIsRegistered();
// A terminated copy of serviceNumber (0), userNumberText (1) or userNumber (2, narrow, as
// bytes); null without a record or for another value. Overwritten by the next call for the same
// field.
const void* VksGetNumber(int32_t which);
// which 0: serviceNumber from text, or the configured one for null; 1: userNumberText, or
// cleared for null. 1, or 0 without a record. The SMS trust list follows.
int32_t VksSetNumber(const char16_t* text, int32_t which);
void VksPostRegister(uint16_t argument);
int32_t VksRegister(uint32_t kind, const char16_t* number);
void VksShowProgress();
void VksLogout();
int32_t VksCallService();
int32_t VksHangUp();
int32_t VksIsCallPlaced();
int32_t VksGetPhoneState();
void VksOnPhoneState(int32_t code);
int32_t VksStartGuideDownload(int32_t kind, const char* userNumber);
void VksCancelDownload();
// The code-17 handler; answers the screen that becomes current.
int32_t VksOnDownloadDone();
// The code-16 handler: 2 the guide, 3 the SMS; -1 otherwise.
int32_t VksRetryGuide(uint32_t step);
int32_t VksProcessGuide();
int32_t VksOnPhoneMessage();
win::DWORD VksDownloadThread(void* context);

// The reply's check: 0 with *count the records to take, VKS_BAD_REPLY, or minus the code of a
// 4-byte error reply.
int32_t VksCheckGuideReply(const uint8_t* reply, uint32_t size, uint32_t* count);
void VksReadGuideRecord(const uint8_t* record, VksGuideRecord* out);
// 1 when text is a complete destination message: codes narrow (10 bytes each, empty when not
// given), *name points into text (which is cut at its commas) or is null, *option the option.
int32_t VksParseTncMessage(char16_t* text, char* destination, char* via, char* avoid,
                           const char16_t** name, int32_t* option);
// An enrolment reply's result: 1 with the user number (narrow, 20 bytes) for results 8 and 9;
// minus the error number for result 0; VKS_BAD_ENROLMENT otherwise. text is cut at its end.
int32_t VksParseEnrolmentReply(char16_t* text, char* userNumber);
void VksSetRouteOption(int32_t option);
void SetRoutePointFromGuide(int32_t x, int32_t y, const char* utf8Name, RoutePoint* point);
void SetRoutePointFromCode(const char* code, const char16_t* name, RoutePoint* point);
void VksSpeak(int32_t kind, const char16_t* name);
