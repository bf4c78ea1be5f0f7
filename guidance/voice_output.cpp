#include "guidance/voice_output.h"

// Stays 0 until the speech driver exists: nothing can switch voice output on yet.
int16_t g_VoiceOutputEnabled = 0;

void StartVoiceOutput() {
    if (g_VoiceOutputEnabled == 0) return;
    // The speech driver starts here once it is part of the program.
}

void StopVoiceOutput() {
    if (g_VoiceOutputEnabled == 0) return;
}
