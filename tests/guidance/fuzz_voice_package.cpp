// libFuzzer target: any bytes as the card's VOICEWAVE.VPK (loaded as set 1, every prompt item
// asked, clips appended) and as a wave piece appended to an image.
#include "core/mainsettings.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/prompt_table.h"
#include "platform/osadapt.h"
#include "port/win_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string s_Folder;
std::unique_ptr<uint8_t[]> s_A, s_B;

void SetUpOnce() {
    if (!s_Folder.empty()) return;
    char pattern[] = "/tmp/fuzz-voice-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    s_Folder = pattern;
    port::MountCard(s_Folder);
    static auto settings = std::make_unique<MainSettings>();
    std::memset(settings.get(), 0, sizeof(MainSettings));
    g_MainSettings = settings.get();
    s_A = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    s_B = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    for (const char* name : {"/VOICEWAVE.VPK", "/piece.wav"}) {
        FILE* f = std::fopen((s_Folder + name).c_str(), "wb");
        if (f == nullptr) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ClearPromptTable();
    LoadPromptTable(GetProgramDir(), 1);
    for (int32_t id = -1; id <= PROMPT_COUNT; ++id)
        (void)GetPromptItem(id);
    SetPromptBuffers(s_A.get(), s_B.get());
    OpenVoicePackage();
    // Clips appended as a prompt builds them, then a wave piece behind them.
    PromptItem items[] = {{0, 0},
                          {0, 1},
                          {0, 2},
                          {0, 264},
                          {2, reinterpret_cast<intptr_t>("\\Storage Card\\Navi\\piece.wav")}};
    PlayPrompt(5, items);
    CloseVoicePackage();
    return 0;
}
