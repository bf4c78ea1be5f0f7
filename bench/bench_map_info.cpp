// Loading the map's publication data at start-up (PXDMAPINF.PXD as the kit's Python writer
// makes it for the sample card): open, header, digest, inflate, the fields copied.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hmi/resource_file.h"
#include "hmi/screens/menus/help/map_info.h"
#include "port/win_file.h"
#include "tests/build_paths.h"

namespace {

void BM_LoadMapInfoFile(benchmark::State& state) {
    const std::string card = std::filesystem::temp_directory_path() / "navi_bench_map_info";
    std::filesystem::create_directories(card);
    const std::string command = "/usr/bin/python3 " + NaviSourceDir() +
                                "/tools/mapinfokit/make_map_info.py card '" + card +
                                "/PXDMAPINF.PXD'";
    if (std::system(command.c_str()) != 0 || port::MountCard(card) != 1) {
        state.SkipWithError("the kit's map information file could not be made");
        return;
    }
    AllocBitmapBuffers();
    for (auto _ : state) {
        const int32_t r = LoadMapInfoFile();
        if (r != 0) state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(GetMapInfoText(6));
    }
    port::UnmountAll();
    std::filesystem::remove_all(card);
}
BENCHMARK(BM_LoadMapInfoFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
