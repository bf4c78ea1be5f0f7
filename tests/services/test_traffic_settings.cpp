// The traffic settings record: its accessors with and without a record, the stepping among one
// zone's entries, and the file list that leads the traffic overlay to the current provider's and
// zone's data file (the Part's example, the kit's list, damaged lists).
#include "core/navcontext.h"
#include "services/traffic_settings.h"
#include "tests/render/traffic_fixture.h"
#include "tools/tmckit/traffic_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace test_traffic_settings {

class TrafficSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_TrafficSettings;
        record_ = std::make_unique<TrafficSettings>();
        std::memset(record_.get(), 0, sizeof *record_);
        record_->currentEntry = -1;
    }
    void TearDown() override { g_TrafficSettings = saved_; }
    // Entries of the given zones, provider 7 each; entry `current` current.
    void Entries(std::initializer_list<int32_t> zones, int32_t current) {
        int32_t i = 0;
        for (int32_t z : zones) {
            record_->entries[i].zoneId = z;
            record_->entries[i].providerId = 7;
            ++i;
        }
        record_->entryCount = i;
        record_->currentEntry = current;
        g_TrafficSettings = record_.get();
    }
    void* saved_ = nullptr;
    std::unique_ptr<TrafficSettings> record_;
};

TEST_F(TrafficSettingsTest, WithoutARecordEveryAccessorGivesItsNeutralValue) {
    g_TrafficSettings = nullptr;
    EXPECT_EQ(IsTrafficOff(), 1);
    EXPECT_EQ(GetTrafficForRouting(), 0);
    EXPECT_EQ(TrafficEntryCount(), 0);
    EXPECT_EQ(TrafficCurrentEntryIndex(), -1);
    EXPECT_EQ(TrafficEntryZoneId(), -1);
    EXPECT_EQ(TrafficEntryProviderId(), -1);
    EXPECT_EQ(TrafficEntryProviderName(0), nullptr);
    EXPECT_EQ(TrafficStepEntry(1, 0), 3);
    EXPECT_EQ(TrafficLoadFileList(), -1);
    SetTrafficOff(0); // nothing to write
    EXPECT_EQ(IsTrafficOff(), 1);
}

TEST_F(TrafficSettingsTest, AccessorsReadTheRecord) {
    Entries({31, 11}, 1);
    EXPECT_EQ(IsTrafficOff(), 0);
    SetTrafficOff(1);
    EXPECT_EQ(IsTrafficOff(), 1);
    SetTrafficForRouting(1);
    EXPECT_EQ(GetTrafficForRouting(), 1);
    EXPECT_EQ(TrafficEntryCount(), 2);
    EXPECT_EQ(TrafficEntryZoneId(), 11);
    EXPECT_EQ(TrafficEntryProviderId(), 7);
    // A provider name whose first character is 0 is no name; indices outside the entries give
    // none; a count beyond the table stays inside it.
    std::memcpy(record_->entries[0].providerName, u"Kit", 8);
    EXPECT_EQ(std::u16string(TrafficEntryProviderName(0)), u"Kit");
    EXPECT_EQ(TrafficEntryProviderName(1), nullptr);
    EXPECT_EQ(TrafficEntryProviderName(2), nullptr);
    EXPECT_EQ(TrafficEntryProviderName(-1), nullptr);
    record_->entryCount = 1000;
    EXPECT_EQ(TrafficEntryCount(), TRAFFIC_ENTRY_CAPACITY);
    record_->currentEntry = 100;
    EXPECT_EQ(TrafficEntryZoneId(), -1);
}

TEST_F(TrafficSettingsTest, SteppingAmongOneZonesEntries) {
    constexpr int32_t A = 31, B = 11;
    Entries({A, B, A}, 0);
    EXPECT_EQ(TrafficStepEntry(A, 0), 1);
    EXPECT_EQ(TrafficStepEntry(A, 1), 2);
    EXPECT_EQ(TrafficCurrentEntryIndex(), 2);
    EXPECT_EQ(TrafficStepEntry(A, 0), -1);
    EXPECT_EQ(TrafficStepEntry(A, 1), 3); // none after it: nothing changes
    EXPECT_EQ(TrafficCurrentEntryIndex(), 2);
    EXPECT_EQ(TrafficStepEntry(A, -1), -2);
    EXPECT_EQ(TrafficCurrentEntryIndex(), 0);
    EXPECT_EQ(TrafficStepEntry(B, 0), 1);
    EXPECT_EQ(TrafficStepEntry(A, 7), 3);
    Entries({A, A, A}, 1);
    EXPECT_EQ(TrafficStepEntry(A, 0), 0);
    record_->off = 1;
    EXPECT_EQ(TrafficStepEntry(A, 0), 3);
    Entries({A, A}, -1);
    EXPECT_EQ(TrafficStepEntry(A, 1), 3);
}

TEST(TrafficFileList, PathsOfTheListsText) {
    const std::string example = "#2 2#1 provA\\ #2 provB\\ #11 zoneA.dat #31 zoneB.dat ";
    const std::string kit = BuildTrafficFileList(4, "KIT", 9, "LI.DAT");
    const struct {
        std::string text;
        int32_t provider, zone;
        int32_t result;
        std::string path;
    } cases[] = {
        {example, 2, 31, 0, "F\\provB\\zoneB.dat"},
        {example, 1, 11, 0, "F\\provA\\zoneA.dat"},
        {kit, 4, 9, 0, "F\\KIT\\LI.DAT"},
        // No matching provider or zone: the folder alone, which the overlay cannot open.
        {example, 5, 77, 0, "F\\"},
        // Every provider record of the id, the first zone record only.
        {"#2 2#1 a\\ #1 b\\ #3 z1 #3 z2 ", 1, 3, 0, "F\\a\\b\\z1"},
        // A name at the very end of the text ends there.
        {"#1 1#1 a\\ #3 last", 1, 3, 0, "F\\a\\last"},
        // Counts that promise more records than there are.
        {"#5 5#1 a\\ ", 1, 3, 0, "F\\a\\"},
        // No counts, or no '#' at all.
        {"#x 1#1 a\\ ", 1, 1, -1, ""},
        {"no marks", 1, 1, -1, ""},
        {"", 1, 1, -1, ""},
        // A path longer than its 128 bytes.
        {"#1 1#1 " + std::string(200, 'n') + " #1 z ", 1, 1, -1, ""},
        {"#1 1#1 " + std::string(120, 'n') + " #1 z ", 1, 1, 0,
         "F\\" + std::string(120, 'n') + "z"},
        // Names that could leave the folder, or are no name.
        {"#1 1#1 ..\\ #3 z ", 1, 3, -1, ""},
        {"#1 1#1 a\\ #3 ../z ", 1, 3, -1, ""},
        {"#1 1#1 a/b\\ #3 z ", 1, 3, -1, ""},
        {"#1 1#1 a\\ #3 C:z ", 1, 3, -1, ""},
        {"#1 1#1 a\\ #3 x\\z ", 1, 3, -1, ""},
        {"#1 1#1 a\\b\\ #3 z ", 1, 3, -1, ""},
        {"#1 1#1 a\\ #3 z\tq ", 1, 3, -1, ""},
        {"#1 1#1 \\ #3 z ", 1, 3, 0, "F\\\\z"},
        {"#1 1#1  #3 z ", 1, 3, -1, ""},
        // Names that merely hold dots.
        {"#1 1#1 a.b\\ #3 z.dat ", 1, 3, 0, "F\\a.b\\z.dat"},
    };
    for (const auto& c : cases) {
        char path[TRAFFIC_PATH_BYTES];
        EXPECT_EQ(TrafficFileListPath(c.text.data(), c.text.size(), c.provider, c.zone, "F\\", path,
                                      sizeof path),
                  c.result)
            << c.text;
        if (c.result == 0) {
            EXPECT_EQ(std::string(path), c.path) << c.text;
        }
    }
}

// The kit's list on a card leads the overlay to the kit's traffic file; without the list the
// overlay is left without a data file.
class TrafficFileListCard : public TrafficTest {};

TEST_F(TrafficFileListCard, TheListOpensTheCurrentZonesFileInTheOverlay) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    auto record = std::make_unique<TrafficSettings>();
    std::memset(record.get(), 0, sizeof *record);
    record->entryCount = 1;
    record->currentEntry = 0;
    record->currentZone = 9;
    record->entries[0] = TrafficEntry{9, {}, 4, {}, {}};
    void* saved = g_TrafficSettings;
    g_TrafficSettings = record.get();
    EXPECT_EQ(TrafficLoadFileList(), -1); // no list yet
    WriteTraffic(BuildTrafficFile(SmallSpec()), "TMC/KIT/LI.DAT");
    const std::string list = BuildTrafficFileList(4, "KIT", 9, "LI.DAT");
    WriteTraffic(Bytes(list.begin(), list.end()), "TMC/filelist.pxd");
    EXPECT_EQ(TrafficLoadFileList(), 0);
    EXPECT_NE(Overlay()->file, nullptr);
    record->currentZone = 8; // a zone the list does not name
    EXPECT_EQ(TrafficLoadFileList(), -1);
    record->currentZone = 0;
    EXPECT_EQ(TrafficLoadFileList(), -1);
    g_TrafficSettings = saved;
    TmcOverlayExit(&nav_);
}

} // namespace test_traffic_settings
