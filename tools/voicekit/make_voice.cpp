// make_voice CARD: writes the sample card's voice: VOICEWAVE.VPK (voice set 1, 265 prompts
// synthesised with eSpeak NG through the stand-in speech kit), Resource4_8.irf and
// voice/FEDOG.wav.
#include "tools/voicekit/voice_kit.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_voice CARD\n");
        return 2;
    }
    int32_t rc = WriteSampleVoice(argv[1]);
    if (rc == 0)
        std::printf("voice: 265 prompts, the speech resource and the camera tone in %s\n", argv[1]);
    return rc;
}
