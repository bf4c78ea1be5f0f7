/*
 * Keeps the recent keywords of each search screen as fixed lists inside the parameter block,
 * newest at the front, and hands them out for display. Adding works on a list named by slot, while
 * counting, reading and moving work on the one current list, so a list must be selected first.
 * Changes are made in the block itself and then saved.
 */
#include "hmi/query_history.h"

#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "params/blockfiles.h"

#include <cstring>

namespace {

QueryHistoryEntry* s_QueryHistoryList; // the current list, null none
char16_t s_Shown[HISTORY_ENTRIES][HISTORY_ENTRY_CHARS + 1];

// Entries from a file written elsewhere may fill all 21 units: the 21st is never part of a
// keyword.
void CutEntries(QueryHistoryBlock* block) {
    for (auto& slot : block->lists)
        for (auto& kind : slot)
            for (QueryHistoryEntry& e : kind)
                e.text[HISTORY_ENTRY_CHARS] = 0;
}

// Compares at most 20 units, the length WriteEntry keeps, so a longer typed text still matches its
// own cut entry.
bool SameText(const char16_t* a, const char16_t* b) {
    for (int32_t i = 0; i < HISTORY_ENTRY_CHARS; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

void WriteEntry(QueryHistoryEntry* e, const char16_t* text) {
    std::memset(e->text, 0, sizeof e->text);
    for (int32_t i = 0; i < HISTORY_ENTRY_CHARS && text[i] != 0; ++i)
        e->text[i] = text[i];
}

} // namespace

QueryHistoryBlock* QueryHistory() {
    static_assert(QUERY_HISTORY_SIZE == sizeof(QueryHistoryBlock));
    return reinterpret_cast<QueryHistoryBlock*>(GetQueryHistoryBlock());
}

void LoadQueryHistoryAtStart() {
    LoadQueryHistory();
    CutEntries(QueryHistory());
    s_QueryHistoryList = nullptr;
}

void CloseQueryHistoryAtExit() {
    // The current list points into the block, so the selection ends with it.
    CloseQueryHistoryFile();
    s_QueryHistoryList = nullptr;
}

int32_t GetHistorySlot(int32_t screen) {
    switch (screen) {
    case 615:
        return 0;
    case 619:
        return 1;
    case 626:
        return 2;
    case 616:
        return 3;
    case 621:
        return 4;
    case 620:
        return 5;
    case 622:
        return 6;
    default:
        return -1;
    }
}

int32_t HistoryKindOfInputMethod() {
    return GetInputMethod() == 0 ? 1 : 0;
}

int32_t AddQueryHistory(int32_t slot) {
    const char16_t* text = InputFieldText();
    if (text == nullptr || InputTextLength(text) < 2 || slot < 0 || slot >= HISTORY_SLOTS)
        return -1;
    QueryHistoryEntry* list = QueryHistory()->lists[slot][HistoryKindOfInputMethod()];
    int32_t found = -1;
    for (int32_t p = 0; p < HISTORY_ENTRIES && found < 0; ++p)
        if (SameText(list[p].text, text)) found = p;
    // With A B C D E stored, typing C gives C B A D E. A match at 0 skips both branches and goes
    // straight to the save.
    if (found > 0) {
        list[found] = list[0];
        WriteEntry(&list[0], text);
    } else if (found < 0) {
        std::memmove(&list[1], &list[0], sizeof(QueryHistoryEntry) * (HISTORY_ENTRIES - 1));
        WriteEntry(&list[0], text);
    }
    SaveQueryHistory();
    return 0;
}

void SelectHistoryList(int32_t slot, int32_t kind) {
    s_QueryHistoryList = slot >= 0 && slot < HISTORY_SLOTS && (kind == 0 || kind == 1)
                             ? QueryHistory()->lists[slot][kind]
                             : nullptr;
}

int32_t CountQueryHistory(int32_t screen, int32_t) {
    // The selection stays after the count, so GetHistoryEntry then reads the same list. An unknown
    // screen gives slot -1, hence no list and a count of 0.
    SelectHistoryList(GetHistorySlot(screen), HistoryKindOfInputMethod());
    return CountHistoryEntries();
}

int32_t CountHistoryEntries() {
    if (s_QueryHistoryList == nullptr) return 0;
    int32_t n = 0;
    while (n < HISTORY_ENTRIES && s_QueryHistoryList[n].text[0] != 0)
        ++n;
    return n;
}

const char16_t* GetHistoryEntry(int32_t i) {
    if (s_QueryHistoryList == nullptr || i < 0 || i >= HISTORY_ENTRIES ||
        s_QueryHistoryList[i].text[0] == 0)
        return nullptr;
    // Each index has its own buffer, so texts of different entries can be held side by side;
    // asking for the same index again overwrites its text.
    std::memcpy(s_Shown[i], s_QueryHistoryList[i].text, sizeof(char16_t) * HISTORY_ENTRY_CHARS);
    s_Shown[i][HISTORY_ENTRY_CHARS] = 0;
    return s_Shown[i];
}

int32_t MoveHistoryEntryToFront(int32_t i) {
    // An empty entry never goes in front: it would end the list there.
    if (s_QueryHistoryList == nullptr || i < 1 || i >= CountHistoryEntries()) return -1;
    // Copied first because the shift overwrites slot i. With i = 2, A B C D E becomes C A B D E.
    const QueryHistoryEntry kept = s_QueryHistoryList[i];
    std::memmove(&s_QueryHistoryList[1], &s_QueryHistoryList[0],
                 sizeof(QueryHistoryEntry) * size_t(i));
    s_QueryHistoryList[0] = kept;
    s_QueryHistoryList[0].text[HISTORY_ENTRY_CHARS] = 0;
    SaveQueryHistory();
    return 0;
}
