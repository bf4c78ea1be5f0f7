// WAV checks and the headless player on the port clock.
#include "port/win_file.h"
#include "port/win_sound.h"
#include "port/win_time.h"
#include "test_file_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace test_sound {

using portsys_test::ReadHostFile;
using portsys_test::TempDir;
using portsys_test::WriteHostFile;
using Bytes = std::vector<uint8_t>;

// Builds WAV images byte by byte, damages them, and checks what the parser accepts and how the
// player times, counts and dumps clips. Put16 and Put32 store the low byte first, into bytes that
// must already exist. The fixture selects the headless player, a dump folder and a virtual clock,
// so a clip ends when the test advances the clock; its teardown undoes these global settings. One
// player test goes back to the real clock, and the last one works without the fixture, on SDL's
// dummy driver.
void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The low half goes first. The RIFF size 1636 (0x664) is stored as 64 06 00 00.
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// Canonical 44-byte header: fmt at 12, data header at 36, samples from 44.
Bytes MakeWav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes) {
    // Allocated at full size and zeroed at the start, because the writers below index into the
    // buffer and never append.
    Bytes b(44 + dataBytes, 0);
    std::memcpy(&b[0], "RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 44 - 8 = 36, plus the samples.
    Put32(b, 4, 36 + dataBytes);
    std::memcpy(&b[8], "WAVE", 4);
    std::memcpy(&b[12], "fmt ", 4);
    // 16 is the length of a plain PCM fmt body, and the 1 written after it is the PCM format tag.
    Put32(b, 16, 16);
    Put16(b, 20, 1);
    Put16(b, 22, channels);
    Put32(b, 24, rate);
    // Multiplied before dividing: 8000 * 1 * 16 / 8 = 16000 bytes a second for the clip used most
    // below.
    Put32(b, 28, rate * channels * bits / 8);
    Put16(b, 32, channels * bits / 8);
    Put16(b, 34, bits);
    std::memcpy(&b[36], "data", 4);
    Put32(b, 40, dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i)
        b[44 + i] = static_cast<uint8_t>(i * 7);
    // The samples follow a pattern instead of being silent, so a dump with shifted or missing
    // bytes differs from the original.
    return b;
}

// 100 ms: 8 kHz, mono, 16 bits.
Bytes TenthSecond() {
    // 1600 bytes are 800 two-byte samples, and 800 / 8000 is a tenth of a second.
    return MakeWav(1, 8000, 16, 1600);
}

// With SND_MEMORY the name parameter of PlaySoundW carries the address of the image. The result
// points into b, so the vector has to outlive its use.
const char16_t* AsSound(const Bytes& b) {
    return reinterpret_cast<const char16_t*>(b.data());
}

// One edit to an otherwise valid image, and whether the parser should still accept it.
struct WavCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool valid;
};

TEST(WavTest, HeaderFieldsAreCheckedOneByOne) {
    // The offsets are those MakeWav writes for TenthSecond. Several edits miss by as little as
    // possible: a byte rate of 16001 for 16000, a data size of 1601 for 1600. The intact row shows
    // that the image is valid before any damage.
    const WavCase cases[] = {
        {"intact", [](Bytes&) {}, true},
        {"not RIFF", [](Bytes& b) { b[3] = 'X'; }, false},
        {"not WAVE", [](Bytes& b) { b[11] = 'X'; }, false},
        {"RIFF longer than the image", [](Bytes& b) { Put32(b, 4, 37 + 1600); }, false},
        {"RIFF shorter than its form", [](Bytes& b) { Put32(b, 4, 3); }, false},
        {"short fmt chunk", [](Bytes& b) { Put32(b, 16, 14); }, false},
        {"fmt chunk past the end", [](Bytes& b) { Put32(b, 16, 0xFFFFFFF0u); }, false},
        {"compressed", [](Bytes& b) { Put16(b, 20, 2); }, false},
        {"no channels", [](Bytes& b) { Put16(b, 22, 0); }, false},
        {"three channels", [](Bytes& b) { Put16(b, 22, 3); }, false},
        {"zero rate", [](Bytes& b) { Put32(b, 24, 0); }, false},
        {"byte rate off", [](Bytes& b) { Put32(b, 28, 16001); }, false},
        {"block align off", [](Bytes& b) { Put16(b, 32, 4); }, false},
        {"12 bits", [](Bytes& b) { Put16(b, 34, 12); }, false},
        {"data past the end", [](Bytes& b) { Put32(b, 40, 1601); }, false},
        {"no data chunk", [](Bytes& b) { std::memcpy(&b[36], "junk", 4); }, false},
        {"cut to 8 bytes", [](Bytes& b) { b.resize(8); }, false},
    };
    for (const WavCase& c : cases) {
        // A fresh image for each row, so that damage does not add up and hide which check refused
        // it.
        Bytes image = TenthSecond();
        c.damage(image);
        port::WavInfo info;
        EXPECT_EQ(port::ParseWav(image.data(), image.size(), &info), c.valid) << c.what;
    }
    EXPECT_FALSE(port::ParseWav(nullptr, 100, nullptr));
}

TEST(WavTest, FieldsAndDuration) {
    // 22050 frames a second at 4 bytes each, halved, gives 44100 bytes.
    Bytes image = MakeWav(2, 22050, 16, 22050 * 4 / 2); // half a second of stereo
    port::WavInfo info;
    ASSERT_TRUE(port::ParseWav(image.data(), image.size(), &info));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 22050u);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.blockAlign, 4);
    EXPECT_EQ(info.dataOffset, 44u);
    EXPECT_EQ(info.dataSize, 44100u);
    EXPECT_EQ(info.imageSize, image.size());
    EXPECT_EQ(info.durationMs, 500u);
    // A partial frame at the end is dropped; the duration rounds up to whole milliseconds.
    Bytes odd = MakeWav(1, 11025, 16, 1001);
    ASSERT_TRUE(port::ParseWav(odd.data(), odd.size(), &info));
    EXPECT_EQ(info.dataSize, 1000u);
    EXPECT_EQ(info.durationMs, 46u); // 500 samples at 11,025 Hz = 45.35 ms
}

TEST(WavTest, OtherChunksAreSkippedWithTheirPadding) {
    Bytes plain = TenthSecond();
    // An odd-sized "LIST" chunk (3 bytes + 1 pad) between the form type and "fmt ".
    Bytes image(plain.begin(), plain.begin() + 12);
    // The size field says 3 and does not count the pad byte, so the parser has to step 8 + 3 + 1 =
    // 12 bytes. That moves the samples from 44 to 56.
    const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    image.insert(image.end(), list, list + sizeof(list));
    image.insert(image.end(), plain.begin() + 12, plain.end());
    // Set after the insertion, so it covers the new chunk, and before the extra byte is added, so
    // it leaves that one out.
    Put32(image, 4, static_cast<uint32_t>(image.size() - 8));
    // Trailing bytes beyond the RIFF chunk are not part of the image.
    image.push_back(0xEE);
    port::WavInfo info;
    ASSERT_TRUE(port::ParseWav(image.data(), image.size(), &info));
    EXPECT_EQ(info.dataOffset, 56u);
    EXPECT_EQ(info.dataSize, 1600u);
    EXPECT_EQ(info.imageSize, image.size() - 1);
}

class SoundTest : public ::testing::Test {
protected:
    // A member, so the folder still exists when TearDown detaches it from the player.
    TempDir dumps;
    void SetUp() override {
        port::SoundInit("headless");
        port::SoundDumpFolder(dumps.path);
        port::ClockUseVirtual(5000);
    }
    // Clock, mounts, volume and dump folder are state of the whole process, and a setting left
    // behind would change the tests that run later.
    void TearDown() override {
        port::SoundStop();
        port::SoundDumpFolder("");
        port::ClockUseReal();
        port::UnmountAll();
        win::waveOutSetVolume(nullptr, 0xFFFFFFFFu);
    }
};

TEST_F(SoundTest, HeadlessClipPlaysForItsLengthOnThePortClock) {
    Bytes image = TenthSecond();
    ASSERT_TRUE(win::PlaySoundW(AsSound(image), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    EXPECT_TRUE(port::SoundIsPlaying());
    // The end is exact: at 99 ms the clip still plays, at 100 ms it is over.
    port::ClockAdvance(99);
    EXPECT_TRUE(port::SoundIsPlaying());
    port::ClockAdvance(1);
    EXPECT_FALSE(port::SoundIsPlaying());
}

TEST_F(SoundTest, PlayTimeSurvivesTheTickWrap) {
    // The clip starts at tick 0xFFFFFFCD and ends at tick 49, past the wrap. Comparing end and
    // current tick directly would go wrong; the unsigned difference 9 - 0xFFFFFFCD gives the right
    // 60 ms.
    port::ClockUseVirtual(0xFFFFFFFFull - 50);
    Bytes image = TenthSecond();
    ASSERT_TRUE(win::PlaySoundW(AsSound(image), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    port::ClockAdvance(60); // the tick has wrapped to 9
    EXPECT_TRUE(port::SoundIsPlaying());
    port::ClockAdvance(40);
    EXPECT_FALSE(port::SoundIsPlaying());
}

TEST_F(SoundTest, ClipsAreWrittenNumbered) {
    Bytes first = TenthSecond();
    Bytes second = MakeWav(1, 16000, 8, 3200); // 200 ms of 8-bit
    ASSERT_TRUE(win::PlaySoundW(AsSound(first), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    port::ClockAdvance(50);
    // A new clip replaces the one playing, and its own length counts from now.
    ASSERT_TRUE(win::PlaySoundW(AsSound(second), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    // This is 249 ms after the first clip began, well past its 100 ms, so only the second clip's
    // own length can keep the player busy.
    port::ClockAdvance(199);
    EXPECT_TRUE(port::SoundIsPlaying());
    port::ClockAdvance(1);
    EXPECT_FALSE(port::SoundIsPlaying());
    // A clip that was cut short still counts. The total of 2 also needs the counter to start at
    // zero in each test.
    EXPECT_EQ(port::SoundClipCount(), 2);
    std::string one = ReadHostFile(dumps / "clip-0001.wav");
    std::string two = ReadHostFile(dumps / "clip-0002.wav");
    EXPECT_EQ(one, std::string(first.begin(), first.end()));
    EXPECT_EQ(two, std::string(second.begin(), second.end()));
    EXPECT_EQ(port::SoundLastDump(), dumps / "clip-0002.wav");
}

TEST_F(SoundTest, DamagedImagesPlayNothing) {
    Bytes image = TenthSecond();
    Put16(image, 34, 12);
    EXPECT_FALSE(win::PlaySoundW(AsSound(image), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    Bytes huge = TenthSecond();
    // The call takes no buffer length, so the header's size field is what says how far the image
    // reaches. A size close to 4 GiB must be refused.
    Put32(huge, 4, 0xFFFFFFF0u);
    EXPECT_FALSE(win::PlaySoundW(AsSound(huge), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    Bytes text(64, 'x');
    EXPECT_FALSE(win::PlaySoundW(AsSound(text), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    EXPECT_FALSE(port::SoundIsPlaying());
    // A refused image takes no number and leaves no dump.
    EXPECT_EQ(port::SoundClipCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(dumps / "clip-0001.wav"));
}

TEST_F(SoundTest, StopNoStopAndLoop) {
    Bytes image = TenthSecond();
    ASSERT_TRUE(win::PlaySoundW(AsSound(image), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    // SND_NOSTOP gives way to the clip that is playing: the call fails, and the count stays at 1.
    EXPECT_FALSE(win::PlaySoundW(AsSound(image), nullptr,
                                 win::SND_MEMORY | win::SND_ASYNC | win::SND_NOSTOP));
    EXPECT_EQ(port::SoundClipCount(), 1);
    // A null name stops the current clip and counts as success, although nothing starts.
    EXPECT_TRUE(win::PlaySoundW(nullptr, nullptr, 0));
    EXPECT_FALSE(port::SoundIsPlaying());

    ASSERT_TRUE(
        win::PlaySoundW(AsSound(image), nullptr, win::SND_MEMORY | win::SND_ASYNC | win::SND_LOOP));
    // Ten times the length of the clip, so only the loop flag can explain that it still plays.
    port::ClockAdvance(1000);
    EXPECT_TRUE(port::SoundIsPlaying());
    port::SoundStop();
    EXPECT_FALSE(port::SoundIsPlaying());
}

TEST_F(SoundTest, FilesFromTheCard) {
    TempDir card;
    Bytes image = TenthSecond();
    // Stored with capitals and a forward slash but opened below as "Voice\\ding.wav", so the
    // lookup has to ignore case and translate separators even on a case-sensitive host.
    WriteHostFile(card / "Voice/DING.WAV", std::string(image.begin(), image.end()));
    ASSERT_EQ(port::MountCard(card.path), 1);
    EXPECT_TRUE(win::PlaySoundW(u"Voice\\ding.wav", nullptr, win::SND_FILENAME | win::SND_ASYNC));
    EXPECT_TRUE(port::SoundIsPlaying());
    EXPECT_FALSE(win::PlaySoundW(u"Voice\\none.wav", nullptr, win::SND_FILENAME | win::SND_ASYNC));
    EXPECT_FALSE(win::PlaySoundW(u"SystemStart", nullptr, win::SND_ASYNC)); // no system sounds
}

TEST_F(SoundTest, SynchronousPlayReturnsWhenTheClipHasEnded) {
    // A synchronous play needs time that moves by itself: this thread is inside the call and could
    // not advance a virtual clock.
    port::ClockUseReal();
    Bytes image = MakeWav(1, 8000, 8, 240); // 30 ms
    // On the port clock, which times the clip: its whole milliseconds may be up to one short
    // of the host's finer ones.
    win::DWORD start = win::GetTickCount();
    ASSERT_TRUE(win::PlaySoundW(AsSound(image), nullptr, win::SND_MEMORY));
    EXPECT_GE(win::GetTickCount() - start, 30u);
    EXPECT_FALSE(port::SoundIsPlaying());
}

TEST_F(SoundTest, VolumeIsKeptAsLeftAndRightWords) {
    win::DWORD volume = 0;
    EXPECT_EQ(win::waveOutGetVolume(nullptr, &volume), win::MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    // The low word is the left channel and the high word the right one: left 0x4000, right 0x8000.
    // Different halves would show a swap or a shared value.
    EXPECT_EQ(win::waveOutSetVolume(nullptr, 0x80004000u), win::MMSYSERR_NOERROR);
    EXPECT_EQ(win::waveOutGetVolume(nullptr, &volume), win::MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x80004000u);
    EXPECT_EQ(win::waveOutGetVolume(nullptr, nullptr), win::MMSYSERR_INVALPARAM);
    EXPECT_GE(win::waveOutGetNumDevs(), 1u);
}

TEST(SoundSdlTest, DummyDeviceFinishesTheClip) {
    // Must come before SoundInit, because SDL looks at this variable when it opens its audio
    // driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (port::SoundInit("sdl") != 1) GTEST_SKIP() << "this build or host has no SDL audio";
    EXPECT_EQ(port::SoundBackend(), "sdl");
    // 500 ms: several of the device's 128 ms buffers, so that the first callback cannot have
    // taken the whole clip before the test looks.
    Bytes image = MakeWav(1, 8000, 16, 8000);
    win::waveOutSetVolume(nullptr, 0x80008000u);
    ASSERT_TRUE(win::PlaySoundW(AsSound(image), nullptr, win::SND_MEMORY | win::SND_ASYNC));
    EXPECT_TRUE(port::SoundIsPlaying());
    // A limit in real time, so a device that never finishes fails the check below and does not
    // hang the run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (port::SoundIsPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(port::SoundIsPlaying());
    // No fixture cleans up after this test, so it restores the volume and the headless player
    // itself.
    win::waveOutSetVolume(nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(port::SoundInit("headless"), 1);
    EXPECT_EQ(port::SoundBackend(), "headless");
    // An unknown backend name is refused with 0.
    EXPECT_EQ(port::SoundInit("speaker"), 0);
}

} // namespace test_sound
