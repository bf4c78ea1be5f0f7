// A card in a temporary folder, mounted as the program folder, with the headless display and
// a clean message-box log.
#pragma once

#include "port/win_display.h"
#include "port/win_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/navi-app-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        card_ = pattern;
        mkdir((card_ + "/NaviResFile").c_str(), 0755);
        ASSERT_EQ(port::MountCard(card_), 1);
        port::MessageBoxLogClear();
        port::MessageBoxScript({});
        unsetenv("NAVI_SCHEME_TEXT");
    }
    void TearDown() override {
        unsetenv("NAVI_SCHEME_TEXT");
        port::Unmount(port::kDefaultProgramFolder);
        std::string cmd = "rm -rf '" + card_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const std::string& relative) const { return card_ + "/" + relative; }
    std::string card_;
};
