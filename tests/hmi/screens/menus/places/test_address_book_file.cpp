// The address book's own file AddrBooks.pxd: the kit's files load; a count beyond the capacity,
// beyond the records the file holds or below zero is cut and the next save writes the cut
// count; another version or a file cut inside its head is not read; a fresh store holds home
// and office only; a point near a user entry asks to overwrite it, home keeps its label when
// overwritten, and home and office are never deleted; a save killed at any moment leaves the old
// book or the new one.
#include "tests/params/params_fixture.h"

#include "core/frame_state.h"
#include "hmi/message_box.h"
#include "hmi/screens/menus/places/address_book_file.h"
#include "params/addrparams.h"
#include "platform/strutil.h"
#include "tools/paramkit/paramkit.h"

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace test_address_book_file {

using paramkit::Bytes;

std::u16string Field(const char16_t* t, size_t units) {
    std::u16string s;
    for (size_t i = 0; i < units && t[i] != 0; ++i)
        s.push_back(t[i]);
    return s;
}

std::u16string Label(const AddressBookEntry& e) {
    return Field(reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(&e) + 56), 20);
}

class AddrBooksCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        savedCapacity_ = g_AddrEntryCapacity;
        g_AddrEntryCapacity = kCapacity;
        book_.assign(kCapacity, AddressBookEntry{});
        g_MainSettings->AddrEntries = book_.data();
        g_MainSettings->AddrEntryCount = 0;
        g_MessageBoxRequest = {};
    }
    void TearDown() override {
        AddrBookClose();
        g_AddrEntryCapacity = savedCapacity_;
        g_MainSettings->AddrEntries = nullptr;
        ParamsCard::TearDown();
    }
    std::filesystem::path File() const { return card_ / "AddrBooks.pxd"; }
    void Put(const Bytes& bytes) const { WriteFile(File(), bytes); }
    static Bytes Entry(int32_t i) {
        return paramkit::AddrEntry(400000000 + i * 5000, 80000000 + i * 5000,
                                   u"点" + std::u16string(1, char16_t(u'A' + i)), 0xFFFFFFFFu, 0,
                                   7);
    }
    static std::vector<Bytes> Entries(int32_t n) {
        std::vector<Bytes> v = {paramkit::AddrBooksFixedEntry(410000000, 81000000, u"家里", u"家"),
                                paramkit::AddrBooksFixedEntry(0, 0, u"", u"单位")};
        for (int32_t i = 2; i < n; ++i)
            v.push_back(Entry(i));
        return v;
    }
    int32_t Load() {
        AddrBookOpen(Folder());
        return AddrBookLoad();
    }
    static constexpr int32_t kCapacity = 6;
    std::vector<AddressBookEntry> book_;
    int32_t savedCapacity_ = 0;
};

TEST_F(AddrBooksCard, DamagedCountsAreCutToWhatTheArrayAndTheFileHold) {
    struct Case {
        const char* what;
        int32_t count;    // the stored count word
        int32_t records;  // whole records written
        size_t cut;       // bytes dropped from the end
        int32_t expected; // entries loaded
    };
    const Case cases[] = {
        {"as written", 5, 5, 0, 5},
        {"above the capacity", 9, 9, 0, kCapacity},
        {"above the records present", 5, 3, 0, 3},
        {"a record cut short", 4, 4, 100, 3},
        {"negative", -3, 2, 0, 0},
        {"65,539: only the low 16 bits count", 65539, 4, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = paramkit::AddrBooksFile(kCapacity, c.count, Entries(c.records));
        file.resize(file.size() - c.cut);
        Put(file);
        book_.assign(kCapacity, AddressBookEntry{});
        g_MainSettings->AddrEntryCount = 99;
        ASSERT_EQ(Load(), 1);
        EXPECT_EQ(g_MainSettings->AddrEntryCount, c.expected);
        if (c.expected > 0) {
            EXPECT_EQ(Label(book_[0]), u"家");
        }
        if (c.expected > 2) {
            EXPECT_EQ(Field(book_[2].name, 20), u"点C");
        }
        // The next save writes the count that was read.
        ASSERT_EQ(AddrBookSave(), 1);
        const std::vector<uint8_t> saved = ReadFile(File());
        ASSERT_GE(saved.size(), 52u);
        EXPECT_EQ(int32_t(U32(saved, 48)), c.expected);
        // A whole new file: nothing of a longer old one is left past the records.
        EXPECT_EQ(saved.size(), 52u + 216u * uint32_t(c.expected));
        EXPECT_EQ(U32(saved, 40), uint32_t(kCapacity) * 216 + 52);
    }
}

TEST_F(AddrBooksCard, AnotherVersionOrACutHeadIsNotReadAndIsRewrittenFromMemory) {
    const Bytes other = paramkit::AddrBooksFile(kCapacity, 3, Entries(3), 20080401);
    Bytes cut = paramkit::AddrBooksFile(kCapacity, 3, Entries(3));
    cut.resize(30);
    for (const Bytes& file : {other, cut}) {
        Put(file);
        book_.assign(kCapacity, AddressBookEntry{});
        g_MainSettings->AddrEntryCount = 0;
        EXPECT_EQ(Load(), 0);
        EXPECT_EQ(g_MainSettings->AddrEntryCount, 0);
        EXPECT_EQ(book_[0].x, 0) << "nothing read";
        AddrBookClose();
        EXPECT_EQ(AddrBookLoadOrCreate(), 1);
        EXPECT_EQ(U32(ReadFile(File()), 44), ADDR_BOOK_VERSION);
    }
}

TEST_F(AddrBooksCard, AFreshStoreHoldsHomeAndOfficeOnly) {
    ASSERT_FALSE(std::filesystem::exists(File()));
    ASSERT_NE(AddrBookOpen(Folder()), nullptr);
    EXPECT_EQ(AddrBookLoadOrCreate(), 1);
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 2);
    EXPECT_EQ(Label(book_[0]), u"家");
    EXPECT_EQ(Label(book_[1]), u"单位");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(book_[i].x, 0);
        EXPECT_EQ(book_[i].y, 0);
        EXPECT_EQ(book_[i].groupId, 0xFFFF);
    }
    const std::vector<uint8_t> file = ReadFile(File());
    EXPECT_EQ(file.size(), 52u + 2 * 216u);
    EXPECT_EQ(U32(file, 48), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())),
              "Peltrino Parameters Address");
}

TEST_F(AddrBooksCard, APointAtAUserEntryAsksAndYesReplacesTheWholeRecord) {
    Put(paramkit::AddrBooksFile(kCapacity, 4, Entries(4)));
    ASSERT_EQ(Load(), 1);
    AddressBookEntry near{};
    near.x = book_[3].x + 999;
    near.y = book_[3].y - 1000;
    CopyWideN(near.name, u"新的點", 19); // stored in simplified characters
    near.kind = 42;
    const AddrBookRequest request{568, nullptr};
    AddrBookAddEntry(request, &near);
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 4) << "nothing appended before the answer";
    EXPECT_EQ(Field(g_MessageBoxRequest.text, 80), u"该地址簿位置已存在，需要覆盖原地址吗?");
    EXPECT_EQ(Field(g_MessageBoxRequest.title, 80), u"提示");
    EXPECT_EQ(g_MessageBoxRequest.owner, 568);
    ASSERT_NE(g_MessageBoxRequest.yes, nullptr);
    g_MessageBoxRequest.yes(uint16_t(g_MessageBoxRequest.argument));
    EXPECT_EQ(Field(book_[3].name, 20), u"新的点");
    EXPECT_EQ(book_[3].kind, 42u);
    EXPECT_EQ(book_[3].x, near.x);

    // One unit further away on one axis: a new entry, announced.
    AddressBookEntry far = near;
    far.x = book_[3].x + 1001;
    AddrBookAddEntry(request, &far);
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 5);
    EXPECT_EQ(Field(g_MessageBoxRequest.text, 80), u"该地址已保存到我的地址簿!");
    EXPECT_EQ(U32(ReadFile(File()), 48), 5u);
}

TEST_F(AddrBooksCard, HomeKeepsItsLabelAndTheFixedEntriesAreNeverDeleted) {
    Put(paramkit::AddrBooksFile(kCapacity, 3, Entries(3)));
    ASSERT_EQ(Load(), 1);
    g_MainSettings->MapCentreX = 411000000;
    g_MainSettings->MapCentreY = 81100000;
    const AddrBookRequest request{568, nullptr};
    // Home is set: saving as home asks first, and Yes keeps the label.
    AddrBookSaveAsHome(request);
    EXPECT_EQ(Field(g_MessageBoxRequest.text, 80), u"\"家\"的地址位置已设置，是否覆盖原地址?");
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 3);
    g_MessageBoxRequest.yes(uint16_t(g_MessageBoxRequest.argument));
    EXPECT_EQ(book_[0].x, 411000000);
    EXPECT_EQ(Label(book_[0]), u"家");
    // The office is not set: it is stored at once, the count stays that of the book.
    AddrBookSaveAsOffice(request);
    EXPECT_EQ(Field(g_MessageBoxRequest.text, 80), u"该地址已设置为\"单位\"!");
    EXPECT_EQ(book_[1].x, 411000000);
    EXPECT_EQ(Label(book_[1]), u"单位");
    EXPECT_EQ(book_[1].groupId, 0xFFFF);
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 3);
    EXPECT_EQ(U32(ReadFile(File()), 48), 3u);

    AddrBookDeleteEntry(0);
    AddrBookDeleteEntry(1);
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 3);
    AddrBookDeleteEntry(2);
    EXPECT_EQ(g_MainSettings->AddrEntryCount, 2);
    EXPECT_EQ(AddrBookEntryAt(2), nullptr);
}

TEST_F(AddrBooksCard, AFullBookRefusesThePoint) {
    Put(paramkit::AddrBooksFile(kCapacity, kCapacity, Entries(kCapacity)));
    ASSERT_EQ(Load(), 1);
    const AddrBookRequest request{594, nullptr};
    EXPECT_EQ(AddrBookSavePoint(request), 594);
    EXPECT_EQ(Field(g_MessageBoxRequest.text, 80), u"地址簿记录已满,请删除多余记录后重新保存!");
    EXPECT_EQ(g_MainSettings->AddrEntryCount, kCapacity);
}

// Saves of two books that differ in every record and in their count, killed at random moments:
// the book read afterwards is one of them whole (written in place, a kill left the new count over
// the old records).
TEST_F(AddrBooksCard, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewBook) {
    constexpr int32_t kLarge = 2000, kSmall = 1200;
    g_AddrEntryCapacity = kLarge;
    book_.assign(kLarge, AddressBookEntry{});
    g_MainSettings->AddrEntries = book_.data();
    auto fill = [&](int32_t generation) {
        const int32_t n = generation % 2 == 0 ? kSmall : kLarge;
        for (int32_t i = 0; i < n; ++i)
            book_[size_t(i)].x = generation;
        g_MainSettings->AddrEntryCount = int16_t(n);
    };
    AddrBookOpen(Folder());
    fill(0);
    ASSERT_EQ(AddrBookSave(), 1);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> delayUs(50, 3000);
    int torn = 0, cut = 0;
    const std::filesystem::path copy = File().string() + ".new";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            for (int32_t g = 1;; ++g) {
                fill(g);
                AddrBookSave();
                if (g == 1) (void)!::write(ready[1], "s", 1); // saving from now on
            }
        }
        char saved = 0;
        ASSERT_EQ(::read(ready[0], &saved, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::usleep(useconds_t(delayUs(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        cut += std::filesystem::remove(copy) ? 1 : 0;
        book_.assign(kLarge, AddressBookEntry{});
        g_MainSettings->AddrEntryCount = 0;
        ASSERT_EQ(Load(), 1);
        const int32_t n = g_MainSettings->AddrEntryCount;
        const int32_t generation = book_[0].x;
        EXPECT_EQ(n, generation % 2 == 0 ? kSmall : kLarge) << "generation " << generation;
        int32_t other = 0;
        for (int32_t i = 0; i < n; ++i)
            other += book_[size_t(i)].x != generation ? 1 : 0;
        torn += other != 0 ? 1 : 0;
    }
    EXPECT_EQ(torn, 0) << "books mixed of two saves";
    EXPECT_GT(cut, 0) << "kills landed inside saves, not only between them";
}

} // namespace test_address_book_file
