// KeywordMatch in mode 2 over 100,000 Chinese names of 2..12 characters with keywords of 2..4
// initials: the work of filtering a long result list as the user types.
#include "platform/pinyin.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Names {
    std::vector<std::u16string> names;
    std::vector<std::u16string> keywords;
};

// The fixed seed repeats the same data on every run, but the standard leaves the distributions'
// algorithms open, so another standard library may give other names. Figures compare only on the
// same one.
const Names& TestNames() {
    static Names data = [] {
        Names d;
        std::mt19937 rng(7);
        // Both bounds are inclusive and lie below the surrogates, so each character is a single
        // char16_t.
        std::uniform_int_distribution<int> han(0x4E00, 0x9FA4);
        std::uniform_int_distribution<int> length(2, 12);
        std::uniform_int_distribution<int> keyLength(2, 4);
        std::uniform_int_distribution<int> letter('A', 'Z');
        for (int i = 0; i < 100000; ++i) {
            std::u16string name;
            for (int n = length(rng); n > 0; --n)
                name += char16_t(han(rng));
            d.names.push_back(name);
        }
        for (int i = 0; i < 64; ++i) {
            std::u16string key;
            for (int n = keyLength(rng); n > 0; --n)
                key += char16_t(letter(rng));
            d.keywords.push_back(key);
        }
        return d;
    }();
    return data;
}

void BM_KeywordMatch100k(benchmark::State& state) {
    const Names& d = TestNames();
    size_t k = 0;
    for (auto _ : state) {
        // Takes the 64 keywords in turn and starts over, so the mean blends short and long keys.
        // One iteration is 100,000 calls: 5 ms would mean 50 ns a name.
        const char16_t* key = d.keywords[k++ % d.keywords.size()].c_str();
        int matches = 0;
        for (const std::u16string& name : d.names)
            matches += KeywordMatch(name.c_str(), key, 2);
        // Using the sum keeps the compiler from dropping the calls.
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_KeywordMatch100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
