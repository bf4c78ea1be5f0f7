// The card kit's prompt table: the words of every prompt id 0..264 of the sample voice set, as
// the prompt roles and the guidance sentences use them. No Latin letters: the speech voice may
// blank them.
#pragma once

#include <cstdint>
#include <string>

struct VoiceWord {
    int32_t id;
    uint32_t kind; // 1 clip only, 3 clip and text
    std::u16string text;
};

// The 265 entries in id order.
const VoiceWord* VoiceWordTable();
constexpr int32_t VOICE_WORD_COUNT = 265;
