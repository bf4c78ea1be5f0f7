/*
 * Answers a keyword from the character index: each character's postings are read into the loaded
 * set and joined by record with the accumulator, which leaves the records holding the characters
 * in the wanted arrangement. Lower scores are better; a score starts as the first character's
 * position, and scattered matches add to it. The joins write into the scratch set and the area's
 * set pointers are then swapped, so a pointer kept across a join can name another set.
 * SearchCharIndex must run before a Collect function, which turns the accumulator into list A. The
 * joins rely on groups sorted by position and postings sorted by place.
 */
#include "search/index/poi_char_index.h"

#include "platform/le_bytes.h"
#include "platform/utf16text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A group's key packs both numbers: 0x302 is position 2 with 3 postings.
uint32_t PositionOf(const CharGroup& g) {
    return g.key & 0xFF;
}
uint32_t CountOf(const CharGroup& g) {
    return g.key >> 8;
}

void Clear(CharSet* s) {
    s->groupCount = 0;
    s->postingCount = 0;
}

bool SamePlace(const CharPosting& a, const CharPosting& b) {
    return a.page == b.page && a.index == b.index;
}
bool PlaceBefore(const CharPosting& a, const CharPosting& b) {
    return a.page != b.page ? a.page < b.page : a.index < b.index;
}

// The posting of (page, index) in a group, or -1 (a group's postings are sorted by place).
int32_t FindInGroup(const CharSet* s, const CharGroup& g, const CharPosting& p) {
    const CharPosting* first = s->postings + g.first;
    const CharPosting* last = first + CountOf(g);
    const CharPosting* at = std::lower_bound(first, last, p, PlaceBefore);
    // The result counts from the start of the set's postings, not of the group, so it also indexes
    // the scores.
    return at != last && SamePlace(*at, p) ? int32_t(at - s->postings) : -1;
}

// The group of a position, or -1 (groups are sorted by position).
int32_t FindGroup(const CharSet* s, uint32_t position) {
    int32_t low = 0, high = s->groupCount;
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (PositionOf(s->groups[mid]) < position)
            low = mid + 1;
        else
            high = mid;
    }
    return low < s->groupCount && PositionOf(s->groups[low]) == position ? low : -1;
}

// Appends a group and returns its index; its postings follow with Append.
void OpenGroup(CharSet* out, uint32_t position) {
    // groupCount stays as it is until CloseGroup, so a group that gets no postings is overwritten
    // by the next one.
    out->groups[out->groupCount] = CharGroup{position, uint32_t(out->postingCount)};
}
void Append(CharSet* out, const CharPosting& p, int32_t score) {
    out->postings[out->postingCount] = p;
    out->scores[out->postingCount] = score;
    ++out->postingCount;
}
// Closes the open group: kept when it holds postings.
void CloseGroup(CharSet* out) {
    CharGroup& g = out->groups[out->groupCount];
    const uint32_t n = uint32_t(out->postingCount) - g.first;
    if (n == 0) return;
    // The number of postings is known only now; position 2 with 3 postings becomes 2 | 3 << 8 =
    // 770.
    g.key = PositionOf(g) | n << 8;
    ++out->groupCount;
}

// The target needs room for the source's groups and postings; its capacities stay its own.
void Copy(CharSet* to, const CharSet* from) {
    to->groupCount = from->groupCount;
    to->postingCount = from->postingCount;
    std::memcpy(to->groups, from->groups, sizeof(CharGroup) * size_t(from->groupCount));
    std::memcpy(to->postings, from->postings, sizeof(CharPosting) * size_t(from->postingCount));
    std::memcpy(to->scores, from->scores, sizeof(int32_t) * size_t(from->postingCount));
}

// Adjacent: an accumulated posting stays when the next character follows it directly.
void CombineAdjacent(const CharSet* acc, const CharSet* loaded, CharSet* out) {
    Clear(out);
    for (int32_t g = 0; g < acc->groupCount; ++g) {
        const CharGroup& ag = acc->groups[g];
        // Only the group one position on can hold a direct successor; accumulated groups ascend,
        // so the output's groups do too.
        const int32_t lg = FindGroup(loaded, PositionOf(ag) + 1);
        if (lg < 0) continue;
        OpenGroup(out, PositionOf(ag) + 1);
        for (uint32_t k = 0; k < CountOf(ag); ++k) {
            CharPosting p = acc->postings[ag.first + k];
            if (FindInGroup(loaded, loaded->groups[lg], p) < 0) continue;
            // The posting moves to the character just matched, so the next join looks one position
            // further; the score stays that of the word's start.
            p.position = uint8_t(PositionOf(ag) + 1);
            Append(out, p, acc->scores[ag.first + k]);
        }
        CloseGroup(out);
    }
}

// In order (anyOrder false: only accumulated groups before the loaded one) or in any order: a
// loaded posting stays when its record is accumulated, scored by the gap.
void CombineScattered(const CharSet* acc, const CharSet* loaded, CharSet* out, bool anyOrder) {
    Clear(out);
    for (int32_t g = 0; g < loaded->groupCount; ++g) {
        const CharGroup& lg = loaded->groups[g];
        OpenGroup(out, PositionOf(lg));
        for (uint32_t k = 0; k < CountOf(lg); ++k) {
            const CharPosting& lp = loaded->postings[lg.first + k];
            for (int32_t a = 0; a < acc->groupCount; ++a) {
                const CharGroup& ag = acc->groups[a];
                // Accumulated groups ascend by position, so in order no later group can lie before
                // the loaded one either.
                if (!anyOrder && PositionOf(ag) >= PositionOf(lg)) break;
                const int32_t at = FindInGroup(acc, ag, lp);
                if (at < 0) continue;
                const int32_t accPosition = acc->postings[at].position;
                // With an accumulated posting at position 2, score 2: a character at 3 gives 2 + 3
                // = 5, at 5 it gives 2 + 5 + 100 = 107, and in any order at 0 it gives 2 + 0 + 300
                // = 302.
                int32_t extra = lp.position != accPosition + 1 ? 100 : 0;
                if (anyOrder && accPosition > lp.position) extra = 300;
                Append(out, lp, acc->scores[at] + lp.position + extra);
                // The first accumulated group with the record decides, so a loaded posting yields
                // at most one result and out never needs more postings than loaded has.
                break;
            }
        }
        CloseGroup(out);
    }
}

void Swap(CharSet** a, CharSet** b) {
    std::swap(*a, *b);
}

// One word's characters into the accumulator by mode (0 adjacent, 1 in order, 2 any order).
int32_t SearchWord(PoiSearchArea* area, const char16_t* word, int32_t length, int32_t mode) {
    Clear(area->accumulator);
    for (int32_t i = 0; i < length; ++i) {
        if (i > 0 && area->accumulator->postingCount == 0) return 0;
        if (LoadCharPostings(area, word[i]) == 0) {
            Clear(area->accumulator);
            return 0;
        }
        if (i == 0) {
            // The first character has nothing to join with. LoadCharPostings sets no scores, so
            // the copied ones are replaced by the group's position.
            Copy(area->accumulator, area->loaded);
            CharSet* acc = area->accumulator;
            for (int32_t g = 0; g < acc->groupCount; ++g)
                for (uint32_t k = 0; k < CountOf(acc->groups[g]); ++k)
                    acc->scores[acc->groups[g].first + k] = int32_t(PositionOf(acc->groups[g]));
            continue;
        }
        if (mode == 0)
            CombineAdjacent(area->accumulator, area->loaded, area->scratch);
        else
            CombineScattered(area->accumulator, area->loaded, area->scratch, mode == 2);
        // The join's result is in scratch; the swap makes it the accumulator and frees the old one
        // for the next join.
        Swap(&area->accumulator, &area->scratch);
    }
    return area->accumulator->postingCount;
}

// The sort key of a record: page, then detail index.
uint32_t PlaceKey(const CharPosting& p) {
    return uint32_t(p.page) << 8 | p.index;
}
// The same key from a hit, whose position holds the index in the top byte and the page in the two
// middle ones: 0x05000300 is page 3, index 5, key 0x305.
uint32_t PlaceKeyOf(const SearchHit& h) {
    return ((h.position >> 8) & 0xFFFF) << 8 | h.position >> 24;
}

// List A's place for a record (sorted by page, index): its slot, *found when it is there.
int32_t HitPlace(const PoiSearchArea* a, uint32_t placeKey, bool* found) {
    // A lower bound: when the record is missing, the slot returned is where inserting it keeps the
    // list sorted.
    int32_t low = 0, high = a->hitCount;
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (PlaceKeyOf(a->hitsA[mid]) < placeKey)
            low = mid + 1;
        else
            high = mid;
    }
    *found = low < a->hitCount && PlaceKeyOf(a->hitsA[low]) == placeKey;
    return low;
}

// The caller must have checked that the list has room. The zeroed kind and x mark the hit as not
// yet filled, which GetPoiResult tests before it reads the detail record.
void InsertHit(PoiSearchArea* a, int32_t at, const CharPosting& p, int32_t score) {
    std::memmove(a->hitsA + at + 1, a->hitsA + at, sizeof(SearchHit) * size_t(a->hitCount - at));
    SearchHit& h = a->hitsA[at];
    h = SearchHit{};
    h.position = uint32_t(p.page) << 8 | uint32_t(p.index) << 24;
    h.score = score;
    ++a->hitCount;
}

// Visits by group, thus by ascending position and not by page; a visitor that returns false ends
// the whole walk.
template <class Visit>
void ForEachPosting(const CharSet* s, Visit visit) {
    for (int32_t g = 0; g < s->groupCount; ++g)
        for (uint32_t k = 0; k < CountOf(s->groups[g]); ++k) {
            const uint32_t i = s->groups[g].first + k;
            if (!visit(s->postings[i], s->scores[i])) return;
        }
}

} // namespace

int32_t LoadCharPostings(PoiSearchArea* area, char16_t character) {
    CharSet* s = area->loaded;
    Clear(s);
    const CharIndexHeader* h = area->charHeader;
    if (h == nullptr) return 0;
    const uint8_t* entry = area->charTable + 4 * uint32_t(character);
    const uint32_t groups = GetLe16(entry), first = GetLe16(entry + 2);
    // Both the table's end and the set's capacity are checked before the read, because the groups
    // are read straight into the set.
    if (groups == 0 || uint64_t(first) + groups > uint64_t(h->groupTotal) ||
        int32_t(groups) > s->groupCapacity)
        return 0;
    const uint64_t section = area->header->charIndex;
    auto* raw = reinterpret_cast<uint8_t*>(s->groups);
    if (BufferedReaderRead(raw, area->window1, int32_t(section + h->groupTable + 8ull * first),
                           int32_t(8 * groups)) == 0)
        return 0;
    // In place: each group's bytes are read before its record is written over them.
    for (uint32_t g = 0; g < groups; ++g) {
        const CharGroup parsed{GetLe32(raw + 8 * g), GetLe32(raw + 8 * g + 4)};
        s->groups[g] = parsed;
    }
    int64_t total = 0;
    for (uint32_t g = 0; g < groups; ++g) {
        CharGroup& group = s->groups[g];
        const uint64_t n = CountOf(group);
        // The sum over the groups so far must fit the set; on failure the whole character counts
        // as not found rather than being cut short.
        if (uint64_t(group.first) + n > uint64_t(h->postingTotal) ||
            total + int64_t(n) > s->postingCapacity) {
            Clear(s);
            return 0;
        }
        auto* at = reinterpret_cast<uint8_t*>(s->postings + total);
        if (n > 0 && BufferedReaderRead(at, area->window1,
                                        int32_t(section + h->postingTable + 4ull * group.first),
                                        int32_t(4 * n)) == 0) {
            Clear(s);
            return 0;
        }
        for (uint64_t k = 0; k < n; ++k) {
            const uint8_t* b = at + 4 * k;
            const CharPosting p{GetLe16(b), b[2], b[3]};
            s->postings[total + int64_t(k)] = p;
        }
        // The first posting is changed from an index into the file's table to one into the set:
        // groups of 3 and 2 postings start at 0 and 3, wherever they lay in the file.
        group.first = uint32_t(total);
        total += int64_t(n);
    }
    s->groupCount = int32_t(groups);
    s->postingCount = int32_t(total);
    return s->postingCount;
}

int32_t SearchCharIndex(PoiSearchArea* area, const char16_t* keyword) {
    if (area->charHeader == nullptr || area->charHeader->characters == 0) return -1;
    Clear(area->accumulator);
    const int32_t mode = area->request->options[REQUEST_MATCH_MODE];
    // The separator's byte is sign-extended: 0x20 stays 0x0020, but 0x80 becomes 0xFF80.
    const char16_t separator = char16_t(int16_t(int8_t(area->request->options[REQUEST_SEPARATOR])));
    int32_t length = 0;
    while (keyword != nullptr && keyword[length] != 0)
        ++length;
    // Only the adjacent mode splits the keyword; in the other modes a separator is searched like
    // any other character.
    if (mode != 0 || separator == 0) return SearchWord(area, keyword, length, mode);
    const int32_t parts = CountKeywordItemsWide(keyword, separator);
    int32_t done = 0;
    for (int32_t i = 0; i < parts; ++i) {
        char16_t part[32];
        const int32_t n = GetKeywordItemWide(keyword, separator, i, part);
        if (n <= 0) continue;
        SearchWord(area, part, n, 0);
        if (done == 0) {
            Copy(area->keywordSet, area->accumulator);
        } else {
            // The parts may stand in any order, though each is adjacent in itself. A part's
            // posting carries its last character's position, so that is what the gap is measured
            // from; a part without matches empties the result.
            CombineScattered(area->keywordSet, area->accumulator, area->scratch, true);
            Swap(&area->keywordSet, &area->scratch);
        }
        ++done;
    }
    // The Collect functions read the accumulator, so the joined parts must end up there.
    Swap(&area->accumulator, &area->keywordSet);
    return area->accumulator->postingCount;
}

int32_t CollectCharIndexHits(PoiSearchArea* a) {
    a->hitCount = 0;
    ForEachPosting(a->accumulator, [a](const CharPosting& p, int32_t score) {
        bool found = false;
        const int32_t at = HitPlace(a, PlaceKey(p), &found);
        // A record met again keeps its first score, that of the lowest matching position.
        if (found) return true;
        // A full list ends the collection, whatever the scores of the remaining postings.
        if (a->hitCount >= a->capacity) return false;
        InsertHit(a, at, p, score);
        return true;
    });
    return a->hitCount;
}

// Keeps list A sorted by place and order as slots of list A sorted by ascending score, so each
// insertion or removal must renumber the slots in order. Once the list is full, a better posting
// replaces the worst.
int32_t CollectCharIndexHitsSorted(PoiSearchArea* a) {
    a->hitCount = 0;
    const auto insertOrdered = [a](int32_t slot) {
        // Slots at or behind the inserted place moved up by one.
        for (int32_t i = 0; i < a->hitCount - 1; ++i)
            if (int32_t(a->order[i]) >= slot) ++a->order[i];
        const int32_t score = a->hitsA[slot].score;
        // InsertHit has already counted the new hit, so order holds one entry less than hitCount.
        // Equal scores go behind the ones already there.
        int32_t low = 0, high = a->hitCount - 1;
        while (low < high) {
            const int32_t mid = (low + high) / 2;
            if (a->hitsA[a->order[mid]].score <= score)
                low = mid + 1;
            else
                high = mid;
        }
        std::memmove(a->order + low + 1, a->order + low,
                     sizeof(uint32_t) * size_t(a->hitCount - 1 - low));
        a->order[low] = uint32_t(slot);
    };
    ForEachPosting(a->accumulator, [&](const CharPosting& p, int32_t score) {
        bool found = false;
        int32_t at = HitPlace(a, PlaceKey(p), &found);
        if (found) return true;
        if (a->hitCount >= a->capacity) {
            const int32_t worst = int32_t(a->order[a->hitCount - 1]);
            // Later postings can still score better, so the walk goes on.
            if (score >= a->hitsA[worst].score) return true;
            // The worst leaves list A and the order; the gaps close.
            std::memmove(a->hitsA + worst, a->hitsA + worst + 1,
                         sizeof(SearchHit) * size_t(a->hitCount - 1 - worst));
            --a->hitCount;
            for (int32_t i = 0; i < a->hitCount; ++i)
                if (int32_t(a->order[i]) > worst) --a->order[i];
            // Removing the worst may have moved the new record's place down by one, so it is
            // looked up again.
            at = HitPlace(a, PlaceKey(p), &found);
        }
        InsertHit(a, at, p, score);
        insertOrdered(at);
        return true;
    });
    return a->hitCount;
}
