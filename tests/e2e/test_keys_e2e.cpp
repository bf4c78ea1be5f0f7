// The sample card's desktop keys act on the running program: F6 and F7 step the volume of the
// head unit (the customer library's device volume), F8 closes the program.
#include "tests/e2e/main_map.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include "port/win_sound.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_keys_e2e {

constexpr unsigned kVolumeUp = 117, kVolumeDown = 118, kQuit = 119; // F6, F7, F8

class BoundKeys : public HarnessCardTest {};

TEST_F(BoundKeys, VolumeKeysStepTheDeviceAndQuitCloses) {
    LayStartableCardOnTheMap(card_);
    ASSERT_TRUE(StartThroughStartUp());
    const uint32_t start = DeviceVolume();
    ASSERT_GT(start, 6553u) << "the card's default volume leaves room below";
    ASSERT_LT(start, 65535u - 6553u) << "and above";
    const uint32_t step = 65535 / 10;

    HarnessKey(kVolumeUp);
    EXPECT_EQ(DeviceVolume(), start + step);
    HarnessKey(kVolumeDown);
    HarnessKey(kVolumeDown);
    EXPECT_EQ(DeviceVolume(), start - step);
    for (int i = 0; i < 12; ++i)
        HarnessKey(kVolumeUp);
    EXPECT_EQ(DeviceVolume(), 65535u) << "held at the top";
    EXPECT_TRUE(HarnessRunning());

    HarnessKey(kQuit);
    for (int i = 0; i < 50 && HarnessRunning(); ++i)
        HarnessAdvance(100);
    EXPECT_FALSE(HarnessRunning()) << "the quit key closes the program";
    int32_t result = -1;
    EXPECT_TRUE(HarnessStop(&result));
    EXPECT_TRUE(HarnessMessageBoxes().empty());
}

} // namespace test_keys_e2e
