// The search screens' query history: the last five keywords typed on each search screen, kept
// apart for keywords typed with the letter keyboard (kind 1) and all others (kind 0). The record
// is the parameter file's block itself (params/blockfiles.h, QueryHistory.pxd): loaded once at
// start-up, written after every change. The history pop-up (664) and the input frame's history
// bitmap read one current list, chosen by screen and input method. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t HISTORY_SLOTS = 12;
constexpr int32_t HISTORY_KINDS = 2;
constexpr int32_t HISTORY_ENTRIES = 5;
constexpr int32_t HISTORY_ENTRY_CHARS = 20; // with the terminator, 21 units

struct QueryHistoryEntry {
    char16_t text[HISTORY_ENTRY_CHARS + 1]; // zero-filled after the keyword
};
struct QueryHistoryBlock {
    QueryHistoryEntry lists[HISTORY_SLOTS][HISTORY_KINDS][HISTORY_ENTRIES];
};
static_assert(sizeof(QueryHistoryEntry) == 42);
static_assert(sizeof(QueryHistoryBlock) == 5040);
static_assert(offsetof(QueryHistoryBlock, lists[0][1][0]) == 210);
static_assert(offsetof(QueryHistoryBlock, lists[1][0][0]) == 420);
static_assert(offsetof(QueryHistoryBlock, lists[0][0][4]) == 168);

// The parameter block seen as the record.
QueryHistoryBlock* QueryHistory();

// Start-up's last step: the file read (a bad file gives an empty history). Shut-down: the file
// let go.
void LoadQueryHistoryAtStart();
void CloseQueryHistoryAtExit();

// The list slot of a search screen: 615 0, 619 1, 626 2, 616 3, 621 4, 620 5, 622 6, else -1.
int32_t GetHistorySlot(int32_t screen);
// The kind the current input method types: 1 for the letter keyboard, else 0.
int32_t HistoryKindOfInputMethod();

// The field's text into the slot's list of the current kind: the same as entry 0 changes
// nothing, the same as a later entry swaps it with entry 0, else it goes in front and the
// oldest drops. The file is saved either way. -1 (nothing added) for a text shorter than two
// characters or a slot outside 0..11, else 0.
int32_t AddQueryHistory(int32_t slot);

// The current list: (slot, kind) for slot 0..11 and kind 0 or 1, else none.
void SelectHistoryList(int32_t slot, int32_t kind);
// Selects the screen's list of the current kind and counts it.
int32_t CountQueryHistory(int32_t screen, int32_t unused);
// Entries of the current list up to its first empty one; 0 without a list.
int32_t CountHistoryEntries();
// Entry i of the current list as shown: at most 20 characters, terminated (an entry a file
// filled to all 21 units is cut at 20). Null without a list, outside 0..4 or for an empty entry.
const char16_t* GetHistoryEntry(int32_t i);
// Entry i (1..4) goes in front, entries 0..i-1 move one down; the file is saved. 0, or -1 when
// nothing moved.
int32_t MoveHistoryEntryToFront(int32_t i);
