// The open list: a min-heap on the key, ties resolved in favour of the item higher up, updates
// that move an item up, a full list that drops what it cannot take.
#include "routeplan/open_list.h"
#include "routeplan/route_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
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
            order.push_back(OpenListMark(e) / uint32_t(sizeof(LinkMark)));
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

// An item comes out with the mark and the cell record it went in with, over the whole arena a
// planner cuts (ROUTE_ARENA_MAX) and every record of the cell table, the two sharing one word.
TEST(OpenList, AnItemKeepsItsMarkAndItsCellRecord) {
    const uint32_t marks = ROUTE_ARENA_MAX / uint32_t(sizeof(LinkMark));
    Heap h(marks, 8);
    const struct {
        uint32_t mark;
        int32_t record;
    } cases[] = {{0, 127}, {1, 0}, {marks - 1, 127}, {marks / 2, 64}, {12345, 1}, {marks - 2, 0}};
    uint32_t cost = 0;
    for (const auto& c : cases)
        ASSERT_EQ(OpenList_Push(&h.list, h.Mark(c.mark, cost++), 0, c.record), 0);
    for (const auto& c : cases) {
        OpenListEntry e{};
        ASSERT_EQ(OpenList_Pop(&h.list, &e), 0);
        EXPECT_EQ(OpenListMark(e), c.mark * uint32_t(sizeof(LinkMark)));
        EXPECT_EQ(OpenListCellRecord(e), c.record) << c.mark;
    }
}

// The heap's rules written out plainly, on (key, mark) pairs: a push sifts up while the parent's
// key is greater; a pop moves the last record to the root and sifts it down while a child's key
// is smaller, taking the right child only when the left one's key is greater; an update is
// searched from the end and sifted up.
struct PlainHeap {
    std::vector<std::pair<int32_t, uint32_t>> h;
    void Up(size_t i) {
        while (i > 0 && h[(i - 1) / 2].first > h[i].first) {
            std::swap(h[(i - 1) / 2], h[i]);
            i = (i - 1) / 2;
        }
    }
    void Push(int32_t key, uint32_t mark) {
        h.push_back({key, mark});
        Up(h.size() - 1);
    }
    uint32_t Pop() {
        const uint32_t top = h[0].second;
        h[0] = h.back();
        h.pop_back();
        for (size_t i = 0;;) {
            size_t c = 2 * i + 1;
            if (c >= h.size()) break;
            if (c + 1 < h.size() && h[c].first > h[c + 1].first) ++c;
            if (h[i].first <= h[c].first) break;
            std::swap(h[i], h[c]);
            i = c;
        }
        return top;
    }
    void Update(uint32_t mark, int32_t key) {
        for (size_t i = h.size(); i-- > 0;)
            if (h[i].second == mark) {
                h[i].first = key;
                Up(i);
                return;
            }
    }
};

// Seeded runs of pushes, pops and updates over few distinct keys, where the order among equal
// keys is all that decides: the open list pops the marks the plain rules pop, in their order.
TEST(OpenList, PopsWhatThePlainRulesPopAmongManyEqualKeys) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const uint32_t capacity = 600, marks = 4000;
        Heap h(marks, capacity);
        PlainHeap plain;
        std::vector<uint32_t> held; // marks in the heap
        uint32_t next = 0;
        for (int32_t step = 0; step < 20000; ++step) {
            const uint32_t what = rng() % 8;
            if (what < 4 && next < marks && held.size() < capacity) {
                const uint32_t cost = rng() % 6, estimate = rng() % 3;
                ASSERT_EQ(OpenList_Push(&h.list, h.Mark(next, cost), estimate, 1), 0);
                plain.Push(int32_t(cost + estimate), next);
                held.push_back(next++);
            } else if (what < 7 && !held.empty()) {
                OpenListEntry e{};
                ASSERT_EQ(OpenList_Pop(&h.list, &e), 0);
                const uint32_t popped = OpenListMark(e) / uint32_t(sizeof(LinkMark));
                ASSERT_EQ(popped, plain.Pop()) << "step " << step;
                held.erase(std::find(held.begin(), held.end(), popped));
            } else if (!held.empty()) {
                const uint32_t mark = held[rng() % held.size()];
                const uint32_t cost = MarkCost(h.marks[mark]);
                if (cost == 0) continue;
                h.Mark(mark, cost - 1);
                OpenList_Update(&h.list, mark * uint32_t(sizeof(LinkMark)), 0);
                plain.Update(mark, int32_t(cost - 1));
            }
        }
        EXPECT_EQ(h.list.count, plain.h.size());
    }
}

} // namespace test_open_list
