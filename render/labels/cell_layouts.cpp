/*
 * Picks which labels of a map cell to show and keeps the outcome as a packed layout in the label
 * cache, from which it is later read back. EnsureCellLayout starts it: on a cache miss it sets up
 * the engine's work arrays and either has BuildCellLabels fill them from the cell's units or
 * leaves the cell to the label layer. ResolveCellLabels then settles one candidate per label,
 * marks the losers hidden, and StoreCellLayout writes the rest. OpenCellLabels and NextCellLabel
 * walk a stored layout with one iterator kept in the engine, so a second open replaces the first
 * walk. Storing and finding build their key in the same function and match only for the same cell
 * and view values.
 */
#include "render/labels/cell_layouts.h"

#include "core/navcontext.h"
#include "mapdb/byteorder.h"
#include "mapdb/map_instance.h"
#include "mapdb/sort_context.h"
#include "mapdb/unit_cache.h"
#include "render/frame/frame_walk.h"
#include "render/frame/map_frame.h"
#include "render/labels/label_cache.h"
#include "render/labels/label_work.h"
#include "render/labels/line_labels.h"
#include "render/overlay/road_lines.h"
#include "render/render_result.h"
#include "render/view/view_transform.h"

#include <cstring>
#include <utility>

namespace {

// A unit with more records than this is skipped as a whole, not read up to the limit.
constexpr int32_t UNIT_RECORD_LIMIT = 3000;
// OPEN can still be picked by the greedy step, CHOSEN is its label's current place, and REMOVED
// has been closed but may become CHOSEN again in the second chance or the improvement rounds.
enum CandidateState : uint8_t { OPEN, CHOSEN, REMOVED };

// A label and the candidate it currently stands on; the improvement rounds change the candidate in
// place.
struct Chosen {
    uint16_t label;
    uint16_t candidate;
};
// A chosen candidate and the penalty it still carries. Both fields are signed 16 bit, so larger
// sums are clamped before they are stored.
struct Penalised {
    int16_t candidate;
    int16_t penalty;
};

// The engine holds its pool untyped. Callers check it for null before using the cache.
LabelPool* Pool(LabelEngine* engine) {
    return static_cast<LabelPool*>(engine->pool);
}

// The resolution's scratch, one map-pool block.
struct Scratch {
    Chosen* chosen;
    int32_t chosenCount;
    Penalised* list; // lost labels (as candidate -1, label in penalty), later the conflicts
    int32_t listCount;
    // One CandidateState byte per candidate.
    uint8_t* state;
    // Per label, how many of its candidates are still open during the greedy step; a drop below 1
    // marks the label as lost.
    int16_t* remaining;
};

// A candidate ranks as its label does. A higher number means less important: such labels pay more
// in Penalty and are hidden first.
int32_t Rank(LabelEngine* e, int32_t candidate) {
    return LabelRankOf(EngineLabels(e)[EngineCandidates(e)[candidate].labelIndex].flags);
}

// What rankC pays for overlapping rankJ. The more important label pays a token 1, equal ranks pay
// 4, and a label two ranks worse pays 12: for ranks 5 against 3 that is 4 * (5 - 3 + 1).
int32_t Penalty(int32_t rankC, int32_t rankJ) {
    return rankC < rankJ ? 1 : 4 * (rankC - rankJ + 1);
}

// Sum of penalties of candidate c against the chosen candidates (of other labels) it conflicts
// with.
int32_t PenaltySum(LabelEngine* e, const Scratch& s, int32_t c) {
    const LabelCandidate& cand = EngineCandidates(e)[c];
    int32_t sum = 0;
    for (int32_t k = 0; k < CandidateConflictCount(cand); ++k) {
        const int32_t j = cand.conflicts[k];
        // The label's own chosen candidate does not count, because picking c would replace it.
        // This lets the improvement rounds compare the current place with its alternatives on
        // equal terms.
        if (s.state[j] != CHOSEN || EngineCandidates(e)[j].labelIndex == cand.labelIndex) continue;
        sum += Penalty(Rank(e, c), Rank(e, j));
    }
    return sum;
}

// The label's candidates: first and count, kept inside the candidate array.
void LabelCandidates(LabelEngine* e, int32_t label, int32_t* first, int32_t* count) {
    const LabelRecord& l = EngineLabels(e)[label];
    *first = l.firstCandidate;
    *count = LabelCandidateCountOf(l.flags);
    // Trims the range so that a loop from first to first + count stays in the array: first 98 with
    // 4 candidates in an array of 100 gives a count of 2.
    if (*first >= e->candidateCount) *count = 0;
    if (*first + *count > e->candidateCount) *count = e->candidateCount - *first;
}

// Orders by candidate alone, so a search key may carry any penalty.
int CompareCandidate(void*, const void* a, const void* b) {
    return int(static_cast<const Penalised*>(a)->candidate) -
           int(static_cast<const Penalised*>(b)->candidate);
}

// For the greedy choice: each candidate's count of open candidates in its conflict list, and
// for each candidate the candidates whose lists name it (as often as they do), so that closing
// one counts down those lists instead of every choice counting every list again. Without the
// room (block null) the choice counts the lists.
struct OpenCounts {
    // The one allocation behind all three arrays; freeing it releases them, and null means that
    // the counts are not in use.
    void* block;
    int32_t* start;    // nCand + 1: where each candidate's listing begins
    uint16_t* listing; // the candidates naming it
    int16_t* open;
};
// Turns the conflict lists around in one block. For lists 0:{1}, 1:{0,2}, 2:{1} the result is
// start {0,1,3,4} and listing {1, 2,0, 1}: candidate 1 is named by 2 and 0. The block stays null,
// and the choice falls back to counting, when a list names an index outside the array or there is
// no memory.
OpenCounts MakeOpenCounts(const LabelCandidate* cands, int32_t nCand) {
    OpenCounts o{};
    int32_t total = 0;
    for (int32_t c = 0; c < nCand; ++c)
        for (int32_t k = 0; k < CandidateConflictCount(cands[c]); ++k, ++total)
            if (cands[c].conflicts[k] >= nCand) return o;
    // The 32-bit starts come first and the 16-bit arrays after them, so all three stay aligned
    // within one block.
    const uint32_t bytes = uint32_t(nCand + 1) * 4 + uint32_t(total) * 2 + uint32_t(nCand) * 2;
    o.block = MapAlloc(bytes);
    if (o.block == nullptr) return o;
    o.start = static_cast<int32_t*>(o.block);
    o.listing = reinterpret_cast<uint16_t*>(o.start + nCand + 1);
    o.open = reinterpret_cast<int16_t*>(o.listing + total);
    std::memset(o.start, 0, size_t(nCand + 1) * 4);
    for (int32_t c = 0; c < nCand; ++c) {
        // The full list length is the right starting value only because every candidate is open
        // when the greedy step begins.
        o.open[c] = int16_t(CandidateConflictCount(cands[c]));
        for (int32_t k = 0; k < CandidateConflictCount(cands[c]); ++k)
            ++o.start[cands[c].conflicts[k] + 1];
    }
    for (int32_t c = 0; c < nCand; ++c)
        o.start[c + 1] += o.start[c];
    // Each listing filled from its end: start[x + 1] ends at x's beginning, then moves down.
    for (int32_t c = 0; c < nCand; ++c)
        for (int32_t k = 0; k < CandidateConflictCount(cands[c]); ++k)
            o.listing[--o.start[cands[c].conflicts[k] + 1]] = uint16_t(c);
    // After the fill, start[x + 1] holds the beginning of x's listing. Moving the array down by
    // one puts it at start[x], and the last slot, which the move leaves stale, gets the total so
    // that start[c + 1] also ends the last listing.
    std::memmove(o.start, o.start + 1, size_t(nCand) * 4);
    o.start[nCand] = total;
    return o;
}

// Looks only at c's own list. A full list may leave out a conflict that the other side still
// names, so the answer can differ with the arguments swapped.
bool InConflicts(const LabelCandidate& c, int32_t other) {
    for (int32_t k = 0; k < CandidateConflictCount(c); ++k)
        if (c.conflicts[k] == other) return true;
    return false;
}

} // namespace

// In bytes: 20 for a point or shield, 16 for a line, 12 for a character point, 2 for a text unit
// and 32 for the header. One point label with a 4-letter name and its terminator takes 32 + 20 +
// 10 = 62. These figures have to agree with the struct sizes that StoreCellLayout uses for its
// offsets.
uint32_t CellLayoutBytes(int32_t points, int32_t lines, int32_t shields, int32_t characters,
                         int32_t textUnits) {
    return 2u * uint32_t((shields + points) * 10 + (lines + 2) * 8 + characters * 6 + textUnits);
}

void MakeLabelCacheKey(uint32_t cell, const ViewTransform* view, LabelCacheKey* key) {
    // The key is handed to the cache with its full size, so padding must hold the same bytes in
    // equal keys.
    std::memset(key, 0, sizeof *key);
    key->cell = cell;
    key->scale = view->scale;
    // Angles are cut to steps of 5, so 45 to 49 share one layout and a small turn of the map does
    // not force a new one.
    key->angle = int16_t(view->angle / 5 * 5);
    key->birdsEye = int16_t(view->birdsEye);
}

// Works in two passes: the first counts to size the cache entry, the second fills it. Both must
// skip the same labels, or the second would write beyond the room reserved. Anchors run parallel
// to order and are read for point labels only. Returns -1 without a pool or when the cache gives
// no room.
int32_t StoreCellLayout(LabelEngine* e, const uint16_t* order, const uint8_t* anchors,
                        int32_t count, bool keepHidden) {
    int32_t P = 0, L = 0, S = 0, C = 0, T = 0;
    for (int32_t i = 0; i < count; ++i) {
        const LabelRecord& l = EngineLabels(e)[order[i]];
        if (!keepHidden && (l.flags & LABEL_HIDDEN) != 0) continue;
        const int32_t length = LabelLengthOf(l.flags);
        switch (LabelKindOf(l.flags)) {
        case LABEL_KIND_POINT:
            ++P;
            break;
        case LABEL_KIND_LINE:
            ++L;
            C += length;
            break;
        case LABEL_KIND_SHIELD:
            ++S;
            break;
        default:
            // Continues the outer loop, so a label of another kind adds no text either.
            continue;
        }
        // One unit more than the name, for the terminating zero.
        T += length + 1;
    }
    const uint32_t bytes = CellLayoutBytes(P, L, S, C, T);
    LabelCacheKey key;
    // The key comes from the engine's own cell and view, not from arguments. They must be those
    // the labels were made for, or a later lookup will not find the layout.
    MakeLabelCacheKey(e->cellId, static_cast<const ViewTransform*>(e->view), &key);
    const LabelCacheRequest request{&key, sizeof key, nullptr, bytes};
    auto* data =
        static_cast<uint8_t*>(e->pool != nullptr ? LabelCacheReserve(Pool(e), &request) : nullptr);
    if (data == nullptr) return -1;
    auto* layout = reinterpret_cast<CellLabelLayout*>(data);
    std::memset(layout, 0, sizeof *layout);
    // The sections are byte offsets from the start of the entry, in the order points, lines,
    // shields, characters, text. The 16-bit text goes last so that it cannot disturb the alignment
    // of the others.
    layout->pointLabels = sizeof(CellLabelLayout);
    layout->lineLabels = layout->pointLabels + uint32_t(P) * sizeof(LayoutPointLabel);
    layout->shields = layout->lineLabels + uint32_t(L) * sizeof(LayoutLineLabel);
    layout->characters = layout->shields + uint32_t(S) * sizeof(LayoutShield);
    layout->text = layout->characters + uint32_t(C) * sizeof(LabelPoint);
    auto* points = reinterpret_cast<LayoutPointLabel*>(data + layout->pointLabels);
    auto* lines = reinterpret_cast<LayoutLineLabel*>(data + layout->lineLabels);
    auto* shields = reinterpret_cast<LayoutShield*>(data + layout->shields);
    auto* chars = reinterpret_cast<LabelPoint*>(data + layout->characters);
    auto* text = reinterpret_cast<char16_t*>(data + layout->text);
    for (int32_t i = 0; i < count; ++i) {
        const LabelRecord& l = EngineLabels(e)[order[i]];
        const bool hidden = (l.flags & LABEL_HIDDEN) != 0;
        if (!keepHidden && hidden) continue;
        const uint32_t kind = LabelKindOf(l.flags);
        if (kind != LABEL_KIND_POINT && kind != LABEL_KIND_LINE && kind != LABEL_KIND_SHIELD)
            continue;
        const int32_t length = LabelLengthOf(l.flags);
        const uint32_t rank = uint32_t(LabelRankOf(l.flags));
        // Text offsets count 16-bit units, not bytes, from the start of the text section, and must
        // fit in 16 bits.
        const uint16_t textAt = layout->textUsed;
        std::memcpy(text + textAt, e->text + l.textOffset, size_t(length) * sizeof(char16_t));
        text[textAt + length] = 0;
        layout->textUsed = uint16_t(textAt + length + 1);
        // Bit 0 is the hidden mark and the length starts at bit 1. A visible point label of length
        // 5 with anchor 2 and rank 3 becomes 0x0A | 0x200 | 0x3000 = 0x320A.
        const uint32_t head = (hidden ? 1u : 0u) | uint32_t(length) << 1;
        const LabelPoint& p = EnginePoints(e)[l.pointIndex];
        if (kind == LABEL_KIND_POINT) {
            points[layout->pointCount++] = {
                l.classId,
                l.tag,
                p.x,
                p.y,
                uint16_t(head | uint32_t(anchors[i] & 0xF) << 8 | (rank & 0xF) << 12),
                textAt};
        } else if (kind == LABEL_KIND_LINE) {
            lines[layout->lineCount++] = {l.classId, l.tag, textAt, layout->characterCount,
                                          head | (rank & 0xF) << 8};
            // A line label has one point per character, stored from pointIndex on, so the name's
            // length is also the number of points to copy.
            std::memcpy(chars + layout->characterCount, &EnginePoints(e)[l.pointIndex],
                        size_t(length) * sizeof(LabelPoint));
            layout->characterCount = uint16_t(layout->characterCount + length);
        } else {
            // A shield has no separate text field: its offset sits in bits 8 to 23 of the flags
            // and the rank above it, which NextCellLabel takes apart again.
            shields[layout->shieldCount++] = {l.classId, l.tag, p.x, p.y,
                                              head | uint32_t(textAt) << 8 | (rank & 0xF) << 24};
        }
    }
    return 0;
}

// Settles the overlaps in stages: a greedy choice, a second chance for labels that lost every
// place, rounds of moving to cheaper places, then hiding what still collides. The work arrays must
// be filled and the engine's cell and view set. Returns LABEL_NO_MEMORY without scratch room,
// otherwise the result of storing.
int32_t ResolveCellLabels(LabelEngine* e) {
    const int32_t nCand = e->candidateCount, nLabels = e->labelCount;
    const uint32_t bytes = LABEL_MAX_LABELS * (sizeof(Chosen) + sizeof(Penalised)) +
                           uint32_t(nLabels) * 2 + uint32_t(nCand) + 8;
    auto* block = static_cast<uint8_t*>(MapAlloc(bytes));
    if (block == nullptr) return LABEL_NO_MEMORY;
    Scratch s{};
    // The block is split by falling alignment: the two pair arrays, the 16-bit counts, then the
    // state bytes.
    s.chosen = reinterpret_cast<Chosen*>(block);
    s.list = reinterpret_cast<Penalised*>(block + LABEL_MAX_LABELS * sizeof(Chosen));
    s.remaining =
        reinterpret_cast<int16_t*>(block + LABEL_MAX_LABELS * (sizeof(Chosen) + sizeof(Penalised)));
    s.state = block + LABEL_MAX_LABELS * (sizeof(Chosen) + sizeof(Penalised)) + nLabels * 2;
    LabelCandidate* cands = EngineCandidates(e);
    LabelRecord* labels = EngineLabels(e);

    // 1. Every candidate open; the remaining count of each label.
    std::memset(s.state, OPEN, size_t(nCand));
    for (int32_t l = 0; l < nLabels; ++l) {
        int32_t first = 0, count = 0;
        LabelCandidates(e, l, &first, &count);
        s.remaining[l] = int16_t(count);
    }
    // 2. Greedy: the least constrained open candidate, then what it overlaps goes.
    OpenCounts counts = MakeOpenCounts(cands, nCand);
    // Expects an open candidate and must run once for each. It lowers the count of every list that
    // names c, and a second call would lower them twice.
    auto close = [&](int32_t c, uint8_t state) {
        s.state[c] = state;
        if (counts.block == nullptr) return;
        for (int32_t i = counts.start[c]; i < counts.start[c + 1]; ++i)
            --counts.open[counts.listing[i]];
    };
    // In the first step equal candidates are told apart by position alone; from then on the label
    // with fewer places left goes first.
    bool firstStep = true;
    for (;;) {
        int32_t best = -1, bestOpen = 0, bestRemaining = 0;
        // With the counts, the same choice as one key a candidate, the least taken first and
        // the earliest of equal keys, by selects: whether a candidate is open is hard to
        // predict.
        if (counts.block != nullptr) {
            // The open count fills the upper half of the key and the label's remaining count the
            // lower. The offset keeps the lower half from going negative and borrowing from the
            // upper. Open 2 with 3 remaining thus beats open 3 with 1 remaining, but loses to open
            // 2 with 2 remaining.
            int64_t bestKey = INT64_MAX;
            for (int32_t c = 0; c < nCand; ++c) {
                const int64_t rank =
                    firstStep ? 0 : int64_t(s.remaining[cands[c].labelIndex]) + 0x80000000LL;
                const int64_t key =
                    s.state[c] == OPEN ? (int64_t(counts.open[c]) << 32) + rank : INT64_MAX;
                const bool better = key < bestKey;
                best = better ? c : best;
                bestKey = better ? key : bestKey;
            }
        }
        for (int32_t c = 0; c < nCand && counts.block == nullptr; ++c) {
            if (s.state[c] != OPEN) continue;
            int32_t open = 0;
            for (int32_t k = 0; k < CandidateConflictCount(cands[c]); ++k)
                open += s.state[cands[c].conflicts[k]] == OPEN ? 1 : 0;
            const int32_t rem = s.remaining[cands[c].labelIndex];
            // The same order as the key above, written as comparisons; strict tests keep the
            // earliest of equals.
            if (best < 0 || open < bestOpen ||
                (!firstStep && open == bestOpen && rem < bestRemaining)) {
                best = c;
                bestOpen = open;
                bestRemaining = rem;
            }
        }
        if (best < 0 || s.chosenCount >= LABEL_MAX_LABELS) break;
        firstStep = false;
        const uint16_t label = cands[best].labelIndex;
        s.chosen[s.chosenCount++] = {label, uint16_t(best)};
        close(best, CHOSEN);
        for (int32_t k = 0; k < CandidateConflictCount(cands[best]); ++k) {
            const int32_t j = cands[best].conflicts[k];
            if (s.state[j] != OPEN) continue;
            close(j, REMOVED);
            const uint16_t lj = cands[j].labelIndex;
            // The chosen label's own other places may close without making it a lost label.
            if (lj == label) continue;
            // The last open place of this label has just gone, so it is noted for the second
            // chance. The label number travels in the penalty field.
            if (--s.remaining[lj] < 1 && s.listCount < LABEL_MAX_LABELS)
                s.list[s.listCount++] = {-1, int16_t(lj)};
        }
        // A full conflict list may miss the label's own candidates: they go too, so a label
        // is never chosen twice.
        int32_t first = 0, count = 0;
        LabelCandidates(e, label, &first, &count);
        for (int32_t c = first; c < first + count; ++c)
            if (s.state[c] == OPEN && cands[c].labelIndex == label) close(c, REMOVED);
        s.remaining[label] = 0;
    }
    if (counts.block != nullptr) MapFree(counts.block);
    // 3. Second chance for the lost labels: their least penalised candidate.
    for (int32_t i = 0; i < s.listCount && s.chosenCount < LABEL_MAX_LABELS; ++i) {
        const int32_t label = s.list[i].penalty;
        int32_t first = 0, count = 0, best = -1, bestSum = 0;
        LabelCandidates(e, label, &first, &count);
        for (int32_t c = first; c < first + count; ++c) {
            if (cands[c].labelIndex != label) continue;
            // Labels placed earlier in this loop already count as chosen, so later ones avoid them
            // where they can. The place taken may still overlap; the later stages deal with that.
            const int32_t sum = PenaltySum(e, s, c);
            if (best < 0 || sum < bestSum) {
                best = c;
                bestSum = sum;
            }
        }
        if (best < 0) continue;
        s.chosen[s.chosenCount++] = {uint16_t(label), uint16_t(best)};
        s.state[best] = CHOSEN;
    }
    // 4. Improvement rounds.
    bool changed = true;
    // A tie goes to the earlier candidate, so labels can keep moving without gain, and the limit
    // on rounds ends that.
    for (int32_t round = 0; round < 5 && changed; ++round) {
        changed = false;
        // From here on the list holds real candidates with their penalties, rebuilt in each round,
        // so the last round's leftovers are what goes to hiding.
        s.listCount = 0;
        for (int32_t i = 0; i < s.chosenCount; ++i) {
            Chosen& entry = s.chosen[i];
            int32_t first = 0, count = 0, best = -1, bestSum = 0;
            LabelCandidates(e, entry.label, &first, &count);
            for (int32_t c = first; c < first + count; ++c) {
                if (cands[c].labelIndex != entry.label) continue;
                const int32_t sum = PenaltySum(e, s, c);
                // Nothing can be cheaper than no conflict, so the first free place wins at once.
                if (sum == 0) {
                    best = c;
                    bestSum = 0;
                    break;
                }
                if (best < 0 || sum < bestSum) {
                    best = c;
                    bestSum = sum;
                }
            }
            if (best < 0) continue;
            if (best != entry.candidate) {
                s.state[entry.candidate] = REMOVED;
                s.state[best] = CHOSEN;
                entry.candidate = uint16_t(best);
                changed = true;
            }
            if (bestSum > 0)
                s.list[s.listCount++] = {int16_t(best), int16_t(bestSum > 32767 ? 32767 : bestSum)};
        }
    }
    // 5. Hide the worst first until what is left no longer overlaps.
    int32_t n = s.listCount;
    // Worse rank first, then the larger penalty, then the higher label index, which makes the
    // order definite for different labels.
    auto comesFirst = [&](const Penalised& a, const Penalised& b) {
        const int32_t ra = Rank(e, a.candidate), rb = Rank(e, b.candidate);
        if (ra != rb) return ra > rb;
        if (a.penalty != b.penalty) return a.penalty > b.penalty;
        return cands[a.candidate].labelIndex > cands[b.candidate].labelIndex;
    };
    // Entries before i are settled as hidden. The rest is searched again for its worst entry at
    // each step, because hiding one lowers the penalties of others.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j)
            if (comesFirst(s.list[j], s.list[i])) std::swap(s.list[i], s.list[j]);
        const int32_t ci = s.list[i].candidate;
        for (int32_t j = i + 1; j < n;) {
            Penalised& pj = s.list[j];
            if (InConflicts(cands[pj.candidate], ci)) {
                // Takes back what the hidden candidate had cost this one. Two labels of equal rank
                // that overlap only each other carry 4 apiece: the one with the higher index is
                // hidden, the other drops to 0 and stays.
                pj.penalty = int16_t(pj.penalty - Penalty(Rank(e, pj.candidate), Rank(e, ci)));
                if (pj.penalty <= 0) {
                    // The last entry fills the gap and j stays put, so the entry moved in is
                    // checked too.
                    pj = s.list[--n];
                    continue;
                }
            }
            ++j;
        }
    }
    // 6. The hidden bits.
    SortWithContext(s.list, n, int32_t(sizeof(Penalised)), CompareCandidate, nullptr);
    // The list is in candidate order by now, as the search needs. The bit is cleared as well as
    // set, so an earlier hidden mark does not survive for a chosen label.
    for (int32_t i = 0; i < s.chosenCount; ++i) {
        const Penalised key{int16_t(s.chosen[i].candidate), 0};
        const bool hide = SearchWithContext(nullptr, s.list, n, int32_t(sizeof(Penalised)),
                                            CompareCandidate, &key) != nullptr;
        LabelRecord& l = labels[s.chosen[i].label];
        l.flags = hide ? l.flags | LABEL_HIDDEN : l.flags & ~LABEL_HIDDEN;
    }
    // 7, 8. The visible labels in chosen order (the hide list's room is free again).
    auto* chosenLabels = reinterpret_cast<uint16_t*>(s.list);
    auto* chosenAnchors = reinterpret_cast<uint8_t*>(s.list) + LABEL_MAX_LABELS * 2;
    for (int32_t i = 0; i < s.chosenCount; ++i) {
        chosenLabels[i] = s.chosen[i].label;
        chosenAnchors[i] = uint8_t(CandidateAnchor(cands[s.chosen[i].candidate]));
    }
    const int32_t rc = StoreCellLayout(e, chosenLabels, chosenAnchors, s.chosenCount, false);
    // The block is freed after storing, since the label and anchor arrays handed over lie in it.
    MapFree(block);
    return rc;
}

namespace {

// The point names of layer 1: 0, or LABEL_NO_MEMORY once the arrays are full.
int32_t CollectPointNames(NavContext* nav, LabelEngine* e, const ViewTransform* view,
                          uint32_t cell) {
    // Zeroed beforehand because the release at the end also runs when loading failed.
    CellUnitView unit;
    std::memset(&unit, 0, sizeof unit);
    int32_t records = 0, rc = 0;
    if (LoadCellUnit(int32_t(cell), 1, &unit) == 0) CellUnitRecordCount(&unit, &records);
    auto anchorRule = LabelCallbackOf<AnchorRuleFn>(e, LABEL_OPTION_ANCHOR_RULE);
    for (int32_t i = 0; records >= 1 && records <= UNIT_RECORD_LIMIT && i < records && rc == 0;
         ++i) {
        if (SeekCellUnitRecord(i, &unit) != 0 || unit.cursor.itemKind != 4) continue;
        if (IsVisibleAtScale(uint16_t(unit.cursor.mask), view->scale, uint32_t(unit.cursor.id)) ==
            0)
            continue;
        const uint32_t items = unit.cursor.itemCount;
        for (uint32_t k = 0; k < items && rc == 0; ++k) {
            const uint8_t* item = NextCellUnitRecord(&unit);
            // A missing item, or one whose 12 bytes do not lie inside the unit, ends this record;
            // the loop goes on with the next.
            if (item == nullptr || !ItemInsideUnit(unit, item, 12)) break;
            LabelInput in{};
            in.classId = GetLe32(item);
            DecodeRecordPoint(&unit, GetLe16(item + 4), GetLe16(item + 6), &in.x, &in.y);
            in.name = static_cast<const char16_t*>(RecordNameText(&unit));
            const int32_t cls = int32_t(in.classId);
            // Without a rule from the caller all four anchor bits are set.
            const int32_t rule = anchorRule != nullptr ? anchorRule(view->scale, cls) : 15;
            // Anchor bits go to 8 to 11 and the class rank to 12 to 15: rule 15 with rank 3 gives
            // 0x3F00.
            in.inputFlags = uint32_t(rule & 0xF) << 8 | uint32_t(LabelClassRank(e, cls) & 0xF)
                                                            << 12;
            // Only exhausted room stops the collecting; after any other result the next name is
            // tried.
            if (AddLabel(nav, LABEL_KIND_POINT, &in) == LABEL_NO_MEMORY) rc = LABEL_NO_MEMORY;
        }
    }
    ReleaseCellUnit(&unit);
    return rc;
}

} // namespace

// Collects in order the point names, the labels along road lines and the labels of class 49, each
// switched by option bits, then resolves them together so that all kinds compete for space.
// Without a placement callback only point names are collected.
int32_t BuildCellLabels(NavContext* nav, const ViewTransform* view, uint32_t cell) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || view == nullptr) return LABEL_MISSING_ARGUMENT;
    int32_t rc = 0;
    if ((e->optionFlags & 8) != 0) rc = CollectPointNames(nav, e, view, cell);
    auto placementMode = LabelCallbackOf<PlacementModeFn>(e, LABEL_OPTION_PLACEMENT_MODE);
    if (rc == 0 && placementMode != nullptr) {
        CellUnitView unit;
        std::memset(&unit, 0, sizeof unit);
        int32_t records = 0, ids = 0;
        uint32_t* classes = nullptr;
        if (LoadCellUnit(int32_t(cell), 2, &unit) == 0) CellUnitRecordCount(&unit, &records);
        if (records >= 1 && records <= UNIT_RECORD_LIMIT) {
            // The class ids are copied out so that the unit can be released before placing starts.
            // Without memory for them ids stays 0 and no road line is labelled.
            classes = static_cast<uint32_t*>(MapAlloc(uint32_t(records) * 4));
            for (int32_t i = 0; classes != nullptr && i < records; ++i)
                if (SeekCellUnitRecord(i, &unit) == 0 && unit.cursor.itemKind == ROAD_LINE_KIND)
                    classes[ids++] = uint32_t(unit.cursor.id);
        }
        ReleaseCellUnit(&unit);
        for (int32_t i = 0; i < ids && rc != LABEL_NO_MEMORY; ++i) {
            const int32_t id = int32_t(classes[i]);
            int32_t mode = placementMode(view->scale, id);
            if (mode == 0) continue;
            // Option bit 4 permits mode bit 2 and option bit 2 permits mode bit 4: mode 6 with
            // option bit 2 set and bit 4 clear becomes 4.
            if ((e->optionFlags & 4) == 0) mode &= ~2;
            if ((e->optionFlags & 2) == 0) mode &= ~4;
            const int32_t placed =
                PlaceFeatureLabels(nav, mode, id, LabelClassRank(e, id % 100), 100);
            if (placed == LABEL_NO_MEMORY) rc = placed;
        }
        if (classes != nullptr) MapFree(classes);
    }
    // Skipped once the arrays are full; its own result is dropped because nothing is collected
    // after it.
    if (rc == 0 && (e->optionFlags & 1) != 0 && placementMode != nullptr &&
        placementMode(view->scale, 49) != 0)
        PlaceFeatureLabels(nav, 1, 49, LabelClassRank(e, 49), 1);
    // Full arrays keep what was collected: it is resolved and stored.
    return ResolveCellLabels(e);
}

namespace {
// One observer for all engines; setting another replaces it and null turns it off.
LabelLayoutObserver s_LayoutObserver = nullptr;
} // namespace

void SetLabelLayoutObserver(LabelLayoutObserver observer) {
    s_LayoutObserver = observer;
}

// Returns 0 at once when the cell already has a layout for this view. The view pointer stays in
// the engine after the call, because storing builds its key from it.
int32_t EnsureCellLayout(NavContext* nav, const ViewTransform* view, uint32_t cell) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || view == nullptr) return LABEL_MISSING_ARGUMENT;
    e->view = view;
    if (e->pool == nullptr) return -1;
    LabelCacheKey key;
    MakeLabelCacheKey(cell, view, &key);
    const LabelCacheRequest request{&key, sizeof key, nullptr, 0};
    const bool cached = LabelCacheFind(Pool(e), &request) != nullptr;
    // Told before any building starts: 1 for a layout found, 0 for one about to be made, even if
    // making it then fails.
    if (s_LayoutObserver != nullptr) s_LayoutObserver(cell, cached ? 1 : 0);
    if (cached) return 0;
    const int32_t alloc = AllocLabelWork(e, cell);
    if (alloc != 0) return alloc;
    // The work arrays are filled from the start again, so the counts of the previous cell must not
    // carry over.
    e->candidateCount = e->labelCount = e->pointCount = e->rectCount = e->textUsed = 0;
    // Below the label file's scale the labels are worked out here; from that scale on the label
    // layer supplies them. The work arrays are released on both paths.
    const int32_t rc = view->scale < e->labelFileScale ? BuildCellLabels(nav, view, cell)
                                                       : LoadLabelLayerLayout(nav, view, cell);
    FreeLabelWork(e);
    return rc;
}

int32_t OpenCellLabels(NavContext* nav, uint32_t cell, const ViewTransform* view, int32_t kind) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || view == nullptr || e->pool == nullptr) return -1;
    // Cleared before the lookup, so that after a failed open NextCellLabel returns -1 and does not
    // go on through the previous layout.
    e->currentLayout = nullptr;
    LabelCacheKey key;
    MakeLabelCacheKey(cell, view, &key);
    const LabelCacheRequest request{&key, sizeof key, nullptr, 0};
    void* layout = LabelCacheFind(Pool(e), &request);
    if (layout == nullptr) return -1;
    // The walk keeps the pointer the cache gave and copies nothing, so the entry has to stay in
    // place until the walk ends.
    e->currentLayout = layout;
    e->iterKind = int16_t(kind);
    e->iterIndex = 0;
    return 0;
}

namespace {

// An unknown kind counts as 0, which makes a walk over it end at once.
int32_t KindCount(const CellLabelLayout* layout, int32_t kind) {
    return kind == LABEL_KIND_POINT    ? layout->pointCount
           : kind == LABEL_KIND_LINE   ? layout->lineCount
           : kind == LABEL_KIND_SHIELD ? layout->shieldCount
                                       : 0;
}

} // namespace

// Returns -1 at the end of the walk or when none is open. Text and character pointers in the item
// lead into the layout itself and are good only as long as it is.
int32_t NextCellLabel(NavContext* nav, LabelItem* item) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || item == nullptr || e->currentLayout == nullptr) return -1;
    const auto* data = static_cast<const uint8_t*>(e->currentLayout);
    const auto* layout = reinterpret_cast<const CellLabelLayout*>(data);
    if (e->iterIndex >= KindCount(layout, e->iterKind)) return -1;
    const int32_t i = e->iterIndex++;
    const auto* text = reinterpret_cast<const char16_t*>(data + layout->text);
    *item = {};
    if (e->iterKind == LABEL_KIND_POINT) {
        const auto& p = reinterpret_cast<const LayoutPointLabel*>(data + layout->pointLabels)[i];
        *item = {p.classId, p.tag, p.x, p.y, text + p.textOffset, nullptr, p.flags};
    } else if (e->iterKind == LABEL_KIND_LINE) {
        const auto& l = reinterpret_cast<const LayoutLineLabel*>(data + layout->lineLabels)[i];
        const auto* chars = reinterpret_cast<const LabelPoint*>(data + layout->characters);
        *item = {l.classId, l.tag, 0, 0, text + l.textOffset, chars + l.firstCharacter, l.flags};
    } else {
        // Only shields are left here, since another kind has a count of 0. Their flags are brought
        // into the form of line labels: 0x0301230A gives text offset 0x0123 and flags 0x30A, with
        // the rank moved from bit 24 to bit 8.
        const auto& s = reinterpret_cast<const LayoutShield*>(data + layout->shields)[i];
        *item = {s.classId,
                 s.tag,
                 s.x,
                 s.y,
                 text + ((s.flags >> 8) & 0xFFFF),
                 nullptr,
                 (s.flags & 0xFF) | ((s.flags >> 24) & 0xF) << 8};
    }
    return 0;
}

// Counts the kind set by the last OpenCellLabels, as there is no kind argument, and leaves the
// walk where it is. A layout without such labels gives 0, a cell without a layout -1.
int32_t CountCellLabels(NavContext* nav, uint32_t cell, const ViewTransform* view) {
    LabelEngine* e = GetLabelEngine(nav);
    if (e == nullptr || view == nullptr || e->pool == nullptr) return -1;
    LabelCacheKey key;
    MakeLabelCacheKey(cell, view, &key);
    const LabelCacheRequest request{&key, sizeof key, nullptr, 0};
    const auto* layout = static_cast<const CellLabelLayout*>(LabelCacheFind(Pool(e), &request));
    return layout == nullptr ? -1 : KindCount(layout, e->iterKind);
}
