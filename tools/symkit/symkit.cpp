/*
 * Lays out the picture-symbol file in memory and turns drawn bitmaps into symbols for it.
 * SymbolFromBitmap fixes a symbol's pixel form, and BuildPictureSymbolFile groups symbols by kind,
 * reserves their rows, then appends each packed stream while filling its row. The header's
 * directory comes last, from the row positions found on the way.
 */
#include "tools/symkit/symkit.h"

#include <zlib.h>

#include <algorithm>

#include "tools/skinkit/skin_paint.h"

namespace {

// Overwrites four bytes in place, low byte first; the buffer must already reach at + 4.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// compressBound gives the worst-case size to allocate; compress2 then sets size to the bytes
// written, and the buffer is cut to that.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& pixels) {
    uLongf size = compressBound(uLong(pixels.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, pixels.data(), uLong(pixels.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

// Directory order of the kinds in the header.
constexpr uint32_t kFileKinds[6] = {5, 0, 1, 2, 4, 3};

} // namespace

std::vector<uint8_t> BuildPictureSymbolFile(const std::vector<KitSymbol>& symbols,
                                            const KitSymbolFileOptions& options) {
    std::vector<uint8_t> file(132, 0);
    Put32(file, 44, options.magic);
    std::vector<const KitSymbol*> byKind[6];
    for (const KitSymbol& s : symbols)
        if (s.kind < 6) byKind[s.kind].push_back(&s);
    // Rows first, so the streams' offsets are known once the rows are sized.
    size_t rowsAt[6];
    size_t next = file.size();
    for (uint32_t k = 0; k < 6; ++k) {
        // Ids compare as signed numbers, so 0x80000000 and above come first. Symbols with equal
        // ids keep their input order.
        std::stable_sort(
            byKind[k].begin(), byKind[k].end(),
            [](const KitSymbol* a, const KitSymbol* b) { return int32_t(a->id) < int32_t(b->id); });
        rowsAt[k] = next;
        next += byKind[k].size() * 16;
    }
    // From here the file's end is the next stream's offset. With two symbols the rows fill
    // 132..163 and the first stream starts at 164.
    file.resize(next, 0);
    for (uint32_t k = 0; k < 6; ++k) {
        for (size_t i = 0; i < byKind[k].size(); ++i) {
            const KitSymbol& s = *byKind[k][i];
            std::vector<uint8_t> stream = s.rawStream ? s.stream : Pack(s.pixels);
            size_t at = rowsAt[k] + i * 16;
            Put32(file, at, s.id);
            Put16(file, at + 4, uint16_t(s.width));
            Put16(file, at + 6, uint16_t(s.height));
            Put32(file, at + 8,
                  uint32_t(s.packedSizeField >= 0 ? s.packedSizeField : int64_t(stream.size())));
            Put32(file, at + 12,
                  uint32_t(s.offsetField >= 0 ? s.offsetField : int64_t(file.size())));
            file.insert(file.end(), stream.begin(), stream.end());
        }
    }
    for (int d = 0; d < 6; ++d) {
        uint32_t k = kFileKinds[d];
        // Six 12-byte entries from 60 end exactly at the header's 132 bytes. The first word of
        // each stays zero.
        size_t at = 60 + 12 * size_t(d);
        int64_t count =
            options.rowCountField[k] >= 0 ? options.rowCountField[k] : int64_t(byKind[k].size());
        int64_t rows =
            options.rowOffsetField[k] >= 0 ? options.rowOffsetField[k] : int64_t(rowsAt[k]);
        Put32(file, at + 4, uint32_t(count));
        Put32(file, at + 8, uint32_t(rows));
    }
    return file;
}

KitSymbol SymbolFromBitmap(uint32_t kind, uint32_t id, const KitBitmap& bitmap) {
    KitSymbol s;
    s.kind = kind;
    s.id = id;
    s.width = int16_t(bitmap.w);
    s.height = int16_t(bitmap.h);
    if (kind <= 3) {
        s.pixels = bitmap.px;
        return s;
    }
    const uint16_t key = Rgb565(0xFF00FF);
    for (size_t i = 0; i < bitmap.px.size(); i += 3) {
        uint8_t alpha = bitmap.px[i];
        // The first byte grows with transparency: 16 and above becomes the key, lower values keep
        // the colour.
        uint16_t c = uint16_t(bitmap.px[i + 1] | bitmap.px[i + 2] << 8);
        if (alpha >= 16)
            c = key;
        else if (c == key)
            c = uint16_t(key - 1);
        s.pixels.push_back(uint8_t(c));
        s.pixels.push_back(uint8_t(c >> 8));
    }
    return s;
}

int WriteSampleSymbolFile(const std::string& card) {
    return WriteFileBytes(card + "/peltrinopicsymbol.dll", BuildPictureSymbolFile(SampleSymbols()));
}
