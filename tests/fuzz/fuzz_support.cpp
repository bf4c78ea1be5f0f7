#include "tests/fuzz/fuzz_support.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "port/win_debug.h"
#include "port/win_file.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include <sanitizer/allocator_interface.h>
#include <unistd.h>

namespace {

std::filesystem::path s_SeedDir;
int s_SeedCount = 0;
int s_CardSeedCount = 0;
const char* s_NoCardWhy = nullptr;
std::set<FuzzBytes> s_Seeded;

void RemoveCard() {
    std::error_code ignored;
    std::filesystem::remove_all(FuzzCard(), ignored);
}

} // namespace

void FuzzSeed(const std::string& name, const FuzzBytes& bytes) {
    // libFuzzer runs every seed before it fuzzes: a second copy (the card's file that the kit
    // wrote alike, a save that changed nothing) costs its run and adds nothing.
    if (!s_Seeded.insert(bytes).second) return;
    std::ofstream out(s_SeedDir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write seed %s\n", (s_SeedDir / name).c_str());
        std::exit(1);
    }
    ++s_SeedCount;
    if (name.rfind("card_", 0) == 0) ++s_CardSeedCount;
}

FuzzBytes FuzzCardFile(const std::string& card, const std::string& relative) {
    if (card.empty()) return {};
    std::string path = card;
    if (relative[0] == '.')
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
    path += (relative[0] == '.' ? "" : "/") + relative;
    FuzzBytes bytes = FuzzReadFile(path);
    if (bytes.empty()) {
        std::fprintf(stderr,
                     "fuzz: the card has no %s (or it is empty): its seeds cannot be written\n",
                     path.c_str());
        std::exit(1);
    }
    return bytes;
}

void FuzzSeedCardFile(const std::string& card, const std::string& relative) {
    if (card.empty()) return;
    std::string name = "card_" + relative;
    for (char& c : name)
        if (c == '/') c = '_';
    FuzzSeed(name, FuzzCardFile(card, relative));
}

void FuzzNoCardSeeds(const char* why) {
    s_NoCardWhy = why;
}

FuzzBytes FuzzNeededCardFile(const std::string& card, const std::string& relative) {
    if (card.empty()) {
        std::fprintf(stderr, "fuzz: no card given to take %s from: its seeds cannot be written\n",
                     relative.c_str());
        std::exit(1);
    }
    return FuzzCardFile(card, relative);
}

const std::string& FuzzCard() {
    static std::string card;
    if (!card.empty()) return card;
    // In memory where the machine has it: the savers sync every file they write.
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                 : tmp != nullptr && *tmp                  ? tmp
                                                                           : "/tmp";
    std::filesystem::path dir = base / ("navi_fuzz_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    card = dir.string();
    if (port::MountCard(card) != 1) {
        std::fprintf(stderr, "fuzz: cannot mount %s\n", card.c_str());
        std::exit(1);
    }
    std::atexit(RemoveCard);
    return card;
}

void FuzzUserSettings() {
    static std::unique_ptr<MainSettings> settings;
    if (settings) return;
    settings = std::make_unique<MainSettings>();
    std::memset(settings.get(), 0, sizeof(MainSettings));
    g_MainSettings = settings.get();
    NavContext* nav = NavContextRecord();
    std::memset(nav, 0, sizeof *nav);
    std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
    nav->settings = g_MainSettings;
    g_NavContext = nav;
    std::filesystem::create_directories(FuzzCard() + "/NaviParamsFile");
}

namespace {

// NAVI_FUZZ_WITHHOLD_FILES=1: no input reaches the card, every reader meets a missing file; what
// an empty input reaches then is the baseline the seeds' coverage must pass (scripts/navi.sh
// fuzz-seeds), so that a target whose reader never opens its file fails.
int s_Withheld = -1; // files withheld; -1 while not withholding

void CountWithheld() {
    if (s_Withheld >= 0) std::fprintf(stderr, "fuzz: %d card files withheld\n", s_Withheld);
}

bool Withholding() {
    static const bool on = [] {
        const char* v = std::getenv("NAVI_FUZZ_WITHHOLD_FILES");
        if (v == nullptr || std::strcmp(v, "1") != 0) return false;
        s_Withheld = 0;
        std::atexit(CountWithheld);
        return true;
    }();
    return on;
}

} // namespace

namespace {

// Digest fixes asked for, and whether they are made (-1 until the first is asked).
int s_DigestFixes = 0;
int s_KeepDigests = -1;

void CountDigestFixes() {
    std::fprintf(stderr,
                 s_KeepDigests ? "fuzz: %d digest fixes asked for, digests kept as they came\n"
                               : "fuzz: %d digest fixes asked for and made\n",
                 s_DigestFixes);
}

} // namespace

bool FuzzFixDigests(bool asked) {
    if (s_KeepDigests < 0) {
        const char* v = std::getenv("NAVI_FUZZ_KEEP_DIGESTS");
        s_KeepDigests = v != nullptr && std::strcmp(v, "1") == 0 ? 1 : 0;
        std::atexit(CountDigestFixes);
    }
    if (!asked) return false;
    ++s_DigestFixes;
    return s_KeepDigests == 0;
}

void FuzzPutFile(const std::string& relative, const uint8_t* data, size_t size) {
    if (Withholding()) {
        ++s_Withheld;
        FuzzRemoveFile(relative);
        return;
    }
    std::filesystem::path path = std::filesystem::path(FuzzCard()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void FuzzRemoveFile(const std::string& relative) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(FuzzCard()) / relative, ignored);
}

FuzzBytes FuzzReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return FuzzBytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<FuzzPart> FuzzSplit(const uint8_t* data, size_t size, size_t maxParts) {
    std::vector<FuzzPart> parts;
    const size_t markLength = sizeof kFuzzPartMark - 1;
    size_t at = 0;
    while (parts.size() + 1 < maxParts) {
        const uint8_t* end = size - at >= markLength
                                 ? static_cast<const uint8_t*>(
                                       memmem(data + at, size - at, kFuzzPartMark, markLength))
                                 : nullptr;
        if (end == nullptr) break;
        parts.push_back({data + at, size_t(end - (data + at))});
        at = size_t(end - data) + markLength;
    }
    parts.push_back({data + at, size - at});
    return parts;
}

void FuzzPutPart(const std::vector<FuzzPart>& parts, size_t index, const std::string& relative) {
    if (index < parts.size())
        FuzzPutFile(relative, parts[index].data, parts[index].size);
    else
        FuzzRemoveFile(relative);
}

FuzzBytes FuzzJoin(const std::vector<FuzzBytes>& parts) {
    FuzzBytes out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.insert(out.end(), kFuzzPartMark, kFuzzPartMark + sizeof kFuzzPartMark - 1);
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

FuzzBytes FuzzUtf16Bytes(const std::u16string& text) {
    FuzzBytes b;
    for (char16_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

namespace {

// Heap blocks taken less those given back by the thread that runs the inputs, while it runs one,
// counted by the sanitizer's hooks. Other threads are not counted: libFuzzer's own start while
// the first input runs.
std::atomic<int64_t> s_Blocks{0};
thread_local bool t_Counting = false;

void CountMalloc(const volatile void*, size_t) {
    if (t_Counting) s_Blocks.fetch_add(1, std::memory_order_relaxed);
}

void CountFree(const volatile void*) {
    if (t_Counting) s_Blocks.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace

extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Every target's input passes here (the link's --wrap, cmake/navi.cmake). An input that leaves
// heap blocks behind whenever it runs again keeps state from one input to the next: libFuzzer
// takes that for a leak it cannot find and, after a thousand such inputs, stops its leak check
// for the rest of the run, which only long runs show. Here any run shows it at the first such
// input, with the leak check off too (the seeds' replay): the input ends as a finding. An input
// whose first run leaves blocks runs eight times more: a first run may fill what stays for good
// (a table built once, a cache's entry), which the next runs find in place, while a record that
// grows by whole chunks (a message queue nobody empties) grows within the eight. State is kept
// when the input's thread holds more blocks than before the eight at the end of each of the
// last three (a block handed to another thread a moment is given back by then).
extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool counting =
        __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
    const int64_t first = s_Blocks.load();
    t_Counting = true;
    const int rc = __real_LLVMFuzzerTestOneInput(data, size);
    t_Counting = false;
    if (!counting || s_Blocks.load() <= first) return rc;
    const int64_t before = s_Blocks.load();
    int64_t left = 0;
    int held = 0; // how many runs in a row ended with more blocks than before the eight
    for (int run = 0; run < 8; ++run) {
        t_Counting = true;
        __real_LLVMFuzzerTestOneInput(data, size);
        t_Counting = false;
        left = s_Blocks.load() - before;
        held = left > 0 ? held + 1 : 0;
    }
    if (held >= 3) {
        std::fprintf(stderr,
                     "fuzz: the input leaves heap blocks behind whenever it runs again (%lld after "
                     "eight runs): the target keeps state from one input to the next (a record, "
                     "log or queue that grows), which stops libFuzzer's leak check\n",
                     static_cast<long long>(left));
        __builtin_trap();
    }
    return rc;
}

// libFuzzer calls this before it reads its own flags: "--write-seeds DIR [CARD]" writes the
// seed corpus and ends the program.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The sample card's memory strategy, the C heap: the sanitizer sees each block to its byte,
    // and a freed block comes back (committed pages would stay until the process ends, and the
    // process runs the reader a million times).
    g_NaviConfig.MemoryMode = 2;
    // No debug line is kept: kept from one input to the next, they look like a leak to
    // libFuzzer, which then runs each input again and looks for it (the lines are still made).
    port::DebugOutputKeep(0);
    if (*argc < 3 || std::strcmp((*argv)[1], "--write-seeds") != 0) return 0;
    s_SeedDir = (*argv)[2];
    std::filesystem::create_directories(s_SeedDir);
    std::string card = *argc > 3 ? (*argv)[3] : "";
    if (!card.empty() && !std::filesystem::is_directory(card)) {
        std::fprintf(stderr, "fuzz: no card folder %s\n", card.c_str());
        std::exit(1);
    }
    FuzzWriteSeeds(card);
    std::printf("%s: %d seeds in %s, %d of them from the card\n", (*argv)[0], s_SeedCount,
                s_SeedDir.c_str(), s_CardSeedCount);
    if (!card.empty() && s_CardSeedCount == 0) {
        if (s_NoCardWhy == nullptr) {
            std::fprintf(stderr, "fuzz: %s took no seed from the card %s\n", (*argv)[0],
                         card.c_str());
            std::exit(1);
        }
        std::printf("no seed from the card: %s\n", s_NoCardWhy);
    }
    std::exit(s_SeedCount > 0 ? 0 : 1);
}
