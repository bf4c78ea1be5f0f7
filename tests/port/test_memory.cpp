// Address space, shared mappings and the memory status of the stand-in.
#include "port/win_memory.h"
#include "port/win_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace test_memory {

// Exercises the win:: memory calls on real pages: address ranges are reserved, committed,
// decommitted and released, then mappings are made with a name, without one and over a file, and
// last the memory figures are compared with the host's. The tests hang on one fixture, whose
// teardown clears failures armed through port::MemoryFailNext, so that none reaches the next test.
// A mapping's name lasts while a handle or a view holds it, so a test has to close and unmap what
// it opened. The parameterised hook test runs one loop over a table of armed failures.
constexpr size_t kMapSize = 25165824; // the engine's shared block

class VirtualMemoryTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early, which is when an armed count is most
    // likely to be left over.
    void TearDown() override { port::MemoryFailReset(); }
    // Asked of the host because page sizes differ between machines; ranges and offsets below are
    // built from it instead of a fixed 4096.
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
};

TEST_F(VirtualMemoryTest, ReserveThenCommitTheSameRange) {
    const size_t size = 1 << 20;
    void* reserved = win::VirtualAlloc(nullptr, size, win::MEM_RESERVE, win::PAGE_NOACCESS);
    ASSERT_NE(reserved, nullptr);
    void* committed = win::VirtualAlloc(reserved, size, win::MEM_COMMIT, win::PAGE_READWRITE);
    ASSERT_EQ(committed, reserved);
    auto* bytes = static_cast<unsigned char*>(committed);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[size - 1], 0);
    // A pattern other than zero is needed here: if the second commit put fresh pages in place, the
    // byte read back would be 0.
    std::memset(bytes, 0x5A, size);
    // Committing again keeps the contents.
    ASSERT_EQ(win::VirtualAlloc(reserved, size, win::MEM_COMMIT, win::PAGE_READWRITE), reserved);
    EXPECT_EQ(bytes[size / 2], 0x5A);
    EXPECT_TRUE(win::VirtualFree(reserved, 0, win::MEM_RELEASE));
}

TEST_F(VirtualMemoryTest, CommitInsideAReservationRoundsToPages) {
    auto* base = static_cast<char*>(
        win::VirtualAlloc(nullptr, 16 * page, win::MEM_RESERVE, win::PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    // The start rounds down and the end rounds up. With 4096-byte pages the request covers 12298
    // to 20490, which becomes 12288 to 24576: pages 3, 4 and 5.
    void* got =
        win::VirtualAlloc(base + 3 * page + 10, 2 * page, win::MEM_COMMIT, win::PAGE_READWRITE);
    EXPECT_EQ(got, base + 3 * page);
    // The range runs into a sixth page, so three pages are usable.
    std::memset(base + 3 * page, 1, 3 * page);
    EXPECT_EQ(base[6 * page - 1], 1);
    EXPECT_TRUE(win::VirtualFree(base, 0, win::MEM_RELEASE));
}

TEST_F(VirtualMemoryTest, DecommittedPagesComeBackZeroed) {
    auto* base = static_cast<char*>(win::VirtualAlloc(
        nullptr, 4 * page, win::MEM_RESERVE | win::MEM_COMMIT, win::PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    std::memset(base, 7, 4 * page);
    // Only the second of four pages is given back; the 7s in the pages on both sides show later
    // that the decommit kept to its range.
    EXPECT_TRUE(win::VirtualFree(base + page, page, win::MEM_DECOMMIT));
    ASSERT_EQ(win::VirtualAlloc(base + page, page, win::MEM_COMMIT, win::PAGE_READWRITE),
              base + page);
    // First and last byte of the page that was recommitted. The two checks after them read the
    // pages before and after it.
    EXPECT_EQ(base[page], 0);
    EXPECT_EQ(base[2 * page - 1], 0);
    EXPECT_EQ(base[0], 7);
    EXPECT_EQ(base[2 * page], 7);
    EXPECT_TRUE(win::VirtualFree(base, 0, win::MEM_RELEASE));
}

TEST_F(VirtualMemoryTest, WrongUsesFailWithoutTouchingMemory) {
    int local = 0;
    // A stack address lies in no reservation, so the commit must be refused and not laid over live
    // memory; the value of local is checked at the end.
    EXPECT_EQ(win::VirtualAlloc(&local, page, win::MEM_COMMIT, win::PAGE_READWRITE), nullptr);
    EXPECT_EQ(win::VirtualAlloc(nullptr, 0, win::MEM_RESERVE, win::PAGE_NOACCESS), nullptr);
    // Size and allocation type are valid here, so the refusal has to come from the protection
    // value.
    EXPECT_EQ(win::VirtualAlloc(nullptr, page, win::MEM_RESERVE, 0x12345), nullptr);
    void* base = win::VirtualAlloc(nullptr, 2 * page, win::MEM_RESERVE, win::PAGE_NOACCESS);
    ASSERT_NE(base, nullptr);
    // Three pages from a two-page reservation would spill past its end. The whole request fails,
    // with no partial commit reported.
    EXPECT_EQ(win::VirtualAlloc(base, 3 * page, win::MEM_COMMIT, win::PAGE_READWRITE), nullptr);
    EXPECT_FALSE(win::VirtualFree(base, page, win::MEM_RELEASE)); // release takes size 0
    // A release needs the exact base of the reservation; an address one page inside it is refused,
    // and the reservation stays for the correct release that follows.
    EXPECT_FALSE(win::VirtualFree(static_cast<char*>(base) + page, 0, win::MEM_RELEASE));
    EXPECT_TRUE(win::VirtualFree(base, 0, win::MEM_RELEASE));
    EXPECT_FALSE(win::VirtualFree(base, 0, win::MEM_RELEASE));
    EXPECT_EQ(local, 0);
}

TEST_F(VirtualMemoryTest, VirtualAllocFailureHook) {
    // Without a count one failure is armed: the first call fails and the same request succeeds
    // right after it. MEM_COMMIT with a null address reserves and commits in one step.
    port::MemoryFailNext(port::kFailVirtualAlloc);
    EXPECT_EQ(win::VirtualAlloc(nullptr, page, win::MEM_COMMIT, win::PAGE_READWRITE), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_ENOUGH_MEMORY);
    void* p = win::VirtualAlloc(nullptr, page, win::MEM_COMMIT, win::PAGE_READWRITE);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(win::VirtualFree(p, 0, win::MEM_RELEASE));
}

TEST_F(VirtualMemoryTest, NamedMappingsShareOneObject) {
    win::HANDLE first = win::CreateFileMappingW(
        win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, kMapSize, u"NaviMemDataMap");
    ASSERT_NE(first, nullptr);
    // Creating and opening both return a valid handle, so the last error is the only way to tell
    // them apart. It has to be read before another call can change it.
    EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
    win::HANDLE second = win::CreateFileMappingW(
        win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, kMapSize, u"NaviMemDataMap");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);

    // A length of 0 maps everything from the offset to the end, which is why the byte at kMapSize
    // - 1 may be touched.
    auto* a = static_cast<char*>(win::MapViewOfFile(first, win::FILE_MAP_WRITE, 0, 0, 0));
    auto* b = static_cast<char*>(win::MapViewOfFile(second, win::FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The views must have different addresses; otherwise reading the writes back through b would
    // prove nothing about shared memory.
    EXPECT_NE(a, b);
    a[0] = 'x';
    a[kMapSize - 1] = 'y';
    EXPECT_EQ(b[0], 'x');
    EXPECT_EQ(b[kMapSize - 1], 'y');
    // The flushed range may start anywhere inside a view, not just at its base or on a page
    // boundary.
    EXPECT_TRUE(win::FlushViewOfFile(a + 100, 10));

    // A view keeps the object, and its name, alive after the handles are closed.
    EXPECT_TRUE(win::CloseHandle(first));
    EXPECT_TRUE(win::CloseHandle(second));
    EXPECT_EQ(b[0], 'x');
    win::HANDLE third = win::CreateFileMappingW(
        win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, kMapSize, u"NaviMemDataMap");
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(win::CloseHandle(third));
    EXPECT_TRUE(win::UnmapViewOfFile(a));
    EXPECT_TRUE(win::UnmapViewOfFile(b));
    // The first unmap removed the view at this address, so a second one finds nothing there.
    EXPECT_FALSE(win::UnmapViewOfFile(b));

    // Once nothing holds it, the name makes a fresh, zeroed mapping.
    win::HANDLE fresh = win::CreateFileMappingW(
        win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, kMapSize, u"NaviMemDataMap");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
    auto* c = static_cast<char*>(win::MapViewOfFile(fresh, win::FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(c, nullptr);
    // The old object held 'x' at this place, so a zero shows that the name was not bound to the
    // earlier memory again.
    EXPECT_EQ(c[0], 0);
    EXPECT_TRUE(win::UnmapViewOfFile(c));
    EXPECT_TRUE(win::CloseHandle(fresh));
}

TEST_F(VirtualMemoryTest, UnnamedMappingsAreSeparate) {
    win::HANDLE m1 = win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr,
                                             win::PAGE_READWRITE, 0, 8192, nullptr);
    win::HANDLE m2 = win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr,
                                             win::PAGE_READWRITE, 0, 8192, nullptr);
    ASSERT_NE(m1, nullptr);
    ASSERT_NE(m2, nullptr);
    auto* a = static_cast<char*>(win::MapViewOfFile(m1, win::FILE_MAP_WRITE, 0, 0, 0));
    auto* b = static_cast<char*>(win::MapViewOfFile(m2, win::FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a[5] = 1;
    EXPECT_EQ(b[5], 0);
    // A view at an offset sees the same bytes at the shifted place.
    auto* tail = static_cast<char*>(
        win::MapViewOfFile(m1, win::FILE_MAP_WRITE, 0, static_cast<win::DWORD>(page), 0));
    ASSERT_NE(tail, nullptr);
    // With 4096-byte pages tail starts at byte 4096 of the mapping, so a[4097] and tail[1] are the
    // same byte.
    a[page + 1] = 9;
    EXPECT_EQ(tail[1], 9);
    // Offset 8192 is the end of the mapping and leaves no bytes to view; the next call asks for
    // one byte more than the mapping holds.
    EXPECT_EQ(win::MapViewOfFile(m1, win::FILE_MAP_WRITE, 0, 8192, 0), nullptr);
    EXPECT_EQ(win::MapViewOfFile(m1, win::FILE_MAP_WRITE, 0, 0, 8193), nullptr);
    // The address of a local variable is in no view, so there is nothing to flush.
    EXPECT_FALSE(win::FlushViewOfFile(&m1, 1));
    // Two of these views belong to m1, and each needs its own unmap.
    for (void* v : {static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(tail)})
        EXPECT_TRUE(win::UnmapViewOfFile(v));
    EXPECT_TRUE(win::CloseHandle(m1));
    EXPECT_TRUE(win::CloseHandle(m2));
}

TEST_F(VirtualMemoryTest, MappingsNeedAFileOrThePagingFileAndASize) {
    int notAFile = 0;
    // A pointer to an int is not a handle that the port gave out, so the call has to recognise
    // that before it treats it as a file.
    EXPECT_EQ(win::CreateFileMappingW(&notAFile, nullptr, win::PAGE_READWRITE, 0, 4096, nullptr),
              nullptr);
    // INVALID_HANDLE_VALUE means memory without a file, so there is no length to fall back on and
    // a size of 0 fails. With a real file, 0 means its whole length.
    EXPECT_EQ(win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 0,
                                      nullptr),
              nullptr);
    EXPECT_EQ(win::MapViewOfFile(nullptr, win::FILE_MAP_WRITE, 0, 0, 0), nullptr);
}

// A file's read-only mapping: its bytes, in place, through a named mapping; never written, never
// past the file, and an empty file cannot be mapped.
TEST_F(VirtualMemoryTest, AFileIsMappedReadOnlyOverWhatItHolds) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/navi-map-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // Mounting makes this folder the place where CreateFileW looks up bare names, so "help.dll"
    // below is the file written here.
    ASSERT_EQ(port::MountCard(folder), 1);
    {
        FILE* f = fopen((folder + "/help.dll").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("NAVI-bytes", f);
        fclose(f);
        FILE* e = fopen((folder + "/empty.dll").c_str(), "wb");
        ASSERT_NE(e, nullptr);
        fclose(e);
    }
    win::HANDLE file = win::CreateFileW(u"help.dll", win::GENERIC_READ, 0, nullptr,
                                        win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    // The handle was opened with GENERIC_READ alone, which does not allow a writable mapping.
    EXPECT_EQ(win::CreateFileMappingW(file, nullptr, win::PAGE_READWRITE, 0, 0, u"M"), nullptr);
    EXPECT_EQ(win::CreateFileMappingW(file, nullptr, win::PAGE_READONLY, 0, 11, u"M"), nullptr)
        << "one byte past the file";
    // Size 0 takes the length of the file, 10 bytes. The request for 11 failed because a read-only
    // mapping cannot make the file longer.
    win::HANDLE mapping = win::CreateFileMappingW(file, nullptr, win::PAGE_READONLY, 0, 0, u"M");
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(win::CloseHandle(file)) << "the mapping keeps the file";
    // The view may not ask for more access than the mapping was created with.
    EXPECT_EQ(win::MapViewOfFile(mapping, win::FILE_MAP_WRITE, 0, 0, 0), nullptr);
    const void* view = win::MapViewOfFile(mapping, win::FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, "NAVI-bytes", 10), 0);
    EXPECT_TRUE(win::UnmapViewOfFile(view));
    EXPECT_TRUE(win::CloseHandle(mapping));
    win::HANDLE empty = win::CreateFileW(u"empty.dll", win::GENERIC_READ, 0, nullptr,
                                         win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(empty, win::INVALID_HANDLE_VALUE);
    // Size 0 again means the length of the file, but that is 0 here. This case has an error code
    // of its own, so callers can tell an empty file from a bad argument.
    EXPECT_EQ(win::CreateFileMappingW(empty, nullptr, win::PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_INVALID);
    EXPECT_TRUE(win::CloseHandle(empty));
    // Unmount before deleting, so that the port does not keep a card whose folder is gone.
    port::UnmountAll();
    std::filesystem::remove_all(folder);
}

// One row of the hook table: which call is armed, how many times it fails, and which of the two
// calls in a round should then return null.
struct HookCase {
    int kind;
    int count;
    // When set, an armed round ends at the create, since there is no handle to map.
    bool createFails;
    // When set, the create still succeeds in an armed round and only the view is null.
    bool mapFails;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HookCase; without it a failing case is printed as raw bytes. A row with kFailCreateMapping and 2
// prints as "create x2".
void PrintTo(const HookCase& c, std::ostream* os) {
    *os << (c.kind == port::kFailCreateMapping ? "create" : "map") << " x" << c.count;
}

class MemoryHookTest : public VirtualMemoryTest, public ::testing::WithParamInterface<HookCase> {};

// Runs one round more than was armed. With a count of 2, rounds 0 and 1 must fail and round 2 must
// succeed, which shows that the hook runs out.
TEST_P(MemoryHookTest, ArmedFailuresHitTheNextCallsOnly) {
    const HookCase& c = GetParam();
    port::MemoryFailNext(c.kind, c.count);
    for (int round = 0; round < c.count + 1; ++round) {
        bool armed = round < c.count;
        win::HANDLE m = win::CreateFileMappingW(win::INVALID_HANDLE_VALUE, nullptr,
                                                win::PAGE_READWRITE, 0, 4096, u"HookMap");
        if (armed && c.createFails) {
            EXPECT_EQ(m, nullptr) << round;
            EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_ENOUGH_MEMORY);
            continue;
        }
        ASSERT_NE(m, nullptr) << round;
        void* view = win::MapViewOfFile(m, win::FILE_MAP_WRITE, 0, 0, 0);
        // One comparison covers both outcomes: a null view is required in armed rounds of the map
        // cases and is an error in the other rounds.
        EXPECT_EQ(view == nullptr, armed && c.mapFails) << round;
        if (view != nullptr) {
            EXPECT_TRUE(win::UnmapViewOfFile(view));
        }
        // Closed in each round, so that "HookMap" is let go and the next round creates it anew.
        EXPECT_TRUE(win::CloseHandle(m));
    }
}

INSTANTIATE_TEST_SUITE_P(Hooks, MemoryHookTest,
                         ::testing::Values(HookCase{port::kFailCreateMapping, 1, true, false},
                                           HookCase{port::kFailCreateMapping, 2, true, false},
                                           HookCase{port::kFailMapView, 1, false, true},
                                           HookCase{port::kFailMapView, 3, false, true}));

TEST_F(VirtualMemoryTest, StatusComesFromTheHost) {
    win::MEMORYSTATUS status;
    // Filled with ones so that a field left unwritten shows up: dwMemoryLoad, for example, would
    // read far above 100.
    std::memset(&status, 0xFF, sizeof(status));
    win::GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(status));
    EXPECT_GT(status.dwTotalPhys, 16u << 20);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_GT(status.dwTotalVirtual, 0u);
    EXPECT_LE(status.dwAvailVirtual, status.dwTotalVirtual);
    EXPECT_LE(status.dwAvailPageFile, status.dwTotalPageFile);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    long pages = sysconf(_SC_PHYS_PAGES);
    // Compared in whole pages. A total cut down to a smaller limit would give fewer pages than the
    // host reports and fail here.
    EXPECT_EQ(status.dwTotalPhys / page, static_cast<size_t>(pages));
}

} // namespace test_memory
