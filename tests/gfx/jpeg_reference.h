// The JPEG decoder's truth: ImageMagick's decoding of the same bytes with chroma replicated (no
// fancy upsampling) and the float IDCT, compared field by field after truncation to RGB565.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ReferenceImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows packed
};

// ImageMagick's pixels of the JPEG bytes; empty (width 0) when it cannot decode them.
ReferenceImage ReferenceDecode(const std::vector<uint8_t>& jpeg);
// Empty when every pixel of rows 0..height-1, columns 0..width-1 lying inside limitBytes of
// the decoder's output (rowPixels apart) is within one step of the reference in each of its red,
// green and blue fields; else what differs first and how many pixels do.
std::string CompareWithReference(const ReferenceImage& ref, const uint16_t* pixels,
                                 uint32_t rowPixels, uint64_t limitBytes);
