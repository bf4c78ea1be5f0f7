// Virtual paths on the card: mapping, case folding, escapes, streams and folders.
#include "port/win_file.h"
#include "port/win_text.h"
#include "test_file_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace test_file {

using portsys_test::ReadHostFile;
using portsys_test::ReadStream;
using portsys_test::TempDir;
using portsys_test::WriteHostFile;

// The card sits one folder below the temporary root, so a test can put a file beside the card and
// check that no path reaches it. Mounts belong to the whole process, not to the fixture, which is
// why TearDown drops them all, including those a test added itself.
class FileTest : public ::testing::Test {
protected:
    TempDir root;
    std::string card;
    void SetUp() override {
        card = root / "card";
        std::filesystem::create_directories(card);
        // With no device folder given, the card appears as \Storage Card\Navi, which is also the
        // program folder. So "\Storage Card\Navi\a.bin" and plain "a.bin" both mean card +
        // "/a.bin" on the host.
        ASSERT_EQ(port::MountCard(card), 1);
    }
    void TearDown() override { port::UnmountAll(); }

    std::string ReadVirtual(const char* gbkPath) {
        FILE* f = win::PortFopen(gbkPath, "rb");
        if (f == nullptr) return "<none>";
        std::string data = ReadStream(f);
        win::PortFclose(f);
        return data;
    }
};

// The file name on disk is upper case and no form spells it that way, so each one needs case
// folding to be found. The forms also mix both slashes, a doubled separator and a "." part. The
// last one passes through x, a folder that does not exist: the host itself would refuse x/.., so
// the pair has to be taken out before the host is asked.
TEST_F(FileTest, PathFormsReachTheSameFile) {
    WriteHostFile(card + "/naviresfile/NAVICONFIG.DLL", "config");
    const char* forms[] = {
        "\\Storage Card\\Navi\\NaviResFile\\NaviConfig.dll",
        "\\STORAGE CARD\\navi\\naviresfile\\naviconfig.DLL",
        "/Storage Card/Navi/NaviResFile/NaviConfig.dll",
        "\\Storage Card\\\\Navi\\.\\NaviResFile/NaviConfig.dll",
        "NaviResFile\\NaviConfig.dll", // relative to the program folder
        "\\Storage Card\\Navi\\NaviResFile\\x\\..\\NaviConfig.dll",
    };
    for (const char* path : forms)
        EXPECT_EQ(ReadVirtual(path), "config") << path;
}

// Needs a host file system that tells case apart, since both names live in one folder. For
// "data.bin" the two candidates differ first at their second byte, 'A' (0x41) against 'a' (0x61),
// so DATA.BIN comes first and "upper" is read.
TEST_F(FileTest, ExactNameWinsOverCaseFoldedOnes) {
    WriteHostFile(card + "/Data.bin", "exact");
    WriteHostFile(card + "/DATA.BIN", "upper");
    EXPECT_EQ(ReadVirtual("\\Storage Card\\Navi\\Data.bin"), "exact");
    EXPECT_EQ(ReadVirtual("\\Storage Card\\Navi\\DATA.BIN"), "upper");
    // Neither matches exactly: the first in byte order, so every run picks the same.
    EXPECT_EQ(ReadVirtual("\\Storage Card\\Navi\\data.bin"), "upper");
}

// Narrow paths arrive in GBK and wide ones in UTF-16, and both must end at the same UTF-8 name on
// the host. The bytes B5 BC BA BD become U+5BFC U+822A, and 95 5C becomes U+661E.
TEST_F(FileTest, GbkNamesMapToUtf8HostNames) {
    WriteHostFile(card + "/\xE5\xAF\xBC\xE8\x88\xAA/\xE6\x98\x9E.txt", "gbk");
    // 0x955C ends in the byte of '\': it must not split the name.
    EXPECT_EQ(ReadVirtual("\\Storage Card\\Navi\\\xB5\xBC\xBA\xBD\\\x95\x5C.txt"), "gbk");
    // The same file by its wide name. The extension is in upper case here, so folding must still
    // work in a name that also holds characters outside ASCII.
    FILE* f = win::PortFopenW(u"\\Storage Card\\Navi\\\u5BFC\u822A\\\u661E.TXT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadStream(f), "gbk");
    win::PortFclose(f);
}

// Covers absolute and relative paths that climb above the card, directly or after first going down
// into sub. The last path would come back to an existing file, as card is the folder's real name
// on the host, yet it is refused too: a path may not pass through the outside even when it ends
// inside.
TEST_F(FileTest, DotDotNeverLeavesTheCard) {
    WriteHostFile(root / "secret.txt", "secret");
    WriteHostFile(card + "/sub/inside.txt", "inside");
    const char* escapes[] = {
        "\\Storage Card\\Navi\\..\\secret.txt",
        "\\Storage Card\\Navi\\sub\\..\\..\\secret.txt",
        "..\\secret.txt",
        "sub/../../secret.txt",
        "\\Storage Card\\Navi\\..\\card\\sub\\inside.txt",
    };
    for (const char* path : escapes) {
        EXPECT_EQ(win::PortFopen(path, "rb"), nullptr) << path;
        // The write mode needs its own check, because a "wb" open that got through would empty
        // secret.txt or leave a new file outside the card. The content check after the loop would
        // show the first of these.
        EXPECT_EQ(win::PortFopen(path, "wb"), nullptr) << path;
        std::string host;
        EXPECT_EQ(port::ResolvePath(path, &host), 0) << path;
    }
    EXPECT_EQ(ReadHostFile(root / "secret.txt"), "secret");
    // A ".." that stays on the card is still allowed: sub\.. only returns to the card's top
    // folder.
    EXPECT_EQ(ReadVirtual("sub\\..\\sub\\inside.txt"), "inside");
}

TEST_F(FileTest, UnmappedAndEmptyPathsFailCleanly) {
    EXPECT_EQ(win::PortFopen("\\Other Card\\x.txt", "rb"), nullptr);
    EXPECT_EQ(win::PortFopen("", "rb"), nullptr);
    EXPECT_EQ(win::PortFopen(nullptr, "rb"), nullptr);
    EXPECT_EQ(win::PortFopenW(nullptr, "rb"), nullptr);
    EXPECT_EQ(win::PortFopen("\\", "rb"), nullptr);
    // Relative names start at the program folder, which comes with the card. Once nothing is
    // mounted there is no place to start from, so even "wb", which could otherwise create the
    // file, has to fail.
    port::UnmountAll();
    EXPECT_EQ(win::PortFopen("relative.txt", "wb"), nullptr);
}

// Only the last part of the path is new. The folder part must still find the existing PARAMS, or
// the file would land in a second folder called Params beside it. The new file itself takes the
// caller's spelling.
TEST_F(FileTest, NewFilesGoIntoCaseFoldedFolders) {
    std::filesystem::create_directories(card + "/PARAMS");
    FILE* f = win::PortFopen("\\Storage Card\\Navi\\Params\\new.dat", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("made", f);
    win::PortFclose(f);
    EXPECT_EQ(ReadHostFile(card + "/PARAMS/new.dat"), "made");
}

// On Linux a plain fopen of a folder for reading succeeds and only the later reads fail, so the
// refusal has to come from PortFopen. The last path is the mount's own top folder, which must be
// refused as well.
TEST_F(FileTest, FoldersDoNotOpenAsFiles) {
    std::filesystem::create_directories(card + "/Folder");
    EXPECT_EQ(win::PortFopen("\\Storage Card\\Navi\\Folder", "rb"), nullptr);
    EXPECT_EQ(win::PortFopen("\\Storage Card\\Navi\\Folder", "r+bc"), nullptr);
    EXPECT_EQ(win::PortFopen("\\Storage Card\\Navi", "rb"), nullptr);
}

// a.bin exists, so the mode is the only possible reason for a failure. "rq" begins well but
// carries an unknown letter, and "bw" has valid letters in the wrong order.
TEST_F(FileTest, BadModesAreRefused) {
    WriteHostFile(card + "/a.bin", "a");
    for (const char* mode : {"", "x", "rq", "bw"})
        EXPECT_EQ(win::PortFopen("a.bin", mode), nullptr) << mode;
    EXPECT_EQ(win::PortFopen("a.bin", nullptr), nullptr);
}

// One open mode with what the file holds before and after a write through it. The field after is
// the whole file, not just the written part: "XY" written over "abcdef" gives "XYcdef" with the
// position at 2.
struct ModeCase {
    const char* mode;
    const char* before; // file content before the open, or null for no file
    const char* write;
    const char* after;
    long position; // after the write
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModeCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << '"' << c.mode << '"';
}

// Building on FileTest gives every mode its own fresh card, so no case finds the settings.dat of
// another.
class StreamModeTest : public FileTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StreamModeTest, WritesLandOnDiskAndReadBack) {
    const ModeCase& c = GetParam();
    std::string host = card + "/Save/settings.dat";
    std::filesystem::create_directories(card + "/Save");
    if (c.before != nullptr) WriteHostFile(host, c.before);
    // The folder was made as Save and is asked for as SAVE, so the write modes go through case
    // folding too.
    FILE* f = win::PortFopen("\\Storage Card\\Navi\\SAVE\\settings.dat", c.mode);
    ASSERT_NE(f, nullptr) << c.mode;
    ASSERT_EQ(std::fwrite(c.write, 1, std::strlen(c.write), f), std::strlen(c.write));
    EXPECT_EQ(win::PortFflush(f), 0);
    // Flushed data is in the file before the stream is closed.
    EXPECT_EQ(ReadHostFile(host), c.after);
    // The position counts from the start of the file in append modes as well: "a+b" on "abc"
    // writes "de" at the end and stands at 5, not 2.
    EXPECT_EQ(std::ftell(f), c.position);
    // Only modes with '+' may read. ReadStream begins at the current position, so without the seek
    // the "r+b" case would return "cdef" instead of the full "XYcdef".
    if (std::strchr(c.mode, '+') != nullptr) {
        ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
        EXPECT_EQ(ReadStream(f), c.after);
    }
    EXPECT_EQ(win::PortFclose(f), 0);
    // Checked again because closing must neither write flushed data a second time nor cut the
    // file.
    EXPECT_EQ(ReadHostFile(host), c.after);
}

// The last five rows repeat the first five with a c in the mode and expect the same results. The
// '+' and the c appear in different places, as in "rb+", "r+b", "r+bc" and "rb+c", because the
// order of these letters must not matter.
INSTANTIATE_TEST_SUITE_P(Modes, StreamModeTest,
                         ::testing::Values(ModeCase{"wb", "old", "new", "new", 3},
                                           ModeCase{"w+b", nullptr, "new", "new", 3},
                                           ModeCase{"rb+", "abcdef", "XY", "XYcdef", 2},
                                           ModeCase{"r+b", "abcdef", "XY", "XYcdef", 2},
                                           ModeCase{"a+b", "abc", "de", "abcde", 5},
                                           ModeCase{"wbc", "old", "new", "new", 3},
                                           ModeCase{"w+bc", nullptr, "new", "new", 3},
                                           ModeCase{"r+bc", "abcdef", "XY", "XYcdef", 2},
                                           ModeCase{"rb+c", "abcdef", "XY", "XYcdef", 2},
                                           ModeCase{"a+bc", "abc", "de", "abcde", 5}));

TEST_F(FileTest, CommitStreamSeeksAndRewritesInPlace) {
    FILE* f = win::PortFopen("log.bin", "w+bc");
    ASSERT_NE(f, nullptr);
    std::string block(10000, 'a');
    ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
    // Moves back into the middle of what was just written. The two bytes go over positions 5000
    // and 5001, so the stream stands at 5002 and the length must stay 10000.
    ASSERT_EQ(std::fseek(f, 5000, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("ZZ", 1, 2, f), 2u);
    EXPECT_EQ(std::ftell(f), 5002);
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(f), 10000);
    // Starts one byte before the change, so the four bytes read are one old, two new and one old:
    // "aZZa". C also requires a seek or flush between writing and reading on one stream.
    ASSERT_EQ(std::fseek(f, 4999, SEEK_SET), 0);
    char got[4] = {};
    ASSERT_EQ(std::fread(got, 1, 4, f), 4u);
    EXPECT_EQ(std::string(got, 4), "aZZa");
    EXPECT_EQ(std::fclose(f), 0); // the runtime's own fclose works on it as well
    std::string disk = ReadHostFile(card + "/log.bin");
    // The expected block gets the same change, so the comparison covers all 10000 bytes and not
    // only those near the edit.
    block[5000] = block[5001] = 'Z';
    EXPECT_EQ(disk, block);
}

// The mounted folder is empty, so "Vol:" is no file in it: the name opens for reading only because
// its mount exists. "\StorageCard" has no space and is thus a different mount from the fixture's
// "\Storage Card\Navi".
TEST_F(FileTest, VolumeOpensWhileItsMountExists) {
    TempDir other;
    ASSERT_EQ(port::Mount("\\StorageCard", other.path), 1);
    FILE* f = win::PortFopen("\\StorageCard\\Vol:", "rb");
    ASSERT_NE(f, nullptr);
    win::PortFclose(f);
    EXPECT_EQ(win::PortFopen("\\StorageCard\\Vol:", "wb"), nullptr);
    win::HANDLE h = win::CreateFileW(u"\\STORAGECARD\\vol:", win::GENERIC_READ, 0, nullptr,
                                     win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::CloseHandle(h), 1);
    EXPECT_EQ(win::PortFopen("\\SDMMC\\Vol:", "rb"), nullptr);
    // Mount names ignore case when they are removed too. From here on both ways of opening must
    // fail, which shows that the volume goes with its mount.
    ASSERT_EQ(port::Unmount("\\storagecard"), 1);
    EXPECT_EQ(win::PortFopen("\\StorageCard\\Vol:", "rb"), nullptr);
    EXPECT_EQ(win::CreateFileW(u"\\StorageCard\\Vol:", win::GENERIC_READ, 0, nullptr,
                               win::OPEN_EXISTING, 0, nullptr),
              win::INVALID_HANDLE_VALUE);
}

// Deep is a folder on the card and also becomes a mount point, with a different x.txt in each. The
// longer mount path must win, both for the full path and for the relative one, which is first
// joined to the program folder.
TEST_F(FileTest, OtherRootsAndTheLongestPrefix) {
    TempDir windows, inner;
    WriteHostFile(windows / "SYSINFO.TXT", "SID=12\n");
    WriteHostFile(inner / "x.txt", "inner");
    WriteHostFile(card + "/Deep/x.txt", "card");
    ASSERT_EQ(port::Mount("\\WINDOWS", windows.path), 1);
    EXPECT_EQ(ReadVirtual("\\windows\\sysinfo.txt"), "SID=12\n");
    ASSERT_EQ(port::Mount("\\Storage Card\\Navi\\Deep", inner.path), 1);
    EXPECT_EQ(ReadVirtual("\\Storage Card\\Navi\\deep\\x.txt"), "inner");
    EXPECT_EQ(ReadVirtual("Deep\\x.txt"), "inner");
    // The inner mount is its own root: ".." from it does not fall back into the card.
    EXPECT_EQ(ReadVirtual("\\Storage Card\\Navi\\Deep\\..\\Deep\\x.txt"), "<none>");
    // Three mounts that must be refused: a device path without a leading separator, one with ".."
    // in it, and an empty host folder.
    EXPECT_EQ(port::Mount("relative", windows.path), 0);
    EXPECT_EQ(port::Mount("\\a\\..\\b", windows.path), 0);
    EXPECT_EQ(port::Mount("\\x", ""), 0);
}

// A second MountCard replaces the first one along with its device path, so relative names now
// start at \SDMMC\GPS and the default path no longer leads anywhere.
TEST_F(FileTest, ProgramFolderFollowsTheCard) {
    EXPECT_EQ(port::ProgramFolder(), u"\\Storage Card\\Navi");
    TempDir second;
    WriteHostFile(second / "f.txt", "second");
    ASSERT_EQ(port::MountCard(second.path, "\\SDMMC\\GPS"), 1);
    EXPECT_EQ(port::ProgramFolder(), u"\\SDMMC\\GPS");
    EXPECT_EQ(ReadVirtual("f.txt"), "second");
    EXPECT_EQ(ReadVirtual("\\Storage Card\\Navi\\f.txt"), "<none>"); // one card at a time
    // CardHostFolder reports the path with symbolic links resolved. The expected value has to go
    // through realpath too, since the temporary folder may itself be reached through a link.
    char real[PATH_MAX];
    ASSERT_NE(realpath(second.path.c_str(), real), nullptr);
    EXPECT_EQ(port::CardHostFolder(), real);
}

// Collects the names in a set, so neither order nor duplicates show in the result. A search that
// cannot start gives an empty set, the same as one without a match. The attributes are added in
// listing order, which need not be the order of the set.
std::set<std::u16string> FindAll(const char16_t* pattern,
                                 std::vector<win::DWORD>* attrs = nullptr) {
    std::set<std::u16string> names;
    win::WIN32_FIND_DATAW data;
    win::HANDLE h = win::FindFirstFileW(pattern, &data);
    if (h == win::INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW already delivers the first entry, so it is stored before FindNextFileW is
    // asked for another.
    do {
        names.insert(data.cFileName);
        if (attrs != nullptr) attrs->push_back(data.dwFileAttributes);
    } while (win::FindNextFileW(h, &data));
    // Read before FindClose, since a later call may replace the last error. It tells the normal
    // end of a listing from a search that broke off.
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES);
    EXPECT_EQ(win::FindClose(h), 1);
    return names;
}

// "*.*" also matches names without a dot, such as readme and Sub, as on Windows. Results carry the
// spelling on disk, not that of the pattern: "a.txt" yields A.TXT and "MAPS" yields Maps. A
// pattern ending in a separator names nothing and finds nothing.
TEST_F(FileTest, FindPatterns) {
    WriteHostFile(card + "/Maps/A.TXT", "12345");
    WriteHostFile(card + "/Maps/b.dat", "x");
    WriteHostFile(card + "/Maps/readme", "x");
    std::filesystem::create_directories(card + "/Maps/Sub");
    using Names = std::set<std::u16string>;
    struct Case {
        const char16_t* pattern;
        Names expected;
    } cases[] = {
        {u"\\Storage Card\\Navi\\maps\\*.*", {u"A.TXT", u"b.dat", u"readme", u"Sub"}},
        {u"\\Storage Card\\Navi\\Maps\\*", {u"A.TXT", u"b.dat", u"readme", u"Sub"}},
        {u"Maps/*.txt", {u"A.TXT"}},
        {u"\\Storage Card\\Navi\\Maps\\?.DAT", {u"b.dat"}},
        {u"\\Storage Card\\Navi\\Maps\\*e*", {u"readme"}},
        {u"\\Storage Card\\Navi\\Maps\\a.txt", {u"A.TXT"}}, // no wildcard: the name itself
        {u"\\Storage Card\\Navi\\MAPS", {u"Maps"}},
        {u"\\Storage Card\\Navi\\Maps\\*.xyz", {}},
        {u"\\Storage Card\\Navi\\Nowhere\\*.*", {}},
        {u"\\Storage Card\\Navi\\Maps\\", {}},
        {u"\\Elsewhere\\*.*", {}},
    };
    for (const Case& c : cases) {
        std::string shown = port::Utf16ToUtf8(c.pattern);
        EXPECT_EQ(FindAll(c.pattern), c.expected) << shown;
    }
}

TEST_F(FileTest, FindReportsAttributesAndSizes) {
    WriteHostFile(card + "/A.TXT", "12345");
    std::filesystem::create_directories(card + "/Sub");
    win::WIN32_FIND_DATAW data;
    win::HANDLE h = win::FindFirstFileW(u"\\Storage Card\\Navi\\*.*", &data);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"A.TXT"); // entries come sorted
    EXPECT_EQ(data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    ASSERT_TRUE(win::FindNextFileW(h, &data));
    EXPECT_EQ(std::u16string(data.cFileName), u"Sub");
    EXPECT_NE(data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY, 0u);
    // Two entries are all there is, so a listing of the card's top folder holds no "." or ".."
    // either.
    EXPECT_FALSE(win::FindNextFileW(h, &data));
    EXPECT_TRUE(win::FindClose(h));
    // A search without any match gives no handle to close, and its error is "file not found"
    // rather than the "no more files" that ends a listing.
    EXPECT_EQ(win::FindFirstFileW(u"\\Storage Card\\Navi\\none.*", &data),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(win::FindClose(win::INVALID_HANDLE_VALUE));
}

// Follows one folder through its life: made, filled, renamed in, emptied and removed. Each step
// relies on the state the last one left, so the order matters.
TEST_F(FileTest, FoldersAndFilesByWideName) {
    EXPECT_TRUE(win::CreateDirectoryW(u"\\Storage Card\\Navi\\Track"));
    // The host could hold Track and TRACK side by side, but to the program they are one name, so
    // this counts as already there.
    EXPECT_FALSE(win::CreateDirectoryW(u"\\Storage Card\\Navi\\TRACK"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    // Only the last folder of a path is made. No does not exist, so the call fails instead of
    // creating both.
    EXPECT_FALSE(win::CreateDirectoryW(u"\\Storage Card\\Navi\\No\\Such"));
    EXPECT_EQ(win::GetFileAttributesW(u"track"), win::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(win::GetFileAttributesW(u"\\Storage Card\\Navi"), win::FILE_ATTRIBUTE_DIRECTORY);

    WriteHostFile(card + "/Track/t1.log", "t");
    EXPECT_EQ(win::GetFileAttributesW(u"Track\\T1.LOG"), win::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(win::GetFileAttributesW(u"Track\\t2.log"), win::INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(win::RemoveDirectoryW(u"Track"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_DIR_NOT_EMPTY);

    WriteHostFile(card + "/Track/t2.log", "2");
    // t2.log exists, so the plain move must refuse and leave both files alone. The next move takes
    // the same source to a free name.
    EXPECT_FALSE(win::MoveFileW(u"Track\\T1.log", u"Track\\t2.log"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(win::MoveFileW(u"Track\\T1.log", u"Track\\t3.log"));
    EXPECT_EQ(ReadHostFile(card + "/Track/t3.log"), "t");

    EXPECT_TRUE(win::DeleteFileW(u"\\Storage Card\\Navi\\TRACK\\T2.LOG"));
    EXPECT_TRUE(win::DeleteFileW(u"Track\\t3.log"));
    EXPECT_FALSE(win::DeleteFileW(u"Track\\t3.log"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(win::DeleteFileW(u"Track")); // a folder is not a file
    EXPECT_TRUE(win::RemoveDirectoryW(u"Track"));
    EXPECT_FALSE(std::filesystem::exists(card + "/Track"));

    // Nothing of that kind may touch what lies outside the card.
    WriteHostFile(root / "keep.txt", "k");
    EXPECT_FALSE(win::DeleteFileW(u"..\\keep.txt"));
    EXPECT_FALSE(win::MoveFileW(u"..\\keep.txt", u"stolen.txt"));
    // The card is empty by now, so this refusal cannot come from leftover content: the mounted
    // folder itself may not be removed.
    EXPECT_FALSE(win::RemoveDirectoryW(u"\\Storage Card\\Navi"));
    EXPECT_TRUE(std::filesystem::exists(root / "keep.txt"));
}

TEST_F(FileTest, MoveWithReplaceTakesTheTargetsPlace) {
    WriteHostFile(card + "/new.bin", "new");
    WriteHostFile(card + "/old.bin", "old");
    EXPECT_FALSE(win::MoveFileExW(u"new.bin", u"old.bin", 0)); // without the flag, as MoveFileW
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    // With the flag the target's content is replaced and the source name disappears, leaving one
    // file, old.bin, that holds "new".
    EXPECT_TRUE(win::MoveFileExW(u"new.bin", u"old.bin", win::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadHostFile(card + "/old.bin"), "new");
    EXPECT_FALSE(std::filesystem::exists(card + "/new.bin"));

    // A folder is never replaced, not even an empty one.
    std::filesystem::create_directories(card + "/Empty");
    // The refused move must also leave its source in place, hence the check of old.bin afterwards.
    EXPECT_FALSE(win::MoveFileExW(u"old.bin", u"Empty", win::MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(std::filesystem::is_directory(card + "/Empty"));
    EXPECT_EQ(ReadHostFile(card + "/old.bin"), "new");
}

TEST_F(FileTest, HandleFilesReadAndWrite) {
    win::HANDLE h =
        win::CreateFileW(u"h.bin", win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::DWORD done = 0;
    EXPECT_TRUE(win::WriteFile(h, "hello", 5, &done, nullptr));
    EXPECT_EQ(done, 5u);
    EXPECT_TRUE(win::CloseHandle(h));
    // CREATE_NEW insists on a name that is not there yet, so it fails on the file just written
    // even though only reading is asked for.
    EXPECT_EQ(
        win::CreateFileW(u"h.bin", win::GENERIC_READ, 0, nullptr, win::CREATE_NEW, 0, nullptr),
        win::INVALID_HANDLE_VALUE);
    h = win::CreateFileW(u"H.BIN", win::GENERIC_READ, 0, nullptr, win::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetFileSize(h, nullptr), 5u);
    char buffer[8] = {};
    // Asks for 8 bytes of a 5-byte file. That is a success with a short count, so done, and not
    // the buffer size, says how much is valid.
    EXPECT_TRUE(win::ReadFile(h, buffer, sizeof(buffer), &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "hello");
    EXPECT_TRUE(win::CloseHandle(h));
}

} // namespace test_file
