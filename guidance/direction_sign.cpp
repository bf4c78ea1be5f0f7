#include "guidance/direction_sign.h"

#include "guidance/road_links.h"
#include "mapdb/map_instance.h"

#include <cstring>

namespace {

constexpr int32_t kSignChars = 256;

bool IsSeparator(char16_t c) {
    return c == u'(' || c == u')' || c == u',' || c == u'*' || c == u';';
}

// Copies the name starting at text[at] up to the next separator into dest (cut to its room) and
// answers the index of that separator (or of the end).
int32_t TakeName(const char16_t* text, int32_t at, char16_t* dest) {
    int32_t n = 0;
    for (; text[at] != 0 && !IsSeparator(text[at]); ++at)
        if (n < DIRECTION_SIGN_PART_CHARS) dest[n++] = text[at];
    dest[n] = 0;
    return at;
}

} // namespace

int32_t SplitDirectionSign(const char16_t* text, DirectionSignParts* parts) {
    if (parts == nullptr) return -1;
    std::memset(parts, 0, sizeof *parts);
    if (text == nullptr || text[0] == 0 || IsMapTextNarrow() != 0) return -1;
    int32_t at = TakeName(text, 0, parts->first);
    if (parts->first[0] != 0) parts->flags |= DIRECTION_SIGN_HAS_FIRST;
    if (text[at] == u'(') {
        char16_t name[DIRECTION_SIGN_PART_CHARS + 1];
        do {
            at = TakeName(text, at + 1, name);
            if (name[0] != 0 && parts->middleCount < DIRECTION_SIGN_MIDDLE_LIMIT)
                std::memcpy(parts->middle[parts->middleCount++], name, sizeof name);
        } while (text[at] == u',');
        if (parts->middleCount > 0) parts->flags |= DIRECTION_SIGN_HAS_MIDDLE;
    }
    // Whatever stands between the names and the '*' (a stray ')' or text) is not a name.
    while (text[at] != 0 && text[at] != u'*')
        ++at;
    if (text[at] == u'*') {
        TakeName(text, at + 1, parts->last);
        if (parts->last[0] != 0) parts->flags |= DIRECTION_SIGN_HAS_LAST;
    }
    return 0;
}

int32_t BuildLinkNameText(int32_t wantDirections, uint32_t cell, int32_t link, int32_t direction,
                          char16_t* out, int32_t outBytes) {
    if (out == nullptr || outBytes < 2) return 0;
    out[0] = 0;
    RoadLinkInfo info{};
    if (GetRoadLinkInfo(cell, link, &info) != 0) return 0;
    char16_t sign[kSignChars + 1] = {};
    if (GetLinkSignText(cell, link, direction, sign, int16_t(sizeof sign)) != 0) return 0;
    DirectionSignParts parts{};
    if (SplitDirectionSign(sign, &parts) != 0) return 0;
    const int32_t room = outBytes / 2 - 1;
    int32_t n = 0;
    auto put = [&](const char16_t* s) {
        for (; *s != 0 && n < room; ++s)
            out[n++] = *s;
    };
    if (wantDirections != 0) {
        for (int32_t k = 0; k < parts.middleCount; ++k) {
            if (k > 0) put(u",");
            put(parts.middle[k]);
        }
        // A name cut by the room must not leave a separator behind.
        if (n > 0 && out[n - 1] == u',') --n;
    } else {
        put(parts.first);
    }
    out[n] = 0;
    return n * 2;
}
