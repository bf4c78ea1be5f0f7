// Voice output (text to speech) switch and its start and stop.
#pragma once

#include <cstdint>

// Non-zero when voice output (speech) is enabled.
extern int16_t g_VoiceOutputEnabled;

// Start the speech driver with its resource file and apply the voice style; stop it.
// Both do nothing while voice output is disabled.
void StartVoiceOutput();
void StopVoiceOutput();
