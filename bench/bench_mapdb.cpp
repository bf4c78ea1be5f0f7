// The cell-unit cache on the sample card's map (compiled from the cached OpenStreetMap
// extract), beside plain pread and zlib uncompress of the same blocks in the same run.
#include "core/navcontext.h"
#include "bench/bench_card.h"
#include "mapdb/cell_grid.h"
#include "mapdb/cell_index.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "port/win_file.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Where one compressed block lies in the road file, with its byte count as stored and after
// inflating. Prepare fills the list from the index so that the peer can read the same blocks
// without it.
struct Block {
    int32_t offset;
    uint32_t stored, inflated;
};

// State shared by all the benchmarks here. nav.mapInstance points into memory, so memory must not
// be resized while an instance is in use.
struct Bench {
    bool ready = false;
    std::string card;
    std::vector<uint8_t> memory;
    NavContext nav{};
    std::vector<int32_t> cells;
    std::vector<Block> blocks;
    uint64_t inflatedBytes = 0;
};

Bench& B() {
    static Bench b;
    return b;
}

// Builds a fresh map instance of the given size, which is how the benchmarks get an empty cache.
// The old instance is freed first because it lives in the buffer that assign then overwrites;
// pointers and views taken from it are dead afterwards.
void StartInstance(uint32_t bytes) {
    Bench& b = B();
    FreeMapDatabase();
    b.memory.assign(bytes + 16, 0);
    std::memset(&b.nav, 0, sizeof b.nav);
    std::snprintf(b.nav.programFolder, sizeof b.nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    // Rounds the start up to a multiple of 16, which the 16 spare bytes allow for: an address
    // ending in 8 moves up by 8 and still has the full size behind it.
    b.nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(b.memory.data()) + 15) & ~uintptr_t(15));
    b.nav.mapInstanceSize = bytes;
    InitMapDatabase(&b.nav);
    OpenMapInstance(b.nav.mapInstance);
}

// Does its work once per process. ready is set only at the end, so after a failure the next
// benchmark tries again and reports its own skip.
bool Prepare(benchmark::State& state) {
    Bench& b = B();
    if (b.ready) return true;
    b.card = MakeBenchCard("card");
    if (b.card.empty()) {
        state.SkipWithError(
            "no sample map: run scripts/fetch_osm_extract.sh and build make_osm_map");
        return false;
    }
    port::MountCard(b.card);
    StartInstance(7u << 20);
    MapInstance* m = b.nav.mapInstance;
    b.cells.resize(128);
    int32_t n = ListIndexedCells(1, b.cells.data(), 128);
    b.cells.resize(size_t(n > 0 ? n : 0));
    // The blocks of every cell, as the index names them.
    LayerFileRecord* r = m->fileRole1;
    for (int32_t cell : b.cells) {
        int32_t parent = ParentCellOf(cell);
        CellIndexEntry e, own;
        LoadCellIndexPage(m, parent, r->file, &r->index);
        LookupCellInPage(&r->index, parent, &e);
        int32_t px0, py0, px1, py1, x0, y0, x1, y1;
        CellRect(parent, &px0, &py0, &px1, &py1);
        CellRect(cell, &x0, &y0, &x1, &y1);
        // The cell's column and row within its parent, from the distance between their corners: a
        // cell 225000 units along x and 75000 along y from the parent's corner gives 2 and 1.
        LookupSubCellIndex(&r->index, r->file, e.subCellOffset, int32_t(e.subCellInflated),
                           (x0 - px0) / 112500, (y0 - py0) / 75000, &own);
        // The index entry has one offset for three blocks stored back to back, so each starts
        // where the last ended: offset 1000 with stored sizes 300 and 200 gives 1000, 1300 and
        // 1500.
        int32_t at = own.offset;
        for (int s = 0; s < 3; ++s) {
            b.blocks.push_back({at, own.stored[s], own.inflated[s]});
            b.inflatedBytes += own.inflated[s];
            at += int32_t(own.stored[s]);
        }
    }
    b.ready = true;
    return true;
}

void BM_CachedLayer6Pair(benchmark::State& state) {
    if (!Prepare(state)) return;
    StartInstance(7u << 20);
    int32_t cell = CellIdAtPoint(1, 419475240, 169707600);
    CellUnitView v;
    // This untimed load fills the cache, so the loop times a hit together with its release.
    LoadCellUnit(cell, 6, &v);
    ReleaseCellUnit(&v);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadCellUnit(cell, 6, &v));
        ReleaseCellUnit(&v);
    }
}
BENCHMARK(BM_CachedLayer6Pair);

// Every level-1 road cell (kinds 3, 2, 5) into an empty cache.
void BM_AllRoadCellsCold(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    for (auto _ : state) {
        // Rebuilding the instance is kept out of the timing; only the loads into the empty cache
        // count.
        state.PauseTiming();
        StartInstance(7u << 20);
        state.ResumeTiming();
        for (int32_t cell : b.cells) {
            CellUnitView v;
            LoadCellUnit(cell, 6, &v);
            ReleaseCellUnit(&v);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.inflatedBytes));
}
BENCHMARK(BM_AllRoadCellsCold)->Unit(benchmark::kMillisecond);

// The peer: plain pread, the descramble and zlib uncompress of the same blocks (no index,
// no cache, no pool).
void BM_PreadUncompressPeer(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    int fd = ::open((b.card + "/NAVIROAD.PXD").c_str(), O_RDONLY);
    std::vector<uint8_t> stage(1 << 20), out(1 << 20);
    for (auto _ : state) {
        for (const Block& blk : b.blocks) {
            if (::pread(fd, stage.data(), blk.stored, blk.offset) != ssize_t(blk.stored)) break;
            // The block is descrambled in place, so it has to be read again on every pass.
            DescrambleBlock(stage.data(), blk.stored, -1, -1, 4);
            // uncompress takes the room available in n and writes the length produced back into
            // it, so n is set anew for each block.
            uLongf n = blk.inflated;
            benchmark::DoNotOptimize(uncompress(out.data(), &n, stage.data(), blk.stored));
        }
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.inflatedBytes));
}
BENCHMARK(BM_PreadUncompressPeer)->Unit(benchmark::kMillisecond);

// Random layer-6 loads with a pool a quarter of the inflated data: eviction and compaction.
void BM_RandomLoadsQuarterPool(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    StartInstance(7u << 20);
    // The first start only measures what the instance needs besides its pool. With 7340032 bytes
    // and a pool of 6000000 that is 1340032; for 4000000 inflated bytes the second start then asks
    // for 2340032.
    uint32_t fixed = 7u << 20;
    fixed -= b.nav.mapInstance->poolSize;
    StartInstance(fixed + uint32_t(b.inflatedBytes / 4));
    // A fixed seed gives the same order of cells in every run, so results can be compared.
    std::mt19937 rng(7);
    for (auto _ : state) {
        CellUnitView v;
        benchmark::DoNotOptimize(LoadCellUnit(b.cells[rng() % b.cells.size()], 6, &v));
        ReleaseCellUnit(&v);
    }
}
BENCHMARK(BM_RandomLoadsQuarterPool);

} // namespace

BENCHMARK_MAIN();
