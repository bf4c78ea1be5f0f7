// Prints the handwriting recogniser's candidates for a file of pen input, as the handwriting
// panel would see them, or writes such a file from the pen simulator.
//   hwr_candidates FILE [--range MASK] [--flags FLAGS] [--width PIXELS]
//   hwr_candidates --write CHAR clean|writer|careless|reversed|reordered|hand|hand-reversed INDEX
//   FILE
// A pen file is text: one stroke a line, points as "x,y" in the writing area's pixels separated
// by spaces; lines starting with '#' are comments.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tools/hwrkit/pen_file.h"
#include "tools/hwrkit/hwr_sets.h"

#include "platform/bytesearch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
int Write(const std::string& text, const std::string& style, int32_t index,
          const std::string& path) {
    char16_t wide[4] = {};
    Utf8ToUnicode(text.c_str(), 4, wide);
    uint16_t code = wide[0] != 0 && wide[1] == 0 ? uint16_t(wide[0]) : 0;
    std::string dir = HanziDataDir();
    HanziMedians medians;
    // A letter, digit or symbol: the kit's first writing of it.
    bool found = false;
    if (code != 0 && code < 0x3000)
        for (const KitWriting& w : KitWritings())
            if (w.code == code && !found) found = ReadKitMedians(w.variant, &medians);
    if (!found && (code == 0 || dir.empty() || !ReadHanziMedians(dir, code, &medians))) {
        std::fprintf(stderr,
                     "hwr_candidates: no stroke data for \"%s\" (run "
                     "scripts/fetch_hanzi_writer_data.sh)\n",
                     text.c_str());
        return 1;
    }
    static const struct {
        const char* name;
        HwrSet set;
    } kStyles[] = {{"clean", HwrSet::Clean},
                   {"writer", HwrSet::Writer},
                   {"careless", HwrSet::Careless},
                   {"reversed", HwrSet::Reversed},
                   {"reordered", HwrSet::Reordered},
                   {"hand", HwrSet::OtherHand},
                   {"hand-reversed", HwrSet::HandReversed}};
    HwrSet set = HwrSet::Writer;
    for (const auto& k : kStyles)
        if (style == k.name) set = k.set;
    std::vector<int16_t> points = HwrSetPen(medians, code, set, index);
    std::string comment =
        text + ", " + style + " writing " + std::to_string(index) + " (pen simulator)";
    return WritePenFile(path, comment, points) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "--write")
        return Write(args[1], args[2], std::atoi(args[3].c_str()), args[4]);
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        std::fprintf(stderr,
                     "usage: hwr_candidates FILE [--range MASK] [--flags FLAGS]\n"
                     "       hwr_candidates --write CHAR "
                     "clean|writer|careless|reversed|reordered|hand|hand-reversed INDEX FILE\n");
        return 2;
    }
    int32_t range = 511, flags = 17;
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--range") range = int32_t(std::strtol(args[i + 1].c_str(), nullptr, 0));
        if (args[i] == "--flags") flags = int32_t(std::strtol(args[i + 1].c_str(), nullptr, 0));
    }
    std::vector<int16_t> points;
    if (!ReadPenFile(args[0], &points)) return 1;
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    auto* state = reinterpret_cast<HandwritingState*>(memory.get());
    HwrInit(state, nullptr, 0, 0);
    if (state->model == nullptr) {
        std::fprintf(stderr, "hwr_candidates: the built-in model is damaged\n");
        return 1;
    }
    HwrResult* r = HwrRecognize(state, uint16_t(range), uint16_t(flags), points.data());
    for (int32_t i = 0; i < r->count; ++i) {
        uint16_t c = r->codes[i];
        std::printf("%2d  %s  U+%04X  kind 0x%X  score %d\n", i + 1,
                    c >= 32 && c < 0xFFFF && c != 0x7F ? CodeUtf8(c).c_str() : "?", c, r->kinds[i],
                    r->scores[i]);
    }
    return 0;
}
