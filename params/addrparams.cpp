/*
 * Keeps the address book, its groups and the frequent places in memory and moves them to and from
 * one file made of a head and three fixed areas. LoadAddrBookFile picks the reader by the magic
 * word, LoadCurrent or LoadOld, and falls back to CreateDefaultAddrParams when the file is not
 * accepted. The head in g_AddrParamsHeader is shared state that SaveAddrBookFile takes its offsets
 * from, so it has to be loaded or initialised before the first save. The entries live in a buffer
 * reached through g_MainSettings; without it the book has capacity 0.
 */
#include "params/addrparams.h"

#include "core/messages.h"
#include "core/mainsettings.h"
#include "params/paramfile.h"
#include "platform/le_bytes.h"
#include "core/frame_state.h"

#include <cstring>

AddrParamsGroup g_AddrGroups[ADDR_GROUP_CAPACITY];
int32_t g_AddrGroupCount = 0;
FrequentPlace g_FrequentPlaces[FREQUENT_PLACE_COUNT];
// Kept between operations: a save of one part reuses the counts, offsets and digests of the other
// parts from here.
uint8_t g_AddrParamsHeader[ADDR_HEADER_SIZE];

namespace {

constexpr char kAddrParams[] = "AddrParams.pxd";

uint8_t* Entries() {
    return g_MainSettings != nullptr ? static_cast<uint8_t*>(g_MainSettings->AddrEntries) : nullptr;
}

// The capacity the program holds: the configured one when its buffer exists, else none.
int32_t EntryCapacity() {
    return Entries() != nullptr && g_AddrEntryCapacity > 0 ? g_AddrEntryCapacity : 0;
}

uint32_t Word(uint32_t at) {
    return GetLe32(g_AddrParamsHeader + at);
}
void SetWord(uint32_t at, uint32_t value) {
    PutLe32(g_AddrParamsHeader + at, value);
}

// Copies at most units - 1 characters and zeroes the rest, so the result is terminated and no
// remains of a longer earlier text reach the digest or the file. With units 20, a text of 25
// characters keeps its first 19.
void CopyText(char16_t* out, const char16_t* text, int32_t units) {
    int32_t i = 0;
    for (; i < units - 1 && text[i] != 0; ++i)
        out[i] = text[i];
    for (; i < units; ++i)
        out[i] = 0;
}

// The message text, or the same words built in while the message texts are not loaded.
const char16_t* Label(const char16_t* message, const char16_t* builtIn) {
    return message[0] != 0 ? message : builtIn;
}

void SetEntryCount(int32_t count) {
    if (g_MainSettings != nullptr) g_MainSettings->AddrEntryCount = int16_t(count);
}

// Current layout. Returns the parts to write back, or -1 when the whole file gives defaults.
int32_t LoadCurrent(Stream* stream, uint32_t length, DamageNote* note) {
    const uint8_t* h = g_AddrParamsHeader;
    if (!CheckParamHeader(h, ADDR_HEADER_SIZE, &g_AddrParamsDescriptor)) {
        note->Add("head damaged, address book, groups and places reset");
        return -1;
    }
    // A sealed head still has to describe the layout this program writes.
    uint32_t storedCapacity = Word(addr_header::kEntryCapacity);
    // The capacity is bounded first so that the products below cannot wrap: 2000 entries put the
    // groups at 160 + 432000 = 432160 and the places 880 further, at 433040. It may differ from
    // the configured capacity.
    if (storedCapacity > uint32_t(ADDR_ENTRY_CAPACITY_MAX) ||
        Word(addr_header::kEntryOffset) != ADDR_HEADER_SIZE ||
        Word(addr_header::kGroupCapacity) != uint32_t(ADDR_GROUP_CAPACITY) ||
        Word(addr_header::kGroupOffset) != ADDR_HEADER_SIZE + storedCapacity * ADDR_ENTRY_SIZE ||
        Word(addr_header::kPlaceOffset) != ADDR_HEADER_SIZE + storedCapacity * ADDR_ENTRY_SIZE +
                                               ADDR_GROUP_CAPACITY * ADDR_GROUP_SIZE) {
        note->Add("head describes another layout, address book, groups and places reset");
        return -1;
    }
    // Collects the parts that need rewriting; LoadAddrBookFile saves just these and leaves the
    // bytes of the others alone.
    int32_t marked = 0;

    uint32_t stored = Word(addr_header::kEntryCount);
    uint32_t capacity = uint32_t(EntryCapacity());
    uint32_t count = stored < capacity ? stored : capacity;
    uint32_t bytes = count * ADDR_ENTRY_SIZE;
    int32_t read = ReadParamAt(stream, Word(addr_header::kEntryOffset), Entries(), bytes);
    // The digest covers the stored number of entries, so a shortened read cannot be checked
    // against it. With 600 stored and room for 500, the first 500 are kept and the save that
    // follows gives them a new count and digest.
    if (stored > capacity) {
        marked |= ADDR_PART_ENTRIES; // cut to what the program holds
        if (!read) count = 0;
        note->Add("%u entries, room for %u, cut to %u", unsigned(stored), unsigned(capacity),
                  unsigned(count));
    } else if (!read || !ParamDigestMatches(Entries(), bytes, h + addr_header::kEntryDigest)) {
        count = 0;
        marked |= ADDR_PART_ENTRIES;
        note->Add("entries %s, %u entries reset", read ? "digest mismatch" : "cut short",
                  unsigned(stored));
    }
    SetEntryCount(int32_t(count));

    stored = Word(addr_header::kGroupCount);
    count = stored < uint32_t(ADDR_GROUP_CAPACITY) ? stored : uint32_t(ADDR_GROUP_CAPACITY);
    bytes = count * ADDR_GROUP_SIZE;
    read = ReadParamAt(stream, Word(addr_header::kGroupOffset), g_AddrGroups, bytes);
    // Set before the checks because SetDefaultAddrGroups replaces it with 8 when the groups are
    // rejected.
    g_AddrGroupCount = int32_t(count);
    if (stored > uint32_t(ADDR_GROUP_CAPACITY)) {
        marked |= ADDR_PART_GROUPS;
        if (!read) SetDefaultAddrGroups();
        note->Add("%u groups, room for %d, cut", unsigned(stored), ADDR_GROUP_CAPACITY);
    } else if (!read || !ParamDigestMatches(g_AddrGroups, bytes, h + addr_header::kGroupDigest)) {
        SetDefaultAddrGroups();
        marked |= ADDR_PART_GROUPS;
        note->Add("groups %s, %u groups reset", read ? "digest mismatch" : "cut short",
                  unsigned(stored));
    }

    stored = Word(addr_header::kPlaceCount);
    // Stays 1 for counts 1 to 8, where the digest over the eight slots must match. A count of 9 or
    // more is put back to 8 and the places are taken without the digest, then sealed anew.
    int32_t check = 1;
    if (stored >= 9) {
        SetWord(addr_header::kPlaceCount, FREQUENT_PLACE_COUNT);
        marked |= ADDR_PART_PLACES;
        check = 0;
    } else if (stored < 1) {
        return marked; // the places stay as they are
    }
    read = ReadParamAt(stream, Word(addr_header::kPlaceOffset), g_FrequentPlaces,
                       sizeof g_FrequentPlaces);
    if (!read || (check && !ParamDigestMatches(g_FrequentPlaces, sizeof g_FrequentPlaces,
                                               h + addr_header::kPlaceDigest))) {
        SetDefaultFrequentPlaces();
        marked |= ADDR_PART_PLACES;
        note->Add("frequent places %s, places reset", read ? "digest mismatch" : "cut short");
    }
    (void)length;
    return marked;
}

// Older layouts A (8 places), B (5 places, category numbers to alert rows) and C (4 places).
// 1 when taken over.
int32_t LoadOld(Stream* stream, const uint8_t* head, uint32_t length) {
    uint32_t capacity = uint32_t(EntryCapacity());
    char title[37];
    std::memcpy(title, head, 36);
    title[36] = 0;
    uint32_t version = GetLe32(head + 44);
    uint32_t size = GetLe32(head + 40);
    const uint8_t* d = head + ADDR_OLD_DIRECTORY_OFFSET;
    // A and B are told by title, version and a size that fits the capacity they were saved
    // with; that capacity must then be the configured one.
    uint64_t savedRoom = uint64_t(GetLe32(d + addr_old::kCapacity)) * ADDR_ENTRY_SIZE;
    // The fallback when title, version or size do not fit. Nothing in the file names this layout,
    // so the ranges and block bounds below decide whether it is taken.
    int32_t layout = 'C';
    if (std::strcmp(title, ADDR_OLD_TITLE) == 0) {
        // Each base adds up the fixed areas: head 48, directory 36, groups 20 x 44 = 880, and
        // places, 8 x 88 = 704 for A (1668) or 5 x 88 = 440 for B (1404). The 64-bit sum keeps a
        // huge stored capacity from wrapping into a match.
        if (version == ADDR_LAYOUT_A_VERSION && size == ADDR_LAYOUT_A_SIZE_BASE + savedRoom)
            layout = 'A';
        else if (version == ADDR_LAYOUT_B_VERSION && size == ADDR_LAYOUT_B_SIZE_BASE + savedRoom)
            layout = 'B';
    }
    uint32_t entries = GetLe32(d + addr_old::kEntryCount);
    uint32_t groups = GetLe32(d + addr_old::kGroupCount);
    uint32_t entryOffset = GetLe32(d + addr_old::kEntryOffset);
    uint32_t groupOffset = GetLe32(d + addr_old::kGroupOffset);
    int32_t places = 4;
    if (layout != 'C') {
        if (GetLe32(d + addr_old::kLength) != 36 || GetLe32(d + addr_old::kCapacity) != capacity ||
            GetLe32(d + addr_old::kGroupCapacity) != uint32_t(ADDR_GROUP_CAPACITY) ||
            entries > capacity || groups < 8 || groups > uint32_t(ADDR_GROUP_CAPACITY))
            return 0;
        places = layout == 'A' ? 8 : 5;
    } else {
        if (entries > uint32_t(ADDR_ENTRY_CAPACITY_MAX) || groups < 1 ||
            groups > uint32_t(ADDR_GROUP_CAPACITY))
            return 0;
        if (entries > capacity) entries = capacity;
    }
    // Every block must lie inside the file before anything is taken.
    uint64_t placeOffset = uint64_t(groupOffset) + ADDR_GROUP_CAPACITY * ADDR_GROUP_SIZE;
    // The places follow the full group area, 880 bytes after groupOffset, however few groups are
    // used. The sums are 64-bit so that very large offsets fail the test instead of wrapping below
    // length.
    if (uint64_t(entryOffset) + uint64_t(entries) * ADDR_ENTRY_SIZE > length ||
        uint64_t(groupOffset) + uint64_t(groups) * ADDR_GROUP_SIZE > length ||
        placeOffset + uint64_t(places) * FREQUENT_PLACE_SIZE > length)
        return 0;
    // These reads overwrite live data. If one fails, the 0 returned makes LoadAddrBookFile set the
    // entry count to 0 and restore the default groups and places.
    if (!ReadParamAt(stream, entryOffset, Entries(), entries * ADDR_ENTRY_SIZE) ||
        !ReadParamAt(stream, groupOffset, g_AddrGroups, groups * ADDR_GROUP_SIZE))
        return 0;
    // Defaults go in first, so the slots the older file lacks, indexes 5 to 7 for B and 4 to 7 for
    // C, keep their default labels.
    SetDefaultFrequentPlaces();
    if (!ReadParamAt(stream, uint32_t(placeOffset), g_FrequentPlaces,
                     uint32_t(places) * FREQUENT_PLACE_SIZE))
        return 0;
    SetEntryCount(int32_t(entries));
    g_AddrGroupCount = int32_t(groups);
    if (layout == 'B') {
        // Category numbers of that layout become alert rows: 8..12 the first, 13..15 minus 5.
        auto* list = reinterpret_cast<AddressBookEntry*>(Entries());
        // The mapping must not be applied twice: 13 becomes 8, and a second pass would make that
        // 0. It works on bytes just read from the old file, so each value passes once.
        for (uint32_t i = 0; i < entries; ++i) {
            int16_t& value = list[i].alertChoice;
            if (value >= 8 && value <= 12)
                value = 0;
            else if (value >= 13 && value <= 15)
                value = int16_t(value - 5);
        }
    }
    return 1;
}

} // namespace

void SetDefaultAddrGroups() {
    static const char16_t* const names[8] = {u"全部",     u"住宿餐饮", u"休闲娱乐", u"购物旅游",
                                             u"生活服务", u"汽车服务", u"金融",     u"其它"};
    std::memset(g_AddrGroups, 0, sizeof g_AddrGroups);
    for (int32_t i = 0; i < 8; ++i) {
        g_AddrGroups[i].id = uint32_t(i);
        CopyText(g_AddrGroups[i].name, names[i], 20);
    }
    g_AddrGroupCount = 8;
}

void SetDefaultFrequentPlaces() {
    std::memset(g_FrequentPlaces, 0, sizeof g_FrequentPlaces);
    CopyText(g_FrequentPlaces[0].label, Label(g_MsgHome, u"家"), 20);
    CopyText(g_FrequentPlaces[1].label, Label(g_MsgWork, u"单位"), 20);
    const char16_t* stem = Label(g_MsgFrequentPlaces, u"常用地点");
    for (int32_t i = 2; i < FREQUENT_PLACE_COUNT; ++i) {
        char16_t* label = g_FrequentPlaces[i].label;
        // A limit of 19 leaves at most 18 characters, so the digit goes no further than index 18
        // and index 19 stays the terminator zeroed above. Slot 2 gets '1', slot 7 gets '6'.
        CopyText(label, stem, 19);
        int32_t n = 0;
        while (label[n] != 0)
            ++n;
        label[n] = char16_t(u'0' + (i - 1));
    }
}

// Lays out the areas for the configured capacity: with 500 entries the groups start at 160 +
// 108000 = 108160 and the places at 109040. The entry and group counts and the three digests are
// not filled in here, so a save of all parts has to follow.
void InitAddrParamsHeader() {
    std::memset(g_AddrParamsHeader, 0, sizeof g_AddrParamsHeader);
    InitParamHeader(g_AddrParamsHeader, &g_AddrParamsDescriptor);
    uint32_t capacity = uint32_t(EntryCapacity());
    SetWord(addr_header::kEntryCapacity, capacity);
    SetWord(addr_header::kEntryOffset, ADDR_HEADER_SIZE);
    SetWord(addr_header::kEntryBytes, capacity * ADDR_ENTRY_SIZE);
    SetWord(addr_header::kGroupCapacity, ADDR_GROUP_CAPACITY);
    SetWord(addr_header::kGroupOffset, ADDR_HEADER_SIZE + capacity * ADDR_ENTRY_SIZE);
    SetWord(addr_header::kGroupBytes, ADDR_GROUP_CAPACITY * ADDR_GROUP_SIZE);
    SetWord(addr_header::kPlaceCount, FREQUENT_PLACE_COUNT);
    SetWord(addr_header::kPlaceCapacity, FREQUENT_PLACE_COUNT);
    SetWord(addr_header::kPlaceOffset,
            ADDR_HEADER_SIZE + ADDR_GROUP_CAPACITY * ADDR_GROUP_SIZE + capacity * ADDR_ENTRY_SIZE);
    SetWord(addr_header::kPlaceBytes, FREQUENT_PLACE_COUNT * FREQUENT_PLACE_SIZE);
}

// Writes the selected parts first, each leaving its count and digest in the head, then the head
// itself. A mask of 0 rewrites just the head. After a failed write the ok chain skips the later
// ones.
int32_t SaveAddrBookFile(uint32_t parts) {
    ParamFileReplace r;
    // Parts not selected keep their words in the head and their bytes in the file.
    if (!BeginParamFileReplace(&r, kAddrParams, (parts & ADDR_PART_ALL) != ADDR_PART_ALL)) return 0;
    int32_t ok = 1;
    if ((parts & ADDR_PART_ENTRIES) != 0) {
        int32_t count = g_MainSettings != nullptr ? g_MainSettings->AddrEntryCount : 0;
        if (count < 0 || Entries() == nullptr) count = 0;
        if (count > EntryCapacity()) count = EntryCapacity();
        uint32_t bytes = uint32_t(count) * ADDR_ENTRY_SIZE;
        SetWord(addr_header::kEntryCount, uint32_t(count));
        ParamDigest(Entries(), bytes, g_AddrParamsHeader + addr_header::kEntryDigest);
        if (count > 0)
            ok = ok && WriteParamAt(r.stream, Word(addr_header::kEntryOffset), Entries(), bytes);
    }
    if ((parts & ADDR_PART_GROUPS) != 0) {
        int32_t count = g_AddrGroupCount;
        if (count < 0) count = 0;
        if (count > ADDR_GROUP_CAPACITY) count = ADDR_GROUP_CAPACITY;
        uint32_t bytes = uint32_t(count) * ADDR_GROUP_SIZE;
        SetWord(addr_header::kGroupCount, uint32_t(count));
        ParamDigest(g_AddrGroups, bytes, g_AddrParamsHeader + addr_header::kGroupDigest);
        if (count > 0)
            ok = ok && WriteParamAt(r.stream, Word(addr_header::kGroupOffset), g_AddrGroups, bytes);
    }
    if ((parts & ADDR_PART_PLACES) != 0) {
        SetWord(addr_header::kPlaceCount, FREQUENT_PLACE_COUNT);
        ParamDigest(g_FrequentPlaces, sizeof g_FrequentPlaces,
                    g_AddrParamsHeader + addr_header::kPlaceDigest);
        ok = ok && WriteParamAt(r.stream, Word(addr_header::kPlaceOffset), g_FrequentPlaces,
                                sizeof g_FrequentPlaces);
    }
    // Sealed after the last count and digest are in place, because the loader checks the head
    // before it reads a part.
    SealParamHeader(g_AddrParamsHeader, ADDR_HEADER_SIZE);
    ok = ok && WriteParamAt(r.stream, 0, g_AddrParamsHeader, ADDR_HEADER_SIZE);
    if (!ok) {
        AbortFileReplace(&r);
        return 0;
    }
    return CommitFileReplace(&r);
}

int32_t SaveAddrParams(uint32_t parts) {
    return SaveAddrBookFile(parts);
}

int32_t SaveAddrBookAll() {
    return SaveAddrBookFile(ADDR_PART_ALL);
}

// InitAddrParamsHeader comes before the save, which needs its offsets and adds the counts and
// digests. The entry bytes are not cleared, just no longer counted.
int32_t CreateDefaultAddrParams() {
    SetEntryCount(0);
    SetDefaultAddrGroups();
    SetDefaultFrequentPlaces();
    InitAddrParamsHeader();
    return SaveAddrBookFile(ADDR_PART_ALL);
}

int32_t LoadAddrBookFile() {
    Stream* stream = OpenParamFileRead(kAddrParams);
    if (stream == nullptr) {
        CreateDefaultAddrParams();
        return 0;
    }
    int32_t length = ParamFileLength(stream);
    uint8_t head[ADDR_HEADER_SIZE];
    if (length < int32_t(ADDR_HEADER_SIZE) || !ReadParamAt(stream, 0, head, sizeof head)) {
        FileClose(stream);
        ReportDamagedParamFile(kAddrParams,
                               "%d bytes, shorter than its head: address book, groups and "
                               "places reset",
                               length);
        CreateDefaultAddrParams();
        return 0;
    }
    // In an A or B file byte 20 lies inside the title text, so the magic word there marks the
    // current layout.
    if (GetLe32(head + 20) == PARAM_MAGIC) {
        // LoadCurrent reads offsets and counts from the global head, so the copy has to come
        // first.
        std::memcpy(g_AddrParamsHeader, head, sizeof head);
        DamageNote note = {};
        int32_t marked = LoadCurrent(stream, uint32_t(length), &note);
        // Closed before either save below, which puts a new file in this one's place.
        FileClose(stream);
        ReportDamageNote(kAddrParams, note);
        if (marked < 0)
            CreateDefaultAddrParams();
        else if (marked != 0)
            SaveAddrBookFile(uint32_t(marked));
        return 0;
    }
    int32_t taken = LoadOld(stream, head, uint32_t(length));
    FileClose(stream);
    if (!taken) {
        ReportDamagedParamFile(kAddrParams,
                               "neither the current nor an older layout: address book, groups "
                               "and places reset");
        CreateDefaultAddrParams();
        return 0;
    }
    // An older file brings no head for this layout, so a new one is built and the three parts are
    // written under it.
    InitAddrParamsHeader();
    SaveAddrBookFile(ADDR_PART_ALL);
    return 0;
}
