/*
 * Lays out pictures, their index and the units that refer to them as byte vectors, ready to be
 * stored as files. The three builders are independent of each other and share no state, only the
 * small helpers that write little-endian fields. An offset is taken from the size of the bytes
 * collected so far, so the order of the appends is the layout and must not change without the
 * offsets. Override values replace a number in a record and leave the bytes it describes as they
 * are.
 */
#include "tools/mapkit/picture_writer.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"

#include <algorithm>
#include <cstring>

namespace {

// The reader's constants of the scrambling, repeated: the kit must not link the reader.
constexpr uint32_t kRun = 16, kStride = 512, kLimit = 65536;

// A field at `at`, the bytes grown to hold it.
void PutGrowing32(Bytes& b, size_t at, uint32_t v) {
    // Grows and never shrinks, zero-filling any gap, so a call with `at` equal to b.size() appends
    // a field.
    if (b.size() < at + 4) b.resize(at + 4, 0);
    PutLe32(b.data() + at, v);
}
void PutGrowing16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    PutLe16(b.data() + at, v);
}
uint32_t Align4(size_t v) {
    return uint32_t((v + 3) & ~size_t(3));
}
// Low byte first and without a terminator; a caller whose reader needs one adds it.
void AppendText(Bytes& b, const std::u16string& text) {
    for (char16_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
}

} // namespace

// Flips the first 16 bytes of every 512 within the first 64 KiB, using just the low byte of
// scramble. With 520 bytes of data, bytes 0 to 15 and 512 to 519 change.
void KitScramblePicture(uint8_t* data, uint32_t length, uint32_t scramble) {
    uint8_t k = uint8_t(scramble);
    for (uint32_t at = 0; at < length && at < kLimit; at += kStride)
        for (uint32_t i = at; i < at + kRun && i < length && i < kLimit; ++i)
            data[i] ^= k;
}

Bytes BuildPictureFile(const std::vector<KitPicture>& pictures, uint32_t scramble,
                       KitPictureFileLayout* layout) {
    // The record table is sized by the largest id, not by the number of pictures, so ids left out
    // become zero records. Ids 1 and 4 give 24 x 5 = 120 bytes, and the first stored bytes start
    // at 120. Ids must start at 1, as slot 0 is the header.
    uint32_t top = 0;
    for (const KitPicture& p : pictures)
        top = std::max(top, p.id);
    Bytes file(24 * size_t(top + 1), 0);
    std::memcpy(file.data(), "PXDP", 4);
    PutGrowing32(file, 16, scramble);
    for (const KitPicture& p : pictures) {
        Bytes stored = p.method == 0 ? KitDeflate(p.data) : p.data;
        // The test looks at the low byte because the scrambling uses no other bits. Deflated data
        // stays unscrambled whatever the value.
        if (p.method != 0 && (scramble & 0xFF) != 0)
            KitScramblePicture(stored.data(), uint32_t(stored.size()), scramble);
        uint32_t at = Align4(file.size());
        file.resize(at, 0);
        file.insert(file.end(), stored.begin(), stored.end());
        if (layout != nullptr) layout->dataAt[p.id] = at;
        uint32_t storedSize =
            p.storedSizeOverride >= 0 ? uint32_t(p.storedSizeOverride) : uint32_t(stored.size());
        // For methods other than 0 this is the stored length, so a picture packed by the caller
        // needs the override to state its real unpacked size.
        int32_t unpacked =
            p.unpackedOverride >= 0 ? int32_t(p.unpackedOverride) : int32_t(p.data.size());
        size_t r = 24 * size_t(p.id);
        PutGrowing16(file, r, uint16_t(p.width));
        PutGrowing16(file, r + 2, uint16_t(p.height));
        PutGrowing32(file, r + 4, p.colour);
        PutGrowing32(file, r + 8, at);
        // The method takes the low byte and the size the upper 24 bits: method 0 with 1,000 stored
        // bytes gives 0x3E800. A size must therefore stay below 16 MiB.
        PutGrowing32(file, r + 12, uint32_t(p.method) | storedSize << 8);
        PutGrowing32(file, r + 16, uint32_t(unpacked));
        PutGrowing16(file, r + 20, uint16_t(p.display[0]));
        PutGrowing16(file, r + 22, uint16_t(p.display[1]));
    }
    return file;
}

Bytes BuildPictureUnit(int32_t cell, const std::vector<KitPictureItem>& items) {
    const uint32_t recordAt = 128, itemsAt = recordAt + 20;
    size_t entryCount = 0;
    for (const KitPictureItem& it : items)
        entryCount += it.entries.size();
    // All offsets are fixed before anything is written. Two items with three entries together put
    // the items at 148, the entries at 148 + 16 x 3 = 196 and the texts at 196 + 48 = 244.
    const uint32_t entriesAt = itemsAt + 16 * uint32_t(items.size() + 1);
    uint32_t textAt = entriesAt + 16 * uint32_t(entryCount);
    Bytes u(textAt, 0);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    CellRect(cell, &x0, &y0, &x1, &y1);
    PutGrowing32(u, 0, 7u | uint32_t(CellLevel(cell)) << 8 | uint32_t('U') << 24);
    PutGrowing32(u, 4, uint32_t(x0));
    PutGrowing32(u, 8, uint32_t(y0));
    PutGrowing32(u, 12, uint32_t(x1));
    PutGrowing32(u, 16, uint32_t(y1));
    PutGrowing32(u, 28, itemsAt);
    PutGrowing32(u, 36, textAt);
    PutGrowing16(u, 40, 1);
    PutGrowing16(u, 42, uint16_t(items.size()));
    PutGrowing16(u, 46, uint16_t(recordAt));
    PutGrowing32(u, recordAt, 900);
    PutGrowing16(u, recordAt + 4, 10); // item kind of the picture items
    PutGrowing16(u, recordAt + 6, 0xFF);
    PutGrowing32(u, recordAt + 8, uint32_t(items.size()));
    // Skips the unused entry 0, so the record points at the first real item.
    PutGrowing32(u, recordAt + 16, itemsAt + 16);
    Bytes texts;
    // Runs on across the items, so the entries of one item lie side by side and an item's first
    // index counts from the start of the whole entry table.
    uint32_t next = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        const KitPictureItem& it = items[k];
        uint32_t at = itemsAt + 16 * uint32_t(k + 1);
        PutGrowing32(u, at, it.record);
        // The count has one byte, so an item can hold at most 255 entries.
        u[at + 4] = uint8_t(it.entries.size());
        u[at + 5] = it.value;
        int32_t first = it.entries.empty() ? -1 : int32_t(next);
        // The sentinel is -2 because -1 is a value of its own here: an item without entries.
        if (it.firstOverride != -2) first = it.firstOverride;
        PutGrowing32(u, at + 8, uint32_t(first));
        for (const KitPictureEntry& e : it.entries) {
            uint32_t ea = entriesAt + 16 * next++;
            if (!e.caption.empty()) {
                // The offset counts from the start of the unit. The texts are gathered apart and
                // appended after the loop, which works because u already ends exactly at textAt
                // and no write in the loop makes it grow.
                PutGrowing32(u, ea, textAt + uint32_t(texts.size()));
                AppendText(texts, e.caption);
                texts.push_back(0);
                texts.push_back(0);
            }
            PutGrowing32(u, ea + 4, e.key);
            PutGrowing32(u, ea + 8, uint32_t(e.variant));
            PutGrowing32(u, ea + 12, e.captionId);
        }
    }
    u.insert(u.end(), texts.begin(), texts.end());
    u.resize(Align4(u.size()) + 40, 0);
    return u;
}

Bytes BuildPictureIndex(const KitPictureIndex& index, KitPictureIndexLayout* layout) {
    KitLayerSpec spec;
    spec.role = 3;
    spec.subBlocks = 1;
    // A block table at 128 leaves bytes 64 to 127 for the index header, which is filled in last.
    spec.blockTableAt = KIT_PICTURE_BLOCK_TABLE_AT;
    spec.cells = index.cells;
    KitPictureIndexLayout local;
    KitPictureIndexLayout& lay = layout != nullptr ? *layout : local;
    Bytes file = BuildLayerFile(spec, &lay.layer);
    file.resize(Align4(file.size()), 0);

    const uint32_t screensAt = uint32_t(file.size());
    // Three words per screen size: a shorter list is padded with zeros and a longer one cut.
    for (const auto& s : index.screens)
        for (size_t k = 0; k < 3; ++k)
            PutGrowing32(file, file.size(), k < s.size() ? s[k] : 0);
    const uint32_t kindsAt = uint32_t(file.size());
    for (uint32_t code : index.kindCodes) {
        size_t at = file.size();
        PutGrowing32(file, at, code);
        PutGrowing32(file, at + 4, 0);
        PutGrowing32(file, at + 8, 0);
    }
    // Records 0..n at B, then per record its image entries and variants.
    const uint32_t base = uint32_t(file.size());
    const size_t n = index.records.size();
    Bytes tail;
    // Appends a list and returns where it starts, counted from B. The tail will follow the record
    // table, hence the 20 x (n + 1). An empty list returns the present end of the tail.
    auto images = [&](const std::vector<KitPictureImage>& list) {
        uint32_t at = uint32_t(20 * (n + 1) + tail.size());
        for (const KitPictureImage& im : list) {
            PutGrowing32(tail, tail.size(), im.id);
            PutGrowing32(tail, tail.size(), im.kind);
        }
        return at;
    };
    Bytes records(20 * (n + 1), 0);
    PutGrowing32(records, 0, index.defaultDisplay);
    for (size_t r = 0; r < n; ++r) {
        const KitPictureRecord& rec = index.records[r];
        size_t at = 20 * (r + 1);
        // Variant table first, so record 1's +12 is the size of the record table.
        uint32_t variantsAt = uint32_t(20 * (n + 1) + tail.size());
        // The whole variant table is reserved before any image list is appended, or the lists
        // would land between the variants. With two records the first table starts at 20 x 3 = 60.
        tail.resize(tail.size() + 12 * rec.variants.size(), 0);
        for (size_t v = 0; v < rec.variants.size(); ++v) {
            const KitPictureVariant& var = rec.variants[v];
            // An index into tail, so the size of the record table comes off again.
            uint32_t vat = variantsAt + 12 * uint32_t(v) - uint32_t(20 * (n + 1));
            uint32_t imagesAt = images(var.images);
            // The number owns the low byte, and the low byte of display is dropped: number 2 with
            // display 0x500 gives 0x502.
            PutGrowing32(tail, vat, uint32_t(var.number) | (var.display & 0xFFFFFF00u));
            PutGrowing32(tail, vat + 4, var.captionId);
            PutGrowing32(tail, vat + 8, imagesAt);
        }
        uint32_t imagesAt = images(rec.images);
        PutGrowing32(records, at, rec.groupWord);
        // Follows the real list even when the variant count is overridden.
        records[at + 4] = rec.variants.empty() ? 0 : 1;
        records[at + 5] = uint8_t(rec.imageCountOverride >= 0 ? rec.imageCountOverride
                                                              : int32_t(rec.images.size()));
        PutGrowing16(records, at + 6,
                     uint16_t(rec.variantCountOverride >= 0 ? rec.variantCountOverride
                                                            : int32_t(rec.variants.size())));
        PutGrowing32(records, at + 8, imagesAt);
        PutGrowing32(records, at + 12, variantsAt);
        PutGrowing32(records, at + 16,
                     uint32_t(rec.counterpart >= 0 ? rec.counterpart : int32_t(r + 1)));
    }
    file.insert(file.end(), records.begin(), records.end());
    file.insert(file.end(), tail.begin(), tail.end());
    file.resize(Align4(file.size()), 0);
    // Caption records 0..n at T, then their texts.
    const uint32_t captions = uint32_t(file.size());
    const size_t c = index.captions.size();
    Bytes crec(24 * (c + 1), 0);
    Bytes texts;
    for (size_t i = 0; i < c; ++i) {
        const KitPictureCaption& cap = index.captions[i];
        size_t at = 24 * (i + 1);
        // Counts from T, and crec already has its full size. With two captions the first text is
        // at 72; if it has three characters, the next is at 78.
        uint32_t textAt = uint32_t(crec.size() + texts.size());
        AppendText(texts, cap.text);
        PutGrowing32(crec, at + 4, cap.offsetOverride >= 0 ? uint32_t(cap.offsetOverride) : textAt);
        // The length is in bytes, and it alone ends the text, since no terminator is written.
        PutGrowing16(
            crec, at + 8,
            uint16_t(cap.lengthOverride >= 0 ? cap.lengthOverride : int32_t(2 * cap.text.size())));
        PutGrowing16(crec, at + 10, uint16_t(cap.value));
    }
    file.insert(file.end(), crec.begin(), crec.end());
    file.insert(file.end(), texts.begin(), texts.end());
    file.resize(Align4(file.size()) + 16, 0);

    // The header words can be set only now that every table has its place. Without screen sizes
    // their offset is 0, whereas the kind table's offset is written even when it is empty.
    PutGrowing32(file, 64 + 8, index.screens.empty() ? 0 : screensAt);
    PutGrowing32(file, 64 + 12, uint32_t(index.screens.size()));
    PutGrowing32(file, 64 + 16, kindsAt);
    PutGrowing32(file, 64 + 20,
                 uint32_t(index.kindCountOverride >= 0 ? index.kindCountOverride
                                                       : int32_t(index.kindCodes.size())));
    PutGrowing32(file, 64 + 24, base);
    PutGrowing32(file, 64 + 32, captions);
    lay.recordBase = base;
    lay.captionBase = captions;
    return file;
}
