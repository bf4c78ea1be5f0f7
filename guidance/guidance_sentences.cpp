/*
 * Turns one manoeuvre into prompt items by choosing clips or texts from the active voice, wrapping
 * the caller's array in a Sentence and branching on the manoeuvre's type and subtype. Each branch
 * appends through that Sentence and returns its count, 0 meaning nothing to say. Text items carry
 * pointers into the prompt table or the guidance context's buffers, so those must stay unchanged
 * until the items are spoken. The buffer follows sentenceSelector, which is only read here: the
 * caller has to move it between two sentences that must exist together. Junction pictures go
 * another way, composing the sign's caption into a separate pair of buffers.
 */
#include "guidance/guidance_sentences.h"

#include "core/navcontext.h"
#include "guidance/direction_sign.h"
#include "guidance/map_text.h"
#include "guidance/maneuvers.h"
#include "guidance/road_links.h"
#include "guidance/route_ring.h"
#include "mapdb/map_instance.h"
#include "mapdb/picture_store.h"

#include <cstring>

namespace {

// An id outside the table gives an empty text, so callers can copy or append the result without a
// check.
const char16_t* TextOf(int32_t id) {
    return id >= 0 && id < PROMPT_COUNT ? g_PromptTable[id].text : u"";
}

// A name of the map (20 units at most) as wide text in a 64-unit buffer.
void WideName(const char16_t* name, char16_t* out) {
    // The copy has one zeroed unit more than the name field, so a name that fills all 20 units
    // still ends in a zero. The whole field is read whatever the name's length, so the argument
    // must point to a full field.
    char16_t copy[MANEUVER_ROAD_NAME_CHARS + 1] = {};
    std::memcpy(copy, name, sizeof(char16_t) * MANEUVER_ROAD_NAME_CHARS);
    char16_t wide[2 * MANEUVER_ROAD_NAME_CHARS + 2] = {};
    MapTextToWide(copy, wide);
    WideStrCopyBounded(out, wide, SENTENCE_NAME_UNITS);
}

// A writing position over the caller's item array, made for one sentence. The manoeuvre is held by
// reference and the items are not owned, so both must outlive it.
struct Sentence {
    NavContext* nav;
    GuidanceContext* g;
    const UpcomingManeuver& m;
    uint32_t kind; // 0 clips, 1 texts
    bool said;     // a distance word went before
    bool chained;
    PromptItem* items;
    int32_t max;
    // Items written so far, which is also what the sentence functions return.
    int32_t n = 0;

    bool text() const { return kind == PROMPT_ITEM_TEXT; }
    bool saidOrChained() const { return said || chained; }
    // Items beyond the capacity are dropped silently: with room for three, a fourth put leaves n
    // at 3. The order of the puts therefore decides what is lost.
    void put(uint32_t k, intptr_t v) {
        if (n < max) items[n++] = PromptItem{k, v};
    }
    // A negative id is skipped, so "no prompt" results can be passed straight in. Clips store the
    // id itself, texts store what GetPromptItem returns for it.
    void id(int32_t prompt) {
        if (prompt < 0) return;
        put(kind, text() ? GetPromptItem(prompt) : prompt);
    }
    // Stores the pointer and not the characters, so a local array must not be passed here; compose
    // and name copy into a context buffer first.
    void str(const char16_t* t) { put(PROMPT_ITEM_TEXT, reinterpret_cast<intptr_t>(t)); }
    // The marker is always a text item, so callers make sure of text mode before they reach it.
    void end() { put(PROMPT_ITEM_TEXT, PROMPT_ITEM_END); }
    // Three buffers are used in rotation: selector 2 with ahead 1 wraps to buffer 0.
    char16_t* buffer(int32_t ahead = 0) {
        return g->sentenceNames[(g->sentenceSelector + ahead) % 3];
    }

    // The road name as the map screens label it: the callback gets the road of the manoeuvre's
    // exit (or of `ringIndex`) and may rewrite the name; it is cut at 62 characters.
    void labelled(const char16_t* name, int16_t ringIndex, char16_t* out) {
        // The plain name is written first, so it stands when there is no callback or no decision
        // link lies ahead.
        WideName(name, out);
        uint32_t cell = 0, link = 0;
        if (g->roadLabel != nullptr && FindNextDecisionLink(nav, ringIndex, &cell, &link) == 0) {
            g->roadLabel(int32_t(cell), int32_t(link), out, SENTENCE_NAME_UNITS);
            // The callback may have filled the whole buffer, so the end is set again before
            // anything reads it.
            out[SENTENCE_NAME_UNITS - 1] = 0;
        }
        out[62] = 0;
    }
    bool hasName() const { return m.info.roadName[0] != 0; }
    // Compares with the road name that UpdateGuidanceAtPosition last stored. Both fields are
    // copied into longer zeroed arrays because a full field has no terminator.
    bool differsFromCurrent() const {
        char16_t current[MANEUVER_ROAD_NAME_CHARS + 1] = {};
        std::memcpy(current, g->roadName, sizeof g->roadName);
        char16_t mine[MANEUVER_ROAD_NAME_CHARS + 1] = {};
        std::memcpy(mine, m.info.roadName, sizeof m.info.roadName);
        return MapTextCompare(mine, current) != 0;
    }
    // T(11) + the labelled name into the current buffer, or the end marker.
    void name(bool compare = true) {
        // In text mode this puts one item in either case, the name or the end marker, so callers
        // can count on it for their item total. Clips get nothing.
        if (!text()) return;
        if (!hasName() || (compare && !differsFromCurrent())) {
            end();
            return;
        }
        // The label is built in a local array because the buffer must begin with T(11); only the
        // buffer's address goes into the item.
        char16_t label[SENTENCE_NAME_UNITS];
        labelled(m.info.roadName, m.exitIndex, label);
        char16_t* out = buffer();
        WideStrCopyBounded(out, TextOf(11), SENTENCE_NAME_UNITS);
        WideStrCatBounded(out, label, SENTENCE_NAME_UNITS);
        str(out);
    }
    // A prefix and a suffix around a text, composed in the current buffer.
    void compose(const char16_t* a, const char16_t* b, const char16_t* c = u"") {
        // The first part overwrites the buffer, so no argument may point into it, and a second
        // call in the same sentence would change the text of the item put before.
        char16_t* out = buffer();
        WideStrCopyBounded(out, a, SENTENCE_NAME_UNITS);
        WideStrCatBounded(out, b, SENTENCE_NAME_UNITS);
        WideStrCatBounded(out, c, SENTENCE_NAME_UNITS);
        str(out);
    }
    // The result may point into the manoeuvre itself, so it is passed through compose, which
    // copies it, and not straight to str.
    const char16_t* signOr(int32_t fallback) const {
        return m.info.signText[0] != 0 ? m.info.signText : TextOf(fallback);
    }
};

uint32_t TurnClass(const UpcomingManeuver& m) {
    return m.info.turnClass;
}

// 0 straight, 1 slight right, 2 right, 3 sharp right, 4 back, 5 left, 6 slight left.
int32_t TurnPrompt(uint32_t c) {
    // Indexed by turn class. Classes 3 and 4 share prompt 129, and class 7 or above gives -1, on
    // which TurnSentence says nothing.
    static constexpr int32_t kMap[] = {99, 101, 96, 129, 129, 95, 100};
    return c < 7 ? kMap[c] : -1;
}

// Going straight on is worth saying only after a distance word or a link, otherwise the count is
// 0. A right turn of class 2 in text mode after a distance word gives two items: prompt 96, then
// T(11) with the road name or the end marker.
int32_t TurnSentence(Sentence& s) {
    const uint32_t c = TurnClass(s.m);
    const int32_t p = TurnPrompt(c);
    if (p < 0 || (c == 0 && !s.saidOrChained())) return 0;
    s.id(p);
    if (s.text() && s.saidOrChained()) {
        // After turning back no new road is named, so the marker closes the sentence directly.
        if (c == 4)
            s.end();
        else
            s.name();
    }
    return s.n;
}

// Reached only after a distance word or a link. The text form takes exactly three items, the whole
// of SENTENCE_ITEMS: T(11) with the sign text or T(9), prompt 245 and the marker.
int32_t FacilityExitSentence(Sentence& s) { // 10 / 4
    if (!s.text()) {
        s.id(224);
        return s.n;
    }
    s.compose(TextOf(11), s.signOr(9));
    s.id(245);
    s.end();
    return s.n;
}

// Classes 8 to 11 give prompts 39 to 42 and classes 12 to 15 give 40 to 43, so class 9 and class
// 12 both say 40. Another class adds no turn item, and the sentence can then consist of the other
// parts alone.
int32_t Type1Sentence(Sentence& s) {
    const uint32_t c = TurnClass(s.m);
    if (s.said) s.id(22);
    if (c == 4)
        s.id(129);
    else if (c >= 8 && c <= 11)
        s.id(int32_t(39 + c - 8));
    else if (c >= 12 && c <= 15)
        s.id(int32_t(40 + c - 12));
    if (s.text() && s.saidOrChained()) s.name();
    return s.n;
}

// The detail code alone selects the wording, in groups of three: 16 to 18, 19 to 21, 22 to 24 and
// 25 to 27. Within the last three groups the offset picks the prompt, so code 20 gives 30 and then
// 74.
int32_t SideRoadSentence(Sentence& s) {
    const uint32_t code = s.m.detailCode;
    if (code < 16 || code > 27) return 0;
    if (!s.text()) {
        if (code == 16) {
            s.id(76);
        } else if (code <= 18) {
            s.id(code == 17 ? 95 : 96);
            s.id(76);
        } else if (code <= 21) {
            s.id(30);
            s.id(int32_t(73 + code - 19));
        } else if (code <= 24) {
            s.id(int32_t(77 + code - 22));
        } else {
            s.id(30);
            s.id(int32_t(64 + code - 25));
        }
        return s.n;
    }
    if (code <= 18) {
        // The text ids do not follow the order of the codes: code 17, which the clips say with 95,
        // takes T(14), and code 18, said with 96, takes T(13).
        const int32_t lead = code == 16 ? 12 : code == 17 ? 14 : 13;
        char16_t label[SENTENCE_NAME_UNITS];
        // The name is used here even when it equals the current road's, unlike in name(), since
        // the lead text needs something to follow it.
        if (s.hasName())
            s.labelled(s.m.info.roadName, s.m.exitIndex, label);
        else
            WideStrCopyBounded(label, TextOf(30), SENTENCE_NAME_UNITS);
        s.compose(TextOf(lead), label);
        s.end();
    } else if (code <= 21) {
        s.id(30);
        s.id(int32_t(73 + code - 19));
        s.name();
    } else if (code <= 24) {
        s.id(int32_t(77 + code - 22));
        s.name();
    } else {
        s.id(30);
        s.id(int32_t(64 + code - 25));
        s.end();
    }
    return s.n;
}

// T(11) + the road name (with the name switch on) or the fallback; T(245); E.
void NamedExit(Sentence& s, int32_t fallback) {
    // Puts three items, so the caller must not have put any before it when the capacity is
    // SENTENCE_ITEMS. The label is not compared with the current road.
    char16_t label[SENTENCE_NAME_UNITS];
    if (GuidanceFlag(s.g, 400) && s.hasName())
        s.labelled(s.m.info.roadName, s.m.exitIndex, label);
    else
        WideStrCopyBounded(label, TextOf(fallback), SENTENCE_NAME_UNITS);
    s.compose(TextOf(11), label);
    s.id(245);
    s.end();
}

// Subtype 0 is a single fixed prompt in both modes; any other subtype names the exit. The clip
// form leaves out 245 when chained, while the text form keeps it.
int32_t JoiningSentence(Sentence& s, uint32_t sub) { // type 3
    if (sub == 0) {
        s.id(123);
        return s.n;
    }
    if (!s.text()) {
        s.id(122);
        if (!s.chained) s.id(245);
        return s.n;
    }
    NamedExit(s, 244);
    return s.n;
}

// Also serves BuildJunctionSentence, which sets text mode itself and so always gets the NamedExit
// form.
int32_t PictureCodeSentence(Sentence& s) { // 8 / 5
    if (!s.text()) {
        s.id(11);
        s.id(246);
        if (!s.chained) s.id(245);
        return s.n;
    }
    NamedExit(s, 246);
    return s.n;
}

// Two negative results must be kept apart: -1 makes the callers give up the sentence, while -2
// only leaves out the turn. Type5Sentence asks with withStraight set, so class 0 gives it 51 and
// -2 cannot occur there.
int32_t RoadChangePrompt(uint32_t c, bool withStraight) {
    switch (c) {
    case 0:
        return withStraight ? 51 : -2; // -2: no item, the sentence goes on
    case 1:
        return 230;
    case 2:
        return 96;
    case 3:
    case 4:
        return 231;
    case 5:
        return 95;
    case 6:
        return 228;
    default:
        return -1;
    }
}

// Subtypes 0, 1, 3 and 4 have a wording and any other gives 0. The subtype arrives already reduced
// to its low four bits.
int32_t Type4Sentence(Sentence& s, uint32_t sub) {
    const uint32_t c = TurnClass(s.m);
    if (sub == 0) { // onto the fast road
        const int32_t p = RoadChangePrompt(c, false);
        if (p == -1) return 0;
        if (p >= 0) s.id(p);
        s.id(125);
        if (!s.text()) {
            s.id(27);
            return s.n;
        }
        // A road that keeps the name of the one the car is on is entered as the fast road: the
        // driver is on a road of that name already.
        char16_t* out = s.buffer();
        if (s.hasName() && s.differsFromCurrent())
            s.labelled(s.m.info.roadName, s.m.exitIndex, out);
        else
            WideStrCopyBounded(out, TextOf(15), SENTENCE_NAME_UNITS);
        s.str(out);
        // With a turn prompt in front this marker is the fourth item, which put drops at a
        // capacity of three; straight on it is the third and fits.
        if (s.said) s.end();
        return s.n;
    }
    if (sub == 1) {
        s.id(120);
        if (s.text() && s.said) s.end();
        return s.n;
    }
    if (sub == 3) {
        if (c == 4) s.id(231);
        s.id(115);
        if (s.text() && s.said) s.end();
        return s.n;
    }
    if (sub != 4) return 0;
    // The exit sits in bits 9 to 15 of the word and the number of exits in bits 16 to 22.
    const uint32_t exit = (s.m.info.subtypeWord >> 9) & 0x7Fu;
    const uint32_t count = (s.m.info.subtypeWord >> 16) & 0x7Fu;
    // Turning back has its own prompt for clips; texts use it here only for the last exit. With
    // count 6, exit 5 satisfies 5 + 1 == 6 and gives 110, while exit 4 goes on to the numbered
    // form, 32 and 88.
    if (c == 4 && (!s.text() || exit + 1 == count)) {
        s.id(110);
    } else if (count > 4) {
        s.id(32);
        // There are numbered prompts for exits up to 9, ids 84 to 93; above that, 32 is said
        // without a number.
        if (exit <= 9) s.id(int32_t(84 + exit));
    } else {
        // With four exits or fewer the turn class describes the exit better than a number, so the
        // number is not used.
        static constexpr int32_t kExits[] = {105, 109, 107, 110, 110, 106, 108};
        if (c < 7) s.id(kExits[c]);
    }
    if (s.text() && s.said) s.name();
    return s.n;
}

// Mirrors Type4Sentence for the other direction, but subtype 0 names the road being left before
// the one entered.
int32_t Type5Sentence(Sentence& s, uint32_t sub) {
    const uint32_t c = TurnClass(s.m);
    if (sub == 0) { // off the fast road
        const int32_t p = RoadChangePrompt(c, true);
        if (p < 0) return 0;
        s.id(p);
        // The road named next is the one left, straight on too ("直行驶离…"); in text the two
        // make one item, so the road entered still fits the sentence.
        if (!s.text()) {
            s.id(229);
            s.id(27);
            return s.n;
        }
        // No terminator is needed in this array: WideName copies exactly this many units and ends
        // its own copy.
        char16_t current[MANEUVER_ROAD_NAME_CHARS];
        std::memcpy(current, s.g->roadName, sizeof current);
        char16_t label[SENTENCE_NAME_UNITS];
        if (current[0] != 0)
            s.labelled(current, s.m.entryIndex, label);
        else
            WideStrCopyBounded(label, TextOf(15), SENTENCE_NAME_UNITS);
        s.compose(TextOf(229), label);
        // The road entered is added only while the selector is 0. It goes to buffer 1, because
        // buffer 0 already holds the item just put and reusing it would replace that text.
        if (s.said && s.g->sentenceSelector == 0) {
            if (s.hasName() && s.differsFromCurrent()) {
                s.labelled(s.m.info.roadName, s.m.exitIndex, label);
                char16_t* next = s.buffer(1);
                WideStrCopyBounded(next, TextOf(11), SENTENCE_NAME_UNITS);
                WideStrCatBounded(next, label, SENTENCE_NAME_UNITS);
                s.str(next);
            } else {
                s.end();
            }
        }
        return s.n;
    }
    if (sub == 1) {
        s.id(121);
        if (s.text() && s.said) s.name();
        return s.n;
    }
    if (sub == 3) {
        if (c == 4) s.id(231);
        s.id(116);
        if (s.text() && s.said) s.end();
        return s.n;
    }
    if (sub != 4) return 0;
    if (!s.text()) {
        // The clip form is for a sentence without a distance word. It joins classes 1 to 3 under
        // 96 and 4 to 6 under 95, whereas the text table gives 129 for classes 3 and 4.
        if (s.said || c > 6) return 0;
        s.id(c == 0 ? 99 : c <= 3 ? 96 : 95);
        return s.n;
    }
    static constexpr int32_t kText[] = {99, 96, 96, 129, 129, 95, 95};
    if (c > 6) return 0;
    s.id(kText[c]);
    s.end();
    return s.n;
}

// Subtype 1 starts with a turn and adds the station only after a distance word or a link. The
// other subtypes consist of the station alone and need a distance word.
int32_t TollSentence(Sentence& s, uint32_t sub) { // type 6
    if (sub == 1) {
        const uint32_t c = TurnClass(s.m);
        const int32_t p = TurnPrompt(c);
        if (p < 0) return 0;
        // Straight on without a lead puts nothing, so the return below then gives 0.
        if (!(c == 0 && !s.saidOrChained())) s.id(p);
        if (!s.saidOrChained()) return s.n;
        if (!s.text()) {
            s.id(11);
            s.id(38);
        } else {
            s.compose(TextOf(11), s.signOr(16));
            s.end();
        }
        return s.n;
    }
    if (!s.said) return 0;
    if (!s.text()) {
        s.id(38);
        return s.n;
    }
    s.compose(s.signOr(16), TextOf(17));
    s.end();
    return s.n;
}

// Neither a distance word nor a link before it means the point is reached now, and the arrival
// wording is used; otherwise it is announced as lying ahead.
int32_t RoutePointSentence(Sentence& s) { // type 7
    const bool destination = ManeuverSubtype(s.m.info) == 0;
    const bool final = !s.said && !s.chained;
    if (!s.text()) {
        if (!destination) {
            s.id(166);
        } else if (final) {
            s.id(176);
            s.id(174);
        } else {
            s.id(165);
        }
        return s.n;
    }
    char16_t label[SENTENCE_NAME_UNITS];
    // The name is converted only and does not pass through roadLabel, whose callback labels the
    // road at a ring index.
    if (s.hasName())
        WideName(s.m.info.roadName, label);
    else
        WideStrCopyBounded(label, TextOf(destination ? 18 : 19), SENTENCE_NAME_UNITS);
    if (final) {
        s.compose(TextOf(20), label, TextOf(21));
        if (destination)
            s.id(174);
        else
            s.end();
    } else {
        s.compose(TextOf(10), label);
        s.end();
    }
    return s.n;
}

// Coarser than TurnPrompt: slight and full turns share one prompt, so class 1 and class 2 both
// give 96. Straight on and classes above 6 give no sentence.
int32_t BendSentence(Sentence& s) { // 8 / 0
    const uint32_t c = TurnClass(s.m);
    if (c < 1 || c > 6) return 0;
    s.id(c <= 2 ? 96 : c <= 4 ? 129 : 95);
    if (s.text() && s.saidOrChained()) {
        if (c == 4)
            s.end();
        else
            s.name();
    }
    return s.n;
}

// Has no clip form, and a text form only after a lead. The comparison with the current road is
// switched off, so a stored name is put in any case.
int32_t NameChangeSentence(Sentence& s) { // 8 / 2
    if (!s.text() || !s.saidOrChained()) return 0;
    if (!s.hasName()) {
        s.end();
        return s.n;
    }
    s.name(false);
    s.end();
    return s.n;
}

bool IsWide() {
    return IsMapTextNarrow() == 0;
}

// Whether the text (its first `units` characters, or up to a '*') says one of the package's
// turn words.
bool SaysDirection(const char16_t* text, int32_t units) {
    static constexpr int32_t kTurnWords[] = {95, 96, 99, 100, 101, 129, 39,
                                             40, 41, 42, 43,  228, 230, 231};
    // Zero filling ends the copy, and the search below relies on that: a word reaching past the
    // end meets the zero and fails to match.
    char16_t part[DIRECTION_SIGN_UNITS + 1] = {};
    int32_t n = 0;
    for (; n < units && n < DIRECTION_SIGN_UNITS && text[n] != 0 && text[n] != u'*'; ++n)
        part[n] = text[n];
    for (const int32_t id : kTurnWords) {
        const char16_t* word = TextOf(id);
        // An empty table text would match at every position and make any sign seem to give a
        // direction.
        if (word[0] == 0) continue;
        for (int32_t k = 0; part[k] != 0; ++k) {
            int32_t j = 0;
            while (word[j] != 0 && part[k + j] == word[j])
                ++j;
            if (word[j] == 0) return true;
        }
    }
    return false;
}

} // namespace

// noDistance is turned round into said, so 0 means that a distance word was spoken. A missing
// context, no array or no room gives 0 before anything is written.
int32_t BuildManeuverSentence(NavContext* nav, const UpcomingManeuver& m, int32_t noDistance,
                              int32_t chained, PromptItem* items, int32_t maxItems) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || items == nullptr || maxItems < 1) return 0;
    const uint32_t kind = IsTtsVoiceActive() != 0 ? PROMPT_ITEM_TEXT : PROMPT_ITEM_CLIP;
    Sentence s{nav, g, m, kind, noDistance == 0, chained != 0, items, maxItems};
    const uint32_t type = m.info.type, sub = ManeuverSubtype(m.info);
    const uint32_t proper = sub & 0xFu; // types 4 and 5 keep exit numbers above it
    switch (type) {
    case 0:
        return TurnSentence(s);
    case 10:
        // Without a lead, subtype 4 is spoken as a plain turn.
        if (sub == 4 && s.saidOrChained()) return FacilityExitSentence(s);
        return TurnSentence(s);
    case 1:
        return Type1Sentence(s);
    case 2:
        return SideRoadSentence(s);
    case 3:
        return JoiningSentence(s, sub);
    case 4:
        return Type4Sentence(s, proper);
    case 5:
        return Type5Sentence(s, proper);
    case 6:
        return TollSentence(s, sub);
    case 7:
        return RoutePointSentence(s);
    case 8:
        switch (sub) {
        case 0:
            return BendSentence(s);
        case 1:
            // The clips have no sign to read: the side, as at any turn.
            return s.text() ? BuildJunctionSentence(nav, m, items, maxItems) : TurnSentence(s);
        case 2:
            return NameChangeSentence(s);
        case 5:
            return PictureCodeSentence(s);
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Puts text items whatever voice is active, so a caller must have checked for text mode. A missing
// picture, caption or ring entry gives 0.
int32_t BuildJunctionSentence(NavContext* nav, const UpcomingManeuver& m, PromptItem* items,
                              int32_t maxItems) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || items == nullptr || maxItems < 1) return 0;
    PictureHandle picture{};
    if (GetItemPicture(int32_t(m.pictureCell), int32_t(m.pictureKey), m.pictureItem, &picture) != 0)
        return 0;
    // The step count is tested first because steps[0] holds nothing usable when it is zero.
    const bool coded =
        m.stepCount > 0 && m.steps[0].head.type == 8 && ManeuverSubtype(m.steps[0].head) == 5;
    if (coded || IsSpecialSignCode(picture.groupWord)) {
        Sentence s{nav, g, m, PROMPT_ITEM_TEXT, true, false, items, maxItems};
        return PictureCodeSentence(s);
    }
    const RouteLinkEntry* first = RingAt(g, m.entryIndex);
    const RouteLinkEntry* last = RingAt(g, m.exitIndex);
    if (first == nullptr || last == nullptr || picture.caption[0] == 0) return 0;
    // A negative distance means the start of the picture's stretch is passed, and the second '*'
    // part of the caption is read.
    const int32_t part = m.info.distance < 0 ? 1 : 0;
    char16_t fallback[SENTENCE_NAME_UNITS] = {};
    Sentence s{nav, g, m, PROMPT_ITEM_TEXT, true, false, items, maxItems};
    // The fallback stays empty when the road keeps its name, so the text does not announce
    // entering the road already driven.
    if (s.hasName() && s.differsFromCurrent()) s.labelled(m.info.roadName, m.exitIndex, fallback);
    // These two buffers are apart from the sentence buffers, so a sign text does not overwrite a
    // composed sentence.
    char16_t* out = g->directionSigns[g->junctionFlag != 0 ? 1 : 0];
    // A sign without a direction still leaves the driver the manoeuvre's side.
    const int32_t turn = TurnPrompt(TurnClass(m));
    const int32_t built = BuildDirectionSignText(
        *first, *last, part, picture.caption, int32_t(sizeof picture.caption), fallback, out,
        int32_t(sizeof g->directionSigns[0]), turn >= 0 ? TextOf(turn) : nullptr);
    if (built <= 0 || out[0] == 0) return 0;
    s.str(out);
    // This offset has to agree with the half that BuildDirectionSignText clears, so a
    // directionSigns buffer must be 2 * DIRECTION_SIGN_UNITS units long.
    s.str(out + DIRECTION_SIGN_UNITS); // the empty text after it
    return s.n;
}

int32_t BuildDirectionSignText(const RouteLinkEntry& first, const RouteLinkEntry& last,
                               int32_t part, const char16_t* signText, int32_t signBytes,
                               const char16_t* fallbackName, char16_t* out, int32_t outBytes,
                               const char16_t* direction) {
    // The text takes the buffer's first half, the empty text that follows it the second.
    if (out == nullptr || outBytes < 8) return 0;
    // Bytes divided by four give half the buffer in units: 512 bytes hold 256 units, so half is
    // 128 and room is 127.
    const int32_t half = outBytes / 4;
    const int32_t room = half - 1;
    // Both halves are emptied before the checks that can fail, so the caller finds empty texts
    // after a 0 as well.
    out[0] = 0;
    out[half] = 0;
    RoadLinkInfo info{};
    if (signText == nullptr || GetRoadLinkInfo(first.cellId, EntryLink(first), &info) != 0 ||
        !IsWide())
        return 0;
    const bool fast = LinkInfoRoadClass(info) == 3;
    const char16_t* prefix = fast ? u"往" : u"进入";
    const int32_t signUnits = signBytes / 2;
    // Reading beyond the given size yields a zero, so a sign that fills its field without a
    // terminator still ends.
    const auto at = [&](int32_t i) { return i < signUnits ? signText[i] : char16_t(0); };
    int32_t i = 0;
    // Moves past `part` separators: for "A*B" and part 1, i stops at 2. A sign with too few parts,
    // or an empty last one, falls back to its beginning.
    for (int32_t skipped = 0; skipped < part;) {
        while (at(i) != 0 && at(i) != u'*')
            ++i;
        if (at(i) == 0) {
            i = 0;
            break;
        }
        ++i;
        ++skipped;
    }
    if (at(i) == 0) i = 0;
    int32_t n = 0;
    bool full = false;
    const auto put = [&](const char16_t* t) {
        for (; t != nullptr && *t != 0; ++t) {
            if (n >= room) {
                full = true;
                return;
            }
            out[n++] = *t;
        }
    };
    for (; at(i) != 0 && at(i) != u'@' && at(i) != u'*'; ++i) {
        const char16_t c[2] = {at(i), 0};
        put(c);
    }
    int32_t result = n > 0 ? 1 : 0;
    // The sign part (up to '@', or all of it) with the text after '@'.
    const bool sided = direction == nullptr || direction[0] == 0 || SaysDirection(out, n) ||
                       (at(i) == u'@' && SaysDirection(signText + i, signUnits - i));
    if (at(i) == u'@') {
        // The positions mark where the direction and the prefix begin, so that the prefix can be
        // taken back. With sign 前方@, direction 右转 and name X路 on a link not of class 3, the text
        // becomes 前方右转进入X路 and the result 2.
        const int32_t before = n;
        if (!sided) put(direction);
        const int32_t turned = n;
        put(prefix);
        const int32_t named = n;
        char16_t names[DIRECTION_SIGN_UNITS + 1] = {};
        if (BuildLinkNameText(fast ? 1 : 0, last.cellId, EntryLink(last),
                              int32_t(EntryDirection(last)), names, int32_t(sizeof names)) > 0) {
            put(names);
            if (fast) put(u"方向");
        } else if (!fast) {
            put(fallbackName);
        }
        if (n == named) {
            // Setting n back removes the prefix but keeps the direction.
            n = turned; // nothing to enter: no prefix either
        } else {
            result = 2;
        }
        if (n > before) result = 2;
        for (++i; at(i) != 0 && at(i) != u'*'; ++i) {
            const char16_t c[2] = {at(i), 0};
            put(c);
        }
    } else if (!sided && n > 0) {
        put(direction);
    }
    // n is at most half - 1, so the terminator cannot touch the empty text in the second half.
    out[n] = 0;
    if (full) return 2 * half - 2;
    return n > 0 ? result : 0;
}

// The entry at ringIndex itself is included. The outputs are written only on success, and each may
// be null.
int32_t FindNextDecisionLink(NavContext* nav, int16_t ringIndex, uint32_t* cell, uint32_t* link) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return -1;
    for (const RouteLinkEntry* e = RingAt(g, ringIndex); e != nullptr; e = RingNext(g, e)) {
        const uint32_t kind = EntryKind(*e);
        if (kind == 1 || kind == 2 || kind == 6) {
            if (cell != nullptr) *cell = e->cellId;
            if (link != nullptr) *link = EntryLink(*e);
            return 0;
        }
    }
    return -1;
}

// A picture whose group word is one of these gets the fixed exit sentence in place of its caption.
bool IsSpecialSignCode(uint32_t code) {
    return code == 0x12C68595u || code == 0x12C68596u || code == 0x12C68597u;
}
