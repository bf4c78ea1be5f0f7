// Card kit: the letter key of a name, what a driver types to find it by pinyin initials. The
// letters of each character are the system's own (GetPinyinInitials, platform/pinyin.h), so the
// data and the system's list filters agree; the kit only orders them, most likely first:
//   1. the reading a word of the name gives (CC-CEDICT, tools/cedictkit/cedict.h): 银行 YH,
//      重庆 CQ; the name is cut into the dictionary's words covering most of its characters;
//   2. else the character's most common reading (kMandarin of the Unicode Han database lists it
//      first: 区 Q, not O);
//   3. then the readings other words of the name give and the character's common reading;
//   4. then the rest, those CC-CEDICT's words read more often first.
// The key holds the combinations one after another, TAB between them, the likeliest first (a
// character's less likely letter costs more, the more so the rarer CC-CEDICT reads it so), as
// many as the 127 bytes of a hit hold. Without CC-CEDICT the kit says so once and keys start
// from the common readings.
#pragma once

#include "tools/cedictkit/cedict.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

constexpr size_t KIT_LETTER_KEY_BYTES = 127;

struct KitReadings {
    // Per word of 2 characters or more, the initials of each reading (common words' first,
    // then names', in the dictionary's order), only where every letter is one the system's
    // table gives the character.
    std::unordered_map<std::u16string, std::vector<std::string>> words;
    size_t longest = 0;
    // Per character, how many of those readings start it with each letter 'A'..'Z'.
    std::unordered_map<char16_t, std::array<uint32_t, 26>> letterCounts;
};

KitReadings KitReadingsFromCedict(const std::vector<CedictWord>& words);
// CC-CEDICT's readings (CedictPath()), read once; empty when the file cannot be read, which is
// said once on standard error.
const KitReadings& KitCedictReadings();

// The key with CC-CEDICT's readings, or with those given.
std::string KitLetterKey(const std::u16string& name);
std::string KitLetterKeyWith(const std::u16string& name, const KitReadings& readings);

// kMandarin's first reading's initial of U+4E00..U+9FA5 ('.' none; generated).
extern const char kKitCommonInitials[];
// That initial, 0 for a character outside the range or without the field.
char KitCommonInitial(char16_t c);
