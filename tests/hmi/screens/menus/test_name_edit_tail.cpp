// The tail of a typed name the name editor's field shows: narrow characters count 14 pixels,
// others 29, from the end until the field's width is reached; at most 15 characters.
#include "hmi/screens/menus/name_edit_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace test_name_edit_tail {

TEST(NameEditTail, TheEndThatFitsTheField) {
    const struct {
        std::u16string text;
        int32_t width;
        std::u16string shown;
    } cases[] = {
        {u"", 300, u""},
        {u"abc", 300, u"abc"},
        {u"瓦杜兹城堡", 300, u"瓦杜兹城堡"},                         // 145 pixels
        {u"瓦杜兹城堡瓦杜兹城堡瓦杜", 300, u"兹城堡瓦杜兹城堡瓦杜"}, // 10 x 29 = 290 < 300
        {u"瓦杜兹城堡瓦杜兹城堡瓦杜", 290, u"城堡瓦杜兹城堡瓦杜"},   // the tenth reaches 290
        {u"abcdefghijklmnopqrst", 1000, u"fghijklmnopqrst"},         // at most 15
        {u"ab瓦杜", 72, u"瓦杜"}, // 29 + 29 + 14 = 72 reaches it: b overflows
        {u"ab瓦杜", 73, u"b瓦杜"},
        {u"ab瓦杜", 87, u"ab瓦杜"},
    };
    for (const auto& c : cases) {
        const int32_t start = NameEditTailStart(c.text.c_str(), c.width);
        EXPECT_EQ(c.text.substr(size_t(start)), c.shown) << c.width;
    }
    EXPECT_EQ(NameEditTailStart(nullptr, 100), 0);
}

} // namespace test_name_edit_tail
