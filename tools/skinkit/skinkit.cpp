#include "tools/skinkit/skinkit.h"

#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace {

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& b, uint32_t v) {
    PutU32(b, b.size(), v);
}

void PutI16(std::vector<uint8_t>& b, size_t at, int16_t v) {
    b[at] = uint8_t(uint16_t(v));
    b[at + 1] = uint8_t(uint16_t(v) >> 8);
}

} // namespace

void BeginMainResource(MainResourceImage* image) {
    image->bytes.assign(124, 0);
    std::memcpy(image->bytes.data(), "PELTRINORESOURCE", 16);
}

namespace {

std::vector<uint8_t> Pack(const MainResourceImage& image, const uint8_t* pixels, uint32_t bytes) {
    std::vector<uint8_t> packed;
    if (image.bitmapPacking == 1) {
        uLongf size = compressBound(bytes);
        packed.resize(size);
        compress2(packed.data(), &size, pixels, bytes, 9);
        packed.resize(size);
    } else {
        packed.assign(pixels, pixels + bytes);
    }
    return packed;
}

} // namespace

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

uint32_t AddBitmap(MainResourceImage* image, const KitBitmap& bitmap) {
    return AddPackedBitmap(image, bitmap.px.data(), uint32_t(bitmap.px.size()));
}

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
    auto word = [&b](int i, uint32_t v) { PutU32(b, 48 + i * 4, v); };
    word(0, c.width);
    word(1, c.height);
    word(2, uint32_t(c.pointsA.size()));
    word(4, uint32_t(b.size()));
    for (uint32_t p : c.pointsA)
        AppendU32(b, p);
    word(5, uint32_t(c.pointsB.size()));
    word(7, uint32_t(b.size()));
    for (uint32_t p : c.pointsB)
        AppendU32(b, p);
    word(8, uint32_t(c.itemsC.size()));
    word(10, uint32_t(b.size()));
    for (const auto& item : c.itemsC)
        b.insert(b.end(), item.begin(), item.end());
    word(11, uint32_t(c.listAreas.size()));
    word(15, uint32_t(b.size()));
    for (const auto& item : c.listAreas)
        b.insert(b.end(), item.begin(), item.end());
    return b;
}

std::vector<uint8_t> BuildStartupFile(const std::vector<KitStartupPicture>& pictures) {
    std::vector<uint8_t> b;
    AppendU32(b, uint32_t(pictures.size()));
    for (const KitStartupPicture& p : pictures) {
        AppendU32(b, 0);
        AppendU32(b, p.w);
        AppendU32(b, p.h);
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
