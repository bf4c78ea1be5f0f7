// NaviParams.pxd: a 128-byte identification header, a 112-byte directory with the offsets,
// sizes and digests of the two blocks, the VehicleState and the saved part of MainSettings.
#pragma once

#include "platform/fileio.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t NAVI_PARAMS_HEADER_SIZE = 128;
constexpr uint32_t NAVI_PARAMS_DIRECTORY_SIZE = 112;
constexpr uint32_t NAVI_PARAMS_VEHICLE_OFFSET = 240;
constexpr uint32_t NAVI_PARAMS_VEHICLE_SIZE = 144;
constexpr uint32_t NAVI_PARAMS_SETTINGS_OFFSET = 384;
constexpr uint32_t NAVI_PARAMS_RESERVED_OFFSET = 27728;
constexpr uint32_t NAVI_PARAMS_RESERVED_SIZE = 260;
constexpr uint32_t NAVI_PARAMS_ROUTE_OFFSET = 27988;
constexpr uint32_t NAVI_PARAMS_HEADER_WORD = 1000;
constexpr const char* NAVI_PARAMS_DATE_TEXT = "20051207";

struct NaviParamsHeader {
    char dateText[40];
    char16_t versionText[16]; // NUL-terminated, at most 15 characters
    uint32_t word;            // 1000
    char dateText2[52];
};
static_assert(offsetof(NaviParamsHeader, versionText) == 40);
static_assert(offsetof(NaviParamsHeader, word) == 72);
static_assert(offsetof(NaviParamsHeader, dateText2) == 76);
static_assert(sizeof(NaviParamsHeader) == NAVI_PARAMS_HEADER_SIZE);

struct NaviParamsDirectory {
    uint32_t length;        // 112
    uint32_t headerEnd;     // 240
    uint32_t vehicleOffset; // 240
    uint32_t vehicleSize;   // 144
    uint8_t vehicleDigest[16];
    uint32_t settingsOffset; // 384
    uint32_t settingsRoom;   // 27,344
    uint8_t settingsDigest[16];
    uint32_t reservedOffset; // 27,728
    uint32_t reservedSize;   // 260
    uint32_t routeOffset;    // 27,988
    uint32_t routeFlag;      // first halfword of the planned route
    uint8_t reserved72[32];
    uint8_t userCameraAlertsOn;
    uint8_t zero105[3];
    uint8_t screenModeCode; // low four bits of the first render-options word
    uint8_t zero109[3];
};
static_assert(offsetof(NaviParamsDirectory, vehicleOffset) == 8);
static_assert(offsetof(NaviParamsDirectory, vehicleSize) == 12);
static_assert(offsetof(NaviParamsDirectory, vehicleDigest) == 16);
static_assert(offsetof(NaviParamsDirectory, settingsOffset) == 32);
static_assert(offsetof(NaviParamsDirectory, settingsRoom) == 36);
static_assert(offsetof(NaviParamsDirectory, settingsDigest) == 40);
static_assert(offsetof(NaviParamsDirectory, reservedOffset) == 56);
static_assert(offsetof(NaviParamsDirectory, reservedSize) == 60);
static_assert(offsetof(NaviParamsDirectory, routeOffset) == 64);
static_assert(offsetof(NaviParamsDirectory, routeFlag) == 68);
static_assert(offsetof(NaviParamsDirectory, reserved72) == 72);
static_assert(offsetof(NaviParamsDirectory, userCameraAlertsOn) == 104);
static_assert(offsetof(NaviParamsDirectory, screenModeCode) == 108);
static_assert(sizeof(NaviParamsDirectory) == NAVI_PARAMS_DIRECTORY_SIZE);

extern Stream* g_NaviParamsStream;
extern uint8_t g_VehicleStateDigest[16];
extern uint8_t g_MainSettingsDigest[16];

// Path of NaviParams.pxd under the given program folder; 0 when it does not fit.
int32_t BuildNaviParamsPath(const char* programFolder, char* out, uint32_t size);
// The open stream, opening the file "r+b"; a missing file is created again from the records
// in memory (InitNaviParamsFile). 0 when neither works.
Stream* OpenNaviParamsFile(const char* programFolder);
void CloseNaviParamsFile();
// Writes a complete file (header, directory, both blocks) from the records in memory; 1, or
// 0 when the file cannot be created or written.
int32_t InitNaviParamsFile(const char* programFolder);
// Blocks of SaveNaviParamsFile taken from memory; the others keep the bytes the file had.
constexpr uint32_t NAVI_BLOCK_VEHICLE = 0x1;
constexpr uint32_t NAVI_BLOCK_SETTINGS = 0x2;
// Writes the complete file beside NaviParams.pxd and puts it in its place only when every write
// succeeded, so a failed save leaves the old file as it was. Blocks outside `fromMemory` come
// from the old file when it is sound, else from memory. 1, or 0 when nothing was replaced.
int32_t SaveNaviParamsFile(const char* programFolder, uint32_t fromMemory);
// Defaults, then a new file from them; 0, or -1 when the file cannot be created.
int32_t CreateNaviParams();
// Reads both records; 0, or -1 after falling back to CreateNaviParams.
int32_t LoadNaviParams();
// 1000 when the header matches, else -1.
int32_t CheckNaviParamsHeader(Stream* stream);
// 1 when all 128 bytes were written at offset 0.
int32_t WriteNaviParamsHeader(Stream* stream);
void BuildNaviParamsHeader(NaviParamsHeader* out);
// Constants and current state; the digest fields are left zero.
void BuildNaviParamsDirectory(NaviParamsDirectory* out);

// Writes one block at its directory offset and records its digest; 1 on success.
int32_t WriteVehicleStateBlock(Stream* stream);
int32_t WriteMainSettingsBlock(Stream* stream);
int32_t WriteNaviParamsDirectory(Stream* stream, const NaviParamsDirectory* directory);
