/*
 * Lays out POIs as pages of search, detail and extension blocks, and delivers them in two forms:
 * an index file image in memory and a patch table on disk. Both use KitSearchBlock and
 * DetailBlocks, so a page's blocks have the same layout in either before packing. For the index,
 * POIs are first grouped and cut into pages; the page numbers fixed there then go into the search
 * entries, the returned order and the character postings. The page table is reserved before the
 * blocks are appended and filled in as their offsets become known.
 */
#include "tools/searchkit/poi_index_writer.h"

#include "tools/mapkit/kit_bytes.h"

#include "platform/le_bytes.h"
#include "platform/utf16text.h"
#include "tools/tablekit/kit_table.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

// Writes the low byte first whatever the host's byte order, then a two-byte zero. Lengths taken
// from the buffer afterwards include that zero.
void AppendWide(Bytes& b, const std::u16string& s) {
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
}
void AppendNarrow(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// The limit counts UTF-16 units without the terminator: 31 units take at most 64 bytes and 100
// units 202, so the name and second lengths fit their single bytes in a detail record.
std::u16string Cut(const std::u16string& s, size_t n) {
    return s.substr(0, std::min(s.size(), n));
}

// Integer division tests whole ranges: 852000 to 853999 and 810000 to 829999. Names in these
// districts are indexed by their simplified characters.
bool Traditional(uint32_t code) {
    return code / 1000 == 852 || code / 1000 == 853 || code / 10000 == 81 || code / 10000 == 82;
}

// The POIs of a page all belong to one group; the dummy page 0 has group -1.
struct Page {
    int32_t group;
    std::vector<size_t> pois; // spec indexes
};

} // namespace

// Builds the texts first and the 40-byte record last, since the record holds their lengths and
// offsets. Offsets of second and third count from the start of this POI's texts; textsOffset says
// where those texts will stand, and extensionAt how many extension bytes come before this POI's.
// Without map data a two-character name takes 6 bytes, so second starts at 6.
KitDetailTexts KitDetailRecord(const KitIndexPoi& poi, uint32_t textsOffset, bool mapData,
                               uint32_t extensionAt) {
    KitDetailTexts out;
    Bytes& t = out.texts;
    AppendWide(t, Cut(poi.name, 31));
    const uint32_t nameLength = uint32_t(t.size());
    uint32_t narrowLength = 0;
    if (mapData) {
        AppendNarrow(t, poi.letterKey.substr(0, 127));
        narrowLength = uint32_t(t.size()) - nameLength;
    }
    // Offset 0 marks an absent text: the name's terminator alone takes two bytes, so no real
    // offset here is 0.
    uint32_t secondOffset = 0, secondLength = 0, thirdOffset = 0, thirdLength = 0;
    if (!poi.second.empty()) {
        secondOffset = uint32_t(t.size());
        AppendWide(t, Cut(poi.second, 100));
        secondLength = uint32_t(t.size()) - secondOffset;
    }
    if (!poi.third.empty()) {
        thirdOffset = uint32_t(t.size());
        AppendWide(t, Cut(poi.third, 100));
        thirdLength = uint32_t(t.size()) - thirdOffset;
    }
    // The low bits of the flags carry the third text's length, at most 202, so the bits set from
    // 16 up do not touch it.
    uint32_t flags = thirdLength;
    uint32_t before = 0;
    if (poi.tail) {
        Bytes v(4, 0);
        KitPut32(v, 0, poi.tailValue);
        t.insert(t.end(), v.begin(), v.end());
        before = 4;
        flags |= 4u << 20;
    }
    const bool extension = !poi.extension1.empty() || !poi.extension2.empty();
    if (extension) {
        flags |= 1u << 16;
        // The head stands where the reader computes it: behind name, [narrow name,] second,
        // third and the tail.
        const size_t head = t.size();
        // All 20 bytes are reserved before either text is added, because with map data the texts
        // go right behind the head.
        t.resize(head + 20, 0);
        Bytes ext;
        // Appends one text and notes its offset and length in the head; an empty one leaves both
        // zero and its bit clear. With map data the text joins t and its offset counts from the
        // start of t; otherwise it goes to ext and extensionAt is added. The head is reached by
        // index, not by pointer, because t may move as it grows.
        auto add = [&](const std::u16string& s, size_t at, uint32_t bit) {
            if (s.empty()) return;
            const size_t from = mapData ? t.size() : ext.size();
            AppendWide(mapData ? t : ext, s);
            const size_t length = (mapData ? t.size() : ext.size()) - from;
            KitPut16(t, head + at, uint16_t(mapData ? from : extensionAt + from));
            KitPut16(t, head + at + 2, uint16_t(length));
            flags |= 1u << bit;
        };
        add(poi.extension1, 0, 25);
        add(poi.extension2, 4, 24);
        out.extension = ext;
    }
    Bytes& r = out.record;
    r.assign(40, 0);
    KitPut32(r, 0, poi.kind);
    KitPut32(r, 4, uint32_t(poi.point.x));
    KitPut32(r, 8, uint32_t(poi.point.y));
    KitPut32(r, 12, poi.district);
    KitPut32(r, 16, textsOffset);
    // Taken after the tail, the head and any extension texts are in, so the size covers them too.
    KitPut32(r, 20, uint32_t(t.size()));
    KitPut16(r, 24, 0);
    KitPut16(r, 28, uint16_t(secondOffset));
    KitPut16(r, 30, uint16_t(thirdOffset));
    r[32] = uint8_t(nameLength);
    r[33] = uint8_t(secondLength);
    KitPut16(r, 34, uint16_t(narrowLength));
    KitPut32(r, 36, flags);
    (void)before;
    return out;
}

// Entries follow one another without padding or an offset table, so the two lengths, terminators
// included, are needed to step to the next entry. The last head field joins index and page: index
// 70 on page 3 gives 70 & 63 = 6 in the low byte, 3 << 8 and 70 << 24, together 0x46000306.
Bytes KitSearchBlock(const std::vector<KitIndexPoi>& pois, int32_t page) {
    Bytes b;
    for (size_t i = 0; i < pois.size(); ++i) {
        const KitIndexPoi& p = pois[i];
        Bytes narrow, wide;
        AppendNarrow(narrow, p.letterKey.substr(0, 127));
        AppendWide(wide, Cut(p.name, 31));
        const size_t at = b.size();
        b.resize(at + 16, 0);
        KitPut32(b, at, uint32_t(p.point.x));
        KitPut32(b, at + 4, uint32_t(p.point.y));
        KitPut16(b, at + 8, uint16_t(narrow.size()));
        KitPut16(b, at + 10, uint16_t(wide.size()));
        // The small number: the record's index, as the hit carries it.
        KitPut32(b, at + 12, uint32_t(i & 63) | uint32_t(page & 0xFFFF) << 8 | uint32_t(i) << 24);
        b.insert(b.end(), narrow.begin(), narrow.end());
        b.insert(b.end(), wide.begin(), wide.end());
    }
    return b;
}

namespace {

// The detail and extension blocks of a page's POIs.
void DetailBlocks(const std::vector<KitIndexPoi>& pois, Bytes* detail, Bytes* extension) {
    // The records come first, 40 bytes each, then the texts in the same order. The sizes of both
    // blocks before each append are the offsets handed to KitDetailRecord; with 3 POIs the first
    // texts start at 120.
    detail->assign(40 * pois.size(), 0);
    extension->clear();
    for (size_t i = 0; i < pois.size(); ++i) {
        const KitDetailTexts d =
            KitDetailRecord(pois[i], uint32_t(detail->size()), false, uint32_t(extension->size()));
        std::copy(d.record.begin(), d.record.end(), detail->begin() + long(40 * i));
        detail->insert(detail->end(), d.texts.begin(), d.texts.end());
        extension->insert(extension->end(), d.extension.begin(), d.extension.end());
    }
}

} // namespace

// The steps depend on each other's order: groups, pages, tables, blocks, then the character
// section at the end, whose offset is written back into the header. Without POIs there are no
// groups and only the dummy page.
KitPoiIndex BuildKitPoiIndex(const KitPoiIndexSpec& spec) {
    KitPoiIndex out;
    // Groups by (district, kind) in order; the POIs of a group in their given order.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> groups;
    for (size_t i = 0; i < spec.pois.size(); ++i)
        groups[{spec.pois[i].district, spec.pois[i].kind}].push_back(i);
    // An index within a page is stored in one byte, hence the ceiling of 255. Zero or less becomes
    // 1; with 0 the paging loop below would not advance.
    const int32_t perPage = std::max(1, std::min(spec.pageRecords, 255));
    std::vector<Page> pages(1, Page{-1, {}}); // page 0: the dummy
    Bytes groupTable;
    int32_t g = 0;
    for (const auto& [key, list] : groups) {
        const size_t first = pages.size();
        // Each group starts on a fresh page, so groups never share one. 600 POIs at 255 a page
        // make pages of 255, 255 and 90.
        for (size_t at = 0; at < list.size(); at += size_t(perPage)) {
            Page p{g, {}};
            for (size_t k = at; k < list.size() && k < at + size_t(perPage); ++k)
                p.pois.push_back(list[k]);
            pages.push_back(std::move(p));
        }
        Bytes e(20, 0);
        KitPut32(e, 0, key.first);
        KitPut32(e, 4, key.second);
        // A group's pages are consecutive, so the first page and the count are enough to find
        // them.
        KitPut32(e, 12, uint32_t(first));
        KitPut16(e, 16, uint16_t(pages.size() - first));
        groupTable.insert(groupTable.end(), e.begin(), e.end());
        ++g;
    }
    out.groups = g;
    out.pages = int32_t(pages.size());

    Bytes& f = out.file;
    f.assign(112, 0);
    std::memcpy(f.data(), "KITPOIX1", 8);
    out.groupTable = uint32_t(f.size());
    f.insert(f.end(), groupTable.begin(), groupTable.end());
    out.pageTable = uint32_t(f.size());
    // Zeroed for all pages, including the dummy, whose entry stays zero because the loop below
    // starts at page 1.
    f.resize(f.size() + 32 * pages.size(), 0);
    int32_t largest[3] = {0, 0, 0};
    // Characters -> position -> postings {page, index}.
    std::map<char16_t, std::map<uint32_t, std::vector<std::pair<uint16_t, uint8_t>>>> chars;
    for (size_t p = 1; p < pages.size(); ++p) {
        std::vector<KitIndexPoi> pois;
        for (size_t k = 0; k < pages[p].pois.size(); ++k) {
            const KitIndexPoi& poi = spec.pois[pages[p].pois[k]];
            pois.push_back(poi);
            out.order.push_back({pages[p].pois[k], pages[p].group, int32_t(p), int32_t(k)});
            std::u16string name = Cut(poi.name, 31);
            // Only this copy is converted; the names in the page's blocks keep the characters the
            // spec gives.
            if (Traditional(poi.district)) WideToSimplified(name.data());
            for (size_t c = 0; c < name.size(); ++c)
                chars[name[c]][uint32_t(c)].push_back({uint16_t(p), uint8_t(k)});
        }
        Bytes detail, extension;
        DetailBlocks(pois, &detail, &extension);
        const Bytes blocks[3] = {KitSearchBlock(pois, int32_t(p)), detail, extension};
        const size_t e = out.pageTable + 32 * p;
        KitPut16(f, e, uint16_t(pois.size()));
        for (int b = 0; b < 3; ++b) {
            // An empty block leaves zeros in the page entry, as when no POI of the page has an
            // extension text.
            if (blocks[b].empty()) continue;
            const Bytes packed =
                spec.plainBlocks ? blocks[b] : KitPackBlock(blocks[b], spec.method);
            const uint32_t at = uint32_t(f.size());
            f.insert(f.end(), packed.begin(), packed.end());
            // Counts packed and plain bytes together, enough room to hold a block in both forms at
            // once.
            largest[b] = std::max(largest[b], int32_t(packed.size() + blocks[b].size()));
            // Search and detail blocks have 16-bit sizes in the page entry, the extension block
            // 32-bit ones, so the two cases are laid out differently.
            if (b < 2) {
                KitPut32(f, e + 4 + 8 * size_t(b), at);
                KitPut16(f, e + 8 + 8 * size_t(b), uint16_t(packed.size()));
                KitPut16(f, e + 10 + 8 * size_t(b), uint16_t(blocks[b].size()));
            } else {
                KitPut32(f, e + 20, at);
                KitPut32(f, e + 24, uint32_t(packed.size()));
                KitPut32(f, e + 28, uint32_t(blocks[b].size()));
            }
        }
    }
    KitPut32(f, 68, out.groupTable);
    KitPut32(f, 72, uint32_t(out.groups));
    KitPut32(f, 76, out.pageTable);
    KitPut32(f, 80, uint32_t(out.pages));
    for (int b = 0; b < 3; ++b)
        KitPut32(f, 84 + 4 * size_t(b), uint32_t(largest[b]));

    // Counted before the early returns, so charGroups and charPostings are set even when no
    // character section is written.
    int32_t groupTotal = 0, postingTotal = 0;
    for (const auto& [c, byPosition] : chars) {
        groupTotal += int32_t(byPosition.size());
        for (const auto& [position, list] : byPosition)
            postingTotal += int32_t(list.size());
    }
    out.charGroups = groupTotal;
    out.charPostings = postingTotal;
    // The character table names a character's first group in 16 bits.
    if (!spec.charIndex || chars.empty()) return out;
    // Four bytes for each of the 65,536 UTF-16 units: the number of its groups, then its first
    // group. Units that occur in no name stay zero.
    Bytes table(262144, 0), groupBytes, postingBytes;
    uint32_t group = 0, posting = 0;
    for (const auto& [c, byPosition] : chars) {
        // Nothing of the section is in f yet, so returning here leaves a complete file that merely
        // lacks the character index.
        if (group > 65535) return out;
        KitPut16(table, 4 * size_t(c), uint16_t(byPosition.size()));
        KitPut16(table, 4 * size_t(c) + 2, uint16_t(group));
        for (auto [position, list] : byPosition) {
            std::sort(list.begin(), list.end());
            Bytes e(8, 0);
            // A position is at most 30, so it fits the low byte and leaves 24 bits for the count.
            // Position 2 with 5 postings gives 0x0502.
            KitPut32(e, 0, position | uint32_t(list.size()) << 8);
            KitPut32(e, 4, posting);
            groupBytes.insert(groupBytes.end(), e.begin(), e.end());
            for (const auto& [page, index] : list) {
                const uint8_t p[4] = {uint8_t(page), uint8_t(page >> 8), index, uint8_t(position)};
                postingBytes.insert(postingBytes.end(), p, p + 4);
            }
            posting += uint32_t(list.size());
            ++group;
        }
    }
    out.charSection = uint32_t(f.size());
    Bytes h(48, 0);
    KitPut16(h, 4, 1);
    KitPut32(h, 12, uint32_t(chars.size()));
    // Offsets in this head count from the start of the section: the table at 48, the groups at
    // 262,192, the postings right behind the groups.
    KitPut32(h, 16, 48);
    KitPut32(h, 24, 48 + 262144);
    KitPut32(h, 32, 48 + 262144 + uint32_t(groupBytes.size()));
    KitPut32(h, 36, uint32_t(groupTotal));
    KitPut32(h, 40, uint32_t(postingTotal));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), table.begin(), table.end());
    f.insert(f.end(), groupBytes.begin(), groupBytes.end());
    f.insert(f.end(), postingBytes.begin(), postingBytes.end());
    KitPut32(f, 96, out.charSection);
    KitPut32(f, 100, 1);
    out.charIndex = true;
    return out;
}

// Writes one row per page, keyed by district, kind and page number. Returns false before writing
// the table when its shape cannot be laid out.
bool WriteKitPoiPatchTable(const std::string& path, const std::vector<KitPoiPatchPage>& pages) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    KitTableShape shape;
    // The sizes here fix the byte places used below: the key takes 0 to 11, RecordCount stands at
    // 12, and the two reserved words bring SearchLength to 24. A change to the list must be
    // carried over to those places.
    shape.fields = {{9, 12, "KEY(12 bytes)"}, {0, 4, "RecordCount"},  {0, 4, "Reserved1"},
                    {0, 4, "Reserved2"},      {0, 4, "SearchLength"}, {6, 8, "SearchData"},
                    {0, 4, "DetailLength"},   {6, 8, "DetailData"},   {0, 4, "ExtLength"},
                    {6, 8, "ExtData"}};
    shape.keyField = 0;
    shape.compareMode = 0;
    shape.recordsPerPage = 16;
    shape.pagesInCluster = 16;
    shape.entriesPerNode = 16;
    KitTableInfo info;
    if (!KitLayout(shape, &info)) return false;
    std::vector<KitRow> rows;
    for (const KitPoiPatchPage& p : pages) {
        // Numbers go into the fixed-size record and block data into values, which has one string
        // per field, left empty for the fixed fields.
        KitRow row{std::vector<uint8_t>(size_t(info.recordSize), 0),
                   std::vector<std::string>(shape.fields.size())};
        uint8_t* r = row.record.data();
        PutLe32(r, p.district);
        PutLe32(r + 4, p.kind);
        PutLe32(r + 8, p.page);
        PutLe32(r + 12, uint32_t(p.pois.size()));
        Bytes detail, extension;
        DetailBlocks(p.pois, &detail, &extension);
        const Bytes plain[3] = {KitSearchBlock(p.pois, int32_t(p.page)), detail, extension};
        // A 4-byte length and an 8-byte data field repeat, so the lengths stand 12 bytes apart.
        // The data fields are numbers 5, 7 and 9 of the shape, hence 5 + 2 * b below.
        const size_t lengthAt[3] = {24, 36, 48};
        for (int b = 0; b < 3; ++b) {
            if (plain[b].empty()) continue;
            const Bytes stored = p.plain ? plain[b] : KitDeflate(plain[b]);
            // The size before packing, or 0 when the data is stored as it is, so a length above 0
            // marks deflated data.
            PutLe32(r + lengthAt[b], p.plain ? 0 : uint32_t(plain[b].size()));
            row.values[size_t(5 + 2 * b)] = std::string(stored.begin(), stored.end());
        }
        rows.push_back(std::move(row));
    }
    return WriteKitTableShape(path, shape, std::move(rows), &info);
}
