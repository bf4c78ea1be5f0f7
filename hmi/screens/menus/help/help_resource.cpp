/*
 * Maps the help file read-only and turns its page, item, text and picture tables into controls and
 * data for the help pages. LoadHelpResource has to succeed first: it checks the header and tables
 * against the file size before the lookup functions may use them. Pictures and texts are handed
 * out as pointers into the mapping, so they are dead after UnloadHelpResource, which loading and
 * the existence check also call.
 */
#include "hmi/screens/menus/help/help_resource.h"

#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "hmi/controls.h"
#include "platform/debuglog.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "platform/textenc.h"
#include "port/win_file.h"
#include "port/win_memory.h"

namespace {

// The default values mean that nothing is loaded, and unloading restores them by assigning a fresh
// object. The table pointers point into view and are not freed on their own.
struct HelpResource {
    win::HANDLE file = win::INVALID_HANDLE_VALUE;
    win::HANDLE mapping = nullptr;
    const uint8_t* view = nullptr;
    uint32_t size = 0;
    const uint8_t* pages = nullptr;
    const uint8_t* items = nullptr;
    const uint8_t* texts = nullptr;
    const uint8_t* pictures = nullptr;
    uint32_t pageCount = 0, itemCount = 0, textCount = 0, pictureCount = 0;
    uint32_t pictureTableAt = 0;
};
HelpResource s_Help;

void HelpPath(char16_t (&wide)[512]) {
    char narrow[512];
    std::snprintf(narrow, sizeof narrow, "%s\\NaviResFile%s%s.dll", GetProgramDir(), g_PathSep,
                  HELP_FILE_NAME);
    wide[0] = 0;
    GbkToUnicode(narrow, wide);
}

// A table of `count` records of `bytes` each at `offset` lies wholly inside the file.
bool TableFits(uint32_t offset, uint32_t count, uint32_t bytes, uint32_t size) {
    // The offset test comes first so that size - offset cannot wrap, and the product is taken in
    // 64 bits. With size 100, offset 90 and two records of 8 bytes, 16 exceeds the 10 left and the
    // table is refused.
    return offset <= size && uint64_t(count) * bytes <= uint64_t(size - offset);
}

int32_t SystemFailure() {
    // Read before unloading, because closing the handles can replace the last error code.
    const win::DWORD code = win::GetLastError();
    UnloadHelpResource();
    // The tools menu takes 0 for success: a failure without a code is still a failure.
    return code != 0 ? int32_t(code) : HELP_NO_SYSTEM_CODE;
}

// After the size and the "NAVI" mark come four offset and count pairs, for pages, items, texts and
// pictures. Nothing is stored until all four tables fit, and only the page table must not be
// empty.
int32_t CheckHeader() {
    const uint8_t* h = s_Help.view;
    const uint32_t size = s_Help.size;
    if (size < HELP_HEADER_BYTES || GetLe32(h) != size || std::memcmp(h + 4, "NAVI", 4) != 0)
        return HELP_BAD_FILE;
    const uint32_t pageAt = GetLe32(h + 8), pages = GetLe32(h + 12);
    const uint32_t itemAt = GetLe32(h + 16), items = GetLe32(h + 20);
    const uint32_t textAt = GetLe32(h + 24), texts = GetLe32(h + 28);
    const uint32_t pictureAt = GetLe32(h + 32), pictures = GetLe32(h + 36);
    if (pages == 0) return HELP_BAD_FILE;
    if (!TableFits(pageAt, pages, HELP_PAGE_BYTES, size) ||
        !TableFits(itemAt, items, HELP_ITEM_BYTES, size) ||
        !TableFits(textAt, texts, HELP_TEXT_BYTES, size) ||
        !TableFits(pictureAt, pictures, HELP_PICTURE_BYTES, size))
        return HELP_BAD_FILE;
    s_Help.pages = h + pageAt;
    s_Help.items = h + itemAt;
    // An empty text table becomes null, which is what GetHelpText tests.
    s_Help.texts = texts != 0 ? h + textAt : nullptr;
    s_Help.pictures = h + pictureAt;
    s_Help.pageCount = pages;
    s_Help.itemCount = items;
    s_Help.textCount = texts;
    s_Help.pictureCount = pictures;
    s_Help.pictureTableAt = pictureAt;
    return HELP_OK;
}

// Bad indices become -1 here, so users of an item need to test only for that value.
int32_t PictureOrNone(uint32_t index) {
    return index < s_Help.pictureCount ? int32_t(index) : -1;
}

// File state codes: 1 focused, 2 disabled, 3 pressed; others as they are.
uint8_t ControlStateOf(int8_t code) {
    switch (code) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 1;
    default:
        return uint8_t(code);
    }
}

// The first 16 bytes mean the same for each kind; from byte 48 on the layout depends on the kind.
// An unknown kind keeps its rectangle, id and action but gets no pictures and no text.
void FillItem(const uint8_t* r, ControlRecord* control, HelpItem* item) {
    *control = ControlRecord{};
    *item = HelpItem{};
    control->enabled = 1;
    control->left = GetLeI16(r);
    control->top = GetLeI16(r + 2);
    control->right = GetLeI16(r + 4);
    control->bottom = GetLeI16(r + 6);
    item->id = r[8];
    item->kind = r[9];
    item->action = GetLe16(r + 10);
    item->argument = GetLeI32(r + 12);
    item->textIndex = -1;
    for (int32_t& p : item->picture)
        p = -1;
    switch (item->kind) {
    case HELP_PICTURE_BUTTON:
    case HELP_TEXT_BUTTON:
        // Both button kinds keep four picture numbers at bytes 48..63. After that they differ: the
        // state is byte 64 for a picture button and byte 72 for a text button.
        for (int32_t s = 0; s < 4; ++s)
            item->picture[s] = PictureOrNone(GetLe32(r + 48 + 4 * s));
        if (item->kind == HELP_PICTURE_BUTTON) {
            control->state = ControlStateOf(int8_t(r[64]));
            item->linkedId = r[65];
            item->focusMark = r[66] >= 3 ? 0 : r[66];
        } else {
            control->state = ControlStateOf(int8_t(r[72]));
            item->textIndex = GetLeI32(r + 64);
            item->textColour = GetLe32(r + 68);
            item->textSource = r[73];
            item->fontCode = r[74];
            item->alignment = r[75];
        }
        break;
    case HELP_DESCRIPTION:
        control->enabled = 0;
        // This is the control's own code for disabled, the one file code 2 is translated to, not a
        // code from the file.
        control->state = 3;
        item->picture[0] = PictureOrNone(GetLe32(r + 48));
        item->textIndex = GetLeI32(r + 52);
        item->textColour = GetLe32(r + 56);
        item->boxX = GetLe16(r + 60);
        item->boxY = GetLe16(r + 62);
        item->boxWidth = GetLe16(r + 64);
        item->boxHeight = GetLe16(r + 66);
        item->fontCode = r[68];
        break;
    default:
        break;
    }
}

} // namespace

// Each part is tested, so this also cleans up a load that stopped halfway, and a second call
// changes nothing. The view is unmapped before its mapping and file are closed.
void UnloadHelpResource() {
    if (s_Help.view != nullptr) win::UnmapViewOfFile(s_Help.view);
    if (s_Help.mapping != nullptr) win::CloseHandle(s_Help.mapping);
    if (s_Help.file != win::INVALID_HANDLE_VALUE) win::CloseHandle(s_Help.file);
    s_Help = HelpResource{};
}

int32_t HelpResourceLoaded() {
    return s_Help.view != nullptr ? 1 : 0;
}

// Asking this drops a loaded resource, so pages must be loaded again afterwards. A directory of
// that name does not count as the file.
int32_t HelpResourceExists() {
    UnloadHelpResource();
    char16_t path[512];
    HelpPath(path);
    const win::DWORD attributes = win::GetFileAttributesW(path);
    return attributes != win::INVALID_FILE_ATTRIBUTES &&
                   (attributes & win::FILE_ATTRIBUTE_DIRECTORY) == 0
               ? 1
               : 0;
}

int32_t LoadHelpResource() {
    UnloadHelpResource();
    char16_t path[512];
    HelpPath(path);
    // Clears an older error, so that a call failing without a code of its own is not reported with
    // a stale one.
    win::SetLastError(0);
    // Share mode 0 keeps the file from being opened again while it is held, which is one reason
    // the old resource is unloaded first.
    s_Help.file =
        win::CreateFileW(path, win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
    if (s_Help.file == win::INVALID_HANDLE_VALUE) return SystemFailure();
    s_Help.mapping =
        win::CreateFileMappingW(s_Help.file, nullptr, win::PAGE_READONLY, 0, 0, HELP_MAPPING_NAME);
    if (s_Help.mapping == nullptr) return SystemFailure();
    s_Help.view = static_cast<const uint8_t*>(
        win::MapViewOfFile(s_Help.mapping, win::FILE_MAP_READ, 0, 0, 0));
    if (s_Help.view == nullptr) return SystemFailure();
    const win::DWORD size = win::GetFileSize(s_Help.file, nullptr);
    // GetFileSize reports failure with this value.
    if (size == 0xFFFFFFFFu) return SystemFailure();
    s_Help.size = size;
    const int32_t header = CheckHeader();
    if (header != HELP_OK) {
        RunLog("help: %s refused (header or tables)", HELP_FILE_NAME);
        UnloadHelpResource();
    }
    return header;
}

int32_t FindHelpPage(uint16_t id) {
    if (s_Help.view == nullptr) return -1;
    for (uint32_t i = 0; i < s_Help.pageCount; ++i)
        if (GetLe16(s_Help.pages + i * HELP_PAGE_BYTES) == id) return int32_t(i);
    return -1;
}

// Items are appended after those already in the list, and items uses the same index: with two
// controls present, the first help item lands at index 2 of both arrays. The caller therefore sets
// list->count beforehand and provides HELP_ITEM_LIMIT entries in each.
int32_t LoadHelpPage(uint16_t id, ControlList* list, HelpItem* items, HelpBackground* bg) {
    if (s_Help.view == nullptr || list == nullptr || items == nullptr || bg == nullptr ||
        list->first == nullptr)
        return HELP_NOT_LOADED;
    const int32_t page = FindHelpPage(id);
    if (page < 0) return HELP_BAD_FILE;
    const uint8_t* p = s_Help.pages + uint32_t(page) * HELP_PAGE_BYTES;
    const uint32_t count = GetLe16(p + 2), first = GetLe32(p + 4), background = GetLe32(p + 8);
    *bg = HelpBackground{0, 0, -1};
    if (background < s_Help.pictureCount) {
        const uint8_t* pic = s_Help.pictures + background * HELP_PICTURE_BYTES;
        bg->picture = int32_t(background);
        bg->width = GetLe16(pic + 8);
        bg->height = GetLe16(pic + 10);
    }
    // The sum is taken in 64 bits so a large first index cannot wrap, and a page whose range runs
    // past the item table is cut at its end.
    for (uint32_t k = 0; k < count && uint64_t(first) + k < s_Help.itemCount; ++k) {
        if (list->count >= HELP_ITEM_LIMIT) {
            RunLog("help: page %u names %u items, %d shown", unsigned(id), unsigned(count),
                   int(HELP_ITEM_LIMIT));
            break;
        }
        const int32_t at = list->count++;
        FillItem(s_Help.items + (uint64_t(first) + k) * HELP_ITEM_BYTES, &list->first[at],
                 &items[at]);
    }
    return HELP_OK;
}

// A picture's offset counts from the picture table, not from the file start. With the table at
// 1000 and offset 500 the data begins at 1500, so in a file of 2000 bytes at most 500 are
// accepted. On null the outputs are left unwritten.
const uint8_t* GetHelpPicture(uint32_t i, uint16_t* width, uint16_t* height, uint32_t* size) {
    if (s_Help.view == nullptr || i >= s_Help.pictureCount) return nullptr;
    const uint8_t* pic = s_Help.pictures + uint64_t(i) * HELP_PICTURE_BYTES;
    const uint64_t at = uint64_t(s_Help.pictureTableAt) + GetLe32(pic);
    const uint32_t bytes = GetLe32(pic + 4);
    if (at > s_Help.size || bytes > s_Help.size - at) return nullptr;
    if (width != nullptr) *width = GetLe16(pic + 8);
    if (height != nullptr) *height = GetLe16(pic + 10);
    if (size != nullptr) *size = bytes;
    return s_Help.view + at;
}

// Returns raw file bytes in a field of fixed length that need not end in a zero; CopyHelpText
// gives a terminated copy.
const uint8_t* GetHelpText(uint32_t i) {
    if (s_Help.texts == nullptr || i >= s_Help.textCount) return nullptr;
    return s_Help.texts + uint64_t(i) * HELP_TEXT_BYTES;
}

// Returns the length without the final zero, so 0 is an empty text and -1 a missing one; out is
// terminated in both cases. A text filling all HELP_TEXT_UNITS still fits because out has one unit
// more.
int32_t CopyHelpText(uint32_t i, char16_t (&out)[HELP_TEXT_UNITS + 1]) {
    out[0] = 0;
    const uint8_t* text = GetHelpText(i);
    if (text == nullptr) return -1;
    uint32_t n = 0;
    for (; n < HELP_TEXT_UNITS; ++n) {
        const char16_t unit = char16_t(GetLe16(text + 2 * n));
        if (unit == 0) break;
        out[n] = unit;
    }
    out[n] = 0;
    return int32_t(n);
}

// Codes not listed, 0 and 9 among them, get style 3.
int16_t HelpFontStyle(int32_t fontCode) {
    switch (fontCode) {
    case 6:
        return 8;
    case 7:
        return 7;
    case 8:
        return 6;
    case 10:
        return 5;
    case 12:
        return 1;
    case 13:
        return 2;
    default:
        return 3;
    }
}
