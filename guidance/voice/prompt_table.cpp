#include "guidance/voice/prompt_table.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"

#include <cstring>

PromptTableEntry g_PromptTable[PROMPT_COUNT];
int32_t g_PromptCount = 0;
AlertPromptChoice g_AlertPromptChoices[ALERT_CHOICE_COUNT];

namespace {

struct ChoiceRow {
    int32_t promptId;
    const char16_t* text;
};
constexpr ChoiceRow kAlertChoices[ALERT_CHOICE_COUNT] = {
    {-1, u"无声"},          {1, u"警告"},
    {201, u"请注意"},       {202, u"您辛苦了"},
    {199, u"已到您家附近"}, {200, u"已到公司附近"},
    {196, u"接近检查站"},   {198, u"到达休息地附近"},
    {207, u"前方有监控"},   {206, u"前方是测速区域"},
    {999, u"播放当前地址"},
};

bool ReadAt(Stream* file, uint32_t offset, uint8_t* buffer, uint32_t n) {
    return ReadBytesAt(file, offset, buffer, n) == n;
}

uint32_t FileSize(Stream* file) {
    if (FileSeek(file, 0, SEEK_END) != 0) return 0;
    int32_t size = FileTell(file);
    return size > 0 ? uint32_t(size) : 0;
}

void DecodeEntry(const uint8_t* raw, uint32_t fileSize, PromptTableEntry* entry) {
    entry->kind = GetLe32(raw + vpk::kEntryKind);
    entry->clipOffset = GetLe32(raw + vpk::kClipOffset);
    entry->clipSize = GetLe32(raw + vpk::kClipSize);
    // A clip the file does not hold, or that no prompt buffer can take, is absent.
    uint64_t end = uint64_t(entry->clipOffset) + entry->clipSize;
    if (entry->clipSize == 0 || end > fileSize || entry->clipSize >= PROMPT_BUFFER_BYTES) {
        entry->clipOffset = 0;
        entry->clipSize = 0;
    }
    for (int32_t i = 0; i < PROMPT_TEXT_UNITS; ++i)
        entry->text[i] = char16_t(GetLe16(raw + vpk::kText + 2 * i));
    entry->text[PROMPT_TEXT_UNITS - 1] = 0;
}

} // namespace

void ClearPromptTable() {
    std::memset(g_PromptTable, 0, sizeof g_PromptTable);
    g_PromptCount = 0;
}

int32_t LoadPromptTable(const char* programDir, int32_t voiceSetId) {
    char path[300];
    size_t n = programDir != nullptr ? strnlen(programDir, 256) : 0;
    std::memcpy(path, programDir != nullptr ? programDir : "", n);
    std::memcpy(path + n, VOICE_PACKAGE_NAME, std::strlen(VOICE_PACKAGE_NAME) + 1);
    Stream* file = FileOpen(path, "rb");
    if (file == nullptr) return 0;
    uint32_t fileSize = FileSize(file);
    uint8_t head[8];
    int32_t result = 0;
    if (ReadAt(file, vpk::kUnusedWord, head, 8)) {
        uint32_t setCount = GetLe32(head + 4);
        uint32_t promptCount = 0, tableOffset = 0;
        bool found = false;
        uint8_t dir[VOICE_SET_ENTRY_BYTES];
        for (uint32_t i = 0; i < setCount && !found; ++i) {
            if (!ReadAt(file, vpk::kDirectory + i * VOICE_SET_ENTRY_BYTES, dir, sizeof dir)) break;
            if (GetLeI32(dir + vpk::kSetId) != voiceSetId) continue;
            found = true;
            promptCount = GetLe32(dir + vpk::kPromptCount);
            tableOffset = GetLe32(dir + vpk::kTableOffset);
        }
        if (found && promptCount >= 1 && promptCount < 0x80000000u) {
            // Ids above 264 are never asked for: the table keeps 265.
            uint32_t take = promptCount < uint32_t(PROMPT_COUNT) ? promptCount : PROMPT_COUNT;
            ClearPromptTable();
            uint8_t raw[PROMPT_ENTRY_BYTES];
            for (uint32_t k = 0; k < take; ++k) {
                uint64_t at = uint64_t(tableOffset) + uint64_t(k) * PROMPT_ENTRY_BYTES;
                if (at + PROMPT_ENTRY_BYTES > fileSize ||
                    !ReadAt(file, uint32_t(at), raw, sizeof raw))
                    break; // a table cut short leaves the rest empty
                DecodeEntry(raw, fileSize, &g_PromptTable[k]);
            }
            g_PromptCount = int32_t(take);
            result = 1;
        }
    }
    FileClose(file);
    return result;
}

char16_t* CustomPromptText() {
    return g_AlertPromptChoices[ALERT_CHOICE_COUNT - 1].text;
}

int32_t IsTtsVoiceActive() {
    return g_MainSettings != nullptr && g_MainSettings->TtsVoiceOn != 0 ? 1 : 0;
}

intptr_t GetPromptItem(int32_t id) {
    if (id == prompt_id::kCustomName || id == prompt_id::kCustomText)
        return reinterpret_cast<intptr_t>(CustomPromptText());
    if (id < 0 || id >= PROMPT_COUNT) return PROMPT_ITEM_END;
    const PromptTableEntry& e = g_PromptTable[id];
    intptr_t text = reinterpret_cast<intptr_t>(e.text);
    if (IsTtsVoiceActive() == 0) return e.kind == PROMPT_ENTRY_TEXT_ONLY ? text : id;
    return e.kind == PROMPT_ENTRY_CLIP_ONLY ? id : text;
}

void LoadAlertPromptChoices() {
    for (int32_t i = 0; i < ALERT_CHOICE_COUNT; ++i) {
        AlertPromptChoice& c = g_AlertPromptChoices[i];
        c.promptId = kAlertChoices[i].promptId;
        std::memset(c.text, 0, sizeof c.text);
        for (int32_t k = 0; k < ALERT_TEXT_UNITS - 1 && kAlertChoices[i].text[k] != 0; ++k)
            c.text[k] = kAlertChoices[i].text[k];
    }
}

void GetRoutePointLabel(int32_t index, char16_t* out, int32_t maxBytes) {
    if (out == nullptr || maxBytes < 2) return;
    int32_t bytes = maxBytes < 256 ? maxBytes : 256;
    std::memset(out, 0, size_t(bytes) & ~size_t(1));
    if (g_MainSettings == nullptr) return;
    const RoutePoint* point = nullptr;
    NavContext* nav = GetNavContext();
    int32_t lastSection = -1;
    if (nav != nullptr && nav->route != nullptr && nav->route->list != nullptr)
        lastSection = int32_t(nav->route->list->count) - 1;
    if (index == 65535)
        point = &g_MainSettings->StartPoint;
    else if (index == lastSection)
        point = &g_MainSettings->Destination;
    else if (index >= 0 && index < 10)
        point = &g_MainSettings->ViaPoints[index];
    if (point == nullptr) return;
    int32_t units = bytes / 2 - 1;
    for (int32_t i = 0; i < units && i < 20 && point->name[i] != 0; ++i)
        out[i] = point->name[i];
}
