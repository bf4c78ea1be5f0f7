/*
 * Turns a name into a key of pinyin initials: whole letter strings separated by tabs, cheapest
 * first. Dictionary words are boiled down to readings; the name is cut into such words, each
 * character gets a column of candidate letters with costs, and a best-first search over the
 * columns emits combinations until the key's byte limit is reached. The system's initials table
 * filters everything: a letter it does not list for a character is never used, and a character
 * without letters adds nothing to the key.
 */
#include "tools/searchkit/letter_key.h"

#include "platform/pinyin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <queue>

namespace {

std::string SystemInitials(char16_t c) {
    char out[8] = {};
    GetPinyinInitials(uint16_t(c), out);
    return out;
}

// The initials of a reading ("Chong2 qing4") of word, or empty unless it has one syllable a
// character and each starts with a letter the system's table gives that character.
std::string ReadingInitials(const std::u16string& word, const std::string& pinyin) {
    std::string out;
    for (size_t at = 0; at < pinyin.size();) {
        // After the last syllable the search for a space finds nothing, and the minimum turns that
        // into the end of the string.
        const size_t end = std::min(pinyin.find(' ', at), pinyin.size());
        if (end > at) {
            // Also keeps the index into the word below within bounds when there are more syllables
            // than characters.
            if (out.size() >= word.size()) return "";
            char c = pinyin[at];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c < 'A' || c > 'Z' || SystemInitials(word[out.size()]).find(c) == std::string::npos)
                return "";
            out.push_back(c);
        }
        at = end + 1;
    }
    return out.size() == word.size() ? out : "";
}

// The letter each character gets from the words of the cut that covers most characters with the
// fewest words (at a tie the longer word first); 0 outside any word.
std::vector<char> WordLetters(const std::u16string& name, const KitReadings& readings) {
    const size_t n = name.size();
    std::vector<char> letters(n, 0);
    if (readings.words.empty()) return letters;
    // The best cut of the name from one position to its end; length is that of the word starting
    // there, or 0 if the character stays outside any word.
    struct Cut {
        size_t covered = 0, words = 0, length = 0;
    };
    std::vector<Cut> best(n + 1);
    // Runs backwards so that the cuts after a word are already known. For ABCD with the words ABC,
    // AB and CD, AB and CD win by covering four characters against three. Longer words are tried
    // first and only a strictly better cut replaces one, which settles ties.
    for (size_t i = n; i-- > 0;) {
        best[i] = Cut{best[i + 1].covered, best[i + 1].words, 0};
        for (size_t len = std::min(readings.longest, n - i); len >= 2; --len) {
            if (readings.words.count(name.substr(i, len)) == 0) continue;
            const Cut c{best[i + len].covered + len, best[i + len].words + 1, len};
            if (c.covered > best[i].covered ||
                (c.covered == best[i].covered && c.words < best[i].words))
                best[i] = c;
        }
    }
    for (size_t i = 0; i < n;) {
        const size_t len = best[i].length;
        if (len == 0) {
            ++i;
            continue;
        }
        // The first reading listed is the preferred one. It has exactly one letter per character,
        // as ReadingInitials rejects anything else.
        const std::string& first = readings.words.at(name.substr(i, len)).front();
        for (size_t k = 0; k < len; ++k)
            letters[i + k] = first[k];
        i += len;
    }
    return letters;
}

struct Choice {
    char letter;
    int32_t cost; // eighths
};

// One character's letters, cheapest first.
std::vector<Choice> Column(char16_t c, char wordLetter, const std::string& otherWordLetters,
                           const KitReadings& readings) {
    const std::string letters = SystemInitials(c);
    std::vector<Choice> column;
    // A letter already in the column is ignored, so the first call for it fixes its cost. The
    // calls below therefore run from cheap to dear, and the column ends up sorted by cost, which
    // the search in KitLetterKeyWith relies on.
    const auto add = [&](char letter, int32_t cost) {
        if (letter == 0 || letters.find(letter) == std::string::npos) return;
        for (const Choice& k : column)
            if (k.letter == letter) return;
        column.push_back(Choice{letter, cost});
    };
    const char common = KitCommonInitial(c);
    add(wordLetter, 0);
    // Free when no word letter was accepted; otherwise it is a second choice at 8.
    add(common, column.empty() ? 0 : 8);
    if (column.empty() && !letters.empty()) add(letters[0], 0);
    for (char l : otherWordLetters)
        add(l, 8);
    // The rest: more often read so in the dictionary's words first, each halving of that count
    // costing one more.
    const auto counts = readings.letterCounts.find(c);
    const auto count = [&](char l) -> uint32_t {
        return counts == readings.letterCounts.end() || l < 'A' || l > 'Z'
                   ? 0
                   : counts->second[size_t(l - 'A')];
    };
    std::string rest;
    for (char l : letters)
        if (std::none_of(column.begin(), column.end(),
                         [l](const Choice& k) { return k.letter == l; }))
            rest.push_back(l);
    std::stable_sort(rest.begin(), rest.end(), [&](char a, char b) { return count(a) > count(b); });
    uint32_t most = 0;
    for (char l : letters)
        most = std::max(most, count(l));
    // If the most frequent letter was counted 31 times and this one 7, the ratio 32 to 8 is two
    // halvings, so the cost is 16 + 16 = 32. Adding one keeps a count of zero from dividing by
    // zero.
    for (char l : rest)
        add(l, 16 + int32_t(std::lround(8.0 * std::log2((most + 1.0) / (count(l) + 1.0)))));
    return column;
}

} // namespace

char KitCommonInitial(char16_t c) {
    if (c < 0x4E00 || c > 0x9FA5) return 0;
    const char l = kKitCommonInitials[c - 0x4E00];
    return l >= 'A' && l <= 'Z' ? l : 0;
}

KitReadings KitReadingsFromCedict(const std::vector<CedictWord>& words) {
    KitReadings r;
    // Common words' readings before names': 行 in 银行 is a bank's before anyone's name.
    for (const bool names : {false, true})
        for (const CedictWord& w : words) {
            if (w.name != names) continue;
            const std::string initials = ReadingInitials(w.simplified, w.pinyin);
            if (initials.empty()) continue;
            // Reached only with initials in hand, so no word is ever left with an empty list;
            // WordLetters takes the first element without checking.
            std::vector<std::string>& list = r.words[w.simplified];
            // A repeated reading of the same word is counted once in the letter counts too.
            if (std::find(list.begin(), list.end(), initials) != list.end()) continue;
            list.push_back(initials);
            r.longest = std::max(r.longest, w.simplified.size());
            for (size_t k = 0; k < initials.size(); ++k)
                ++r.letterCounts[w.simplified[k]][size_t(initials[k] - 'A')];
        }
    return r;
}

const KitReadings& KitCedictReadings() {
    // Loaded on first use and shared by later calls. A failed load is kept as well: the message
    // appears once, and empty readings leave only the single-character letters.
    static const KitReadings readings = [] {
        std::vector<CedictWord> words;
        std::string error;
        if (!ReadCedictWords(CedictPath(), 16, &words, &error)) {
            std::fprintf(stderr,
                         "searchkit: letter keys without word readings (%s): each character's "
                         "most common reading comes first\n",
                         error.c_str());
            return KitReadings{};
        }
        return KitReadingsFromCedict(words);
    }();
    return readings;
}

std::string KitLetterKey(const std::u16string& name) {
    return KitLetterKeyWith(name, KitCedictReadings());
}

std::string KitLetterKeyWith(const std::u16string& name, const KitReadings& readings) {
    const std::vector<char> wordLetters = WordLetters(name, readings);
    // The letters the name's other words give each character.
    std::vector<std::string> other(name.size());
    // Looks at every dictionary word anywhere in the name, overlapping ones included, and not just
    // at those of the chosen cut.
    for (size_t i = 0; i < name.size() && !readings.words.empty(); ++i)
        for (size_t len = 2; len <= std::min(readings.longest, name.size() - i); ++len) {
            const auto w = readings.words.find(name.substr(i, len));
            if (w == readings.words.end()) continue;
            for (const std::string& initials : w->second)
                for (size_t k = 0; k < len; ++k)
                    if (other[i + k].find(initials[k]) == std::string::npos)
                        other[i + k].push_back(initials[k]);
        }
    std::vector<std::vector<Choice>> columns;
    for (size_t i = 0; i < name.size(); ++i) {
        std::vector<Choice> c = Column(name[i], wordLetters[i], other[i], readings);
        if (!c.empty()) columns.push_back(std::move(c));
    }
    if (columns.empty()) return "";
    // Each combination takes one byte per column plus a tab, except that the last has no tab. With
    // a limit of 99 bytes, three columns would leave room for 25: 75 letters and 24 tabs. A name
    // with more columns than the limit allows gets an empty key.
    const size_t room = (KIT_LETTER_KEY_BYTES + 1) / (columns.size() + 1);
    // Best first over the combinations: a combination's parent lowers its last raised column,
    // so each is reached once, never before a cheaper one.
    struct Combination {
        int32_t cost;
        std::vector<uint8_t> at;
        size_t last; // the last raised column
        // At equal cost the lower choice numbers come first, so the order is fully determined.
        bool operator>(const Combination& o) const {
            return cost != o.cost ? cost > o.cost : at > o.at;
        }
    };
    std::priority_queue<Combination, std::vector<Combination>, std::greater<Combination>> open;
    int32_t base = 0;
    for (const std::vector<Choice>& c : columns)
        base += c[0].cost;
    open.push(Combination{base, std::vector<uint8_t>(columns.size(), 0), 0});
    std::string key;
    for (size_t made = 0; made < room && !open.empty(); ++made) {
        const Combination c = open.top();
        open.pop();
        if (!key.empty()) key += '\t';
        for (size_t i = 0; i < columns.size(); ++i)
            key += columns[i][c.at[i]].letter;
        // Only the last raised column and those after it are raised. With two columns of two
        // choices, 00 leads to 10 and 01, and 11 comes from 10 alone, so no combination is queued
        // twice.
        for (size_t i = c.last; i < columns.size(); ++i) {
            if (size_t(c.at[i]) + 1 >= columns[i].size()) continue;
            Combination next = c;
            ++next.at[i];
            // Never lowers the cost, because columns are sorted; that is why the queue hands out
            // combinations in rising order.
            next.cost += columns[i][next.at[i]].cost - columns[i][c.at[i]].cost;
            next.last = i;
            open.push(std::move(next));
        }
    }
    return key;
}
