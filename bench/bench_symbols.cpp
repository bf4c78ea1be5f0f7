// Picture symbols on the sample card's symbol file: a lookup served by the 20-slot cache, and
// one too large for the cache (the compass rose, 6,912 bytes inflated) read and inflated on
// every use, beside the same read and inflation done directly with pread and zlib.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/config.h"
#include "core/messages.h"
#include "platform/osadapt.h"
#include "hmi/picture_symbols.h"
#include "hmi/resource_file.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "tools/symkit/symkit.h"

namespace {

struct Setup {
    std::string card;
    bool ok = false;
    Setup() {
        char pattern[] = "/tmp/navi_bench_symXXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        card = pattern;
        if (WriteSampleSymbolFile(card) != SKINKIT_OK) return;
        port::MountCard(card);
        port::SetModuleFileName("\\Storage Card\\Navi\\host.exe");
        InitInstallPaths();
        g_NaviConfig.MemoryMode = 2;
        AllocBitmapBuffers();
        ok = OpenPictureSymbolFile(GetProgramDir()) == 0;
    }
    ~Setup() {
        ClosePictureSymbolFile();
        FreeBitmapBuffers();
        port::UnmountAll();
        std::error_code ec;
        std::filesystem::remove_all(card, ec);
    }
};

Setup& World() {
    static Setup s;
    return s;
}

void BM_SymbolCacheHit(benchmark::State& state) {
    if (!World().ok) return state.SkipWithError("no symbol file");
    int16_t w = 0, h = 0;
    LoadPictureSymbol(0, 1, &w, &h); // fills a slot
    for (auto _ : state) {
        const uint8_t* p = LoadPictureSymbol(0, 1, &w, &h);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_SymbolCacheHit);

void BM_SymbolUncached(benchmark::State& state) {
    if (!World().ok) return state.SkipWithError("no symbol file");
    int16_t w = 0, h = 0;
    for (auto _ : state) {
        const uint8_t* p = LoadPictureSymbol(2, 1, &w, &h);
        benchmark::DoNotOptimize(p);
    }
    if (LoadPictureSymbol(2, 1, &w, &h) != g_ScratchBuffer) state.SkipWithError("was cached");
}
BENCHMARK(BM_SymbolUncached);

// The peer: the same stream read with pread and inflated with zlib, no index, no checks.
void BM_PeerPreadUncompress(benchmark::State& state) {
    if (!World().ok) return state.SkipWithError("no symbol file");
    std::vector<uint8_t> file;
    for (const KitSymbol& s : SampleSymbols())
        if (s.kind == 2 && s.id == 1) file = BuildPictureSymbolFile({s});
    // One symbol of kind 2: its row at 132, its stream right after.
    uint32_t packed = uint32_t(file[140] | file[141] << 8 | file[142] << 16 | file[143] << 24);
    off_t at = off_t(file[144] | file[145] << 8 | file[146] << 16 | file[147] << 24);
    std::string path = World().card + "/peer.bin";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, file.data(), file.size()) != ssize_t(file.size()))
        return state.SkipWithError("cannot write");
    std::vector<uint8_t> in(packed), out(SCRATCH_HALF_BYTES);
    for (auto _ : state) {
        if (::pread(fd, in.data(), packed, at) != ssize_t(packed)) break;
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, in.data(), packed);
        benchmark::DoNotOptimize(out.data());
    }
    ::close(fd);
}
BENCHMARK(BM_PeerPreadUncompress);

} // namespace

BENCHMARK_MAIN();
