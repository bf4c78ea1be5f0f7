// The launcher as a user runs it, each run its own process: scripted taps and keys through the
// screen's pen and key path, the README's headless run that taps the start-up notice away, the
// unit's volume kept from one run to the next, and its options checked.
#include "tests/build_paths.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace test_launcher_e2e {

namespace fs = std::filesystem;

const std::string kLauncher = NaviBinaryDir() + "/host/navi_launcher";
// A tap due before the start-up is through waits for it: it takes the start-up notice away.
const std::string kPastTheNotice = " --tap 400,240@500";
// The launcher closes the program a second after the last scripted input has gone in, and not
// before MS: a short MS ends a run as soon as its input has taken effect, however long the
// start-up took, instead of sitting out a fixed span.
const std::string kQuitOnceDone = " --quit-after 1000";

struct LaunchResult {
    int status = -1;
    std::string output; // stdout and stderr
};

LaunchResult Launch(const std::string& arguments) {
    LaunchResult run;
    std::string command = "'" + kLauncher + "' " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return run;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, p) != nullptr)
        run.output += chunk;
    int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Levels the customer library set, in order, from a run's debug log.
std::vector<int> VolumesSet(const std::string& logFolder) {
    std::ifstream in(logFolder + "/debug_output.log");
    std::vector<int> levels;
    for (std::string line; std::getline(in, line);) {
        int level = 0;
        if (std::sscanf(line.c_str(), "customer library: volume %d of 65535", &level) == 1)
            levels.push_back(level);
    }
    return levels;
}

// A 24-bit BMP's pixel (x, y), as B, G, R.
struct Bmp {
    std::vector<uint8_t> bytes;
    int w = 0, h = 0;
    explicit Bmp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 54) return;
        w = int(bytes[18] | bytes[19] << 8);
        h = int(bytes[22] | bytes[23] << 8);
    }
    uint32_t at(int x, int y) const {
        const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
        const size_t p = 54 + size_t(h - 1 - y) * row + size_t(x) * 3;
        return uint32_t(bytes[p]) | uint32_t(bytes[p + 1]) << 8 | uint32_t(bytes[p + 2]) << 16;
    }
};

class Launcher : public HarnessCardTest {};

TEST_F(Launcher, MalformedOptionsAreRefusedWithAClearError) {
    struct Case {
        const char* arguments;
        const char* says;
    };
    const Case cases[] = {
        {"--quit-after abc", "bad --quit-after 'abc'"},
        {"--quit-after 12x", "bad --quit-after"},
        {"--quit-after -5", "bad --quit-after"},
        {"--tap 400,240", "bad --tap '400,240'"},
        {"--tap 400@10", "bad --tap"},
        {"--tap 4000000,1@10", "bad --tap"},
        {"--key NoSuchKey@100", "bad --key 'NoSuchKey@100'"},
        {"--key F6@", "bad --key"},
        {"--input /nonexistent/input.txt", "cannot read '/nonexistent/input.txt'"},
        {"--virtual-clock --backend sdl", "--virtual-clock runs headless"},
        {"--virtual-clock --backend headless --quit-after 0", "--virtual-clock runs headless"},
    };
    for (const Case& c : cases) {
        LaunchResult run = Launch("--card '" + card_ + "' " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ":\n" << run.output;
    }
    const std::string input = card_ + "-input.txt";
    std::ofstream(input) << "# the notice, then volume up\ntap 400,240@500\n\nkey F6@600\n"
                         << "key F6 7600\n";
    LaunchResult run = Launch("--card '" + card_ + "' --input '" + input + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("line 5: 'key F6 7600'"), std::string::npos) << run.output;
    fs::remove(input);
}

// Every key the sample card binds is explained by --help under the name --key takes.
TEST_F(Launcher, HelpSaysWhatEachBoundKeyDoes) {
    LaunchResult run = Launch("--help");
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--tap X,Y@MS", "--key NAME@MS", "--input FILE"})
        EXPECT_NE(run.output.find(option), std::string::npos) << option << "\n" << run.output;
    // What the keys do on the main map, where a newcomer presses them first.
    for (const char* does :
         {"arrows       open the point map", "F6, F7 volume up, down", "F11 night colours",
          "F8 leave the program", "F12 name search", "F3           back to the map",
          "Backspace, digits, letters  bound, do nothing"})
        EXPECT_NE(run.output.find(does), std::string::npos) << does << "\n" << run.output;

    ConfigWriter config;
    ConfigWriterSample800x480(&config);
    int bound = 0;
    for (int i = 0; i < 63; ++i) {
        int32_t code = -1;
        ASSERT_EQ(ConfigGetNumber(&config, ("KeyCode" + std::to_string(i)).c_str(), &code),
                  CFGKIT_OK);
        if (code < 0) continue;
        ++bound;
        std::string name;
        if (code >= '0' && code <= '9')
            name = "digits";
        else if (code >= 'A' && code <= 'Z')
            name = "letters";
        else if (code >= 37 && code <= 40)
            name = "arrows";
        else if (code >= 112 && code <= 135)
            name = "F" + std::to_string(code - 111);
        else {
            const std::pair<int32_t, const char*> named[] = {
                {13, "Enter"}, {27, "Esc"}, {8, "Backspace"}, {107, "Plus"}, {109, "Minus"}};
            for (const auto& [c, n] : named)
                if (c == code) name = n;
        }
        ASSERT_FALSE(name.empty()) << "KeyCode" << i << " = " << code << " has no name here";
        // "F1" is not found in "F10".
        bool named = false;
        for (size_t at = run.output.find(name); at != std::string::npos && !named;
             at = run.output.find(name, at + 1))
            named = !std::isdigit(static_cast<unsigned char>(run.output[at + name.size()]));
        EXPECT_TRUE(named) << "KeyCode" << i << " (" << name
                           << ") is bound but --help does not say what it "
                           << "does\n"
                           << run.output;
    }
    EXPECT_GT(bound, 50);
}

// Headless, the README's run taps the start-up notice away: its frames end on the main map.
TEST_F(Launcher, TheHeadlessRunEndsOnTheMainMap) {
    LayStartableCard(card_);
    const std::string frames = card_ + "-log/frames";
    LaunchResult run = Launch("--card '" + card_ + "' --backend headless --dump '" + frames + "'" +
                              kPastTheNotice + kQuitOnceDone);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<fs::path> dumped;
    for (const auto& entry : fs::directory_iterator(frames))
        dumped.push_back(entry.path());
    std::sort(dumped.begin(), dumped.end());
    ASSERT_GT(dumped.size(), 2u);
    // The notice is one plain dark panel under its title; the main map shows the map's
    // colours and the speaker button at the left.
    auto colours = [](const Bmp& f, int x0, int y0, int x1, int y1) {
        std::vector<uint32_t> seen;
        for (int y = y0; y < y1; y += 3)
            for (int x = x0; x < x1; x += 3)
                if (std::find(seen.begin(), seen.end(), f.at(x, y)) == seen.end())
                    seen.push_back(f.at(x, y));
        return seen.size();
    };
    const Bmp last(dumped.back());
    ASSERT_EQ(last.w, 800);
    EXPECT_GT(colours(last, 200, 150, 400, 300), 12u) << "the map under no button";
    int noticeFrames = 0;
    for (const fs::path& path : dumped)
        noticeFrames += Bmp(path).at(30, 20) == last.at(30, 20) ? 0 : 1;
    EXPECT_GT(noticeFrames, 0) << "the run passed the notice on its way";
}

// The unit keeps its volume: what volume up set in one run is where the next run steps from.
// Both runs on the virtual clock, which moves on whenever the program waits: the start-up's
// pauses and the keys' times pass without being sat out (the run above keeps the real clock).
TEST_F(Launcher, TheVolumeOfOneRunIsWhereTheNextStartsFrom) {
    LayStartableCard(card_);
    const std::string common =
        "--card '" + card_ + "' --backend headless --virtual-clock" + kPastTheNotice;
    LaunchResult first = Launch(common + " --key F6@600 --key F6@700" + kQuitOnceDone + " --log '" +
                                card_ + "-log/1'");
    ASSERT_EQ(first.status, 0) << first.output;
    const std::vector<int> set = VolumesSet(card_ + "-log/1");
    ASSERT_GE(set.size(), 2u);
    const int left = set.back();
    EXPECT_LT(left, 65535) << "not at full volume";
    LaunchResult second =
        Launch(common + " --key F7@600" + kQuitOnceDone + " --log '" + card_ + "-log/2'");
    ASSERT_EQ(second.status, 0) << second.output;
    const std::vector<int> next = VolumesSet(card_ + "-log/2");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0], left - 65535 / 10) << "one step down from the volume the first run left";
}

} // namespace test_launcher_e2e
