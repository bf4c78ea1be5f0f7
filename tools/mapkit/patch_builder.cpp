/*
 * Reads map card folders back into inflated units keyed by cell and kind, and works out the patch
 * records that turn one card into another. The readers take the coding method from NAVIMAP.PXD,
 * then walk a layer file from level table to page records, pages and blocks, descending into
 * sub-cell tables where a cell is divided. BuildKitPatch compares two such cards and first tries
 * to express changed road units as old-to-new number tables per upper cell. Units that cannot be
 * expressed that way go into the patch whole, followed by vanished units, the number tables and
 * changes of division.
 */
#include "tools/mapkit/patch_builder.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Road unit layout as the compiler writes it: the extended header at 52, the table offset at
// +0 and the link count at +28; topology links of 12 bytes (upper number in bits 17..31 of
// word +0), link attributes of 24 bytes (levels 2, 4, 5 at +8, +12, +14), entries from 1.
constexpr uint32_t kExt = 52;
constexpr uint32_t kTopologyBytes = 12, kAttrBytes = 24;

bool ReadFile(const std::string& path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Compares n with the room left after at, so the check cannot wrap: with 100 bytes, at 96 and n 8
// it asks 8 <= 4 and refuses. Offsets read from a file go through here before they are
// dereferenced.
bool Inside(const Bytes& b, uint64_t at, uint64_t n) {
    return at <= b.size() && n <= b.size() - at;
}

// For role 1 the third sub-block's kind depends on the level: 5 at levels 1 and 2, 4 above. The
// patch builder later picks road units by kinds 3 and 5, so a change here changes which units it
// can renumber. -1 marks a role without a kind.
int32_t KindOf(int32_t role, int32_t sub, int32_t level) {
    switch (role) {
    case 0:
        return sub;
    case 1:
        return sub == 0 ? 2 : sub == 1 ? 3 : level <= 2 ? 5 : 4;
    case 2:
        return 6;
    case 3:
        return 7;
    case 4:
        return 8;
    case 9:
        return 20;
    default:
        return -1;
    }
}

// Key under which a divided cell's 16 child flags are stored; -1 means the role's divisions are
// not recorded, though the children's blocks are still read.
int32_t DivisionKind(int32_t role) {
    return role == 0 ? 17 : role == 1 ? 13 : role == 2 ? 16 : -1;
}

// Walks one layer file held in memory. Without raw, units land in card->units by cell and kind;
// with raw they land there by cell and sub-block and roles without a kind are kept too. Divisions
// go to card in both modes, so card must point to an object even when raw is given.
struct LayerReader {
    const Bytes& file;
    int32_t role;
    int32_t method;
    KitCardUnits* card;
    std::string* error;
    std::map<int32_t, KitCell>* raw = nullptr; // every unit by cell and sub-block, when given

    bool Unit(int32_t cell, int32_t sub, uint64_t at, uint32_t stored, uint32_t inflated) {
        // An empty entry is normal, not an error. It is accepted before the bounds check because
        // its offset and inflated size mean nothing.
        if (stored == 0) return true;
        int32_t kind = KindOf(role, sub, CellLevel(cell));
        if (!Inside(file, at, stored) || inflated == 0) return Fail("block outside the file");
        // Without raw there is no key to store a unit of unknown kind under, so it is passed over
        // undecoded, but only after its bounds were checked.
        if (kind < 0 && raw == nullptr) return true;
        Bytes packed(file.begin() + int64_t(at), file.begin() + int64_t(at + stored));
        KitScramble(packed.data(), stored, method); // its own inverse
        Bytes unit(inflated);
        uLongf length = inflated;
        // length goes in as the buffer's capacity and comes back as the bytes produced. A longer
        // block fails in zlib; a shorter one is caught by the comparison, so a stored unit has
        // exactly the size its entry names.
        if (uncompress(unit.data(), &length, packed.data(), stored) != Z_OK || length != inflated)
            return Fail("block does not inflate");
        if (raw != nullptr) {
            KitCell& c = (*raw)[cell];
            c.id = cell;
            // Sub-blocks may arrive with gaps: a cell with data only in sub-block 2 ends up with
            // two empty units before it, which is how KitCell expresses missing data.
            if (c.units.size() <= size_t(sub)) c.units.resize(size_t(sub) + 1);
            c.units[size_t(sub)] = std::move(unit);
            return true;
        }
        card->units[{cell, kind}] = std::move(unit);
        return true;
    }

    // Reads the plain table of a divided cell: an 8-byte head with the blocks' base offset at +4,
    // then 16 children of sb entries, 8 bytes each. With sb 3 that is 8 + 16 * 3 * 8 = 392 bytes,
    // the least size accepted.
    bool SubCells(int32_t parent, int32_t sb, uint64_t at, uint32_t size) {
        if (!Inside(file, at, size) || size < 8 + 16 * uint64_t(sb) * 8)
            return Fail("sub-cell table outside the file");
        const uint8_t* t = file.data() + at;
        uint64_t block = GetLe32(t + 4);
        int32_t x0, y0, x1, y1;
        CellRect(parent, &x0, &y0, &x1, &y1);
        // The level-1 cell at the parent's first corner serves as the anchor from which the 16
        // children are indexed.
        int32_t corner = CellIdAtPoint(1, x0, y0);
        Bytes children(16, 0);
        for (int32_t i = 0; i < 16; ++i) {
            int32_t child = CellInParentByIndex(corner, 2, i);
            for (int32_t s = 0; s < sb; ++s) {
                const uint8_t* e = t + 8 + (uint32_t(i) * uint32_t(sb) + uint32_t(s)) * 8;
                uint32_t stored = GetLe32(e), inflated = GetLe32(e + 4);
                // One non-empty sub-block is enough to flag the child; a child with none keeps 0
                // in the division record.
                if (stored > 0) children[size_t(i)] = 1;
                if (!Unit(child, s, block, stored, inflated)) return false;
                // Entries hold sizes but no offsets, so a block's place is the base plus all sizes
                // before it. The loops must follow the table's order, and skipping an entry
                // without adding its size would misplace the rest.
                block += stored;
            }
        }
        int32_t kind = DivisionKind(role);
        if (kind >= 0) card->divisions[{parent, kind}] = children;
        return true;
    }

    // Decodes one 36-byte page record: origin at +4 and +8, columns and rows at +20 and +22,
    // sub-blocks per cell at +24, the page's offset and size at +28 and +32.
    bool Page(int32_t level, const uint8_t* record) {
        uint32_t at = GetLe32(record + 28), size = GetLe32(record + 32);
        // Level-2 tables carry records for empty pages as well, with offset and size 0.
        if (at == 0 || size == 0) return true;
        int32_t px0 = GetLeI32(record + 4), py0 = GetLeI32(record + 8);
        int32_t cols = GetLe16(record + 20), rows = GetLe16(record + 22), sb = record[24];
        // A row is an 8-byte head, with its blocks' base offset at +4, and one 8-byte entry per
        // sub-block: 10 columns of 3 sub-blocks take 8 + 10 * 3 * 8 = 248 bytes.
        uint64_t rowBytes = 8 + uint64_t(cols) * uint64_t(sb) * 8;
        if (!Inside(file, at, size) || uint64_t(rows) * rowBytes > size)
            return Fail("page outside the file");
        int32_t w, h;
        CellSizeAtLevel(level, &w, &h);
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* row = file.data() + at + uint64_t(r) * rowBytes;
            uint64_t block = GetLe32(row + 4);
            for (int32_t c = 0; c < cols; ++c) {
                // Cells are not named in the page; the id follows from the page origin plus column
                // and row times the cell size of this level.
                int32_t cell = CellIdAtPoint(level, px0 + c * w, py0 + r * h);
                for (int32_t s = 0; s < sb; ++s) {
                    const uint8_t* e = row + 8 + (uint32_t(c) * uint32_t(sb) + uint32_t(s)) * 8;
                    uint32_t stored = GetLe32(e), inflated = GetLe32(e + 4);
                    // Bit 31 is a flag, not part of the length: 0x80000188 means a sub-cell table
                    // of 392 bytes. The running offset must advance by the masked size, since the
                    // table occupies room among the row's blocks.
                    uint32_t bytes = stored & 0x7FFFFFFFu;
                    bool ok = (stored & 0x80000000u) != 0 ? SubCells(cell, sb, block, bytes)
                                                          : Unit(cell, s, block, stored, inflated);
                    if (!ok) return false;
                    block += bytes;
                }
            }
        }
        return true;
    }

    // Expects the level count at byte 64 and 32-byte level entries from 68, each giving level,
    // record count and, at +8, the records' offset. Stops at the first failure, leaving what was
    // already stored in place.
    bool Read() {
        if (!Inside(file, 64, 4)) return Fail("short layer file");
        uint32_t levels = GetLe32(file.data() + 64);
        for (uint32_t i = 0; i < levels; ++i) {
            if (!Inside(file, 68 + uint64_t(i) * 32, 32)) return Fail("level table");
            const uint8_t* l = file.data() + 68 + i * 32;
            int32_t level = GetLe16(l), count = GetLe16(l + 2);
            uint32_t at = GetLe32(l + 8);
            if (!Inside(file, at, uint64_t(count) * 36)) return Fail("level records");
            for (int32_t k = 0; k < count; ++k) {
                const uint8_t* rec = file.data() + at + uint32_t(k) * 36;
                // Outside level 2 the records are page records themselves; level 2 has one more
                // step of indirection.
                if (level != 2) {
                    if (!Page(level, rec)) return false;
                    continue;
                }
                // Level 2: a top-directory record naming a table of 10 x 10 pages.
                uint32_t table = GetLe32(rec + 28);
                if (!Inside(file, table, 100 * 36)) return Fail("page table");
                for (int32_t p = 0; p < 100; ++p)
                    if (!Page(2, file.data() + table + uint32_t(p) * 36)) return false;
            }
        }
        return true;
    }

    // Returns false so that a check can set the message and leave in one statement; the callers
    // then put the file name in front.
    bool Fail(const char* what) {
        *error = what;
        return false;
    }
};

// One renumbering within a target cell; the cell is kept beside it, since the same number can mean
// different links in different upper cells.
struct Pair {
    uint32_t oldNumber, newNumber;
};

// The upper cell a road unit's numbers refer to for a level (as the fix-up finds it).
int32_t TargetCell(const Bytes& unit, int32_t level) {
    // Words +4 and +8 are the first corner of the unit's own rectangle, so the result is the cell
    // of the given level that covers that corner.
    return CellIdAtPoint(level, GetLeI32(unit.data() + 4), GetLeI32(unit.data() + 8));
}

// Positions of the upper-level numbers in a road unit: {offset, target level, bits}.
struct NumberField {
    uint32_t at;
    int32_t level;
    bool topology; // bits 17..31 of a word, else a 16-bit field
};

// Gives an empty list when the unit has no usable extended header, its table does not fit, or its
// kind and level have no upper numbers; TranslationPairs then refuses the unit.
std::vector<NumberField> NumberFields(const Bytes& u, int32_t kind, int32_t cellLevel) {
    std::vector<NumberField> out;
    if (u.size() < kExt + 32 || u[45] == 0) return out;
    uint32_t table = GetLe32(u.data() + kExt);
    uint32_t count = GetLe16(u.data() + kExt + 28);
    if (kind == 3) {
        int32_t target = cellLevel == 1 ? 2 : cellLevel == 2 ? 4 : cellLevel == 4 ? 5 : 0;
        // Entry 0 is unused, hence count + 1 entries. With a table at 200 and two links the
        // 12-byte entries need 36 bytes, and the fields are at 212 and 224.
        if (target == 0 || !Inside(u, table, (uint64_t(count) + 1) * kTopologyBytes)) return out;
        for (uint32_t i = 1; i <= count; ++i)
            out.push_back({table + i * kTopologyBytes, target, true});
    } else if (kind == 5) {
        if (!Inside(u, table, (uint64_t(count) + 1) * kAttrBytes)) return out;
        const std::pair<int32_t, uint32_t> levels[3] = {{2, 8}, {4, 12}, {5, 14}};
        for (uint32_t i = 1; i <= count; ++i)
            for (const auto& [level, field] : levels)
                out.push_back({table + i * kAttrBytes + field, level, false});
    }
    return out;
}

// A topology word 0x000A0003 gives number 5, its low 17 bits holding 3. Attribute fields are
// signed, so a negative one becomes a huge unsigned value that the 0x7FFF limit in
// TranslationPairs refuses to rewrite.
uint32_t NumberAt(const Bytes& u, const NumberField& f) {
    return f.topology ? GetLe32(u.data() + f.at) >> 17
                      : uint32_t(int32_t(GetLeI16(u.data() + f.at)));
}

// The pairs (target cell, old -> new) that turn base into changed, or false when the units
// differ elsewhere or in a way the fix-up cannot make.
bool TranslationPairs(const Bytes& base, const Bytes& changed, int32_t kind, int32_t cellLevel,
                      std::vector<std::pair<int32_t, Pair>>* pairs) {
    if (base.size() != changed.size()) return false;
    // Positions come from base alone and serve both units, which the equal sizes allow. A changed
    // table offset or link count shows up in the final comparison.
    std::vector<NumberField> fields = NumberFields(base, kind, cellLevel);
    if (fields.empty()) return false;
    Bytes a = base, b = changed;
    for (const NumberField& f : fields) {
        uint32_t o = NumberAt(base, f), n = NumberAt(changed, f);
        // The fix-up rewrites numbers 1..M only, and keeps a topology word's low 17 bits.
        bool rewritable = f.topology ? o >= 1 : o >= 1 && o <= 0x7FFF;
        if (o != n && !rewritable) return false;
        if (f.topology && n > 0x7FFF) return false;
        // Numbers that stay the same are recorded too. They pin the number: a kept unit with 5 ->
        // 5 contradicts another that wants 5 -> 9 in the same target cell.
        if (o >= 1) pairs->push_back({TargetCell(base, f.level), Pair{o, n}});
        if (f.topology) {
            // Blanks just the number in both copies, so a difference in a topology word's low 17
            // bits still makes the units unequal.
            PutLe32(a.data() + f.at, GetLe32(a.data() + f.at) & 0x1FFFFu);
            PutLe32(b.data() + f.at, GetLe32(b.data() + f.at) & 0x1FFFFu);
        } else {
            PutLe16(a.data() + f.at, 0);
            PutLe16(b.data() + f.at, 0);
        }
    }
    // On false, pairs may already hold entries, so the caller has to discard them.
    return a == b;
}

} // namespace

// Adds to card without clearing it, so pass a fresh one. After a failure it can still hold the
// units of files read earlier.
bool ReadKitCard(const std::string& folder, KitCardUnits* card, std::string* error) {
    Bytes header;
    if (!ReadFile(folder + "/NAVIMAP.PXD", &header) || header.size() < 2048) {
        *error = "cannot read " + folder + "/NAVIMAP.PXD";
        return false;
    }
    // One byte more than the field, so a text filling all 32 bytes is still terminated; the name
    // buffer below does the same for 20.
    char edition[33] = {};
    std::memcpy(edition, header.data() + 192, 32);
    card->edition = edition;
    int32_t method = int8_t(header[322]);
    uint32_t entries = GetLe16(header.data() + 366);
    // Entry 0 is the header file itself. The limit of 48 keeps the directory within its space, as
    // 384 + 32 * 48 = 1920 is where the role slots begin.
    for (uint32_t i = 1; i < entries && i < 48; ++i) {
        const uint8_t* e = header.data() + 384 + 32 * i;
        int32_t role = GetLeI32(e + 4);
        char name[21] = {};
        std::memcpy(name, e + 12, 20);
        if (role < 0 || name[0] == 0) continue;
        Bytes file;
        if (!ReadFile(folder + "/" + name, &file)) {
            *error = std::string("cannot read ") + name;
            return false;
        }
        LayerReader reader{file, role, method, card, error};
        if (!reader.Read()) {
            *error = std::string(name) + ": " + *error;
            return false;
        }
    }
    return true;
}

bool ReadKitLayerCells(const std::string& folder, const std::string& name,
                       std::vector<KitCell>* cells, std::string* error) {
    return ReadKitLayerFileCells(folder, folder + "/" + name, cells, error);
}

// folder supplies only the coding method, so path may lie elsewhere as long as the file was
// scrambled with that method. The role comes from the file's own header at +12.
bool ReadKitLayerFileCells(const std::string& folder, const std::string& path,
                           std::vector<KitCell>* cells, std::string* error) {
    Bytes header, file;
    if (!ReadFile(folder + "/NAVIMAP.PXD", &header) || header.size() < 2048) {
        *error = "cannot read " + folder + "/NAVIMAP.PXD";
        return false;
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!ReadFile(path, &file)) {
        *error = "cannot read " + path;
        return false;
    }
    if (!Inside(file, 12, 4)) {
        *error = name + ": short layer file";
        return false;
    }
    KitCardUnits unused;
    std::map<int32_t, KitCell> raw;
    LayerReader reader{file, GetLeI32(file.data() + 12), int8_t(header[322]), &unused, error, &raw};
    if (!reader.Read()) {
        *error = name + ": " + *error;
        return false;
    }
    // cells is replaced only after a complete read, and comes out in ascending id order from the
    // map. Children of divided cells appear as level-1 cells of their own.
    cells->clear();
    for (auto& [id, cell] : raw)
        cells->push_back(std::move(cell));
    return true;
}

// Ordered maps and sets drive the loops, so equal inputs give records in the same order. report
// may be null; otherwise it is reset first.
std::vector<KitPatchRecord> BuildKitPatch(const KitCardUnits& base, const KitCardUnits& changed,
                                          KitPatchReport* report) {
    KitPatchReport local;
    KitPatchReport& r = report != nullptr ? *report : local;
    r = KitPatchReport{};
    std::set<KitUnitKey> patched;
    for (const auto& [key, unit] : changed.units) {
        auto it = base.units.find(key);
        if (it == base.units.end() || it->second != unit) patched.insert(key);
    }
    std::set<KitUnitKey> vanished;
    for (const auto& [key, unit] : base.units)
        if (!changed.units.count(key)) vanished.insert(key);

    // Road units that may stay: every kept topology or attribute unit gives its pairs; a unit
    // whose pairs contradict another's joins the patch, until the pairs agree.
    std::map<KitUnitKey, std::vector<std::pair<int32_t, Pair>>> pairsOf;
    for (const auto& [key, unit] : base.units) {
        // Units present in both cards take part even when unchanged, because their numbers
        // constrain the tables. Leaving out vanished keys is what makes the later changed.units.at
        // calls valid.
        if ((key.second != 3 && key.second != 5) || vanished.count(key)) continue;
        std::vector<std::pair<int32_t, Pair>> pairs;
        if (TranslationPairs(unit, changed.units.at(key), key.second, CellLevel(key.first), &pairs))
            pairsOf[key] = std::move(pairs);
    }
    std::map<int32_t, std::map<uint32_t, uint32_t>> mapping; // target -> old -> new
    // Each round collects the new numbers wanted for each old one and drops changed units in
    // conflict. Dropping one can free others, so the sets are rebuilt; a round that repeats has
    // removed at least one unit, so the loop ends.
    for (bool settled = false; !settled;) {
        std::map<int32_t, std::map<uint32_t, std::set<uint32_t>>> all;
        for (const auto& [key, pairs] : pairsOf)
            for (const auto& [target, p] : pairs)
                all[target][p.oldNumber].insert(p.newNumber);
        // An unchanged unit keeps its numbers; a changed one that contradicts any joins the patch.
        settled = true;
        for (auto it = pairsOf.begin(); it != pairsOf.end();) {
            bool contradicts = false;
            for (const auto& [target, p] : it->second)
                contradicts = contradicts || all[target][p.oldNumber].size() > 1;
            // If A and B want 5 -> 9 and unchanged C has 5 -> 5, A and B both drop out and go into
            // the patch whole. Unchanged units map numbers to themselves and cannot conflict with
            // each other.
            if (contradicts && base.units.at(it->first) != changed.units.at(it->first)) {
                it = pairsOf.erase(it);
                settled = false;
            } else {
                ++it;
            }
        }
        if (!settled) continue;
        mapping.clear();
        // Once settled each set holds a single new number, so taking the first loses nothing.
        for (const auto& [target, olds] : all)
            for (const auto& [o, news] : olds)
                mapping[target][o] = *news.begin();
    }
    // Units whose pairs are all accepted stay out of the patch.
    for (const auto& [key, pairs] : pairsOf) {
        // Unchanged units were never in patched; skipping them keeps the translated count to units
        // the number tables really replace.
        if (base.units.at(key) == changed.units.at(key)) continue;
        patched.erase(key);
        r.translated++;
    }

    std::vector<KitPatchRecord> records;
    for (const KitUnitKey& key : patched) {
        records.push_back(KitPatchRecordOf(key.first, key.second, changed.units.at(key)));
        r.changed++;
    }
    for (const KitUnitKey& key : vanished) {
        records.push_back(KitPatchRecordOf(key.first, key.second, Bytes{0}, true));
        r.vanished++;
    }
    for (const auto& [target, olds] : mapping) {
        bool renumbered = false;
        uint32_t count = 0;
        for (const auto& [o, n] : olds) {
            renumbered = renumbered || o != n;
            count = std::max(count, o);
        }
        // A target whose numbers all map to themselves needs no table.
        if (!renumbered) continue;
        // The table is indexed by old number, after a count word: pairs 2 -> 2 and 5 -> 9 give
        // count 5 and 24 bytes, with 2 in word 2, 9 in word 5 and 0 in the others.
        Bytes unit(4 + 4 * size_t(count), 0);
        PutLe32(unit.data(), count);
        for (const auto& [o, n] : olds)
            PutLe32(unit.data() + 4 * o, n);
        records.push_back(KitPatchRecordOf(target, 18, unit));
        r.translations++;
    }
    std::set<KitUnitKey> divisionKeys;
    for (const auto& [key, c] : base.divisions)
        divisionKeys.insert(key);
    for (const auto& [key, c] : changed.divisions)
        divisionKeys.insert(key);
    for (const KitUnitKey& key : divisionKeys) {
        auto b = base.divisions.find(key), c = changed.divisions.find(key);
        bool wasDivided = b != base.divisions.end(), isDivided = c != changed.divisions.end();
        // A record is written when a cell gains or loses its division: the child flags with their
        // size for a gain, an empty payload with size 0 for a loss.
        if (wasDivided == isDivided) continue;
        records.push_back(
            KitPatchRecord{key.first, key.second, isDivided ? c->second : Bytes(), 0});
        if (isDivided) records.back().inflated = uint32_t(c->second.size());
        r.divisions++;
    }
    return records;
}

std::string KitPatchPath(const std::string& folder, const std::string& edition, int32_t number,
                         char letter) {
    // A 16-character edition is shortened to characters 1 to 3 and 8, others are used whole.
    // "ABCDEFGHIJKLMNOP", number 7 and letter 'a' give PATCHES/BCDI_07a; number 107 gives the same
    // name, as two digits are kept.
    std::string name = edition.size() == 16 ? edition.substr(1, 3) + edition[8] : edition;
    char tail[8];
    std::snprintf(tail, sizeof tail, "_%02d%c", number % 100, letter);
    return folder + "/PATCHES/" + name + tail;
}
