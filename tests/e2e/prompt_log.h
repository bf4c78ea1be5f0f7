// What a drive said: the prompt log lines the player writes beside the sound log (tick, urgency
// class, announcement slot and distance, the items as clip ids and texts), and the seconds of
// sound above silence in each WAV image the file audio backend kept.
#pragma once

#include "tools/voicekit/voice_words.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct LoggedPrompt {
    uint32_t tick = 0;
    int priority = -1, slot = -1, distance = -1;
    std::string items;
};

inline std::vector<LoggedPrompt> LoggedPrompts(const std::string& logs) {
    std::ifstream in(logs + "/debug_output.log");
    std::vector<LoggedPrompt> out;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("prompt tick=");
        if (at == std::string::npos) continue;
        const size_t cls = line.find("class=", at), slot = line.find("slot=", at);
        const size_t distance = line.find("distance=", at), items = line.find("items=", at);
        if (cls == std::string::npos || slot == std::string::npos ||
            distance == std::string::npos || items == std::string::npos)
            continue;
        LoggedPrompt p;
        p.tick = uint32_t(std::strtoul(line.c_str() + at + 12, nullptr, 10));
        p.priority = std::atoi(line.c_str() + cls + 6);
        p.slot = std::atoi(line.c_str() + slot + 5);
        p.distance = std::atoi(line.c_str() + distance + 9);
        p.items = line.substr(items + 6);
        out.push_back(p);
    }
    return out;
}

inline std::string Utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A prompt id as the log shows it in either voice: the clip id, or the kit's words in brackets.
inline bool Says(const LoggedPrompt& p, int32_t id) {
    if (p.items.find("#" + std::to_string(id)) != std::string::npos) return true;
    const std::string words = Utf8(VoiceWordTable()[id].text);
    return !words.empty() && p.items.find(words) != std::string::npos;
}

// The WAV images in name (so time) order: their seconds of sound, 0 for silence.
inline std::vector<double> SoundSeconds(const std::string& logs) {
    std::vector<std::string> names;
    if (std::filesystem::exists(logs + "/sound"))
        for (const auto& e : std::filesystem::directory_iterator(logs + "/sound"))
            names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::vector<double> seconds;
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) continue;
        const uint32_t rate = uint32_t(b[24] | b[25] << 8 | b[26] << 16 | uint32_t(b[27]) << 24);
        double sum = 0;
        size_t n = 0;
        for (size_t i = 44; i + 1 < b.size(); i += 2, ++n) {
            const int16_t v = int16_t(b[i] | b[i + 1] << 8);
            sum += double(v) * v;
        }
        const double rms = n > 0 ? std::sqrt(sum / double(n)) / 32768.0 : 0;
        seconds.push_back(rms > 0.01 && rate > 0 ? double(n) / rate : 0);
    }
    return seconds;
}
