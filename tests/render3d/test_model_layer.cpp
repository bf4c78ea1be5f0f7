// The model layer on kit cards: placements found once and within room, the three units of a
// model loaded and released, the checks that turn a damaged unit into 209 without a read past
// it, and a card without 3D data.
#include "tests/render3d/model_card_fixture.h"

#include "mapdb/model_units.h"
#include "platform/le_bytes.h"

namespace test_model_layer {

using ModelLayer = ModelCardTest;

// Both the role-9 file and the model table are needed: with either one missing, opening,
// searching, loading and releasing are each expected to return MAPDB_DATA_ABSENT.
TEST_F(ModelLayer, WithoutModelDataEveryOperationIsAbsent) {
    struct Case {
        const char* what;
        bool placements;
        bool table;
    };
    for (const Case& c :
         {Case{"no role-9 file nor table", false, false}, Case{"no model table", true, false},
          Case{"no role-9 file", false, true}}) {
        SCOPED_TRACE(c.what);
        // The card directory is emptied for each case. Otherwise a file written by the case before
        // would stay and supply the data this case means to leave out.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::map<int32_t, std::vector<KitPlacement>> cells;
        if (c.placements) cells[ModelCell()] = {Placement(1, kVaduzX, kVaduzY)};
        WriteModelCard(cells, c.table ? ModelUnits(1) : std::vector<KitModelUnit>{});
        OpenModels();
        EXPECT_EQ(open_, MAPDB_DATA_ABSENT);
        const auto box = Box(kVaduzX - 1000, kVaduzY - 1000, kVaduzX + 1000, kVaduzY + 1000);
        ModelPlacement out[4];
        int32_t count = 4;
        EXPECT_EQ(FindModelsInArea(5, box.data(), -1, &count, out), MAPDB_DATA_ABSENT);
        ModelPlacement p;
        // The search returns no placement here, so one is built by hand to reach LoadModel with
        // well-formed input.
        WritePlacement(PlacementFields{101, 201, 301, kVaduzX, kVaduzY, 1, {}}, &p);
        ModelRecord r;
        EXPECT_EQ(LoadModel(&p, &r), MAPDB_DATA_ABSENT);
        EXPECT_EQ(ReleaseModel(&r), MAPDB_DATA_ABSENT);
    }
}

TEST_F(ModelLayer, PlacementsAreFoundOnceByRectangleAndLevel) {
    const int32_t west = ModelCell();
    // The cell in direction 2 is preferred, and direction 0 is used when that one gives no
    // positive cell number. The two cells must differ, because they become keys of one map below
    // and a repeated key would drop the second list.
    const int32_t east =
        NeighbourCell(west, 2) > 0 ? NeighbourCell(west, 2) : NeighbourCell(west, 0);
    ASSERT_NE(east, west);
    // Model 1 stored in both cells; model 2 at level 3; model 3 far outside the query.
    KitPlacement one = Placement(1, kVaduzX, kVaduzY);
    KitPlacement two = Placement(2, kVaduzX + 100, kVaduzY, 3);
    KitPlacement three = Placement(3, kVaduzX + 90000, kVaduzY + 90000);
    // Units are written for model 1 alone although three models are placed: the search is expected
    // to work from the placements without loading a unit.
    WriteModelCard({{west, {one, two, three}}, {east, {one}}}, ModelUnits(1));
    OpenModels();
    ASSERT_EQ(open_, 0);
    const auto box = Box(kVaduzX - 500, kVaduzY - 500, kVaduzX + 500, kVaduzY + 500);
    struct Case {
        int32_t maxLevel;
        std::vector<uint32_t> meshes;
    };
    // A limit of -1 means no limit, and 6 admits level 3 as well. A limit of 2 drops model 2,
    // which is stored at level 3, and leaves mesh 101. Model 1 must appear once in each result
    // although both cells hold it.
    for (const Case& c : {Case{-1, {101, 102}}, Case{6, {101, 102}}, Case{2, {101}}}) {
        SCOPED_TRACE(c.maxLevel);
        ModelPlacement out[8];
        int32_t count = 8;
        ASSERT_EQ(FindModelsInArea(5, box.data(), c.maxLevel, &count, out), 0);
        std::vector<uint32_t> got;
        for (int32_t i = 0; i < count; ++i)
            got.push_back(ReadPlacement(&out[i]).meshId);
        // Sorting keeps the order in which the search visits cells out of the expectation.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.meshes);
    }
    ModelPlacement out[1];
    // The count carries the room in the output array on entry and the number of placements on
    // return. Room for zero is refused as a bad argument, not answered with an empty result.
    int32_t count = 0;
    EXPECT_EQ(FindModelsInArea(5, box.data(), -1, &count, out), MAPDB_BAD_ARGUMENT);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

TEST_F(ModelLayer, TheHundredAndFirstPlacementOverflows) {
    std::vector<KitPlacement> placements;
    // Placements stand 50 units apart, from 50 to 5050 east of the base point, so the first
    // rectangle, which reaches to 6000, covers all 101.
    for (uint32_t i = 1; i <= 101; ++i)
        placements.push_back(Placement(i, kVaduzX + 50 * int32_t(i), kVaduzY));
    WriteModelCard({{ModelCell(), placements}}, ModelUnits(1));
    OpenModels();
    const auto box = Box(kVaduzX - 100, kVaduzY - 100, kVaduzX + 6000, kVaduzY + 100);
    ModelPlacement out[MODEL_LIST_CAPACITY];
    int32_t count = MODEL_LIST_CAPACITY;
    EXPECT_EQ(FindModelsInArea(5, box.data(), -1, &count, out), MAPDB_OUT_OF_MEMORY);
    // On overflow the count still reports a full list, so a caller must look at the result code to
    // learn that placements were left out.
    EXPECT_EQ(count, MODEL_LIST_CAPACITY);
    // With one placement fewer in the area all fit.
    const auto fewer = Box(kVaduzX - 100, kVaduzY - 100, kVaduzX + 5000 + 25, kVaduzY + 100);
    // The count is both input and output, so it is set again before the second call.
    count = MODEL_LIST_CAPACITY;
    EXPECT_EQ(FindModelsInArea(5, fewer.data(), -1, &count, out), 0);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
}

// Both table writers: the store's and the one from the format alone.
class ModelLoad : public ModelCardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ModelLoad, AModelsUnitsLoadIntoTheRecordAndGoBack) {
    WriteModels(2, GetParam());
    MapInstance* m = OpenModels();
    ASSERT_EQ(open_, 0);
    // ModelUnits gives the model's units in the order mesh, extra, textures; the checks below and
    // the damage cases index them as 0, 1 and 2.
    const std::vector<KitModelUnit> units = ModelUnits(2);
    ModelPlacement p;
    const KitPlacement k = Placement(2, kVaduzX, kVaduzY);
    WritePlacement(PlacementFields{k.meshId, k.extraId, k.textureId, k.x, k.y, 1, {}}, &p);
    ModelRecord r;
    ASSERT_EQ(LoadModel(&p, &r), 0);
    EXPECT_EQ(r.meshId, 102u);
    EXPECT_EQ(r.extraId, 202u);
    EXPECT_EQ(r.textureUnitId, 302u);
    ASSERT_EQ(r.meshSize, units[0].unit.size());
    EXPECT_EQ(0, std::memcmp(r.mesh, units[0].unit.data(), r.meshSize));
    ASSERT_EQ(r.extraSize, units[1].unit.size());
    EXPECT_EQ(0, std::memcmp(r.extra, units[1].unit.data(), r.extraSize));
    EXPECT_EQ(r.textureCount, 3u);
    // The texture unit starts with a 260-byte table that the record leaves out, so the size counts
    // only the texture records behind it.
    EXPECT_EQ(r.texturesSize, units[2].unit.size() - 260);
    for (int i = 0; i < 3; ++i) {
        // Slots are counted from zero and texture ids from one: slot 0 holds id 1, slot 2 holds id
        // 3. The slot after the last texture keeps id 0.
        EXPECT_EQ(r.slots[i].id, uint32_t(i + 1));
        ASSERT_NE(r.slots[i].texture, nullptr);
        ModelTextureHead t;
        ReadTextureHead(r.slots[i].texture, &t);
        EXPECT_EQ(t.format, i == 0 ? 2 : i == 1 ? 0 : 1);
    }
    EXPECT_EQ(r.slots[3].id, 0u);
    EXPECT_EQ(m->modelTextureCount, 3);
    // A loaded model holds one reference on each of its three units until ReleaseModel gives them
    // back.
    EXPECT_EQ(CountUnitReferences(m), 3u);
    EXPECT_EQ(ReleaseModel(&r), 0);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}
INSTANTIATE_TEST_SUITE_P(Writers, ModelLoad, ::testing::Values(false, true));

TEST_F(ModelLayer, TextureIdsOneAndThreeFillSlotsZeroAndTwo) {
    std::vector<KitModelUnit> units = ModelUnits(1);
    std::vector<KitTexture> textures = KitLandmarkTextures(0);
    // Dropping the middle texture leaves a gap in the ids: the unit now holds two textures, with
    // ids 1 and 3.
    textures.erase(textures.begin() + 1);
    textures[1].id = 3;
    units[2].unit = BuildTextureUnit(textures);
    // The mesh names two textures, as the texture unit does.
    PutLe16(units[0].unit.data() + 26, 2);
    WriteModelCard({{ModelCell(), {Placement(1, kVaduzX, kVaduzY)}}}, units);
    OpenModels();
    ModelPlacement p;
    WritePlacement(PlacementFields{101, 201, 301, kVaduzX, kVaduzY, 1, {}}, &p);
    ModelRecord r;
    ASSERT_EQ(LoadModel(&p, &r), 0);
    EXPECT_EQ(r.textureCount, 2u);
    // Two rules meet here. The id fields are numbered 1, 2 for as many slots as there are
    // textures, while each texture pointer goes to the slot of its own id less one. So slot 1 has
    // an id but no texture, and slot 2 has a texture but id 0. Test the pointer, not the id, to
    // learn whether a texture is there.
    EXPECT_EQ(r.slots[0].id, 1u);
    EXPECT_NE(r.slots[0].texture, nullptr);
    EXPECT_EQ(r.slots[1].id, 2u);
    EXPECT_EQ(r.slots[1].texture, nullptr);
    EXPECT_EQ(r.slots[2].id, 0u);
    EXPECT_NE(r.slots[2].texture, nullptr);
    // The records lie back to back in the unit, so id 3 starts where id 1 ends; the gap in the ids
    // takes up no bytes.
    EXPECT_EQ(r.slots[2].texture, r.slots[0].texture + r.slots[0].size);
    ReleaseModel(&r);
}

// Each damage of the fixture list: the model does not load (209) and nothing stays held.
TEST_F(ModelLayer, DamagedUnitsGive209) {
    using Damage = void (*)(std::vector<KitModelUnit>&);
    struct Case {
        const char* what;
        Damage damage;
    };
    auto mesh = [](std::vector<KitModelUnit>& u) { return u[0].unit.data(); };
    (void)mesh;
    // Offsets written as 260 plus something fall in the first texture record, just behind the
    // texture table. The smaller ones fall in a unit's own head or table.
    const Case cases[] = {
        {"texture count 40",
         [](std::vector<KitModelUnit>& u) {
             // Both units get the same count, so the comparison between them passes and the limit
             // on the count itself has to catch it.
             PutLe16(u[0].unit.data() + 26, 40);
             PutLe32(u[2].unit.data(), 40);
         }},
        {"texture count other than the mesh's",
         [](std::vector<KitModelUnit>& u) { PutLe32(u[2].unit.data(), 2); }},
        {"an entry past the unit",
         [](std::vector<KitModelUnit>& u) { PutLe32(u[2].unit.data() + 8, 0x7FFFFFF0u); }},
        {"a record shorter than its head",
         [](std::vector<KitModelUnit>& u) { PutLe32(u[2].unit.data() + 8, 12); }},
        {"pixels short of width x height",
         [](std::vector<KitModelUnit>& u) { PutLe32(u[2].unit.data() + 260 + 12, 2047); }},
        {"pixels past the record",
         [](std::vector<KitModelUnit>& u) { PutLe32(u[2].unit.data() + 260 + 16, 40); }},
        {"format 7", [](std::vector<KitModelUnit>& u) { PutLe16(u[2].unit.data() + 260 + 4, 7); }},
        {"width 0", [](std::vector<KitModelUnit>& u) { PutLe16(u[2].unit.data() + 260 + 6, 0); }},
        {"a group's indices past the array",
         [](std::vector<KitModelUnit>& u) {
             // Two short of the end leaves no room for a triangle. With 36 indices the start
             // becomes 34, and a triangle would read 34, 35 and 36, while 35 is the last valid
             // one.
             const uint32_t indices = GetLe32(u[0].unit.data() + 32);
             PutLe16(u[0].unit.data() + 48 + 6, uint16_t(indices - 2));
         }},
        {"an index at the vertex count",
         [](std::vector<KitModelUnit>& u) {
             // The first index is set equal to the vertex count. Valid indices run from 0 to the
             // count less one, so this is the smallest value that must be refused.
             uint8_t* d = u[0].unit.data();
             PutLe16(d + GetLe32(d + 40), uint16_t(GetLe32(d + 28)));
         }},
        {"vertices past the unit",
         [](std::vector<KitModelUnit>& u) { PutLe32(u[0].unit.data() + 28, 0x01000000); }},
        {"a group table past the unit",
         [](std::vector<KitModelUnit>& u) { PutLe32(u[0].unit.data() + 36, 0xFFFFFFF0u); }},
        {"a mesh shorter than its head",
         [](std::vector<KitModelUnit>& u) { u[0].unit.resize(40); }},
        {"a texture unit shorter than its table",
         [](std::vector<KitModelUnit>& u) { u[2].unit.resize(200); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::vector<KitModelUnit> units = ModelUnits(1);
        c.damage(units);
        WriteModelCard({{ModelCell(), {Placement(1, kVaduzX, kVaduzY)}}}, units);
        MapInstance* m = OpenModels();
        ModelPlacement p;
        WritePlacement(PlacementFields{101, 201, 301, kVaduzX, kVaduzY, 1, {}}, &p);
        ModelRecord r;
        // The record is filled with junk first, so a null mesh pointer afterwards proves that the
        // failed load cleared it.
        std::memset(&r, 0x5A, sizeof r);
        EXPECT_EQ(LoadModel(&p, &r), MAPDB_DECOMPRESS_FAILED);
        EXPECT_EQ(r.mesh, nullptr);
        // Units that loaded before the damaged one was found must be let go too.
        EXPECT_EQ(CountUnitReferences(m), 0u);
    }
}

// Ids of different kinds overlap across models: model 150 has extra unit 350, which is also the
// texture unit id of model 50. An id therefore names a unit only together with its kind.
ModelPlacement PlacementOf(uint32_t n) {
    ModelPlacement p;
    WritePlacement(PlacementFields{100 + n, 200 + n, 300 + n, kVaduzX, kVaduzY, 1, {}}, &p);
    return p;
}

// Models fill the pool's low end and an engine block takes the rest but for room for one
// texture unit. While the models are held, nothing can be evicted: the next model never fits
// beside its own units and gives up after its retries (208) holding nothing. Released, they can
// go, but the units fit only once compaction has slid them down, which moves the unit table
// while the model loads: the load starts again, and the record points into the units where
// they lie at the end.
TEST_F(ModelLayer, AUnitTableMovedDuringTheLoadStartsItAgain) {
    constexpr uint32_t kModels = 150;
    WriteModels(kModels);
    MapInstance* m = OpenModels(500u << 10);
    ASSERT_EQ(open_, 0);
    const std::vector<KitModelUnit> target = ModelUnits(kModels);
    const int32_t textures = int32_t(target[2].unit.size());
    std::vector<ModelRecord> held;
    // Loading stops once the gap is smaller than three texture units. The second condition keeps
    // the last model out of the held ones, since it is the one loaded under pressure below.
    while (PoolGapSize(m->pool) >= 3 * textures && held.size() + 1 < kModels) {
        const ModelPlacement p = PlacementOf(uint32_t(held.size() + 1));
        held.emplace_back();
        ASSERT_EQ(LoadModel(&p, &held.back()), 0);
    }
    // This tells a full pool from a loop that merely ran out of models, in which case the rest of
    // the test would show nothing.
    ASSERT_LT(held.size() + 1, kModels) << "the pool did not fill";
    const ModelPlacement p = PlacementOf(kModels);
    struct Case {
        const char* what;
        bool releaseFirst;
        int32_t result;
    };
    // The order matters: the failing case needs the other models held, and the second case
    // releases them for good.
    for (const Case& c : {Case{"the others held", false, MAPDB_OUT_OF_MEMORY},
                          Case{"the others released", true, MAPDB_OK}}) {
        SCOPED_TRACE(c.what);
        if (c.releaseFirst) {
            for (ModelRecord& r : held)
                ASSERT_EQ(ReleaseModel(&r), 0);
        }
        const uint32_t others = c.releaseFirst ? 0u : uint32_t(3 * held.size());
        // The spacer leaves one texture unit plus 64 to 67 bytes, as its size is rounded down to a
        // multiple of four. With a gap of 9000 and a texture unit of 4001 it takes 4932 and leaves
        // 4068.
        void* spacer = MapAlloc(uint32_t(PoolGapSize(m->pool) - textures - 64) & ~3u);
        ASSERT_NE(spacer, nullptr);
        // Both counters are read after the spacer is allocated, so the differences below come from
        // this load alone.
        const uint8_t changes = m->unitTableChanges;
        const uint32_t uses = m->useCounter;
        ModelRecord r;
        EXPECT_EQ(LoadModel(&p, &r), c.result);
        if (c.result == MAPDB_OK) {
            EXPECT_NE(m->unitTableChanges, changes) << "the table did not move";
            const CellUnitEntry* e = FindUnitEntry(m, int32_t(300 + kModels), MODEL_UNIT_TEXTURES);
            ASSERT_NE(e, nullptr);
            // The upper part of UnitFlag counts loads in steps of UNIT_LOAD_ONE, and the division
            // drops the bits below. Two or more loads of the texture unit show the second attempt.
            EXPECT_GE(e->UnitFlag / UNIT_LOAD_ONE, 2u) << "the load did not start again";
            ASSERT_EQ(r.meshSize, target[0].unit.size());
            // Comparing whole contents catches a record that still points to where a unit lay
            // before compaction.
            EXPECT_EQ(0, std::memcmp(r.mesh, target[0].unit.data(), r.meshSize));
            ASSERT_EQ(r.extraSize, target[1].unit.size());
            EXPECT_EQ(0, std::memcmp(r.extra, target[1].unit.data(), r.extraSize));
            ASSERT_EQ(r.texturesSize, target[2].unit.size() - MODEL_TEXTURE_TABLE_BYTES);
            EXPECT_EQ(0, std::memcmp(r.textures, target[2].unit.data() + MODEL_TEXTURE_TABLE_BYTES,
                                     r.texturesSize));
            EXPECT_EQ(CountUnitReferences(m), 3u);
            EXPECT_EQ(ReleaseModel(&r), 0);
        } else {
            EXPECT_EQ(r.mesh, nullptr);
            // The mesh alone, then three units in each of the four attempts.
            EXPECT_GE(m->useCounter - uses, 1u + 4u * 2u);
        }
        // Whether the load failed or was released, the references of the other models must be
        // unchanged: three for each held model, or none once they are released.
        EXPECT_EQ(CountUnitReferences(m), others);
        // Freeing the spacer gives the gap back, so the next case can size its own.
        EXPECT_EQ(MapFree(spacer), 0);
    }
}

// The counterpart of the damage cases: sound units of all three kinds must pass, so a check made
// too strict shows up here.
TEST_F(ModelLayer, UnitCheckersAcceptTheKitsUnits) {
    for (int32_t kind = 0; kind < 3; ++kind) {
        const Bytes t = BuildTextureUnit(KitLandmarkTextures(kind));
        EXPECT_TRUE(TextureUnitSound(t.data(), uint32_t(t.size())));
        // The footprint is an L with an inward corner at (10, 10), so the mesh check also sees a
        // shape that is not convex.
        const std::vector<std::pair<double, double>> l = {{0, 0},   {30, 0},  {30, 10},
                                                          {10, 10}, {10, 25}, {0, 25}};
        const Bytes mesh = BuildMeshUnit(ExtrudeFootprint(l, 12, kind));
        EXPECT_TRUE(MeshUnitSound(mesh.data(), uint32_t(mesh.size())));
    }
}

} // namespace test_model_layer
