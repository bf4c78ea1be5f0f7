// Base of the end-to-end tests: a fresh card folder per test, and the program stopped and the
// folder removed afterwards whatever the test did.
#pragma once

#include "tests/harness/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
