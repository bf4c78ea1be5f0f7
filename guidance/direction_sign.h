// Direction signs: a sign text names the sign's own place (first name), the places it points to
// (middle names, in brackets) and, after '*', a last name: "F(M1,M2)*L;".
#pragma once

#include <cstdint>

constexpr int32_t DIRECTION_SIGN_PART_CHARS = 19;
constexpr int32_t DIRECTION_SIGN_MIDDLE_LIMIT = 5;
constexpr uint16_t DIRECTION_SIGN_HAS_FIRST = 1;
constexpr uint16_t DIRECTION_SIGN_HAS_MIDDLE = 2;
constexpr uint16_t DIRECTION_SIGN_HAS_LAST = 4;

struct DirectionSignParts {
    uint16_t flags;       // DIRECTION_SIGN_HAS_*
    uint16_t middleCount; // at most DIRECTION_SIGN_MIDDLE_LIMIT
    char16_t first[DIRECTION_SIGN_PART_CHARS + 1];
    char16_t middle[DIRECTION_SIGN_MIDDLE_LIMIT][DIRECTION_SIGN_PART_CHARS + 1];
    char16_t last[DIRECTION_SIGN_PART_CHARS + 1];
};
static_assert(sizeof(DirectionSignParts) == 4 + 7 * 40);

// 0, or -1 (parts cleared) for no parts record, an empty text or narrow map texts. Names longer
// than their room are cut; middle names past the fifth are dropped.
int32_t SplitDirectionSign(const char16_t* text, DirectionSignParts* parts);

// The names a link's sign shows for the travel direction: the middle names joined by ","
// (wantDirections) or the first name, cut to outBytes and terminated. The bytes written, 0 when
// the link has no such name.
int32_t BuildLinkNameText(int32_t wantDirections, uint32_t cell, int32_t link, int32_t direction,
                          char16_t* out, int32_t outBytes);
