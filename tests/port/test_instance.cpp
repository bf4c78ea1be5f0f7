// Single instance across processes, with forked children standing in for second starts.
#include "port/win_file.h"
#include "port/win_instance.h"
#include "test_file_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace test_instance {

using portsys_test::TempDir;

// The environment and the places held belong to the whole process. Each test therefore gets a
// private run folder, so that it cannot meet a running program or another test, and TearDown puts
// the old value back.
class InstanceTest : public ::testing::Test {
protected:
    TempDir run, cardA, cardB;
    std::string savedRuntime;
    // Tells an unset variable from one set to an empty string, so that each is restored as it was.
    bool hadRuntime = false;
    void SetUp() override {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            hadRuntime = true;
            savedRuntime = old;
        }
        setenv("XDG_RUNTIME_DIR", run.path.c_str(), 1);
        ASSERT_EQ(port::MountCard(cardA.path), 1);
    }
    void TearDown() override {
        // Release answers 1 as long as it had a place to give back, so the loop also clears those
        // left by a test that stopped early.
        while (port::InstanceRelease() == 1) {}
        port::UnmountAll();
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
};

// A child that joins (on `card` when given), reports its count through a pipe and then
// waits for a byte from the parent (or to be killed).
struct Child {
    pid_t pid = -1;
    int report = -1; // read end
    int hold = -1;   // write end; closing it lets the child end
};

// One pipe carries the count up to the parent, the other the closing byte down to the child. When
// a pipe or the fork fails, pid stays -1, which callers check before going on.
Child StartChild(const char* name, const std::string& card = "") {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        if (!card.empty()) port::MountCard(card);
        int count = port::InstanceAcquire(name);
        if (write(up[1], &count, sizeof(count)) != sizeof(count)) _exit(2);
        char byte;
        while (read(down[0], &byte, 1) < 0) {}
        // Leaves at once instead of returning. Otherwise the child would go on running the test,
        // and its copies of the TempDirs would delete the parent's folders.
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies before reporting gives end
    // of file in ChildCount instead of a read that never returns.
    close(up[1]);
    close(down[0]);
    return Child{pid, up[0], down[1]};
}

// Blocks until the child has joined, so it also orders the steps: after it returns, the child
// holds its place. A child that ended without a report gives -1.
int ChildCount(const Child& child) {
    int count = -1;
    if (read(child.report, &count, sizeof(count)) != sizeof(count)) return -1;
    return count;
}

int EndChild(Child& child, bool kill) {
    // A byte rather than EOF: later children inherited copies of this pipe's write end.
    if (kill)
        ::kill(child.pid, SIGKILL);
    else if (write(child.hold, "x", 1) != 1)
        ::kill(child.pid, SIGKILL);
    close(child.hold);
    int status = 0;
    // Waits for the child to be gone, so a caller can expect its place to be free right after
    // this. The status is the raw one, to be read with the WIFEXITED family of macros.
    waitpid(child.pid, &status, 0);
    close(child.report);
    return status;
}

// Acquire returns the number of holders including the new one, so a freed place lowers the next
// answer. Release returns whether it gave up a place, not how many remain: the third one answers 1
// although nothing is held after it, and the fourth answers 0.
TEST_F(InstanceTest, CountsHoldersInThisProcess) {
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 1);
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 2);
    EXPECT_EQ(port::InstanceRelease(), 1);
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 2);
    EXPECT_EQ(port::InstanceRelease(), 1);
    EXPECT_EQ(port::InstanceRelease(), 1);
    EXPECT_EQ(port::InstanceRelease(), 0);
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 1);
}

TEST_F(InstanceTest, SecondProcessSeesTheFirst) {
    ASSERT_EQ(port::InstanceAcquire("NaviInstance"), 1);
    Child child = StartChild("NaviInstance");
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(ChildCount(child), 2);
    // The holders are now this process's first place, the child's, and this new one. The release
    // gives up one of the two held here, so after the child ends the next answer is 1 + 1 = 2.
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 3);
    EXPECT_EQ(port::InstanceRelease(), 1);
    int status = EndChild(child, false);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child's ending freed its place.
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 2);
}

TEST_F(InstanceTest, AKilledHolderFreesItsPlaceAtOnce) {
    Child child = StartChild("NaviInstance");
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(ChildCount(child), 1);
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 2);
    EXPECT_EQ(port::InstanceRelease(), 1);
    // SIGKILL cannot be caught, so the child runs no clean-up of its own. Its place has to come
    // free simply because the process is gone.
    int status = EndChild(child, true);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 1);
}

// The parent holds a place on cardA. A child on cardB starts again from 1, while one that mounts
// cardA anew gets 2, so it is the card that separates them and not the fresh mount. Another name
// on the same card also starts from 1.
TEST_F(InstanceTest, OtherCardsAndNamesNeverMeet) {
    ASSERT_EQ(port::InstanceAcquire("NaviInstance"), 1);
    Child other = StartChild("NaviInstance", cardB.path);
    ASSERT_GT(other.pid, 0);
    EXPECT_EQ(ChildCount(other), 1);
    Child same = StartChild("NaviInstance", cardA.path);
    ASSERT_GT(same.pid, 0);
    EXPECT_EQ(ChildCount(same), 2);
    EXPECT_EQ(port::InstanceAcquire("OtherName"), 1);
    EndChild(other, false);
    EndChild(same, true);
}

TEST_F(InstanceTest, ManyChildrenStartingTogetherGetDistinctCounts) {
    constexpr int kChildren = 6;
    Child children[kChildren];
    for (Child& c : children) {
        c = StartChild("NaviInstance");
        ASSERT_GT(c.pid, 0);
    }
    std::vector<int> counts;
    // Counts are read only after all children were started, so their joins can overlap. Which
    // child gets which number is open, so the numbers are sorted and must then be exactly 1 to 6,
    // with no gap and no repeat.
    for (Child& c : children)
        counts.push_back(ChildCount(c));
    std::sort(counts.begin(), counts.end());
    for (int i = 0; i < kChildren; ++i)
        EXPECT_EQ(counts[i], i + 1);
    for (Child& c : children)
        EndChild(c, true);
    EXPECT_EQ(port::InstanceAcquire("NaviInstance"), 1);
}

TEST_F(InstanceTest, RunFolderDefaultsToTmp) {
    unsetenv("XDG_RUNTIME_DIR");
    // The user id in the name keeps users apart in the shared /tmp.
    EXPECT_EQ(port::InstanceRunFolder(), "/tmp/navi-" + std::to_string(getuid()));
    setenv("XDG_RUNTIME_DIR", run.path.c_str(), 1);
    EXPECT_EQ(port::InstanceRunFolder(), run.path);
}

} // namespace test_instance
