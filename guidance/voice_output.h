// Voice output (text to speech) switch and its start and stop (guidance/voice/tts_driver.h).
#pragma once

#include <cstdint>

// 1 when the build carries a speech engine: the OS layer's voice operations act only then.
extern int16_t g_VoiceOutputEnabled;

int32_t StartVoiceOutput();
void StopVoiceOutput();
// Stops and starts it again (after a card is back, at the end of the start-up).
void RestartVoiceOutput();
