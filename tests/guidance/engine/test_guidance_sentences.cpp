// Guidance sentences from hand-filled manoeuvres, checked through the card kit's prompt table:
// clip mode gives prompt ids, text mode the kit's texts with the names put in.
#include "guidance/guidance_sentences.h"
#include "guidance/announcement_table.h"
#include "guidance/guidance_context.h"
#include "guidance/maneuvers.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "tools/voicekit/voice_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test_guidance_sentences {

// The two names must differ. BuildManeuverSentence treats a manoeuvre onto the road the car is on
// as a special case, so the default kRoad keeps ordinary rows out of it and kCurrent brings it in
// on purpose.
const std::u16string kRoad = u"长安街";
const std::u16string kCurrent = u"建国路";

// The kit's text of a prompt, or "#id" for a clip-only prompt (its item stays an id).
std::u16string W(int32_t id) {
    // W looks a word up by its row in the table, while SetUp files it under the word's own id, so
    // the expected texts hold only as long as row and id agree.
    const VoiceWord& w = VoiceWordTable()[id];
    // Only the last digit of the id is kept, so 245 would become "#5". Say shortens an id left in
    // a text item the same way, and the two must stay in step.
    if (w.kind == 1) return u"#" + std::u16string(1, char16_t(u'0' + id % 10));
    return w.text;
}

// The fixture puts a zeroed settings block and guidance context behind the globals and nav_, and
// fills the prompt table from the kit's words. A test then builds a manoeuvre with Make, and Say
// turns the resulting items into strings that can be compared with ids or with W's texts.
class GuidanceSentences : public ::testing::Test {
public:
    void SetUp() override {
        std::memset(&settings_, 0, sizeof settings_);
        // The global is kept so that TearDown can put it back; otherwise it would go on pointing
        // into a destroyed fixture.
        saved_ = g_MainSettings;
        g_MainSettings = &settings_;
        // The copy loop below writes no terminator, so it relies on the entries being empty before
        // it starts.
        ClearPromptTable();
        for (int32_t i = 0; i < VOICE_WORD_COUNT; ++i) {
            const VoiceWord& w = VoiceWordTable()[i];
            PromptTableEntry& e = g_PromptTable[w.id];
            e.kind = w.kind;
            // At most PROMPT_TEXT_UNITS - 1 units are copied, which leaves the last one for the
            // terminating zero.
            for (size_t k = 0; k < w.text.size() && k + 1 < PROMPT_TEXT_UNITS; ++k)
                e.text[k] = w.text[k];
        }
        g_PromptCount = PROMPT_COUNT;
        g_ = std::make_unique<GuidanceContext>();
        // Zeroing the context also starts sentenceSelector at 0 and ends roadName with a zero,
        // since the copy into roadName below brings no terminator.
        std::memset(g_.get(), 0, sizeof *g_);
        // The setup calls that follow are given only nav_, so its pointers have to be in place
        // first.
        nav_.guidance = g_.get();
        nav_.vehicle = &car_;
        InitPromptTables(&nav_);
        // Setting 400 is the name switch. With it on, sentences carry the road's name;
        // NamesAndFallbacks turns it off to get the general word.
        SetGuidanceSetting(&nav_, 400, 1);
        std::memcpy(g_->roadName, kCurrent.data(), kCurrent.size() * 2);
    }
    void TearDown() override {
        g_MainSettings = saved_;
        ClearPromptTable();
    }

    UpcomingManeuver Make(uint32_t type, uint32_t sub, uint32_t turnClass,
                          const std::u16string& name = kRoad) {
        UpcomingManeuver m;
        std::memset(&m, 0, sizeof m);
        m.info.type = type;
        m.info.subtypeWord = sub;
        m.info.turnClass = turnClass;
        m.info.shown = m.info.valid = 1;
        // The distance is the same for all rows, so what the table calls the final stage comes
        // from the noDistance argument and not from this value.
        m.info.distance = 300;
        // Zero would be a usable index, so -1 marks that the manoeuvre has no entry or exit link.
        m.entryIndex = m.exitIndex = -1;
        // Two bytes are copied per unit and the zeroed struct supplies the terminator. An empty
        // name copies nothing and leaves roadName empty.
        std::memcpy(m.info.roadName, name.data(), name.size() * 2);
        return m;
    }

    // The sentence as ids ("#n") and texts ("E" the end marker).
    std::vector<std::u16string> Say(const UpcomingManeuver& m, bool text, bool noDistance,
                                    bool chained) {
        // The builder is not told the mode as an argument; it follows this setting, which it
        // reaches through g_MainSettings, so it must be set before the call.
        settings_.TtsVoiceOn = text ? 1 : 0;
        PromptItem items[SENTENCE_ITEMS] = {};
        const int32_t n = BuildManeuverSentence(&nav_, m, noDistance, chained, items, 3);
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < n; ++i) {
            const PromptItem& it = items[i];
            // An item's value is a marker, an id or the address of a text, so the order of these
            // tests matters. The end marker is a text item too and must be caught first, and a
            // small value in a text item is a prompt id; only what remains may be read as a
            // pointer.
            if (it.kind == PROMPT_ITEM_TEXT && it.value == PROMPT_ITEM_END)
                out.push_back(u"E");
            else if (it.kind == PROMPT_ITEM_CLIP)
                out.push_back(u"#" + Id(int32_t(it.value)));
            else if (it.value >= 0 && it.value < PROMPT_ID_LIMIT)
                out.push_back(u"#" + std::u16string(1, char16_t(u'0' + it.value % 10)));
            else
                out.push_back(reinterpret_cast<const char16_t*>(it.value));
        }
        // The strings are copies, so a result stays valid when a later call builds another
        // sentence.
        return out;
    }
    static std::u16string Id(int32_t id) {
        std::string s = std::to_string(id);
        return std::u16string(s.begin(), s.end());
    }
    static std::vector<std::u16string> Ids(std::initializer_list<int32_t> ids) {
        std::vector<std::u16string> out;
        for (int32_t id : ids)
            out.push_back(u"#" + Id(id));
        return out;
    }

    MainSettings settings_;
    MainSettings* saved_ = nullptr;
    NavContext nav_{};
    VehicleState car_{};
    std::unique_ptr<GuidanceContext> g_;
};

std::string Narrow(const std::vector<std::u16string>& v) {
    std::string out;
    for (const std::u16string& s : v) {
        out += "[";
        for (char16_t c : s)
            out += c < 128 ? char(c) : '?';
        out += "]";
    }
    return out;
}

TEST_F(GuidanceSentences, EveryRowInBothModes) {
    // The word before the name and the name itself arrive joined in one item, not as two.
    const std::u16string name = W(11) + kRoad;
    struct Case {
        const char* row;
        uint32_t type, sub, turnClass, detail;
        bool noDistance, chained;
        std::vector<int32_t> clips;
        std::vector<std::u16string> texts;
    };
    // Turn class 0 is straight on, 2 right and 5 left, giving clips 96 and 95 for the last two.
    // For a roundabout the subtype word packs three values: 4 in the low byte, the exit number
    // from bit 9 and the number of exits from bit 16. So 4 | 2 << 9 | 6 << 16 is exit 2 of 6 and
    // says 32, 86, while exit 12 says 32 alone.
    const std::vector<Case> cases = {
        {"turn right, distance said", 0, 0, 2, 0, false, false, {96}, {W(96), name}},
        {"straight on at the final stage", 0, 0, 0, 0, true, false, {}, {}},
        {"slight right at the final stage", 0, 0, 1, 0, true, false, {101}, {W(101)}},
        {"turn back", 0, 0, 4, 0, false, false, {129}, {W(129), u"E"}},
        {"turn class outside the map", 0, 0, 7, 0, false, false, {}, {}},
        {"facility exit", 10, 4, 2, 0, false, false, {224}, {W(11) + W(9), W(245), u"E"}},
        {"facility exit at the final stage", 10, 4, 5, 0, true, false, {95}, {W(95)}},
        {"type 1 class 9", 1, 0, 9, 0, false, false, {22, 40}, {W(22), W(40), name}},
        {"type 1 class 13", 1, 0, 13, 0, true, false, {41}, {W(41)}},
        {"side road 16", 2, 0, 2, 16, false, false, {76}, {W(12) + kRoad, u"E"}},
        {"side road 17", 2, 0, 2, 17, false, false, {95, 76}, {W(14) + kRoad, u"E"}},
        {"side road 20", 2, 0, 2, 20, false, false, {30, 74}, {W(30), W(74), name}},
        {"side road 23", 2, 0, 2, 23, false, false, {78}, {W(78), name}},
        {"side road 27", 2, 0, 2, 27, false, false, {30, 66}, {W(30), W(66), u"E"}},
        {"side road 28", 2, 0, 2, 28, false, false, {}, {}},
        {"joining 3/0", 3, 0, 2, 0, false, false, {123}, {W(123)}},
        {"joining 3/1", 3, 1, 2, 0, false, false, {122, 245}, {W(11) + kRoad, W(245), u"E"}},
        {"joining 3/1 chained", 3, 1, 2, 0, true, true, {122}, {W(11) + kRoad, W(245), u"E"}},
        {"onto the fast road", 4, 0, 5, 0, false, false, {95, 125, 27}, {W(95), W(125), kRoad}},
        {"onto the fast road straight", 4, 0, 0, 0, false, false, {125, 27}, {W(125), kRoad, u"E"}},
        {"4/1", 4, 1, 2, 0, false, false, {120}, {W(120), u"E"}},
        {"4/3 back", 4, 3, 4, 0, false, false, {231, 115}, {W(231), W(115), u"E"}},
        {"roundabout 6 exits, exit 2",
         4,
         4 | 2u << 9 | 6u << 16,
         2,
         0,
         false,
         false,
         {32, 86},
         {W(32), W(86), name}},
        {"roundabout exit 12",
         4,
         4 | 12u << 9 | 14u << 16,
         2,
         0,
         false,
         false,
         {32},
         {W(32), name}},
        {"roundabout 4 exits", 4, 4 | 1u << 9 | 4u << 16, 5, 0, true, false, {106}, {W(106)}},
        {"off the fast road",
         5,
         0,
         2,
         0,
         false,
         false,
         {96, 229, 27},
         {W(96), W(229) + kCurrent, name}},
        {"off the fast road straight on",
         5,
         0,
         0,
         0,
         false,
         false,
         {51, 229, 27},
         {W(51), W(229) + kCurrent, name}},
        {"off the fast road at the final stage",
         5,
         0,
         2,
         0,
         true,
         false,
         {96, 229, 27},
         {W(96), W(229) + kCurrent}},
        {"5/1", 5, 1, 2, 0, false, false, {121}, {W(121), name}},
        {"5/3", 5, 3, 2, 0, false, false, {116}, {W(116), u"E"}},
        {"5/4 at the final stage", 5, 4, 3, 0, true, false, {96}, {W(129), u"E"}},
        {"5/4 distance said", 5, 4, 3, 0, false, false, {}, {W(129), u"E"}},
        {"toll 6/1", 6, 1, 2, 0, false, false, {96, 11, 38}, {W(96), W(11) + W(16), u"E"}},
        {"toll 6/0", 6, 0, 2, 0, false, false, {38}, {W(16) + W(17), u"E"}},
        {"toll 6/0 no distance", 6, 0, 2, 0, true, false, {}, {}},
        {"destination at the final stage",
         7,
         0,
         7,
         0,
         true,
         false,
         {176, 174},
         {W(20) + kRoad + W(21), W(174)}},
        {"destination ahead", 7, 0, 7, 0, false, false, {165}, {W(10) + kRoad, u"E"}},
        {"via point at the final stage",
         7,
         1,
         7,
         0,
         true,
         false,
         {166},
         {W(20) + kRoad + W(21), u"E"}},
        {"bend", 8, 0, 5, 0, false, false, {95}, {W(95), name}},
        {"bend straight", 8, 0, 0, 0, false, false, {}, {}},
        {"name change", 8, 2, 0, 0, false, false, {}, {name, u"E"}},
        {"name change at the final stage", 8, 2, 0, 0, true, false, {}, {}},
        {"picture code", 8, 5, 0, 0, false, false, {11, 246, 245}, {W(11) + kRoad, W(245), u"E"}},
        // A junction picture's clips say its side (the sign's text is read in text mode only,
        // and this one has no picture in the store).
        {"junction picture", 8, 1, 5, 0, false, false, {95}, {}},
        {"camera", 8, 3, 0, 0, false, false, {}, {}},
        {"reminder", 8, 4, 0, 0, false, false, {}, {}},
        {"type 9", 9, 0, 2, 0, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        UpcomingManeuver m = Make(c.type, c.sub, c.turnClass);
        // Make leaves the detail code at zero; only the type 2 rows set another, and there it
        // chooses the wording.
        m.detailCode = c.detail;
        std::vector<std::u16string> clips;
        for (int32_t id : c.clips)
            clips.push_back(u"#" + Id(id));
        EXPECT_EQ(Say(m, false, c.noDistance, c.chained), clips);
        const auto texts = Say(m, true, c.noDistance, c.chained);
        EXPECT_EQ(texts, c.texts) << Narrow(texts) << " want " << Narrow(c.texts);
    }
}

TEST_F(GuidanceSentences, NamesAndFallbacks) {
    // Onto the road the car is on: the end marker instead of a name.
    UpcomingManeuver same = Make(0, 0, 2, kCurrent);
    // SetUp stored this same name as the current road. With kRoad the second item would be W(11)
    // and the name.
    EXPECT_EQ(Say(same, true, false, false), (std::vector<std::u16string>{W(96), u"E"}));
    // Onto the fast road that keeps the name of the road the car is on: the fast road's word.
    EXPECT_EQ(Say(Make(4, 0, 5, kCurrent), true, false, false),
              (std::vector<std::u16string>{W(95), W(125), W(15)}));
    // No name: the side road says "the road ahead", a destination its word.
    UpcomingManeuver side = Make(2, 0, 2, u"");
    // Code 18 joins its word W(13) to the road name, and with no name W(30) takes that place in
    // the same item.
    side.detailCode = 18;
    EXPECT_EQ(Say(side, true, false, false), (std::vector<std::u16string>{W(13) + W(30), u"E"}));
    UpcomingManeuver destination = Make(7, 0, 7, u"");
    EXPECT_EQ(Say(destination, true, true, false),
              (std::vector<std::u16string>{W(20) + W(18) + W(21), W(174)}));
    // With the name switch off, the joining sentence says "main road".
    SetGuidanceSetting(&nav_, 400, 0);
    // Make still fills in kRoad here, so W(244) appears because of the switch and not for want of
    // a name.
    EXPECT_EQ(Say(Make(3, 2, 2), true, false, false),
              (std::vector<std::u16string>{W(11) + W(244), W(245), u"E"}));
    // The two sentences of one announcement keep their own buffers.
    SetGuidanceSetting(&nav_, 400, 1);
    settings_.TtsVoiceOn = 1;
    PromptItem first[3], second[3];
    // Text items hold addresses, so the selector must change between the two builds. With one
    // shared buffer, first[1] would read as the second road's name once the second sentence was
    // built.
    g_->sentenceSelector = 0;
    // A fatal check is needed because the arrays start uninitialised and element 1 is read further
    // down.
    ASSERT_EQ(BuildManeuverSentence(&nav_, Make(0, 0, 2, u"东路"), 0, 0, first, 3), 2);
    g_->sentenceSelector = 1;
    // No distance is said here, yet the name stays because the sentence is chained; unchained, the
    // table's slight right at the final stage is W(101) alone.
    ASSERT_EQ(BuildManeuverSentence(&nav_, Make(0, 0, 5, u"西路"), 1, 1, second, 3), 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(first[1].value)), W(11) + u"东路");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(second[1].value)), W(11) + u"西路");
    // A short list stops the sentence early.
    PromptItem one[1];
    // In text mode this manoeuvre has three items, W(22), W(40) and the name. With room for one,
    // the result is the number written, not the number wanted.
    EXPECT_EQ(BuildManeuverSentence(&nav_, Make(1, 0, 9), 0, 0, one, 1), 1);
}

TEST_F(GuidanceSentences, SpecialSignCodes) {
    // The accepted codes are three in a row; the second loop tries the neighbour on each side, and
    // zero, to pin both ends of the range.
    for (uint32_t code : {0x12C68595u, 0x12C68596u, 0x12C68597u})
        EXPECT_TRUE(IsSpecialSignCode(code));
    for (uint32_t code : {0x12C68594u, 0x12C68598u, 0u})
        EXPECT_FALSE(IsSpecialSignCode(code));
}

} // namespace test_guidance_sentences
