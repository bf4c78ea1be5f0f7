/*
 * Stores the vehicle record and the saved part of the settings in one fixed-layout file and brings
 * them back. Writing puts a digest of each block into the directory; loading checks length,
 * header, directory and both digests before a global changes. WriteWholeFile writes straight into
 * the file and serves creation, while SaveNaviParamsFile builds a new copy and swaps it in.
 * LoadNaviParams reads from g_NaviParamsStream, so OpenNaviParamsFile has to run first; a null
 * stream counts as damage and leads to defaults. Saving and loading share one static settings
 * image and must not overlap.
 */
#include "params/naviparams.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "params/mainsettings.h"
#include "params/paramfile.h"
#include "params/saveparams.h"
#include "core/vehiclestate.h"
#include "platform/osadapt.h"
#include "platform/textenc.h"
#include "render/view/screen_mode.h"

#include <cstdio>
#include <cstring>

Stream* g_NaviParamsStream = nullptr;
// Digests of the two blocks as last written or loaded. The block writers fill them and
// WriteWholeFile copies them into the directory, so both blocks must be written before it.
uint8_t g_VehicleStateDigest[16];
uint8_t g_MainSettingsDigest[16];

namespace {

// The saved image of the settings block, built and checked here (main thread only).
uint8_t s_SettingsImage[MAIN_SETTINGS_SAVED];

const char* NavFolder() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->programFolder : "";
}

// Forces a count into 0..capacity in place: with capacity 10, a 12 becomes 10 and, in a signed
// field, -3 becomes 0.
template <class T>
void CutCount(T* count, int32_t capacity) {
    if (*count < 0) *count = 0;
    if (*count > capacity) *count = T(capacity);
}

// Counts that index arrays inside the record are cut to what the record holds.
void CutLoadedCounts(MainSettings* s) {
    // A matching digest shows only that the bytes are as they were written, not that a count is in
    // range. These limits have to follow the array sizes in MainSettings.
    CutCount(&s->ViaPointCount, 10);
    CutCount(&s->AvoidPointCount, 10);
    CutCount(&s->TrackCount, 15);
    CutCount(&s->MapContentIdCount, 200);
}

// Saving clears the slots before the digest is taken, so the digest covers zeros; loading clears
// them after the digest check, because changing bytes earlier could make a sound block fail.
void ClearPointerSlots(uint8_t* image) {
    for (uint32_t offset : MAIN_SETTINGS_POINTER_SLOTS)
        std::memset(image + offset, 0, 4);
}

int32_t WriteAt(Stream* stream, uint32_t offset, const void* data, uint32_t size) {
    if (FileSeek(stream, int32_t(offset), SEEK_SET) != 0) return 0;
    return ChunkedWrite(data, 1, size, stream) == size ? 1 : 0;
}

int32_t ReadAt(Stream* stream, uint32_t offset, void* data, uint32_t size) {
    return ReadBytesAt(stream, offset, data, size) == size ? 1 : 0;
}

// Creates the file with the given mode, making the folder when the first attempt fails.
Stream* CreateFile(const char* programFolder, const char* mode) {
    char path[260];
    if (!BuildNaviParamsPath(programFolder, path, sizeof path)) return nullptr;
    Stream* stream = FileOpen(path, mode);
    if (stream != nullptr) return stream;
    char folder[260];
    int n = std::snprintf(folder, sizeof folder, "%s%sNaviParamsFile", programFolder, g_PathSep);
    // CreateFolderNarrow also succeeds for an existing folder, so the open is then simply tried a
    // second time.
    if (n <= 0 || uint32_t(n) >= sizeof folder || !CreateFolderNarrow(folder)) return nullptr;
    return FileOpen(path, mode);
}

// A complete file from the records in memory: header, both blocks, then the directory, so a
// file cut short by a failed write never carries a directory that vouches for it.
int32_t WriteWholeFile(const char* programFolder, const char* mode) {
    // The global is overwritten next, so a stream still open would be lost without this.
    CloseNaviParamsFile();
    g_NaviParamsStream = CreateFile(programFolder, mode);
    if (g_NaviParamsStream == nullptr) return 0;
    int32_t ok = WriteNaviParamsHeader(g_NaviParamsStream) &&
                 WriteVehicleStateBlock(g_NaviParamsStream) &&
                 WriteMainSettingsBlock(g_NaviParamsStream);
    if (ok) {
        NaviParamsDirectory directory;
        BuildNaviParamsDirectory(&directory);
        std::memcpy(directory.vehicleDigest, g_VehicleStateDigest, 16);
        std::memcpy(directory.settingsDigest, g_MainSettingsDigest, 16);
        ok = WriteNaviParamsDirectory(g_NaviParamsStream, &directory);
    }
    CloseNaviParamsFile();
    return ok;
}

// The saved image of the settings in memory, as the file holds it.
void BuildSettingsImage(uint8_t* image) {
    // The criterion in use lives in g_EngineParams, so it is first copied into the record;
    // LoadNaviParams does the reverse. This changes g_MainSettings itself, which the callers have
    // checked for null.
    if (g_EngineParams != nullptr)
        g_MainSettings->SavedRouteCriterion = g_EngineParams->routeRequest.criterion;
    std::memcpy(image, g_MainSettings, MAIN_SETTINGS_SAVED);
    ClearPointerSlots(image);
}

// The blocks of the file at `path` that `wanted` asks for, each only when the header and the
// directory are sound and the block's digest matches; returns the blocks taken.
uint32_t ReadSoundBlocks(const char* path, uint32_t wanted, VehicleState* vehicle,
                         uint8_t* settingsImage) {
    if (wanted == 0) return 0;
    Stream* stream = FileOpen(path, "rb");
    if (stream == nullptr) return 0;
    NaviParamsDirectory directory;
    uint32_t taken = 0;
    int32_t sound = CheckNaviParamsHeader(stream) == int32_t(NAVI_PARAMS_HEADER_WORD) &&
                    ReadAt(stream, NAVI_PARAMS_HEADER_SIZE, &directory, sizeof directory) &&
                    directory.length == NAVI_PARAMS_DIRECTORY_SIZE &&
                    directory.vehicleSize == NAVI_PARAMS_VEHICLE_SIZE &&
                    directory.settingsRoom == MAIN_SETTINGS_ROOM;
    if (sound && (wanted & NAVI_BLOCK_VEHICLE) != 0) {
        // Read into a local first: *vehicle keeps the caller's value unless the digest matches.
        VehicleState old;
        if (ReadAt(stream, directory.vehicleOffset, &old, sizeof old) &&
            ParamDigestMatches(&old, sizeof old, directory.vehicleDigest)) {
            *vehicle = old;
            taken |= NAVI_BLOCK_VEHICLE;
        }
    }
    // This block goes straight into the caller's buffer, so after a failed check the bytes there
    // are unusable and the caller has to rebuild the image. Each block is judged on its own: a bad
    // digest in one does not cost the other.
    if (sound && (wanted & NAVI_BLOCK_SETTINGS) != 0 &&
        ReadAt(stream, directory.settingsOffset, settingsImage, MAIN_SETTINGS_SAVED) &&
        ParamDigestMatches(settingsImage, MAIN_SETTINGS_SAVED, directory.settingsDigest))
        taken |= NAVI_BLOCK_SETTINGS;
    FileClose(stream);
    return taken;
}

} // namespace

// Merges blocks from memory and from the old file, then replaces the whole file. With fromMemory
// 1, keep is 3 & ~1 = 2: the vehicle record comes from memory, the settings from the old file if
// their digest matches. With fromMemory 3, keep is 0 and the old file is not read.
int32_t SaveNaviParamsFile(const char* programFolder, uint32_t fromMemory) {
    if (g_MainSettings == nullptr) return 0;
    char path[260];
    if (!BuildNaviParamsPath(programFolder, path, sizeof path)) return 0;
    CloseNaviParamsFile(); // the old file is replaced below; no stream may hold it

    VehicleState vehicle = g_VehicleState;
    uint32_t keep = (NAVI_BLOCK_VEHICLE | NAVI_BLOCK_SETTINGS) & ~fromMemory;
    uint32_t kept = ReadSoundBlocks(path, keep, &vehicle, s_SettingsImage);
    if ((kept & NAVI_BLOCK_VEHICLE) == 0) vehicle = g_VehicleState;
    if ((kept & NAVI_BLOCK_SETTINGS) == 0) BuildSettingsImage(s_SettingsImage);

    NaviParamsDirectory directory;
    // The route flag, camera alert switch and screen mode in the directory are the current state,
    // whatever fromMemory says.
    BuildNaviParamsDirectory(&directory);
    // Taken over the exact bytes written below, since a kept block can differ from the one in
    // memory.
    ParamDigest(&vehicle, sizeof vehicle, directory.vehicleDigest);
    ParamDigest(s_SettingsImage, MAIN_SETTINGS_SAVED, directory.settingsDigest);

    ParamFileReplace r;
    if (!BeginFileReplace(&r, path, 0)) return 0;
    int32_t ok =
        WriteNaviParamsHeader(r.stream) &&
        WriteAt(r.stream, NAVI_PARAMS_VEHICLE_OFFSET, &vehicle, sizeof vehicle) &&
        WriteAt(r.stream, NAVI_PARAMS_SETTINGS_OFFSET, s_SettingsImage, MAIN_SETTINGS_SAVED) &&
        WriteNaviParamsDirectory(r.stream, &directory);
    if (!ok) {
        AbortFileReplace(&r);
        return 0;
    }
    if (!CommitFileReplace(&r)) return 0;
    // Updated only once the new file is in place, so a failed save leaves them unchanged. For a
    // kept block they describe the file, not the record in memory.
    std::memcpy(g_VehicleStateDigest, directory.vehicleDigest, 16);
    std::memcpy(g_MainSettingsDigest, directory.settingsDigest, 16);
    return 1;
}

int32_t BuildNaviParamsPath(const char* programFolder, char* out, uint32_t size) {
    if (programFolder == nullptr) programFolder = "";
    int n = std::snprintf(out, size, "%s%s%s%s%s", programFolder, g_PathSep, "NaviParamsFile",
                          g_PathSep, "NaviParams.pxd");
    // snprintf returns the length it needed, without the terminator: for size 260 a result of 259
    // fits, while 260 has been cut and gives 0.
    return n > 0 && uint32_t(n) < size ? 1 : 0;
}

Stream* OpenNaviParamsFile(const char* programFolder) {
    // An open stream is returned whatever folder is passed; close it first to switch folders.
    if (g_NaviParamsStream != nullptr) return g_NaviParamsStream;
    char path[260];
    if (!BuildNaviParamsPath(programFolder, path, sizeof path)) return nullptr;
    g_NaviParamsStream = FileOpen(path, "r+b");
    if (g_NaviParamsStream != nullptr) return g_NaviParamsStream;
    // The file vanished: write it again from what is in memory, never from defaults.
    if (!InitNaviParamsFile(programFolder)) return nullptr;
    g_NaviParamsStream = FileOpen(path, "r+b");
    return g_NaviParamsStream;
}

void CloseNaviParamsFile() {
    if (g_NaviParamsStream == nullptr) return;
    FileClose(g_NaviParamsStream);
    g_NaviParamsStream = nullptr;
}

// The mode empties an existing file before anything is written, so its old content is gone even
// when a write then fails; SaveNaviParamsFile is the way to keep it.
int32_t InitNaviParamsFile(const char* programFolder) {
    return WriteWholeFile(programFolder, "w+bc");
}

int32_t CreateNaviParams() {
    ResetParamsToDefaults(0);
    if (!WriteWholeFile(NavFolder(), "wb")) return -1;
    // A reset rewrites only this file: an intact CurPos.pxd keeps the last position and view.
    if (!ParamFileExists("CurPos.pxd")) SaveParams(SAVE_CUR_POS);
    return 0;
}

void BuildNaviParamsHeader(NaviParamsHeader* out) {
    std::memset(out, 0, sizeof *out);
    std::strcpy(out->dateText, NAVI_PARAMS_DATE_TEXT);
    std::strcpy(out->dateText2, NAVI_PARAMS_DATE_TEXT);
    out->word = NAVI_PARAMS_HEADER_WORD;
    char16_t wide[MESSAGE_TEXT_BYTES];
    char narrow[MESSAGE_TEXT_BYTES];
    std::memcpy(narrow, g_ParamsVersionText, sizeof narrow);
    narrow[sizeof narrow - 1] = 0;
    GbkToUnicode(narrow, wide);
    // Stops at 15 characters, leaving versionText[15] zero from the memset: a text of 20
    // characters is stored as its first 15.
    for (int i = 0; i < 15 && wide[i] != 0; ++i)
        out->versionText[i] = wide[i];
}

// Compares the stored header with one built now. When the first 15 characters of
// g_ParamsVersionText change, files written before no longer match and LoadNaviParams resets the
// records.
int32_t CheckNaviParamsHeader(Stream* stream) {
    if (stream == nullptr) return -1;
    NaviParamsHeader stored;
    NaviParamsHeader expected;
    if (!ReadAt(stream, 0, &stored, sizeof stored)) return -1;
    BuildNaviParamsHeader(&expected);
    if (std::memcmp(stored.dateText, NAVI_PARAMS_DATE_TEXT, 9) != 0) return -1;
    if (std::memcmp(stored.dateText2, NAVI_PARAMS_DATE_TEXT, 9) != 0) return -1;
    if (stored.word != NAVI_PARAMS_HEADER_WORD) return -1;
    for (int i = 0; i < 16; ++i) {
        // The terminator is compared before the loop ends, so a stored text that merely begins
        // with the expected one fails; what follows the terminator is ignored.
        if (stored.versionText[i] != expected.versionText[i]) return -1;
        if (expected.versionText[i] == 0) break;
    }
    return int32_t(NAVI_PARAMS_HEADER_WORD);
}

int32_t WriteNaviParamsHeader(Stream* stream) {
    if (stream == nullptr) return 0;
    NaviParamsHeader header;
    BuildNaviParamsHeader(&header);
    return WriteAt(stream, 0, &header, sizeof header);
}

// The parts adjoin: header 128 + directory 112 = 240, where the vehicle record starts, and 240 +
// 144 = 384, where the settings start. A changed size has to be carried through the offsets.
void BuildNaviParamsDirectory(NaviParamsDirectory* out) {
    std::memset(out, 0, sizeof *out);
    out->length = NAVI_PARAMS_DIRECTORY_SIZE;
    out->headerEnd = NAVI_PARAMS_VEHICLE_OFFSET;
    out->vehicleOffset = NAVI_PARAMS_VEHICLE_OFFSET;
    out->vehicleSize = NAVI_PARAMS_VEHICLE_SIZE;
    out->settingsOffset = NAVI_PARAMS_SETTINGS_OFFSET;
    out->settingsRoom = MAIN_SETTINGS_ROOM;
    out->reservedOffset = NAVI_PARAMS_RESERVED_OFFSET;
    out->reservedSize = NAVI_PARAMS_RESERVED_SIZE;
    out->routeOffset = NAVI_PARAMS_ROUTE_OFFSET;
    NavContext* nav = GetNavContext();
    if (nav != nullptr && nav->route != nullptr) {
        uint16_t flag;
        std::memcpy(&flag, nav->route, 2); // the planned route's first halfword
        out->routeFlag = flag;
    }
    out->userCameraAlertsOn = g_UserCameraAlertsOn;
    // Only the low four bits are kept: a code of 0x13 is stored as 3.
    out->screenModeCode = uint8_t(GetScreenModeCode() & 0xF);
}

int32_t WriteVehicleStateBlock(Stream* stream) {
    if (stream == nullptr) return 0;
    if (!WriteAt(stream, NAVI_PARAMS_VEHICLE_OFFSET, &g_VehicleState, sizeof g_VehicleState))
        return 0;
    ParamDigest(&g_VehicleState, sizeof g_VehicleState, g_VehicleStateDigest);
    return 1;
}

int32_t WriteMainSettingsBlock(Stream* stream) {
    if (stream == nullptr || g_MainSettings == nullptr) return 0;
    BuildSettingsImage(s_SettingsImage);
    if (!WriteAt(stream, NAVI_PARAMS_SETTINGS_OFFSET, s_SettingsImage, MAIN_SETTINGS_SAVED))
        return 0;
    // Covers the image, not g_MainSettings, whose pointer slots can hold values that the file does
    // not.
    ParamDigest(s_SettingsImage, MAIN_SETTINGS_SAVED, g_MainSettingsDigest);
    return 1;
}

int32_t WriteNaviParamsDirectory(Stream* stream, const NaviParamsDirectory* directory) {
    if (stream == nullptr) return 0;
    return WriteAt(stream, NAVI_PARAMS_HEADER_SIZE, directory, sizeof *directory);
}

namespace {

// Why a NaviParams.pxd is not taken; null when it is sound (the records are then read).
const char* NaviParamsDamage(Stream* stream, NaviParamsDirectory* directory,
                             VehicleState* vehicle) {
    // A null stream gives -1 here. The limit is cast to signed so that -1 compares as too short;
    // as an unsigned number it would pass.
    int32_t length = ParamFileLength(stream);
    if (length < int32_t(NAVI_PARAMS_SETTINGS_OFFSET + MAIN_SETTINGS_SAVED))
        return "file cut short";
    if (CheckNaviParamsHeader(stream) != int32_t(NAVI_PARAMS_HEADER_WORD))
        return "header of another version or damaged";
    // The stored sizes must equal the program's own, because the reads below go by sizeof and not
    // by the directory.
    if (!ReadAt(stream, NAVI_PARAMS_HEADER_SIZE, directory, sizeof *directory) ||
        directory->length != NAVI_PARAMS_DIRECTORY_SIZE ||
        directory->vehicleSize != NAVI_PARAMS_VEHICLE_SIZE ||
        directory->settingsRoom != MAIN_SETTINGS_ROOM ||
        directory->reservedSize != NAVI_PARAMS_RESERVED_SIZE)
        return "directory damaged";
    // *vehicle and s_SettingsImage receive file bytes before their digests are checked, so the
    // caller may use them only when null comes back.
    if (!ReadAt(stream, directory->vehicleOffset, vehicle, sizeof *vehicle) ||
        !ParamDigestMatches(vehicle, sizeof *vehicle, directory->vehicleDigest))
        return "vehicle record digest mismatch";
    if (!ReadAt(stream, directory->settingsOffset, s_SettingsImage, MAIN_SETTINGS_SAVED) ||
        !ParamDigestMatches(s_SettingsImage, MAIN_SETTINGS_SAVED, directory->settingsDigest))
        return "settings digest mismatch";
    return nullptr;
}

} // namespace

int32_t LoadNaviParams() {
    Stream* stream = g_NaviParamsStream;
    NaviParamsDirectory directory;
    VehicleState vehicle;
    const char* damage = g_MainSettings == nullptr ? "no settings record"
                                                   : NaviParamsDamage(stream, &directory, &vehicle);
    if (damage != nullptr) {
        // Nothing read is taken over: the records get their defaults and a new file; the
        // damaged one is kept beside it.
        CloseNaviParamsFile();
        // Has to come before CreateNaviParams, which empties the file that is copied to ".bad"
        // here.
        ReportDamagedParamFile("NaviParams.pxd", "%s, settings and vehicle record reset", damage);
        CreateNaviParams();
        CloseNaviParamsFile();
        return -1;
    }
    g_VehicleState = vehicle;
    // A file can never install a pointer: the saved slots stay 0, the live pointers behind
    // the saved part are untouched.
    ClearPointerSlots(s_SettingsImage);
    std::memcpy(g_MainSettings, s_SettingsImage, MAIN_SETTINGS_SAVED);
    CutLoadedCounts(g_MainSettings);
    std::memcpy(g_VehicleStateDigest, directory.vehicleDigest, 16);
    std::memcpy(g_MainSettingsDigest, directory.settingsDigest, 16);
    if (g_EngineParams != nullptr)
        g_EngineParams->routeRequest.criterion = g_MainSettings->SavedRouteCriterion;
    // In mode 0 the current volume wins and replaces the loaded one; in other modes the loaded one
    // is applied.
    if (g_NaviConfig.VolumeMode == 0)
        g_MainSettings->Volume = GetVolume();
    else
        SetVolume(g_MainSettings->Volume);
    g_UserCameraAlertsOn = directory.userCameraAlertsOn;
    SetScreenModeCode(directory.screenModeCode & 0xF);
    CloseNaviParamsFile();
    return 0;
}
