// RGB565 frames as PNG pictures (8-bit RGB, the 565 channels widened by repeating their high
// bits) and back; the reader takes the pictures this writer makes. Reference frames of the
// tests are kept as such pictures, so they can be reviewed as images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A note (Latin-1) goes into a tEXt chunk under "Copyright": the licence of the map a frame shows.
bool WriteFramePng(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                   const std::string& note = "");
// The picture's "Copyright" note; empty when it has none or the file is not a PNG.
std::string ReadFramePngNote(const std::string& path);
// False (and nothing read) unless the file is an 8-bit RGB PNG without interlace.
bool ReadFramePng(const std::string& path, std::vector<uint16_t>* pixels, int32_t* width,
                  int32_t* height);
// Where two frames differ: the expected frame dimmed, differing pixels in magenta; the number
// of differing pixels.
int64_t WriteFrameDiffPng(const std::string& path, const std::vector<uint16_t>& expected,
                          const std::vector<uint16_t>& actual, int32_t width, int32_t height);
