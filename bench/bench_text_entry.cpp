// The text entry's lookups: a stroke prefix in the stroke table, and the association table's
// next characters with the first character's block cached and read anew each time (the kit's
// table from jieba's dictionary, as the sample card has it).
#include "hmi/stroke_table.h"
#include "port/win_file.h"
#include "port/win_text.h"
#include "search/assoc_table.h"
#include "tools/searchkit/assoc_table_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

void BM_StrokeLookup(benchmark::State& state) {
    const char* keys[] = {"h", "jk", "ilhik", "ilhhk", "hhhih", "llllh", "khilk", "ihhjl"};
    size_t i = 0;
    uint32_t count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StrokeLookup(keys[i++ % 8], &count));
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_StrokeLookup);

// A table of jieba's words of three or more characters under one region, on a scratch card.
bool OpenJiebaTable() {
    static bool opened = [] {
        const std::string card = std::filesystem::temp_directory_path().string() +
                                 "/navi_bench_assoc_" + std::to_string(::getpid());
        std::filesystem::create_directories(card);
        std::ifstream dict("/usr/lib/python3/dist-packages/jieba/dict.txt");
        std::vector<AssocWord> words;
        for (std::string line; std::getline(dict, line);) {
            std::istringstream fields(line);
            std::string word;
            uint64_t count = 0;
            fields >> word >> count;
            const std::u16string w = port::Utf8ToUtf16(word);
            if (w.size() >= 3) words.push_back({w, count});
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (words.empty() ||
            !AssocFileBytes({{10000, {}, 0}}, {AssocSubTableBytes(BuildAssocBlocks(words))}, &bytes,
                            &error))
            return false;
        std::ofstream(card + "/tatotblx.pak", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return port::MountCard(card) == 1 && AssocOpen("tatotblx.pak") == 0 &&
               AssocSelectTable(10000) != nullptr;
    }();
    return opened;
}

void BM_AssocCached(benchmark::State& state) {
    if (!OpenJiebaTable()) {
        state.SkipWithError("jieba's dictionary is not installed");
        return;
    }
    const char16_t* prefixes[] = {u"中", u"中国", u"中国人", u"中华"};
    char16_t out[64];
    uint32_t found = 0;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(AssocGetCandidates(prefixes[i++ % 4], 51, out, &found));
}
BENCHMARK(BM_AssocCached);

void BM_AssocUncached(benchmark::State& state) {
    if (!OpenJiebaTable()) {
        state.SkipWithError("jieba's dictionary is not installed");
        return;
    }
    // Alternating first characters: every call reads its block from the file.
    const char16_t* prefixes[] = {u"中", u"北", u"上海", u"北京市"};
    char16_t out[64];
    uint32_t found = 0;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(AssocGetCandidates(prefixes[i++ % 4], 51, out, &found));
}
BENCHMARK(BM_AssocUncached);

} // namespace

BENCHMARK_MAIN();
