/*
 * Generates repeatable test writings of a character and judges the recogniser's answers to them. A
 * writing is made by optionally changing the stroke order or direction and then simulating a pen
 * over the result, with seeds derived from the character and the writing's number. The judging
 * half filters a result down to the codes a panel can offer, and decides when a different code
 * still counts as a match.
 */
#include "tools/hwrkit/hwr_sets.h"

#include "hwr/hwr.h"
#include "hwr/hwr_model.h"

const char* HwrSetName(HwrSet set) {
    // Indexed by the enum's value, so the names must stay in the order of HwrSet.
    static const char* const kNames[kHwrSetCount] = {"C", "V", "R", "O", "H", "HR", "N"};
    return kNames[int32_t(set)];
}

std::vector<int16_t> HwrSetPen(const HanziMedians& medians, uint16_t code, HwrSet set, int32_t k) {
    const uint64_t held = PenSeed(PenSeedSet::HeldOut, code, k);
    const uint64_t hand = PenSeed(PenSeedSet::OtherHand, code, k);
    switch (set) {
    case HwrSet::Clean:
        // The arguments do not depend on k, so every k asks for the same writing.
        return SimulatePen(medians, kPenArea, PenStyle::Clean, 0);
    case HwrSet::Writer:
        return SimulatePen(medians, kPenArea, PenStyle::Writer, held);
    case HwrSet::Reversed:
        return SimulatePen(ChangeStrokes(medians, StrokeChange::ReverseOne, held), kPenArea,
                           PenStyle::Writer, held);
    case HwrSet::Reordered:
        // Even k swaps neighbours and odd k moves a stroke, so a run over consecutive k covers
        // both changes equally.
        return SimulatePen(
            ChangeStrokes(medians,
                          k % 2 == 0 ? StrokeChange::SwapNeighbours : StrokeChange::MoveOne, held),
            kPenArea, PenStyle::Writer, held);
    case HwrSet::OtherHand: {
        // Three writings in ten with one of the writer's own orders or directions.
        static const StrokeChange kHabits[10] = {
            StrokeChange::None, StrokeChange::None, StrokeChange::SwapNeighbours,
            StrokeChange::None, StrokeChange::None, StrokeChange::ReverseOne,
            StrokeChange::None, StrokeChange::None, StrokeChange::MoveOne,
            StrokeChange::None};
        // Any ten consecutive k meet each habit slot once, and adding the code makes characters
        // start at different slots. For U+4E00 (19968) k = 0 picks slot 8, MoveOne, and k = 4
        // picks slot 2, SwapNeighbours.
        return SimulatePen(ChangeStrokes(medians, kHabits[(code + k) % 10], hand), kPenArea,
                           PenStyle::Hand, hand);
    }
    case HwrSet::HandReversed:
        return SimulatePen(ChangeStrokes(medians, StrokeChange::ReverseOne, hand), kPenArea,
                           PenStyle::Hand, hand);
    case HwrSet::Careless:
        return SimulatePen(medians, kPenArea, PenStyle::Careless,
                           PenSeed(PenSeedSet::Noisy, code, k));
    }
    return {};
}

bool HwrPanelUsable(uint16_t c) {
    return (c >= 33 && c <= 126) || (c >= 0x4E00 && c <= 0x9FA5) || c == 0x3007;
}

namespace {
bool LoneGesture(const HwrResult* r) {
    return r->count == 1 && HwrIsGestureKey(r->codes[0]);
}
} // namespace

int32_t HwrPanelRank(const HwrResult* r, uint16_t want) {
    if (LoneGesture(r)) return -1;
    int32_t kept = 0;
    // Unusable codes are skipped without using up a place, so the rank is 0 to 9 among the codes
    // offered. For the codes U+2027, '.', ',' the full stop has rank 0 and the comma rank 1.
    for (int32_t j = 0; j < r->count && kept < 10; ++j)
        if (HwrPanelUsable(r->codes[j])) {
            if (r->codes[j] == want) return kept;
            ++kept;
        }
    return -1;
}

uint16_t HwrPanelFirst(const HwrResult* r) {
    if (LoneGesture(r)) return 0;
    for (int32_t j = 0; j < r->count; ++j)
        if (HwrPanelUsable(r->codes[j])) return r->codes[j];
    // 0 can stand for no answer because HwrPanelUsable never accepts it.
    return 0;
}

bool HwrSameLetter(uint16_t got, uint16_t want) {
    if (got == want) return true;
    // 32 is the distance between the cases in ASCII: a wanted 'S' (83) also accepts 's' (115).
    // Letters in neither list must match exactly.
    if (HwrFindInCodeList(kHwrSameCaseUpper, want) >= 0) return got == want + 32;
    if (HwrFindInCodeList(kHwrSameCaseLower, want) >= 0) return got + 32 == want;
    return false;
}

bool HwrSameShape(uint16_t a, uint16_t b) {
    static const char16_t* const kSets[] = {u"0Oo", u"1lI|",    u"-_\u4E00", u"+\u5341",
                                            u"xX",  u"I\u5DE5", u",'"};
    for (const char16_t* set : kSets) {
        bool hasA = false, hasB = false;
        for (const char16_t* m = set; *m != 0; ++m)
            hasA |= *m == a, hasB |= *m == b;
        if (hasA && hasB) return true;
    }
    return false;
}

bool HwrRulesForm(uint16_t got, uint16_t want) {
    // One-way and without the exact match: ',' is accepted for a wanted apostrophe, but not an
    // apostrophe for a wanted ','.
    return (want == '.' && got == 0x2027) || (want == '-' && got == '_') ||
           (want == '\'' && got == ',');
}

bool HwrIsAsciiPunctuation(uint16_t c) {
    static const char16_t kMarks[] = u"!\"'(),-./:;?[]{}";
    // The scan stops at the terminator before comparing it, so code 0 is not a mark.
    for (const char16_t* m = kMarks; *m != 0; ++m)
        if (*m == c) return true;
    return false;
}
