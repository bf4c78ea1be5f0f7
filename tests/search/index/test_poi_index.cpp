// Opening a province's POI index on kit cards: the file by region, the open's refusals, the
// page buffer's size, the patch tables that turn the character index off, the province masks,
// and damaged files that read as absent (or lose only the damaged group, page or record).
#include "tests/search/index/poi_index_fixture.h"

#include "mapdb/map_blocks.h"
#include "platform/le_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace test_poi_index {

using namespace poi_index_fixture;

// Kit indexes are built in memory, damaged or adjusted by writing little-endian values at header
// and table offsets, laid down as card files, and then opened and searched through the public
// calls. The map instance and its search area are shared by every call, so an index has to be
// closed before the next open, which is otherwise refused with 211. The expected hit counts follow
// from how the kit spreads records over groups and pages, so a change to a spec changes the counts
// as well.
class PoiIndexOpen : public PoiIndexCard {};

KitPoiIndexSpec OneNamed(const std::u16string& name, uint32_t district = 990101) {
    KitPoiIndexSpec spec;
    spec.pois = {Poi(1920, district, name, "X")};
    return spec;
}

TEST_F(PoiIndexOpen, TheRegionNamesTheFile) {
    // The file number is the region divided by 10000, in two digits: 340000 gives 34 and 1234
    // gives 00. Region -1 is not divided and keeps its own file, POI-1.
    const struct {
        int32_t region;
        const char* file;
    } cases[] = {{340000, "POI_DATA/POI34.PXD"},
                 {1234, "POI_DATA/POI00.PXD"},
                 {-1, "POI_DATA/POI-1.PXD"},
                 {990101, "POI99.PXD"}}; // beside NAVIMAP.PXD as well as in POI_DATA
    // All the files lie on the card together, and each holds one POI named after its own path, so
    // the name of the hit tells which file the open chose.
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& c : cases)
        files.push_back({c.file, BuildKitPoiIndex(
                                     OneNamed(std::u16string(c.file, c.file + std::strlen(c.file))))
                                     .file});
    LayFiles(files);
    for (const auto& c : cases) {
        // Region -1 goes in as 0xFFFFFFFF and must still lead to POI-1.
        SearchRequest r = Request(uint32_t(c.region));
        ASSERT_EQ(OpenPoiIndex(&r), 0) << c.file;
        ASSERT_EQ(Wide(u""), 1) << c.file;
        // The longest path here has 18 characters, so the cut at 20 leaves both names whole.
        EXPECT_EQ(Names(1)[0].substr(0, 20),
                  std::u16string(c.file, c.file + std::strlen(c.file)).substr(0, 20))
            << c.file;
        EXPECT_EQ(ClosePoiSearch(), 0);
    }
}

TEST_F(PoiIndexOpen, RefusalsAndClosing) {
    Lay(OneNamed(u"加油站"));
    SearchRequest r = Request(990000, 0);
    EXPECT_EQ(OpenPoiIndex(&r), 210) << "maxResults 0";
    // Region 980000 would need POI98, which is not laid. After this failed open nothing is open,
    // which the next two calls rely on.
    r = Request(980000);
    EXPECT_EQ(OpenPoiIndex(&r), 205) << "no file, no patch table";
    EXPECT_EQ(Wide(u"加"), -4) << "nothing open";
    SearchResultRecord result{};
    EXPECT_EQ(GetPoiResult(0, &result), 205);
    r = Request();
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    SearchRequest again = Request();
    EXPECT_EQ(OpenPoiIndex(&again), 211) << "a second open";
    // One entry more than the limits of 128 districts and 64 kinds. The search below with exactly
    // 128 and 64 entries is accepted, and its repeated entries still give the one POI only once.
    std::vector<uint32_t> many(129, 990101), kinds(65, 1920);
    EXPECT_EQ(Wide(u"加", many), -3);
    EXPECT_EQ(Wide(u"加", {}, kinds), -3);
    EXPECT_EQ(Wide(u"加", std::vector<uint32_t>(128, 990101), std::vector<uint32_t>(64, 1920)), 1);
    // A claim held elsewhere: a second search is refused, and so are the page loads.
    MapInstance* m = GetMapInstance();
    ASSERT_TRUE(ClaimPoiSearch(m));
    EXPECT_EQ(Wide(u"加"), -2);
    EXPECT_EQ(GetPoiResult(0, &result), 213);
    ReleasePoiSearch(m);
    // The list holds one hit, so index 0 is the only valid one, and 1 and -1 lie just outside it
    // at either end.
    EXPECT_EQ(GetPoiResult(1, &result), 210);
    EXPECT_EQ(GetPoiResult(-1, &result), 210);
    EXPECT_EQ(CancelPoiSearch(), 211) << "no search runs";
    EXPECT_EQ(ClosePoiSearch(), 0);
    EXPECT_EQ(ClosePoiSearch(), 0) << "closing with nothing open";
    EXPECT_EQ(GetMapInstance()->searchArea, nullptr);
}

TEST_F(PoiIndexOpen, ThePageBufferComesFromTheHeader) {
    // The buffer is the sum of the three header fields taken up to a multiple of 4: 10 + 11 + 12 =
    // 33 gives 36, and 4000 + 0 + 1 = 4001 gives 4004. A sum of 0 or -3 falls back to 409600.
    const struct {
        int32_t a, b, c;
        uint32_t bytes;
    } cases[] = {{0, 0, 0, 409600}, {10, 11, 12, 36}, {-5, 2, 0, 409600}, {4000, 0, 1, 4004}};
    for (const auto& c : cases) {
        KitPoiIndex index = BuildKitPoiIndex(OneNamed(u"加油站"));
        PutLe32(index.file.data() + 84, uint32_t(c.a));
        PutLe32(index.file.data() + 88, uint32_t(c.b));
        PutLe32(index.file.data() + 92, uint32_t(c.c));
        LayFiles({{"POI_DATA/POI99.PXD", index.file}});
        SearchRequest r = Request();
        ASSERT_EQ(OpenPoiIndex(&r), 0);
        EXPECT_EQ(OpenPoiArea()->pageBufferSize, c.bytes) << c.a << " " << c.b << " " << c.c;
        // Without this close the next round's open would be refused and its new header never read.
        ClosePoiSearch();
    }
}

TEST_F(PoiIndexOpen, APatchTableTurnsTheCharacterIndexOff) {
    KitPoiIndex index = BuildKitPoiIndex(OneNamed(u"加油站"));
    // The kit must have built a character index, or the null charHeader expected further down
    // would prove nothing about the patch table.
    ASSERT_TRUE(index.charIndex);
    LayFiles({{"POI_DATA/POI99.PXD", index.file}});
    SearchRequest r = Request();
    r.options[REQUEST_USE_CHAR_INDEX] = 1;
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    EXPECT_EQ(r.options[REQUEST_USE_CHAR_INDEX], 1);
    EXPECT_NE(OpenPoiArea()->charHeader, nullptr);
    ClosePoiSearch();

    FreeMapDatabase();
    // The index file has no group for district 990102 and kind 1921, so a hit on this POI can come
    // only from the patch table.
    KitPoiPatchPage page{990102, 1921, 0, {Poi(1921, 990102, u"停车场", "TCC")}};
    ASSERT_TRUE(WriteKitPoiPatchTable(KitPatchPathFor('B'), {page}));
    Open(16u << 20);
    r = Request();
    r.options[REQUEST_USE_CHAR_INDEX] = 1;
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    EXPECT_EQ(r.options[REQUEST_USE_CHAR_INDEX], 0) << "cleared in the caller's request";
    EXPECT_EQ(OpenPoiArea()->charHeader, nullptr);
    EXPECT_EQ(Wide(u"停车"), 1) << "the patch table's POI";
    ClosePoiSearch();
    // The patch tables alone make an index.
    std::filesystem::remove(Host("POI_DATA/POI99.PXD"));
    FreeMapDatabase();
    Open(16u << 20);
    r = Request();
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    // The open succeeds with no index file behind it, so code that uses searchFile must allow for
    // null while an index is open.
    EXPECT_EQ(GetMapInstance()->searchFile, nullptr);
    EXPECT_EQ(Wide(u""), 1);
    EXPECT_EQ(Names(1), std::vector<std::u16string>{u"停车场"});
}

TEST_F(PoiIndexOpen, TheProvinceMasksMarkProvincesWithAnIndex) {
    std::vector<KitDistrict> d = {{970000, 0, u"甲省", 1, {X, Y}, {}},
                                  {980000, 0, u"乙省", 1, {X, Y}, {}},
                                  {990000, 0, u"丙省", 1, {X, Y}, {}},
                                  {990100, 990000, u"丙市", 2, {X, Y}, {}}};
    LayFiles({{"POI_DATA/POI99.PXD", BuildKitPoiIndex(OneNamed(u"加油站")).file},
              {"RDCRS97.PXD", Bytes(112, 0)}},
             d);
    InitPoiSearchModule(GetMapInstance());
    // Bits follow the provinces' places, not their codes: 970000 is bit 0, 980000 bit 1 and 990000
    // bit 2. Province 97 counts through its RDCRS file, 98 has no file and stays clear, and the
    // city 990100 takes no bit.
    EXPECT_EQ(GetMapInstance()->provinceMaskLow, 0b101u);
    EXPECT_EQ(GetMapInstance()->provinceMaskHigh, 0u);
    EXPECT_EQ(PoiRecordSize(POI_LAYER, POI_ITEM_KIND, nullptr), 40);
    EXPECT_EQ(PoiRecordSize(POI_LAYER, 10, nullptr), 0);
    EXPECT_EQ(PoiRecordSize(3, POI_ITEM_KIND, nullptr), 0);
    EXPECT_EQ(GetMapInstance()->searchRecordSize, PoiRecordSize);
}

// A fixture index of two groups (county 990101: two pages of 3; county 990102: one page).
KitPoiIndexSpec TwoGroups() {
    KitPoiIndexSpec spec;
    // Six records of the first county fill two pages of three, which are page table entries 1 and
    // 2, not 0 and 1. The hit counts of the damage cases below depend on this.
    spec.pageRecords = 3;
    for (int i = 0; i < 6; ++i)
        spec.pois.push_back(Poi(1920, 990101, u"甲加油站" + std::u16string(1, u'一' + i), "JJYZ"));
    spec.pois.push_back(Poi(1921, 990102, u"乙停车场", "YTCC"));
    return spec;
}

TEST_F(PoiIndexOpen, DamagedTablesMakeTheFileAbsent) {
    const KitPoiIndex base = BuildKitPoiIndex(TwoGroups());
    // Header offsets used here: 72 holds the group count, 76 the place of the page table and 80
    // the page count.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"a negative group count", [](Bytes& f) { PutLe32(f.data() + 72, uint32_t(-1)); }},
        {"a negative page count", [](Bytes& f) { PutLe32(f.data() + 80, uint32_t(-3)); }},
        {"a page table outside the file", [](Bytes& f) { PutLe32(f.data() + 76, 0x7FFFFF00); }},
        {"more groups than the file holds", [](Bytes& f) { PutLe32(f.data() + 72, 100000); }},
        {"a short header", [](Bytes& f) { f.resize(100); }},
    };
    for (const auto& c : cases) {
        Bytes file = base.file;
        c.damage(file);
        LayFiles({{"POI_DATA/POI99.PXD", file}});
        SearchRequest r = Request();
        EXPECT_EQ(OpenPoiIndex(&r), 205) << c.what;
        // Closing with nothing open is harmless. If a damaged file did open, this keeps the next
        // case from failing with 211 instead of showing its own result.
        ClosePoiSearch();
    }
}

TEST_F(PoiIndexOpen, DamageCostsOnlyTheDamagedGroupPageOrRecord) {
    const KitPoiIndex base = BuildKitPoiIndex(TwoGroups());
    // A page entry takes 32 bytes: the search block's offset is at 4, its packed size at 8 and its
    // inflated length at 10.
    const auto page = [&](Bytes& f, int32_t p) { return f.data() + base.pageTable + 32 * p; };
    // Losing the first group costs its six records and leaves 1, while losing page 1 or page 2
    // costs three and leaves 4. The buffer serves every page, so making it too small leaves 0
    // although the open succeeds.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        int32_t hits; // of the 7 names holding 站 or 场
    } cases[] = {
        {"sound", [](Bytes&) {}, 7},
        {"a group whose pages leave the page table",
         [&](Bytes& f) { PutLe16(f.data() + base.groupTable + 16, 40); }, 1},
        {"a page whose search block leaves the file",
         [&](Bytes& f) { PutLe32(page(f, 1) + 4, uint32_t(f.size()) - 3); }, 4},
        {"a page inflating to another length than its entry",
         [&](Bytes& f) { PutLe16(page(f, 2) + 10, GetLe16(page(f, 2) + 10) + 4); }, 4},
        {"a page whose packed and inflated blocks exceed the buffer",
         [&](Bytes& f) { PutLe32(f.data() + 84, 8), PutLe32(f.data() + 88, 0); }, 0},
    };
    for (const auto& c : cases) {
        Bytes file = base.file;
        c.damage(file);
        LayFiles({{"POI_DATA/POI99.PXD", file}});
        SearchRequest r = Request();
        ASSERT_EQ(OpenPoiIndex(&r), 0) << c.what;
        // No name holds both characters, so the sum counts each record once: six with the first
        // and one with the second.
        EXPECT_EQ(Wide(u"站") + Wide(u"场"), c.hits) << c.what;
        ClosePoiSearch();
    }
}

// A record whose texts pass the block's end ends its page: the records before it stay.
TEST_F(PoiIndexOpen, ARecordPastItsBlockEndsThePage) {
    KitPoiIndexSpec spec;
    for (int i = 0; i < 3; ++i)
        spec.pois.push_back(Poi(1920, 990101, u"加油站" + std::u16string(1, u'一' + i), "JYZ"));
    Bytes block = KitSearchBlock(spec.pois, 1);
    // The second record's name claims 2,000 bytes.
    const uint32_t second = 16 + GetLe16(block.data() + 8) + GetLe16(block.data() + 10);
    PutLe16(block.data() + second + 10, 2000);
    KitPoiIndex index = BuildKitPoiIndex(spec);
    Bytes& f = index.file;
    const Bytes packed = KitPackBlock(block, 4);
    uint8_t* e = f.data() + index.pageTable + 32;
    // The new block goes at the end of the file, so its offset is the size before the insert. Both
    // writes through e must also come before the insert, which can move the vector's storage and
    // leave e dangling.
    PutLe32(e + 4, uint32_t(f.size()));
    PutLe16(e + 8, uint16_t(packed.size()));
    f.insert(f.end(), packed.begin(), packed.end());
    // The changed block may pack to another size than the one it replaces, so the buffer is made
    // large enough for it to be read at all.
    PutLe32(f.data() + 84, 409600);
    LayFiles({{"POI_DATA/POI99.PXD", f}});
    SearchRequest r = Request();
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    // All three names match, but the third record's place depends on the second's lengths, so it
    // is lost together with it.
    EXPECT_EQ(Wide(u"加油"), 1);
    EXPECT_EQ(Names(1), std::vector<std::u16string>{u"加油站一"});
}

} // namespace test_poi_index
