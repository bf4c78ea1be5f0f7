// libFuzzer target of the phrase library as the text panels ask it: PHRASE2.TBL (the input) read
// by the stand-in that Phrase2.dll of the program folder is on this host, bound through the glue
// as a panel's first question binds it, then the next characters of every character the table's
// lines begin with (and of some they do not) asked into buffers of exactly the room given, in
// the mode the panels ask (single characters) and in others. No count passes the room.
#include "port/win_library.h"
#include "port/win_text.h"
#include "search/phrase_library.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kTable[] = "PHRASE2.TBL";

void (*s_ReadAgain)();

void SetUpOnce() {
    if (s_ReadAgain != nullptr) return;
    FuzzCard();
    const std::string standIn = NaviBinaryDir() + "/host/standins/phrase/libphrasestandin.so";
    port::MapLibrary("Phrase2.dll", standIn);
    // A reference of our own: the glue's unbinding never unloads the stand-in, whose coverage
    // counters libFuzzer goes on reading.
    win::HMODULE own = port::LoadHostLibrary(standIn, "Phrase2.dll");
    s_ReadAgain = reinterpret_cast<void (*)()>(win::GetProcAddress(own, "PhraseStandin_ReadAgain"));
    if (s_ReadAgain == nullptr) {
        std::fprintf(stderr, "fuzz: no phrase library stand-in at %s\n", standIn.c_str());
        std::exit(1);
    }
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    FuzzBytes head = FuzzNeededCardFile(card, kTable);
    FuzzSeed("card_PHRASE2.TBL", head);
    // Its first 40 lines alone: a small input the fuzzer changes in many places per run.
    size_t cut = 0;
    for (int32_t lines = 0; lines < 40 && cut < head.size();)
        if (head[cut++] == '\n') ++lines;
    head.resize(cut);
    FuzzSeed("card_PHRASE2.TBL_first_lines", head);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    FuzzPutFile(kTable, data, size);
    s_ReadAgain();
    ClosePhraseLibrary(); // the next question binds it again
    // The first character of each line as the stand-in decodes it, and some no line begins with.
    std::vector<char16_t> asked = {u'一', u'A', u'\t', 0xD800, 0xFFFF};
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at < text.size() && asked.size() < 64;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::u16string wide =
            port::Utf8ToUtf16(text.substr(at, std::min<size_t>(end - at, 8)));
        if (!wide.empty()) asked.push_back(wide[0]);
        at = end + 1;
    }
    for (char16_t ch : asked)
        for (int32_t room : {1, 10, 60, 200})
            for (int32_t mode : {1, 0, 2}) {
                std::vector<char16_t> out(static_cast<size_t>(room)); // exactly the room
                const int32_t n = Phrase2Associate(ch, room, out.data(), mode);
                if (n < 0 || n > room || (mode != 1 && n != 0)) __builtin_trap();
            }
    return 0;
}
