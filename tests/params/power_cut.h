// Power cuts in a child process: the save runs once per write call, ended at that call, and
// the parent looks at what the card holds after each cut.
#pragma once

#include "port/win_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace powercut {

inline int64_t g_CutAt = 0;
constexpr int kCut = 77;
constexpr int kFinished = 0;

inline void CutHere(int64_t call) {
    if (call == g_CutAt) _exit(kCut);
}

// Runs save() in a child cut at write call 1, 2, ... and calls check() after each cut and
// after the run that was not cut. Returns the number of cuts.
template <class Save, class Check>
int RunCuts(Save save, Check check) {
    for (int64_t cut = 1; cut < 10000; ++cut) {
        pid_t child = fork();
        if (child == 0) {
            g_CutAt = cut;
            port::SetFileWriteHook(CutHere);
            save();
            _exit(kFinished);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status)) {
            ADD_FAILURE() << "save crashed at cut " << cut;
            return int(cut - 1);
        }
        check();
        if (WEXITSTATUS(status) == kFinished) return int(cut - 1);
    }
    ADD_FAILURE() << "save never finished";
    return 0;
}

} // namespace powercut
