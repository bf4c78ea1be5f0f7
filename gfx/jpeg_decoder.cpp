// Baseline JPEG into RGB565: header checks, Huffman data units, the float AAN inverse DCT and the
// table-driven colour conversion.
#include "gfx/jpeg_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// T.81 figure A.6: the natural position of each zig-zag index.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// s(0) = 1, s(k) = cos(k pi / 16) sqrt 2: folded into the quantisation tables.
constexpr float kIdctScale[8] = {1.0f, 1.387039845f, 1.306562965f, 1.175875602f,
                                 1.0f, 0.785694958f, 0.541196100f, 0.275899379f};

constexpr uint32_t kMaxDcSize = 11, kMaxAcSize = 10;

int32_t Refuse(JpegDecoder* dec, const char* reason) {
    std::snprintf(dec->errorText, sizeof dec->errorText, "%s", reason);
    return JPEG_REFUSED;
}

uint32_t Be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

// A marker segment's body: reads past its end set `shortRead` and give 0.
struct Segment {
    const uint8_t* body;
    uint32_t size; // bytes after the length field
    uint32_t at;
    bool shortRead;
};

uint32_t SegByte(Segment* s) {
    if (s->at >= s->size) {
        s->shortRead = true;
        return 0;
    }
    return s->body[s->at++];
}

uint32_t SegWord(Segment* s) {
    uint32_t hi = SegByte(s);
    return hi << 8 | SegByte(s);
}

// ---- Tables ----------------------------------------------------------------------------------

// 64 values in zig-zag order into table id, prescaled for the IDCT.
void LoadQuantTable(JpegDecoder* dec, uint32_t id, const uint8_t* values) {
    for (int32_t k = 0; k < 64; ++k) {
        int32_t n = kZigZag[k];
        dec->quant[id][n] = float(values[k]) * kIdctScale[n / 8] * kIdctScale[n % 8];
    }
    dec->quantDefined[id] = 1;
}

// 16 counts then the symbols; false when the code lengths overflow their bit widths.
bool LoadHuffmanTable(JpegHuffmanTable* t, const uint8_t* counts, const uint8_t* symbols) {
    uint32_t code = 0, next = 0;
    t->counts[0] = 0;
    t->shortestLength = 17;
    for (uint32_t k = 1; k <= 16; ++k) {
        uint32_t n = counts[k - 1];
        t->counts[k] = uint8_t(n);
        if (code + n > (1u << k)) return false;
        if (n == 0) {
            t->smallest[k] = 0xFFFF;
            t->largest[k] = 0;
        } else {
            t->shortestLength = std::min<uint8_t>(t->shortestLength, uint8_t(k));
            t->smallest[k] = uint16_t(code);
            t->largest[k] = uint16_t(code + n - 1);
        }
        std::memcpy(&t->symbols[k * 256], symbols + next, n);
        next += n;
        code = (code + n) << 1;
    }
    t->defined = 1;
    return true;
}

void BuildChromaIndexTables(JpegDecoder* dec) {
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            uint32_t quadrant = (y / 8) * 2 + x / 8;
            dec->chromaIndex[quadrant][(y % 8) * 8 + x % 8] =
                uint8_t((y / dec->lumaV) * 8 + x / dec->lumaH);
        }
}

// ---- Bit reader ------------------------------------------------------------------------------

// A stuffed 0xFF 0x00 gives 0xFF; at a marker, or past the real length, the reader stays put and
// keeps giving 0xFF.
uint32_t FetchByte(JpegDecoder* dec) {
    if (dec->pos >= dec->length) return 0xFF;
    uint32_t b = dec->data[dec->pos++];
    if (b == 0xFF) {
        if (dec->pos < dec->length && dec->data[dec->pos] == 0)
            ++dec->pos;
        else
            --dec->pos;
    }
    return b;
}

void UpdateWindow(JpegDecoder* dec) {
    uint32_t both = uint32_t(dec->word0) << 16 | dec->word1;
    dec->window = uint16_t((both << dec->bitOffset) >> 16);
}

void NextWord(JpegDecoder* dec) {
    dec->bitOffset -= 16;
    dec->word0 = dec->word1;
    uint32_t hi = FetchByte(dec);
    dec->word1 = uint16_t(hi << 8 | FetchByte(dec));
}

inline void SkipBits(JpegDecoder* dec, uint32_t k) {
    dec->bitOffset += k;
    if (dec->bitOffset >= 16) NextWord(dec);
    UpdateWindow(dec);
}

// T.81 EXTEND of the next s bits (s 1..16).
int32_t ReadSigned(JpegDecoder* dec, uint32_t s) {
    int32_t v = dec->window >> (16 - s);
    if ((v & (1 << (s - 1))) == 0) v = v + 1 - (1 << s);
    SkipBits(dec, s);
    return v;
}

// Over a restart marker: four fresh bytes, every 0xFF followed by a byte that is skipped.
void ResyncBitReader(JpegDecoder* dec) {
    dec->pos += std::min<uint32_t>(2, dec->length - std::min(dec->pos, dec->length));
    uint32_t bytes[4];
    for (uint32_t& b : bytes) {
        b = dec->pos < dec->length ? dec->data[dec->pos++] : 0xFF;
        if (b == 0xFF && dec->pos < dec->length) ++dec->pos;
    }
    dec->word0 = uint16_t(bytes[0] << 8 | bytes[1]);
    dec->word1 = uint16_t(bytes[2] << 8 | bytes[3]);
    dec->bitOffset = 0;
    dec->window = dec->word0;
    for (JpegComponent& c : dec->components)
        c.predictor = 0;
}

// The symbol of the code at the window, or -1 when no length matches (nothing is consumed).
int32_t DecodeSymbol(JpegDecoder* dec, const JpegHuffmanTable* t) {
    uint32_t w = dec->window;
    for (uint32_t k = t->shortestLength; k <= 16; ++k) {
        // smallest <= code <= largest, in one unsigned compare (a length without codes has
        // a count of 0).
        uint32_t code = w >> (16 - k);
        if (code - t->smallest[k] < t->counts[k]) {
            SkipBits(dec, k);
            return t->symbols[k * 256 + (code - t->smallest[k])];
        }
    }
    return -1;
}

// ---- Data units and the IDCT -----------------------------------------------------------------

void DecodeDataUnit(JpegDecoder* dec, const JpegHuffmanTable* dcTable,
                    const JpegHuffmanTable* acTable, int16_t* predictor, int16_t* block) {
    // Indexed as the record's array, so a bounds check sees every write.
    int16_t(&zz)[64] = dec->coefficients;
    std::memset(zz, 0, sizeof zz);
    int32_t s = DecodeSymbol(dec, dcTable);
    if (s > 0 && uint32_t(s) <= kMaxDcSize)
        *predictor = int16_t(*predictor + ReadSigned(dec, uint32_t(s)));
    if (s >= 0) zz[0] = *predictor;
    for (uint32_t i = 1; i <= 63;) {
        int32_t symbol = DecodeSymbol(dec, acTable);
        if (symbol < 0) {
            ++i;
            continue;
        }
        uint32_t run = uint32_t(symbol) >> 4, size = uint32_t(symbol) & 15;
        if (size > 0) {
            i += run;
            if (size <= kMaxAcSize) {
                int32_t v = ReadSigned(dec, size);
                if (i <= 63) zz[i] = int16_t(v);
            }
            ++i;
        } else if (run == 0) {
            break;
        } else if (run == 15) {
            i += 16;
        } else {
            ++i; // not a T.81 symbol: step on, so damaged data cannot hold the loop
        }
    }
    for (int32_t k = 0; k < 64; ++k)
        block[kZigZag[k]] = zz[k];
}

// The sample of an IDCT output v (8 times the level-shifted value): descaled, shifted by 128 and
// clamped through the range table's masked part.
inline uint8_t IdctSample(const uint8_t* range, int32_t v) {
    return range[128 + (((v + 4) >> 3) & 1023)];
}

// Damaged data can give sums beyond int: the clamp keeps the cast defined and lands in the range
// table's clamped part all the same.
inline int32_t IdctInt(float v) {
    return int32_t(std::min(std::max(v, -1.0e8f), 1.0e8f));
}

// Float AAN inverse DCT of natural-order coefficients into 8 x 8 samples: columns, then rows.
// Each pass runs the eight columns (rows) side by side so the compiler can keep them in vector
// lanes; a column without AC terms gives its DC term all the way down either way.
void InverseDctBlock(const JpegDecoder* dec, const int16_t* in, uint8_t* out, const float* q) {
    const uint8_t* range = dec->rangeLimit + JPEG_RANGE_LIMIT_ORIGIN;
    uint64_t words[16];
    std::memcpy(words, in, sizeof words);
    uint64_t ac = words[0] & ~uint64_t(0xFFFF);
    for (int32_t i = 1; i < 16; ++i)
        ac |= words[i];
    if (ac == 0) { // a flat block: both passes give the DC term everywhere
        std::memset(out, IdctSample(range, IdctInt(float(in[0]) * q[0])), 64);
        return;
    }
    float ws[64]; // after the columns: [row * 8 + column]
    for (int32_t c = 0; c < 8; ++c) {
        float t0 = float(in[c]) * q[c], t1 = float(in[16 + c]) * q[16 + c];
        float t2 = float(in[32 + c]) * q[32 + c], t3 = float(in[48 + c]) * q[48 + c];
        float t10 = t0 + t2, t11 = t0 - t2;
        float t13 = t1 + t3, t12 = (t1 - t3) * 1.414213562f - t13;
        t0 = t10 + t13;
        t3 = t10 - t13;
        t1 = t11 + t12;
        t2 = t11 - t12;
        float t4 = float(in[8 + c]) * q[8 + c], t5 = float(in[24 + c]) * q[24 + c];
        float t6 = float(in[40 + c]) * q[40 + c], t7 = float(in[56 + c]) * q[56 + c];
        float z13 = t6 + t5, z10 = t6 - t5, z11 = t4 + t7, z12 = t4 - t7;
        t7 = z11 + z13;
        t11 = (z11 - z13) * 1.414213562f;
        float z5 = (z10 + z12) * 1.847759065f;
        t10 = 1.082392200f * z12 - z5;
        t12 = -2.613125930f * z10 + z5;
        t6 = t12 - t7;
        t5 = t11 - t6;
        t4 = t10 + t5;
        ws[0 * 8 + c] = t0 + t7;
        ws[7 * 8 + c] = t0 - t7;
        ws[1 * 8 + c] = t1 + t6;
        ws[6 * 8 + c] = t1 - t6;
        ws[2 * 8 + c] = t2 + t5;
        ws[5 * 8 + c] = t2 - t5;
        ws[4 * 8 + c] = t3 + t4;
        ws[3 * 8 + c] = t3 - t4;
    }
    float wt[64]; // the same transposed: [column * 8 + row]
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            wt[c * 8 + r] = ws[r * 8 + c];
    int32_t v[64]; // after the rows: [column * 8 + row]
    for (int32_t r = 0; r < 8; ++r) {
        float w0 = wt[r], w1 = wt[8 + r], w2 = wt[16 + r], w3 = wt[24 + r];
        float w4 = wt[32 + r], w5 = wt[40 + r], w6 = wt[48 + r], w7 = wt[56 + r];
        float t10 = w0 + w4, t11 = w0 - w4;
        float t13 = w2 + w6, t12 = (w2 - w6) * 1.414213562f - t13;
        float t0 = t10 + t13, t3 = t10 - t13, t1 = t11 + t12, t2 = t11 - t12;
        float z13 = w5 + w3, z10 = w5 - w3, z11 = w1 + w7, z12 = w1 - w7;
        float t7 = z11 + z13;
        t11 = (z11 - z13) * 1.414213562f;
        float z5 = (z10 + z12) * 1.847759065f;
        t10 = 1.082392200f * z12 - z5;
        t12 = -2.613125930f * z10 + z5;
        float t6 = t12 - t7, t5 = t11 - t6, t4 = t10 + t5;
        v[0 * 8 + r] = IdctInt(t0 + t7);
        v[1 * 8 + r] = IdctInt(t1 + t6);
        v[2 * 8 + r] = IdctInt(t2 + t5);
        v[3 * 8 + r] = IdctInt(t3 - t4);
        v[4 * 8 + r] = IdctInt(t3 + t4);
        v[5 * 8 + r] = IdctInt(t2 - t5);
        v[6 * 8 + r] = IdctInt(t1 - t6);
        v[7 * 8 + r] = IdctInt(t0 - t7);
    }
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t x = 0; x < 8; ++x)
            out[r * 8 + x] = IdctSample(range, v[x * 8 + r]);
}

// ---- Colour conversion -----------------------------------------------------------------------

struct Output {
    uint16_t* pixels;
    uint64_t limit;  // bytes that may be written
    uint64_t stride; // bytes per row
};

// The chroma terms of the MCU's samples, once per sample rather than once per pixel.
void ChromaTerms(JpegDecoder* dec) {
    for (uint32_t c = 0; c < 64; ++c) {
        uint32_t cb = dec->cbBlock[c], cr = dec->crBlock[c];
        dec->chromaTerms[0][c] = dec->crToR[cr];
        dec->chromaTerms[1][c] = dec->cbCrToG[cr * 256 + cb];
        dec->chromaTerms[2][c] = dec->cbToB[cb];
    }
}

inline uint16_t Rgb565(const JpegDecoder* dec, int32_t y, uint32_t c) {
    const uint8_t* range = dec->rangeLimit + JPEG_RANGE_LIMIT_ORIGIN;
    uint32_t r = range[y + dec->chromaTerms[0][c]];
    uint32_t g = range[y + dec->chromaTerms[1][c]];
    uint32_t b = range[y + dec->chromaTerms[2][c]];
    return uint16_t((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3);
}

constexpr uint8_t kSameIndex[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// One luma block at pixel (x0, y0); index maps each pixel to its chroma sample.
void ConvertBlockUpsampled(const JpegDecoder* dec, const Output* out, const uint8_t* luma,
                           const uint8_t* index, uint32_t x0, uint32_t y0) {
    uint64_t last = (uint64_t(y0) + 7) * out->stride + (uint64_t(x0) + 7) * 2;
    if (last < out->limit) { // the whole block lies inside the buffer
        uint16_t* row = out->pixels + (uint64_t(y0) * out->stride) / 2 + x0;
        for (uint32_t r = 0; r < 8; ++r, row += out->stride / 2)
            for (uint32_t x = 0; x < 8; ++x)
                row[x] = Rgb565(dec, luma[r * 8 + x], index[r * 8 + x]);
        return;
    }
    for (uint32_t r = 0; r < 8; ++r) {
        uint64_t at = (uint64_t(y0) + r) * out->stride + uint64_t(x0) * 2;
        for (uint32_t x = 0; x < 8; ++x, at += 2) {
            if (at >= out->limit) break; // the rest of this row lies past the buffer
            out->pixels[at / 2] = Rgb565(dec, luma[r * 8 + x], index[r * 8 + x]);
        }
    }
}

// The 1x1 layout: each pixel's chroma at its own index.
void ConvertBlock(const JpegDecoder* dec, const Output* out, const uint8_t* luma, uint32_t x0,
                  uint32_t y0) {
    ConvertBlockUpsampled(dec, out, luma, kSameIndex, x0, y0);
}

void DecodeUnit(JpegDecoder* dec, uint32_t id, uint8_t* samples) {
    JpegComponent* c = &dec->components[id];
    int16_t block[64];
    DecodeDataUnit(dec, &dec->dc[c->dcTable], &dec->ac[c->acTable], &c->predictor, block);
    InverseDctBlock(dec, block, samples, dec->quant[c->quantTable]);
}

void DecodeChroma(JpegDecoder* dec) {
    DecodeUnit(dec, 2, dec->cbBlock);
    DecodeUnit(dec, 3, dec->crBlock);
    ChromaTerms(dec);
}

void DecodeMcu1x1(JpegDecoder* dec, const Output* out, uint32_t x0, uint32_t y0) {
    DecodeUnit(dec, 1, dec->lumaBlocks[0]);
    DecodeChroma(dec);
    ConvertBlock(dec, out, dec->lumaBlocks[0], x0, y0);
}

void DecodeMcu2x1(JpegDecoder* dec, const Output* out, uint32_t x0, uint32_t y0) {
    DecodeUnit(dec, 1, dec->lumaBlocks[0]);
    DecodeUnit(dec, 1, dec->lumaBlocks[1]);
    DecodeChroma(dec);
    ConvertBlockUpsampled(dec, out, dec->lumaBlocks[0], dec->chromaIndex[0], x0, y0);
    ConvertBlockUpsampled(dec, out, dec->lumaBlocks[1], dec->chromaIndex[1], x0 + 8, y0);
}

void DecodeMcu1x2(JpegDecoder* dec, const Output* out, uint32_t x0, uint32_t y0) {
    DecodeUnit(dec, 1, dec->lumaBlocks[0]);
    DecodeUnit(dec, 1, dec->lumaBlocks[1]);
    DecodeChroma(dec);
    ConvertBlockUpsampled(dec, out, dec->lumaBlocks[0], dec->chromaIndex[0], x0, y0);
    ConvertBlockUpsampled(dec, out, dec->lumaBlocks[1], dec->chromaIndex[2], x0, y0 + 8);
}

void DecodeMcu2x2(JpegDecoder* dec, const Output* out, uint32_t x0, uint32_t y0) {
    for (uint8_t* block : dec->lumaBlocks)
        DecodeUnit(dec, 1, block);
    DecodeChroma(dec);
    ConvertBlockUpsampled(dec, out, dec->lumaBlocks[0], dec->chromaIndex[0], x0, y0);
    ConvertBlockUpsampled(dec, out, dec->lumaBlocks[1], dec->chromaIndex[1], x0 + 8, y0);
    ConvertBlockUpsampled(dec, out, dec->lumaBlocks[2], dec->chromaIndex[2], x0, y0 + 8);
    ConvertBlockUpsampled(dec, out, dec->lumaBlocks[3], dec->chromaIndex[3], x0 + 8, y0 + 8);
}

// ---- Header segments -------------------------------------------------------------------------

int32_t ReadDqt(JpegDecoder* dec, Segment* s) {
    while (s->at < s->size) {
        uint32_t pq = SegByte(s);
        if (pq > 15) return Refuse(dec, "16 bit quantization table not supported");
        if (pq > 3) return Refuse(dec, "Quantization table id above 3");
        if (s->size - s->at < 64) return Refuse(dec, "Quantization table runs past its segment");
        LoadQuantTable(dec, pq, s->body + s->at);
        s->at += 64;
    }
    return JPEG_DECODED;
}

int32_t ReadDht(JpegDecoder* dec, Segment* s) {
    while (s->at < s->size) {
        uint32_t tc = SegByte(s), id = tc & 15;
        if (id > 3) return Refuse(dec, "Huffman table id above 3");
        if (s->size - s->at < 16) return Refuse(dec, "Huffman table runs past its segment");
        const uint8_t* counts = s->body + s->at;
        uint32_t total = 0;
        for (int32_t k = 0; k < 16; ++k)
            total += counts[k];
        s->at += 16;
        if (total > 256) return Refuse(dec, "Huffman table holds more than 256 symbols");
        if (s->size - s->at < total) return Refuse(dec, "Huffman table runs past its segment");
        JpegHuffmanTable* t = (tc & 0x10) ? &dec->ac[id] : &dec->dc[id];
        if (!LoadHuffmanTable(t, counts, s->body + s->at))
            return Refuse(dec, "Huffman code lengths overfull");
        s->at += total;
    }
    return JPEG_DECODED;
}

int32_t ReadSof0(JpegDecoder* dec, Segment* s) {
    uint32_t precision = SegByte(s);
    if (s->shortRead) return Refuse(dec, "Marker segment too short");
    if (precision != 8) return Refuse(dec, "Only 8 bit precision supported");
    dec->height = SegWord(s);
    dec->width = SegWord(s);
    uint32_t count = SegByte(s);
    if (s->shortRead) return Refuse(dec, "Marker segment too short");
    if (count != 3) return Refuse(dec, "Only truecolor JPGS supported");
    bool seen[4] = {};
    for (uint32_t n = 0; n < 3; ++n) {
        uint32_t id = SegByte(s), sampling = SegByte(s), tq = SegByte(s);
        if (s->shortRead) return Refuse(dec, "Marker segment too short");
        if (id < 1 || id > 3) return Refuse(dec, "Only YCbCr format supported");
        if (seen[id]) return Refuse(dec, "Frame lists a component twice");
        seen[id] = true;
        if (tq > 3) return Refuse(dec, "Frame names a quantization table above 3");
        dec->components[id].h = uint8_t(sampling >> 4);
        dec->components[id].v = uint8_t(sampling & 15);
        dec->components[id].quantTable = uint8_t(tq);
    }
    if (dec->width == 0 || dec->height == 0) return Refuse(dec, "Image width or height is 0");
    return JPEG_DECODED;
}

int32_t ReadSos(JpegDecoder* dec, Segment* s) {
    uint32_t count = SegByte(s);
    if (s->shortRead) return Refuse(dec, "Marker segment too short");
    if (count != 3) return Refuse(dec, "Invalid SOS marker");
    bool seen[4] = {};
    for (uint32_t n = 0; n < 3; ++n) {
        uint32_t id = SegByte(s), tables = SegByte(s);
        if (s->shortRead) return Refuse(dec, "Marker segment too short");
        if (id < 1 || id > 3) return Refuse(dec, "Only YCbCr format supported");
        if (seen[id]) return Refuse(dec, "Scan lists a component twice");
        seen[id] = true;
        if ((tables >> 4) > 3 || (tables & 15) > 3)
            return Refuse(dec, "Scan names a Huffman table above 3");
        dec->components[id].dcTable = uint8_t(tables >> 4);
        dec->components[id].acTable = uint8_t(tables & 15);
    }
    SegByte(s); // Ss, Se, Ah/Al: baseline has one choice
    SegByte(s);
    SegByte(s);
    if (s->shortRead) return Refuse(dec, "Marker segment too short");
    return JPEG_DECODED;
}

int32_t CheckSampling(JpegDecoder* dec) {
    const JpegComponent& y = dec->components[1];
    const JpegComponent& cb = dec->components[2];
    const JpegComponent& cr = dec->components[3];
    if (cb.h > y.h || cr.h > y.h)
        return Refuse(dec,
                      "Horizontal sampling factor for Y should be >= sampling factor for Cb,Cr");
    if (cb.v > y.v || cr.v > y.v)
        return Refuse(dec, "Vertical sampling factor for Y should be >= sampling factor for Cb,Cr");
    if (cb.h >= 2 || cb.v >= 2) return Refuse(dec, "Cb sampling factors should be = 1");
    if (cr.h >= 2 || cr.v >= 2) return Refuse(dec, "Cr sampling factors should be = 1");
    if (y.h < 1 || y.h > 2 || y.v < 1 || y.v > 2)
        return Refuse(dec, "Sampling factors for Y should be 1 or 2");
    if (cb.h == 0 || cb.v == 0 || cr.h == 0 || cr.v == 0)
        return Refuse(dec, "Sampling factors for Cb,Cr should not be 0");
    return JPEG_DECODED;
}

int32_t CheckTablesDefined(JpegDecoder* dec) {
    for (uint32_t id = 1; id <= 3; ++id) {
        const JpegComponent& c = dec->components[id];
        if (!dec->quantDefined[c.quantTable]) return Refuse(dec, "Quantization table not defined");
        if (!dec->dc[c.dcTable].defined || !dec->ac[c.acTable].defined)
            return Refuse(dec, "Huffman table not defined");
    }
    return JPEG_DECODED;
}

} // namespace

void InitJpegDecoder(JpegDecoder* dec) {
    dec->pos = 0;
    dec->errorText[0] = 0;
    std::memset(dec->quantDefined, 0, sizeof dec->quantDefined);
    for (int32_t i = 0; i < JPEG_TABLES; ++i) {
        dec->dc[i].defined = 0;
        dec->ac[i].defined = 0;
    }
    std::memset(dec->components, 0, sizeof dec->components);
    dec->restartOn = 0;
    dec->restartInterval = 0;
    dec->width = dec->height = 0;
    dec->lumaH = dec->lumaV = 1;
    dec->roundedWidth = dec->roundedHeight = 0;

    // 256 zeros, 0..255, 384 x 255, 384 zeros, 0..127: clamps both the colour sums and the
    // IDCT's masked outputs.
    uint8_t* r = dec->rangeLimit;
    std::memset(r, 0, 256);
    for (int32_t i = 0; i < 256; ++i)
        r[256 + i] = uint8_t(i);
    std::memset(r + 512, 255, 384);
    std::memset(r + 896, 0, 384);
    for (int32_t i = 0; i < 128; ++i)
        r[1280 + i] = uint8_t(i);

    for (int32_t i = 0; i < 256; ++i) {
        dec->crToR[i] = int16_t((i - 128) * 1.402);
        dec->cbToB[i] = int16_t((i - 128) * 1.772);
    }
    for (int32_t cr = 0; cr < 256; ++cr)
        for (int32_t cb = 0; cb < 256; ++cb)
            dec->cbCrToG[cr * 256 + cb] = int16_t(-0.34414 * (cb - 128) - 0.71414 * (cr - 128));
}

int32_t DecodeJpegHeader(JpegDecoder* dec, const uint8_t* data, uint32_t length, uint32_t* width,
                         uint32_t* height) {
    dec->data = data;
    dec->length = data ? length : 0;
    dec->accepted = 0;
    length = dec->length;
    if (length < 2 || data[0] != 0xFF || data[1] != 0xD8) return Refuse(dec, "Not a JPG file ?\n");
    if (length < 11 || data[2] != 0xFF || data[3] != 0xE0 || std::memcmp(data + 6, "JFIF", 5) != 0)
        return Refuse(dec, "Invalid JPG file.");
    InitJpegDecoder(dec);
    if (length < 20) return Refuse(dec, "JFIF header cut short");
    if (data[11] != 1) return Refuse(dec, "JFIF version not supported");
    if (data[18] != 0 || data[19] != 0)
        return Refuse(dec, " Cannot process JFIF thumbnailed files\n");

    bool sof0 = false, sos = false;
    uint32_t pos = 20;
    while (!sos && pos < length) {
        if (data[pos++] != 0xFF || pos >= length) continue;
        uint32_t code = data[pos++];
        if (code == 0xFF) continue;  // the byte after is ordinary data
        if (length - pos < 2) break; // a marker without room for its length ends the data
        uint32_t segLength = Be16(data + pos);
        if (segLength < 2) return Refuse(dec, "Marker segment length below 2");
        if (segLength > length - pos)
            return Refuse(dec, "Marker segment runs past the end of the file");
        Segment s{data + pos + 2, segLength - 2, 0, false};
        int32_t result = JPEG_DECODED;
        switch (code) {
        case 0xDD: {
            uint32_t interval = SegWord(&s);
            if (s.shortRead) return Refuse(dec, "Marker segment too short");
            dec->restartInterval = uint16_t(interval);
            dec->restartOn = interval != 0;
            break;
        }
        case 0xDB:
            result = ReadDqt(dec, &s);
            break;
        case 0xC0:
            result = ReadSof0(dec, &s);
            sof0 = true;
            break;
        case 0xC4:
            result = ReadDht(dec, &s);
            break;
        case 0xDA:
            result = ReadSos(dec, &s);
            sos = true;
            break;
        default:
            break;
        }
        if (result != JPEG_DECODED) return result;
        pos += 2 + (code == 0xDA ? s.at : s.size);
    }
    if (!sos) return Refuse(dec, "Invalid JPG file. No SOS marker found.");
    if (!sof0) return Refuse(dec, "Progressive JPEGs not supported");
    if (CheckSampling(dec) != JPEG_DECODED || CheckTablesDefined(dec) != JPEG_DECODED)
        return JPEG_REFUSED;
    dec->pos = pos;
    dec->lumaH = dec->components[1].h;
    dec->lumaV = dec->components[1].v;
    uint32_t mcuW = 8 * dec->lumaH, mcuH = 8 * dec->lumaV;
    dec->roundedWidth = (dec->width + mcuW - 1) / mcuW * mcuW;
    dec->roundedHeight = (dec->height + mcuH - 1) / mcuH * mcuH;
    *width = dec->width;
    *height = dec->height;
    dec->accepted = 1;
    return JPEG_DECODED;
}

int32_t DecodeJpegPixels(JpegDecoder* dec, uint16_t* pixels, uint32_t capacityBytes,
                         const std::atomic<int32_t>* stop) {
    if (!dec->accepted) return JPEG_REFUSED; // no header accepted for these bytes
    dec->accepted = 0;                       // the scan is read once
    // Decoding begins two bytes before the scan's data: the resync steps over them.
    dec->pos -= 2;
    ResyncBitReader(dec);
    BuildChromaIndexTables(dec);
    Output out{pixels, std::min<uint64_t>(capacityBytes & ~1u, JPEG_PIXEL_LIMIT_BYTES),
               uint64_t(dec->roundedWidth) * 2};
    void (*decodeMcu)(JpegDecoder*, const Output*, uint32_t, uint32_t) = DecodeMcu1x2;
    if (dec->lumaH == 1 && dec->lumaV == 1)
        decodeMcu = DecodeMcu1x1;
    else if (dec->lumaH == 2 && dec->lumaV == 2)
        decodeMcu = DecodeMcu2x2;
    else if (dec->lumaH == 2)
        decodeMcu = DecodeMcu2x1;
    uint32_t mcuW = 8 * dec->lumaH, mcuH = 8 * dec->lumaV;
    uint32_t columns = dec->roundedWidth / mcuW, rows = dec->roundedHeight / mcuH;
    uint64_t count = 0;
    for (uint32_t n = 0; n < rows; ++n) {
        if (stop && stop->load(std::memory_order_acquire) != 0) return JPEG_STOPPED;
        // Rows from here on would all lie past the buffer: nothing more to write.
        if (uint64_t(n) * mcuH * out.stride >= out.limit) break;
        for (uint32_t m = 0; m < columns; ++m) {
            // Pixels are stored row by row: once an MCU's first pixel lies past the buffer, no
            // pixel of it or of any later MCU is written (a damaged width need not be decoded).
            if (uint64_t(n) * mcuH * out.stride + uint64_t(m) * mcuW * 2 >= out.limit) break;
            decodeMcu(dec, &out, m * mcuW, n * mcuH);
            ++count;
            if (dec->restartOn && count % dec->restartInterval == 0) ResyncBitReader(dec);
        }
    }
    return JPEG_DECODED;
}

void FinishJpegDecoder(JpegDecoder*) {}
