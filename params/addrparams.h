// AddrParams.pxd: the user's address book, its groups and the eight frequent places, stored
// and sealed as three parts so that saving one leaves the others alone and a damaged part is
// reset alone. Files of three earlier layouts are taken over at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t ADDR_ENTRY_SIZE = 216;
constexpr uint32_t ADDR_GROUP_SIZE = 44;
constexpr uint32_t FREQUENT_PLACE_SIZE = 88;
constexpr int32_t ADDR_GROUP_CAPACITY = 20;
constexpr int32_t FREQUENT_PLACE_COUNT = 8;
constexpr uint32_t ADDR_HEADER_SIZE = 160;
constexpr int32_t ADDR_ENTRY_CAPACITY_MAX = 2000;

// Part bits of SaveAddrParams.
constexpr uint32_t ADDR_PART_ENTRIES = 1;
constexpr uint32_t ADDR_PART_GROUPS = 2;
constexpr uint32_t ADDR_PART_PLACES = 4;
constexpr uint32_t ADDR_PART_ALL = 7;

// One address-book entry; the bytes from 56 on belong to the address-book screens.
struct AddressBookEntry {
    int32_t x;
    int32_t y;
    char16_t name[20];
    uint32_t kind;       // or district code; -1 none
    int16_t alertChoice; // 0..9 a row, 999 speak the name, 1000 the entry's own text at 176
    uint16_t groupId;
    uint8_t rest[160];
};
static_assert(offsetof(AddressBookEntry, kind) == 48);
static_assert(offsetof(AddressBookEntry, alertChoice) == 52);
static_assert(offsetof(AddressBookEntry, groupId) == 54);
static_assert(sizeof(AddressBookEntry) == ADDR_ENTRY_SIZE);

struct AddrParamsGroup {
    uint32_t id;
    char16_t name[20];
};
static_assert(sizeof(AddrParamsGroup) == ADDR_GROUP_SIZE);

struct FrequentPlace {
    int32_t x;
    int32_t y;
    char16_t name[20];  // empty while the slot is not set
    char16_t label[20]; // "家", "单位", ...
};
static_assert(offsetof(FrequentPlace, label) == 48);
static_assert(sizeof(FrequentPlace) == FREQUENT_PLACE_SIZE);

// Byte places of the 160-byte head (count before capacity in every section).
namespace addr_header {
constexpr uint32_t kEntryCount = 64, kEntryCapacity = 68, kEntryOffset = 72, kEntryBytes = 76,
                   kEntryDigest = 80, kGroupCount = 96, kGroupCapacity = 100, kGroupOffset = 104,
                   kGroupBytes = 108, kGroupDigest = 112, kPlaceCount = 128, kPlaceCapacity = 132,
                   kPlaceOffset = 136, kPlaceBytes = 140, kPlaceDigest = 144;
}

// Older layouts: a ParamFileHeader (A, B) or nothing known (C), then this directory at 48.
constexpr const char* ADDR_OLD_TITLE = "Peltrino AddressBook parameter file";
constexpr uint32_t ADDR_LAYOUT_A_VERSION = 20101201;
constexpr uint32_t ADDR_LAYOUT_B_VERSION = 20080912;
constexpr uint32_t ADDR_LAYOUT_A_SIZE_BASE = 1668; // + capacity x 216
constexpr uint32_t ADDR_LAYOUT_B_SIZE_BASE = 1404;
constexpr uint32_t ADDR_OLD_DIRECTORY_OFFSET = 48;
namespace addr_old {
constexpr uint32_t kLength = 0, kEntryCount = 4, kCapacity = 8, kEntryOffset = 12, kEntryBytes = 16,
                   kGroupCount = 20, kGroupCapacity = 24, kGroupOffset = 28, kGroupBytes = 32;
}

extern AddrParamsGroup g_AddrGroups[ADDR_GROUP_CAPACITY];
extern int32_t g_AddrGroupCount;
extern FrequentPlace g_FrequentPlaces[FREQUENT_PLACE_COUNT];
extern uint8_t g_AddrParamsHeader[ADDR_HEADER_SIZE];

// Writes the selected parts and the header; 1 when the file is in place, 0 when not (the old
// file stays).
int32_t SaveAddrParams(uint32_t parts);
int32_t SaveAddrBookFile(uint32_t parts);
// The mask SaveParams uses: every part.
int32_t SaveAddrBookAll();
int32_t LoadAddrBookFile();
int32_t CreateDefaultAddrParams();
void InitAddrParamsHeader();
void SetDefaultAddrGroups();
void SetDefaultFrequentPlaces();
