// libFuzzer target of the re-plan's backup (BkRoute.pxd, or its map-pool block): the records of
// the backed-up route that followed the car's record are put back behind the store's last leg.
// Input: byte 0 bit 0 the backup read from a file on the scratch card (else from a buffer),
// byte 1 the store's leg count (1..11), byte 2 the leg asked for, bytes 3-4 the record; the rest
// is the backup. A refused backup leaves the store as it was; one that is taken leaves a store
// within its table, whose last leg counts the records it holds.
#include "core/navcontext.h"
#include "platform/fileio.h"
#include "port/win_file.h"
#include "routeplan/replan.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/routeplan/fuzz_route_store.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz_backup_route {

using fuzzroute::Fill;
using fuzzroute::Saved;
using fuzzroute::Store;

constexpr size_t kHead = 5;

// A store of `legs` legs whose last leg holds only its first record, as after a re-plan that
// kept the car's record: the planner context holds it.
void Reset(Store* s, uint32_t legs) {
    std::vector<uint32_t> counts(legs, 3);
    counts.back() = 1;
    Fill(s, counts);
    s->nav.routePlan->route = &s->head;
    s->nav.routePlan->viaLimit = fuzzroute::kViaLimit;
}

FuzzBytes Input(uint8_t mode, uint8_t legs, uint8_t leg, uint16_t record, const FuzzBytes& backup) {
    FuzzBytes input{mode, legs, leg, uint8_t(record), uint8_t(record >> 8)};
    input.insert(input.end(), backup.begin(), backup.end());
    return input;
}

bool SameStore(const Store& a, const Store& b) {
    return a.head.linkCount == b.head.linkCount && a.head.present == b.head.present &&
           a.head.sectionList.count == b.head.sectionList.count &&
           std::memcmp(a.sections, b.sections, sizeof a.sections) == 0 &&
           std::memcmp(a.links, b.links,
                       sizeof(RouteLinkRecord) *
                           size_t(a.head.linkCount > 0 ? a.head.linkCount : 0)) == 0;
}

} // namespace fuzz_backup_route

using namespace fuzz_backup_route;

void FuzzWriteSeeds(const std::string&) {
    FuzzNoCardSeeds("the backup is written by a re-plan; the sample card holds none");
    Store s;
    int seed = 0;
    for (const auto& counts : std::vector<std::vector<uint32_t>>{{10}, {3, 1, 5}, {40, 2}}) {
        Fill(&s, counts);
        const FuzzBytes backup = Saved(&s);
        const uint8_t legs = uint8_t(counts.size());
        for (uint8_t mode : {0, 1})
            for (uint16_t record : {uint16_t(0), uint16_t(counts.back() / 2)})
                FuzzSeed("backup" + std::to_string(seed++),
                         Input(mode, legs, uint8_t(legs - 1), record, backup));
    }
    // The card kit's streams, written apart from the planner, when Python is at hand.
    const std::string dir = FuzzCard() + "/kitroutes";
    const std::string run =
        OracleCommand("tools/routekit/savedroute.py") + " '" + dir + "' > /dev/null 2>&1";
    if (std::system(run.c_str()) == 0)
        for (const auto& f : std::filesystem::directory_iterator(dir)) {
            if (f.path().extension() != ".route") continue;
            FuzzSeed("kit-" + f.path().stem().string(),
                     Input(1, 1, 0, 0, FuzzReadFile(f.path().string())));
        }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    static Store* s = new Store;
    static Store* before = new Store;
    const uint32_t legs = 1 + data[1] % fuzzroute::kViaLimit;
    const int32_t leg = int8_t(data[2]);
    const int32_t record = int16_t(uint16_t(data[3] | data[4] << 8));
    Reset(s, legs);
    std::memcpy(before->sections, s->sections, sizeof s->sections);
    std::memcpy(before->links, s->links, sizeof s->links);
    before->head.linkCount = s->head.linkCount;
    before->head.present = s->head.present;
    before->head.sectionList.count = s->head.sectionList.count;
    std::vector<uint8_t> backup(data + kHead, data + size);
    backup.reserve(1);
    uint32_t bytes = 0;
    int32_t rc;
    if (data[0] & 1) {
        FuzzPutFile("BkRoute.pxd", backup.data(), backup.size());
        Stream* file =
            FileOpen((std::string(port::kDefaultProgramFolder) + "\\BkRoute.pxd").c_str(), "r+b");
        if (file == nullptr) return 0;
        rc = RoutePlan_RestoreRoute(&s->nav, 1, leg, record, file, 0, &bytes);
        FileClose(file);
    } else {
        rc = RoutePlan_RestoreRoute(&s->nav, 0, leg, record, backup.data(), uint32_t(backup.size()),
                                    &bytes);
    }
    if (rc != 0) {
        if (!SameStore(*s, *before)) std::abort(); // a refused backup changed the route
        return 0;
    }
    const RouteSectionList& list = s->head.sectionList;
    uint32_t held = 0;
    for (uint32_t k = 0; k < list.count; ++k)
        held += RouteSectionLinkCount(list.sections[k]);
    if (s->head.linkCount < before->head.linkCount || s->head.linkCount > fuzzroute::kCapacity ||
        held != uint32_t(s->head.linkCount) || ((data[0] & 1) == 0 && bytes > backup.size()))
        std::abort();
    return 0;
}
