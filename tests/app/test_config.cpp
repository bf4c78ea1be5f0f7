/*
 * Checks the configuration file from the writing side to the loaded fields, along with the rules
 * applied on the way. A test fills the plain entries of a ConfigWriter and takes one of two paths.
 * Either it writes them to a file on the test card and calls LoadConfiguration, or it hands the
 * plain entries straight to the parser and so leaves out header, scrambling and message boxes.
 * Both paths also set globals beside NaviConfig, so the fixture clears the shared state and some
 * plain tests reset g_NaviConfig at their end. Further tests cover the layer profile texts, the
 * gesture tuning and the scheme text that selects another configuration file.
 */
#include "app/config.h"
#include "guidance/layer_profile.h"
#include "core/config.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/speech_text.h"
#include "app/config_entries.h"
#include "app/config_file.h"
#include "app/entry.h"
#include "core/messages.h"
#include "app/scheme_library.h"
#include "guidance/guidance_context.h"
#include "hmi/resource_file.h"
#include "port/win_text.h"
#include "tests/build_paths.h"
#include "tools/cfgkit/cfgkit.h"

#include "app_fixture.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_config {

// The count is a parameter so that a test can give a writer another entry count than the program
// expects; HeaderCountDecidesTheMessage depends on this.
std::unique_ptr<ConfigWriter> NewWriter(int count = CONFIG_ENTRY_COUNT) {
    auto w = std::make_unique<ConfigWriter>();
    ConfigWriterInit(w.get(), count);
    return w;
}

// Stores the bytes as given, without number formatting, so a test can enter blanks, trailing
// letters or a text with no terminator. A failed ASSERT leaves only this helper; the calling test
// goes on with the entry unset.
void SetEntry(ConfigWriter* w, const char* name, const std::string& text) {
    int index = FindConfigEntry(name, nullptr);
    ASSERT_GE(index, 0) << name;
    ASSERT_EQ(ConfigSetEntryBytes(w, index, text.data(), text.size()), CFGKIT_OK) << name;
}

// Parses the writer's plain entries directly, always with CONFIG_ENTRY_COUNT and not the writer's
// own count. The result starts zeroed, so a field that no entry sets reads as 0. Entries kept
// outside NaviConfig, such as CustomerText, still land in their globals.
NaviConfig Parse(const ConfigWriter* w) {
    NaviConfig cfg{};
    ParseConfigEntries(&cfg, w->plain, sizeof w->plain, CONFIG_ENTRY_COUNT);
    return cfg;
}

class ConfigTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        // These globals outlive a test. Without the reset a field left over from an earlier load
        // could satisfy an expectation that this load never met.
        g_NaviConfig = NaviConfig{};
        std::memset(g_WindowClassName, 0, sizeof g_WindowClassName);
        std::memset(g_MsgProductTitle, 0, sizeof g_MsgProductTitle);
    }
    // A loaded configuration made the scratch buffers: they go back before the next test.
    void TearDown() override {
        FreeBitmapBuffers();
        g_NaviConfig = NaviConfig{};
        CardTest::TearDown();
    }
    // Writes to the path LoadConfiguration reads when no scheme text picks another file, so this
    // must come before the load.
    void WriteMain(const ConfigWriter* w) {
        ASSERT_EQ(ConfigWriteFile(w, Path("NaviResFile/NaviConfig.dll").c_str()), CFGKIT_OK);
    }
    // Puts exact bytes on the card, for files the writer would not produce. Binary mode keeps
    // every byte as given, and the size comes from the string, so embedded zero bytes are written
    // too.
    void WriteRaw(const std::string& relative, const std::string& bytes) {
        FILE* f = std::fopen(Path(relative).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    // Returns an empty text when no box was shown, which lets a table of cases use "" for a load
    // without a message.
    std::string LastBoxText() {
        auto log = port::MessageBoxLog();
        return log.empty() ? std::string() : log.back().text;
    }
};

TEST_F(ConfigTest, WrittenFileReadsBackIntoTheSameFields) {
    auto w = NewWriter();
    ConfigWriterSample800x480(w.get());
    ConfigSetNumber(w.get(), "WindowPosition", 12005);
    ConfigSetNumber(w.get(), "CustomerParamB", -77);
    ConfigSetNumber(w.get(), "Reserved63", 4);
    ConfigSetText(w.get(), "ServiceHostList", "traffic.example,vks.example");
    // The entry holds GBK bytes while the loaded field is UTF-16; the check below converts it to
    // UTF-8 to compare. This covers the character conversion as well as the copy.
    ConfigSetText(w.get(), "StartName", "\xb2\xe2\xca\xd4"); // 测试
    ConfigSetText(w.get(), "LayerProfile2", "0101");
    WriteMain(w.get());

    ASSERT_EQ(LoadConfiguration(), 1);
    EXPECT_TRUE(port::MessageBoxLog().empty());
    EXPECT_EQ(g_ConfigEntryCount, 180);
    const NaviConfig& c = g_NaviConfig;
    EXPECT_EQ(c.ScreenWidth, 800);
    EXPECT_EQ(c.ScreenHeight, 480);
    EXPECT_EQ(c.WindowPosition, 12005);
    EXPECT_EQ(c.GpsBaudRate, 4800);
    EXPECT_STREQ(c.GpsPortName, "COM2:");
    // The file gives sizes in larger units than the fields: memory in MiB and chunks in KiB, so an
    // entry of 64 is loaded as 65536 bytes.
    EXPECT_EQ(c.MapMemorySize, 7 * 1024 * 1024);
    EXPECT_EQ(c.ReadChunkSize, 64 * 1024);
    EXPECT_EQ(c.ReadChunkSizeSim, 16 * 1024);
    EXPECT_EQ(c.MemoryMode, 2);
    EXPECT_EQ(c.StartupNoticeOption, 1);
    // This value and the next two live in globals, not in NaviConfig; loading has to fill both
    // places.
    EXPECT_EQ(g_CustomerParamB, -77);
    EXPECT_EQ(g_MaxVolume, 65535);
    EXPECT_EQ(g_StartupPromptStage, 1);
    EXPECT_STREQ(c.ServiceHostList, "traffic.example,vks.example");
    EXPECT_STREQ(c.LayerProfile2, "0101");
    EXPECT_EQ(port::Utf16ToUtf8(c.StartName), "测试");
    EXPECT_EQ(port::Utf16ToUtf8(g_WindowClassName), "NaviMainWnd");
    EXPECT_EQ(c.KeyCodes[0], 13);
    EXPECT_EQ(c.KeyCodes[5], 39);
    EXPECT_EQ(c.KeyCodes[6], -1);
    EXPECT_EQ(c.KeyCodes[28], 'A');
    EXPECT_EQ(c.KeyCodes[59], 121);
}

// The kit reads a card's configuration back to change it (make_config --edit): every entry as
// written; a missing or cut file is refused.
TEST_F(ConfigTest, KitReadsAWrittenFileBackEntryForEntry) {
    auto w = NewWriter();
    ConfigWriterSample800x480(w.get());
    ConfigSetKitTraffic(w.get());
    ConfigSetText(w.get(), "StartName", "\xb2\xe2\xca\xd4");
    WriteMain(w.get());
    auto back = NewWriter();
    ASSERT_EQ(ConfigReadFile(back.get(), Path("NaviResFile/NaviConfig.dll").c_str()), CFGKIT_OK);
    EXPECT_EQ(back->entryCount, w->entryCount);
    // Compares the whole entry area and not just the texts, so bytes left behind a terminator
    // would show up as a difference.
    EXPECT_EQ(std::memcmp(back->plain, w->plain, size_t(CONFIG_ENTRY_COUNT) * CONFIG_ENTRY_BYTES),
              0);
    EXPECT_EQ(ConfigReadFile(back.get(), Path("NaviResFile/none.dll").c_str()), CFGKIT_IO_ERROR);
    // Four bytes are fewer than the 48 of the header, so the reader must give up before it has a
    // count or any text.
    WriteRaw("NaviResFile/short.dll", "NCFG");
    EXPECT_EQ(ConfigReadFile(back.get(), Path("NaviResFile/short.dll").c_str()), CFGKIT_IO_ERROR);
}

TEST_F(ConfigTest, ScratchBufferGoesBackByTheStrategyThatMadeIt) {
    // Made from committed pages; the strategy then changes to the C heap, whose free() must
    // never see those pages.
    g_NaviConfig.MemoryMode = 0;
    AllocBitmapBuffers();
    ASSERT_NE(g_ScratchBuffer, nullptr);
    g_NaviConfig.MemoryMode = 2;
    FreeBitmapBuffers();
    // The pointer has to be null after the free, as the next allocation and the fixture's TearDown
    // both work on the same global.
    EXPECT_EQ(g_ScratchBuffer, nullptr);
    AllocBitmapBuffers(); // now from the heap, and freed there by the fixture
    EXPECT_NE(g_ScratchBuffer, nullptr);
}

TEST_F(ConfigTest, MissingFileGivesTheDamagedMessage) {
    EXPECT_EQ(LoadConfiguration(), 0);
    // The fixture does not set this count, so the 0 has to come from the failed load and not from
    // a reset.
    EXPECT_EQ(g_ConfigEntryCount, 0);
    EXPECT_EQ(LastBoxText(), "配置文件不存在或被破坏！");
    EXPECT_EQ(port::MessageBoxLog().back().caption, "提示");
}

// The count in the header is judged before the entries. 0 and 251 are reported as a damaged file,
// 179 and 250 as a wrong version, and only 180 loads, without a box.
TEST_F(ConfigTest, HeaderCountDecidesTheMessage) {
    struct Case {
        int count;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {251, 0, "配置文件不存在或被破坏！"},
        {250, 0, "配置文件版本号不对！"},
        {179, 0, "配置文件版本号不对！"},
        {0, 0, "配置文件不存在或被破坏！"},
        {180, 1, ""},
    };
    for (const Case& k : cases) {
        // The log keeps the boxes of earlier rounds. Without clearing it, the last case, which
        // expects no box, would find the message of the case before it.
        port::MessageBoxLogClear();
        auto w = NewWriter(k.count);
        WriteMain(w.get());
        EXPECT_EQ(LoadConfiguration(), k.result) << k.count;
        EXPECT_EQ(LastBoxText(), k.message) << k.count;
    }
}

TEST_F(ConfigTest, ShortHeaderIsADamagedFile) {
    // The length is passed because the literal contains zero bytes; without it the string would
    // end after the fifth byte. The count reads 180, so it is the missing rest of the 48-byte
    // header that makes the load fail.
    WriteRaw("NaviResFile/NaviConfig.dll", std::string("NCFG\xb4\0\0\0", 8));
    EXPECT_EQ(LoadConfiguration(), 0);
    EXPECT_EQ(LastBoxText(), "配置文件不存在或被破坏！");
}

TEST_F(ConfigTest, ShortTextLeavesTheRestEmpty) {
    // 180 entries announced, but the text holds only the first entry.
    auto w = NewWriter();
    SetEntry(w.get(), "ScreenWidth", "640");
    uint8_t key[CONFIG_KEY_BYTES];
    BuildConfigKey(key);
    char hex[256];
    // 80 bytes are one entry. They become 80 * 2 + 2 = 162 characters, which fit into the 256 of
    // the buffer; a result of 0 would mean that nothing was scrambled.
    size_t n = ScrambleConfigText(w->plain, 80, key, 0x33, hex, sizeof hex);
    ASSERT_GT(n, 0u);
    std::string file(48, '\0');
    // The count starts at byte 4 of the header, low byte first, so 180 fits into this one byte.
    // The other header bytes stay zero and the load still succeeds.
    file[4] = char(180);
    WriteRaw("NaviResFile/NaviConfig.dll", file + std::string(hex, n));
    ASSERT_EQ(LoadConfiguration(), 1);
    EXPECT_EQ(g_NaviConfig.ScreenWidth, 640);
    EXPECT_EQ(g_NaviConfig.ScreenHeight, 0);
    // An entry without text counts as 0, and the capacity rule replaces values up to 10 with 2000.
    // ScreenHeight has no such rule and stays 0.
    EXPECT_EQ(g_NaviConfig.AddressBookCapacity, 2000); // its rule still applies
    EXPECT_EQ(g_NaviConfig.KeyCodes[0], 0);
}

TEST_F(ConfigTest, DamagedTextCannotOverrun) {
    // A file far longer than the text area, of characters that are mostly not hexadecimal.
    std::string junk;
    // The nine characters repeat; only f, 9, 0 and A among them are hexadecimal digits. The load
    // still returns 1, because a header with the right count decides the result and the content of
    // the text does not.
    for (int i = 0; i < 100000; ++i)
        junk += char("Zf9\xff-x0A "[i % 9]);
    std::string file(48, '\0');
    file[4] = char(180);
    WriteRaw("NaviResFile/NaviConfig.dll", file + junk);
    EXPECT_EQ(LoadConfiguration(), 1);

    // Here the text has full length and only valid digits, so the output size is the limit. The
    // call must stop at the capacity it was given: the whole plain area first, then 10 bytes. A
    // single character is not even one pair and gives 0.
    std::vector<uint8_t> hex(CONFIG_HEX_CHARS, 'F');
    uint8_t key[CONFIG_KEY_BYTES];
    BuildConfigKey(key);
    std::vector<uint8_t> plain(CONFIG_PLAIN_BYTES);
    EXPECT_EQ(UnscrambleConfigText(hex.data(), hex.size(), key, plain.data(), plain.size()),
              size_t(CONFIG_PLAIN_BYTES));
    std::vector<uint8_t> small(10);
    EXPECT_EQ(UnscrambleConfigText(hex.data(), hex.size(), key, small.data(), small.size()), 10u);
    EXPECT_EQ(UnscrambleConfigText(hex.data(), 1, key, small.data(), small.size()), 0u);
}

// Covers the values 0 to 254, since 0xFF cannot be scrambled. Multiplying by 7 modulo 255 visits
// each of them once per round in mixed order, for example b = 37 gives 259 % 255 = 4, and each
// round shifts the sequence by one.
TEST(ConfigScramble, RoundTripOfEveryByteValue) {
    uint8_t key[CONFIG_KEY_BYTES];
    BuildConfigKey(key);
    std::vector<uint8_t> plain;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 255; ++b)
            plain.push_back(uint8_t((b * 7 + round) % 255));
    // Unscrambling is not told the seed, so it has to manage with the text alone, whatever seed
    // was used. The list includes both ends of the byte range.
    for (int seed : {0, 1, 0x5A, 254, 255}) {
        std::vector<char> hex(plain.size() * 2 + 3);
        size_t n = ScrambleConfigText(plain.data(), plain.size(), key, uint8_t(seed), hex.data(),
                                      hex.size());
        // Two characters for each byte and one more pair for the whole text. The buffer has one
        // character to spare beyond that.
        ASSERT_EQ(n, plain.size() * 2 + 2);
        std::vector<uint8_t> back(plain.size());
        EXPECT_EQ(UnscrambleConfigText(reinterpret_cast<const uint8_t*>(hex.data()), n, key,
                                       back.data(), back.size()),
                  plain.size());
        EXPECT_EQ(back, plain) << "seed " << seed;
    }
    uint8_t ff = 0xFF;
    char hex[8];
    // The buffer would hold the four characters needed for one byte, so the 0 comes from the value
    // 0xFF and not from a lack of space.
    EXPECT_EQ(ScrambleConfigText(&ff, 1, key, 0, hex, sizeof hex), 0u);
}

TEST(ConfigScramble, KeyIsTheMaskedConstant) {
    uint8_t key[CONFIG_KEY_BYTES];
    BuildConfigKey(key);
    // "Tq8vRk3mWz6hYp2L" with every byte ANDed with 0xDF.
    const char* text = "Tq8vRk3mWz6hYp2L";
    // Only the first 16 bytes come from the text; the rest of the key must be zero, which would
    // also show up a buffer left uninitialised.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(key[i], uint8_t(text[i]) & 0xDF) << i;
    for (int i = 16; i < CONFIG_KEY_BYTES; ++i)
        EXPECT_EQ(key[i], 0);
}

// One entry text and the field value it must produce. The entry name serves twice: to find the
// entry in the writer and to pick the field in Field().
struct RuleCase {
    const char* entry;
    const char* text;
    int64_t expected;
};

// Looks a field up by its entry name and widens it to 64 bits, so that signed and unsigned fields
// of different sizes compare with one expected type. A rule case for another entry needs a line in
// this table.
int64_t Field(const NaviConfig& c, const std::string& name) {
    static const std::vector<std::pair<std::string, std::function<int64_t(const NaviConfig&)>>>
        fields = {
            {"MapMemorySize", [](auto& c) { return c.MapMemorySize; }},
            {"ReadChunkSize", [](auto& c) { return c.ReadChunkSize; }},
            {"WriteChunkSize", [](auto& c) { return c.WriteChunkSize; }},
            {"ReadChunkSizeSim", [](auto& c) { return c.ReadChunkSizeSim; }},
            {"ReadThrottle", [](auto& c) { return c.ReadThrottle; }},
            {"AddressBookCapacity", [](auto& c) { return c.AddressBookCapacity; }},
            {"RoutePlanCapacity", [](auto& c) { return c.RoutePlanCapacity; }},
            {"TtsParamA", [](auto& c) { return c.TtsParamA; }},
            {"TtsParamB", [](auto& c) { return c.TtsParamB; }},
            {"ColourDepth", [](auto& c) { return c.ColourDepth; }},
            {"SplashDelayMs", [](auto& c) { return c.SplashDelayMs; }},
            {"PluginIconOffsetY", [](auto& c) { return c.PluginIconOffsetY; }},
            {"AutoReturnSeconds", [](auto& c) { return c.AutoReturnSeconds; }},
            {"ScreenHeight", [](auto& c) { return c.ScreenHeight; }},
            {"ShowStartupProgress", [](auto& c) { return c.ShowStartupProgress; }},
            {"SwapColourFrom", [](auto& c) { return c.SwapColourFrom; }},
            {"WindowPosition", [](auto& c) { return c.WindowPosition; }},
        };
    for (auto& f : fields)
        if (f.first == name) return f.second(c);
    // An unknown name has to fail by itself; otherwise the returned 0 would match the cases that
    // expect 0.
    ADD_FAILURE() << "no field " << name;
    return 0;
}

TEST(ConfigRules, ClampAtTheEdges) {
    // Most values out of range fall back to a default and not to the nearest limit: ReadThrottle
    // 1001 gives 0, AutoReturnSeconds 601 gives 15. Numbers are cut to 16 bits before the check,
    // so MapMemorySize 65541 - 65536 = 5 is accepted as 5 MiB, and ScreenHeight 70000 - 65536 =
    // 4464. Reading skips leading blanks, takes a sign and stops at the first other character, so
    // "  12005xyz" is 12005 and "x12" is 0.
    const RuleCase cases[] = {
        {"MapMemorySize", "3", 7 << 20},
        {"MapMemorySize", "4", 4 << 20},
        {"MapMemorySize", "5", 5 << 20},
        {"MapMemorySize", "7", 7 << 20},
        {"MapMemorySize", "9", 7 << 20},
        {"MapMemorySize", "65541", 5 << 20},
        {"ReadChunkSize", "600", 0},
        {"ReadChunkSize", "64", 65536},
        {"ReadChunkSize", "512", 512 * 1024},
        {"ReadChunkSize", "513", 0},
        {"ReadChunkSize", "-1", 0},
        {"WriteChunkSize", "600", 0},
        {"WriteChunkSize", "64", 65536},
        {"ReadChunkSizeSim", "0", 0},
        {"ReadChunkSizeSim", "8", 8192},
        {"ReadThrottle", "1000", 1000},
        {"ReadThrottle", "1001", 0},
        {"ReadThrottle", "-1", 0},
        {"AddressBookCapacity", "10", 2000},
        {"AddressBookCapacity", "11", 11},
        {"AddressBookCapacity", "2000", 2000},
        {"AddressBookCapacity", "2001", 2000},
        {"RoutePlanCapacity", "10", 1000},
        {"RoutePlanCapacity", "11", 11},
        {"RoutePlanCapacity", "1001", 1000},
        {"TtsParamA", "0", 5},
        {"TtsParamA", "1", 1},
        {"TtsParamA", "99", 99},
        {"TtsParamA", "100", 5},
        {"TtsParamB", "5000", 32767},
        {"TtsParamB", "5001", 5001},
        {"TtsParamB", "", 32767},
        {"ColourDepth", "18", 0},
        {"ColourDepth", "16", 16},
        {"ColourDepth", "24", 24},
        {"ColourDepth", "32", 32},
        {"SplashDelayMs", "-1", 0},
        {"SplashDelayMs", "5000", 5000},
        {"SplashDelayMs", "5001", 0},
        {"PluginIconOffsetY", "20", 20},
        {"PluginIconOffsetY", "21", 0},
        {"PluginIconOffsetY", "-20", -20},
        {"PluginIconOffsetY", "-21", 0},
        {"AutoReturnSeconds", "0", 15},
        {"AutoReturnSeconds", "1", 1},
        {"AutoReturnSeconds", "600", 600},
        {"AutoReturnSeconds", "601", 15},
        {"ScreenHeight", "70000", 4464},
        {"ScreenHeight", "-480", -480},
        {"ShowStartupProgress", "257", 1},
        {"SwapColourFrom", "-1", 0xFFFF},
        {"WindowPosition", "  12005xyz", 12005},
        {"WindowPosition", "x12", 0},
        {"WindowPosition", "+7", 7},
    };
    for (const RuleCase& k : cases) {
        // A new writer for each case keeps the entry of the previous case from influencing this
        // one.
        auto w = NewWriter();
        SetEntry(w.get(), k.entry, k.text);
        EXPECT_EQ(Field(Parse(w.get()), k.entry), k.expected) << k.entry << " \"" << k.text << "\"";
    }
}

TEST(ConfigRules, VolumeModeThreeForcesThePortOption) {
    // Mode 2 is the counter-check: the 7 must survive there, while mode 3 replaces it with 1.
    for (int mode : {2, 3}) {
        auto w = NewWriter();
        ConfigSetNumber(w.get(), "VolumeMode", mode);
        ConfigSetNumber(w.get(), "GpsPortOption", 7);
        EXPECT_EQ(Parse(w.get()).GpsPortOption, mode == 3 ? 1 : 7);
    }
}

TEST(ConfigRules, KeyCodesComeFromTheLastEntries) {
    auto w = NewWriter();
    ConfigSetNumber(w.get(), "KeyCode0", 0x70);
    ConfigSetNumber(w.get(), "KeyCode62", -1);
    ConfigSetNumber(w.get(), "KeyCode30", 67);
    // The 63 key codes fill the end of the 180 entries: 117 + 62 = 179 is the last index, and a
    // name beyond it is not found. Moving or adding entries before them shifts these indexes.
    EXPECT_EQ(FindConfigEntry("KeyCode0", nullptr), 117);
    EXPECT_EQ(FindConfigEntry("KeyCode62", nullptr), 179);
    EXPECT_EQ(FindConfigEntry("KeyCode63", nullptr), -1);
    NaviConfig c = Parse(w.get());
    EXPECT_EQ(c.KeyCodes[0], 0x70);
    EXPECT_EQ(c.KeyCodes[62], -1);
    EXPECT_EQ(c.KeyCodes[30], 67);
    // A key without an entry text is 0, which differs from the -1 that an entry can set.
    EXPECT_EQ(c.KeyCodes[1], 0);
}

// Texts longer than their fields are cut with room left for the terminator. An entry filled to its
// last byte must not make the copy run on into the next entry.
TEST(ConfigRules, TextsStayInsideTheirFields) {
    auto w = NewWriter();
    std::string full(80, 'A'); // no terminator inside the entry
    SetEntry(w.get(), "SpecialPoiKindName", full);
    SetEntry(w.get(), "LayerProfile1", std::string(50, '1'));
    SetEntry(w.get(), "GpsPortName", "COM12:XYZ");
    SetEntry(w.get(), "VksServiceNumbers", full);
    SetEntry(w.get(), "CustomerText", full);
    NaviConfig c = Parse(w.get());
    // Building a string reads up to the terminator, so the size proves both the cut and the
    // termination: 39 units here, 79 and 63 for the texts below.
    EXPECT_EQ(std::u16string(c.SpecialPoiKindName).size(), 39u);
    EXPECT_EQ(std::string(c.LayerProfile1), std::string(40, '1'));
    EXPECT_STREQ(c.GpsPortName, "COM12:");
    EXPECT_EQ(std::string(c.VksServiceNumbers).size(), 79u);
    EXPECT_EQ(std::u16string(g_CustomerText).size(), 63u);
}

TEST(ConfigRules, GestureTuningValues) {
    for (int t : {1, 2, 3}) {
        // Each round starts from the same values, because tuning 1 is expected to end with exactly
        // these. Tunings 2 and 3 share margins and ratio and differ only in the stroke size, 600
        // and 800.
        g_GestureTuning = {400, 15, 20, 0.5f};
        g_NaviConfig.GestureTuning = t;
        ApplyGestureTuning();
        EXPECT_EQ(g_GestureTuning.StrokeSize, t == 1 ? 400 : t == 2 ? 600 : 800);
        EXPECT_EQ(g_GestureTuning.MarginA, t == 1 ? 15 : 25);
        EXPECT_EQ(g_GestureTuning.MarginB, t == 1 ? 20 : 30);
        EXPECT_FLOAT_EQ(g_GestureTuning.Ratio, t == 1 ? 0.5f : 0.7f);
    }
    // This test has no fixture to clean up, so it resets the global itself before other tests read
    // it.
    g_NaviConfig = NaviConfig{};
}

TEST(LayerProfile, CharactersSelectTheSettings) {
    struct Case {
        const char* profile;
        std::vector<std::pair<int, int>> expected; // setting id, value
    };
    // The lists are compared with their order, so the sequence of the settings is checked too.
    // Some settings work in reverse: 200 to 203 are 1 when their character is off. In "1 2" only
    // the first character is on, and compared with the empty text only 203 changes, from 1 to 0.
    // The ids 0, 2 and 400 are the same in all three cases.
    const Case cases[] = {
        {"",
         {{0, 100},
          {2, 75},
          {203, 1},
          {202, 1},
          {201, 1},
          {104, 0},
          {105, 0},
          {1, 0},
          {3, 0},
          {100, 0},
          {101, 0},
          {103, 0},
          {106, 0},
          {200, 1},
          {400, 1}}},
        {"11111111111111111",
         {{0, 100},
          {2, 75},
          {203, 0},
          {202, 0},
          {201, 0},
          {104, 1},
          {105, 1},
          {1, 2},
          {3, 1},
          {100, 1},
          {101, 1},
          {103, 1},
          {106, 1},
          {200, 0},
          {400, 1}}},
        // '0', a blank and the end of the text are off; only '1' is on.
        {"1 2",
         {{0, 100},
          {2, 75},
          {203, 0},
          {202, 1},
          {201, 1},
          {104, 0},
          {105, 0},
          {1, 0},
          {3, 0},
          {100, 0},
          {101, 0},
          {103, 0},
          {106, 0},
          {200, 1},
          {400, 1}}},
    };
    for (const Case& k : cases) {
        LayerProfileEffect e;
        DecodeLayerProfile(k.profile, &e);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < e.GuidanceCount; ++i)
            got.push_back({e.GuidanceIds[i], e.GuidanceValues[i]});
        EXPECT_EQ(got, k.expected) << "\"" << k.profile << "\"";
    }
    LayerProfileEffect e;
    // From the fourth character on, the text alternates between on and off, so reading a switch
    // one character too early or too late would give the opposite value.
    DecodeLayerProfile("0001010101", &e);
    EXPECT_EQ(e.ReadBracketedNames, 1);
    EXPECT_EQ(e.AllCameraTypesEnabled, 0);
    EXPECT_EQ(e.CameraAlertsEnabled, 1);
    EXPECT_EQ(e.NoticeVoiceEnabled, 1);
    EXPECT_EQ(e.GpsPromptOn, 0);
    EXPECT_EQ(e.AutoRecentre, 1);
}

// Each mode's text reaches the switches it names (characters 3, 4 and 5 here).
TEST(LayerProfile, ModeChoosesTheProfile) {
    g_NaviConfig = NaviConfig{};
    std::strcpy(g_NaviConfig.LayerProfile1, "0001");
    std::strcpy(g_NaviConfig.LayerProfile2, "00001");
    std::strcpy(g_NaviConfig.LayerProfile3, "000001");
    struct Case {
        int mode;
        uint16_t bracketed, allCameras, alerts;
    };
    // Each profile turns on exactly one of the three switches, so the result shows which text was
    // used. Modes 0 and 7 fall back to LayerProfile2. All three are checked in every round, since
    // a switch set by the previous mode has to go off again.
    for (Case k : {Case{1, 1, 0, 0}, Case{2, 0, 1, 0}, Case{3, 0, 0, 1}, Case{0, 0, 1, 0},
                   Case{7, 0, 1, 0}}) {
        ApplyMapLayerProfile(k.mode);
        EXPECT_EQ(g_ReadBracketedNames, k.bracketed) << k.mode;
        EXPECT_EQ(g_AllCameraTypesEnabled, k.allCameras) << k.mode;
        EXPECT_EQ(g_CameraAlertsEnabled, k.alerts) << k.mode;
    }
    g_NaviConfig = NaviConfig{};
}

// The text becomes part of a file name, which is why separators, dots, colons and blanks are
// refused. Up to 16 ASCII letters and digits pass, 17 do not, and an empty text is accepted.
TEST(SchemeText, OnlyShortLettersAndDigitsAreUsable) {
    struct Case {
        const char16_t* text;
        int safe;
    };
    const Case cases[] = {
        {u"", 1},
        {u"0001", 1},
        {u"N5abcXYZ", 1},
        {u"1234567890123456", 1},
        {u"12345678901234567", 0},
        {u"..", 0},
        {u"a/b", 0},
        {u"a\\b", 0},
        {u"..\\..\\x", 0},
        {u" 12", 0},
        {u"中", 0},
        {u"a.b", 0},
        {u"1:", 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(IsSchemeTextSafe(k.text), k.safe) << port::Utf16ToUtf8(k.text);
        // The narrow check sees UTF-8 bytes: 中 turns into three bytes outside the ASCII letters
        // and digits, so both forms must give the same answer.
        std::string narrow = port::Utf16ToUtf8(k.text);
        EXPECT_EQ(IsSchemeTextSafeNarrow(narrow.c_str()), k.safe) << narrow;
    }
}

// Adds a scheme library and a second configuration to the card. The two files differ only in
// ScreenWidth, 800 in the main file and 1024 in CFG0001.dll, so the loaded width tells which one
// was read.
class SchemeConfigTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        std::string so = NaviBinaryDir() + "/host/standins/scheme/librivirezid.so";
        if (access(so.c_str(), R_OK) != 0) GTEST_SKIP() << "scheme stand-in not built";
        ASSERT_EQ(symlink(so.c_str(), Path("RiviRezidUV.DLL").c_str()), 0);
        auto w = NewWriter();
        ConfigSetNumber(w.get(), "ScreenWidth", 800);
        WriteMain(w.get());
        ConfigSetNumber(w.get(), "ScreenWidth", 1024);
        ASSERT_EQ(ConfigWriteFile(w.get(), Path("CFG0001.dll").c_str()), CFGKIT_OK);
    }
};

TEST_F(SchemeConfigTest, SchemeNamesTheConfigurationFile) {
    ASSERT_EQ(WriteSchemeTextFile(card_.c_str(), "0001"), CFGKIT_OK);
    ASSERT_EQ(LoadConfiguration(), 1);
    EXPECT_EQ(g_NaviConfig.ScreenWidth, 1024);
    // The scheme text also goes into the name of the 3D configuration, given as a path on the
    // device and not in the test's own folder.
    EXPECT_STREQ(g_3DConfigPath, "\\Storage Card\\Navi\\3DCFG0001.dll");
}

// No CFG0002.dll exists, so the main file is loaded and gives 800. The 3D path still takes the
// scheme text, whether or not the configuration file was found.
TEST_F(SchemeConfigTest, SchemeWithoutItsFileFallsBack) {
    setenv("NAVI_SCHEME_TEXT", "0002", 1);
    ASSERT_EQ(LoadConfiguration(), 1);
    EXPECT_EQ(g_NaviConfig.ScreenWidth, 800);
    EXPECT_STREQ(g_3DConfigPath, "\\Storage Card\\Navi\\3DCFG0002.dll");
}

TEST_F(SchemeConfigTest, UnsafeSchemeCountsAsNone) {
    // Would name "\Storage Card\Navi\CFG\..\CFG0001.dll" if it were taken as it stands.
    for (const char* text : {"\\..\\0001", "../0001", "00000000000000001"}) {
        setenv("NAVI_SCHEME_TEXT", text, 1);
        ASSERT_EQ(LoadConfiguration(), 1) << text;
        EXPECT_EQ(g_NaviConfig.ScreenWidth, 800) << text;
        // An empty path shows that the text was dropped altogether; a text that is merely missing
        // its file would still have set it, as in the test above.
        EXPECT_STREQ(g_3DConfigPath, "") << text;
    }
}

TEST_F(SchemeConfigTest, StandInAnswersWithTheConfiguredText) {
    char16_t out[SCHEME_TEXT_UNITS];
    int found = 0;
    EXPECT_EQ(CallSchemeLibrary(out, 64, &found), 0); // nothing configured
    // Separates the two meanings of a 0 result: the library was there and answered, but had no
    // text. Since found starts at 0, the 1 must come from the call.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(out[0], 0);
    setenv("NAVI_SCHEME_TEXT", "0001", 1);
    EXPECT_EQ(CallSchemeLibrary(out, 64, &found), 1);
    EXPECT_EQ(std::u16string(out), u"0001");
}

} // namespace test_config
