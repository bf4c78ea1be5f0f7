// Keyed table store in commit mode: a process killed at random moments while it inserts and
// removes leaves a table that opens, walks whole, and holds every change whose call returned.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mapdb/table_internal.h"
#include "tests/mapdb/table_fixture.h"

namespace test_table_durable {

using TableDurable = TableTest;

struct Op {
    bool insert;
    uint32_t key;
    int32_t number;
};

// The same sequence in the child that runs it and in the parent that checks it.
Op OpOf(std::mt19937& rng, int32_t index) {
    bool insert = rng() % 3 != 0;
    uint32_t key = uint32_t(rng() % 3000);
    return Op{insert, key, index};
}

void Apply(std::map<uint32_t, int32_t>* model, const Op& op) {
    if (op.insert)
        (*model)[op.key] = op.number;
    else
        model->erase(op.key);
}

// Runs operations until killed; writes the index of each one whose call returned.
[[noreturn]] void RunChild(const std::string& path, uint32_t seed, int fd) {
    int32_t size = TableQuerySize(path.c_str());
    std::vector<uint64_t> memory(size_t(size) / 8 + 1);
    auto* h = reinterpret_cast<TableHandle*>(memory.data());
    if (size < 0 || TableOpenForUpdate(path.c_str(), h, size) != MAPDB_OK) _exit(3);
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < 20000; ++i) {
        Op op = OpOf(rng, i);
        uint8_t key[8] = {};
        PutLe32(key, op.key);
        if (op.insert) {
            // The record and its number are one change.
            TableBeginChange(h);
            if (!TableSeekKey(h, key)) _exit(4);
            if (TableWriteField(h, 1, &op.number, 4) != 4) _exit(5);
            if (TableEndChange(h) != MAPDB_OK) _exit(6);
        } else {
            int rc = TableDeleteKey(h, key);
            if (rc != MAPDB_OK && rc != TABLE_NOT_FOUND) _exit(7);
        }
        if (write(fd, &i, sizeof(i)) != sizeof(i)) _exit(8);
    }
    _exit(0);
}

TEST_F(TableDurable, KilledWritersLeaveEveryReturnedChange) {
    TableSchema s = Schema("KILL", 100);
    Create(s);
    Close();
    const std::string path = Path("KILL");
    std::map<uint32_t, int32_t> model;
    std::mt19937 timing(77);
    int splitsSeen = 0;
    for (int round = 0; round < 100; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        uint32_t seed = 1000u + uint32_t(round);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            RunChild(path, seed, fds[1]);
        }
        close(fds[1]);
        // Let it run for a random number of returned operations and a random moment more.
        int32_t wanted = int32_t(timing() % 120);
        useconds_t extra = useconds_t(timing() % 3000);
        int status = 0;
        int32_t last = KillAfterReturned(child, fds[0], wanted, extra, &status);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "round " << round << " child status " << status;

        // Every returned operation is in; the one in flight may or may not be.
        std::mt19937 rng(seed);
        for (int32_t i = 0; i <= last; ++i)
            Apply(&model, OpOf(rng, i));
        std::map<uint32_t, int32_t> withNext = model;
        Apply(&withNext, OpOf(rng, last + 1));

        ASSERT_EQ(OpenRead("KILL"), MAPDB_OK) << "round " << round;
        TableHandle* h = handle_;
        std::map<uint32_t, int32_t> found;
        if (TableRewind(h) == MAPDB_OK) {
            while (uint8_t* r = TableNextRecord(h)) {
                ASSERT_TRUE(found.emplace(GetLe32(r), GetLeI32(r + 8)).second);
                ASSERT_LT(found.size(), 100000u);
            }
        }
        ASSERT_EQ(TableRecordCount(h), int32_t(found.size())) << "round " << round;
        for (const auto& [key, number] : found) {
            uint8_t k[8] = {};
            PutLe32(k, key);
            ASSERT_NE(TableFind(h, k), nullptr);
        }
        splitsSeen = GetLeI32(h->header + TH_CLUSTERS);
        Close();
        ASSERT_TRUE(found == model || found == withNext)
            << "round " << round << ": " << found.size() << " records, " << model.size()
            << " returned";
        model = found;
    }
    EXPECT_GT(splitsSeen, 1); // the kills fell on cluster splits too
}

} // namespace test_table_durable
