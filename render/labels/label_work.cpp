/*
 * Collects one cell's labels and their candidate positions in the engine's work arrays. AddLabel
 * stores a label's point and prepared text, then passes the record to PlaceLabel, which picks the
 * placement function by kind. AddLabelCandidates appends candidates and records which ones exclude
 * each other. Records refer to each other by index or offset into the shared arrays, so entries
 * must not move once added. AllocLabelWork must have run first. Class ranks come from an optional
 * hook, then from a fixed table.
 */
#include "render/labels/label_work.h"

#include "core/navcontext.h"
#include "mapdb/sort_context.h"
#include "platform/strutil.h"
#include "render/labels/point_labels.h"
#include "render/render_result.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct ClassRank {
    int16_t classId;
    int16_t rank;
};

// Sorted by class; every class not listed is rank 4.
constexpr ClassRank kClassRanks[] = {
    {49, 1},   {53, 1},   {55, 4},   {56, 4},   {57, 4},   {58, 3},   {59, 2},   {60, 2},
    {61, 4},   {62, 4},   {63, 4},   {64, 3},   {65, 3},   {66, 1},   {1101, 4}, {1102, 4},
    {1103, 4}, {1104, 4}, {1105, 4}, {1106, 4}, {1107, 4}, {1108, 4}, {1109, 4}, {1110, 4},
    {1201, 2}, {1202, 3}, {1301, 1}, {1302, 4}, {1303, 4}, {1304, 2}, {1305, 4}, {1306, 4},
    {1308, 4}, {1309, 2}, {1310, 4}, {1311, 2}, {1401, 3}, {1402, 3}, {1403, 3}, {1404, 3},
    {1405, 3}, {1406, 4}, {1407, 4}, {1408, 4}, {1409, 4}, {1410, 4}, {1411, 4}, {1412, 4},
    {1413, 4}, {1414, 4}, {1415, 4}, {1416, 4}, {1417, 4}, {1418, 4}, {1501, 3}, {1502, 3},
    {1503, 3}, {1504, 3}, {1505, 3}, {1506, 3}, {1507, 3}, {1508, 3}, {1509, 3}, {1510, 1},
    {1511, 3}, {1512, 3}, {1513, 3}, {1514, 3}, {1515, 4}, {1601, 1}, {1602, 1}, {1603, 2},
    {1604, 3}, {1605, 3}, {1606, 2}, {1607, 4}, {1608, 3}, {1609, 3}, {1610, 3}, {1611, 3},
    {1612, 4}, {1701, 1}, {1702, 3}, {1703, 4}, {1704, 3}, {1705, 4}, {1706, 4}, {1707, 4},
    {1801, 3}, {1802, 3}, {1803, 3}, {1804, 3}, {1805, 3}, {1806, 3}, {1807, 3}, {1901, 1},
    {1902, 2}, {1903, 2}, {1904, 2}, {1905, 3}, {1908, 2}, {1909, 2}, {1910, 2}, {1911, 3},
    {1912, 4}, {1915, 4}, {1916, 4}, {1917, 4}, {1918, 4}, {1920, 3}, {1921, 3}, {1922, 4},
    {1923, 4}, {1924, 4}, {1925, 4}, {1926, 3}, {1927, 3}, {2001, 3}, {2002, 3}, {2003, 4},
    {2004, 4}, {2101, 3}, {2102, 3}, {2103, 4}, {2104, 4}, {2201, 1}, {2202, 1}, {2203, 1},
    {2204, 2}, {2205, 2}, {2210, 1}, {2220, 1}, {2230, 1}, {2240, 1}, {2250, 1}, {2260, 1},
    {2270, 1}, {2280, 1}, {2301, 4}, {2302, 4}, {2303, 4}, {2304, 4}, {2305, 4}, {2306, 4},
    {2307, 3}, {2308, 4}, {2309, 4}, {2401, 3}, {2402, 4}, {2403, 3}, {2404, 4}, {2405, 4},
    {2407, 4}, {2501, 3}, {2502, 3}, {2503, 3}, {2504, 3}};
// Catches a lost or doubled row but not a wrong order. The lookup relies on ascending class ids,
// so a new row must go in its sorted place and the count be raised here.
static_assert(sizeof kClassRanks / sizeof kClassRanks[0] == 157);

// Both ids are widened to int before the subtraction, so the difference cannot overflow.
int CompareClass(void*, const void* key, const void* element) {
    return int(static_cast<const ClassRank*>(key)->classId) -
           int(static_cast<const ClassRank*>(element)->classId);
}

// Width in half-character units, with the same limit of 256 that DrawRoadNameLabels uses to shift
// narrow characters.
int32_t CharWidth(char16_t c) {
    return c < 256 ? 1 : 2;
}

// ASCII letters and digits only, so an accented letter ends a word for SplitLabelText.
bool IsWordChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

int32_t LabelTableRank(int32_t classCode) {
    // Checked before narrowing: 65585 cut to 16 bits would become 49 and wrongly get that class's
    // rank 1.
    if (classCode < INT16_MIN || classCode > INT16_MAX) return 4;
    const ClassRank key{int16_t(classCode), 0};
    const auto* found = static_cast<const ClassRank*>(
        SearchWithContext(nullptr, kClassRanks, int32_t(sizeof kClassRanks / sizeof kClassRanks[0]),
                          int32_t(sizeof(ClassRank)), CompareClass, &key));
    return found != nullptr ? found->rank : 4;
}

int32_t LabelClassRank(LabelEngine* engine, int32_t classCode) {
    if (engine != nullptr && engine->classRankHook != nullptr) {
        const int32_t rank = reinterpret_cast<ClassRankFn>(engine->classRankHook)(classCode);
        // A negative answer from the hook means it has no rank for this class, and the table
        // decides.
        if (rank >= 0) return rank;
    }
    return LabelTableRank(classCode);
}

// Edges are inclusive, so rectangles that merely touch overlap: one ending at x = 10 meets one
// starting at 10.
int32_t RectsOverlap(const LabelRect& a, const LabelRect& b) {
    return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top ? 1 : 0;
}

// Tries each pair of rectangles and stops at the first hit. A candidate without rectangles
// overlaps nothing.
int32_t CandidatesOverlap(const LabelEngine* engine, const LabelCandidate* a,
                          const LabelCandidate* b) {
    const auto* rects = static_cast<const LabelRect*>(engine->rects);
    const int32_t na = CandidateRectCount(*a), nb = CandidateRectCount(*b);
    for (int32_t i = 0; i < na; ++i)
        for (int32_t k = 0; k < nb; ++k)
            if (RectsOverlap(rects[a->firstRect + uint32_t(i)], rects[b->firstRect + uint32_t(k)]))
                return 1;
    return 0;
}

namespace {

// False when the list is full.
bool AddConflict(LabelCandidate& c, int32_t other) {
    const int32_t n = CandidateConflictCount(c);
    if (n >= LABEL_MAX_CONFLICTS) return false;
    c.conflicts[n] = uint16_t(other);
    // The low six bits of candFlags hold the count and the rest must be kept. LABEL_MAX_CONFLICTS
    // therefore may not exceed 63, or the count would spill into the other flags.
    c.candFlags = uint16_t((c.candFlags & ~0x3Fu) | uint32_t(n + 1));
    return true;
}

} // namespace

namespace {

// RectsOverlap as one test of the four comparisons together (the overlap of candidates is
// hard to predict, each comparison's branch more so).
bool Meet(const LabelRect& a, const LabelRect& b) {
    return ((a.left <= b.right) & (a.right >= b.left) & (a.top <= b.bottom) &
            (a.bottom >= b.top)) != 0;
}

// CandidatesOverlap for a whose rectangles lie within `around`, b's within `bounds`: nothing
// when the bounds part, else b's rectangles that meet a's bounds tried against a's.
bool OverlapsWithin(const LabelEngine* engine, const LabelCandidate& a, const LabelRect& around,
                    const LabelCandidate& b, const LabelRect& bounds) {
    if (!Meet(around, bounds)) return false;
    const auto* rects = static_cast<const LabelRect*>(engine->rects);
    const int32_t na = CandidateRectCount(a), nb = CandidateRectCount(b);
    for (int32_t k = 0; k < nb; ++k) {
        const LabelRect& rb = rects[b.firstRect + uint32_t(k)];
        if (!Meet(around, rb)) continue;
        for (int32_t i = 0; i < na; ++i)
            if (Meet(rects[a.firstRect + uint32_t(i)], rb)) return true;
    }
    return false;
}

} // namespace

int32_t AddLabelCandidates(LabelEngine* engine, int32_t n, LabelCandidate* added) {
    const int32_t base = engine->candidateCount;
    // Tested before anything is written, so a refused call leaves the arrays unchanged. Reaching
    // the maximum exactly is refused as well.
    if (base + n >= LABEL_MAX_CANDIDATES) return LABEL_NO_MEMORY;
    if (n < 1) return 0;
    LabelCandidate* all = EngineCandidates(engine);
    LabelRect* bounds = EngineCandidateBounds(engine);
    const auto* rects = static_cast<const LabelRect*>(engine->rects);
    for (int32_t i = 0; i < n; ++i) {
        // A reference into the caller's array: the conflicts are recorded there first and copied
        // into the engine's array at the end.
        LabelCandidate& c = added[i];
        const int32_t nc = CandidateRectCount(c);
        // A candidate without rectangles meets none: bounds that meet nothing either.
        LabelRect around{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
        for (int32_t r = 0; r < nc; ++r) {
            const LabelRect& rc = rects[c.firstRect + uint32_t(r)];
            // Grows the bounds to enclose the candidate's rectangles: (0, 0, 10, 5) and (8, 3, 20,
            // 9) give (0, 0, 20, 9). The inverted start values let the first rectangle replace
            // them.
            around = {std::min(around.left, rc.left), std::min(around.top, rc.top),
                      std::max(around.right, rc.right), std::max(around.bottom, rc.bottom)};
        }
        // Runs up to base, not the current count, so candidates added earlier in this same call
        // are not compared by shape; the next loop lists them anyway.
        for (int32_t j = 0; j < base && nc > 0; ++j) {
            if (!OverlapsWithin(engine, c, around, all[j], bounds[j])) continue;
            // The pair is entered in both candidates' lists. A full list on either side ends the
            // search for this candidate.
            if (!AddConflict(c, j)) break;
            if (!AddConflict(all[j], base + i)) break;
        }
        // Candidates of one call belong to one label and exclude each other.
        for (int32_t k = 0; k < n; ++k)
            if (k != i && !AddConflict(c, base + k)) break;
        // Bounds share the candidate's index, so both must be written before the counter moves on.
        bounds[engine->candidateCount] = around;
        all[engine->candidateCount++] = c;
    }
    return 0;
}

// Removes U+0020 at both ends and leaves inner and full-width spaces: "  A1 " becomes "A1". A text
// of spaces alone becomes empty, because the backward scan stops at start.
void TrimSpaces(char16_t* text) {
    if (text == nullptr) return;
    int32_t start = 0;
    while (text[start] == u' ')
        ++start;
    int32_t end = start;
    while (text[end] != 0)
        ++end;
    while (end > start && text[end - 1] == u' ')
        --end;
    // Source and destination overlap in the same buffer, which memcpy would not allow.
    std::memmove(text, text + start, size_t(end - start) * sizeof(char16_t));
    text[end - start] = 0;
}

const char16_t* FindWideChar(const char16_t* text, char16_t c) {
    if (text == nullptr) return nullptr;
    for (;; ++text) {
        // Compared before the end test, so searching for 0 finds the terminator.
        if (*text == c) return text;
        if (*text == 0) return nullptr;
    }
}

// Breaks a long text near its middle with one line feed. It returns 1 with the result in
// destination, or 0 with destination untouched, so the caller keeps its original text.
int32_t SplitLabelText(const char16_t* source, int32_t minHalf, char16_t* destination,
                       int32_t capacity) {
    if (source == nullptr || destination == nullptr || capacity < 1) return 0;
    int32_t w = 0, n = 0;
    for (; source[n] != 0; ++n)
        w += CharWidth(source[n]);
    // With minHalf 5, a width of 11 halves to 5 and stays whole, while 12 may be split. The
    // capacity must hold the text, the added break and the terminator.
    if (w / 2 <= minHalf || n + 1 >= capacity) return 0;
    int32_t cut;
    // Holds only when every character counts two units. Seven such characters have width 14, so
    // the cut falls after three.
    if (w / 2 == n) {
        cut = w / 4; // every character wide
    } else {
        // Advances while the left part fits in half the width: "Central Station" has width 15,
        // half is 7, so the cut falls right after "Central".
        int32_t rest = w / 2;
        cut = 0;
        while (cut < n) {
            rest -= CharWidth(source[cut]);
            if (rest < 0) break;
            ++cut;
        }
        if (cut >= n || cut == 0) return 0;
        const char16_t before = source[cut - 1], at = source[cut];
        // The cut would fall inside a word, so it moves to the word's end: "Long Riverside Road"
        // is cut after "Riverside", not within it.
        if (IsWordChar(before) && IsWordChar(at)) {
            int32_t runEnd = cut;
            while (runEnd < n && IsWordChar(source[runEnd]))
                ++runEnd;
            if (runEnd < n) {
                cut = runEnd;
            } else {
                // The word runs to the end of the text, so the cut goes back to the space before
                // it, or just behind the last wide character: "Old Riverside" is cut after "Old".
                // A lone word finds neither and is not split.
                int32_t j = cut - 1;
                while (j >= 0 && source[j] != u' ' && source[j] < 256)
                    --j;
                if (j < 0) return 0;
                cut = source[j] == u' ' ? j : j + 1;
            }
        } else if (before == u'(') {
            // An opening bracket goes to the second line with what it encloses.
            cut -= 1;
        } else if (before == u' ') {
            // Moves ahead of the spaces so the first line does not end in blanks.
            while (cut > 0 && source[cut - 1] == u' ')
                --cut;
        } else if (at == u')') {
            // A closing bracket stays on the first line.
            cut += 1;
        }
    }
    // The moves above can push the cut to either end, as with a closing bracket as last character;
    // that would leave an empty line.
    if (cut <= 0 || cut >= n) return 0;
    int32_t out = 0;
    for (int32_t i = 0; i < cut && out < capacity - 1; ++i)
        destination[out++] = source[i];
    if (out < capacity - 1) destination[out++] = u'\n';
    // Spaces behind the cut are dropped, since the line break takes their place.
    int32_t i = cut;
    while (source[i] == u' ')
        ++i;
    for (; source[i] != 0 && out < capacity - 1; ++i)
        destination[out++] = source[i];
    destination[out] = 0;
    return 1;
}

// Returns the text's offset in the shared array, or -1 when the text and its terminator do not
// fit. Nothing changes on failure.
int32_t AppendLabelText(LabelEngine* engine, const char16_t* text, int32_t length) {
    if (length < 0 || engine->textUsed + length + 1 > LABEL_MAX_TEXT) return -1;
    const int32_t at = engine->textUsed;
    std::memcpy(engine->text + at, text, size_t(length) * sizeof(char16_t));
    engine->text[at + length] = 0;
    engine->textUsed = uint16_t(at + length + 1);
    return at;
}

int32_t AddLabel(NavContext* nav, int32_t kind, const LabelInput* input) {
    LabelEngine* engine = GetLabelEngine(nav);
    if (engine == nullptr || input == nullptr || engine->points == nullptr)
        return LABEL_MISSING_ARGUMENT;
    if (kind != LABEL_KIND_POINT && kind != LABEL_KIND_SHIELD) return -1;
    if (engine->pointCount >= LABEL_MAX_POINTS) return LABEL_NO_MEMORY;
    // Both counters are remembered so that a label that cannot be placed can be taken back.
    const uint16_t pointIndex = engine->pointCount;
    const uint16_t textStart = engine->textUsed;
    EnginePoints(engine)[engine->pointCount++] = {input->x, input->y, 0};
    LabelRecord label{};
    label.classId = input->classId;
    label.tag = input->tag;
    label.pointIndex = pointIndex;
    // Input flags hold hidden in bit 0, the rule in bits 8 to 11 and the rank in bits 12 to 15:
    // 0x3501 is hidden, rule 5, rank 3.
    const int32_t rule = int32_t((input->inputFlags >> 8) & 0xF);
    const int32_t rank = int32_t((input->inputFlags >> 12) & 0xF);
    int32_t length = 0;
    // A point label with rule 0 carries no text; its length and text offset stay 0. Shields get
    // their text whatever the rule.
    if (rule != 0 || kind == LABEL_KIND_SHIELD) {
        char16_t text[256];
        CopyWideN(text, input->name, 256);
        text[255] = 0;
        TrimSpaces(text);
        // A name that already has a line break keeps it; shields stay on one line.
        if (kind == LABEL_KIND_POINT && FindWideChar(text, u'\n') == nullptr) {
            char16_t split[256];
            if (SplitLabelText(text, 5, split, 256) == 1) CopyWide(text, split);
        }
        length = GetWideLength(text);
        // The flags have seven bits for the length, which the drawing code reads back with 0x7F.
        if (length > 127) length = 127;
        if (engine->textUsed + length + 1 > LABEL_MAX_TEXT) {
            // Only the point needs taking back here, as textUsed has not moved yet.
            engine->pointCount = pointIndex;
            return LABEL_NO_MEMORY;
        }
        std::memcpy(engine->text + engine->textUsed, text, size_t(length) * sizeof(char16_t));
        engine->text[engine->textUsed + length] = 0;
        label.textOffset = engine->textUsed;
        engine->textUsed = uint16_t(engine->textUsed + length + 1);
    }
    // The rule goes where the drawing code later reads the position; shields always get 15.
    label.flags =
        MakeLabelFlags(uint32_t(kind), length, rank, kind == LABEL_KIND_SHIELD ? 15 : rule, 0) |
        ((input->inputFlags & 1) != 0 ? LABEL_HIDDEN : 0);
    // The point and text must be in the arrays by now, because the record carries only their index
    // and offset.
    const int32_t result = PlaceLabel(nav, &label);
    // Only -1 undoes the label; after any other result the point and text remain stored.
    if (result == -1) {
        // Outside the cell: nothing of it stays.
        engine->pointCount = pointIndex;
        engine->textUsed = textStart;
        return -1;
    }
    return result;
}

// Line labels are not handled here and give -1, as does a null record.
int32_t PlaceLabel(NavContext* nav, const LabelRecord* label) {
    if (label == nullptr) return -1;
    switch (LabelKindOf(label->flags)) {
    case LABEL_KIND_POINT:
        return PlacePointLabels(nav, label);
    case LABEL_KIND_SHIELD:
        return PlaceShieldLabel(nav, label);
    default:
        return -1;
    }
}
