/*
 * Keeps the address book in a file of its own and runs the operations on it. The records live in
 * the settings' array that AddressEntries gives; a change is made there first and AddrBookSave
 * then writes the whole book. A new point goes from AddrBookSavePoint to AddrBookAddEntry, which
 * appends it or parks it in s_Pending until a Yes runs AddrBookReplaceEntry. Slots 0 and 1 are
 * fixed, and the entry count decides which slot is filled next. AddrBookOpen takes the program
 * folder once; later calls with null reuse it.
 */
#include "hmi/screens/menus/places/address_book_file.h"

#include <algorithm>
#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/vehiclestate.h"
#include "hmi/address_points.h"
#include "hmi/message_box.h"
#include "hmi/place_descriptions.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/point_map_items.h"
#include "params/addrparams.h"
#include "params/paramfile.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "platform/strutil.h"
#include "platform/utf16text.h"

// Null while the file is closed; a load or save then reopens it through AddrBookOpen.
std::FILE* g_AddrBookFile = nullptr;

namespace {

// The largest difference on each axis, in the units of x and y, at which two places count as the
// same.
constexpr int32_t kNearUnits = 1000;
constexpr uint16_t kNoGroup = 0xFFFF;
constexpr uint32_t kNoKind = 0xFFFFFFFFu;
constexpr int32_t kAddressBookFileNameUnits = 20;
constexpr int32_t kReplacedNameBytes = 38; // the first 19 characters

char s_ProgramDir[128] = {};
// The entry that waits for the overwrite answer. It is a copy because the caller's entry, a local
// in AddrBookSavePoint, is gone by the time the answer comes.
AddressBookEntry s_Pending{};

void SetCount(int32_t n) {
    if (g_MainSettings != nullptr) g_MainSettings->AddrEntryCount = int16_t(n);
}

// A path that snprintf had to cut counts as a failure, so no file is opened under a shortened
// name.
bool Path(char* out, size_t size) {
    const int n = std::snprintf(out, size, "%s%s%s", s_ProgramDir, g_PathSep, ADDR_BOOK_FILE);
    return n > 0 && size_t(n) < size;
}

// Clearing all 20 units and then copying at most 19 leaves a terminating zero and no remains of a
// longer label.
void Label(AddressBookEntry& e, const char16_t* label) {
    char16_t* at = reinterpret_cast<char16_t*>(reinterpret_cast<uint8_t*>(&e) + ADDR_BOOK_LABEL_AT);
    std::memset(at, 0, kAddressBookFileNameUnits * sizeof(char16_t));
    CopyWideN(at, label, kAddressBookFileNameUnits - 1);
}

// Position and name are left alone, so SaveAsFixed can call this after the point is already in its
// slot.
void MarkFixed(AddressBookEntry& e, const char16_t* label) {
    Label(e, label);
    e.groupId = kNoGroup;
    e.kind = kNoKind;
}

// There is one shared request, so preparing a second box replaces the first. `argument` is the
// slot to overwrite when `yes` is set; a plain notice passes a null handler and 0.
void FillRequest(const AddrBookRequest& request, int16_t icon, MessageBoxYes yes, int16_t argument,
                 const char16_t* text) {
    MessageBoxRequest& r = g_MessageBoxRequest;
    r.owner = request.owner;
    r.after = request.after;
    r.yes = yes;
    r.no = nullptr;
    r.argument = argument;
    r.icon = icon;
    SetMessageBoxTitle(nullptr);
    std::memset(r.text, 0, sizeof r.text);
    CopyWideN(r.text, text, MESSAGE_TEXT_LIMIT);
}

bool WriteAll(Stream* f) {
    uint8_t head[ADDR_BOOK_RECORDS_AT] = {};
    std::memcpy(head, ADDR_BOOK_TITLE, std::strlen(ADDR_BOOK_TITLE));
    PutLe32(head + 36, 0xFFFFFFFFu);
    // The size the file would have with every slot used, not its present size: a capacity of 100
    // gives 100 * 216 + 52 = 21652, even when only n records follow.
    PutLe32(head + 40, uint32_t(AddressEntryCapacity()) * ADDR_ENTRY_SIZE + ADDR_BOOK_RECORDS_AT);
    PutLe32(head + 44, ADDR_BOOK_VERSION);
    const int32_t n = AddressEntryCount();
    PutLe32(head + 48, uint32_t(int32_t(int16_t(n))));
    if (FileSeek(f, 0, SEEK_SET) != 0) return false;
    if (ChunkedWrite(head, 1, sizeof head, f) != sizeof head) return false;
    const AddressBookEntry* e = AddressEntries();
    if (n > 0 && e != nullptr && ChunkedWrite(e, ADDR_ENTRY_SIZE, uint32_t(n), f) != uint32_t(n))
        return false;
    return true;
}

// The zeroed record gives a new entry group 0 and kind 0. The name comes from the point map item,
// and only when that is empty from a description of the position; it is cut to 19 characters.
void Build(int32_t x, int32_t y, AddressBookEntry* out) {
    std::memset(out, 0, sizeof *out);
    out->x = x;
    out->y = y;
    char16_t name[32] = {};
    FillPointMapItem(name);
    if (name[0] == 0) DescribePosition(x, y, name);
    CopyWideN(out->name, name, kAddressBookFileNameUnits - 1);
}

// Lowers the count to the slot number for the duration of the save. AddrBookSavePoint then sees
// room even in a full book, and AddrBookAddEntry looks at this slot alone and picks the texts for
// home or office. The count must be restored before the final AddrBookSave, or the user entries
// would be missing from the file.
int32_t SaveAsFixed(const AddrBookRequest& request, int32_t slot, const char16_t* label) {
    const int32_t real = AddressEntryCount();
    SetCount(slot);
    const int32_t next = AddrBookSavePoint(request);
    // The point went to the slot (or waits for the overwrite answer); the book keeps its count.
    SetCount(std::max(real, AddressEntryCount()));
    if (AddressBookEntry* e = AddrBookEntryAt(slot)) MarkFixed(*e, label);
    AddrBookSave();
    return next;
}

} // namespace

// The smallest of the stored count, the whole records in the file and the capacity. A stored 10 in
// a file of 800 bytes gives (800 - 52) / 216 = 3; a stored 0xFFFF reads as -1 and gives 0.
int32_t AddrBookUsableCount(uint32_t stored, uint32_t fileSize, int32_t capacity) {
    const int32_t count = int16_t(uint16_t(stored & 0xFFFFu));
    if (count <= 0) return 0;
    const uint32_t whole =
        fileSize > ADDR_BOOK_RECORDS_AT ? (fileSize - ADDR_BOOK_RECORDS_AT) / ADDR_ENTRY_SIZE : 0;
    return int32_t(std::min<uint32_t>({uint32_t(count), whole, uint32_t(std::max(capacity, 0))}));
}

// The trial open with "rb" tells whether the file exists, because "w+" would empty an existing
// one. For a new file the defaults are set in memory only; the file stays empty until a save.
std::FILE* AddrBookOpen(const char* programDir) {
    AddrBookClose();
    if (programDir != nullptr) CopyNarrowN(s_ProgramDir, programDir, sizeof s_ProgramDir);
    char path[260];
    if (!Path(path, sizeof path)) return nullptr;
    std::FILE* f = FileOpen(path, "rb");
    if (f == nullptr) {
        g_AddrBookFile = FileOpen(path, "w+bc");
        AddrBookResetDefaults();
        return g_AddrBookFile;
    }
    FileClose(f);
    g_AddrBookFile = FileOpen(path, "r+bc");
    return g_AddrBookFile;
}

void AddrBookClose() {
    if (g_AddrBookFile != nullptr) FileClose(g_AddrBookFile);
    g_AddrBookFile = nullptr;
}

void AddrBookShutdown() {
    AddrBookClose();
}

// Writes the first 48 bytes only, so the count word at 48 and the records stay as they are. It
// needs an open file and does not open one itself.
int32_t AddrBookWriteHeader() {
    if (g_AddrBookFile == nullptr) return 0;
    uint8_t head[ADDR_BOOK_HEADER_SIZE] = {};
    std::memcpy(head, ADDR_BOOK_TITLE, std::strlen(ADDR_BOOK_TITLE));
    PutLe32(head + 36, 0xFFFFFFFFu);
    PutLe32(head + 40, uint32_t(AddressEntryCapacity()) * ADDR_ENTRY_SIZE + ADDR_BOOK_RECORDS_AT);
    PutLe32(head + 44, ADDR_BOOK_VERSION);
    FileSeek(g_AddrBookFile, 0, SEEK_SET);
    return ChunkedWrite(head, 1, sizeof head, g_AddrBookFile) == sizeof head ? 1 : 0;
}

int32_t AddrBookCheckHeader() {
    if (g_AddrBookFile == nullptr) return 0;
    uint8_t head[ADDR_BOOK_HEADER_SIZE] = {};
    if (FileSeek(g_AddrBookFile, 0, SEEK_SET) != 0 ||
        ThrottledRead(head, 1, sizeof head, g_AddrBookFile) != sizeof head)
        return 0;
    return GetLe32(head + 44) == ADDR_BOOK_VERSION ? 1 : 0;
}

// Written as every parameter file is: a whole new copy renamed over the book, so a cut at any
// moment leaves the old book or the new one, never a new count over old records.
int32_t AddrBookSave() {
    if (g_AddrBookFile == nullptr && AddrBookOpen(nullptr) == nullptr) return 0;
    // The handle must be closed before the replacement, as it belongs to the old file. After a
    // save g_AddrBookFile is therefore null.
    AddrBookClose();
    char path[260];
    ParamFileReplace r;
    if (!Path(path, sizeof path) || !BeginFileReplace(&r, path, 0)) return 0;
    if (!WriteAll(r.stream)) {
        AbortFileReplace(&r);
        return 0;
    }
    return CommitFileReplace(&r);
}

int32_t AddrBookLoad() {
    if (g_AddrBookFile == nullptr && AddrBookOpen(nullptr) == nullptr) return 0;
    AddressBookEntry* e = AddressEntries();
    if (AddrBookCheckHeader() == 0 || e == nullptr) return 0;
    std::FILE* f = g_AddrBookFile;
    FileSeek(f, 0, SEEK_END);
    const int32_t size = FileTell(f);
    uint8_t word[4] = {};
    // A negative size from a failed tell is caught here too. Reading the count word leaves the
    // position at 52, where the records begin, so they need no seek of their own.
    if (size < int32_t(ADDR_BOOK_RECORDS_AT) || FileSeek(f, 48, SEEK_SET) != 0 ||
        ThrottledRead(word, 1, 4, f) != 4) {
        AddrBookClose();
        return 0;
    }
    const uint32_t stored = GetLe32(word);
    const int32_t n = AddrBookUsableCount(stored, uint32_t(size), AddressEntryCapacity());
    if (n != int16_t(uint16_t(stored & 0xFFFFu)))
        RunLog("address book file: count %d cut to %d", int(int16_t(uint16_t(stored & 0xFFFFu))),
               int(n));
    const uint32_t read = n > 0 ? ThrottledRead(e, ADDR_ENTRY_SIZE, uint32_t(n), f) : 0;
    // The count is what was really read, so a short read never makes unread slots part of the
    // book.
    SetCount(int32_t(read));
    AddrBookClose();
    return 1;
}

// A newly created file is empty and fails the header check, so the save that follows writes the
// defaults into it.
int32_t AddrBookLoadOrCreate() {
    if (AddrBookLoad() != 0) return 1;
    return AddrBookSave();
}

void AddrBookSaveIfNeeded() {
    if (AddressEntryCount() <= 1) return;
    AddrBookSave();
    AddrBookClose();
}

// The pointer goes into the live array: after AddrBookDeleteEntry the same address can hold the
// next entry.
AddressBookEntry* AddrBookEntryAt(int32_t i) {
    AddressBookEntry* e = AddressEntries();
    if (e == nullptr || i < 0 || i >= AddressEntryCount()) return nullptr;
    return &e[i];
}

// Home and office cannot be deleted. With 5 entries, deleting 3 moves one record down, clears slot
// 4 and leaves a count of 4.
void AddrBookDeleteEntry(int32_t i) {
    AddressBookEntry* e = AddressEntries();
    const int32_t n = AddressEntryCount();
    if (e == nullptr || i < 2 || i >= n) return;
    std::memmove(&e[i], &e[i + 1], size_t(n - i - 1) * sizeof(AddressBookEntry));
    std::memset(&e[n - 1], 0, sizeof(AddressBookEntry));
    SetCount(n - 1);
    AddrBookSave();
}

void AddrBookClearUserEntries() {
    AddressBookEntry* e = AddressEntries();
    if (e == nullptr) return;
    SetCount(std::min(2, AddressEntryCapacity()));
    if (AddressEntryCapacity() > 2)
        std::memset(&e[2], 0, size_t(AddressEntryCapacity() - 2) * sizeof(AddressBookEntry));
    AddrBookSave();
}

// Changes memory only and needs room for both fixed entries; the caller has to save.
void AddrBookResetDefaults() {
    AddressBookEntry* e = AddressEntries();
    if (e == nullptr || AddressEntryCapacity() < 2) return;
    std::memset(e, 0, size_t(AddressEntryCapacity()) * sizeof(AddressBookEntry));
    SetCount(2);
    MarkFixed(e[0], u"家");
    MarkFixed(e[1], u"单位");
}

// With 0 or 1 entries the question is whether the home or office slot is taken, and a nonzero x
// means it is; the position passed in plays no part. Otherwise only user entries are compared,
// each axis by itself: a difference of 1000 matches, 1001 does not. The 64-bit subtraction keeps
// far-apart coordinates from overflowing.
int32_t AddrBookFindNear(int32_t x, int32_t y) {
    const AddressBookEntry* e = AddressEntries();
    const int32_t n = AddressEntryCount();
    if (e == nullptr) return -1;
    if (n == 0) return AddressEntryCapacity() > 0 && e[0].x != 0 ? 0 : -1;
    if (n == 1) return AddressEntryCapacity() > 1 && e[1].x != 0 ? 1 : -1;
    for (int32_t i = 2; i < n; ++i)
        if (std::abs(int64_t(e[i].x) - x) <= kNearUnits &&
            std::abs(int64_t(e[i].y) - y) <= kNearUnits)
            return i;
    return -1;
}

int32_t AddrBookAddEntry(const AddrBookRequest& request, AddressBookEntry* entry) {
    AddressBookEntry* e = AddressEntries();
    const int32_t n = AddressEntryCount();
    if (e == nullptr || entry == nullptr || n >= AddressEntryCapacity()) return GetCurrentScreen();
    // The buffer has one unit more than a 20-unit name, so the conversion finds a terminating zero
    // even when the name fills its field. The caller's entry receives the converted name.
    char16_t name[kAddressBookFileNameUnits + 1] = {};
    std::memcpy(name, entry->name, sizeof entry->name);
    WideToSimplified(name);
    std::memcpy(entry->name, name, sizeof entry->name);
    const int32_t k = AddrBookFindNear(entry->x, entry->y);
    if (k >= 0) {
        s_Pending = *entry;
        const char16_t* text = n == 0 ? u"\"家\"的地址位置已设置，是否覆盖原地址?"
                               : n == 1 ? u"\"单位\"的地址位置已设置，是否覆盖原地址?"
                                        : u"该地址簿位置已存在，需要覆盖原地址吗?";
        FillRequest(request, 0, AddrBookReplaceEntry, int16_t(k), text);
        return GetCurrentScreen();
    }
    e[n] = *entry;
    SetCount(n + 1);
    AddrBookSave();
    const char16_t* text = n + 1 == 1   ? u"该地址已设置为\"家\"!"
                           : n + 1 == 2 ? u"该地址已设置为\"单位\"!"
                                        : u"该地址已保存到我的地址簿!";
    FillRequest(request, 1, nullptr, 0, text);
    return GetCurrentScreen();
}

// For home and office only the position and the first 19 characters of the name change, so label,
// group and kind survive. A user entry is replaced whole.
void AddrBookReplaceEntry(uint16_t k) {
    AddressBookEntry* e = AddressEntries();
    if (e == nullptr || int32_t(k) >= AddressEntryCapacity()) return;
    if (k <= 1) {
        e[k].x = s_Pending.x;
        e[k].y = s_Pending.y;
        std::memcpy(e[k].name, s_Pending.name, kReplacedNameBytes);
    } else {
        e[k] = s_Pending;
    }
    AddrBookSave();
}

// Takes the vehicle's position while the map follows it, otherwise the map centre. The check for a
// full book comes first, because AddrBookAddEntry would return without preparing any message.
int32_t AddrBookSavePoint(const AddrBookRequest& request) {
    if (AddressEntryCount() >= AddressEntryCapacity()) {
        FillRequest(request, 1, nullptr, 0, u"地址簿记录已满,请删除多余记录后重新保存!");
        return request.owner;
    }
    int32_t x = 0, y = 0;
    if (g_MapFollowsVehicle != 0) {
        x = g_VehicleState.x;
        y = g_VehicleState.y;
    } else if (g_MainSettings != nullptr) {
        x = g_MainSettings->MapCentreX;
        y = g_MainSettings->MapCentreY;
    }
    AddressBookEntry entry;
    Build(x, y, &entry);
    return AddrBookAddEntry(request, &entry);
}

int32_t AddrBookSaveAsHome(const AddrBookRequest& request) {
    return SaveAsFixed(request, 0, u"家");
}

int32_t AddrBookSaveAsOffice(const AddrBookRequest& request) {
    return SaveAsFixed(request, 1, u"单位");
}
