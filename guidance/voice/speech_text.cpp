#include "guidance/voice/speech_text.h"
#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/tts_driver.h"
#include "guidance/voice/voice_links.h"
#include "platform/strutil.h"

#include <cstring>

uint16_t g_ReadBracketedNames;

namespace {

constexpr int32_t kWorkUnits = 256;
constexpr int32_t kMarkLimit = 250;
constexpr int32_t kLatinLimit = 300;

bool IsStripped(char16_t c) {
    for (char16_t s : u"%&*#@+-:.,;_\" ()/")
        if (s != 0 && c == s) return true;
    return false;
}

void CopyBack(char16_t* text, const char16_t* work, int32_t n) {
    std::memcpy(text, work, size_t(n) * 2);
    text[n] = 0;
}

} // namespace

bool ContainsText(const char16_t* text, const char16_t* word) {
    if (text == nullptr || word == nullptr) return false;
    for (const char16_t* p = text; *p != 0; ++p) {
        int32_t i = 0;
        while (word[i] != 0 && p[i] == word[i])
            ++i;
        if (word[i] == 0) return true;
    }
    return false;
}

int32_t StripPromptPunctuation(char16_t* text) {
    if (text == nullptr || text[0] == 0) return 0;
    char16_t work[kWorkUnits] = {};
    int32_t n = 0;
    for (const char16_t* p = text; *p != 0 && n < kWorkUnits - 1; ++p)
        if (!IsStripped(*p)) work[n++] = *p;
    std::memcpy(text, work, sizeof work);
    return n;
}

void CleanSpeechPunctuation(char16_t* text) {
    if (text == nullptr) return;
    int32_t n = GetWideLength(text);
    for (int32_t i = 0; i < n; ++i) {
        if (text[i] == u'w')
            text[i] = u',';
        else if (text[i] == u'W' && i > 0 && i + 1 < n && text[i - 1] == u'[' &&
                 text[i + 1] == u']')
            text[i] = u',';
    }
    int32_t open = -1, close = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (text[i] == u'(') open = i;
        if (text[i] == u')') close = i;
    }
    // A closing remark in round brackets is not read.
    if (open >= 0 && close > open)
        std::memmove(text + open, text + close + 1, size_t(n - close) * 2);
}

void ApplySpeechSubstitutions(char16_t* text) {
    if (text == nullptr) return;
    int32_t n = GetWideLength(text);
    if (n > kWorkUnits - 1) n = kWorkUnits - 1;
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (text[i] == 0x6E7F && text[i + 1] == 0x5730) { // read as its homophone 师弟
            text[i] = 0x5E08;
            text[i + 1] = 0x5F1F;
        }
    }
    char16_t work[kWorkUnits];
    int32_t out = 0;
    for (int32_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        if (c == u'<') {
            if (g_ReadBracketedNames == 1) {
                work[out++] = 0x539F; // 原
                continue;
            }
            int32_t close = i + 1;
            while (close < n && text[close] != u'>')
                ++close;
            if (close < n) {
                i = close;
                continue;
            }
        } else if (c == u'>' && g_ReadBracketedNames == 1) {
            continue;
        }
        work[out++] = c;
    }
    CopyBack(text, work, out);
}

void AddPronunciationMarks(char16_t* text) {
    if (text == nullptr) return;
    char16_t work[kMarkLimit + 16];
    int32_t out = 0;
    for (const char16_t* p = text; *p != 0 && out < kMarkLimit; ++p) {
        work[out++] = *p;
        const char16_t* mark = *p == 0x8F6C ? u"[=zhuan3]" : *p == 0x5DE6 ? u"[=zuo2]" : nullptr;
        for (; mark != nullptr && *mark != 0; ++mark)
            work[out++] = *mark;
    }
    CopyBack(text, work, out);
}

int32_t PreparePromptText() {
    auto* text = static_cast<char16_t*>(CurrentPromptBuffer());
    if (text == nullptr) return 0;
    if (g_NaviConfig.PromptFilter == 1 && StripPromptPunctuation(text) == 0) return 0;
    if (g_MainSettings == nullptr || g_MainSettings->VoiceMuted == 1) return 0;
    NavContext* nav = GetNavContext();
    bool simulating = nav != nullptr && nav->vehicle != nullptr && nav->vehicle->stateByte == 2;
    if (ContainsText(text, NAVIGATION_END_TEXT) && !simulating)
        g_VoiceLinks.SaveParams(NAVIGATION_END_SAVE_MASK);
    CleanSpeechPunctuation(text);
    ApplySpeechSubstitutions(text);
    AddPronunciationMarks(text);
    if (g_MainSettings->TtsVoiceStyle != 0 && text[0] != 0) {
        for (int32_t i = 0; i < kLatinLimit && text[i] != 0; ++i)
            if ((text[i] >= u'A' && text[i] <= u'Z') || (text[i] >= u'a' && text[i] <= u'z'))
                text[i] = u' ';
    }
    int32_t riff = TtsSynthesizeToWave(text, PROMPT_BUFFER_BYTES);
    // A header without samples says nothing; the image is sent whole, RIFF size + 8.
    return riff > int32_t(WAV_HEADER_BYTES - 8) ? riff + 8 : 0;
}
