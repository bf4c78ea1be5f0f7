// The display-files card (the sample card with the kit's NAVIPOLY.PXD, NAVIRDEX.PXD and
// NAVILBL.PXD) through the running program: the optional layers draw the sample card's roads,
// and the label pass draws the label layer's records as the kit placed them (labels.tsv),
// hidden ones not at all.
#include "tests/e2e/frame_probe.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/framekit/named_views.h"
#include "tools/mapkit/display_files.h"
#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/patch_builder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_display_card_e2e {

using Label = NaviMapDrawProbe::DrawnLabel;

// A record of labels.tsv: its cell, kind, text and world points (one per character of a road
// name).
struct KitRecord {
    uint32_t cell = 0;
    int32_t band = 0;
    int32_t kind = 0; // as the label pass reports: 1 point, 2 road name, 4 shield
    std::u16string text;
    std::vector<std::pair<int32_t, int32_t>> world;
};

std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char16_t(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            out += char16_t((c & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else if (i + 2 < s.size()) {
            out += char16_t((c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            break;
        }
    }
    return out;
}

std::vector<KitRecord> ReadLabelList(const std::string& path) {
    std::vector<KitRecord> records;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // the head
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() < 9) continue;
        KitRecord r;
        r.cell = uint32_t(std::stoul(f[1]));
        r.band = std::stoi(f[2]);
        r.kind = f[3] == "point" ? 1 : f[3] == "line" ? 2 : 4;
        r.text = Utf16(f[6]);
        std::stringstream points(f[8]);
        for (std::string p; points >> p;) {
            const size_t comma = p.find(',');
            r.world.push_back({std::stoi(p.substr(0, comma)), std::stoi(p.substr(comma + 1))});
        }
        records.push_back(std::move(r));
    }
    return records;
}

class DisplayCardEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        LayStartableCard(card_);
        if (!ReadNamedViews(SampleCardTemplate() + ".views.txt", &views_))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        display_ = SampleCardTemplate() + ".display";
        ASSERT_TRUE(std::filesystem::exists(display_ + "/NAVILBL.PXD")) << display_;
    }
    // The kit's display files joined to the card: the display-files card.
    void AddDisplayFiles() {
        for (const char* name : {"NAVIPOLY.PXD", "NAVIRDEX.PXD", "NAVILBL.PXD"})
            std::filesystem::copy_file(display_ + "/" + name, card_ + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // Starts the program; true when its map view runs with the optional layer files as asked.
    bool Start(bool optional) {
        const std::string logs = card_ + "-log";
        std::filesystem::remove_all(logs);
        if (!StartThroughStartUp(logs)) return false;
        void* handle = dlopen(NaviProbedLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr) return false;
        draw_ = reinterpret_cast<int32_t (*)(NaviMapDrawProbe*)>(dlsym(handle, "NaviProbeMapDraw"));
        dlclose(handle);
        std::ifstream in(logs + "/debug_output.log");
        const std::string wanted = std::string("optional layer files ") + (optional ? "yes" : "no");
        for (std::string line; std::getline(in, line);)
            if (line.find("map view: map data open") != std::string::npos &&
                line.find(wanted) != std::string::npos)
                return draw_ != nullptr;
        return false;
    }
    // The road pixels of a view drawn without names (day colours of the sample styles).
    std::vector<bool> RoadMask(const NamedView& v) {
        std::vector<uint16_t> pixels;
        const NaviMapDrawProbe p = DrawNamedView(draw_, v, 1, &pixels, 0, true);
        EXPECT_EQ(p.result, 0) << v.name;
        std::set<uint16_t> road;
        for (uint32_t c : SampleFrameColours().roads)
            road.insert(uint16_t(As565(c)));
        std::vector<bool> mask(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            mask[i] = road.count(pixels[i]) != 0;
        return mask;
    }
    // The view drawn by the label pass: its labels.
    std::vector<Label> Labels(const NamedView& v,
                              std::vector<NaviMapDrawProbe::LayoutVisit>* visits = nullptr) {
        std::vector<Label> labels(4000);
        std::vector<uint16_t> pixels(800 * 480);
        NaviMapDrawProbe p{};
        p.centreX = v.centreX;
        p.centreY = v.centreY;
        p.scale = v.scale;
        p.angle = v.angle;
        p.force = 1;
        p.pixels = pixels.data();
        p.capacity = int32_t(pixels.size());
        p.labelPass = 1;
        p.labels = labels.data();
        p.labelCapacity = int32_t(labels.size());
        if (visits != nullptr) {
            visits->assign(400, {});
            p.visits = visits->data();
            p.visitCapacity = int32_t(visits->size());
        }
        intptr_t ok = 0;
        EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(draw_(&p)); }, &ok));
        EXPECT_EQ(p.result, 0) << v.name;
        EXPECT_LT(p.labelCount, p.labelCapacity);
        labels.resize(size_t(p.labelCount));
        if (visits != nullptr) visits->resize(size_t(p.visitCount));
        return labels;
    }

    std::vector<NamedView> views_;
    std::string display_;
    int32_t (*draw_)(NaviMapDrawProbe*) = nullptr;
};

// The named views north-up, turned and dense draw the roads of the sample card: road pixels
// of the two cards overlap by 95 % or more of their union.
TEST_F(DisplayCardEndToEnd, TheOptionalLayersDrawTheSampleCardsRoads) {
    std::map<std::string, std::vector<bool>> sample;
    const char* names[] = {"north", "rotated", "dense"};
    ASSERT_TRUE(Start(false));
    for (const char* name : names) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        sample[name] = RoadMask(*v);
    }
    ASSERT_TRUE(HarnessStop(nullptr));
    AddDisplayFiles();
    ASSERT_TRUE(Start(true)) << "the display-files card's map view has no optional files";
    for (const char* name : names) {
        const std::vector<bool> mask = RoadMask(*FindNamedView(views_, name));
        const std::vector<bool>& other = sample[name];
        int64_t both = 0, either = 0;
        for (size_t i = 0; i < mask.size(); ++i) {
            both += mask[i] && other[i];
            either += mask[i] || other[i];
        }
        ASSERT_GT(either, 2000) << name;
        const double iou = double(both) / double(either);
        std::printf("%s: road pixels %lld of %lld in both (IoU %.4f)\n", name,
                    static_cast<long long>(both), static_cast<long long>(either), iou);
        EXPECT_GE(iou, 0.95) << name;
    }
}

// With the label pass on, every label drawn is a record of the label layer at its place (points
// and characters within one world unit of the kit's, texts equal); road names read left to
// right or top to bottom; the twins the kit laid on a place read after it stay hidden; within a
// cell no two drawn labels overlap.
TEST_F(DisplayCardEndToEnd, TheLabelPassDrawsTheLabelLayersRecords) {
    const std::vector<KitRecord> records = ReadLabelList(display_ + "/labels.tsv");
    ASSERT_GT(records.size(), 100u);
    std::multimap<std::pair<uint32_t, std::u16string>, const KitRecord*> byText;
    for (const KitRecord& r : records)
        byText.insert({{r.cell, r.text}, &r});
    AddDisplayFiles();
    ASSERT_TRUE(Start(true));
    for (const char* name : {"north", "rotated", "dense"}) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        const std::vector<Label> labels = Labels(*v);
        int32_t kinds[5] = {0, 0, 0, 0, 0};
        std::set<std::pair<uint32_t, std::u16string>> places;
        for (const Label& l : labels) {
            // Kind 8: a place's symbol.
            ASSERT_TRUE(l.kind == 1 || l.kind == 2 || l.kind == 4 || l.kind == 8) << l.kind;
            const int32_t kind = l.kind == 8 ? 1 : l.kind;
            kinds[kind] += l.kind != 8;
            const std::u16string text(l.text);
            bool found = false;
            const auto [from, to] = byText.equal_range({l.cell, text});
            for (auto it = from; it != to && !found; ++it) {
                const KitRecord& r = *it->second;
                if (r.kind != kind) continue;
                // A road name turned on the screen reads its characters from the other end.
                const size_t n = r.world.size(), k = kind == 2 ? size_t(l.character) : 0;
                if (k >= n) continue;
                for (size_t at : {k, n - 1 - k})
                    found = found || (std::abs(r.world[at].first - l.worldX) <= 1 &&
                                      std::abs(r.world[at].second - l.worldY) <= 1);
            }
            EXPECT_TRUE(found) << name << ": a label of kind " << l.kind << " in cell " << l.cell
                               << " at " << l.worldX << "," << l.worldY << " is no record";
            if (l.kind == 1) places.insert({l.cell, text});
            if (l.kind == 8) continue;
        }
        EXPECT_GE(kinds[2], 20) << name << ": road-name characters";
        EXPECT_GE(kinds[4], 1) << name << ": shields";
        // A twin is drawn only where its place is not: it is read after it at the same point.
        int32_t twinned = 0;
        for (const auto& [cell, text] : places) {
            twinned += byText.count({cell, text + u"旁"}) != 0;
            if (text.size() < 2 || text.back() != u'旁') continue;
            EXPECT_EQ(places.count({cell, text.substr(0, text.size() - 1)}), 0u) << name;
        }
        EXPECT_GE(twinned, 1) << name << ": no place drawn whose twin is hidden";
        // Road names in reading order: the first character left of the last, or above it.
        std::map<std::pair<uint32_t, std::u16string>, std::vector<const Label*>> names;
        for (const Label& l : labels)
            if (l.kind == 2) names[{l.cell, std::u16string(l.text)}].push_back(&l);
        for (const auto& [key, chars] : names) {
            const Label* first = nullptr;
            const Label* last = nullptr;
            for (const Label* c : chars) {
                if (first == nullptr || c->character < first->character) first = c;
                if (last == nullptr || c->character > last->character) last = c;
            }
            if (first == last) continue;
            const int32_t dx = last->box[0] - first->box[0], dy = last->box[1] - first->box[1];
            EXPECT_TRUE(std::abs(dx) >= std::abs(dy) ? dx > 0 : dy > 0) << name;
        }
        // No two labels of a cell overlap (a road name's own characters may touch).
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                const Label& a = labels[i];
                const Label& b = labels[j];
                if (a.cell != b.cell) continue;
                if (a.kind == 2 && b.kind == 2 && std::u16string(a.text) == b.text) continue;
                EXPECT_FALSE(a.box[0] < b.box[2] && b.box[0] < a.box[2] && a.box[1] < b.box[3] &&
                             b.box[1] < a.box[3])
                    << name << ": labels " << i << " and " << j << " of cell " << a.cell;
            }
        std::printf("%s: %d place names, %d road-name characters, %d shields drawn\n", name,
                    kinds[1], kinds[2], kinds[4]);
    }
}

// Damaged label units on the card itself, read by the running program: the cells whose units
// the test damages draw none of their labels where the damage takes the unit's structure (cut
// off, counts or sizes beyond the unit, bands past their arrays), and only the records left
// whole where it takes single records (characters past the fraction table, a text past the
// pool); every other cell draws what it drew from the intact file, and every frame is drawn,
// the second of each view as the first.
TEST_F(DisplayCardEndToEnd, DamagedLabelUnitsLeaveTheRestDrawn) {
    AddDisplayFiles();
    // The named views, and the north view farther out (cells of the upper levels).
    std::vector<NamedView> views;
    for (const char* name : {"north", "rotated", "dense", "oneway"}) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        views.push_back(*v);
    }
    for (int32_t scale : {20000, 100000, 500000}) {
        NamedView v = views[0];
        v.name = "north at " + std::to_string(scale);
        v.scale = scale;
        views.push_back(v);
    }
    // A drawn label as text: kind, text, character and world point.
    const auto key = [](const Label& l) {
        std::string k = std::to_string(l.kind) + " " + std::to_string(l.character) + " " +
                        std::to_string(l.worldX) + "," + std::to_string(l.worldY) + " ";
        for (const char16_t* c = l.text; *c != 0; ++c)
            k += std::to_string(int(*c)) + ".";
        return k;
    };
    using Drawn = std::map<uint32_t, std::multiset<std::string>>; // by cell
    const auto draw = [&](const NamedView& v) {
        Drawn out;
        for (const Label& l : Labels(v))
            out[l.cell].insert(key(l));
        return out;
    };
    std::map<std::string, Drawn> intact;
    ASSERT_TRUE(Start(true));
    for (const NamedView& v : views)
        intact[v.name] = draw(v);
    ASSERT_TRUE(HarnessStop(nullptr));

    // The kit reads the file back as it wrote it.
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::vector<KitCell> cells;
    std::string error;
    ASSERT_TRUE(ReadKitLayerCells(card_, "NAVILBL.PXD", &cells, &error)) << error;
    KitLayerSpec spec;
    spec.role = 18;
    spec.subBlocks = 2;
    spec.cells = cells;
    ASSERT_EQ(BuildLayerFile(spec, nullptr), bytesOf(card_ + "/NAVILBL.PXD"));

    // One damage to each of the cells that draw the most of what it touches: road-name
    // characters, place names, or any label.
    std::map<uint32_t, std::array<size_t, 3>> drawnLabels; // all, place names, characters
    for (const auto& [view, byCell] : intact)
        for (const auto& [cell, labels] : byCell)
            for (const std::string& k : labels) {
                auto& n = drawnLabels[cell];
                ++n[0];
                n[1] += k.rfind("1 ", 0) == 0;
                n[2] += k.rfind("2 ", 0) == 0;
            }
    const std::pair<KitLabelDamage, int> damages[] = {
        {KitLabelDamage::FractionPastTable, 2}, {KitLabelDamage::TextPastPool, 1},
        {KitLabelDamage::Truncated, 0},         {KitLabelDamage::CountsTooLarge, 0},
        {KitLabelDamage::BandPastArray, 0},     {KitLabelDamage::SizesOutOfRange, 0},
    };
    std::map<uint32_t, KitLabelDamage> damaged;
    for (const auto& [d, counted] : damages) {
        std::vector<std::pair<size_t, uint32_t>> busiest;
        for (const auto& [cell, n] : drawnLabels)
            if (damaged.count(cell) == 0 && n[size_t(counted)] > 0)
                busiest.push_back({n[size_t(counted)], cell});
        std::sort(busiest.rbegin(), busiest.rend());
        bool done = false;
        for (size_t k = 0; k < busiest.size() && !done; ++k)
            for (KitCell& c : spec.cells)
                if (uint32_t(c.id) == busiest[k].second && !c.units.empty() &&
                    KitDamageLabelUnit(&c.units[0], d)) {
                    damaged[uint32_t(c.id)] = d;
                    done = true;
                    break;
                }
        ASSERT_TRUE(done) << "no drawn cell left for damage " << int(d);
    }
    ASSERT_EQ(WriteFileBytes(card_ + "/NAVILBL.PXD", BuildLayerFile(spec, nullptr)), 0);

    ASSERT_TRUE(Start(true));
    for (const NamedView& v : views) {
        const std::string& name = v.name;
        const Drawn now = draw(v);
        EXPECT_EQ(draw(v), now) << name << ": the second frame differs";
        for (const auto& [cell, labels] : intact[name]) {
            const auto it = damaged.find(cell);
            const auto drawn = now.find(cell);
            if (it == damaged.end()) {
                EXPECT_TRUE(drawn != now.end() && drawn->second == labels)
                    << name << ": cell " << cell << " is not damaged";
                continue;
            }
            const KitLabelDamage d = it->second;
            const bool structure =
                d != KitLabelDamage::FractionPastTable && d != KitLabelDamage::TextPastPool;
            if (structure) {
                EXPECT_TRUE(drawn == now.end()) << name << ": cell " << cell << " damage " << int(d)
                                                << " draws " << drawn->second.size();
                continue;
            }
            // The records left whole are drawn; no road-name character without its points.
            ASSERT_TRUE(drawn != now.end()) << name << ": cell " << cell << " damage " << int(d);
            const auto places = [](const std::multiset<std::string>& drawn) {
                return std::count_if(drawn.begin(), drawn.end(),
                                     [](const std::string& k) { return k.rfind("1 ", 0) == 0; });
            };
            // A place whose text is gone is not drawn (or its hidden twin takes its point).
            if (d == KitLabelDamage::TextPastPool && places(labels) >= 1) {
                EXPECT_NE(drawn->second, labels) << name << ": cell " << cell;
            }
            for (const std::string& k : drawn->second) {
                if (d == KitLabelDamage::FractionPastTable) {
                    EXPECT_NE(k.rfind("2 ", 0), 0u) << k;
                }
                // A label kept from the intact cell, or the twin the damaged place hid.
                EXPECT_TRUE(labels.count(k) != 0 || k.find(".26049.") != std::string::npos)
                    << name << ": cell " << cell << " draws " << k;
            }
        }
    }
    std::printf("%zu cells damaged among %zu drawn\n", damaged.size(), drawnLabels.size());
}

// A cell whose label unit holds more labels than the work arrays take, read by the running
// program: 3,000 place names ranked by their order (the last 500 least important) and one
// road name of 100 characters in front of them. The labels are kept as far as the arrays hold
// them: none of the last 500 is drawn, the road name keeps its first 63 characters, no label is
// drawn twice and none overlaps another; the other cells draw what they drew, frame after
// frame.
TEST_F(DisplayCardEndToEnd, CrowdedLabelUnitKeepsToTheWorkArrays) {
    AddDisplayFiles();
    const NamedView* dense = FindNamedView(views_, "dense");
    ASSERT_NE(dense, nullptr);
    const auto cellsOf = [](const std::vector<Label>& labels) {
        std::map<uint32_t, std::vector<Label>> out;
        for (const Label& l : labels)
            out[l.cell].push_back(l);
        return out;
    };
    ASSERT_TRUE(Start(true));
    const std::map<uint32_t, std::vector<Label>> intact = cellsOf(Labels(*dense));
    ASSERT_TRUE(HarnessStop(nullptr));
    ASSERT_GE(intact.size(), 2u);
    // The cell drawn with the most labels takes the crowd.
    uint32_t crowded = 0;
    for (const auto& [cell, labels] : intact)
        if (crowded == 0 || labels.size() > intact.at(crowded).size()) crowded = cell;

    std::vector<KitCell> cells;
    std::string error;
    ASSERT_TRUE(ReadKitLayerCells(card_, "NAVILBL.PXD", &cells, &error)) << error;
    KitLabelUnit crowd;
    crowd.bands.push_back({1000000, 3000, 0, 1, 0, 0, 0});
    // The road name across the view's centre, a character every 12 pixels.
    std::u16string longName;
    std::vector<std::pair<uint16_t, uint16_t>> chars;
    double upx = 0, upy = 0;
    KitUnitsPerPixel(dense->scale, dense->centreY, &upx, &upy);
    for (int32_t i = 0; i < 100; ++i) {
        longName += char16_t(u'a' + i % 26);
        uint16_t fx = 0, fy = 0;
        KitCellFraction(int32_t(crowded), dense->centreX + int32_t((i - 50) * 12 * upx),
                        dense->centreY, &fx, &fy);
        chars.push_back({fx, fy});
    }
    crowd.Line(157, 1, longName, chars);
    constexpr int32_t kPlaces = 3000, kLeastImportant = 500;
    std::vector<KitPoint> dropped; // where the least important ones stand
    for (int32_t i = 0; i < kPlaces; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "N%04d", i % 10000);
        const int32_t rank = i >= kPlaces - kLeastImportant ? 4 : 1 + i * 3 / kPlaces;
        // Scattered over a grid of 60 x 50, so every part of it holds places of every rank.
        const int32_t slot = i * 7 % kPlaces;
        const uint16_t fx = uint16_t(8000 + (slot % 60) * 800),
                       fy = uint16_t(8000 + (slot / 60) * 960);
        crowd.Point(2250, rank, 6, std::u16string(text, text + 5), fx, fy);
        if (rank == 4) dropped.push_back(KitFractionPoint(int32_t(crowded), fx, fy));
    }
    bool replaced = false;
    for (KitCell& c : cells)
        if (uint32_t(c.id) == crowded && !c.units.empty()) {
            c.units[0] = crowd.Build();
            replaced = true;
        }
    ASSERT_TRUE(replaced) << crowded;
    KitLayerSpec spec;
    spec.role = 18;
    spec.subBlocks = 2;
    spec.cells = cells;
    ASSERT_EQ(WriteFileBytes(card_ + "/NAVILBL.PXD", BuildLayerFile(spec, nullptr)), 0);

    ASSERT_TRUE(Start(true));
    const std::vector<Label> first = Labels(*dense);
    const std::map<uint32_t, std::vector<Label>> now = cellsOf(first);
    const std::vector<Label> second = Labels(*dense);
    ASSERT_EQ(second.size(), first.size()) << "the second frame differs";
    for (const auto& [cell, labels] : intact) {
        if (cell == crowded) continue;
        ASSERT_TRUE(now.count(cell) != 0) << cell;
        EXPECT_EQ(now.at(cell).size(), labels.size()) << cell;
    }
    ASSERT_TRUE(now.count(crowded) != 0) << "the crowded cell draws nothing";
    std::set<std::u16string> places;
    int32_t characters = 0;
    const std::vector<Label>& drawn = now.at(crowded);
    for (const Label& l : drawn) {
        const std::u16string text(l.text);
        if (l.kind == 2) {
            EXPECT_EQ(text, longName.substr(0, 63));
            EXPECT_LT(l.character, 63);
            ++characters;
            continue;
        }
        if (l.kind != 1) continue;
        ASSERT_EQ(text.size(), 5u);
        const int32_t index = std::stoi(std::string(text.begin() + 1, text.end()));
        EXPECT_LT(index, kPlaces - kLeastImportant) << "a place past the arrays' room";
        EXPECT_TRUE(places.insert(text).second) << "drawn twice";
    }
    EXPECT_GE(places.size(), 10u);
    // Where places are drawn, the least important ones stood too.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const Label& l : drawn)
        if (l.kind == 1) {
            x0 = std::min(x0, l.worldX), x1 = std::max(x1, l.worldX);
            y0 = std::min(y0, l.worldY), y1 = std::max(y1, l.worldY);
        }
    EXPECT_GE(std::count_if(dropped.begin(), dropped.end(),
                            [&](const KitPoint& p) {
                                return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
                            }),
              10);
    EXPECT_GE(characters, 1);
    // Place names (and the characters of different names) stand apart.
    for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j) {
            const Label& a = drawn[i];
            const Label& b = drawn[j];
            if (a.kind == 8 || b.kind == 8 || (a.kind == 2 && b.kind == 2)) continue;
            EXPECT_FALSE(a.box[0] < b.box[2] && b.box[0] < a.box[2] && a.box[1] < b.box[3] &&
                         b.box[1] < a.box[3])
                << "labels " << i << " and " << j;
        }
    std::printf("crowded cell %u: %zu place names and %d road-name characters drawn\n", crowded,
                places.size(), characters);
}

// A cell whose layout is larger than the label cache's largest block (190 road names of 63
// characters: 171,032 bytes against 131,072), read by the running program: the cell draws no
// labels and is asked again in the next frame, never cached, while the other cell of the view
// draws what it drew and is cached from its second frame on.
TEST_F(DisplayCardEndToEnd, LayoutBeyondTheCachesBlocksLeavesItsCellUnlabelled) {
    AddDisplayFiles();
    const NamedView* dense = FindNamedView(views_, "dense");
    ASSERT_NE(dense, nullptr);
    std::map<uint32_t, size_t> intact;
    ASSERT_TRUE(Start(true));
    for (const Label& l : Labels(*dense))
        ++intact[l.cell];
    ASSERT_TRUE(HarnessStop(nullptr));
    ASSERT_GE(intact.size(), 2u);
    const uint32_t crowded = intact.begin()->first;

    std::vector<KitCell> cells;
    std::string error;
    ASSERT_TRUE(ReadKitLayerCells(card_, "NAVILBL.PXD", &cells, &error)) << error;
    KitLabelUnit crowd;
    constexpr int32_t kNames = 190, kChars = 63;
    crowd.bands.push_back({1000000, 0, 0, kNames, 0, 0, 0});
    for (int32_t n = 0; n < kNames; ++n) {
        std::u16string name;
        std::vector<std::pair<uint16_t, uint16_t>> chars;
        for (int32_t i = 0; i < kChars; ++i) {
            name += char16_t(u'a' + (n + i) % 26);
            chars.push_back({uint16_t(4000 + 900 * i), uint16_t(4000 + 300 * n)});
        }
        crowd.Line(157, 1 + n % 4, name, chars);
    }
    bool replaced = false;
    for (KitCell& c : cells)
        if (uint32_t(c.id) == crowded && !c.units.empty()) {
            c.units[0] = crowd.Build();
            replaced = true;
        }
    ASSERT_TRUE(replaced) << crowded;
    KitLayerSpec spec;
    spec.role = 18;
    spec.subBlocks = 2;
    spec.cells = cells;
    ASSERT_EQ(WriteFileBytes(card_ + "/NAVILBL.PXD", BuildLayerFile(spec, nullptr)), 0);

    ASSERT_TRUE(Start(true));
    for (int32_t frame = 0; frame < 3; ++frame) {
        std::vector<NaviMapDrawProbe::LayoutVisit> visits;
        std::map<uint32_t, size_t> drawn;
        for (const Label& l : Labels(*dense, &visits))
            ++drawn[l.cell];
        EXPECT_EQ(drawn.count(crowded), 0u) << "frame " << frame;
        for (const auto& [cell, n] : intact)
            if (cell != crowded) {
                EXPECT_EQ(drawn[cell], n) << "frame " << frame << " cell " << cell;
            }
        for (const NaviMapDrawProbe::LayoutVisit& v : visits) {
            if (v.cell == crowded) {
                EXPECT_EQ(v.cached, 0) << "frame " << frame << ": asked again, never kept";
            } else if (intact.count(v.cell) != 0) {
                EXPECT_EQ(v.cached, frame > 0 ? 1 : 0) << "frame " << frame << " cell " << v.cell;
            }
        }
        EXPECT_EQ(std::count_if(visits.begin(), visits.end(),
                                [&](const auto& v) { return v.cell == crowded; }),
                  1)
            << "frame " << frame;
    }
}

} // namespace test_display_card_e2e
