// The junction pictures' decoding as its arithmetic is specified, written apart from the decoder:
// libjpeg-turbo reads the file's quantised coefficients and quantisation tables
// (jpeg_read_coefficients: its Huffman decoding, not its IDCT or colour conversion), and the
// model dequantises them through the prescaled float tables, runs the single-precision AAN
// inverse DCT, descales, level-shifts and clamps, takes each pixel's chroma sample by the
// layout's index and converts with the truncated colour tables into RGB565. The decoder must
// agree with it to the pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModelImage {
    uint32_t width = 0, height = 0;               // as the frame gives them
    uint32_t roundedWidth = 0, roundedHeight = 0; // whole MCUs
    std::vector<uint16_t> pixels;                 // roundedWidth a row
};

// The model's pixels of the JPEG bytes; width 0 when libjpeg cannot read them or they are not a
// three-component picture with chroma once per MCU.
ModelImage ModelDecode(const std::vector<uint8_t>& jpeg);
// Empty when every pixel of the rounded picture lying inside limitBytes of the decoder's output
// (rowPixels apart) equals the model's; else the first that differs, its fields, and how many do.
std::string CompareWithModel(const ModelImage& model, const uint16_t* pixels, uint32_t rowPixels,
                             uint64_t limitBytes);
