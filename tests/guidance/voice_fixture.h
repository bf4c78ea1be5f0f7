// Fixture of the voice tests: settings and engine context, two prompt buffers, a customer
// library that keeps every sound it is handed and says a sound plays while the test wants, a
// scratch program folder, and a deterministic speech engine behind the kit's interface.
#pragma once

#include "guidance/voice/prompt_table.h"
#include "tools/voicekit/voice_kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct SentSound {
    std::vector<uint8_t> bytes; // the request's length of its data
    uint32_t kind = 0;
    uint32_t flag = 0;
};

// The fake engine: per character `samplesPerChar` samples (format word `format`), the value of
// each the character's low byte; it records the texts and parameters it was given.
struct FakeEngine {
    uint32_t format = 0x0210;
    int32_t samplesPerChar = 160;
    std::vector<std::u16string> texts;
    std::vector<uint32_t> paramIds;
    int32_t createResult = 0;
};
FakeEngine& Fake();
void UseFakeEngine();
void UseRealEngine();

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes bytes to folder_/name and returns the path.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // Writes the package into the program folder and loads set 1 into the table, opened for the
    // player.
    void InstallPackage(const std::vector<VpkSet>& sets);
    // Starts the driver on a resource file in the program folder (the kit's).
    void StartDriver();
    std::vector<SentSound>& Sent();
    void SetPlaying(bool playing);
    // Playing until the port clock reaches tick.
    void SetPlayingUntil(uint32_t tick);
    std::string folder_;
};

// A mono 16-bit clip of n samples of value v at rate.
std::vector<uint8_t> Clip(int32_t n, int16_t v, uint32_t rate = 16000);
// A package of set 1 where entry k has text texts[k] and clips[k] (kind 3).
std::vector<VpkSet> OneSet(const std::vector<std::vector<uint8_t>>& clips,
                           const std::vector<std::u16string>& texts = {});
// sox --i -r / -D and Python's wave module on a WAV file: "rate frames duration".
std::string SoxInfo(const std::string& path);
std::string PythonWaveInfo(const std::string& path);
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at);
// The output of a shell command.
std::string Shell(const std::string& command);
