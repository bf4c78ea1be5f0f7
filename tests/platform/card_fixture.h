// A temporary host folder mounted as the card (the program folder), with the file-layer
// configuration cleared, for tests that open files through the platform layer.
#pragma once

#include "core/config.h"
#include "port/win_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class CardTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/navi_plat_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        host_ = pattern;
        ASSERT_EQ(port::MountCard(host_), 1);
        saved_ = g_NaviConfig;
    }
    void TearDown() override {
        g_NaviConfig = saved_;
        port::UnmountAll();
        std::filesystem::remove_all(host_);
    }
    // Writes a host file under the card.
    void WriteHostFile(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((host_ + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string ReadHostFile(const std::string& name) {
        std::string bytes;
        FILE* f = std::fopen((host_ + "/" + name).c_str(), "rb");
        if (f == nullptr) return "<missing>";
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(char(c));
        std::fclose(f);
        return bytes;
    }
    bool HostFileExists(const std::string& name) {
        return std::filesystem::exists(host_ + "/" + name);
    }

    std::string host_;
    NaviConfig saved_{};
};
