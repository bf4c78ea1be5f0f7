// Row recognition: the strokes of a row of characters cut into segments by the gaps between
// their boxes, each segment and each neighbouring pair recognised once (cached), and a choice,
// segment by segment, of standing alone or joining the next. What the description leaves open
// is ours and kept simple: the widened limits of the cut, the join score (how square the pair's
// box is), the limits of the join decision and the re-cut's variant flag (no effect).
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {
constexpr int16_t kNoScore = 1000;
// Join scores up to this are a square character's (tuned on the kit's rows of held-out writings).
constexpr int32_t kSquare = 160;

int32_t Width(const HwrBox& b) {
    return b.maxX - b.minX;
}
int32_t Height(const HwrBox& b) {
    return b.maxY - b.minY;
}
HwrBox Union(const HwrBox& a, const HwrBox& b) {
    return HwrBox{std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY),
                  std::max(a.maxY, b.maxY)};
}
int32_t Aspect(const HwrBox& b) {
    return 128 * Width(b) / (Height(b) + 1);
}
// Gaps from a to b: positive where apart, negative where they overlap.
int32_t GapX(const HwrBox& a, const HwrBox& b) {
    return std::max(b.minX - a.maxX, a.minX - b.maxX);
}
int32_t GapY(const HwrBox& a, const HwrBox& b) {
    return std::max(b.minY - a.maxY, a.minY - b.maxY);
}

// Direction from box a to box b in eight (0 east, 2 north, 4 west, 6 south).
int32_t Direction(const HwrBox& a, const HwrBox& b) {
    int32_t dx = (b.minX + b.maxX) - (a.minX + a.maxX);
    int32_t dy = (b.minY + b.maxY) - (a.minY + a.maxY);
    bool overlapX = GapX(a, b) < 0, overlapY = GapY(a, b) < 0;
    if (overlapY || (!overlapX && std::abs(dx) > 2 * std::abs(dy))) return dx >= 0 ? 0 : 4;
    if (overlapX || std::abs(dy) > 2 * std::abs(dx)) return dy >= 0 ? 6 : 2;
    if (dx >= 0) return dy < 0 ? 1 : 7;
    return dy < 0 ? 3 : 5;
}

HwrRowSegment NewSegment(const HwrBox& box, int32_t first, int32_t last) {
    return HwrRowSegment{box, int16_t(first), int16_t(last), -1, -1, kNoScore,
                         0,   kNoScore,       kNoScore,      0,  0,  0};
}

bool ChineseOrKana(const HandwritingState* st) {
    return st->widthFactor >= 5;
}

// The limits within which a stroke's box joins a segment.
void Limits(const HandwritingState* st, const HwrRowSegment& seg, bool fine, int32_t gap1,
            int32_t gap2, int32_t* h, int32_t* v) {
    const HwrBoxGeometry& g = st->box;
    if (fine) {
        *h = gap1 / 2, *v = gap2;
    } else if (!ChineseOrKana(st)) {
        *h = gap1 / 2, *v = g.a;
    } else {
        *h = gap1, *v = gap2;
        // A character still being written grows towards its own size.
        if (seg.lastStroke - seg.firstStroke < 4 && gap1 > 0) {
            *h = std::max<int32_t>(g.a5, std::min(Height(seg.box), 3 * Width(seg.box) / 4));
            *v = std::max<int32_t>(g.a4, Height(seg.box));
            *h = std::min<int32_t>(*h, g.a2);
        }
    }
}

// Adds one stroke to a cut.
void AddStroke(HandwritingState* st, HwrRowSegment* list, int32_t* count, int32_t cap, bool fine,
               int32_t stroke, int32_t gap1, int32_t gap2) {
    HwrRow& row = st->row;
    HwrBox box = row.strokes[stroke].box;
    int32_t n = *count, firstOpen = 0;
    while (firstOpen < n && list[firstOpen].closed)
        ++firstOpen;
    int32_t into = -1;
    for (bool merged = true; merged;) {
        merged = false;
        for (int32_t j = firstOpen; j < n; ++j) {
            if (j == into) continue;
            int32_t h, v;
            Limits(st, list[j], fine, gap1, gap2, &h, &v);
            if (GapX(list[j].box, box) > h || GapY(list[j].box, box) > v) {
                // A large segment the stroke misses by far takes no later stroke.
                int32_t far = std::max<int32_t>(h, 5 * st->box.a / 6);
                if (!fine && list[j].lastStroke - list[j].firstStroke >= 3 &&
                    GapX(list[j].box, box) > far)
                    list[j].closed = 1;
                continue;
            }
            // It and every segment after it become one.
            HwrRowSegment& s = list[j];
            for (int32_t k = j + 1; k < n; ++k) {
                s.box = Union(s.box, list[k].box);
                s.lastStroke = std::max(s.lastStroke, list[k].lastStroke);
            }
            s.box = Union(s.box, box);
            s.firstStroke = std::min<int16_t>(s.firstStroke, int16_t(stroke));
            s.lastStroke = std::max<int16_t>(s.lastStroke, int16_t(stroke));
            s.closed = 0;
            n = j + 1;
            box = s.box;
            into = j;
            merged = true;
            break;
        }
    }
    if (into < 0) {
        if (n == cap) {
            // No room: the stroke joins the last segment.
            HwrRowSegment& s = list[n - 1];
            s.box = Union(s.box, box);
            s.lastStroke = int16_t(stroke);
        } else {
            list[n++] = NewSegment(box, stroke, stroke);
        }
    }
    // Segments side by side with a wide gap before the next are done.
    const int32_t wide =
        std::max({int32_t(st->box.a2), st->row.maxStrokeWidth / 2, st->row.maxStrokeHeight / 2});
    for (int32_t j = 0; j + 1 < n; ++j) {
        int32_t d = Direction(list[j].box, list[j + 1].box);
        if ((d == 0 || d == 4) && GapX(list[j].box, list[j + 1].box) >= wide) list[j].closed = 1;
    }
    *count = n;
}

int32_t Cut(HandwritingState* st, HwrRowSegment* list, int32_t cap, bool fine, int32_t gap1,
            int32_t gap2) {
    int32_t n = 0;
    for (int32_t k = 0; k < st->row.strokeCount; ++k)
        AddStroke(st, list, &n, cap, fine, k, gap1, gap2);
    return n;
}

// Two groups from more: the split with the largest gap between the boxes before and after.
int32_t TwoGroups(HwrRowSegment* list, int32_t n) {
    if (n <= 2) return n;
    int32_t best = 1, bestGap = INT32_MIN;
    for (int32_t split = 1; split < n; ++split) {
        HwrBox a = list[0].box, b = list[split].box;
        for (int32_t k = 1; k < split; ++k)
            a = Union(a, list[k].box);
        for (int32_t k = split + 1; k < n; ++k)
            b = Union(b, list[k].box);
        int32_t gap = std::max(GapX(a, b), GapY(a, b));
        if (gap > bestGap) bestGap = gap, best = split;
    }
    HwrRowSegment a = list[0], b = list[best];
    for (int32_t k = 1; k < best; ++k)
        a.box = Union(a.box, list[k].box), a.lastStroke = list[k].lastStroke;
    for (int32_t k = best + 1; k < n; ++k)
        b.box = Union(b.box, list[k].box), b.lastStroke = list[k].lastStroke;
    list[0] = a;
    list[1] = b;
    return 2;
}

// The recognition of strokes first..last, cached: its index; HWR_ROW_CACHE when the cache is
// full, a record valid only until the next call.
int32_t Recognise(HandwritingState* st, int32_t first, int32_t last, int32_t segment,
                  int32_t kind) {
    HwrRow& row = st->row;
    for (int32_t i = 0; i < row.cacheCount; ++i)
        if (row.cache[i].firstStroke == first && row.cache[i].lastStroke == last) return i;
    int32_t n = 0;
    const int32_t room = int32_t(std::size(row.input)) - 2;
    for (int32_t k = first; k <= last; ++k) {
        const HwrRowStroke& s = row.strokes[k];
        for (int32_t p = s.first; p <= s.last + 1 && n + 2 <= room; ++p) {
            row.input[n++] = row.points[p][0];
            row.input[n++] = row.points[p][1];
        }
    }
    row.input[n++] = -2;
    row.input[n++] = -2;
    st->candidateCount = 0;
    if (HwrCopyPoints(st, row.input))
        HwrListCandidates(st);
    else
        st->candidateCount = 0;
    uint16_t runs = st->strokeRecordCount > 0 ? uint16_t(st->runCount) : 99;
    st->shape.strokeCount = 0;
    int32_t at = row.cacheCount < HWR_ROW_CACHE ? row.cacheCount++ : HWR_ROW_CACHE;
    HwrRowRecognition& r = row.cache[at];
    r.firstStroke = uint16_t(first), r.lastStroke = uint16_t(last);
    r.segment = uint16_t(segment), r.kind = uint16_t(kind), r.runs = runs;
    r.count = int16_t(std::min<int32_t>(st->candidateCount, HWR_ROW_CACHED));
    std::copy(st->candidates, st->candidates + r.count, r.candidates);
    st->candidateCount = 0;
    return at;
}

int16_t Kept(int32_t recognition) {
    return int16_t(recognition < HWR_ROW_CACHE ? recognition : -2);
}

int32_t Best(const HandwritingState* st, int32_t recognition) {
    const HwrRowRecognition& r = st->row.cache[recognition];
    return r.count > 0 ? r.candidates[0].score : kNoScore;
}

uint16_t BestCode(const HandwritingState* st, int32_t recognition) {
    const HwrRowRecognition& r = st->row.cache[recognition];
    return r.count > 0 ? r.candidates[0].code : 0;
}

// Characters that are often the parts of a larger one.
bool PartCharacter(uint16_t c) {
    static const char16_t parts[] =
        u"二亻口日月木氵女子王土禾人八十又寸小川一丨丿丶亠冫彳扌讠纟忄阝目石火米以";
    for (char16_t p : parts)
        if (p != 0 && p == c) return true;
    return false;
}

// Recognises the segments of a cut and their neighbouring pairs; the join scores.
void RecogniseSegments(HandwritingState* st, HwrRowSegment* list, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        HwrRowSegment& s = list[i];
        int32_t r = Recognise(st, s.firstStroke, s.lastStroke, i, 1);
        s.alone = Kept(r);
        s.aloneScore = int16_t(Best(st, r));
        s.aloneCode = BestCode(st, r);
        s.aloneRuns = st->row.cache[r].runs;
        s.joined = -1;
        s.joinedScore = kNoScore;
        s.joinedCode = 0;
        s.joinScore = kNoScore;
        if (i + 1 == n) continue;
        const HwrRowSegment& next = list[i + 1];
        HwrBox both = Union(s.box, next.box);
        // Ours: a pair far apart, or far wider than tall, has no join score.
        if (GapX(s.box, next.box) > st->box.a2 || Aspect(both) > 200 ||
            next.lastStroke - s.firstStroke >= 31)
            continue;
        r = Recognise(st, s.firstStroke, next.lastStroke, i, 2);
        s.joined = Kept(r);
        s.joinedScore = int16_t(Best(st, r));
        s.joinedCode = BestCode(st, r);
        // Ours: how square the pair's box is, plus its gap against the parts' mean width.
        int32_t gap = std::max(0, GapX(s.box, next.box));
        int32_t mean = std::max(1, (Width(s.box) + Width(next.box)) / 2);
        s.joinScore = int16_t(std::min(999, Aspect(both) + 100 * gap / mean));
    }
}

bool JoinedNone(const HwrRowSegment& s) {
    return s.joinedScore == kNoScore && s.joinedCode == 0;
}

bool Join(const HandwritingState*, const HwrRowSegment* list, int32_t n, int32_t i) {
    if (i + 1 >= n || JoinedNone(list[i])) return false;
    const HwrRowSegment &a = list[i], &b = list[i + 1];
    if (a.joinedCode == u'八' || a.joinedCode == u'ハ') return true;
    if (a.joinScore == kNoScore) return false;
    int32_t pair = a.joinedScore, single = (a.aloneScore + b.aloneScore) / 2;
    int32_t parts = PartCharacter(a.aloneCode) + PartCharacter(b.aloneCode);
    bool complex = a.aloneRuns >= 9 && b.aloneRuns >= 9;
    if (pair < 300 && a.joinScore <= kSquare + 20) return true;
    if (complex) return false;
    if (pair < 420 && pair <= single && a.joinScore <= kSquare) return true;
    return parts > 0 && pair < 380 && pair <= single + 30 && a.joinScore <= kSquare + 20;
}

// The chosen characters of a cut.
void Choose(HandwritingState* st, const HwrRowSegment* list, int32_t n) {
    HwrRow& row = st->row;
    row.charCount = 0;
    for (int32_t i = 0; i < n && row.charCount < HWR_ROW_CHARS;) {
        bool join = Join(st, list, n, i);
        HwrRowChar& c = row.chars[row.charCount++];
        c.recognition = join ? list[i].joined : list[i].alone;
        c.firstStroke = list[i].firstStroke;
        c.lastStroke = join ? list[i + 1].lastStroke : list[i].lastStroke;
        c.box = join ? Union(list[i].box, list[i + 1].box) : list[i].box;
        i += join ? 2 : 1;
    }
}

// Size frames: neighbours overlapping by more than half the smaller height share one.
void SizeOf(HandwritingState* st, int32_t k, bool* large, int16_t* size) {
    const HwrRow& row = st->row;
    auto overlaps = [&](int32_t a, int32_t b) {
        const HwrBox &x = row.chars[a].box, &y = row.chars[b].box;
        int32_t o = std::min(x.maxY, y.maxY) - std::max(x.minY, y.minY);
        return 2 * o > std::min(Height(x), Height(y));
    };
    int32_t a = k, b = k;
    while (a > 0 && overlaps(a - 1, a))
        --a;
    while (b + 1 < row.charCount && overlaps(b, b + 1))
        ++b;
    int32_t top = row.chars[a].box.minY, bottom = row.chars[a].box.maxY;
    for (int32_t i = a; i <= b; ++i)
        top = std::min(top, int32_t(row.chars[i].box.minY)),
        bottom = std::max(bottom, int32_t(row.chars[i].box.maxY));
    const int32_t boxHeight = st->box.height;
    if (bottom - top < boxHeight) bottom = top + boxHeight;
    const HwrBox& c = row.chars[k].box;
    int32_t frame = bottom - top, h = Height(c);
    int32_t line = 3 * h <= 2 * frame ? top + frame / 3 : c.maxY;
    *large = 2 * h > frame && c.minY <= line;
    *size = int16_t(3 * h <= frame ? 0 : (3 * h > 2 * frame && c.minY <= line) ? 2 : 1);
}

HwrResult* Write(HandwritingState* st) {
    HwrRow& row = st->row;
    HwrResult& result = st->result;
    uint16_t* v = result.codes;
    int32_t used = 1, kept = 0;
    uint16_t status = 1;
    for (int32_t k = 0; k < row.charCount; ++k) {
        const HwrRowChar& c = row.chars[k];
        int32_t n = 0;
        int32_t at =
            c.recognition >= 0 ? c.recognition : Recognise(st, c.firstStroke, c.lastStroke, k, 1);
        {
            const HwrRowRecognition& r = row.cache[at];
            n = r.count;
            std::copy(r.candidates, r.candidates + n, st->candidates);
        }
        st->candidateCount = int16_t(n);
        st->sizeFromRow = true;
        SizeOf(st, k, &st->rowLarge, &st->rowSize);
        uint16_t key = HwrFinishCandidates(st, row.charCount == 1);
        if (key != 0) status = 0x80;
        n = std::min<int32_t>(st->candidateCount, st->maxResults);
        // Whole characters only, with room left for the status word and the first strokes.
        if (used + 1 + 2 * n + 1 + (kept + 1) > HWR_RESULT_CODES) break;
        v[used++] = uint16_t(n);
        for (int32_t i = 0; i < n; ++i) {
            v[used++] = st->candidates[i].code;
            v[used++] = uint16_t(st->candidates[i].score);
        }
        ++kept;
    }
    v[0] = uint16_t(kept);
    v[used++] = status;
    for (int32_t k = 0; k < kept; ++k)
        v[used++] = uint16_t(row.chars[k].firstStroke);
    result.count = uint16_t(used);
    st->candidateCount = 0;
    st->threshold = HWR_NO_THRESHOLD;
    st->sizeFromRow = false;
    return &result;
}

// Takes the strokes of `points`; false when none was taken.
void TakeStrokes(HandwritingState* st, const int16_t* points) {
    HwrRow& row = st->row;
    for (int32_t i = 0; points != nullptr;) {
        if (points[2 * i] == -2 && points[2 * i + 1] == -2) return;
        if (row.strokeCount == HWR_ROW_STROKES || row.pointCount >= HWR_ROW_TAKE) return;
        int32_t first = row.pointCount, n = 0;
        HwrBox box{INT16_MAX, INT16_MIN, INT16_MAX, INT16_MIN};
        int64_t sumX = 0, sumY = 0;
        for (;; ++i) {
            int16_t x = points[2 * i], y = points[2 * i + 1];
            if ((x == -1 && y == -1) || (x == -2 && y == -2)) break;
            if (row.pointCount + 1 >= HWR_ROW_ENTRIES) continue; // room for the separator
            row.points[row.pointCount][0] = x;
            row.points[row.pointCount][1] = y;
            ++row.pointCount, ++n;
            box = Union(box, HwrBox{x, x, y, y});
            sumX += x, sumY += y;
        }
        if (points[2 * i] == -1) ++i;
        if (n == 0) continue;
        row.points[row.pointCount][0] = -1;
        row.points[row.pointCount][1] = -1;
        ++row.pointCount;
        HwrRowStroke& s = row.strokes[row.strokeCount++];
        s.box = box;
        s.meanX = int16_t(sumX / n), s.meanY = int16_t(sumY / n);
        s.aspect = int16_t(std::min(Aspect(box), int32_t(INT16_MAX)));
        s.first = int16_t(first);
        s.last = int16_t(row.pointCount - 2);
        row.maxStrokeWidth = std::max(row.maxStrokeWidth, Width(box));
        row.maxStrokeHeight = std::max(row.maxStrokeHeight, Height(box));
    }
}

// Both cuts of the row so far, the single-segment retry included.
void CutRow(HandwritingState* st) {
    HwrRow& row = st->row;
    const HwrBoxGeometry& g = st->box;
    row.coarseCount = Cut(st, row.coarse, HWR_ROW_SEGMENTS, false, g.rowGap1, g.rowGap2);
    if (row.coarseCount == 1) {
        int32_t tight = -g.a15;
        int32_t n = Cut(st, row.coarse, HWR_ROW_SEGMENTS, false, tight, tight);
        row.coarseCount = TwoGroups(row.coarse, n);
    }
    row.fineCount = Cut(st, row.fine, HWR_ROW_FINE, true, g.rowGap1, g.rowGap2);
}

// Gap threshold over the sorted gaps (largest first): where the next gap falls clearly below.
int32_t GapThreshold(int32_t* gaps, int32_t n, bool horizontal, int32_t half) {
    std::sort(gaps, gaps + n, [](int32_t a, int32_t b) { return a > b; });
    for (int32_t i = 0; i + 1 < n; ++i) {
        int32_t cur = gaps[i], next = gaps[i + 1];
        bool drop = horizontal ? next > 5 && next < half && 2 * next < cur
                               : next < half && 3 * next < 2 * cur;
        if (drop) return cur - 1;
    }
    return 0;
}

// Joins segment i with the next n of a list.
void Absorb(HwrRowSegment* list, int32_t* count, int32_t i, int32_t n) {
    for (int32_t k = 1; k <= n; ++k) {
        list[i].box = Union(list[i].box, list[i + k].box);
        list[i].lastStroke = list[i + k].lastStroke;
    }
    for (int32_t k = i + 1; k + n < *count; ++k)
        list[k] = list[k + n];
    *count -= n;
}

// The final cut: gaps well below the row's character gaps join, stroke counts permitting.
void PreCut(HandwritingState* st) {
    HwrRow& row = st->row;
    if (row.coarseCount < 3) return;
    int32_t east[HWR_ROW_SEGMENTS], south[HWR_ROW_SEGMENTS], ne = 0, ns = 0;
    for (int32_t i = 0; i + 1 < row.coarseCount; ++i) {
        const HwrBox &a = row.coarse[i].box, &b = row.coarse[i + 1].box;
        int32_t d = Direction(a, b);
        if (d == 0) east[ne++] = std::max(5, GapX(a, b));
        if (d == 6) south[ns++] = std::max(5, GapY(a, b));
    }
    int32_t tx = GapThreshold(east, ne, true, st->box.a2);
    int32_t ty = GapThreshold(south, ns, false, st->box.a2);
    for (int32_t i = 0; i + 1 < row.coarseCount;) {
        const HwrRowSegment &a = row.coarse[i], &b = row.coarse[i + 1];
        int32_t d = Direction(a.box, b.box);
        bool close = (d == 0 && tx > 0 && std::max(5, GapX(a.box, b.box)) < tx) ||
                     (d == 6 && ty > 0 && std::max(5, GapY(a.box, b.box)) < ty);
        if (close && b.lastStroke - a.firstStroke < 31)
            Absorb(row.coarse, &row.coarseCount, i, 1);
        else
            ++i;
    }
}

// A coarse segment that reads poorly is replaced by the fine pieces it covers, when they read
// better.
void Reconcile(HandwritingState* st) {
    HwrRow& row = st->row;
    // Fine pieces stacked inside one coarse segment (not side by side) are one piece.
    for (int32_t i = 0; i + 1 < row.fineCount;) {
        auto owner = [&](const HwrRowSegment& f) {
            for (int32_t c = 0; c < row.coarseCount; ++c)
                if (f.lastStroke >= row.coarse[c].firstStroke &&
                    f.lastStroke <= row.coarse[c].lastStroke)
                    return c;
            return -1;
        };
        int32_t d = Direction(row.fine[i].box, row.fine[i + 1].box);
        if (owner(row.fine[i]) == owner(row.fine[i + 1]) && d != 0 && d != 1)
            Absorb(row.fine, &row.fineCount, i, 1);
        else
            ++i;
    }
    HwrRowSegment out[HWR_ROW_SEGMENTS];
    int32_t n = 0;
    for (int32_t c = 0; c < row.coarseCount && n < HWR_ROW_SEGMENTS; ++c) {
        const HwrRowSegment& seg = row.coarse[c];
        int32_t first = -1, pieces = 0;
        for (int32_t f = 0; f < row.fineCount; ++f)
            if (row.fine[f].firstStroke >= seg.firstStroke &&
                row.fine[f].lastStroke <= seg.lastStroke) {
                if (first < 0) first = f;
                ++pieces;
            }
        int32_t score = Best(st, Recognise(st, seg.firstStroke, seg.lastStroke, c, 1));
        int32_t aspect = Aspect(seg.box);
        bool replace = false;
        // A segment twice as wide as tall that reads less than perfectly may be two characters:
        // a model that knows many stroke orders reads a pair as one character well (中华 as 哗
        // at 288), below the 321 that a poor reading needs.
        if (pieces >= 2 && pieces <= 3 && (score >= 321 || (aspect >= 200 && score > 250))) {
            int32_t s[3];
            for (int32_t k = 0; k < pieces; ++k) {
                const HwrRowSegment& f = row.fine[first + k];
                s[k] = Best(st, Recognise(st, f.firstStroke, f.lastStroke, c, 1));
            }
            bool wide = aspect >= 128 || (aspect >= 100 && score >= 380);
            if (score >= 400 && aspect >= 150) {
                replace = true;
            } else if (pieces == 3 && wide) {
                const HwrRowSegment &f0 = row.fine[first], &f1 = row.fine[first + 1],
                                    &f2 = row.fine[first + 2];
                int32_t front = Best(st, Recognise(st, f0.firstStroke, f1.lastStroke, c, 2));
                int32_t back = Best(st, Recognise(st, f1.firstStroke, f2.lastStroke, c, 2));
                replace = score > (s[0] + s[1] + s[2]) / 3 || score > (s[2] + front) / 2 ||
                          score > (s[0] + back) / 2;
            } else if (pieces == 2 && wide) {
                replace = s[0] < score + 30 && s[1] < score + 30 && (s[0] + s[1]) / 2 < score;
            }
        }
        if (replace)
            for (int32_t k = 0; k < pieces && n < HWR_ROW_SEGMENTS; ++k)
                out[n++] = row.fine[first + k];
        else
            out[n++] = seg;
    }
    std::copy(out, out + n, row.coarse);
    row.coarseCount = n;
}

// A wide segment that reads poorly is cut again between its strokes, at the gap between the
// stroke means that stands out.
void RecutWide(HandwritingState* st) {
    HwrRow& row = st->row;
    for (int32_t i = 0; i < row.coarseCount && row.coarseCount < HWR_ROW_SEGMENTS; ++i) {
        HwrRowSegment seg = row.coarse[i];
        int32_t strokes = seg.lastStroke - seg.firstStroke + 1;
        int32_t aspect = Aspect(seg.box), score = seg.aloneScore;
        bool poor = strokes > 7 ? (aspect >= 128 && aspect < 160 && score >= 400) ||
                                      (aspect >= 160 && score > 350)
                                : strokes >= 2 && ((aspect >= 200 && score >= 400) ||
                                                   (aspect >= 160 && score >= 450));
        if (!poor) continue;
        int32_t gaps[HWR_ROW_STROKES], n = 0;
        for (int32_t k = seg.firstStroke; k < seg.lastStroke; ++k)
            gaps[n++] = std::abs(row.strokes[k + 1].meanX - row.strokes[k].meanX);
        std::sort(gaps, gaps + n, [](int32_t a, int32_t b) { return a > b; });
        int32_t expected = (aspect + 40) / 90, cut = -1;
        for (int32_t k = std::max(expected, 2) - 2; k < n && cut < 0; ++k)
            if (2 * gaps[k] <= gaps[0]) cut = k > 0 ? gaps[k - 1] : gaps[0];
        if (cut <= 0) continue;
        // Split where consecutive stroke means lie at least `cut` apart.
        int32_t start = seg.firstStroke;
        HwrRowSegment pieces[HWR_ROW_SEGMENTS];
        int32_t m = 0;
        for (int32_t k = seg.firstStroke; k <= seg.lastStroke; ++k) {
            bool end = k == seg.lastStroke ||
                       std::abs(row.strokes[k + 1].meanX - row.strokes[k].meanX) >= cut;
            if (!end || m == HWR_ROW_SEGMENTS) continue;
            HwrBox box = row.strokes[start].box;
            for (int32_t j = start + 1; j <= k; ++j)
                box = Union(box, row.strokes[j].box);
            pieces[m++] = NewSegment(box, start, k);
            start = k + 1;
        }
        if (m < 2 || row.coarseCount - 1 + m > HWR_ROW_SEGMENTS) continue;
        for (int32_t k = row.coarseCount - 1; k > i; --k)
            row.coarse[k + m - 1] = row.coarse[k];
        std::copy(pieces, pieces + m, row.coarse + i);
        row.coarseCount += m - 1;
        i += m - 1;
    }
}
} // namespace

HwrResult* HwrAddRowStrokes(HandwritingState* st, uint16_t rangeMask, uint16_t flags,
                            const int16_t* points) {
    HwrSetRange(st, flags, rangeMask);
    TakeStrokes(st, points);
    HwrRow& row = st->row;
    row.charCount = 0;
    if (row.strokeCount > 0) {
        CutRow(st);
        RecogniseSegments(st, row.coarse, row.coarseCount);
        RecutWide(st);
        RecogniseSegments(st, row.coarse, row.coarseCount);
        Choose(st, row.coarse, row.coarseCount);
    }
    return Write(st);
}

HwrResult* HwrRecognizeRow(HandwritingState* st, uint16_t rangeMask, uint16_t flags) {
    HwrSetRange(st, flags, rangeMask);
    HwrRow& row = st->row;
    row.charCount = 0;
    if (row.strokeCount > 0) {
        CutRow(st);
        PreCut(st);
        Reconcile(st);
        RecogniseSegments(st, row.coarse, row.coarseCount);
        Choose(st, row.coarse, row.coarseCount);
    }
    HwrResult* r = Write(st);
    row.pointCount = 0;
    row.strokeCount = 0;
    row.maxStrokeWidth = row.maxStrokeHeight = 0;
    row.coarseCount = row.fineCount = row.cacheCount = row.charCount = 0;
    return r;
}
