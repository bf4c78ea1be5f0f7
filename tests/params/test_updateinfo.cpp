/*
 * Checks the update reminder, the backup tip and the FM station and selection files by writing
 * kit-built files to the card, calling the program and comparing results or whole files. The
 * reminder is split between a record on the card, which keeps the first GPS date, and
 * UpdateNoticeDate in the main settings. The FM functions also keep loaded data in memory between
 * calls, so a test that replaces a file behind them must reset that state first.
 */
#include "params_fixture.h"

#include "params/updateinfo.h"
#include "core/frame_state.h"
#include "tools/paramkit/paramkit.h"

namespace {

using paramkit::Bytes;

// The FM selections and the station cache outlive a single test, so both are dropped before and
// after each one. Otherwise a test could be answered from the previous card's data.
class UpdateInfoCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        g_DataRootPath[0] = 0; // the program folder
        g_FmSelectionsLoaded = 0;
        ForgetFmStationCache();
    }
    void TearDown() override {
        g_FmSelectionsLoaded = 0;
        ForgetFmStationCache();
        ParamsCard::TearDown();
    }
    Bytes MapInfo() {
        // What the system compares: the first 16 bytes of the map header (none on this card).
        return Bytes(16, 0);
    }
};

TEST_F(UpdateInfoCard, FirstGpsDateSetsTheReminderOnce) {
    LoadUpdateInfo(); // new installation: a record without a first date
    Bytes file = ReadFile(card_ / "NaviUpdateInfo.pxd");
    ASSERT_EQ(file, paramkit::UpdateInfoFile({}, MapInfo()));
    // The day is the fourth field, not the third: {2011, 6, 4, 9} gives a reminder on day 9 of
    // month 6, one year later in 2012.
    DateTimeRecord first{2011, 6, 4, 9, 10, 0, 0, 0};
    SetUpdateInfoDate(&first);
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.year, 2012);
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.month, 6);
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.day, 9);
    EXPECT_EQ(ReadFile(card_ / "NaviUpdateInfo.pxd"),
              paramkit::UpdateInfoFile({2011, 6, 4, 9, 10, 0, 0, 0}, MapInfo()));
    DateTimeRecord later{2011, 8, 1, 1, 0, 0, 0, 0};
    // With a first date already recorded and a reminder set, a later date changes neither: the
    // reminder stays in 2012, month 6, and the stored month stays 6.
    SetUpdateInfoDate(&later);
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.year, 2012);
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.month, 6);
    DateTimeRecord stored;
    ASSERT_EQ(UpdateInfoFirstGpsDate(&stored), 1);
    EXPECT_EQ(stored.month, 6);
    // Before 2002: ignored. A reminder year of -1 is never replaced.
    g_MainSettings->UpdateNoticeDate = {0xFFFF, 1, 1};
    // 0xFFFF is -1 in 16 bits. It differs from year 0, which lets the next date set a new
    // reminder.
    SetUpdateInfoDate(&later);
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.year, 0xFFFF);
}

// When the 16 bytes in the record differ from the current map's, loading clears the reminder year
// to 0 and rewrites the record with the current bytes. The first date from 2010 is kept through
// this.
TEST_F(UpdateInfoCard, NewMapDataRestartsTheReminder) {
    Bytes other(16, 0);
    other[0] = 'X'; // the record was made for other map data
    WriteFile(card_ / "NaviUpdateInfo.pxd", paramkit::UpdateInfoFile({2010, 3, 0, 2}, other));
    g_MainSettings->UpdateNoticeDate = {2011, 3, 2};
    LoadUpdateInfo();
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.year, 0);
    // The first date stays; the reminder follows the next date.
    EXPECT_EQ(ReadFile(card_ / "NaviUpdateInfo.pxd"),
              paramkit::UpdateInfoFile({2010, 3, 0, 2}, MapInfo()));
    DateTimeRecord next{2013, 5, 0, 20, 0, 0, 0, 0};
    // Year 0 lets this date set the reminder to 2014, month 5, but the file still has the first
    // date of 2010.
    SetUpdateInfoDate(&next);
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.year, 2014);
    EXPECT_EQ(g_MainSettings->UpdateNoticeDate.month, 5);
    EXPECT_EQ(ReadFile(card_ / "NaviUpdateInfo.pxd"),
              paramkit::UpdateInfoFile({2010, 3, 0, 2}, MapInfo()));
    // A damaged record is made again without a first date.
    Bytes damaged = paramkit::UpdateInfoFile({2010, 3, 0, 2}, MapInfo());
    // One flipped bit is enough for the record to be refused, and the first date is lost with it.
    damaged[70] ^= 1;
    WriteFile(card_ / "NaviUpdateInfo.pxd", damaged);
    LoadUpdateInfo();
    EXPECT_EQ(ReadFile(card_ / "NaviUpdateInfo.pxd"), paramkit::UpdateInfoFile({}, MapInfo()));
}

// The result is 0 both for an absent file and for one with a changed bit, and 1 for an intact one.
TEST_F(UpdateInfoCard, BackupTip) {
    uint8_t buffer[BACKUP_TIP_SIZE];
    EXPECT_EQ(ReadBackupTip(buffer), 0);
    WriteFile(card_ / "NaviBackupTip.pxd", paramkit::BackupTipFile(20120101, 20130101));
    ASSERT_EQ(ReadBackupTip(buffer), 1);
    // The first date given to the builder is found at byte 156 of the buffer.
    EXPECT_EQ(U32(std::vector<uint8_t>(buffer, buffer + sizeof buffer), 156), 20120101u);
    Bytes bad = paramkit::BackupTipFile(20120101, 20130101);
    bad[200] ^= 1;
    WriteFile(card_ / "NaviBackupTip.pxd", bad);
    EXPECT_EQ(ReadBackupTip(buffer), 0);
}

// Entries are 172 bytes apart with the frequency at byte 8, so entry 1 is read at 180. The copy
// avoids relying on the pointer's alignment.
uint32_t Frequency(const uint8_t* stations, int i) {
    uint32_t value;
    std::memcpy(&value, stations + 172 * i + 8, 4);
    return value;
}

TEST_F(UpdateInfoCard, FmStations) {
    std::vector<paramkit::FmDistrict> districts;
    // Only 310000 gets five stations, with frequencies 310 to 314; the others get one, such as 110
    // for 110000.
    for (uint32_t code : {110000u, 120000u, 310000u, 440100u, 440300u}) {
        paramkit::FmDistrict d{code, {}};
        for (uint32_t s = 0; s < (code == 310000u ? 5u : 1u); ++s)
            d.stations.push_back(paramkit::FmStation(code, code / 1000 + s, u"电台"));
        districts.push_back(d);
    }
    const Bytes file = paramkit::RarudiFile(districts);
    WriteFile(card_ / "RARUDI.PXD", file);
    const uint8_t* found = ReadFmStation(310000);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Frequency(found, 0), 310u); // five stations: the first two
    EXPECT_EQ(Frequency(found, 1), 311u);
    found = ReadFmStation(110000);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Frequency(found, 0), 110u);
    EXPECT_EQ(Frequency(found, 1), 0u); // one station, the rest cleared
    EXPECT_NE(ReadFmStation(440300), nullptr);
    // 440200 falls between two listed codes, so this is a miss inside the range; code 1 further
    // down is a miss below it.
    EXPECT_EQ(ReadFmStation(440200), nullptr);
    // A district listed with no stations offers none (not two zeroed entries).
    {
        std::vector<paramkit::FmDistrict> none = {{500000, {}}, {500100, {}}};
        none[1].stations.push_back(paramkit::FmStation(500100, 955, u"电台"));
        WriteFile(card_ / "RARUDI.PXD", paramkit::RarudiFile(none));
        EXPECT_EQ(ReadFmStation(500000), nullptr);
        ASSERT_NE(ReadFmStation(500100), nullptr);
        WriteFile(card_ / "RARUDI.PXD", file);
    }
    EXPECT_EQ(ReadFmStation(1), nullptr);

    // The cache reads the file once for the same district.
    ASSERT_NE(GetFmFrequency(120000), nullptr);
    // With the file gone, 120000 can only come from the cache, and 110000, which is not held
    // there, yields null.
    std::filesystem::remove(card_ / "RARUDI.PXD");
    EXPECT_NE(GetFmFrequency(120000), nullptr);
    EXPECT_EQ(GetFmFrequency(110000), nullptr);

    // Counts and offsets beyond the file are never followed.
    const struct {
        size_t at;
        uint32_t value;
    } damage[] = {{56, 0x7FFFFFFF},
                  {52, 0xFFFFFFF0u},
                  {60 + 24 + 4, 0xFFFFFFFFu},
                  {60 + 24 + 8, 0xFFFFFF00u}};
    // Each round spoils one 32-bit word of a good file. The results are not compared: the calls
    // only have to return, for a listed district and for one above the last code.
    for (const auto& d : damage) {
        Bytes bad = file;
        paramkit::Put32(bad, d.at, d.value);
        WriteFile(card_ / "RARUDI.PXD", bad);
        ReadFmStation(310000);
        ReadFmStation(999999);
    }
    // The cuts leave 10 bytes, 70 bytes, and all but the last 100. The district asked for is the
    // last one in the file.
    for (size_t cut : {size_t(10), size_t(70), file.size() - 100}) {
        WriteFile(card_ / "RARUDI.PXD", Bytes(file.begin(), file.begin() + long(cut)));
        ReadFmStation(440300);
    }
}

TEST_F(UpdateInfoCard, FmSelections) {
    WriteFile(ParamsFile("fmselections.pxd"),
              paramkit::FmSelectionsFile({{110000, 971}, {120000, 1006}, {310000, 1035}}));
    EXPECT_EQ(GetFmSelection(120000), 1006u);
    EXPECT_EQ(GetFmSelection(440100), 0u);
    // An existing district is updated and moved to the front, so the count stays 3; a new one
    // raises it to 4.
    ASSERT_EQ(AddFmSelection(310000, 999), 1); // third becomes first
    EXPECT_EQ(FmSelectionCount(), 3);
    EXPECT_EQ(ReadFile(ParamsFile("fmselections.pxd")),
              paramkit::FmSelectionsFile({{310000, 999}, {110000, 971}, {120000, 1006}}));
    ASSERT_EQ(AddFmSelection(440100, 888), 1);
    EXPECT_EQ(FmSelectionCount(), 4);
    // Fifty pairs: a new one pushes the last out.
    std::vector<std::pair<uint32_t, uint32_t>> fifty;
    // The pairs run from 100000 with 900 to 100049 with 949. Adding district 5 drops 100049, while
    // 100048 keeps 948.
    for (uint32_t i = 0; i < 50; ++i)
        fifty.push_back({100000 + i, 900 + i});
    WriteFile(ParamsFile("fmselections.pxd"), paramkit::FmSelectionsFile(fifty));
    // Clearing the flag makes the next call read the new file instead of using the list in memory.
    g_FmSelectionsLoaded = 0;
    ASSERT_EQ(AddFmSelection(5, 1), 1);
    EXPECT_EQ(FmSelectionCount(), 50);
    EXPECT_EQ(GetFmSelection(100049), 0u);
    EXPECT_EQ(GetFmSelection(100048), 948u);
    // A damaged file is an empty list.
    Bytes bad = paramkit::FmSelectionsFile(fifty);
    bad[100] ^= 1;
    WriteFile(ParamsFile("fmselections.pxd"), bad);
    g_FmSelectionsLoaded = 0;
    EXPECT_EQ(FmSelectionCount(), 0);
}

} // namespace
