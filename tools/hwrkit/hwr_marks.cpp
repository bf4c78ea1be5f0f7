/*
 * Holds a fixed table of pen writings, each with the characters accepted as the first answer in
 * two candidate ranges, and turns a writing into the flat number list that a pen would deliver.
 * Straight and evenly bowed strokes come from two small generators, while irregular ones are
 * spelled out point by point. The table is built on first use and then shared read-only.
 * Flattening needs nothing but the mark it is given, so it works on a mark from outside the table
 * too. In the coordinates y grows downwards.
 */
#include "tools/hwrkit/hwr_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
using Stroke = std::vector<std::pair<int16_t, int16_t>>;

// A straight stroke with a point every 6 px along its longer side, as the panel keeps a pen
// that moves on.
Stroke Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Stroke s;
    // The division rounds down, so a length that is no multiple of 6 gets slightly wider steps,
    // never narrower ones, and consecutive points stay further apart than the 5 px the panel needs
    // to keep them. A stroke shorter than 6 px still gets n = 1, which yields its two ends and
    // avoids a division by zero below.
    const int32_t n = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 6);
    // Multiplying before dividing keeps the error from adding up, and i = n lands exactly on the
    // end point. From (230, 60) to (175, 180) n is 120 / 6 = 20, and the second point is (228,
    // 66): -55 / 20 is cut towards zero to -2.
    for (int32_t i = 0; i <= n; ++i)
        s.emplace_back(int16_t(x0 + (x1 - x0) * i / n), int16_t(y0 + (y1 - y0) * i / n));
    return s;
}

// A bracket from (x, top) down `height` px, bowed `depth` px to the right (to the left when
// negative), its end `shift` px right of its start; a point every 6 px down.
Stroke Bow(int32_t x, int32_t top, int32_t height, int32_t depth, int32_t shift = 0) {
    Stroke s;
    // At least two steps, so that even a very low bracket has a point at mid-height, where the bow
    // is deepest; with the two ends alone it would be a straight line.
    const int32_t n = std::max(2, height / 6);
    for (int32_t i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        // Half a sine wave gives no bow at either end and the full depth at mid-height, while the
        // shift grows evenly on the way down. Bow(195, 110, 18, 4, 4) has three steps and gives
        // (195, 110), (200, 116), (201, 122), (199, 128). Rounding matters at the last point: the
        // sine there is only nearly zero, and with a negative depth plain truncation could put the
        // end one pixel too far left.
        s.emplace_back(int16_t(std::lround(x + depth * std::sin(3.14159265358979 * t) + shift * t)),
                       int16_t(std::lround(top + height * t)));
    }
    return s;
}

// Builds the rows: the character meant, the writing, its strokes in pen order, then the accepted
// answers for both ranges and the reason. The character meant need not be among the answers: a
// colon whose upper dot slid sideways expects only ÷ in the symbols' range. Small changes to the
// points can change the answer. The two curved commas are one shape 160 px apart in height, and
// expect a comma low and an apostrophe high. The lower strokes of the two semicolons end 5 px and
// 7 px left of their start, on either side of a 5 px limit.
std::vector<HwrMark> Table() {
    // Upper and lower positions in the 222 px area: an apostrophe's ink lies in its top fifth, a
    // comma's and a full stop's low, a dash's in the middle.
    return {
        {u'.',
         "a tap",
         {{{200, 190}}},
         u".",
         u"‧.",
         "a dot: ‧ and . at one score, ‧ first; the panel offers no ‧"},
        {u'.',
         "a dot the pen slid 6 px",
         {{{200, 190}, {206, 193}}},
         u".",
         u"‧.",
         "a dot the pen moved on spans 6 px at most"},
        {u'.',
         "a little ring",
         {{{200, 186}, {197, 192}, {203, 192}, {201, 186}}},
         u".",
         u"‧.",
         "a ring of 10 px or less that closes on itself is a dot"},
        {u'-',
         "a short dash",
         {Line(190, 120, 208, 120)},
         u"-",
         u"-",
         "a short flat stroke is the rules' dash, ahead of any template"},
        {u'-',
         "a dash",
         {Line(178, 120, 220, 120)},
         u"一-",
         u"-_",
         "a flat line 26 px wide or more (3/10 of the writing box) is 一 first; in the symbols "
         "alone the rules' - (260), unless the template of _ is nearer: it stays ahead, - "
         "right behind it"},
        {u'-',
         "a long dash rising a little",
         {Line(160, 124, 238, 118)},
         u"一-",
         u"-_",
         "as the dash"},
        {u':',
         "two taps",
         {{{200, 110}}, {{200, 140}}},
         u":",
         u":",
         "two dots one above the other; the templates are not asked"},
        {u':',
         "two taps far apart",
         {{{200, 90}}, {{201, 150}}},
         u":",
         u":",
         "two dots one above the other"},
        {u':',
         "the upper dot slid sideways",
         {{{200, 100}, {206, 101}}, {{201, 125}}},
         u":",
         u"÷",
         "the slide is a bar once the size is taken away: the template of ÷, a bar whose dots "
         "draw nothing, comes nearer than a colon's and ahead of the rules' colon; the panel "
         "offers no ÷"},
        {u':',
         "the upper dot slid down",
         {{{200, 100}, {201, 106}}, {{201, 130}}},
         u"!",
         u"!",
         "an upper stroke taller than 5 px over a lower one of half its height or less is !"},
        {u'(', "a bow", {Bow(215, 70, 96, -20)}, u"(", u"(", "its template"},
        {u'(',
         "a round bow",
         {Bow(210, 90, 60, -17)},
         u"(",
         u"(",
         "the kit's round bracket, nearer than the angle of <"},
        {u'(', "a small bow", {Bow(205, 105, 30, -6)}, u"(", u"(", "its template"},
        {u'(',
         "a tiny bow whose lower end the panel keeps no point of",
         {{{227, 105}, {223, 112}, {223, 118}}},
         u",",
         u",",
         "a small stroke ending at its leftmost point is the rules' comma and apostrophe (260), "
         "and no template comes near; low in the box the comma first"},
        {u')', "a bow", {Bow(185, 70, 96, 20)}, u")", u")", "its template"},
        {u')',
         "a round bow",
         {Bow(190, 90, 60, 17)},
         u")",
         u")",
         "the kit's round bracket, nearer than the angle of >"},
        {u')',
         "a small bow ending right of its start",
         {Bow(195, 110, 18, 4, 4)},
         u"`",
         u"、",
         "a small stroke down to the right that moves left by 5 px or less is 、 and ` first; "
         "the panel offers no 、"},
        {u'\'',
         "a plumb tick",
         {Line(200, 30, 200, 42)},
         u"'",
         u"'",
         "no template is near: the rules' comma and apostrophe, the apostrophe first high in "
         "the box"},
        {u'\'',
         "a tick leaning down to the left",
         {{{203, 30}, {202, 36}, {200, 42}}},
         u"'",
         u"'",
         "the comma's template, and the apostrophe first high in the box"},
        {u'\'',
         "a curved tick",
         {{{202, 28}, {202, 34}, {202, 40}, {200, 46}, {196, 52}}},
         u"'",
         u"'",
         "the comma's template, and the apostrophe first high in the box"},
        {u'\'',
         "a tick leaning a pixel",
         {{{241, 27}, {241, 33}, {241, 39}, {240, 45}}},
         u"Il1|",
         u"|",
         "an upright line once the size is taken away: the line's templates come ahead of the "
         "rules' comma and apostrophe, which score 260"},
        {u',',
         "a curved comma low",
         {{{201, 180}, {201, 186}, {200, 192}, {198, 198}, {193, 204}}},
         u",",
         u",",
         "the comma's template, and the comma first low in the box"},
        {u',',
         "a straight tick low",
         {{{200, 182}, {198, 188}, {197, 194}}},
         u"/",
         u"/",
         "a slash once the size is taken away: its template comes ahead of the rules' comma and "
         "apostrophe, which score 260"},
        {u',',
         "a curved comma high",
         {{{201, 20}, {201, 26}, {200, 32}, {198, 38}, {193, 44}}},
         u"'",
         u"'",
         "the comma's shape high in the box: the apostrophe first"},
        {u'!',
         "a line and a tap",
         {Line(200, 60, 200, 138), {{200, 165}}},
         u"!",
         u"!",
         "a tall upper stroke over a dot"},
        {u';',
         "a tap and a short comma",
         {{{200, 110}}, {{200, 145}, {199, 151}, {198, 157}, {195, 163}}},
         u"i",
         u";",
         "a lower stroke moving left by 5 px or less under a dot is i; in the symbols alone the "
         "template's ;"},
        {u';',
         "a tap and a comma",
         {{{200, 110}}, {{200, 145}, {199, 151}, {198, 157}, {193, 163}}},
         u";",
         u";",
         "a short lower stroke moving left under a dot"},
        {u'"',
         "two ticks side by side",
         {Line(195, 30, 194, 42), Line(210, 30, 209, 42)},
         u"\"",
         u"\"",
         "two strokes side by side"},
        {u'?',
         "a hook and a tap",
         {{{182, 80},
           {188, 68},
           {200, 61},
           {212, 64},
           {218, 72},
           {214, 86},
           {202, 95},
           {201, 101},
           {201, 107},
           {201, 113},
           {201, 119}},
          {{201, 145}}},
         u"?",
         u"?",
         "its template"},
        {u'/', "a slash", {Line(230, 60, 175, 180)}, u"/", u"/", "its template"},
        {u'、',
         "a tick down to the right",
         {{{195, 166}, {200, 172}, {205, 178}}},
         u"`",
         u"、",
         "a small stroke down to the right is 、 and `; the panel offers no 、"},
        {u'_',
         "a line low in the area",
         {Line(170, 205, 230, 205)},
         u"一_",
         u"_-",
         "as the dash: one writing has no baseline to tell _ from -"},
        {u'|',
         "a tall line",
         {Line(200, 40, 200, 196)},
         u"1",
         u"|",
         "a tall thin upright stroke is 1 first, l and I behind it and | last; in the symbols "
         "alone |"},
    };
}
} // namespace

const std::vector<HwrMark>& HwrMarks() {
    // Built during the first call and kept until the program ends, so callers may hold references
    // to the rows. The language makes this initialisation happen once even when several threads
    // call together.
    static const std::vector<HwrMark> marks = Table();
    return marks;
}

std::vector<int16_t> HwrMarkPen(const HwrMark& mark) {
    std::vector<int16_t> pen;
    for (const auto& stroke : mark.strokes) {
        // Points go in as x, y pairs in the order they were drawn; reordering them would change
        // the direction of the stroke, which is part of what a writing stands for.
        for (auto [x, y] : stroke)
            pen.insert(pen.end(), {x, y});
        // The last stroke gets its end pair too, before the closing pair. Two taps at (200, 110)
        // and (200, 140) become 200, 110, -1, -1, 200, 140, -1, -1, -2, -2. Points inside the
        // writing area are never negative, so they cannot be mistaken for a marker.
        pen.insert(pen.end(), {-1, -1});
    }
    // Written even for a mark without strokes, whose list is then just this pair.
    pen.insert(pen.end(), {-2, -2});
    return pen;
}
