// Guidance sentences: one upcoming manoeuvre turned into the prompt items said after the distance
// word, recorded clips of the voice package (item kind 0, prompt ids) or, with the speech voice,
// texts (kind 1) into which road names, sign texts, route-point names and direction signs are
// put. The composed texts live in the guidance context's sentence buffers until the next
// announcement, so the two sentences of one announcement never share a buffer.
#pragma once

#include "guidance/guidance_context.h"
#include "guidance/voice/prompt_table.h"

#include <cstdint>

struct NavContext;

constexpr int32_t SENTENCE_ITEMS = 3; // the most items of one sentence
constexpr int32_t SENTENCE_NAME_UNITS = 64;
constexpr int32_t DIRECTION_SIGN_UNITS = 128; // each followed by as many kept empty

// The item count written (0: nothing to say). noDistance: no distance word was put before the
// sentence; chained: it follows the linking prompt.
int32_t BuildManeuverSentence(NavContext* nav, const UpcomingManeuver& m, int32_t noDistance,
                              int32_t chained, PromptItem* items, int32_t maxItems);
// The spoken direction of a junction picture's sign (text mode): the items written.
int32_t BuildJunctionSentence(NavContext* nav, const UpcomingManeuver& m, PromptItem* items,
                              int32_t maxItems);
// The sign part `part` (parts separated by '*') with the names of the last link put in at its
// '@': 0 nothing, 1 the sign part alone, 2 with names or the direction, the text's bytes less 2
// when it is full. out is the whole buffer of outBytes: the text takes its first half and the
// empty text that follows it starts at the second, which is cleared too; nothing is written
// past outBytes. A direction (the manoeuvre's turn word) goes where the exit's names go, before
// them, or after the sign part without '@', when the sign says none of the package's turn
// words.
int32_t BuildDirectionSignText(const RouteLinkEntry& first, const RouteLinkEntry& last,
                               int32_t part, const char16_t* signText, int32_t signBytes,
                               const char16_t* fallbackName, char16_t* out, int32_t outBytes,
                               const char16_t* direction = nullptr);
// From the ring entry at ringIndex on, the first of kind 1, 2 or 6: 0, or -1.
int32_t FindNextDecisionLink(NavContext* nav, int16_t ringIndex, uint32_t* cell, uint32_t* link);
bool IsSpecialSignCode(uint32_t code);
