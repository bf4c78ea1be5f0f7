// The JPEG decoder on the kit's test files (tools/jpegkit): every file it takes agrees to the
// pixel with the model of its arithmetic on libjpeg-turbo's coefficients (tests/gfx/jpeg_model.h)
// and matches a plain decoder (ImageMagick) within one RGB565 step, every file it refuses gets its
// own reason, damaged scans and bytes past the real length stay inside the buffers.
#include "gfx/jpeg_decoder.h"
#include "tests/build_paths.h"
#include "tests/gfx/jpeg_model.h"
#include "tests/gfx/jpeg_reference.h"
#include "tests/harness/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace test_jpeg_decoder {

std::string KitJpeg(const std::string& relative) {
    return NaviBinaryDir() + "/test-jpegs/" + relative + ".jpg";
}

std::vector<std::string> KitFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e :
         std::filesystem::directory_iterator(NaviBinaryDir() + "/test-jpegs/" + folder))
        names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A buffer larger than the decoder may write, the bytes past its limit as a guard band.
constexpr uint32_t kBufferBytes = 1200000;
constexpr uint16_t kGuard = 0xA5C3;

struct Decoded {
    std::unique_ptr<JpegDecoder> dec = std::make_unique<JpegDecoder>();
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kBufferBytes / 2, kGuard);
    uint32_t width = 0, height = 0;
    int32_t header = -1, result = -1;

    void Run(const std::vector<uint8_t>& bytes, const std::atomic<int32_t>* stop = nullptr) {
        header = DecodeJpegHeader(dec.get(), bytes.data(), uint32_t(bytes.size()), &width, &height);
        if (header == JPEG_DECODED)
            result = DecodeJpegPixels(dec.get(), pixels.data(), kBufferBytes, stop);
    }
    bool GuardIntact() const {
        for (size_t i = JPEG_PIXEL_LIMIT_BYTES / 2; i < pixels.size(); ++i)
            if (pixels[i] != kGuard) return false;
        return true;
    }
};

TEST(JpegDecoder, EveryKitFileMatchesTheReferenceWithinOneStep) {
    std::vector<std::string> names = KitFiles("decode");
    ASSERT_FALSE(names.empty()) << "no kit files: build the make_test_jpegs target";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = ReadFileBytes(KitJpeg("decode/" + name));
        ReferenceImage ref = ReferenceDecode(bytes);
        ASSERT_GT(ref.width, 0u) << "ImageMagick (convert) could not decode it";
        Decoded d;
        d.Run(bytes);
        ASSERT_EQ(d.header, JPEG_DECODED) << d.dec->errorText;
        ASSERT_EQ(d.result, JPEG_DECODED);
        EXPECT_EQ(d.width, ref.width);
        EXPECT_EQ(d.height, ref.height);
        EXPECT_EQ(CompareWithReference(ref, d.pixels.data(), JpegRowPixels(d.dec.get()),
                                       JPEG_PIXEL_LIMIT_BYTES),
                  "");
        EXPECT_TRUE(d.GuardIntact());
    }
}

// One step of RGB565 lets a wrong colour factor, a lost rounding or a shortened constant through;
// the model of the decoder's own arithmetic does not.
TEST(JpegDecoder, EveryKitFileAgreesWithTheModelToThePixel) {
    std::vector<std::string> names = KitFiles("decode");
    ASSERT_FALSE(names.empty()) << "no kit files: build the make_test_jpegs target";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = ReadFileBytes(KitJpeg("decode/" + name));
        const ModelImage model = ModelDecode(bytes);
        ASSERT_GT(model.width, 0u) << "libjpeg-turbo could not read its coefficients";
        Decoded d;
        d.Run(bytes);
        ASSERT_EQ(d.result, JPEG_DECODED) << d.dec->errorText;
        EXPECT_EQ(CompareWithModel(model, d.pixels.data(), JpegRowPixels(d.dec.get()),
                                   JPEG_PIXEL_LIMIT_BYTES),
                  "");
    }
}

TEST(JpegDecoder, RowsAreTheWidthRoundedToWholeMcus) {
    struct Case {
        const char* file;
        uint32_t width, height, rowPixels;
    } cases[] = {
        {"edges801_2x2", 801, 75, 816}, // rows 1,632 bytes apart
        {"edges801_2x1_q60", 801, 75, 816},
        {"edges17_1x1", 17, 23, 24},
        {"edges17_1x2_restart_1block", 17, 23, 24},
        {"edges17_2x1", 17, 23, 32},
        {"junction_day_2x2_q88", 800, 480, 800},
        {"edges_large_2x2", 1000, 500, 1008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Decoded d;
        d.Run(ReadFileBytes(KitJpeg(std::string("decode/") + c.file)));
        ASSERT_EQ(d.header, JPEG_DECODED) << d.dec->errorText;
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(JpegRowPixels(d.dec.get()), c.rowPixels);
    }
}

TEST(JpegDecoder, LargePicturesStopAtThePixelLimit) {
    // 1008 x 496 pixels would take 999,936 bytes: the rows from byte 768,000 on are dropped
    // while a caller's larger buffer stays untouched beyond it.
    Decoded d;
    d.Run(ReadFileBytes(KitJpeg("decode/edges_large_2x2")));
    ASSERT_EQ(d.result, JPEG_DECODED);
    EXPECT_TRUE(d.GuardIntact());
    EXPECT_NE(d.pixels[JPEG_PIXEL_LIMIT_BYTES / 2 - 1], kGuard);
}

TEST(JpegDecoder, RefusedFilesGiveTheirReason) {
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"not_jpeg", "Not a JPG file ?\n"},
        {"not_jfif", "Invalid JPG file."},
        {"cut_in_jfif", "JFIF header cut short"},
        {"jfif_version2", "JFIF version not supported"},
        {"thumbnail", " Cannot process JFIF thumbnailed files\n"},
        {"quality1_16bit", "16 bit quantization table not supported"},
        {"precision12", "Only 8 bit precision supported"},
        {"grayscale", "Only truecolor JPGS supported"},
        {"component_id_4", "Only YCbCr format supported"},
        {"sos_two_components", "Invalid SOS marker"},
        {"sos_component_id_5", "Only YCbCr format supported"},
        {"no_sos", "Invalid JPG file. No SOS marker found."},
        {"cut_in_headers", "Marker segment runs past the end of the file"},
        // Any frame but the baseline one is skipped, so its scan has no frame.
        {"progressive", "Progressive JPEGs not supported"},
        {"arithmetic", "Progressive JPEGs not supported"},
        {"sof1_12bit", "Progressive JPEGs not supported"},
        {"cb_wider_than_y", "Horizontal sampling factor for Y should be >= sampling factor for "
                            "Cb,Cr"},
        {"cb_1x2_under_2x1", "Vertical sampling factor for Y should be >= sampling factor for "
                             "Cb,Cr"},
        {"cr_2x1", "Cr sampling factors should be = 1"},
        // What the file could otherwise make the decoder do: divide by 0, index past the four
        // tables, read past the segment or the file, use tables it never defined.
        {"y_3x1", "Sampling factors for Y should be 1 or 2"},
        {"y_0x1", "Horizontal sampling factor for Y should be >= sampling factor for Cb,Cr"},
        {"cb_0x1", "Sampling factors for Cb,Cr should not be 0"},
        {"component_twice", "Frame lists a component twice"},
        {"sos_component_twice", "Scan lists a component twice"},
        {"zero_width", "Image width or height is 0"},
        {"dqt_id_4", "Quantization table id above 3"},
        {"dht_id_4", "Huffman table id above 3"},
        {"sof_quant_id_4", "Frame names a quantization table above 3"},
        {"sos_table_id_4", "Scan names a Huffman table above 3"},
        {"dht_257_symbols", "Huffman table holds more than 256 symbols"},
        {"dht_overfull", "Huffman code lengths overfull"},
        {"dht_symbols_past_segment", "Huffman table runs past its segment"},
        {"dqt_past_segment", "Quantization table runs past its segment"},
        {"segment_past_end", "Marker segment runs past the end of the file"},
        {"segment_length_1", "Marker segment length below 2"},
        {"sof_short", "Marker segment too short"},
        {"sof_quant_undefined", "Quantization table not defined"},
        {"sos_table_undefined", "Huffman table not defined"},
        {"no_dht", "Huffman table not defined"},
    };
    // One record throughout, first given a good picture: no table of it may serve a later one.
    Decoded d;
    d.Run(ReadFileBytes(KitJpeg("decode/edges801_2x2")));
    ASSERT_EQ(d.result, JPEG_DECODED);
    Decoded untouched;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = ReadFileBytes(KitJpeg(std::string("refuse/") + c.file));
        ASSERT_FALSE(bytes.empty());
        uint32_t w = 0, h = 0;
        EXPECT_EQ(DecodeJpegHeader(d.dec.get(), bytes.data(), uint32_t(bytes.size()), &w, &h),
                  JPEG_REFUSED);
        EXPECT_STREQ(d.dec->errorText, c.reason);
        // The pixels stay as they were, even for a caller that decodes all the same.
        EXPECT_EQ(DecodeJpegPixels(d.dec.get(), untouched.pixels.data(), kBufferBytes, nullptr),
                  JPEG_REFUSED);
    }
    EXPECT_EQ(untouched.pixels, Decoded().pixels);
    EXPECT_EQ(KitFiles("refuse").size(), std::size(cases)) << "a refused kit file without a case";
}

TEST(JpegDecoder, DamagedScansDecodeInsideTheBuffers) {
    // Exact-size copies: under the address checker any read past the real length shows.
    for (const std::string& name : KitFiles("damaged")) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = ReadFileBytes(KitJpeg("damaged/" + name));
        Decoded d;
        d.Run(bytes);
        EXPECT_EQ(d.header, JPEG_DECODED) << d.dec->errorText;
        EXPECT_EQ(d.result, JPEG_DECODED);
        EXPECT_TRUE(d.GuardIntact());
    }
}

TEST(JpegDecoder, BytesPastTheLengthReadAsAMarker) {
    // A cut picture in a buffer that still holds the rest of an earlier, whole one: decoded with
    // its real length it gives what it gives alone, never the stale picture's pixels.
    std::vector<uint8_t> whole = ReadFileBytes(KitJpeg("decode/junction_day_2x2_q88"));
    std::vector<uint8_t> cut = ReadFileBytes(KitJpeg("damaged/cut_in_scan"));
    ASSERT_LT(cut.size(), whole.size());
    Decoded alone, stale, full;
    alone.Run(cut);
    full.Run(whole);
    ASSERT_EQ(alone.result, JPEG_DECODED);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(DecodeJpegHeader(stale.dec.get(), whole.data(), uint32_t(cut.size()), &w, &h),
              JPEG_DECODED);
    ASSERT_EQ(DecodeJpegPixels(stale.dec.get(), stale.pixels.data(), kBufferBytes, nullptr),
              JPEG_DECODED);
    EXPECT_EQ(stale.pixels, alone.pixels);
    // The last rows come from the bytes past the cut in the whole picture only.
    EXPECT_NE(stale.pixels, full.pixels);
}

TEST(JpegDecoder, TheStopWordEndsTheDecodingBeforeTheNextMcuRow) {
    std::vector<uint8_t> bytes = ReadFileBytes(KitJpeg("decode/junction_night_2x2_q75"));
    std::atomic<int32_t> stop{1};
    Decoded stopped;
    stopped.Run(bytes, &stop);
    EXPECT_EQ(stopped.result, JPEG_STOPPED);
    EXPECT_EQ(stopped.pixels, Decoded().pixels) << "a pixel was written after the stop";
    stop = 0;
    Decoded running;
    running.Run(bytes, &stop);
    EXPECT_EQ(running.result, JPEG_DECODED);
}

} // namespace test_jpeg_decoder
