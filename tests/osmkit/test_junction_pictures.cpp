// The sample card's junction pictures as the kit makes them (make_osm_map, draw_junctions.py,
// make_picture_file, once per test run for the sample card): found from the road records the way
// guidance finds them, and read back byte-equal to what was drawn; the JPEG ones decoded by the
// system's decoder as ImageMagick decodes them.
#include "tests/mapdb/map_card_fixture.h"

#include "gfx/jpeg_decoder.h"
#include "guidance/road_links.h"

#include "mapdb/picture_store.h"
#include "mapdb/road_records.h"
#include "mapdb/road_search.h"
#include "mapdb/unit_store.h"
#include "tests/build_paths.h"
#include "tests/harness/file_bytes.h"
#include "tests/gfx/jpeg_model.h"
#include "tests/gfx/jpeg_reference.h"
#include "tools/osmkit/junction_pictures.h"
#include "tests/harness/sample_map.h"
#include "tests/osmkit/sample_extract.h"

#include <cstdlib>

namespace test_junction_pictures {

// The shared fixture under this program's own suite name: ctest knows a suite by its name
// alone.
using JunctionPictureCard = MapCardTest;

struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(800 * 480 * 2);
    PictureImage image{};
    Image() {
        image.buffer = bytes.data();
        image.capacity = int32_t(bytes.size());
    }
    Bytes Read() const { return Bytes(bytes.begin(), bytes.begin() + image.unpackedSize); }
};

void ExpectDecodedAsReference(const Bytes& jpeg, const std::string& file) {
    SCOPED_TRACE(file);
    static JpegDecoder dec;
    static std::vector<uint16_t> pixels(JPEG_PIXEL_LIMIT_BYTES / 2);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(DecodeJpegHeader(&dec, jpeg.data(), uint32_t(jpeg.size()), &w, &h), JPEG_DECODED)
        << dec.errorText;
    ASSERT_EQ(DecodeJpegPixels(&dec, pixels.data(), JPEG_PIXEL_LIMIT_BYTES, nullptr), JPEG_DECODED);
    ReferenceImage ref = ReferenceDecode(jpeg);
    ASSERT_EQ(ref.width, w) << "ImageMagick (convert) could not decode it";
    EXPECT_EQ(ref.height, h);
    EXPECT_EQ(CompareWithReference(ref, pixels.data(), JpegRowPixels(&dec), JPEG_PIXEL_LIMIT_BYTES),
              "");
    EXPECT_EQ(CompareWithModel(ModelDecode(jpeg), pixels.data(), JpegRowPixels(&dec),
                               JPEG_PIXEL_LIMIT_BYTES),
              "");
}

TEST_F(JunctionPictureCard, SampleCardJunctionPicturesAreFoundAndReadBack) {
    std::string extract = CachedSampleExtract();
    if (extract.empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    const std::string card = dir_.string();
    ASSERT_EQ(LaySampleMap(card), "");
    const std::string drawn = LaySamplePictures(card);
    ASSERT_NE(drawn, "") << "the sample card has no junction pictures (python3-pil)";

    // The junctions as the compiler chose them (the same run again, in this process).
    RoadInput input;
    std::string error;
    ASSERT_TRUE(ReadOsmFile(extract, &input, &error)) << error;
    std::vector<std::u16string> words;
    ASSERT_TRUE(LoadPlaceWords(JIEBA_DICTIONARY, &words, &error)) << error;
    CompiledRoads roads = CompileRoads(input, &words);
    JunctionPictures pictures = AddJunctionPictures(input, &roads, kVaduzX, kVaduzY);
    ASSERT_EQ(pictures.junctions.size(), size_t(KIT_JUNCTIONS));

    Open();
    ASSERT_EQ(OpenPictureStore(800, 480), 0);
    std::string jpegs;
    for (size_t n = 0; n < pictures.junctions.size(); ++n) {
        const KitJunction& j = pictures.junctions[n];
        SCOPED_TRACE(n);
        // Guidance's way in: the entry link near the junction carries the picture key.
        int32_t cell = 0, link = 0;
        uint16_t key1 = 0, key2 = 0;
        ASSERT_EQ(FindPictureLinkNear(j.x, j.y, 1500, &cell, &link, &key1, &key2), 0);
        EXPECT_EQ(cell, j.cell);
        EXPECT_EQ(link, j.entryLink);
        EXPECT_EQ(key1, j.item);
        EXPECT_EQ(key2, j.item);
        // One id per exit, each the exit link's road-extra word.
        uint32_t ids[64];
        int32_t count = 64;
        ASSERT_EQ(ListItemPictureIds(j.cell, key1, &count, ids), 0);
        ASSERT_EQ(size_t(count), j.exitLinks.size());
        RoadView rv;
        ASSERT_EQ(rv.Open(j.cell, 6), 0);
        for (int32_t e = 0; e < count; ++e) {
            LinkAttrInfo attr;
            ASSERT_TRUE(ReadLinkAttr(rv.u, j.exitLinks[size_t(e)], &attr));
            EXPECT_EQ(attr.trafficCode, ids[e]);
            EXPECT_EQ(ids[e], j.exitIds[size_t(e)]);
            // Named by the exit's stretch, whose code its other links carry too.
            EXPECT_GE(ids[e], KIT_FIRST_TRAFFIC_CODE);

            PictureHandle h;
            ASSERT_EQ(GetItemPicture(j.cell, key1, ids[e], &h), 0);
            // The caption names the junction and where the exit's sign goes ('@').
            EXPECT_EQ(std::u16string(h.caption), j.name + u"@");
            // The exit's sign, as guidance reads it for the way out of the junction, names the
            // road the exit leads to.
            RoadNodeInfo start{};
            ASSERT_TRUE(ReadRoadNode(rv.u, attr.startNode, &start));
            const int32_t away = start.x == j.x && start.y == j.y ? 0 : 1;
            char16_t sign[257] = {}, name[64] = {};
            ASSERT_EQ(GetLinkSignText(uint32_t(j.cell), j.exitLinks[size_t(e)], away, sign,
                                      int16_t(sizeof sign)),
                      0);
            ASSERT_EQ(
                CopyLinkName(uint32_t(j.cell), j.exitLinks[size_t(e)], name, int16_t(sizeof name)),
                0);
            EXPECT_NE(name[0], 0);
            EXPECT_EQ(std::u16string(sign), std::u16string(name));
            const struct {
                uint32_t kind;
                int32_t mode;
                std::string file;
            } reads[] = {
                {PICTURE_KIND_DAY, 1, std::to_string(KitJunctionPicture(int32_t(n), 0)) + ".jpg"},
                {PICTURE_KIND_NIGHT, 1, std::to_string(KitJunctionPicture(int32_t(n), 1)) + ".jpg"},
                {PICTURE_KIND_DAY, 2,
                 std::to_string(KitJunctionPicture(int32_t(n), 2 + e)) + ".565"},
                {PICTURE_KIND_NIGHT, 2,
                 std::to_string(KitJunctionPicture(int32_t(n), 2 + e)) + ".565"},
            };
            for (const auto& r : reads) {
                Image image;
                ASSERT_EQ(GetPictureImage(&h, r.kind, r.mode, &image.image), 0) << r.file;
                Bytes expected = ReadFileBytes(drawn + "/" + r.file);
                ASSERT_FALSE(expected.empty()) << r.file;
                EXPECT_TRUE(image.Read() == expected) << r.file;
                EXPECT_EQ(image.image.width, 800);
                EXPECT_EQ(image.image.height, 480);
                EXPECT_EQ(image.image.method,
                          r.mode == 1 ? PICTURE_METHOD_JPEG : PICTURE_METHOD_ZLIB);
                // What the map screens hand to the decoder: decoded here as the picture thread
                // does it, and for Pillow to open below.
                if (r.mode == 1 && e == 0) {
                    ExpectDecodedAsReference(image.Read(), r.file);
                    std::string out = card + "." + r.file;
                    ASSERT_EQ(WriteFileBytes(out, image.Read()), 0);
                    jpegs += " '" + out + "'";
                }
            }
        }
    }
    std::string pillow =
        "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
        "    im = Image.open(f)\n    im.load()\n"
        "    assert im.format == 'JPEG' and im.size == (800, 480), f\n"
        "    assert not im.info.get('progressive'), f\n"
        "    assert len(open(f, 'rb').read()) < 512000, f\n\"" +
        jpegs;
    EXPECT_EQ(std::system(pillow.c_str()), 0);
    EXPECT_EQ(CountUnitReferences(GetMapInstance()), 0u);
    EXPECT_EQ(std::system(("rm -rf '" + card + ".'*").c_str()), 0);
}

} // namespace test_junction_pictures
