// libFuzzer target of the voice package: the first part of the input as the card's
// VOICEWAVE.VPK (set 1 loaded as start-up loads it, every prompt item asked, clips appended as
// a prompt builds them) and the second as a wave piece appended behind them.
#include "core/mainsettings.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/prompt_table.h"
#include "platform/osadapt.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/voicekit/voice_kit.h"

#include <cstring>
#include <memory>

namespace {

constexpr char kPiece[] = "piece.wav";

std::vector<int16_t> Samples(int32_t n, int16_t v) {
    return std::vector<int16_t>(size_t(n), v);
}

// Set 1 with a clip and a text per entry, the tone as prompt 1, and set 2 behind it.
std::vector<VpkSet> KitSets(int32_t entries) {
    VpkSet one, two;
    two.id = 2;
    for (int32_t k = 0; k < entries; ++k) {
        VpkEntry e;
        e.kind = uint32_t(k % 4);
        e.clip = k == 1 ? MakeToneClip()
                        : MakeMonoWave(Samples(k < 8 ? 40 + k : 4, int16_t(k * 300)), 16000);
        e.text = u"提示" + std::u16string(1, char16_t(u'0' + k % 10));
        one.entries.push_back(e);
    }
    two.entries = one.entries;
    return {one, two};
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    FuzzBytes piece = MakeMonoWave(Samples(64, 1000), 16000);
    FuzzBytes tone = MakeCameraTone();
    // The kit's small packages mutate faster than the card's, which holds every clip in megabytes.
    FuzzSeed("kit_sets", FuzzJoin({WriteVoicePackage(KitSets(6)), piece}));
    FuzzSeed("kit_full", FuzzJoin({WriteVoicePackage(KitSets(PROMPT_COUNT + 2)), tone}));
    std::vector<VpkSet> damaged = KitSets(4);
    damaged[0].entries[0].forceOffset = 0x7FFFFF00;
    damaged[0].entries[2].forceSize = PROMPT_BUFFER_BYTES + 2;
    damaged[0].entries[3].text = std::u16string(PROMPT_TEXT_UNITS, u'长');
    damaged[0].declaredCount = 300;
    FuzzSeed("kit_damaged", FuzzJoin({WriteVoicePackage(damaged), MakeMonoWave({}, 8000)}));
    if (!card.empty()) {
        // The card's package as a card cut short holds it: its tables and its first clips.
        FuzzBytes package = FuzzCardFile(card, VOICE_PACKAGE_NAME + 1);
        package.resize(std::min<size_t>(package.size(), 256 * 1024));
        FuzzSeed("card_package", FuzzJoin({package, tone}));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<uint8_t[]> a, b;
    if (a == nullptr) {
        static MainSettings settings;
        std::memset(&settings, 0, sizeof settings);
        g_MainSettings = &settings;
        a = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
        b = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    }
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 2);
    FuzzPutFile(VOICE_PACKAGE_NAME + 1, parts[0].data, parts[0].size);
    if (parts.size() > 1)
        FuzzPutFile(kPiece, parts[1].data, parts[1].size);
    else
        FuzzPutFile(kPiece, data, size);
    ClearPromptTable();
    LoadPromptTable(GetProgramDir(), 1);
    for (int32_t id = -1; id <= PROMPT_COUNT; ++id)
        (void)GetPromptItem(id);
    SetPromptBuffers(a.get(), b.get());
    OpenVoicePackage();
    PromptItem items[] = {
        {PROMPT_ITEM_CLIP, 0},
        {PROMPT_ITEM_CLIP, 1},
        {PROMPT_ITEM_CLIP, 2},
        {PROMPT_ITEM_CLIP, 264},
        {PROMPT_ITEM_WAVE, reinterpret_cast<intptr_t>("\\Storage Card\\Navi\\piece.wav")}};
    PlayPrompt(5, items);
    CloseVoicePackage();
    return 0;
}
