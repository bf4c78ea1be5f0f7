/*
 * Checks how the address book file is loaded, mended and saved: entries, groups and frequent
 * places sit in one file and are judged part by part. A typical test builds a file with paramkit,
 * writes it to the card, spoils the memory with Forget, calls LoadAddrBookFile and then compares
 * both the globals and the bytes left on the card. A second load often follows, to prove that a
 * mended file is stable. The tests share the global book and its configured capacity, which SetUp
 * puts at 500.
 */
#include "params_fixture.h"
#include "power_cut.h"

#include "params/addrparams.h"
#include "core/frame_state.h"
#include "tools/paramkit/paramkit.h"

#include <functional>

namespace test_addrparams {

using paramkit::AddrBook;
using paramkit::Bytes;

// Adds the entry buffer that g_MainSettings points to, and helpers to build, write, read and
// forget an address book.
class AddrParamsCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        // Needs the base SetUp first, since it writes through g_MainSettings.
        SetCapacity(500);
    }
    void TearDown() override {
        // Done before the base TearDown, which sets g_MainSettings itself to null.
        g_MainSettings->AddrEntries = nullptr;
        ParamsCard::TearDown();
    }
    // The pointer is set again at every call because assign may move the buffer. Capacity and
    // buffer size have to change together, as the loader fills the buffer up to the capacity.
    void SetCapacity(int32_t capacity) {
        g_AddrEntryCapacity = capacity;
        entries_.assign(size_t(capacity), AddressBookEntry{});
        g_MainSettings->AddrEntries = entries_.data();
    }
    // Makes a book whose values tell the position: entry 2 has x 410000002 and the name ending in
    // C. The capacity sets the layout of the file and is separate from the number of entries, so
    // Book(2000, 600) is a partly filled book.
    AddrBook Book(uint32_t capacity, int entries) {
        AddrBook book = paramkit::DefaultAddrBook(capacity);
        for (int i = 0; i < entries; ++i)
            book.entries.push_back(paramkit::AddrEntry(
                410000000 + i, 81000000 + i, u"地址" + std::u16string(1, char16_t(u'A' + i % 26)),
                110000, int16_t(i % 16), uint16_t(i % 8)));
        book.places[0] = paramkit::FrequentPlace(410100000, 81100000, u"天安门", u"家");
        return book;
    }
    void Write(const Bytes& bytes) { WriteFile(ParamsFile("AddrParams.pxd"), bytes); }
    Bytes File() { return ReadFile(ParamsFile("AddrParams.pxd")); }
    // Fills the book in memory with values no good load leaves behind, such as counts of -1 and
    // 0xEE bytes. A part the loader forgets to set then fails the checks instead of passing on old
    // data.
    void Forget() {
        if (!entries_.empty())
            std::memset(entries_.data(), 0, entries_.size() * sizeof(AddressBookEntry));
        g_MainSettings->AddrEntryCount = -1;
        std::memset(g_AddrGroups, 0xEE, sizeof g_AddrGroups);
        g_AddrGroupCount = -1;
        std::memset(g_FrequentPlaces, 0xEE, sizeof g_FrequentPlaces);
    }
    // Takes the count and the second name as a sign of the default groups; the other names are not
    // compared.
    bool DefaultGroups() {
        return g_AddrGroupCount == 8 && std::u16string(g_AddrGroups[1].name) == u"住宿餐饮";
    }
    std::vector<AddressBookEntry> entries_;
};

TEST_F(AddrParamsCard, KitFileReadsBackAndIsKept) {
    Write(paramkit::AddrParamsFile(Book(500, 3)));
    const Bytes before = File();
    Forget();
    LoadAddrBookFile();
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 3);
    EXPECT_EQ(entries_[2].x, 410000002);
    EXPECT_EQ(std::u16string(entries_[1].name), u"地址B");
    EXPECT_TRUE(DefaultGroups());
    EXPECT_EQ(std::u16string(g_FrequentPlaces[0].name), u"天安门");
    EXPECT_EQ(std::u16string(g_FrequentPlaces[7].label), u"常用地点6");
    EXPECT_EQ(File(), before); // nothing to mend: not rewritten
}

// With capacity 500 the entries take 500 * 216 = 108000 bytes after the 160-byte head, so the
// groups start at 108160 and the places at 109040. The three flipped bytes, 170, 108210 and
// 109043, fall into one part each, and the other two parts must survive.
TEST_F(AddrParamsCard, DamageResetsOnlyItsPart) {
    struct Case {
        const char* what;
        size_t at; // byte flipped
        int entries;
        bool defaultGroups;
        bool placeKept;
    };
    const uint32_t cap = 500;
    const Case cases[] = {
        {"entry bytes", 160 + 10, 0, true, true},
        {"group bytes", 160 + cap * 216 + 50, 3, true, true},
        {"place bytes", 1040 + cap * 216 + 3, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddrBook book = Book(cap, 3);
        // A ninth group makes kept groups (9) differ from reset ones (8).
        book.groups.push_back(paramkit::AddrGroup(8, u"我的"));
        Bytes file = paramkit::AddrParamsFile(book);
        // Flipped after the kit has built the file, so the stored digests are those of the
        // undamaged bytes.
        file[c.at] ^= 0x40;
        Write(file);
        Forget();
        LoadAddrBookFile();
        EXPECT_EQ(g_MainSettings->AddrEntryCount, c.entries);
        // True when the flipped byte lies outside the groups. For 108210 both comparisons are
        // false, so that case expects the defaults.
        if (c.at < 160 + cap * 216 || c.at >= 1040 + cap * 216) {
            EXPECT_EQ(g_AddrGroupCount, 9); // kept
        } else {
            EXPECT_TRUE(DefaultGroups());
        }
        EXPECT_EQ(std::u16string(g_FrequentPlaces[0].name), c.placeKept ? u"天安门" : u"");
        // The mended file loads the same again without a change.
        const Bytes mended = File();
        // The word at 64 is the entry count, which has to agree with what was loaded: 0 after
        // damaged entries, otherwise 3.
        EXPECT_EQ(paramkit::Get32(mended, 64), uint32_t(c.entries));
        Forget();
        LoadAddrBookFile();
        EXPECT_EQ(g_MainSettings->AddrEntryCount, c.entries);
        EXPECT_EQ(File(), mended);
    }
}

// Damage to the head costs the whole book, unlike damage to a part: the result is the default
// book, and the file is replaced by exactly that.
TEST_F(AddrParamsCard, BadHeadGivesDefaults) {
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"title one character off", [](Bytes& f) { f[24 + 9] = 'a'; }},
        {"header digest", [](Bytes& f) { f[0] ^= 1; }},
        {"size word", [](Bytes& f) { paramkit::Put32(f, 16, 161); }},
        {"version",
         [](Bytes& f) {
             // Sealed again after the change, so the digest matches and only the version check can
             // refuse the file.
             paramkit::Put32(f, 56, 2);
             paramkit::SealChecked(f, 160);
         }},
        {"group offset beyond the layout",
         [](Bytes& f) {
             // The offset lies just below the largest signed 32-bit value, so adding the size of
             // the groups to it in 32 signed bits would overflow. The new seal leaves the refusal
             // to the offset check.
             paramkit::Put32(f, 104, 0x7FFFFFF0);
             paramkit::SealChecked(f, 160);
         }},
        {"shorter than the head", [](Bytes& f) { f.resize(100); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = paramkit::AddrParamsFile(Book(500, 3));
        c.damage(file);
        Write(file);
        Forget();
        LoadAddrBookFile();
        EXPECT_EQ(g_MainSettings->AddrEntryCount, 0);
        EXPECT_TRUE(DefaultGroups());
        EXPECT_EQ(std::u16string(g_FrequentPlaces[1].label), u"单位");
        EXPECT_EQ(File(), paramkit::AddrParamsFile(paramkit::DefaultAddrBook(500)));
    }
}

// Covers two starts: one without a file, where the load itself creates the default file, and one
// with a file written for a larger capacity.
TEST_F(AddrParamsCard, NewInstallationAndCountsAboveCapacity) {
    Forget();
    LoadAddrBookFile();
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 0);
    EXPECT_TRUE(DefaultGroups());
    EXPECT_EQ(std::u16string(g_FrequentPlaces[0].label), u"家");
    EXPECT_EQ(File(), paramkit::AddrParamsFile(paramkit::DefaultAddrBook(500)));

    // Saved with a capacity of 2,000, loaded with 500: cut to 500 and written back.
    AddrBook big = Book(2000, 600);
    // Together with the eight default groups this makes 33, above the limit of 20.
    for (int i = 0; i < 25; ++i)
        big.groups.push_back(paramkit::AddrGroup(uint32_t(8 + i), u"组"));
    Write(paramkit::AddrParamsFile(big));
    Forget();
    LoadAddrBookFile();
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 500);
    // Entry 499 still has its own x, so the cut drops entries from the end and keeps the order.
    EXPECT_EQ(entries_[499].x, 410000499);
    EXPECT_EQ(g_AddrGroupCount, 20);
    const Bytes cut = File();
    // The counts in the file are cut as well. If they stayed at 600 and 33, the next load would
    // have to cut and rewrite again.
    EXPECT_EQ(paramkit::Get32(cut, 64), 500u);
    EXPECT_EQ(paramkit::Get32(cut, 96), 20u);
    Forget();
    LoadAddrBookFile();
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 500);
    EXPECT_EQ(File(), cut);
}

// An older file is converted only if it was made for the configured capacity; otherwise the
// defaults replace it. This differs from the current layout, where a larger capacity is accepted
// and cut.
TEST_F(AddrParamsCard, OlderLayoutsAreTakenOver) {
    struct Case {
        char layout;
        uint32_t capacity;
        int places; // slots taken from the file
        bool taken;
    };
    const Case cases[] = {
        {'A', 500, 8, true},   {'B', 500, 5, true},
        {'C', 500, 4, true},   {'A', 2000, 8, false}, // capacity other than the configured one
        {'B', 2000, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.layout) + " " + std::to_string(c.capacity));
        AddrBook book = Book(c.capacity, 4);
        // Layout B kept category numbers at 52: 14 becomes 9, 10 becomes 0.
        paramkit::Put16(book.entries[0], 52, 14);
        paramkit::Put16(book.entries[1], 52, 10);
        // 999 has no translation and must come through unchanged, even from layout B.
        paramkit::Put16(book.entries[2], 52, 999);
        // x is i + 1, never 0, so a slot taken from the file can be told from a default one. With
        // layout C, slots 0 to 3 read 1 to 4 and slots 4 to 7 read 0.
        for (int i = 0; i < 8; ++i)
            book.places[size_t(i)] = paramkit::FrequentPlace(
                i + 1, 0, u"地" + std::u16string(1, char16_t(u'0' + i)), u"x");
        Write(paramkit::AddrParamsOldFile(c.layout, book));
        Forget();
        LoadAddrBookFile();
        if (!c.taken) {
            EXPECT_EQ(g_MainSettings->AddrEntryCount, 0);
            EXPECT_EQ(File(), paramkit::AddrParamsFile(paramkit::DefaultAddrBook(500)));
            continue;
        }
        ASSERT_EQ(g_MainSettings->AddrEntryCount, 4);
        EXPECT_EQ(entries_[3].x, 410000003);
        // Only layout B translates the number; from A and C the 14 arrives as it is.
        EXPECT_EQ(entries_[0].alertChoice, c.layout == 'B' ? 9 : 14);
        EXPECT_EQ(entries_[1].alertChoice, c.layout == 'B' ? 0 : 10);
        EXPECT_EQ(entries_[2].alertChoice, 999);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(g_FrequentPlaces[i].x, i < c.places ? i + 1 : 0) << i;
        if (c.places < 8) {
            EXPECT_EQ(std::u16string(g_FrequentPlaces[7].label), u"常用地点6");
        }
        // Rewritten in the current layout, which loads the same.
        const Bytes now = File();
        EXPECT_EQ(paramkit::Get32(now, 20), 19860111u);
        Forget();
        LoadAddrBookFile();
        EXPECT_EQ(g_MainSettings->AddrEntryCount, 4);
        EXPECT_EQ(File(), now);
    }
}

TEST_F(AddrParamsCard, SavingOnePartKeepsTheOthers) {
    Write(paramkit::AddrParamsFile(Book(500, 3)));
    Forget();
    LoadAddrBookFile();
    // Index 8 is the first slot after the eight default groups.
    g_AddrGroups[8] = {8, u"新组"};
    g_AddrGroupCount = 9;
    entries_[0].x = 1; // not saved: part 2 only
    ASSERT_EQ(SaveAddrParams(ADDR_PART_GROUPS), 1);
    // Memory is spoiled so that the values checked below can come only from the file.
    Forget();
    LoadAddrBookFile();
    EXPECT_EQ(g_AddrGroupCount, 9);
    EXPECT_EQ(std::u16string(g_AddrGroups[8].name), u"新组");
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 3);
    EXPECT_EQ(entries_[0].x, 410000000);
    EXPECT_EQ(std::u16string(g_FrequentPlaces[0].name), u"天安门");
}

TEST_F(AddrParamsCard, PowerCutDuringAPartialSave) {
    Write(paramkit::AddrParamsFile(Book(500, 3)));
    Forget();
    LoadAddrBookFile();
    const Bytes before = File();
    entries_[3] = entries_[0];
    // The 77 marks the new entry, which is otherwise a copy of entry 0.
    entries_[3].x = 77;
    g_MainSettings->AddrEntryCount = 4;
    int cuts = powercut::RunCuts([] { SaveAddrParams(ADDR_PART_ENTRIES); },
                                 [&] {
                                     Forget();
                                     LoadAddrBookFile();
                                     int32_t n = g_MainSettings->AddrEntryCount;
                                     // Either the old book or the complete new one is accepted. A
                                     // count of 4 without 77 in the fourth entry would mean that
                                     // the count reached the card ahead of its entry.
                                     EXPECT_TRUE(n == 3 || (n == 4 && entries_[3].x == 77)) << n;
                                     EXPECT_EQ(std::u16string(g_FrequentPlaces[0].name), u"天安门");
                                 });
    // RunCuts returns 2 when the run set to end at call 3 finishes first, so the save has to make
    // at least two write calls for the test to mean something.
    EXPECT_GE(cuts, 2);
    (void)before;
}

// A unit configured without an address book has nothing to lose: its empty book is valid at
// every start, not reported damaged with its .bad copy replaced each time.
TEST_F(AddrParamsCard, AnEmptyBookOfCapacityZeroIsValid) {
    SetCapacity(0);
    g_MainSettings->AddrEntries = nullptr; // no buffer for no entries
    Forget();
    LoadAddrBookFile(); // first start: the file is made
    const Bytes made = File();
    ASSERT_FALSE(made.empty());
    // Two rounds, because a fault in the first load could show only in the file the second one
    // finds.
    for (int start = 0; start < 2; ++start) {
        Forget();
        LoadAddrBookFile();
        EXPECT_EQ(g_MainSettings->AddrEntryCount, 0);
        EXPECT_TRUE(DefaultGroups());
        EXPECT_EQ(File(), made);
        EXPECT_FALSE(std::filesystem::exists(ParamsFile("AddrParams.pxd.bad")));
    }
    // The kit's file for that capacity (the digest of no bytes) loads as it is too.
    Write(paramkit::AddrParamsFile(paramkit::DefaultAddrBook(0)));
    // The kit's file is not compared with the one the loader made; each only has to survive its
    // own load unchanged.
    const Bytes kit = File();
    Forget();
    LoadAddrBookFile();
    EXPECT_EQ(File(), kit);
    EXPECT_FALSE(std::filesystem::exists(ParamsFile("AddrParams.pxd.bad")));
}

// Asks only that the loader survives and leaves counts in range, whatever it salvages. The sources
// are a current file and one in layout C.
TEST_F(AddrParamsCard, TruncatedAndCorruptedCopiesLoad) {
    const Bytes good = paramkit::AddrParamsFile(Book(500, 5));
    const Bytes old = paramkit::AddrParamsOldFile('C', Book(500, 5));
    for (const Bytes* source : {&good, &old}) {
        // 159 and 160 stand on both sides of the end of the current head, and size - 1 loses just
        // the last byte.
        for (size_t cut : {size_t(0), size_t(12), size_t(48), size_t(84), size_t(159), size_t(160),
                           size_t(1000), source->size() - 1}) {
            Write(Bytes(source->begin(), source->begin() + long(std::min(cut, source->size()))));
            Forget();
            LoadAddrBookFile();
            // Forget left -1 here, so this also fails if the load set no count at all.
            EXPECT_GE(g_MainSettings->AddrEntryCount, 0);
            EXPECT_LE(g_AddrGroupCount, 20);
        }
        // Puts a huge value into one head word at a time, from 48 to 80. 0xFFFFFFF0 is -16 when
        // read as signed, so a check of the upper limit alone would let it through.
        for (size_t at = 48; at < 84; at += 4) {
            Bytes bad = *source;
            paramkit::Put32(bad, at, 0xFFFFFFF0u);
            Write(bad);
            Forget();
            LoadAddrBookFile();
            EXPECT_LE(g_MainSettings->AddrEntryCount, 500);
            EXPECT_GE(g_AddrGroupCount, 0);
        }
    }
}

} // namespace test_addrparams
