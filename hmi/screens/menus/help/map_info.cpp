#include "hmi/screens/menus/help/map_info.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_frame.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "platform/cusdll.h"
#include "platform/fileio.h"
#include "platform/format.h"
#include "platform/le_bytes.h"
#include "platform/md5.h"
#include "platform/osadapt.h"
#include "platform/scratch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

MapInfoBlock s_Block;
uint8_t s_Loaded = 0;

constexpr int32_t kTitleFontSize = 3;
constexpr int32_t kLineFontSize = 2;
// The customer library's version texts: 128 bytes each.
constexpr int32_t kOemVersionUnits = 64;

struct MapInfoScreenState {
    int32_t from = -1;
    int32_t page = 0;
    uint8_t keptBelow = 0; // the opener's image is kept on the map surface
};
MapInfoScreenState s_MapInfoScreen;

struct Box {
    int32_t left, top, right, bottom;
};

// Box `index` of the page's places (0 the title, 1..3 the lines), with a line's shift: 5 pixels
// wider to the left and 5 x line lower; the third also 15 wider to the right.
Box PlaceBox(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_MAP_INFO_PLACES, index, &p);
    Box b{p.x, p.y, p.x + p.w - 1, p.y + p.h - 1};
    if (index >= 1) {
        b.left -= 5;
        b.top += 5 * index;
        b.bottom += 5 * index;
    }
    if (index == 3) b.right += 15;
    return b;
}

// A box with room for more lines (the narrow portrait page) takes the rest of a text too wide
// for it on the next line instead of cutting it; the lines stand centred in the box together.
void MapInfoDrawLine(int32_t index, const char16_t* text) {
    const Box b = PlaceBox(index);
    const int32_t room =
        std::max<int32_t>(TextLinesThatFit(b.bottom - b.top + 1, kLineFontSize), 1);
    const int16_t units = TextCharsThatFit(b.right - b.left, kLineFontSize);
    int32_t lines = 1;
    char16_t scratch[kTextLineChars];
    for (const char16_t* rest = text; units > 0 && lines < room;) {
        rest = CopyTextThatFits(rest, scratch, std::min<int16_t>(units, kTextLineChars - 1));
        if (rest == nullptr || rest[0] == 0) break;
        ++lines;
    }
    const int32_t pitch = lines > 1 ? (b.bottom - b.top + 1) / room : b.bottom - b.top + 1;
    int32_t top = b.top + (b.bottom - b.top + 1 - pitch * lines) / 2;
    for (int32_t i = 0; i < lines && text != nullptr && text[0] != 0; ++i, top += pitch)
        text = DrawTextInBox(kAlignCentreY, b.left, top, b.right, top + pitch - 1, text,
                             g_UiColors[UI_COLOR_MESSAGE_TEXT], 0xFFFFFFFFu, kLineFontSize,
                             GetDisplaySurface());
}

int32_t Fail(Stream* file) {
    FileClose(file);
    return MAP_INFO_DAMAGED;
}

} // namespace

int32_t LoadMapInfoFrom(const char* path) {
    std::memset(&s_Block, 0, sizeof s_Block);
    s_Loaded = 0;
    Stream* file = path != nullptr ? FileOpen(path, "rb") : nullptr;
    if (file == nullptr) return MAP_INFO_NO_FILE;
    uint8_t header[MAP_INFO_HEADER_BYTES];
    if (ReadBytesAt(file, 0, header, sizeof header) != sizeof header) return Fail(file);
    if (GetLe32(header + 44) != MAP_INFO_MAGIC) return Fail(file);
    const uint8_t* digest = header + 48;
    const uint32_t unpacked = GetLe32(header + 64);
    const uint32_t packed = GetLe32(header + 68);
    if (g_ScratchBuffer == nullptr || g_ScratchHalfB == nullptr) return Fail(file);
    if (unpacked >= MAP_INFO_SIZE_LIMIT || packed >= MAP_INFO_SIZE_LIMIT) return Fail(file);
    // The halves may be smaller than the limit on a unit with less memory.
    if (packed > g_ScratchHalfSize) return Fail(file);
    // A file shorter than its packed size is damaged, not a shorter stream.
    if (ReadBytesAt(file, MAP_INFO_HEADER_BYTES, g_ScratchBuffer, packed) != packed)
        return Fail(file);
    if (Md5Matches(g_ScratchBuffer, int32_t(packed), digest) != 1) return Fail(file);
    uint32_t produced =
        g_ScratchHalfSize < MAP_INFO_SIZE_LIMIT ? g_ScratchHalfSize : MAP_INFO_SIZE_LIMIT;
    if (LockedUncompress(g_ScratchHalfB, &produced, g_ScratchBuffer, packed) != 0)
        return Fail(file);
    // Only what was inflated counts: a short block leaves its last fields empty.
    for (int32_t f = 0; f < MAP_INFO_FIELDS; ++f)
        for (int32_t u = 0; u < MAP_INFO_FIELD_UNITS; ++u) {
            const uint32_t at = uint32_t(f * MAP_INFO_FIELD_UNITS + u) * 2;
            if (at + 2 > produced) break;
            s_Block.field[f][u] = char16_t(GetLe16(g_ScratchHalfB + at));
        }
    s_Loaded = 1;
    FileClose(file);
    return MAP_INFO_LOADED;
}

int32_t LoadMapInfoFile() {
    char path[300];
    const int n = std::snprintf(path, sizeof path, "%s\\PXDMAPINF.PXD", GetProgramDir());
    if (n <= 0 || size_t(n) >= sizeof path) {
        std::memset(&s_Block, 0, sizeof s_Block);
        s_Loaded = 0;
        return MAP_INFO_NO_FILE;
    }
    return LoadMapInfoFrom(path);
}

const char16_t* GetMapInfoText(int32_t kind) {
    if (kind < 4 || kind > 7) return nullptr;
    return s_Block.field[kind - 3];
}

int32_t IsMapInfoLoaded() {
    return s_Loaded;
}

void DrawMapInfoTexts() {
    const Box t = PlaceBox(0);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, t.left, t.top, t.right, t.bottom, u"地图信息",
                  g_UiColors[UI_COLOR_MESSAGE_TEXT], 0xFFFFFFFFu, kTitleFontSize,
                  GetDisplaySurface());
    static const char16_t* const kLabels[3] = {u"审图号：", u"ISBN  ：", u"出版社："};
    for (int32_t line = 1; line <= 3; ++line) {
        char16_t text[MAP_INFO_FIELD_UNITS + 16] = {};
        FormatWideFromWide(text, u"%s%s", kLabels[line - 1], s_Block.field[line]);
        MapInfoDrawLine(line, text);
    }
}

void DrawOemVersionTexts() {
    int32_t (*dll)(char16_t*, int32_t) = g_CusDll.CusDLL_GetDLLVersion;
    int32_t (*rom)(char16_t*, int32_t) = g_CusDll.CusDLL_GetSysRomVersion;
    if (dll == nullptr || rom == nullptr) return;
    char16_t text[kOemVersionUnits] = {};
    // The library may fill its buffer without a terminator: the text ends inside it.
    if (dll(text, kOemVersionUnits) == 1) {
        text[kOemVersionUnits - 1] = 0;
        MapInfoDrawLine(2, text);
    }
    std::memset(text, 0, sizeof text);
    if (rom(text, kOemVersionUnits) == 1) {
        text[kOemVersionUnits - 1] = 0;
        MapInfoDrawLine(3, text);
    }
}

int32_t MapInfoScreenPage() {
    return s_MapInfoScreen.page;
}

int32_t MapInfoScreenFrom() {
    return s_MapInfoScreen.from;
}

void CreateMapInfoScreen() {
    // Opened by a code typed on the name search: its handwriting window must not stay on top.
    HideInputPanel(0);
    ClearControlArray();
    ResetPopupLayers(MAP_INFO_SCREEN);
}

void EnterMapInfoScreen(int32_t) {
    CreateMapInfoScreen();
}

void OpenMapInfoScreen(int32_t from, int32_t page) {
    s_MapInfoScreen.from = from;
    s_MapInfoScreen.page = page;
    CreateMapInfoScreen();
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    s_MapInfoScreen.keptBelow = from == NAME_SEARCH_SCREEN ? 1 : 0;
    if (s_MapInfoScreen.keptBelow != 0) KeepScreenUnderPopup();
    DimScreenRect(0, 0, g_ScreenWidth, g_ScreenHeight);
}

void DrawMapInfoScreen() {
    const int16_t surface = GetDisplaySurface();
    // A redraw starts again from the opener's image, dimmed once.
    if (s_MapInfoScreen.keptBelow != 0) {
        RestoreScreenUnderPopup();
        DimScreenRect(0, 0, g_ScreenWidth, g_ScreenHeight);
    }
    DrawSkinPicture(SKIN_MAP_INFO, 0, surface);
    if (s_MapInfoScreen.page == MAP_INFO_PAGE)
        DrawMapInfoTexts();
    else if (s_MapInfoScreen.page == MAP_VERSION_PAGE)
        DrawOemVersionTexts();
}

void PaintMapInfoScreen() {
    DrawMapInfoScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t OnMapInfoInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr || (e->type != 0 && e->type != 2)) return MAP_INFO_SCREEN;
    return SwitchScreen(MAP_INFO_SCREEN, s_MapInfoScreen.from);
}
