// The address book in a file of its own, AddrBooks.pxd in the program folder: a ParamFileHeader
// (version 20080402), the entry count and the 216-byte entries. Entry 0 is home and entry 1 the
// office ("家", "单位"); user entries start at 2. The screens keep the book in AddrParams.pxd
// instead; of this store only the shut-down closes the file. One handle stays open between
// operations; a save closes it and replaces the whole file. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct AddressBookEntry;

constexpr uint32_t ADDR_BOOK_VERSION = 20080402;
constexpr uint32_t ADDR_BOOK_HEADER_SIZE = 48;
constexpr uint32_t ADDR_BOOK_RECORDS_AT = 52;
constexpr const char* ADDR_BOOK_TITLE = "Peltrino Parameters Address";
constexpr const char* ADDR_BOOK_FILE = "AddrBooks.pxd";
// Byte 56 of a record: the label of home and office.
constexpr uint32_t ADDR_BOOK_LABEL_AT = 56;

// The owner of the message box the operations prepare, and what runs after the box.
struct AddrBookRequest {
    int32_t owner;
    void (*after)();
};

extern std::FILE* g_AddrBookFile;

std::FILE* AddrBookOpen(const char* programDir);
void AddrBookClose();
void AddrBookShutdown();
int32_t AddrBookWriteHeader();
int32_t AddrBookCheckHeader();
// Header, count and records as a new copy put in place of the file; 0 when it cannot be.
int32_t AddrBookSave();
// Reads the count and the records into the settings' address book. A count beyond the capacity
// or beyond the whole records the file holds is cut (a negative one reads none) and logged.
int32_t AddrBookLoad();
int32_t AddrBookLoadOrCreate();
void AddrBookSaveIfNeeded();
AddressBookEntry* AddrBookEntryAt(int32_t i);
void AddrBookDeleteEntry(int32_t i);
void AddrBookClearUserEntries();
void AddrBookResetDefaults();
int32_t AddrBookFindNear(int32_t x, int32_t y);
// Files `entry` (or asks to overwrite the entry at its place); the message box is prepared in
// g_MessageBoxRequest, not opened. Returns the current screen.
int32_t AddrBookAddEntry(const AddrBookRequest& request, AddressBookEntry* entry);
// The Yes of the overwrite question: the pending entry into slot k.
void AddrBookReplaceEntry(uint16_t k);
int32_t AddrBookSavePoint(const AddrBookRequest& request);
int32_t AddrBookSaveAsHome(const AddrBookRequest& request);
int32_t AddrBookSaveAsOffice(const AddrBookRequest& request);

// The count a file of `fileSize` bytes with `stored` in its count word gives, within
// `capacity`: the low 16 bits sign-extended, none when negative, no more than its whole records.
int32_t AddrBookUsableCount(uint32_t stored, uint32_t fileSize, int32_t capacity);
