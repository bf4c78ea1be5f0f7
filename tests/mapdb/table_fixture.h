// Shared by the table store tests: a scratch folder, handle memory and schemas.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mapdb/byteorder.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_internal.h"
#include "port/win_file.h"

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Commit mode syncs once per operation; memory-backed files keep the many-operation
        // tests quick (a killed process loses no more there than on a disk).
        std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        dir_ = base / (std::string("navi_table_") + info->test_suite_name() + "_" + info->name() +
                       "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The store opens files through the platform layer: the folder is the card.
        ASSERT_EQ(port::MountCard(dir_.string()), 1);
    }
    void TearDown() override {
        if (handle_) TableClose(handle_);
        port::UnmountAll();
        std::filesystem::remove_all(dir_);
    }

    // The name as the system sees it (a virtual path) and as the host sees it.
    static std::string Folder() { return std::string(port::kDefaultProgramFolder) + "\\"; }
    static std::string Path(const std::string& name) { return Folder() + name; }
    std::string HostPath(const std::string& name) const { return (dir_ / name).string(); }

    // Handle memory, 8-byte aligned.
    TableHandle* Memory(int32_t size) {
        memory_.assign(static_cast<size_t>(size + 7) / 8, 0);
        size_ = size;
        return reinterpret_cast<TableHandle*>(memory_.data());
    }

    // Key (8 bytes, type 9) + number (type 0) + text (type 6): 20-byte records.
    TableSchema Schema(const std::string& name, int32_t expected, uint8_t mode = 0) {
        fields_ = {
            {9, 8, 0, "Key"},
            {0, 4, 0, "Number"},
            {6, 8, 0, "Text"},
        };
        TableSchema s{};
        s.expectedRecords = expected;
        s.recordSize = 20;
        std::strncpy(s.directory, Folder().c_str(), sizeof(s.directory) - 1);
        std::strncpy(s.name, name.c_str(), sizeof(s.name) - 1);
        s.fieldCount = 3;
        s.keyOffset = 0;
        s.keyLength = 8;
        s.compareMode = mode;
        s.fields = fields_.data();
        return s;
    }

    TableHandle* Create(const TableSchema& s) {
        int32_t size = TableSizeForSchema(s.expectedRecords, s.recordSize, s.keyLength);
        TableHandle* h = Memory(size);
        EXPECT_EQ(TableCreate(&s, h, size), MAPDB_OK);
        handle_ = h;
        return h;
    }

    int OpenUpdate(const std::string& name) {
        int32_t size = TableQuerySize(Path(name).c_str());
        if (size < 0) return TABLE_OPEN_FAILED;
        handle_ = Memory(size);
        return TableOpenForUpdate(Path(name).c_str(), handle_, size);
    }

    int OpenRead(const std::string& name) {
        int32_t size = TableQuerySize(Path(name).c_str());
        if (size < 0) return TABLE_OPEN_FAILED;
        handle_ = Memory(size);
        return TableOpenReadOnly(Path(name).c_str(), handle_, size);
    }

    // Memory for the table's geometry (read from its header) with a page cache of `slots`
    // pages for a handle that may write, never below the table's stored word.
    int32_t MemoryForSlots(const std::string& name, int32_t slots) const {
        uint8_t head[128] = {};
        FILE* f = std::fopen(HostPath(name + ".CDX").c_str(), "rb");
        if (!f) return -1;
        size_t got = std::fread(head, 1, sizeof(head), f);
        std::fclose(f);
        if (got != sizeof(head)) return -1;
        int64_t m = TableMemoryWithCache(GetLeI32(head + 104), GetLeI32(head + 100),
                                         GetLeI32(head + 24), GetLeI32(head + 80), slots);
        return int32_t(std::max<int64_t>(m, GetLeI32(head + 72)));
    }

    int OpenWith(const std::string& name, bool update, int32_t size) {
        handle_ = Memory(size);
        return update ? TableOpenForUpdate(Path(name).c_str(), handle_, size)
                      : TableOpenReadOnly(Path(name).c_str(), handle_, size);
    }

    void Close() {
        if (handle_) {
            EXPECT_EQ(TableClose(handle_), MAPDB_OK);
        }
        handle_ = nullptr;
    }

    // Word mode: the first word decides first.
    static std::vector<uint8_t> Key(uint32_t high, uint32_t low) {
        std::vector<uint8_t> k(8);
        PutLe32(k.data(), high);
        PutLe32(k.data() + 4, low);
        return k;
    }

    std::filesystem::path dir_;
    std::vector<uint64_t> memory_;
    int32_t size_ = 0;
    std::vector<TableFieldDef> fields_;
    TableHandle* handle_ = nullptr;
};

// A writer child reports each operation that returned on the pipe `fd`: wait for `wanted` of
// them and `extraUs` more, kill it, drain the pipe. Returns the last operation it reported.
inline int32_t KillAfterReturned(pid_t child, int fd, int32_t wanted, useconds_t extraUs,
                                 int* status) {
    int32_t last = -1, got = 0;
    while (got < wanted && read(fd, &last, sizeof(last)) == sizeof(last))
        ++got;
    usleep(extraUs);
    kill(child, SIGKILL);
    *status = 0;
    waitpid(child, status, 0);
    while (read(fd, &last, sizeof(last)) == sizeof(last)) {}
    close(fd);
    return last;
}

inline std::vector<uint8_t> ReadHostBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

inline void WriteHostBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}
