/*
 * Builds the skin's files as byte vectors in memory, with every number stored low byte first. The
 * main resource image grows in steps: a fixed header, then packed pictures, then layout blocks and
 * a table, after which the header fields are filled in. Its references are plain byte offsets into
 * the image, so bytes already appended must not move. The colour, coordinate and start-up builders
 * are independent and each returns a finished file.
 */
#include "tools/skinkit/skinkit.h"

#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace {

// Grows the vector when the four bytes do not fit, so it can both patch and append; new bytes
// before them are zero.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& b, uint32_t v) {
    PutU32(b, b.size(), v);
}

// Unlike PutU32 this does not grow the vector, so the caller sizes it first. Negative values are
// stored as two's complement: -2 becomes FE FF.
void PutI16(std::vector<uint8_t>& b, size_t at, int16_t v) {
    b[at] = uint8_t(uint16_t(v));
    b[at + 1] = uint8_t(uint16_t(v) >> 8);
}

} // namespace

// Must come before the first picture, because assign discards whatever the image held.
void BeginMainResource(MainResourceImage* image) {
    image->bytes.assign(124, 0);
    std::memcpy(image->bytes.data(), "PELTRINORESOURCE", 16);
}

namespace {

// Any packing other than 1 copies the pixels unchanged. An empty result for a non-empty picture
// means zlib failed.
std::vector<uint8_t> Pack(const MainResourceImage& image, const uint8_t* pixels, uint32_t bytes) {
    if (image.bitmapPacking != 1) return std::vector<uint8_t>(pixels, pixels + bytes);
    // One compressor, reset for each picture (a reset stream writes the very bytes a fresh one
    // does), into one buffer of the largest bound: compress2's set-up of its state and a result
    // sized to the bound, each zeroed, took a third of the packing for the skin's small pictures.
    struct Deflater {
        z_stream z{};
        bool ready = false;
        std::vector<uint8_t> out;
        ~Deflater() {
            if (ready) deflateEnd(&z);
        }
    };
    // Each thread has its own stream and buffer, so packing needs no lock.
    thread_local Deflater d;
    if (!d.ready) {
        d.ready = deflateInit(&d.z, 9) == Z_OK;
        if (!d.ready) return {};
    } else if (deflateReset(&d.z) != Z_OK) {
        return {};
    }
    // With room for the worst case, a single deflate call can finish the stream; anything but
    // Z_STREAM_END counts as failure.
    const size_t bound = compressBound(bytes);
    if (d.out.size() < bound) d.out.resize(bound);
    d.z.next_in = const_cast<Bytef*>(pixels);
    d.z.avail_in = bytes;
    d.z.next_out = d.out.data();
    d.z.avail_out = uInt(bound);
    if (deflate(&d.z, Z_FINISH) != Z_STREAM_END) return {};
    // The buffer may be longer and hold an earlier picture's bytes, so only total_out bytes are
    // taken; deflateReset sets that count back to zero.
    return std::vector<uint8_t>(d.out.begin(), d.out.begin() + ptrdiff_t(d.z.total_out));
}

// The hash of a bitmap's size and pixels, eight bytes at a time.
uint64_t PixelsHash(const KitBitmap& bitmap) {
    // Seeding with the size keeps equal pixels in different shapes apart, such as 2 x 8 and 4 x 4.
    uint64_t h = (uint64_t(uint32_t(bitmap.w)) << 32 | uint32_t(bitmap.h)) * 0x9E3779B97F4A7C15u;
    const uint8_t* p = bitmap.px.data();
    const size_t n = bitmap.px.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15u;
        // Multiplication carries changes only towards higher bits; this folds them back down.
        h ^= h >> 29;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3u;
    return h;
}

// Whether packed bytes unpack to exactly the bitmap's pixels.
bool PackedHolds(const MainResourceImage& image, const std::vector<uint8_t>& packed,
                 const KitBitmap& bitmap) {
    if (image.bitmapPacking != 1) return packed == bitmap.px;
    // The extra byte keeps the buffer non-empty for a bitmap without pixels.
    std::vector<uint8_t> plain(bitmap.px.size() + 1);
    uLongf size = uLongf(plain.size());
    return uncompress(plain.data(), &size, packed.data(), uLong(packed.size())) == Z_OK &&
           size == bitmap.px.size() && std::memcmp(plain.data(), bitmap.px.data(), size) == 0;
}

} // namespace

// The reference points at the length word, not at the data. After the 124-byte header, a picture
// of 10 packed bytes gets reference 124, its data starts at 128 and the next reference is 138,
// without padding.
uint32_t AppendPacked(MainResourceImage* image, const std::vector<uint8_t>& packed) {
    uint32_t ref = uint32_t(image->bytes.size());
    AppendU32(image->bytes, uint32_t(packed.size()));
    image->bytes.insert(image->bytes.end(), packed.begin(), packed.end());
    return ref;
}

uint32_t AddPackedBitmap(MainResourceImage* image, const uint8_t* pixels, uint32_t bytes) {
    return AppendPacked(image, Pack(*image, pixels, bytes));
}

std::vector<uint8_t> PackBitmap(const MainResourceImage& image, const KitBitmap& bitmap) {
    return Pack(image, bitmap.px.data(), uint32_t(bitmap.px.size()));
}

std::vector<uint8_t> PackBitmapOnce(KitPackedPictures* packed, const MainResourceImage& image,
                                    const KitBitmap& bitmap) {
    // The hash only picks a list; pictures whose hashes collide share it and are told apart by
    // PackedHolds.
    std::vector<std::vector<uint8_t>>& same = packed->byPixels[PixelsHash(bitmap)];
    for (const std::vector<uint8_t>& earlier : same)
        if (PackedHolds(image, earlier, bitmap)) return earlier;
    same.push_back(PackBitmap(image, bitmap));
    return same.back();
}

uint32_t AddBitmap(MainResourceImage* image, const KitBitmap& bitmap) {
    return AddPackedBitmap(image, bitmap.px.data(), uint32_t(bitmap.px.size()));
}

// Call once, last. With 138 bytes so far and two 8-byte blocks, the blocks land at 138 and 146,
// the table at 154, and the image ends at 258.
void FinishMainResource(MainResourceImage* image, const std::vector<KitSkinEntry>& entries) {
    std::vector<uint32_t> offsets;
    for (const KitSkinEntry& e : entries) {
        offsets.push_back(uint32_t(image->bytes.size()));
        image->bytes.insert(image->bytes.end(), e.block.begin(), e.block.end());
    }
    uint32_t table = uint32_t(image->bytes.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t at = image->bytes.size();
        image->bytes.resize(at + 52, 0);
        PutU32(image->bytes, at, entries[i].variant);
        PutU32(image->bytes, at + 4, entries[i].number);
        PutU32(image->bytes, at + 48, offsets[i]);
    }
    PutU32(image->bytes, 44, image->magic);
    PutU32(image->bytes, 60, 0);
    PutU32(image->bytes, 68, 124);
    PutU32(image->bytes, 84, uint32_t(entries.size()));
    PutU32(image->bytes, 88, table);
    PutU32(image->bytes, 104, image->sectionPacking);
    PutU32(image->bytes, 120, image->bitmapPacking);
}

std::vector<uint8_t> BuildColourFile(const std::vector<KitColourScheme>& schemes, uint32_t magic) {
    std::vector<uint8_t> b(96, 0);
    PutU32(b, 44, magic);
    PutU32(b, 60, uint32_t(schemes.size()));
    PutU32(b, 72, 96);
    b.resize(96 + 128, 0); // palette block, not interpreted
    // Read after the palette block is added, so it holds 224, where the first scheme starts; each
    // scheme takes 2116 bytes.
    PutU32(b, 80, uint32_t(b.size()));
    for (const KitColourScheme& s : schemes) {
        size_t at = b.size();
        b.resize(at + 2116, 0);
        PutI16(b, at + 2, s.id);
        for (int i = 0; i < 88; ++i)
            PutU32(b, at + 68 + i * 4, s.colours[i]);
    }
    return b;
}

std::vector<uint8_t> ListAreaItem(int16_t x, int16_t y, int16_t w, int16_t h, int16_t rowGap) {
    std::vector<uint8_t> item(28, 0);
    PutI16(item, 0, x);
    PutI16(item, 2, y);
    PutI16(item, 4, w);
    PutI16(item, 6, h);
    PutI16(item, 16, rowGap);
    return item;
}

std::vector<uint8_t> BuildCoordFile(const KitCoords& c) {
    std::vector<uint8_t> b(112, 0);
    // Header words start at byte 48, so word 15 ends exactly at the 112-byte header's end.
    auto word = [&b](int i, uint32_t v) { PutU32(b, 48 + i * 4, v); };
    word(0, c.width);
    word(1, c.height);
    word(2, uint32_t(c.pointsA.size()));
    // Each list's offset is taken before its items are appended. Three points in pointsA give
    // offset 112 here and 124 for pointsB; an empty list shares its offset with the next.
    word(4, uint32_t(b.size()));
    for (uint32_t p : c.pointsA)
        AppendU32(b, p);
    word(5, uint32_t(c.pointsB.size()));
    word(7, uint32_t(b.size()));
    for (uint32_t p : c.pointsB)
        AppendU32(b, p);
    word(8, uint32_t(c.itemsC.size()));
    word(10, uint32_t(b.size()));
    // Item lengths are not checked, so each must already have its fixed size or later items shift.
    for (const auto& item : c.itemsC)
        b.insert(b.end(), item.begin(), item.end());
    word(11, uint32_t(c.listAreas.size()));
    word(15, uint32_t(b.size()));
    for (const auto& item : c.listAreas)
        b.insert(b.end(), item.begin(), item.end());
    return b;
}

// Records follow one another without an offset table: 20 bytes of head, then any pixels. A 2 x 2
// picture with data takes 28 bytes, so the next starts at 32.
std::vector<uint8_t> BuildStartupFile(const std::vector<KitStartupPicture>& pictures) {
    std::vector<uint8_t> b;
    AppendU32(b, uint32_t(pictures.size()));
    for (const KitStartupPicture& p : pictures) {
        AppendU32(b, 0);
        AppendU32(b, p.w);
        AppendU32(b, p.h);
        // The size comes from px, not from w and h, so the caller keeps them in step.
        AppendU32(b, p.hasData ? uint32_t(p.px.size() * 2) : 0);
        AppendU32(b, p.hasData ? 1 : 0);
        if (!p.hasData) continue;
        for (uint16_t v : p.px) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        }
    }
    return b;
}
