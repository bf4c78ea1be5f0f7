// The junction pictures' decoding thread with the kit's JPEG files: a picture handed over is
// decoded into the picture buffer exactly as the decoder alone decodes it, with its size; a
// refused picture leaves the done event reset and the state handled; the thread stops while
// idle and while decoding, and a second start makes no second thread; a thousand hand-overs of
// two pictures in turn each end with the picture handed over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_memory.h"
#include "gfx/jpeg_decoder.h"
#include "hmi/junction_pictures.h"
#include "hmi/picture_thread.h"
#include "hmi/resource_file.h"
#include "tests/build_paths.h"
#include "tests/gfx/jpeg_reference.h"
#include "tests/harness/file_bytes.h"

namespace test_picture_thread {

std::vector<uint8_t> Kit(const std::string& name) {
    return ReadFileBytes(NaviBinaryDir() + "/test-jpegs/" + name + ".jpg");
}

class PictureThread : public ::testing::Test {
protected:
    std::vector<uint8_t> jpeg_ = std::vector<uint8_t>(PICTURE_JPEG_DATA_SIZE, 0);
    std::vector<uint8_t> pixels_ = std::vector<uint8_t>(JPEG_PIXEL_LIMIT_BYTES, 0);
    void* savedJpeg_ = nullptr;
    uint8_t* savedPixels_ = nullptr;
    void SetUp() override {
        savedJpeg_ = g_PictureJpegData;
        savedPixels_ = g_PicturePixels;
        g_PictureJpegData = jpeg_.data();
        g_PicturePixels = pixels_.data();
        SetJunctionPictureState(PICTURE_NONE);
        ASSERT_EQ(CreatePictureEvents(), 1);
        StartPictureThread();
        ASSERT_NE(g_PictureThread, nullptr);
    }
    void TearDown() override {
        StopPictureThread();
        ClosePictureEvents();
        g_PictureJpegData = savedJpeg_;
        g_PicturePixels = savedPixels_;
        SetJunctionPictureState(PICTURE_NONE);
    }
    // The map side's hand-over: only while no request is pending.
    void HandOver(const std::vector<uint8_t>& bytes) {
        ASSERT_NE(GetJunctionPictureState(), PICTURE_REQUESTED);
        ASSERT_LE(bytes.size(), jpeg_.size());
        std::memcpy(jpeg_.data(), bytes.data(), bytes.size());
        g_PictureJpegLength = uint32_t(bytes.size());
        SetJunctionPictureState(PICTURE_REQUESTED);
        RequestPictureDecode();
    }
    // Until the thread has handled the request (10 s at most).
    bool Handled() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (GetJunctionPictureState() == PICTURE_REQUESTED) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }
};

TEST_F(PictureThread, HandedOverPictureIsDecodedAsTheDecoderAloneDoesIt) {
    const std::vector<uint8_t> bytes = Kit("decode/junction_day_2x2_q75");
    ASSERT_FALSE(bytes.empty()) << "no kit files: build the make_test_jpegs target";
    HandOver(bytes);
    ASSERT_TRUE(Handled());
    EXPECT_EQ(GetJunctionPictureState(), PICTURE_DECODED);
    EXPECT_EQ(IsPictureDecoded(), 1);
    const DecodedPicture d = GetDecodedPicture();
    EXPECT_EQ(d.width, 800u);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.rowPixels, 800u);
    static JpegDecoder alone;
    std::vector<uint8_t> expected(JPEG_PIXEL_LIMIT_BYTES, 0);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(DecodeJpegHeader(&alone, bytes.data(), uint32_t(bytes.size()), &w, &h), JPEG_DECODED);
    ASSERT_EQ(DecodeJpegPixels(&alone, reinterpret_cast<uint16_t*>(expected.data()),
                               JPEG_PIXEL_LIMIT_BYTES, nullptr),
              JPEG_DECODED);
    EXPECT_TRUE(expected == pixels_);
    // A second start while it runs makes no second thread.
    const win::HANDLE running = g_PictureThread;
    StartPictureThread();
    EXPECT_EQ(g_PictureThread, running);
}

// Refused pictures (and bytes after the real length, which stay unread) leave the done event
// reset and the state handled, so that the map side stops waiting.
TEST_F(PictureThread, RefusedPictureLeavesDoneResetAndTheStateHandled) {
    for (const char* name : {"refuse/progressive", "refuse/arithmetic", "refuse/no_sos"}) {
        const std::vector<uint8_t> bytes = Kit(name);
        ASSERT_FALSE(bytes.empty()) << name;
        HandOver(bytes);
        ASSERT_TRUE(Handled()) << name;
        EXPECT_EQ(GetJunctionPictureState(), PICTURE_DECODED) << name;
        EXPECT_EQ(IsPictureDecoded(), 0) << name;
    }
    // A good picture cut short by its length is refused too: the stale bytes behind it in the
    // buffer are not read.
    const std::vector<uint8_t> good = Kit("decode/photo_2x2_q85");
    std::vector<uint8_t> cut(good.begin(), good.begin() + 200);
    std::memcpy(jpeg_.data(), good.data(), good.size());
    HandOver(cut);
    ASSERT_TRUE(Handled());
    EXPECT_EQ(IsPictureDecoded(), 0);
}

TEST_F(PictureThread, StopsWhileIdleAndWhileDecoding) {
    StopPictureThread();
    EXPECT_EQ(g_PictureThread, nullptr);
    EXPECT_EQ(g_PictureThreadStop.load(), 2);
    EXPECT_EQ(g_PictureRequestEvent, nullptr);
    EXPECT_EQ(g_PictureDoneEvent, nullptr);
    // Again, stopped while it decodes the largest picture.
    ASSERT_EQ(CreatePictureEvents(), 1);
    StartPictureThread();
    ASSERT_NE(g_PictureThread, nullptr);
    HandOver(Kit("decode/junction_night_1x1_q50"));
    StopPictureThread();
    EXPECT_EQ(g_PictureThread, nullptr);
    EXPECT_EQ(g_PictureThreadStop.load(), 2);
    EXPECT_EQ(g_PictureRequestEvent, nullptr);
    // Stopping a stopped thread does nothing.
    StopPictureThread();
    EXPECT_EQ(ClosePictureEvents(), 1);
}

// A stop that comes while the thread decodes ends it, whatever point of the decode it meets:
// the stop's wake-up is taken back when the decode ends.
TEST_F(PictureThread, AStopAtAnyPointOfADecodeEndsTheThread) {
    const std::vector<uint8_t> big = Kit("decode/junction_night_1x1_q50");
    ASSERT_FALSE(big.empty());
    for (int i = 0; i < 48; ++i) {
        if (g_PictureThread == nullptr) {
            ASSERT_EQ(CreatePictureEvents(), 1);
            StartPictureThread();
        }
        // A request the stop cut off stays asked; the next start begins afresh.
        SetJunctionPictureState(PICTURE_NONE);
        HandOver(big);
        std::this_thread::sleep_for(std::chrono::microseconds(150 * (i % 16)));
        std::atomic<bool> stopped{false};
        std::thread stopper([&stopped] {
            StopPictureThread();
            stopped.store(true);
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stopped.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!stopped.load()) {
            // The thread waits for ever: nothing can be torn down, so the run ends here.
            std::fprintf(stderr, "the picture thread did not stop (round %d)\n", i);
            std::_Exit(1);
        }
        stopper.join();
        EXPECT_EQ(g_PictureThread, nullptr) << i;
    }
}

TEST_F(PictureThread, AThousandHandOversEachEndWithThePictureHandedOver) {
    const std::vector<uint8_t> a = Kit("decode/edges17_1x1");
    const std::vector<uint8_t> b = Kit("decode/photo_odd_2x2_restart_rows");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    for (int i = 0; i < 1000; ++i) {
        const bool first = i % 2 == 0;
        HandOver(first ? a : b);
        ASSERT_TRUE(Handled()) << i;
        ASSERT_EQ(IsPictureDecoded(), 1) << i;
        const DecodedPicture d = GetDecodedPicture();
        ASSERT_EQ(d.width, first ? 17u : 331u) << i;
        ASSERT_EQ(d.height, first ? 23u : 201u) << i;
    }
}

} // namespace test_picture_thread
