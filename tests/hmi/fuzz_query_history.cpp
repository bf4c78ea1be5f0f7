// libFuzzer target of the query history as the search screens read it: QueryHistory.pxd (the
// input after its first byte, whose top bit has the file's digests fixed as the card kit seals
// it, so that damaged entries are read) read as start-up reads it, then every list of every slot
// and kind counted and shown, a keyword added and entries moved to the front, each change saved.
#include "core/mainsettings.h"
#include "hmi/input_field.h"
#include "hmi/query_history.h"
#include "params/blockfiles.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/paramkit/paramkit.h"
#include "tools/paramkit/sample_params.h"

#include <cstring>

namespace {

constexpr char kFile[] = "NaviParamsFile/QueryHistory.pxd";

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    FuzzUserSettings();
    InputFieldInit(INPUT_FIELD_LIMIT, nullptr);
}

// The input of a file: the flag that has its digests fixed, then the file.
FuzzBytes Input(const paramkit::Bytes& file, bool fix = true) {
    FuzzBytes input{uint8_t(fix ? 0x80 : 0)};
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) FuzzSeed("card_history", Input(FuzzCardFile(card, kFile)));
    const paramkit::Bytes sample = paramkit::SampleQueryHistory();
    FuzzSeed("kit_history", Input(sample));
    // Every unit of every entry filled: no entry ends inside its 21 units.
    paramkit::Bytes full(QUERY_HISTORY_SIZE, 'A');
    FuzzSeed("kit_history_unterminated",
             Input(paramkit::BlockFile("Peltrino QHParams", full, QUERY_HISTORY_SIZE)));
    // Entries of units no keyboard gives (0xFFFF) read with their digest fixed, and as they came.
    paramkit::Bytes damaged = sample;
    std::memset(damaged.data() + BLOCK_FILE_HEADER_SIZE + 40, 0xFF, 80);
    FuzzSeed("kit_history_damaged", Input(damaged));
    FuzzSeed("kit_history_digest", Input(damaged, false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    if (size < 1) return 0;
    paramkit::Bytes file(data + 1, data + size);
    if (FuzzFixDigests((data[0] & 0x80) != 0))
        paramkit::SealUserFileAgain("QueryHistory.pxd", &file);
    FuzzPutFile(kFile, file.data(), file.size());
    LoadQueryHistoryAtStart();
    size_t shown = 0;
    for (int32_t slot = -1; slot <= HISTORY_SLOTS; ++slot)
        for (int32_t kind = -1; kind <= 2; ++kind) {
            SelectHistoryList(slot, kind);
            const int32_t n = CountHistoryEntries();
            for (int32_t i = -1; i <= HISTORY_ENTRIES; ++i) {
                const char16_t* text = GetHistoryEntry(i);
                // No entry shows more than its 20 characters, whatever the file held.
                if (text != nullptr &&
                    std::char_traits<char16_t>::length(text) > size_t(HISTORY_ENTRY_CHARS))
                    __builtin_trap();
                if (text != nullptr) ++shown;
            }
            if (n > 1) MoveHistoryEntryToFront(n - 1);
        }
    g_MainSettings->InputMethod = uint8_t(size % 4);
    InputFieldSetText(u"FUZZ");
    AddQueryHistory(int32_t(size % 13));
    CloseQueryHistoryAtExit();
    if (shown > size_t(HISTORY_SLOTS * HISTORY_KINDS * HISTORY_ENTRIES)) __builtin_trap();
    return 0;
}
