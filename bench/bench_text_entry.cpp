// The text entry's lookups: a stroke prefix in the stroke table, and the association table's
// next characters with the first character's block cached and read anew each time (the kit's
// table from jieba's dictionary, as the sample card has it); one pen move in the handwriting
// window with the window's paint of the new ink.
#include "core/frame_state.h"
#include "hmi/handwriting_ink.h"
#include "hmi/handwriting_panel.h"
#include "hmi/stroke_table.h"
#include "port/win_display.h"
#include "port/win_window.h"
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

win::LRESULT PlainProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

// A pen move in the writing area: the point stored and the window invalidated, then its paint
// (a line from the last point and a dot) on the headless screen. A stroke of 400 moves is
// begun anew before the ink fills up.
void BM_PenMoveWithPaint(benchmark::State& state) {
    port::DisplayInit("headless", 800, 480, nullptr);
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"BenchMain";
    win::RegisterClassW(&wc);
    g_MainWindow = win::CreateWindowExW(0, u"BenchMain", u"", win::WS_VISIBLE, 0, 0, 800, 480,
                                        nullptr, nullptr, nullptr, nullptr);
    RegisterInputPanel(nullptr, u"BenchPanel");
    g_InputPanelWnd =
        win::CreateWindowExW(0, u"BenchPanel", u"", win::WS_CHILD | win::WS_VISIBLE, 8, 62, 384,
                             222, g_MainWindow, nullptr, nullptr, nullptr);
    win::UpdateWindow(g_InputPanelWnd);
    int32_t move = 0;
    for (auto _ : state) {
        if (move % 400 == 0) {
            state.PauseTiming();
            ResetInkAndCandidates();
            g_HandwritingPanel.inkState = INK_RECOGNISED;
            win::SendMessageW(g_InputPanelWnd, win::WM_LBUTTONDOWN, 1, win::MAKELPARAM(20, 20));
            win::UpdateWindow(g_InputPanelWnd);
            state.ResumeTiming();
        }
        ++move;
        // A zig-zag of 7-pixel steps: every point is kept.
        const int x = 20 + (move % 40) * 8, y = 20 + ((move / 40) % 10) * 18 + (move % 2) * 7;
        win::SendMessageW(g_InputPanelWnd, win::WM_MOUSEMOVE, 1, win::MAKELPARAM(x, y));
        win::UpdateWindow(g_InputPanelWnd);
    }
    StopRecognitionTimer();
    win::DestroyWindow(g_MainWindow);
    g_InputPanelWnd = nullptr;
    g_MainWindow = nullptr;
}
BENCHMARK(BM_PenMoveWithPaint);

} // namespace

BENCHMARK_MAIN();
