// Base of the end-to-end tests: a fresh card folder per test, and the program stopped and the
// folder removed afterwards whatever the test did.
#pragma once

#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class HarnessCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/navi-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        card_ = pattern;
    }
    void TearDown() override {
        if (HarnessRunning()) HarnessStop(nullptr);
        std::filesystem::remove_all(card_);
        std::filesystem::remove_all(card_ + "-log");
    }
    // Starts the program on the card (its log in logFolder when one is named) and runs through
    // the splash and the start-up's pauses; true when it is running then.
    bool StartThroughStartUp(const std::string& logFolder = "") {
        HarnessOptions options;
        options.card = card_;
        options.logFolder = logFolder;
        if (HarnessStart(options) != kHostOk) return false;
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        return HarnessRunning();
    }
    // One start-up that must run and stop cleanly, logged into card_-log: the lines of its
    // debug output that begin with prefix.
    std::vector<std::string> StartUpLogLines(const std::string& prefix) {
        const std::string logs = card_ + "-log";
        std::filesystem::remove_all(logs);
        EXPECT_TRUE(StartThroughStartUp(logs));
        int32_t result = -99;
        EXPECT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        std::ifstream in(logs + "/debug_output.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }
    // Starts the program on the card and lets it run (virtual time) until its entry returns
    // or maxMs have passed; then stops it and returns the entry's result (-99 if it hung).
    int32_t RunUntilEnded(uint32_t maxMs) {
        HarnessOptions options;
        options.card = card_;
        if (HarnessStart(options) != kHostOk) return -98;
        for (uint32_t t = 0; t < maxMs && HarnessRunning(); t += 100)
            HarnessAdvance(100);
        int32_t result = -99;
        if (!HarnessStop(&result)) return -99;
        return result;
    }
    std::string card_;
};
