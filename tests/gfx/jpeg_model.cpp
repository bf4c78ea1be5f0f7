/*
 * Decodes a JPEG with arithmetic that can be followed step by step and compares another decoder's
 * pixels with the result. ReadCoefficients copies the quantised blocks out of libjpeg; ModelDecode
 * then walks the MCUs, sends each block through Idct and converts every pixel to RGB565.
 * CompareWithModel demands equality without tolerance, so the order of float operations and each
 * truncation are part of the result. A refused file leaves an image of width 0, which
 * CompareWithModel reports as an error.
 */
#include "tests/gfx/jpeg_model.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace jpeg_model {

// s(0) = 1, s(k) = cos(k pi / 16) sqrt 2, as single-precision constants.
constexpr float kScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                             1.0f, 0.785694958f, 0.541196100f, 0.275899379f};

// The AAN flowgraph for one line of eight dequantised terms: the even part from terms 0, 2, 4
// and 6, the odd part from 1, 3, 5 and 7, then the output butterflies.
void AanLine(const float in[8], float out[8]) {
    // Five multiplications are enough because the cosine factors of kScale are already in the
    // table the terms were multiplied by. Regrouping these sums changes their rounding, which can
    // move a value across a whole number and so change a sample after Idct truncates it.
    const float a0 = in[0] + in[4], a1 = in[0] - in[4];
    const float a3 = in[2] + in[6];
    const float a2 = (in[2] - in[6]) * 1.414213562f - a3;
    const float e0 = a0 + a3, e3 = a0 - a3, e1 = a1 + a2, e2 = a1 - a2;
    const float z13 = in[5] + in[3], z10 = in[5] - in[3];
    const float z11 = in[1] + in[7], z12 = in[1] - in[7];
    const float o7 = z11 + z13;
    const float b11 = (z11 - z13) * 1.414213562f;
    const float z5 = (z10 + z12) * 1.847759065f;
    const float b10 = 1.082392200f * z12 - z5;
    const float b12 = -2.613125930f * z10 + z5;
    const float o6 = b12 - o7, o5 = b11 - o6, o4 = b10 + o5;
    out[0] = e0 + o7;
    out[7] = e0 - o7;
    out[1] = e1 + o6;
    out[6] = e1 - o6;
    out[2] = e2 + o5;
    out[5] = e2 - o5;
    out[4] = e3 + o4;
    out[3] = e3 - o4;
}

// An IDCT output (eight times the level-shifted sample, truncated) to its sample: descaled with
// rounding, shifted by 128, the low ten bits kept, clamped as the range table clamps them.
uint8_t Sample(int32_t v) {
    // Masking makes negative values large: v = -8 gives -1, kept as 1023, and the last line
    // returns 127. Between 128 and 511 lie values too bright, between 512 and 895 those too dark.
    // An overshoot beyond that range wraps: v = 4800 gives 600 and so 0, not 255.
    const int32_t m = ((v + 4) >> 3) & 1023;
    if (m < 128) return uint8_t(128 + m);
    if (m < 512) return 255;
    if (m < 896) return 0;
    return uint8_t(m - 896);
}

// One block of natural-order coefficients through the prescaled table into 8 x 8 samples.
void Idct(const JCOEF* in, const float* table, uint8_t* out) {
    // Columns go first, then rows, with the values between them kept as floats. A lone first
    // coefficient of 4 with a table entry of 16 fills the block with 64, and Sample makes each of
    // them 128 + 8 = 136.
    float columns[64];
    for (int c = 0; c < 8; ++c) {
        float line[8], result[8];
        bool flat = true;
        for (int r = 0; r < 8; ++r) {
            line[r] = float(in[r * 8 + c]) * table[r * 8 + c];
            flat = flat && (r == 0 || in[r * 8 + c] == 0);
        }
        // With terms 1 to 7 zero, AanLine would give the first term eight times as well, so the
        // shortcut changes no result. The test looks at the coefficients, not at their products.
        if (flat) {
            for (int r = 0; r < 8; ++r)
                result[r] = line[0];
        } else {
            AanLine(line, result);
        }
        for (int r = 0; r < 8; ++r)
            columns[r * 8 + c] = result[r];
    }
    for (int r = 0; r < 8; ++r) {
        float result[8];
        AanLine(&columns[r * 8], result);
        for (int c = 0; c < 8; ++c)
            out[r * 8 + c] = Sample(int32_t(result[c]));
    }
}

uint8_t Clamp(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The manager has to stay the first member: OnError gets a pointer to it and casts that to the
// whole struct to find the jump buffer.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// goes back into ReadCoefficients, whose frame is still active then.
void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// The coefficients of the three components, whole blocks row after row, and the sampling.
struct Coefficients {
    uint32_t width = 0, height = 0;
    int h[3] = {}, v[3] = {};
    uint16_t quant[3][64] = {};
    uint32_t blocksWide[3] = {}, blocksHigh[3] = {};
    std::vector<JCOEF> blocks[3];
};

// libjpeg's reading of the file, its entropy decoding only. False when it refuses it.
bool ReadCoefficients(const std::vector<uint8_t>& jpeg, Coefficients* out) {
    jpeg_decompress_struct info;
    ErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnError;
    error.manager.output_message = Quiet;
    // Set before the first libjpeg call that can fail, so an error in any later step lands here,
    // frees the decoder and reports a refusal.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    bool ok = info.num_components == 3;
    for (int ci = 0; ok && ci < 3; ++ci) {
        const jpeg_component_info& c = info.comp_info[ci];
        ok = c.quant_table != nullptr;
        if (!ok) break;
        out->h[ci] = c.h_samp_factor;
        out->v[ci] = c.v_samp_factor;
        for (int k = 0; k < 64; ++k)
            out->quant[ci][k] = c.quant_table->quantval[k];
        // The arrays hold whole MCUs.
        const uint32_t wide =
            (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
        // Rounds up to a multiple of the sampling factor: three luma blocks with a factor of 2
        // become four.
        const uint32_t high =
            (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
        out->blocksWide[ci] = wide;
        out->blocksHigh[ci] = high;
        out->blocks[ci].assign(size_t(wide) * high * 64, 0);
        for (uint32_t row = 0; row < high; ++row) {
            // Rows are fetched one at a time and copied at once, because the pointer is good only
            // until the next access and the arrays go away with the decoder.
            JBLOCKARRAY line = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                            arrays[ci], row, 1, FALSE);
            std::memcpy(&out->blocks[ci][size_t(row) * wide * 64], line[0],
                        size_t(wide) * 64 * sizeof(JCOEF));
        }
    }
    out->width = info.image_width;
    out->height = info.image_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace jpeg_model

ModelImage ModelDecode(const std::vector<uint8_t>& jpeg) {
    using namespace jpeg_model;
    Coefficients k;
    if (!ReadCoefficients(jpeg, &k)) return {};
    const int H = k.h[0], V = k.v[0];
    // Luma may have one or two blocks each way per MCU, chroma exactly one. The block positions
    // and the chroma index below rely on this.
    if (H < 1 || H > 2 || V < 1 || V > 2 || k.h[1] != 1 || k.v[1] != 1 || k.h[2] != 1 ||
        k.v[2] != 1)
        return {};
    // The tables, prescaled: each quantisation step times s(row) times s(column).
    float table[3][64];
    // Coefficients and steps are both in natural order, so n / 8 is the row and n % 8 the column.
    for (int ci = 0; ci < 3; ++ci)
        for (int n = 0; n < 64; ++n)
            table[ci][n] = float(k.quant[ci][n]) * kScale[n / 8] * kScale[n % 8];
    int16_t crToR[256], cbToB[256];
    // Truncation goes towards zero on both sides of 128: 127 and 129 give -1 and 1 for red, and
    // 255 gives 178.
    for (int i = 0; i < 256; ++i) {
        crToR[i] = int16_t(std::trunc((i - 128) * 1.402));
        cbToB[i] = int16_t(std::trunc((i - 128) * 1.772));
    }
    ModelImage out;
    out.width = k.width;
    out.height = k.height;
    // A width of 17 with H = 2 needs (17 + 15) / 16 = 2 MCUs, so rows are 32 pixels long.
    const uint32_t mcusX = (k.width + 8 * H - 1) / (8 * H),
                   mcusY = (k.height + 8 * V - 1) / (8 * V);
    out.roundedWidth = mcusX * 8 * H;
    out.roundedHeight = mcusY * 8 * V;
    out.pixels.assign(size_t(out.roundedWidth) * out.roundedHeight, 0);
    auto block = [&](int ci, uint32_t bx, uint32_t by) {
        return &k.blocks[ci][(size_t(by) * k.blocksWide[ci] + bx) * 64];
    };
    for (uint32_t my = 0; my < mcusY; ++my)
        for (uint32_t mx = 0; mx < mcusX; ++mx) {
            uint8_t cb[64], cr[64];
            Idct(block(1, mx, my), table[1], cb);
            Idct(block(2, mx, my), table[2], cr);
            for (int by = 0; by < V; ++by)
                for (int bx = 0; bx < H; ++bx) {
                    uint8_t y[64];
                    Idct(block(0, mx * H + uint32_t(bx), my * V + uint32_t(by)), table[0], y);
                    for (int py = 0; py < 8; ++py)
                        for (int px = 0; px < 8; ++px) {
                            // Chroma is repeated, not interpolated. With H = V = 2, pixel (5, 3)
                            // of the lower right block takes column 13 / 2 = 6 and row 11 / 2 = 5,
                            // index 46.
                            const int c = ((by * 8 + py) / V) * 8 + (bx * 8 + px) / H;
                            const int l = y[py * 8 + px], b = cb[c], r = cr[c];
                            // Both terms are added before the one truncation. With b = r = 129 the
                            // sum is -1.05828 and gives -1; truncating each term alone would give
                            // 0.
                            const int g =
                                int(std::trunc(-0.34414 * (b - 128) - 0.71414 * (r - 128)));
                            const int red = Clamp(l + crToR[r]), green = Clamp(l + g),
                                      blue = Clamp(l + cbToB[b]);
                            const uint32_t X = (mx * H + uint32_t(bx)) * 8 + uint32_t(px);
                            const uint32_t Y = (my * V + uint32_t(by)) * 8 + uint32_t(py);
                            out.pixels[size_t(Y) * out.roundedWidth + X] =
                                uint16_t((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
                        }
                }
        }
    return out;
}

std::string CompareWithModel(const ModelImage& model, const uint16_t* pixels, uint32_t rowPixels,
                             uint64_t limitBytes) {
    if (model.width == 0) return "no model";
    if (rowPixels != model.roundedWidth) return "rows of another width";
    std::string first;
    uint64_t differing = 0, compared = 0;
    for (uint32_t y = 0; y < model.roundedHeight; ++y)
        for (uint32_t x = 0; x < model.roundedWidth; ++x) {
            const uint64_t at = uint64_t(y) * rowPixels + x;
            // Skips a pixel unless both its bytes lie within the limit, before pixels is read
            // there. A limit of 5 bytes leaves two pixels to compare.
            if ((at + 1) * 2 > limitBytes) continue;
            ++compared;
            const uint16_t want = model.pixels[size_t(y) * model.roundedWidth + x];
            if (pixels[at] == want) continue;
            if (differing++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "(%u, %u): 0x%04X, the model 0x%04X (red %d/%d, green %d/%d, blue "
                              "%d/%d)",
                              x, y, pixels[at], want, pixels[at] >> 11, want >> 11,
                              pixels[at] >> 5 & 63, want >> 5 & 63, pixels[at] & 31, want & 31);
                first = text;
            }
        }
    // A limit too small for one pixel must not pass as a match.
    if (compared == 0) return "nothing compared";
    if (differing == 0) return "";
    return first + ", " + std::to_string(differing) + " of " + std::to_string(compared) +
           " pixels differ";
}
