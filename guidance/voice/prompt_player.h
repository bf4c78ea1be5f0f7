// The prompt player: every spoken output of the system. A list of prompt items becomes one WAV
// image in one of the host's two prompt buffers (package clips joined by appending their
// samples, wave files appended, or texts synthesised together) and goes to the customer
// library, which owns the sound output. The buffers alternate so that the one playing is not
// overwritten by the next prompt. Main thread only. Admission by urgency is prompt_admission.h.
#pragma once

#include "guidance/voice/prompt_table.h"

#include <cstdint>

constexpr uint32_t WAVE_FILE_BUFFER_BYTES = 61440;
constexpr const char* CAMERA_TONE_FILE = "FEDOG.wav";
// The tone's head (its header and a silent lead-in) that the tone join skips.
constexpr uint32_t TONE_JOIN_SKIP = 512;
constexpr int32_t PROMPT_TEXT_ROOM = 1024; // units of text collected at a buffer's start

// The immediate-prompt flag whose address the customer library gets at start-up.
extern uint32_t g_ImmediatePromptFlag;

// The host's two 0x80000-byte prompt buffers (null: nothing can be played).
void SetPromptBuffers(void* a, void* b);
// The buffer being filled, null before SetPromptBuffers.
void* CurrentPromptBuffer();
// The buffer index (0 A, 1 B) the next prompt fills.
int32_t PromptBufferIndex();
// Opens programDir + "/VOICEWAVE.VPK" for clip reads when it is not open yet.
void OpenVoicePackage();
// Closes the package, sets the index to 0 and forgets both buffers.
void CloseVoicePackage();
int32_t IsVoicePackageOpen();

// Every prompt played is logged through the debug output beside the sound log, one line:
// "prompt tick=T class=C slot=S distance=D items=..." with each item as #id, a text in brackets
// or E (the end marker). The guidance voice step names the slot and distance of its next prompt;
// other prompts log -1 there. The class is the admission's playing class.
void SetPromptLogContext(int32_t slot, int32_t distance);
void LogPrompt(int32_t count, const PromptItem* items);

// Builds and sends one prompt; nothing while the voice is muted.
void PlayPrompt(int32_t count, const PromptItem* items);
// Hands an image to CusDLL_PlaySound (flag 0) when the library has that entry.
void SendPromptAudio(const void* data, uint32_t length, uint32_t kind);
// 1 while the library says a sound plays; 0 without its status entry.
int32_t IsPromptAudioPlaying();
// How many images have been handed to the library since start-up (tells which one plays).
uint32_t PromptsSent();
// Sends a wave file (at most 61,440 bytes of it) as kind 1.
void PlayWaveFile(const char* path);
// The camera tone's path: program folder, separator, "voice", separator, "FEDOG.wav".
void CameraTonePath(char* out, uint32_t size);
void PlayCameraTone();
// Append a package clip or a wave file's samples to the image in the current buffer: the new
// image length (the offset unchanged when the piece is left out).
int32_t AppendPromptClip(int32_t id, int32_t offset);
int32_t AppendWaveFile(const char* path, int32_t offset);
// Speaks the texts of a list together; a list of the tone clip and one text joins the tone in
// front of the speech.
void PlayTextPromptList(int32_t count, const PromptItem* items);
// Speaks one text at once (no admission); with the host flag: request flag 1 and the buffer
// index kept.
void SpeakPromptText(const char16_t* text);
void SpeakTextWithHostFlag(const char16_t* text);

// Operations no caller uses yet.
int32_t AddTailSilence(uint8_t* image);
int32_t AppendPromptItem(uint32_t kind, intptr_t value, int32_t offset);
int32_t SynthesizeToCurrentBuffer(const char16_t* text);
void ClearNextPromptBuffer();
