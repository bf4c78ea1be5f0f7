// The voice package's prompt table and the prompt items every prompt builder produces.
// VOICEWAVE.VPK holds voice sets of 265 prompt entries (a WAV clip and a text each); start-up
// loads set 1 into g_PromptTable once and nothing writes it afterwards: the player reads clip
// offsets and sizes from it on every prompt. GetPromptItem turns a prompt id into the clip id or
// the prompt's text, as the speech-voice switch says.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t PROMPT_COUNT = 265; // ids 0..264
constexpr int32_t PROMPT_TEXT_UNITS = 32;
constexpr uint32_t PROMPT_ENTRY_BYTES = 76;
constexpr uint32_t VOICE_SET_ENTRY_BYTES = 24;
constexpr const char* VOICE_PACKAGE_NAME = "/VOICEWAVE.VPK";
// The largest clip the player can use: one prompt buffer.
constexpr uint32_t PROMPT_BUFFER_BYTES = 0x80000;

// Byte places of the package head and a voice-set directory entry.
namespace vpk {
constexpr uint32_t kUnusedWord = 48, kSetCount = 52, kDirectory = 56;
constexpr uint32_t kSetId = 0, kPromptCount = 8, kTableOffset = 12;
constexpr uint32_t kEntryKind = 0, kClipOffset = 4, kClipSize = 8, kText = 12;
} // namespace vpk

// Entry kinds: 1 clip only, 2 text only, anything else both (clip without the speech voice).
constexpr uint32_t PROMPT_ENTRY_CLIP_ONLY = 1;
constexpr uint32_t PROMPT_ENTRY_TEXT_ONLY = 2;

struct PromptTableEntry {
    uint32_t kind;
    uint32_t clipOffset; // in the package file
    uint32_t clipSize;   // 0: no clip
    char16_t text[PROMPT_TEXT_UNITS];
};
static_assert(sizeof(PromptTableEntry) == PROMPT_ENTRY_BYTES);

extern PromptTableEntry g_PromptTable[PROMPT_COUNT];
extern int32_t g_PromptCount; // entries of the loaded set (0: none)

// One element of a prompt. Kinds: 0 a clip (value a prompt id); 1 a prompt id (below 0x10000)
// or a zero-terminated UTF-16 text, -1 the end marker of a sentence; 2 a narrow wave-file path.
constexpr uint32_t PROMPT_ITEM_CLIP = 0;
constexpr uint32_t PROMPT_ITEM_TEXT = 1;
constexpr uint32_t PROMPT_ITEM_WAVE = 2;
constexpr intptr_t PROMPT_ITEM_END = -1;
constexpr intptr_t PROMPT_ID_LIMIT = 0x10000;

struct PromptItem {
    uint32_t kind;
    intptr_t value; // pointer-sized: a text or path address where the unit kept 32 bits
};

// Prompt ids with a fixed role.
namespace prompt_id {
constexpr int32_t kTone = 1, kReroute = 2, kPrompt5 = 5, kOverSpeed = 162, kSevereOverSpeed = 163,
                  kRouteStart = 178, kFarDistance = 184, kGpsFirstFix = 187, kGpsLost = 188,
                  kGpsBack = 189, kTextAppend = 243;
constexpr int32_t kCustomName = 999, kCustomText = 1000; // the custom text buffer
} // namespace prompt_id

// An alert the user may attach to a saved place.
constexpr int32_t ALERT_CHOICE_COUNT = 11;
constexpr int32_t ALERT_TEXT_UNITS = 24;
struct AlertPromptChoice {
    int32_t promptId;
    char16_t text[ALERT_TEXT_UNITS];
};
static_assert(sizeof(AlertPromptChoice) == 52);
extern AlertPromptChoice g_AlertPromptChoices[ALERT_CHOICE_COUNT];

// Loads voice set voiceSetId of programDir + "/VOICEWAVE.VPK": 1, or 0 when the file does not
// open, has no set, lacks that set or the set has no prompts. At most 265 entries are taken; a
// clip outside the file or larger than a prompt buffer is left out (its text stays); every
// text ends within its 32 units.
int32_t LoadPromptTable(const char* programDir, int32_t voiceSetId);
// Empties the table (start-up before loading; tests).
void ClearPromptTable();
// The item value of a prompt id: the custom text buffer for 999 and 1000, -1 outside 0..264,
// else the id or the address of its text (see the entry kinds).
intptr_t GetPromptItem(int32_t id);
// 1 when the speech voice of the settings is on.
int32_t IsTtsVoiceActive();
void LoadAlertPromptChoices();
// The custom text buffer of prompt ids 999 and 1000 (the text of the last alert choice).
char16_t* CustomPromptText();
// Copies the UTF-16 name of route point index (65535 the start, the last route section's index
// the destination, else that via point) into out, at most min(maxBytes, 256) bytes.
void GetRoutePointLabel(int32_t index, char16_t* out, int32_t maxBytes);
