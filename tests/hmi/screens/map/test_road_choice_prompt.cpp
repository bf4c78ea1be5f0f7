// The road-choice question: which pair of parallel roads asks what, and about which of the two.
#include "hmi/screens/map/road_choice_prompt.h"

#include "core/messages.h"

#include <gtest/gtest.h>

namespace test_road_choice_prompt {

// Builds the two candidate roads for each row of a decision table and checks which question the
// pair leads to. Only name, class, form and elevation are set; the rest stays zero, which also
// terminates a name cut to the buffer. In the rows below, form 6 marks a side road, class 0 an
// expressway and elevation 3 an elevated road.
CandidateEntry Road(const char16_t* name, uint8_t cls, uint8_t form, uint8_t elevation) {
    CandidateEntry e{};
    for (int i = 0; name[i] != 0 && i < CANDIDATE_NAME_CHARS - 1; ++i)
        e.name[i] = name[i];
    e.classNibble = cls;
    e.roadKind = form;
    e.linkKind = elevation;
    return e;
}

// The order of the rules matters: a named A that is a side road, of class 0 and elevated at once
// still gets the side-road question. With A nameless the question turns to B, so about is 1,
// unless both are nameless and A itself is elevated.
TEST(RoadChoiceQuestion, TheTableInOrder) {
    // The texts are the start-up's; here the question is told by which of them it is.
    const char16_t *elevated = g_MsgAskOnElevatedRoad, *side = g_MsgAskOnSideRoad,
                   *main = g_MsgAskOnMainRoad, *expressway = g_MsgAskOnExpressway;
    struct Case {
        const char* what;
        CandidateEntry a, b;
        const char16_t* question; // null: nothing asked
        int32_t about;
    } cases[] = {
        {"same name and form", Road(u"中山路", 4, 1, 0), Road(u"中山路", 4, 1, 0), nullptr, 0},
        {"same name, A a side road", Road(u"中山路", 4, 6, 0), Road(u"中山路", 4, 1, 0), side, 0},
        {"same name, B the side road", Road(u"中山路", 4, 1, 0), Road(u"中山路", 4, 6, 0), main, 0},
        {"other names, B a side road: no main-road question", Road(u"中山路", 4, 1, 0),
         Road(u"辅路", 4, 6, 0), nullptr, 0},
        {"A of class 0", Road(u"京沪高速", 0, 1, 0), Road(u"辅路", 4, 1, 0), expressway, 0},
        {"A elevated", Road(u"内环高架", 2, 1, 3), Road(u"内环路", 2, 1, 0), elevated, 0},
        {"side road before class 0", Road(u"京沪高速", 0, 6, 3), Road(u"x", 0, 1, 0), side, 0},
        {"nameless, A elevated", Road(u"", 4, 1, 3), Road(u"", 4, 2, 3), elevated, 0},
        {"nameless, only B elevated", Road(u"", 4, 1, 0), Road(u"", 4, 2, 3), elevated, 1},
        {"nameless, nothing elevated", Road(u"", 4, 1, 0), Road(u"", 4, 2, 0), nullptr, 0},
        {"A nameless, B a side road", Road(u"", 4, 1, 0), Road(u"辅路", 4, 6, 0), side, 1},
        {"A nameless, B of class 0", Road(u"", 4, 1, 0), Road(u"高速", 0, 1, 0), expressway, 1},
        {"A nameless, B elevated", Road(u"", 4, 1, 0), Road(u"高架", 3, 1, 3), elevated, 1},
        {"A nameless, B plain", Road(u"", 4, 1, 0), Road(u"路", 3, 1, 0), nullptr, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no row expects, so an answer that leaves it unwritten fails the
        // check.
        int32_t about = -1;
        const char16_t* q = RoadChoiceQuestionFor(c.a, c.b, &about);
        EXPECT_EQ(q, c.question) << c.what;
        // The index is compared only when something is asked; the 0 in the rows with a null
        // question is never tested.
        if (q != nullptr) {
            EXPECT_EQ(about, c.about) << c.what;
        }
    }
}

} // namespace test_road_choice_prompt
