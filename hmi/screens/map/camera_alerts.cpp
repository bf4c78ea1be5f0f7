/*
 * Decides whether a camera ahead deserves a warning, builds the voice prompt or tone for it, and
 * draws the warning panel and the camera marks on the map. Cameras arrive as little-endian
 * records, and IsCameraAlertApplicable filters them for both the sound and the panel. CameraAlert
 * remembers the last spoken type and the last alerted position, which later decide between speech
 * and tone and colour the mark. DrawRouteCameraWarning keeps its own record, start distance and
 * smallest distance between calls, so the bar can show progress.
 */
#include "hmi/screens/map/camera_alerts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/guidance_updates.h"
#include "guidance/layer_profile.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/prompt_table.h"
#include "hmi/bitmap_draw.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/skin_map.h"
#include "locate/engine/positioning.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/outage_drive.h"
#include "platform/le_bytes.h"
#include "render/view/view_transform.h"

// DrawRouteCameraWarning fetches its camera through this table, so exchanging the pointer changes
// the source without touching the drawing.
const CameraAlertLinks g_DefaultCameraAlertLinks = {GetRouteCameraAhead};
CameraAlertLinks g_CameraAlertLinks = g_DefaultCameraAlertLinks;

uint8_t g_RouteCamera[OBJECT_RECORD_BYTES];
int32_t g_LastCameraType = -1;
int32_t g_LastCameraPoint[2];
char g_CameraWavePath[512];
// -1.0 means no start taken yet; the exact comparison works because only that literal is stored as
// the mark.
double g_RouteCameraStartDistance = -1.0;
int32_t g_RouteCameraMinDistance;

namespace {

constexpr uint32_t MARK_GREEN = 0x00FF00, MARK_RED = 0x0000FF; // colour words: 0xBBGGRR
constexpr int32_t CAMERA_TYPE_PROMPT_BASE = 249;
// First indexes in SKIN_CAMERA_ICONS: 0 to 2 without a limit, 3 to 66 for four types of 16 limit
// bands each, then the generic icon and one each from type 6 on.
constexpr int32_t ICONS_WITHOUT_LIMIT = 0, ICONS_BY_BAND = 3, ICON_GENERIC = 67, ICONS_6_TO_13 = 68;
constexpr int32_t LIMIT_BANDS = 16;

// The panel's pieces in SKIN_CAMERA_PANEL.
enum PanelPiece : int32_t {
    PANEL_BACKGROUND,
    CELL_BAR_BACKGROUND,
    CELL_START,
    CELL_MIDDLE,
    CELL_END,
    CELL_TIP,
    PERCENT_BACKGROUND,
    PERCENT_START,
    PERCENT_FILL,
    PERCENT_END,
};

// Class by camera type, used by CompareCameraClass; entry 0 is a filler because types start at 1.
constexpr int8_t CAMERA_CLASS[CAMERA_TYPES + 1] = {0, 1, 1, 1, 1, 2, 3, 7, 8, 7, 3, 4, 5, 6};

int32_t CameraAlertsCameraType(const uint8_t* camera) {
    return int32_t(GetLe32(camera));
}
int32_t CameraLimit(const uint8_t* camera) {
    return GetLeI32(camera + 20);
}

SkinPicture CameraAlertsPiece(int32_t element, int32_t index) {
    // Zeroed first, since a picture of 0 is what the drawing code takes as nothing to draw.
    SkinPicture p{};
    GetSkinPicture(element, index, &p);
    return p;
}

void CameraAlertsDrawPiece(const SkinPicture& p, int32_t x, int32_t y) {
    if (p.picture != 0)
        DrawBitmap(x, y, p.w, p.h, p.picture, BITMAP_COLOUR_KEY, GetDisplaySurface(), 1);
}

} // namespace

// Returns 1 for a camera to warn about, 0 for one that does not apply and -1 when a setting
// switches it off. DrawRouteCameraWarning depends on the difference: 0 clears its state, -1 leaves
// it as it is.
int32_t IsCameraAlertApplicable(const uint8_t* camera) {
    if (camera == nullptr) return 0;
    const int32_t t = CameraAlertsCameraType(camera), v = CameraLimit(camera);
    if (g_CameraAlertsEnabled == 0) return -1;
    if (g_AllCameraTypesEnabled == 0 && (t == 1 || t == 8 || t == 9 || t >= 11) && t <= 13)
        return -1;
    if (t < 1 || t > CAMERA_TYPES || g_GpsOutageDriveActive != 0 || g_TrackBrowseActive != 0)
        return 0;
    if ((g_VehicleState.flags & (3u << 25)) != 0) {
        uint16_t na = 0, nb = 0;
        // Both stay -1 when the lookup fails, so the tests on a and b then reject nothing and only
        // the general limit test below still works.
        int32_t a = -1, b = -1;
        if (GetLinkAttributeNibbles(g_VehicleState.cell, int16_t(g_VehicleState.link), &na, &nb) ==
            0) {
            a = na;
            b = nb;
        }
        // Expressways and elevated roads pass over red-light cameras and the low limits of
        // the roads beneath.
        if ((a == 0 || b == 3) && t == 1) return 0;
        if (a == 0 && v >= 1 && v <= 50) return 0;
        if ((b == 0 || a == 5) && t == 1 && v > 90) return 0;
        if (v >= 1 && v <= 30) return 0;
    }
    // Types 1 to 4 need a limit of at least 10; the other types pass without one.
    if (t <= 4 && v < 10) return 0;
    return 1;
}

// Picks the prompt for the limit's band of ten, rounding down: 65 gives 208 + 2 = 210. The bands
// from 90 and from 130 have separate ids outside the runs, and limits below 10 or from 170 have no
// prompt.
int32_t CameraSpeedPromptId(int32_t v) {
    if (v < 10) return -1;
    if (v < 40) return 247 + (v - 10) / 10;
    if (v < 90) return 208 + (v - 40) / 10;
    if (v < 100) return 263;
    if (v < 130) return 213 + (v - 100) / 10;
    if (v < 140) return 264;
    if (v < 170) return 216 + (v - 140) / 10;
    return -1;
}

// Returns the number of items written: the camera type, then the limit if it has a prompt and
// there is room.
int32_t BuildCameraPrompt(const uint8_t* camera, PromptItem* out, int16_t max) {
    if (camera == nullptr || out == nullptr || max < 1) return 0;
    const uint32_t kind = IsTtsVoiceActive() != 0 ? 1 : 0;
    out[0] = {kind, GetPromptItem(CAMERA_TYPE_PROMPT_BASE + CameraAlertsCameraType(camera))};
    if (max < 2) return 1;
    const int32_t id = CameraSpeedPromptId(CameraLimit(camera));
    if (id < 0) return 1;
    out[1] = {kind, GetPromptItem(id)};
    return 2;
}

// Positive when a has the higher class, negative when b has. An invalid type gives 0, the same as
// equal classes.
int32_t CompareCameraClass(int32_t a, int32_t b) {
    if (a < 1 || a > CAMERA_TYPES || b < 1 || b > CAMERA_TYPES) return 0;
    return CAMERA_CLASS[a] - CAMERA_CLASS[b];
}

// Mode 0 always builds the spoken prompt, mode 1 only forgets the last type, and mode 2 speaks
// only if the camera's class is higher than that of the last spoken one. All modes need an
// applicable camera, so mode 1 resets nothing without one.
int32_t CameraAlert(const uint8_t* camera, int32_t mode, PromptItem* out, int32_t max) {
    if (camera == nullptr || mode < 0 || mode > 2 || IsCameraAlertApplicable(camera) < 1) return 0;
    if (mode == 1) {
        g_LastCameraType = -1;
        return 0;
    }
    const int32_t t = CameraAlertsCameraType(camera);
    // After type 5 (class 2), type 7 (class 7) compares as -5 and is spoken; after type 8, type 1
    // gets the tone. A forgotten type compares as 0 and so gives the tone as well. The tone leaves
    // g_LastCameraType unchanged.
    if (mode == 2 && CompareCameraClass(g_LastCameraType, t) >= 0) {
        if (out == nullptr || max < 1) return 0;
        // The tone file lies in the voice folder beside the program, where the player looks.
        std::memset(g_CameraWavePath, 0, sizeof g_CameraWavePath);
        CameraTonePath(g_CameraWavePath, sizeof g_CameraWavePath);
        // The item carries only a pointer, so the path sits in a global buffer that outlives the
        // call; the next tone overwrites it.
        out[0] = {PROMPT_ITEM_WAVE, reinterpret_cast<intptr_t>(g_CameraWavePath)};
        g_LastCameraPoint[0] = GetLeI32(camera + 4);
        g_LastCameraPoint[1] = GetLeI32(camera + 8);
        return 1;
    }
    g_LastCameraType = t;
    const int32_t n = BuildCameraPrompt(camera, out, int16_t(std::clamp(max, 0, 0x7FFF)));
    g_LastCameraPoint[0] = GetLeI32(camera + 4);
    g_LastCameraPoint[1] = GetLeI32(camera + 8);
    return n;
}

int32_t CameraIconIndex(int32_t t, int32_t v) {
    if (t >= 1 && t <= 4) {
        if (v < 10) {
            if (t == 2) return ICON_GENERIC;
            return ICONS_WITHOUT_LIMIT + (t == 1 ? 0 : t - 2);
        }
        if (v >= 170) return -1;
        // Type 3 with limit 60 gives 3 + 2 * 16 + 5 = 40.
        return ICONS_BY_BAND + (t - 1) * LIMIT_BANDS + (v - 10) / 10;
    }
    if (t == 5) return ICON_GENERIC;
    if (t >= 6 && t <= CAMERA_TYPES) return ICONS_6_TO_13 + t - 6;
    return -1;
}

uint32_t CameraIconForSpeed(int32_t type, int32_t limit) {
    const int32_t index = CameraIconIndex(type, limit);
    return index < 0 ? 0 : CameraAlertsPiece(SKIN_CAMERA_ICONS, index).picture;
}

void ClearRouteCameraState() {
    std::memset(g_RouteCamera, 0, sizeof g_RouteCamera);
    g_RouteCameraStartDistance = -1.0;
}

int32_t CameraBarFilled(double start, double current, int32_t n) {
    // With start 400, current 100 and 50 cells, 0.75 * 50 gives 37 after truncation. Without two
    // positive distances the bar is full.
    if (start > 0 && current > 0) return int32_t((1 - current / start) * n);
    return n;
}

// Chooses the picture for one cell. With n = 50 and 37 filled, cell 0 is the start, 1 to 35 are
// middles and 36 is the tip. At 48 or 49 filled the last cell stays blank, and at 50 it becomes
// the end piece.
int32_t CameraBarCellPiece(int32_t i, int32_t filled, int32_t n) {
    if (i < 0 || i >= std::min(filled, n)) return BAR_NONE;
    if (i == 0) return BAR_START;
    if (i == filled - 1) {
        if (filled == n) return BAR_END;
        if (filled <= n - 3) return BAR_TIP;
        return BAR_NONE;
    }
    return BAR_MIDDLE;
}

void DrawCameraWarningPanel(int32_t iconIndex, double start, double current, bool userCamera) {
    const SkinPicture panel = CameraAlertsPiece(SKIN_CAMERA_PANEL, PANEL_BACKGROUND);
    CameraAlertsDrawPiece(panel, panel.x, panel.y);
    const SkinPicture icon = CameraAlertsPiece(SKIN_CAMERA_ICONS, iconIndex);
    CameraAlertsDrawPiece(icon, icon.x, icon.y);
    const int32_t lift = userCamera ? 4 : 0;
    if (g_NaviConfig.LayoutVariant == 1) {
        // A start at or below 0 shows the bar full, as the cell bar does.
        const int32_t percent = start > 0 ? int32_t((start - current) / start * 100) : 100;
        const SkinPicture bg = CameraAlertsPiece(SKIN_CAMERA_PANEL, PERCENT_BACKGROUND);
        const SkinPicture s = CameraAlertsPiece(SKIN_CAMERA_PANEL, PERCENT_START);
        const SkinPicture f = CameraAlertsPiece(SKIN_CAMERA_PANEL, PERCENT_FILL);
        const SkinPicture e = CameraAlertsPiece(SKIN_CAMERA_PANEL, PERCENT_END);
        DrawPercentBar(percent, bg.x, bg.y - lift, bg.picture, bg.w, bg.h, s.picture, s.w,
                       f.picture, f.w, e.picture, e.w);
        return;
    }
    const SkinPicture bar = CameraAlertsPiece(SKIN_CAMERA_PANEL, CELL_BAR_BACKGROUND);
    CameraAlertsDrawPiece(bar, bar.x, bar.y - lift);
    // Two end cells take 6 pixels each and the middle ones 2 each, so a bar 112 wide has 50 + 2 =
    // 52 cells.
    const int32_t n = (bar.w - 12) / 2 + 2;
    const int32_t filled = CameraBarFilled(start, current, n);
    for (int32_t i = 0; i < std::min(filled, n); ++i) {
        const int32_t piece = CameraBarCellPiece(i, filled, n);
        if (piece == BAR_NONE) continue;
        const SkinPicture cell =
            CameraAlertsPiece(SKIN_CAMERA_PANEL, piece == BAR_START ? CELL_START
                                                 : piece == BAR_END ? CELL_END
                                                 : piece == BAR_TIP ? CELL_TIP
                                                                    : CELL_MIDDLE);
        const int32_t x = piece == BAR_START ? bar.x
                          : piece == BAR_END ? bar.x + bar.w - cell.w
                                             : bar.x + 2 * i + 6;
        const int32_t y = userCamera ? bar.y - lift : bar.y - (cell.h - bar.h) / 2;
        CameraAlertsDrawPiece(cell, x, y);
    }
}

int16_t DrawRouteCameraWarning(int32_t) {
    if (IsCarMapScreen() == 0) return 0;
    const bool ahead = g_CameraAlertLinks.GetRouteCameraAhead(GetNavContext(), g_RouteCamera) == 0;
    const int32_t applicable = IsCameraAlertApplicable(g_RouteCamera);
    if (applicable < 0) return 0;
    // Clearing zeroes the record, so the type test further down then stops the drawing.
    if (applicable == 0) ClearRouteCameraState();
    if (!ahead) {
        g_RouteCameraStartDistance = -1.0;
        g_RouteCameraMinDistance = 0;
        return 0;
    }
    const int32_t t = CameraAlertsCameraType(g_RouteCamera);
    if (t < 1 || t > 99) return 0;
    const uint32_t progress = GetLe32(g_RouteCamera + CAMERA_PROGRESS_WORD);
    // Two signed 16-bit distances share the word: 0x01F4012C gives d = 300 and r = 500. The first
    // r seen becomes the bar's start.
    const int32_t d = int16_t(progress & 0xFFFF), r = int16_t(progress >> 16);
    if (g_RouteCameraStartDistance == -1.0) g_RouteCameraStartDistance = r;
    // The bar never runs backwards while the same camera stays ahead.
    if (g_RouteCameraMinDistance == 0 || g_RouteCameraMinDistance >= d)
        g_RouteCameraMinDistance = d;
    const int32_t m = g_RouteCameraMinDistance;
    if (m > r) return 0;
    const int32_t icon = CameraIconIndex(t, CameraLimit(g_RouteCamera));
    if (icon < 0 || CameraAlertsPiece(SKIN_CAMERA_ICONS, icon).picture == 0) return 1;
    DrawCameraWarningPanel(icon, g_RouteCameraStartDistance, m, false);
    return 1;
}

void DrawCameraPointHook(const ViewTransform* view, int32_t x, int32_t y, int32_t value, int32_t,
                         int16_t surface) {
    if (g_NaviConfig.CameraAlertMode != 1 || view == nullptr) return;
    int16_t lx = -1, ly = -1;
    // A point of 0, 0 means no alert has been given yet.
    if (g_LastCameraPoint[0] != 0 || g_LastCameraPoint[1] != 0)
        TransformWorldToScreen16(view, g_LastCameraPoint[0], g_LastCameraPoint[1], &lx, &ly);
    const SkinPicture mark = CameraAlertsPiece(SKIN_CAMERA_MARK, 0);
    if (mark.picture != 0)
        DrawBitmap(x - 8, y - 8, mark.w, mark.h, mark.picture, BITMAP_COLOUR_KEY, surface, 1);
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "%d", int(value));
    // Zero-filled, so the copied digits stay terminated; 16 characters hold every 32-bit number
    // with its sign.
    char16_t text[16] = {};
    for (int32_t i = 0; narrow[i] != 0; ++i)
        text[i] = char16_t(narrow[i]);
    // The mark turns green when it falls on the same pixel as the last alerted camera, so view
    // must be the transform that produced x and y.
    const bool alerted = x == lx && y == ly;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, x - 8, y - 8, x + 12, y + 12, text,
                  alerted ? MARK_GREEN : MARK_RED, kNoColor, 1, surface);
}

// Deliberately empty: a point passed to this hook draws nothing.
void SkipRoadPointHook(const ViewTransform*, int32_t, int32_t, int32_t) {}
