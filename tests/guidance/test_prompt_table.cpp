// The voice package reader and the prompt items: one table of packages, good and damaged.
#include "tests/guidance/voice_fixture.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "guidance/voice/prompt_table.h"
#include "platform/osadapt.h"

#include <cstring>
#include <functional>

namespace test_prompt_table {

// Writes voice packages, good and damaged, loads them into the global prompt table and checks what
// a caller gets from it. LoadPromptTable fills g_PromptTable and g_PromptCount, and GetPromptItem
// then turns an id into a clip id or the address of a text, depending on the entry's kind and the
// speech voice. The last tests cover the alert choices, which share the custom text buffer, and
// the labels of route points.
class PromptTableTest : public VoiceTest {};

struct PackageCase {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes; // empty: no file
    // What LoadPromptTable returns; a package can load although some of its entries are unusable.
    int32_t loaded;
    int32_t count;
    // Checked on entry 2 when loaded.
    uint32_t clipSize2;
    std::u16string text2;
};

// Clip length and text both depend on k, so entry 2 can be told from its neighbours: 102 samples
// and a text ending in 2.
std::vector<VpkSet> Sets(int32_t n, int32_t setId = 1) {
    VpkSet set;
    set.id = setId;
    for (int32_t k = 0; k < n; ++k) {
        VpkEntry e;
        e.clip = Clip(100 + k, int16_t(k));
        e.text = u"提示" + std::u16string(1, char16_t(u'0' + k % 10));
        set.entries.push_back(e);
    }
    return {set};
}

TEST_F(PromptTableTest, PackagesGoodAndDamaged) {
    // The size covers the whole clip with its header and does not depend on the sample value.
    const uint32_t clip2 = uint32_t(Clip(102, 0).size());
    std::vector<PackageCase> cases = {
        {"one set", [] { return WriteVoicePackage(Sets(265)); }, 1, 265, clip2, u"提示2"},
        {"set 1 second of two",
         [] {
             // Set 7 comes first and has 10 prompts, so a count of 265 shows that the set was
             // found by its id and not by its position.
             auto a = Sets(10, 7);
             auto b = Sets(265);
             a.push_back(b[0]);
             return WriteVoicePackage(a);
         },
         1, 265, clip2, u"提示2"},
        {"no set 1", [] { return WriteVoicePackage(Sets(265, 2)); }, 0, 0, 0, u""},
        {"no file", nullptr, 0, 0, 0, u""},
        // Ids above 264 are never asked for: the table keeps 265.
        {"300 prompts", [] { return WriteVoicePackage(Sets(300)); }, 1, 265, clip2, u"提示2"},
        {"set count 0",
         [] {
             // The set count is the four bytes at 52; the first set's record starts at 56 and has
             // its prompt count at +8.
             auto b = WriteVoicePackage(Sets(3));
             std::memset(b.data() + 52, 0, 4);
             return b;
         },
         0, 0, 0, u""},
        {"prompt count 0",
         [] {
             auto s = Sets(3);
             auto b = WriteVoicePackage(s);
             std::memset(b.data() + 56 + 8, 0, 4);
             return b;
         },
         0, 0, 0, u""},
        {"set count beyond the file",
         [] {
             auto b = WriteVoicePackage(Sets(0, 2));
             // The count becomes 0x00FFFFFF, and as the one real set has id 2, the search for set
             // 1 has to stop at the end of the file.
             b[52] = 0xFF, b[53] = 0xFF, b[54] = 0xFF;
             return b;
         },
         0, 0, 0, u""},
        // A clip outside the file or larger than a prompt buffer is absent; its text stays.
        {"clip offset past the file",
         [] {
             auto s = Sets(3);
             s[0].entries[2].forceOffset = 0x7FFFFF00;
             return WriteVoicePackage(s);
         },
         1, 3, 0, u"提示2"},
        {"clip larger than a buffer",
         [] {
             auto s = Sets(3);
             s[0].entries[2].forceSize = 0x80000;
             return WriteVoicePackage(s);
         },
         1, 3, 0, u"提示2"},
        {"table past the file",
         [] {
             auto b = WriteVoicePackage(Sets(3));
             // Moves the set's table to offset 0x00FFFFF0, far past the end. The set still loads
             // with its count of 3, but its entries stay empty.
             b[56 + 12] = 0xF0, b[56 + 13] = 0xFF, b[56 + 14] = 0xFF;
             return b;
         },
         1, 3, 0, u""},
        {"unterminated text",
         [] {
             auto s = Sets(3);
             // 32 units leave no terminator, so 31 are kept and the last place becomes 0.
             s[0].entries[2].text = std::u16string(32, u'长');
             return WriteVoicePackage(s);
         },
         1, 3, clip2, std::u16string(31, u'长')},
        {"cut header", [] { return std::vector<uint8_t>(50, 0); }, 0, 0, 0, u""},
    };
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the package of the case before, which the "no file" case would otherwise load.
        std::remove((folder_ + "/VOICEWAVE.VPK").c_str());
        if (c.bytes) WriteFile("VOICEWAVE.VPK", c.bytes());
        // The table is global; without this a failed load could still show the earlier count.
        ClearPromptTable();
        EXPECT_EQ(LoadPromptTable(GetProgramDir(), 1), c.loaded);
        EXPECT_EQ(g_PromptCount, c.count);
        if (c.loaded == 1) {
            EXPECT_EQ(g_PromptTable[2].clipSize, c.clipSize2);
            EXPECT_EQ(std::u16string(g_PromptTable[2].text), c.text2);
            EXPECT_EQ(g_PromptTable[2].text[PROMPT_TEXT_UNITS - 1], 0);
        }
    }
}

// kind x speech voice: the clip id or the entry's text.
TEST_F(PromptTableTest, PromptItemByKindAndVoice) {
    // With 265 entries, id 265 is the first one out of range.
    auto sets = Sets(265);
    sets[0].entries[10].kind = 1; // clip only
    sets[0].entries[11].kind = 2; // text only
    sets[0].entries[12].kind = 3; // both
    sets[0].entries[13].kind = 0; // both
    InstallPackage(sets);
    // Gives the address inside the table, so the rows compare pointers and not the wording.
    auto text = [](int32_t id) { return reinterpret_cast<intptr_t>(g_PromptTable[id].text); };
    struct Row {
        int32_t id;
        uint16_t voice;
        intptr_t expected;
    } rows[] = {
        {10, 0, 10},
        {10, 1, 10}, // clip only: the clip whatever the voice
        {11, 0, text(11)},
        {11, 1, text(11)}, // text only: the text whatever the voice
        {12, 0, 12},
        {12, 1, text(12)},
        {13, 0, 13},
        {13, 1, text(13)},
        {265, 1, -1},
        {-1, 0, -1},
        {5000, 0, -1},
        {999, 0, reinterpret_cast<intptr_t>(CustomPromptText())},
        {1000, 1, reinterpret_cast<intptr_t>(CustomPromptText())},
    };
    // 999 and 1000 lie past the table but give the custom buffer, while 265 and 5000 give -1.
    for (const Row& r : rows) {
        g_MainSettings->TtsVoiceOn = r.voice;
        EXPECT_EQ(GetPromptItem(r.id), r.expected) << r.id << " voice " << r.voice;
    }
}

TEST_F(PromptTableTest, AlertChoicesAndCustomBuffer) {
    EXPECT_EQ(g_AlertPromptChoices[0].promptId, -1);
    EXPECT_EQ(std::u16string(g_AlertPromptChoices[4].text), u"已到您家附近");
    EXPECT_EQ(g_AlertPromptChoices[10].promptId, 999);
    // The same address, not a copy: writing the custom text changes what choice 10 says.
    EXPECT_EQ(CustomPromptText(), g_AlertPromptChoices[10].text);
}

TEST_F(PromptTableTest, RoutePointLabels) {
    RouteSection sections[3] = {};
    PlannedRoute& route = *GetNavContext()->route;
    route.present = 1;
    route.list = &route.sectionList;
    // Three sections make index 2 the last point, which takes the destination's name; 1 takes
    // ViaPoints[1] and 65535 the start.
    route.sectionList.count = 3;
    route.sectionList.sections = sections;
    // Six bytes are two characters and the terminator.
    std::memcpy(g_MainSettings->StartPoint.name, u"起点", 6);
    std::memcpy(g_MainSettings->Destination.name, u"终点", 6);
    std::memcpy(g_MainSettings->ViaPoints[1].name, u"经过", 6);
    char16_t out[200];
    // The pattern shows which units the call wrote and which it left alone.
    std::memset(out, 0x55, sizeof out);
    GetRoutePointLabel(65535, out, 1000);
    EXPECT_EQ(std::u16string(out), u"起点");
    // maxBytes is clipped to 256: exactly 128 units are written.
    EXPECT_EQ(out[127], 0);
    EXPECT_EQ(out[128], 0x5555);
    GetRoutePointLabel(2, out, 64);
    EXPECT_EQ(std::u16string(out), u"终点");
    GetRoutePointLabel(1, out, 64);
    EXPECT_EQ(std::u16string(out), u"经过");
    GetRoutePointLabel(1, out, 4); // one unit and the terminator
    EXPECT_EQ(std::u16string(out), u"经");
}

} // namespace test_prompt_table
