/*
 * Checks the smaller parameter files: query history, VKS, old destinations, traffic settings and
 * multiple routes. Tables of cases give each loader a good file, damaged ones and, where they
 * exist, older forms, then compare the memory and the file afterwards. The loaders differ in what
 * they do with a bad file: leave it, rewrite it or keep a .bad copy, and the expected flags record
 * which. Saves are compared with files built by paramkit, and the last test cuts the power during
 * saves.
 */
#include "params_fixture.h"
#include "power_cut.h"

#include "core/engine_memory.h"
#include "params/blockfiles.h"
#include "tools/paramkit/paramkit.h"

#include <functional>

namespace test_blockfiles {

using paramkit::Bytes;

// Provides the four route buffers and the set that the route loader and saver reach through
// g_MultiRouteSet.
class BlockFilesCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        UseServiceSettings();
        for (auto& b : buffers_)
            b.assign(MULTI_ROUTE_BUFFER_SIZE, 0);
        set_ = MultiRouteSet{};
        // The set holds bare pointers into buffers_, so the buffers must keep their size until the
        // test ends.
        for (int i = 0; i < 4; ++i)
            set_.buffers[i] = buffers_[i].data();
        g_MultiRouteSet = &set_;
    }
    void TearDown() override {
        g_MultiRouteSet = nullptr;
        ParamsCard::TearDown();
    }
    MainSettings* S() { return g_MainSettings; }
    // Destination records are 52 bytes apart after two leading bytes, with x first: record 2
    // starts at 2 + 104 = 106. That offset is not a multiple of 4, hence memcpy and not a cast
    // pointer.
    int32_t DestX(int i) {
        int32_t x;
        std::memcpy(&x, S()->OldDestinationArea + 2 + 52 * i, 4);
        return x;
    }
    std::vector<uint8_t> buffers_[4];
    MultiRouteSet set_{};
};

// Steps by 13 modulo 256, so 256 bytes in a row are all different and a shifted copy shows up. Two
// seeds differ at the same index, which tells one route from another.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 13 + seed);
    return b;
}

// Runs two files of the same form through one table. A refused file leaves a zeroed block in
// memory but stays untouched on the card until the next save.
TEST_F(BlockFilesCard, QueryHistoryAndVks) {
    struct Case {
        const char* what;
        const char* file;
        const char* title;
        uint32_t size;
        std::function<void(Bytes&)> damage;
        bool kept;
    };
    const Case cases[] = {
        {"history", "QueryHistory.pxd", "Peltrino QHParams", 5040, [](Bytes&) {}, true},
        {"history, size word 5,000", "QueryHistory.pxd", "Peltrino QHParams", 5040,
         [](Bytes& f) {
             // The block is 5,040 bytes, but the word says 5,000. The head is sealed again, so the
             // size check alone has to refuse it.
             paramkit::Put32(f, 68, 5000);
             paramkit::SealChecked(f, 88);
         },
         false},
        {"history, bad block", "QueryHistory.pxd", "Peltrino QHParams", 5040,
         [](Bytes& f) { f[200] ^= 1; }, false},
        {"history, cut", "QueryHistory.pxd", "Peltrino QHParams", 5040,
         [](Bytes& f) { f.resize(1000); }, false},
        {"vks", "VKS.pxd", "Peltrino VKSParams", 484, [](Bytes&) {}, true},
        {"vks, other title", "VKS.pxd", "Peltrino QHParams", 484, [](Bytes&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes block = Pattern(c.size, 3);
        Bytes file = paramkit::BlockFile(c.title, block, c.size);
        c.damage(file);
        WriteFile(ParamsFile(c.file), file);
        // The size picks the loader: 5,040 is the history, 484 the VKS settings.
        bool history = c.size == 5040;
        uint8_t* target = history ? GetQueryHistoryBlock() : vks_.data();
        // 0xAA appears in neither result as a full block, so a load that does nothing fails for
        // kept and refused files alike.
        std::memset(target, 0xAA, c.size);
        if (history)
            LoadQueryHistory();
        else
            LoadVksFile();
        // A refused block must be zero over its full size, including the cut file, of which 1,000
        // bytes were there to read.
        EXPECT_EQ(std::memcmp(target, c.kept ? block.data() : Bytes(c.size, 0).data(), c.size), 0);
        EXPECT_EQ(ReadFile(ParamsFile(c.file)), file); // block files are never rewritten by a load
        // Saved and loaded back.
        std::memcpy(target, block.data(), c.size);
        ASSERT_EQ(history ? SaveQueryHistory() : SaveVksFile(), 1);
        // The title comes from the kind of file, not from the case: after "vks, other title" the
        // save must write the VKS title again.
        EXPECT_EQ(ReadFile(ParamsFile(c.file)),
                  paramkit::BlockFile(c.title == std::string("Peltrino VKSParams") || !history
                                          ? "Peltrino VKSParams"
                                          : "Peltrino QHParams",
                                      block, c.size));
    }
    // Not configured: nothing at all.
    g_VksSettings = nullptr;
    std::filesystem::remove(ParamsFile("VKS.pxd"));
    // Returns 1 although no file is written: without a settings record there is nothing to save,
    // and that is no error.
    EXPECT_EQ(SaveVksFile(), 1);
    LoadVksFile();
    EXPECT_FALSE(std::filesystem::exists(ParamsFile("VKS.pxd")));
}

// The list holds at most 100 destinations. Files with the current head are rewritten when damaged
// or too long, while files with the old head are read and left as they are.
TEST_F(BlockFilesCard, OldDestinations) {
    std::vector<Bytes> records;
    for (int i = 0; i < 150; ++i)
        records.push_back(paramkit::OldDestination(410000000 + i, 81000000, u"目的地"));
    std::vector<Bytes> three(records.begin(), records.begin() + 3);
    std::vector<Bytes> hundred(records.begin(), records.begin() + 100);
    struct Case {
        const char* what;
        Bytes file;
        int16_t count;
        bool rewritten;
    };
    Bytes bad = paramkit::OldDestFile(three, 3);
    // Changes a byte 60 bytes after the 84-byte head, so the digest made by the kit no longer
    // fits.
    bad[84 + 60] ^= 1;
    Bytes wrongMarks = paramkit::OldDestOldFile(three, 12345);
    const Case cases[] = {
        {"kit file", paramkit::OldDestFile(three, 3), 3, false},
        {"empty", paramkit::OldDestFile({}, 0), 0, false},
        {"count 150", paramkit::OldDestFile(records, 150), 100, true},
        {"bad digest", bad, 0, true},
        {"records cut off",
         [&] {
             Bytes f = paramkit::OldDestFile(three, 3);
             // The count still says 3, but only 60 bytes of records remain. The loader then takes
             // none, not the ones that are complete.
             f.resize(84 + 60);
             return f;
         }(),
         0, true},
        {"old head", paramkit::OldDestOldFile(three, 2010062501), 3, false},
        {"old head, only the length fits", wrongMarks, 3, false},
        {"old head, count beyond the file",
         [&] {
             Bytes f = paramkit::OldDestOldFile(three, 2010062501);
             // The old head claims 90 records in a file that holds three; here the length of the
             // file decides, and three are loaded.
             paramkit::Put16(f, 10, 90);
             return f;
         }(),
         3, false},
        {"old head, old count 150", paramkit::OldDestOldFile(records, 2010062501), 100, false},
        {"nothing recognised",
         [] {
             Bytes f(40, 0x11);
             return f;
         }(),
         0, true},
        {"shorter than 12", Bytes(7, 1), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(ParamsFile("OldDest.pxd"), c.file);
        // 55 is not the expected count of any case, so the loader has to set the count itself.
        S()->OldDestinationCount = 55;
        LoadOldDestinations();
        EXPECT_EQ(S()->OldDestinationCount, c.count);
        // Record 2 is there only when at least three were loaded; its x shows that the records
        // were read at the right offset.
        if (c.count > 2) {
            EXPECT_EQ(DestX(2), 410000002);
        }
        Bytes now = ReadFile(ParamsFile("OldDest.pxd"));
        EXPECT_EQ(now != c.file, c.rewritten);
        if (c.rewritten) {
            EXPECT_EQ(paramkit::Get32(now, 64), uint32_t(c.count));
        }
    }
    std::filesystem::remove(ParamsFile("OldDest.pxd"));
    LoadOldDestinations();
    EXPECT_EQ(S()->OldDestinationCount, 0);
    EXPECT_EQ(ReadFile(ParamsFile("OldDest.pxd")), paramkit::OldDestFile({}, 0));
}

// A damaged or unknown file gives defaults and stays on the card. The two recognised older
// versions also give defaults, but are replaced by a current file.
TEST_F(BlockFilesCard, TrafficSettings) {
    // A pattern whose counts and names are in range, as the loader keeps it.
    Bytes record = Pattern(TRAFFIC_SETTINGS_SIZE, 9);
    paramkit::Put32(record, 16, 3); // entries
    paramkit::Put32(record, 20, 1); // the current one
    // Entries of 184 bytes start at 24, each with two names at 4 and 72. The last unit of a name
    // is 62 bytes into it, so the first entry has bytes 90, 91 and 158, 159 cleared.
    for (size_t at = 24; at < TRAFFIC_SETTINGS_SIZE; at += 184)
        for (size_t end : {at + 4 + 62, at + 72 + 62})
            record[end] = record[end + 1] = 0; // each name's last unit
    Bytes defaults(TRAFFIC_SETTINGS_SIZE, 0);
    paramkit::Put32(defaults, 0, 1);
    paramkit::Put32(defaults, 4, 5);
    // All bits set is -1 as a signed number: no current entry.
    paramkit::Put32(defaults, 20, 0xFFFFFFFFu);
    struct Case {
        const char* what;
        Bytes file;
        bool kept;
        bool rewritten;
    };
    Bytes bad = paramkit::TrafficFile(20101213, record);
    // Changed after the digest was made, so the digest check has to catch it.
    bad[128 + 7] ^= 1;
    const Case cases[] = {
        {"current", paramkit::TrafficFile(20101213, record), true, false},
        {"bad digest", bad, false, false},
        {"20101112", paramkit::TrafficFile(20101112, record), false, true},
        {"20100916", paramkit::TrafficFile(20100916, record), false, true},
        {"other version", paramkit::TrafficFile(20090101, record), false, false},
        {"cut",
         [&] {
             Bytes f = paramkit::TrafficFile(20101213, record);
             f.resize(5000);
             return f;
         }(),
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(ParamsFile("TMC.pxd"), c.file);
        // Neither the record nor the defaults are all 0xCC, so the load has to write the settings
        // in every case.
        std::fill(traffic_.begin(), traffic_.end(), 0xCC);
        LoadTrafficState();
        EXPECT_TRUE(traffic_ == (c.kept ? record : defaults));
        Bytes now = ReadFile(ParamsFile("TMC.pxd"));
        EXPECT_EQ(now != c.file, c.rewritten);
        if (c.rewritten) {
            EXPECT_EQ(now, paramkit::TrafficFile(20101213, defaults));
        }
    }
    // A record with a good digest that names entries it does not hold: the counts are clamped
    // and a name without its terminator gets one; the rest stays.
    Bytes wild = record;
    // 300 entries are cut to 100. The current one, 150, is then out of range and becomes -1, not
    // the last entry.
    paramkit::Put32(wild, 16, 300);
    paramkit::Put32(wild, 20, 150);
    // Byte 91 stays 0, so the last unit becomes 0x0078 and the name has no terminator within its
    // field.
    wild[24 + 4 + 62] = 'x';
    WriteFile(ParamsFile("TMC.pxd"), paramkit::TrafficFile(20101213, wild));
    LoadTrafficState();
    Bytes clamped = wild;
    paramkit::Put32(clamped, 16, 100);
    paramkit::Put32(clamped, 20, 0xFFFFFFFFu);
    clamped[24 + 4 + 62] = 0;
    EXPECT_TRUE(traffic_ == clamped);
    std::filesystem::remove(ParamsFile("TMC.pxd"));
    LoadTrafficState();
    EXPECT_TRUE(traffic_ == defaults);
    EXPECT_EQ(ReadFile(ParamsFile("TMC.pxd")), paramkit::TrafficFile(20101213, defaults));
    // Without a settings record, the save reports 1 and the load makes no file.
    g_TrafficSettings = nullptr;
    std::filesystem::remove(ParamsFile("TMC.pxd"));
    EXPECT_EQ(SaveTrafficState(), 1);
    LoadTrafficState();
    EXPECT_FALSE(std::filesystem::exists(ParamsFile("TMC.pxd")));
}

// A route file is accepted whole or not at all. After a refusal the set is empty with -1 selected,
// and the damaged bytes are kept under the .bad name.
TEST_F(BlockFilesCard, MultiRoutes) {
    std::vector<Bytes> routes = {Pattern(262144, 1), Pattern(262144, 2), Pattern(262144, 3),
                                 Pattern(262144, 4)};
    struct Case {
        const char* what;
        Bytes file;
        int16_t count;
        int16_t selected;
        size_t bytesOfLast; // route bytes loaded into buffer 3
    };
    Bytes shortFile = paramkit::MultiRoutesFile(1, 4, routes);
    // 180 bytes of head, three full routes and 1,000 bytes of the fourth: 787,612 bytes in all.
    shortFile.resize(180 + 3 * 262144 + 1000);
    const Case cases[] = {
        {"kit file", paramkit::MultiRoutesFile(1, 4, routes), 4, 1, 262144},
        {"none selected", paramkit::MultiRoutesFile(-1, 2, routes), 2, -1, 262144},
        // Cut short: no route filled in half; reset alone, the damaged file kept beside.
        {"cut short", shortFile, 0, -1, 0},
        {"count 5", paramkit::MultiRoutesFile(1, 5, routes), 0, -1, 0},
        {"selected 4", paramkit::MultiRoutesFile(4, 2, routes), 0, -1, 0},
        {"bad title",
         [&] {
             Bytes f = paramkit::MultiRoutesFile(1, 4, routes);
             f[3] = 'x';
             return f;
         }(),
         0, -1, 0},
        {"bad version",
         [&] {
             Bytes f = paramkit::MultiRoutesFile(1, 4, routes);
             paramkit::Put32(f, 44, 1);
             return f;
         }(),
         0, -1, 0},
        {"head only",
         [&] {
             Bytes f = paramkit::MultiRoutesFile(1, 4, routes);
             f.resize(100);
             return f;
         }(),
         0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the copy left by an earlier case, so the check below sees only what this load
        // made.
        std::filesystem::remove(ParamsFile("MutiRoutes.pxd.bad"));
        WriteFile(ParamsFile("MutiRoutes.pxd"), c.file);
        LoadMultiRoutes();
        if (c.count == 0) {
            EXPECT_EQ(ReadFile(ParamsFile("MutiRoutes.pxd.bad")), c.file);
        } else {
            EXPECT_FALSE(std::filesystem::exists(ParamsFile("MutiRoutes.pxd.bad")));
        }
        EXPECT_EQ(set_.count, c.count);
        EXPECT_EQ(set_.selected, c.selected);
        // Pointers, cursors, sizes and slots belong to the running program. A load must leave them
        // describing the fixture's buffers, whatever the file holds.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(set_.buffers[i], buffers_[i].data()); // run-time places kept
            EXPECT_EQ(set_.cursors[i], buffers_[i].data());
            EXPECT_EQ(set_.bufferSizes[i], MULTI_ROUTE_BUFFER_SIZE);
            EXPECT_EQ(set_.bufferSlots[i], 0u);
        }
        // For a refused file the length is 0 and memcmp returns 0, so the checks that follow do
        // the work there.
        EXPECT_EQ(std::memcmp(buffers_[3].data(), routes[3].data(), c.bytesOfLast), 0);
        // The case before "cut short" filled the buffers, with 1 and 4 as the first bytes of
        // buffers 0 and 3. Zeros here show that the refusal cleared them.
        if (c.bytesOfLast < 262144) {
            EXPECT_EQ(buffers_[3][c.bytesOfLast], 0);
            EXPECT_EQ(buffers_[0][0], 0);
        }
        if (c.count == 4) {
            EXPECT_EQ(set_.distances[2], 3000u);
        }
    }
    // Saved field by field: the file the kit writes from the same set.
    WriteFile(ParamsFile("MutiRoutes.pxd"), paramkit::MultiRoutesFile(1, 4, routes));
    LoadMultiRoutes();
    ASSERT_EQ(SaveMultiRoutes(), 1);
    EXPECT_EQ(ReadFile(ParamsFile("MutiRoutes.pxd")), paramkit::MultiRoutesFile(1, 4, routes));
}

// After a cut at any write call, the next load must find the old count or the new one. A count of
// 0 would mean that the file was lost.
TEST_F(BlockFilesCard, PowerCutsLeaveOldOrNew) {
    S()->OldDestinationCount = 2;
    ASSERT_EQ(SaveOldDestinations(), 1);
    S()->OldDestinationCount = 3;
    powercut::RunCuts([] { SaveOldDestinations(); },
                      [&] {
                          LoadOldDestinations();
                          EXPECT_TRUE(S()->OldDestinationCount == 2 ||
                                      S()->OldDestinationCount == 3);
                          // The load has just put the count from the card, perhaps 2, into the
                          // parent's memory. The next child is a copy of that memory, so the new
                          // value is restored for it to save.
                          S()->OldDestinationCount = 3;
                      });
    set_.count = 1;
    set_.selected = 0;
    ASSERT_EQ(SaveMultiRoutes(), 1);
    set_.count = 2;
    powercut::RunCuts([] { SaveMultiRoutes(); },
                      [&] {
                          LoadMultiRoutes();
                          EXPECT_TRUE(set_.count == 1 || set_.count == 2) << set_.count;
                          set_.count = 2;
                          // Restored with the count for the same reason: the load overwrites both,
                          // and the next child has to save the new set.
                          set_.selected = 0;
                      });
}

} // namespace test_blockfiles
