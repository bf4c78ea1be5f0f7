// The junction pictures' JPEG decoder: baseline JFIF files (8-bit YCbCr, Huffman coding, luma
// sampled 1x1, 2x1, 1x2 or 2x2 with chroma once per MCU, optional restart intervals) turned into
// RGB565 pixels. Everything else (progressive, arithmetic, 12-bit, 16-bit tables, grey or other
// colour spaces, thumbnails) is refused with a reason in the record's error text.
//
// The caller owns the record (about 200 KB: keep it static or on the heap), the JPEG bytes and the
// pixel buffer. One record decodes one picture at a time on one thread; nothing is shared between
// records, and every table is rebuilt for each picture (a table the file does not define is
// missing, never the previous picture's).
//
// Use: DecodeJpegHeader, then DecodeJpegPixels. Rows of the output are JpegRowPixels(dec) pixels
// apart (the width rounded up to whole MCUs); bytes from JPEG_PIXEL_LIMIT_BYTES on (800 x 480
// pixels) are never written, whatever the buffer holds.
#pragma once

#include <atomic>
#include <cstdint>

// Results of DecodeJpegHeader and DecodeJpegPixels.
enum JpegResult : int32_t {
    JPEG_REFUSED = 0, // the header was refused: the reason is in errorText
    JPEG_DECODED = 1, // header accepted, or every MCU decoded
    JPEG_STOPPED = 2, // the stop word was raised: the pixels are partly written
};

constexpr uint32_t JPEG_PIXEL_LIMIT_BYTES = 768000;
constexpr int32_t JPEG_ERROR_TEXT_BYTES = 90;
constexpr int32_t JPEG_TABLES = 4;               // table ids 0..3
constexpr int32_t JPEG_RANGE_LIMIT_BYTES = 1408; // addressed from its 257th byte
constexpr int32_t JPEG_RANGE_LIMIT_ORIGIN = 256;

struct JpegHuffmanTable {
    uint8_t defined;           // 1 once this file's DHT set it
    uint8_t shortestLength;    // the first length with codes (17: none)
    uint8_t counts[17];        // [k]: codes of length k (1..16)
    uint16_t smallest[17];     // [k]: smallest code of length k; 0xFFFF when none
    uint16_t largest[17];      // [k]: largest code of length k; 0 when none
    uint8_t symbols[17 * 256]; // [k * 256 + i]: the i-th symbol of length k
};

struct JpegComponent {
    uint8_t h, v;       // sampling factors
    uint8_t quantTable; // ids 0..3
    uint8_t dcTable, acTable;
    int16_t predictor; // DC of the previous data unit
};

struct JpegDecoder {
    // The picture: its bytes, their real length, the read position.
    const uint8_t* data;
    uint32_t length;
    uint32_t pos;
    char errorText[JPEG_ERROR_TEXT_BYTES]; // the reason of the last refusal, zero-terminated
    uint8_t accepted;                      // 1 from an accepted header until its pixels are decoded

    float quant[JPEG_TABLES][64]; // natural order, prescaled by the IDCT's factors
    uint8_t quantDefined[JPEG_TABLES];
    JpegHuffmanTable dc[JPEG_TABLES];
    JpegHuffmanTable ac[JPEG_TABLES];
    JpegComponent components[4]; // by id: 1 Y, 2 Cb, 3 Cr (0 unused)

    uint32_t width, height; // as the frame gives them
    uint32_t lumaH, lumaV;  // luma sampling factors: 1 or 2
    uint32_t roundedWidth;  // a multiple of 8 lumaH
    uint32_t roundedHeight; // a multiple of 8 lumaV
    uint8_t restartOn;
    uint16_t restartInterval; // MCUs

    // Bit reader: two 16-bit words, the offset into them and the window at that offset.
    uint16_t word0, word1;
    uint32_t bitOffset; // 0..15
    uint16_t window;

    uint8_t rangeLimit[JPEG_RANGE_LIMIT_BYTES];
    int16_t crToR[256];
    int16_t cbToB[256];
    int16_t cbCrToG[65536];     // [Cr * 256 + Cb]
    uint8_t chromaIndex[4][64]; // per luma quadrant: the chroma sample of each pixel

    int16_t coefficients[64];
    uint8_t lumaBlocks[4][64];
    uint8_t cbBlock[64], crBlock[64];
    int16_t chromaTerms[3][64]; // per chroma sample: its red, green and blue terms
};

// Resets the read position and the tables this file must define, and builds the range-limit and
// colour tables. DecodeJpegHeader calls it for every picture.
void InitJpegDecoder(JpegDecoder* dec);
// Reads the headers of the length bytes at data (bytes past length read as a marker) up to the
// first scan. JPEG_DECODED with the width and height, the position at the first entropy-coded
// byte; JPEG_REFUSED with the reason in errorText. The bytes must stay until the pixels are
// decoded.
int32_t DecodeJpegHeader(JpegDecoder* dec, const uint8_t* data, uint32_t length, uint32_t* width,
                         uint32_t* height);
// Decodes the scan into pixels (capacityBytes bytes, of which at most JPEG_PIXEL_LIMIT_BYTES are
// written) once after DecodeJpegHeader accepted the picture (else JPEG_REFUSED, nothing written).
// stop (may be null) is read before every MCU row: non-zero ends the decoding with JPEG_STOPPED.
// Damaged entropy-coded data is not detected: the pixels are whatever the bits give.
int32_t DecodeJpegPixels(JpegDecoder* dec, uint16_t* pixels, uint32_t capacityBytes,
                         const std::atomic<int32_t>* stop);
// Called when the decoder's thread is through with a picture: nothing to release.
void FinishJpegDecoder(JpegDecoder* dec);
// Pixels from one output row to the next (the width rounded up to whole MCUs).
inline uint32_t JpegRowPixels(const JpegDecoder* dec) {
    return dec->roundedWidth;
}
