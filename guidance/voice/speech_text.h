// Speech text preparation: the UTF-16 text at the start of the current prompt buffer is cleaned
// (punctuation and markup the engine would read aloud), respelt, given pinyin marks for the
// two characters guidance reads otherwise than the engine, optionally stripped of Latin letters,
// and synthesised in place. Every step works in place on a text with room for 260 units.
#pragma once

#include <cstdint>

// Read the part of a name between '<' and '>' (as "原..."); else it is dropped.
extern uint16_t g_ReadBracketedNames;

constexpr const char16_t* NAVIGATION_END_TEXT = u"本次导航结束";
constexpr uint32_t NAVIGATION_END_SAVE_MASK = 517;

// True when the zero-terminated text holds the word.
bool ContainsText(const char16_t* text, const char16_t* word);
// Prepares and synthesises the text in the current prompt buffer: the length of the WAV image
// made there, or 0 when there is nothing to say.
int32_t PreparePromptText();
// Removes % & * # @ + - : . , ; _ " blank ( ) / in place (255 characters at most are kept; 256
// units are written back); the new length.
int32_t StripPromptPunctuation(char16_t* text);
void CleanSpeechPunctuation(char16_t* text);
void ApplySpeechSubstitutions(char16_t* text);
void AddPronunciationMarks(char16_t* text);
