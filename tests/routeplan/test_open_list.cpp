// The open list: a min-heap on the key, ties resolved in favour of the item higher up, updates
// that move an item up, a full list that drops what it cannot take.
#include "routeplan/route_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_open_list {

struct Heap {
    std::vector<LinkMark> marks;
    std::vector<OpenListEntry> entries;
    OpenList list{};
    Heap(size_t markCount, uint32_t capacity) : marks(markCount), entries(capacity) {
        OpenList_Init(&list, entries.data(), capacity, reinterpret_cast<uint8_t*>(marks.data()));
    }
    uint32_t Mark(size_t i, uint32_t cost) {
        marks[i].w0 = cost << 9;
        return uint32_t(i * sizeof(LinkMark));
    }
    std::vector<uint32_t> PopAll() {
        std::vector<uint32_t> order;
        OpenListEntry e{};
        while (OpenList_Pop(&list, &e) == 0)
            order.push_back(e.mark / uint32_t(sizeof(LinkMark)));
        return order;
    }
};

TEST(OpenList, PopsByKeyAndEqualKeysInTheOrderTheHeapHoldsThem) {
    Heap h(8, 16);
    // Keys: cost + estimate.
    EXPECT_EQ(OpenList_Push(&h.list, h.Mark(0, 50), 0, 1), 0);
    EXPECT_EQ(OpenList_Push(&h.list, h.Mark(1, 10), 20, 1), 0); // 30
    EXPECT_EQ(OpenList_Push(&h.list, h.Mark(2, 30), 0, 1), 0);  // 30, below the first 30
    EXPECT_EQ(OpenList_Push(&h.list, h.Mark(3, 5), 0, 1), 0);
    EXPECT_EQ(OpenList_Push(&h.list, h.Mark(4, 40), 0, 1), 0);
    // The 30 pushed first stays above the one pushed later: ties do not move an item up.
    EXPECT_EQ(h.PopAll(), (std::vector<uint32_t>{3, 1, 2, 4, 0}));
}

TEST(OpenList, UpdateMovesAnItemUpAndIgnoresAMarkNotHeld) {
    Heap h(8, 16);
    for (uint32_t i = 0; i < 5; ++i)
        OpenList_Push(&h.list, h.Mark(i, 100 + 10 * i), 0, 1);
    h.Mark(4, 1);
    OpenList_Update(&h.list, 4 * sizeof(LinkMark), 0);
    OpenList_Update(&h.list, 7 * sizeof(LinkMark), 0); // not in the heap
    EXPECT_EQ(h.PopAll(), (std::vector<uint32_t>{4, 0, 1, 2, 3}));
}

TEST(OpenList, AFullListRefusesWithoutChangingWhatItHolds) {
    Heap h(8, 3);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(OpenList_Push(&h.list, h.Mark(i, 10 - i), 0, 1), 0);
    EXPECT_EQ(OpenList_Push(&h.list, h.Mark(5, 1), 0, 1), ROUTE_OPEN_LIST_FULL);
    EXPECT_EQ(h.list.count, 3u);
    EXPECT_EQ(h.PopAll(), (std::vector<uint32_t>{2, 1, 0}));
    OpenListEntry e{};
    EXPECT_EQ(OpenList_Pop(&h.list, &e), -1);
}

TEST(OpenList, KeysSaturateInsteadOfWrapping) {
    Heap h(2, 4);
    OpenList_Push(&h.list, h.Mark(0, MARK_COST_MAX), 0xFFFFFFF0u, 1);
    OpenList_Push(&h.list, h.Mark(1, 1), 0, 1);
    EXPECT_EQ(h.PopAll(), (std::vector<uint32_t>{1, 0}));
}

} // namespace test_open_list
