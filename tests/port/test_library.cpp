// Run-time libraries by their device names: name map, card files and symlinks, ordinals.
#include "port/win_file.h"
#include "port/win_library.h"
#include "port/win_thread.h"
#include "test_file_support.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <dlfcn.h>

namespace test_library {

using portsys_test::ReadStream;
using portsys_test::TempDir;
using portsys_test::WriteHostFile;

using AddFn = int (*)(int, int);
using OrdinalFn = int (*)(int);
using CountFn = int (*)();

std::string FixtureLib() {
    return NaviBinaryDir() + "/tests/port/fixtures/port_fixture_lib.so";
}

// The library map, the mounts and the module file name are kept for the whole process, so TearDown
// resets all three, or one test's names would show up in the next.
class LibraryTest : public ::testing::Test {
protected:
    TempDir root;
    std::string card;
    void SetUp() override {
        card = root / "card";
        std::filesystem::create_directories(card + "/NaviResFile");
        ASSERT_EQ(port::MountCard(card), 1);
    }
    void TearDown() override {
        port::UnmapLibraries();
        port::UnmountAll();
        port::SetModuleFileName("");
    }
};

// Calls into the library and does not just look the entry up: 5 shows that its code runs, and -1
// means that the entry was not found.
int CallAdd(win::HMODULE module) {
    auto add = reinterpret_cast<AddFn>(win::GetProcAddressW(module, u"FixtureAdd"));
    return add != nullptr ? add(2, 3) : -1;
}

// The map entry and the request differ in case and still meet. An entry with a full path holds for
// that folder only, so the same file name under NaviResFile is not found.
TEST_F(LibraryTest, NameMapFindsTheStandIn) {
    ASSERT_EQ(port::MapLibrary("\\Storage Card\\Navi\\RiviRezidUV.DLL", FixtureLib()), 1);
    win::HMODULE module = win::LoadLibraryW(u"\\storage card\\navi\\rivirezidUV.dll");
    ASSERT_NE(module, nullptr) << port::LastLibraryError();
    EXPECT_EQ(CallAdd(module), 5);
    EXPECT_EQ(win::GetProcAddressW(module, u"NoSuchEntry"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(win::FreeLibrary(module));
    // Another folder with the same file name is another library.
    EXPECT_EQ(win::LoadLibraryW(u"\\Storage Card\\Navi\\NaviResFile\\RiviRezidUV.DLL"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
}

// An entry without a folder matches its file name wherever the program asks for it. One with a
// folder is taken from the program folder, so "NaviResFile/RaruDI.dll" stands for \Storage
// Card\Navi\NaviResFile\RaruDI.dll, and either slash will do.
TEST_F(LibraryTest, BareNamesMatchInAnyFolderAndRelativeNamesFromTheProgramFolder) {
    ASSERT_EQ(port::MapLibrary("Phrase2.dll", FixtureLib()), 1);
    win::HMODULE a = win::LoadLibraryW(u"\\Storage Card\\Navi\\NaviResFile\\PHRASE2.DLL");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(win::FreeLibrary(a));
    port::UnmapLibraries();
    ASSERT_EQ(port::MapLibrary("NaviResFile/RaruDI.dll", FixtureLib()), 1);
    win::HMODULE b = win::LoadLibraryW(u"\\Storage Card\\Navi\\NaviResFile\\raruDI.dll");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(win::FreeLibrary(b));
}

// A thread started in a library keeps it loaded: a FreeLibrary meanwhile unloads it only once
// the thread has left its code.
TEST_F(LibraryTest, ALibraryStaysLoadedWhileAThreadRunsInIt) {
    ASSERT_EQ(port::MapLibrary("Phrase2.dll", FixtureLib()), 1);
    win::HMODULE module = win::LoadLibraryW(u"Phrase2.dll");
    ASSERT_NE(module, nullptr) << port::LastLibraryError();
    auto routine = reinterpret_cast<win::LPTHREAD_START_ROUTINE>(
        win::GetProcAddressW(module, u"FixtureWaitForFlag"));
    ASSERT_NE(routine, nullptr);
    // Shared with the thread: the test sets it to 1 to let the routine finish, and the routine
    // answers with 2 and exit code 7. It lives on this stack, so the thread has to be waited for
    // before the test ends.
    std::atomic<int> flag{0};
    win::HANDLE thread = win::CreateThread(nullptr, 0, routine, &flag, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(win::FreeLibrary(module));
    // RTLD_NOLOAD only asks whether the library is loaded and does not load it. A handle it
    // returns still counts as a reference, so it is closed again, or the last check would find the
    // library held by the test itself.
    void* look = dlopen(FixtureLib().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(look, nullptr) << "unloaded under its thread";
    if (look != nullptr) dlclose(look);
    flag = 1;
    ASSERT_EQ(win::WaitForSingleObject(thread, 5000), win::WAIT_OBJECT_0);
    win::DWORD code = 0;
    win::GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(flag.load(), 2);
    win::CloseHandle(thread);
    // There is no pause after the wait, so the unload must be complete by the time the thread's
    // handle is signalled. It also means that no other test in this process may leave the fixture
    // library loaded.
    EXPECT_EQ(dlopen(FixtureLib().c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "still loaded";
}

// No map entry here: the loader has to find the files on the card itself. One is a link that leads
// off the card to the built library, the other a real copy, and both are loaded at the same time.
TEST_F(LibraryTest, CardFileOrSymlinkUnderTheDeviceName) {
    std::filesystem::create_symlink(FixtureLib(), card + "/NaviResFile/RaruDI.dll");
    std::filesystem::copy_file(FixtureLib(), card + "/Navi3D.dll");
    win::HMODULE linked = win::LoadLibraryW(u"\\Storage Card\\Navi\\naviresfile\\RARUDI.DLL");
    ASSERT_NE(linked, nullptr) << port::LastLibraryError();
    EXPECT_EQ(CallAdd(linked), 5);
    win::HMODULE copied = win::LoadLibraryW(u"Navi3D.dll");
    ASSERT_NE(copied, nullptr) << port::LastLibraryError();
    EXPECT_EQ(CallAdd(copied), 5);
    EXPECT_TRUE(win::FreeLibrary(linked));
    EXPECT_TRUE(win::FreeLibrary(copied));
}

// An ordinal arrives as a small number in place of the name pointer, and 1 is looked up as the
// symbol PORT_ORDINAL_1. The lookup by that name must give the same address, which fixes the
// naming rule that libraries have to follow. Ordinal 2 has no such symbol and gives null.
TEST_F(LibraryTest, OrdinalsMapToTheFixedSymbol) {
    ASSERT_EQ(port::MapLibrary("Phrase2.dll", FixtureLib()), 1);
    win::HMODULE module = win::LoadLibraryW(u"Phrase2.dll");
    ASSERT_NE(module, nullptr);
    auto first =
        reinterpret_cast<OrdinalFn>(win::GetProcAddressW(module, win::MAKEINTRESOURCEW(1)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first(21), 42);
    EXPECT_EQ(win::GetProcAddressW(module, win::MAKEINTRESOURCEW(2)), nullptr);
    EXPECT_EQ(reinterpret_cast<OrdinalFn>(win::GetProcAddress(module, "PORT_ORDINAL_1")), first);
    EXPECT_TRUE(win::FreeLibrary(module));
}

// A bare name and a full path in another case lead to one module, which counts its loads. Two
// loads need two FreeLibrary calls, and the third is refused.
TEST_F(LibraryTest, LoadingTwiceSharesOneModule) {
    ASSERT_EQ(port::MapLibrary("RiviRezidUV.DLL", FixtureLib()), 1);
    win::HMODULE a = win::LoadLibraryW(u"RiviRezidUV.DLL");
    win::HMODULE b = win::LoadLibraryW(u"\\Storage Card\\Navi\\RIVIREZIDUV.DLL");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    auto next = reinterpret_cast<CountFn>(win::GetProcAddressW(a, u"FixtureNextCount"));
    ASSERT_NE(next, nullptr);
    int before = next();
    EXPECT_TRUE(win::FreeLibrary(a));
    // Still loaded by the second load: same copy, same counter.
    EXPECT_EQ(reinterpret_cast<CountFn>(win::GetProcAddressW(b, u"FixtureNextCount"))(),
              before + 1);
    EXPECT_TRUE(win::FreeLibrary(b));
    EXPECT_FALSE(win::FreeLibrary(b));
    // b is a stale handle by now, and the lookup must answer null instead of using it.
    EXPECT_EQ(win::GetProcAddressW(b, u"FixtureAdd"), nullptr);
}

// NaviColor.dll exists but holds plain data, so loading must fail with an error text rather than
// crash. The other requests cover a missing file, a path that leaves the card, and an empty or
// null name.
TEST_F(LibraryTest, MissingOrForeignFilesFailAndDataFilesStayData) {
    WriteHostFile(card + "/NaviResFile/NaviColor.dll", "colour table bytes");
    EXPECT_EQ(win::LoadLibraryW(u"\\Storage Card\\Navi\\NaviResFile\\Nothing.dll"), nullptr);
    EXPECT_EQ(win::LoadLibraryW(u"\\Storage Card\\Navi\\NaviResFile\\NaviColor.dll"), nullptr);
    EXPECT_FALSE(port::LastLibraryError().empty());
    EXPECT_EQ(win::LoadLibraryW(u"\\Storage Card\\Navi\\..\\escape.dll"), nullptr);
    EXPECT_EQ(win::LoadLibraryW(u""), nullptr);
    EXPECT_EQ(win::LoadLibraryW(nullptr), nullptr);
    // A library mapped under a data file's name does not change what fopen reads.
    ASSERT_EQ(port::MapLibrary("NaviColor.dll", FixtureLib()), 1);
    // The map serves only the loader. Opening the same name as a file must still give the bytes on
    // the card.
    FILE* f = win::PortFopen("\\Storage Card\\Navi\\NaviResFile\\NaviColor.dll", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadStream(f), "colour table bytes");
    win::PortFclose(f);
    EXPECT_EQ(win::GetProcAddressW(nullptr, u"FixtureAdd"), nullptr);
}

std::u16string ModuleName(win::HMODULE module, win::DWORD size, win::DWORD* result) {
    // Filled with '#' and made a little longer than the size passed on, so a result without its
    // terminating zero shows up as extra '#' characters in the returned name.
    std::u16string buffer(size + 4, u'#');
    *result = win::GetModuleFileNameW(module, buffer.data(), size);
    return std::u16string(buffer.c_str());
}

// Asking with a null module names the program itself. The full path has 27 characters, and the
// returned length leaves out the terminating zero.
TEST_F(LibraryTest, ModuleFileNames) {
    win::DWORD n = 0;
    EXPECT_EQ(ModuleName(nullptr, 200, &n), u"\\Storage Card\\Navi\\navi.exe");
    EXPECT_EQ(n, 27u);
    // Too small: cut and terminated, the result is the buffer size.
    EXPECT_EQ(ModuleName(nullptr, 8, &n), u"\\Storag");
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);

    // The name may be given with forward slashes and is reported with backslashes.
    port::SetModuleFileName("/Storage Card/Navi/Nav.dll");
    EXPECT_EQ(ModuleName(nullptr, 128, &n), u"\\Storage Card\\Navi\\Nav.dll");

    ASSERT_EQ(port::MapLibrary("RaruDI.dll", FixtureLib()), 1);
    win::HMODULE module = win::LoadLibraryW(u"NaviResFile\\RaruDI.dll");
    ASSERT_NE(module, nullptr);
    // The module reports the name it was asked for, completed with the program folder, and neither
    // the bare map entry nor the host path of the .so file.
    EXPECT_EQ(ModuleName(module, 128, &n), u"\\Storage Card\\Navi\\NaviResFile\\RaruDI.dll");
    EXPECT_TRUE(win::FreeLibrary(module));

    // Loads straight from a host path, with no map entry or card file, and takes the device name
    // from the second argument. Apart from that it acts like any other module: it answers lookups
    // and is freed the same way.
    win::HMODULE host = port::LoadHostLibrary(FixtureLib(), "\\Storage Card\\Navi\\Navi.dll");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(ModuleName(host, 128, &n), u"\\Storage Card\\Navi\\Navi.dll");
    EXPECT_EQ(CallAdd(host), 5);
    EXPECT_TRUE(win::FreeLibrary(host));
}

} // namespace test_library
