// libFuzzer target of the route's stored forms. The first byte of the input chooses the form: bit 0
// a saved route read from a file on the scratch card (else from a buffer), bit 1 a load that
// keeps the store's first leg, bit 2 a route copy (its first 16 bytes the header); the rest is
// the stream or copy. A route that loads is saved again (it must give the bytes it used), copied
// out and in; whatever fails must leave no route (a load) or the store as it was (a copy).
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "routeplan/saved_route.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/routeplan/fuzz_route_store.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using fuzzroute::Fill;
using fuzzroute::Saved;
using fuzzroute::Store;

bool NoRoute(const Store& s) {
    return s.head.present == 0 && s.head.sectionList.count == 0 && s.head.linkCount == 0;
}

} // namespace

void FuzzWriteSeeds(const std::string&) {
    FuzzNoCardSeeds("a route is saved while a route is planned; the sample card holds none");
    Store s;
    int seed = 0;
    for (const auto& counts :
         std::vector<std::vector<uint32_t>>{{10, 0}, {3, 1, 5}, {1}, {40, 2}}) {
        Fill(&s, counts);
        FuzzBytes stream = Saved(&s);
        for (uint8_t mode : {0, 1, 2}) {
            FuzzBytes input{mode};
            input.insert(input.end(), stream.begin(), stream.end());
            FuzzSeed("saved" + std::to_string(seed++), input);
        }
        FuzzBytes copy(RoutePlan_CopyRouteSize(&s.nav));
        RouteCopyHeader header{};
        if (RoutePlan_CopyRouteOut(&s.nav, &header, copy.data(), int32_t(copy.size())) == 0) {
            FuzzBytes input{4};
            const auto* h = reinterpret_cast<const uint8_t*>(&header);
            input.insert(input.end(), h, h + sizeof header);
            input.insert(input.end(), copy.begin(), copy.end());
            FuzzSeed("copy" + std::to_string(seed++), input);
        }
    }
    // The card kit's streams, written apart from the planner, when Python is at hand.
    const std::string dir = FuzzCard() + "/kitroutes";
    const std::string run =
        OracleCommand("tools/routekit/savedroute.py") + " '" + dir + "' > /dev/null 2>&1";
    if (std::system(run.c_str()) == 0)
        for (const auto& f : std::filesystem::directory_iterator(dir)) {
            if (f.path().extension() != ".route") continue;
            FuzzBytes input{0};
            const FuzzBytes bytes = FuzzReadFile(f.path().string());
            input.insert(input.end(), bytes.begin(), bytes.end());
            FuzzSeed("kit-" + f.path().stem().string(), input);
        }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static Store* s = new Store;
    const uint8_t mode = data[0];
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    Fill(s, {4});
    if (mode & 4) {
        if (n < sizeof(RouteCopyHeader)) return 0;
        RouteCopyHeader header;
        std::memcpy(&header, body, sizeof header);
        const FuzzBytes before = Saved(s);
        std::vector<uint8_t> copy(body + sizeof header, body + n);
        if (RoutePlan_CopyRouteIn(&s->nav, &header, copy.data(), uint32_t(copy.size())) != 0 &&
            Saved(s) != before)
            std::abort(); // a refused copy changed the store
        return 0;
    }
    std::vector<uint8_t> stream(body, body + n);
    stream.reserve(1); // an empty stream is still a stream: its load fails on the missing head
    uint32_t used = 0;
    int32_t rc;
    if (mode & 1) {
        FuzzPutFile("route.bin", stream.data(), stream.size());
        Stream* file =
            FileOpen((std::string(port::kDefaultProgramFolder) + "\\route.bin").c_str(), "rb");
        if (file == nullptr) return 0;
        rc = RoutePlan_LoadRoute(&s->nav, 1, (mode & 2) ? 0 : -1, file, 0, &used);
        FileClose(file);
    } else {
        rc = RoutePlan_LoadRoute(&s->nav, 0, (mode & 2) ? 0 : -1, stream.data(),
                                 uint32_t(stream.size()), &used);
    }
    if (rc != 0) {
        if (!NoRoute(*s)) std::abort(); // a failed load left a route
        return 0;
    }
    // What loaded saves as a stream that loads as itself: it uses all of its bytes and saves
    // again unchanged.
    const FuzzBytes again = Saved(s);
    FuzzBytes reread = again;
    if (again.empty() || used > n ||
        RoutePlan_LoadRoute(&s->nav, 0, -1, reread.data(), uint32_t(reread.size()), &used) != 0 ||
        used != again.size() || Saved(s) != again)
        std::abort();
    FuzzBytes copy(RoutePlan_CopyRouteSize(&s->nav));
    RouteCopyHeader header{};
    if (!copy.empty() &&
        RoutePlan_CopyRouteOut(&s->nav, &header, copy.data(), int32_t(copy.size())) == 0) {
        RoutePlan_ClearRoute(&s->nav);
        if (RoutePlan_CopyRouteIn(&s->nav, &header, copy.data(), uint32_t(copy.size())) != 0 ||
            Saved(s) != again)
            std::abort();
    }
    return 0;
}
