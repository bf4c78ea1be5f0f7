#include "tests/params/params_fixture.h"
#include "core/frame_state.h"

#include "core/engine_memory.h"
#include "params/addrparams.h"
#include "params/blockfiles.h"
#include "params/userlists.h"
#include "app/system_init.h"
#include "tools/paramkit/sample_params.h"

#include <csignal>
#include <algorithm>
#include <chrono>
#include <random>

#include <unistd.h>

#include <sys/wait.h>

namespace test_kill_saves {

// A loop of whole saves on the sample card's files, ended with SIGKILL at random moments:
// every file must load afterwards with the user's data, never fall back to its defaults.
class KilledSaves : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        ASSERT_TRUE(paramkit::WriteSampleParams(card_.string(), false));
        savedAddrCapacity_ = g_AddrEntryCapacity;
        g_AddrEntryCapacity = 2000;
        entries_.assign(2000, AddressBookEntry{});
        tracks_.assign(15 * 8044, 0);
        g_MainSettings->AddrEntries = entries_.data();
        g_MainSettings->Tracks = tracks_.data();
        savedCapacity_ = g_RoutePlanCapacity;
        g_RoutePlanCapacity = 1000;
    }
    void TearDown() override {
        g_MainSettings->AddrEntries = nullptr;
        g_MainSettings->Tracks = nullptr;
        g_RoutePlanCapacity = savedCapacity_;
        g_AddrEntryCapacity = savedAddrCapacity_;
        ParamsCard::TearDown();
    }
    void LoadAll() {
        g_MainSettings->ScaleLevel = 0;
        g_MainSettings->AddrEntryCount = 0;
        g_MainSettings->TrackCount = 0;
        g_MainSettings->OldDestinationCount = 0;
        g_UserCameraCount = 0;
        ASSERT_EQ(LoadParams(Folder()), 0);
    }
    // Copies of saves cut short, left beside the files.
    int StaleCopies() const {
        int n = 0;
        for (const auto& f : std::filesystem::directory_iterator(card_ / "NaviParamsFile"))
            n += f.path().extension() == ".new";
        return n;
    }
    std::vector<AddressBookEntry> entries_;
    std::vector<uint8_t> tracks_;
    int32_t savedCapacity_ = 0;
    int32_t savedAddrCapacity_ = 0;
};

TEST_F(KilledSaves, EveryFileLoadsAfterAKillDuringSaves) {
    LoadAll();
    ASSERT_EQ(g_MainSettings->AddrEntryCount, 18); // the sample address book
    ASSERT_EQ(g_MainSettings->TrackCount, 2);
    ASSERT_EQ(g_UserCameraCount, 3);
    ASSERT_EQ(g_MainSettings->OldDestinationCount, 5);
    g_MainSettings->ScaleLevel = 7;
    // The kill moments are drawn within a few saves of the child's first one, timed here:
    // a child that starts slowly (the thread checker's fork) must not be killed before it
    // has begun saving.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SaveParams(SAVE_ALL), 0);
    auto saveUs = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    int cutCopies = 0;
    std::mt19937 rng(21);
    std::uniform_int_distribution<long> delayUs(0, 3 * std::max<long>(saveUs, 1000));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            ::close(ready[0]);
            for (int32_t i = 0;; ++i) {
                entries_[0].x = i;
                g_MainSettings->ScaleLevel = 7;
                SaveParams(SAVE_ALL);
                if (i == 0) {
                    char one = 1;
                    (void)!::write(ready[1], &one, 1);
                    ::close(ready[1]);
                }
            }
        }
        ::close(ready[1]);
        char one = 0;
        bool saved = ::read(ready[0], &one, 1) == 1;
        ::close(ready[0]);
        if (saved) ::usleep(useconds_t(delayUs(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(saved) << "the saving child never finished a save";
        cutCopies += StaleCopies();
        LoadAll();
        EXPECT_EQ(StaleCopies(), 0);
        EXPECT_EQ(g_MainSettings->ScaleLevel, 7);
        EXPECT_EQ(g_MainSettings->AddrEntryCount, 18);
        EXPECT_EQ(g_MainSettings->TrackCount, 2);
        EXPECT_EQ(g_UserCameraCount, 3);
        EXPECT_EQ(g_MainSettings->OldDestinationCount, 5);
        EXPECT_EQ(std::u16string(g_FrequentPlaces[0].label), u"家");
    }
    // Kills landed inside saves, not only between them.
    EXPECT_GT(cutCopies, 0);
}

} // namespace test_kill_saves
