// Every row of the screen table opened from the main map as a driver meets it, on a landscape and
// on a portrait unit, by day and by night, on cards with neither connected service, with either
// and with both, and its layout checked: no control partly off the screen or over another, no
// pressable control without a picture or words, no focus on a hidden or blank control, no text
// too small to read, and a way back from every screen. NAVI_SCREEN_SWEEP names a folder for the
// frames as PNGs, for the check by eye. What the last sweep showed is in docs/cards.md.
#include "tests/e2e/portrait_card.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/framekit/frame_png.h"
#include "tools/paramkit/sample_params.h"
#include "tools/tmckit/card_traffic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace test_screen_sweep_e2e {

constexpr int32_t kMainMap = 568;
constexpr unsigned kNightKey = 122;  // F11: night colours on the sample card
constexpr unsigned kMapKey = 114;    // F3: the sample card's key back to the map
constexpr unsigned kCancelKey = 27;  // Esc
constexpr unsigned kViewKey = 115;   // F4: the next view
constexpr unsigned kMenuKey = 113;   // F2: the tools menu
constexpr unsigned kConfirmKey = 13; // Enter
constexpr unsigned kToolsKey = 124;  // F13: bound to the unit's key 13

// The smallest text a driver reads on these units: 12 pixels, the smallest size of the skin's
// font set (its symbol font's 12-pixel glyphs), below which Chinese characters lose strokes. A
// text the system draws counts by its font's height; words painted into a picture drawn over
// what lies under it (a caption) count by the height of their line of ink.
constexpr int32_t kSmallestTextPixels = 12;

// Left to its own scripts: the message box (it needs its caller's text).
constexpr int32_t kSkipped[] = {613};

// Screens a driver reaches only through another, opened from that one as it opens them: the
// text entry's pop-ups over their host, help from the tools menu (which loads its pages), the
// map information from the name search with its page.
struct Host {
    int32_t screen, host, param;
    int32_t tap; // the host's control that opens it, -1: opened as the host's code opens it
};
constexpr Host kHosts[] = {
    {609, 584, 0, 8}, {623, 615, 997, -1}, {629, 615, 0, -1}, {630, 615, 0, -1}, {664, 615, 0, -1},
};

// Screens that lay out no controls of their own: the shared array keeps the last screen's.
struct NoControls {
    int32_t screen;
    const char* why;
};
constexpr NoControls kNoControls[] = {
    {580, "the spinning map stops at any input"},
    {623, "the map information page closes at any input"},
    {670, "the call screen draws its status and its hang-up button itself"},
};

// How a driver leaves each screen: its back control (its index among the screen's own controls,
// -1 none) and the key that leaves it (the map key unless the screen takes another, 0 none).
constexpr int32_t kTapBeside = -2; // a tap beside a pop-up closes it
struct WayBack {
    int32_t screen;
    int32_t back;
    unsigned key;
    const char* why; // where the key is not the map key
};
constexpr WayBack kWaysBack[] = {
    {567, -1, kMenuKey, "the gesture screen runs only the menu, zoom, volume and search keys"},
    {569, 1, kToolsKey, "the track map runs no map key; key 13 opens the tools menu"},
    {570, 4, 0, "the simulation runs only zoom, volume and route keys; its stop button ends it"},
    {572, 2, kMapKey, ""},
    {573, 2, kMapKey, ""},
    {574, 2, kMapKey, ""},
    {575, 2, kMapKey, ""},
    {576, 2, kMapKey, ""},
    {577, 0, kMapKey, ""},
    {578, 0, kMapKey, ""},
    {579, 0, kMapKey, ""},
    {581, 3, 0, "the road choice runs no key binding; its No button closes it"},
    {582, 3, 0, "the question over the map ignores every key past the arrows"},
    {583, 1, 0, "the date reminder ignores every key past the arrows"},
    {584, 0, kMapKey, ""},
    {585, 0, kCancelKey, "the nearby menus take Esc for the map and ignore the other keys"},
    {586, 0, kCancelKey, "the engineering screen takes Esc for the map and ignores the others"},
    {587, 0, kCancelKey, "the nearby menus take Esc for the map and ignore the other keys"},
    {588, 0, kMapKey, ""},
    {589, 0, kMapKey, ""},
    {590, 0, kMapKey, ""},
    {591, 0, kMapKey, ""},
    {592, 0, kMapKey, ""},
    {593, 0, kMapKey, ""},
    {594, 0, kMapKey, ""},
    {595, 0, kMapKey, ""},
    {596, 0, kMapKey, ""},
    {597, 1, kMapKey, ""},
    {598, 0, kMapKey, ""},
    {599, 0, kMapKey, ""},
    {600, 0, kMapKey, ""},
    {601, 0, kMapKey, ""},
    {602, 0, kMapKey, ""},
    {603, 0, kMapKey, ""},
    {604, 0, kMapKey, ""},
    {605, 0, kMapKey, ""},
    {606, 0, kMapKey, ""},
    {607, -1, kCancelKey, "the demonstration menus take Esc for the map and ignore the others"},
    {609, 1, kMapKey, ""},
    {610, 1, kMapKey, ""},
    {614, 1, kMapKey, ""},
    {615, 1, kMapKey, ""},
    {616, 1, kMapKey, ""},
    {617, 1, kMapKey, ""},
    {618, 1, kMapKey, ""},
    {619, 1, kMapKey, ""},
    {620, 0, kMapKey, ""},
    {621, 0, kMapKey, ""},
    {622, 1, kMapKey, ""},
    {624, 0, kMapKey, ""},
    {626, 1, kMapKey, ""},
    {627, 0, kCancelKey, "the category browsers take Esc for the map and ignore the others"},
    {628, 0, kMapKey, ""},
    {629, -1, kConfirmKey,
     "the input method pop-up closes on a choice; Enter takes the focused one"},
    {630, -1, kConfirmKey, "the sort pop-up closes on a choice; Enter takes the focused one"},
    {632, 0, 0, "the start-up notice's Esc ends the program; its OK button goes to the map"},
    {633, 0, kMapKey, ""},
    {634, 0, kMapKey, ""},
    {636, 0, kMapKey, ""},
    {637, 0, kMapKey, ""},
    {638, 0, kMapKey, ""},
    {639, 0, kMapKey, ""},
    {646, 0, kMapKey, ""},
    {647, 0, kMapKey, ""},
    {648, 0, kMapKey, ""},
    {649, 0, kCancelKey, "the demonstration menus take Esc for the map and ignore the others"},
    {650, 0, kCancelKey, "the demonstration menus take Esc for the map and ignore the others"},
    {651, 0, kCancelKey, "the demonstration menus take Esc for the map and ignore the others"},
    {652, 0, kCancelKey, "the demonstration menus take Esc for the map and ignore the others"},
    {653, 0, kCancelKey, "the demonstration menus take Esc for the map and ignore the others"},
    {654, 0, kCancelKey, "the demonstration menus take Esc for the map and ignore the others"},
    {655, 0, kCancelKey, "the demonstration menus take Esc for the map and ignore the others"},
    {657, 0, kMapKey, ""},
    {660, 0, kMapKey, ""},
    {661, 0, kMapKey, ""},
    {664, kTapBeside, 0, "the query history closes on a tap beside its rows and ignores keys"},
    {665, 0, kCancelKey, "the category browsers take Esc for the map and ignore the others"},
    {668, 0, kMapKey, ""},
    {670, -1, kMapKey, ""},
};

// Controls meant to lie under or over others: a plate under a screen's buttons, a pop-up's frame,
// the list over the rows a screen lays out itself. Another control may lie wholly inside one.
// Screen 0: every screen; kind: the focus group's (0 the screen's own controls, 1 the list, 3 a
// pop-up panel); controls first..last of the group.
enum CoverKind : int32_t {
    COVER_INSIDE = 0, // the others lie wholly inside it
    COVER_PARTLY = 1, // the others may stand out of it
    COVER_POPUP = 2,  // a pop-up: the other groups' controls under it are hidden
};
struct Cover {
    int32_t screen, kind, first, last;
    const char* what;
    CoverKind how = COVER_INSIDE;
};
constexpr Cover kCovers[] = {
    {0, 1, 2, 2, "the list's scroll track, its thumb inside"},
    {568, 3, 0, 0, "the FM panel's plate over the map", COVER_POPUP},
    {581, 0, 0, 0, "the road choice's plate under its icon and buttons"},
    {582, 0, 0, 0, "the question's plate under its icon and buttons"},
    {583, 0, 0, 0, "the reminder's plate under its buttons"},
    {593, 1, 4, 19, "the list's rows over the group rows the screen lays out"},
    {594, 1, 4, 19, "the list's rows over the entry rows the screen lays out"},
    {595, 1, 4, 19, "the list's rows over the camera rows the screen lays out"},
    {596, 1, 4, 19, "the list's rows over the track rows the screen lays out"},
    {599, 1, 4, 19, "the list's rows, each with its check box"},
    {602, 0, 2, 2, "the volume slider's track under its knob, which stands out of it",
     COVER_PARTLY},
    {605, 1, 4, 19, "the list's rows over the place rows the screen lays out"},
    {606, 0, 2, 5, "each option's row under its label"},
    {610, 0, 0, 0, "the demonstration routes' picture under the title's buttons"},
    {613, 0, 0, 0, "the message box's plate under its icon and buttons"},
    {614, 0, 0, 0, "the title plate under the title's buttons"},
    {615, 0, 0, 0, "the title plate under the title's buttons"},
    {615, 3, 0, 0, "the input frame's plate under its keys"},
    {615, 3, 9, 9, "the input frame's keyboard plate"},
    {616, 0, 3, 3, "the district field's plate"},
    {616, 3, 0, 0, "the input frame's plate under its keys"},
    {616, 3, 9, 9, "the input frame's keyboard plate"},
    {617, 0, 0, 0, "the title plate under the title's buttons"},
    {617, 1, 4, 19, "the list's rows over the row markers the screen lays out"},
    {618, 0, 0, 0, "the title plate under the title's buttons"},
    {619, 0, 0, 0, "the title plate under the title's buttons"},
    {619, 0, 8, 8, "with handwriting its own back stands over the plain back and takes the tap"},
    {619, 3, 0, 0, "the input frame's plate under its keys"},
    {619, 3, 9, 9, "the input frame's keyboard plate"},
    {620, 0, 3, 3, "the path bar's plate"},
    {620, 3, 0, 0, "the input frame's plate under its keys"},
    {620, 3, 9, 9, "the input frame's keyboard plate"},
    {621, 0, 2, 2, "the region field's plate"},
    {621, 3, 0, 0, "the input frame's plate under its keys"},
    {621, 3, 9, 9, "the input frame's keyboard plate"},
    {622, 0, 0, 0, "the title plate under the title's buttons"},
    {622, 0, 4, 4, "the search fields' plate"},
    {622, 3, 0, 0, "the input frame's plate under its keys"},
    {622, 3, 9, 9, "the input frame's keyboard plate"},
    {628, 3, 0, 0, "the input frame's plate under its keys"},
    {628, 3, 9, 9, "the input frame's keyboard plate"},
    {629, 0, 0, 0, "the pop-up's frame under its choices"},
    {630, 0, 0, 0, "the pop-up's frame under its choices"},
    {634, 0, 10, 10, "the criterion's decoration under its name and arrows"},
    {635, 1, 4, 19, "the list's rows over the plan rows the screen lays out"},
    {636, 0, 12, 16, "each row's background under its button"},
    {638, 1, 4, 19, "the list's rows over the tone rows the screen lays out"},
};

// What the check finds where the layout, colour, font or key is the system's own as designed
// rather than ours to place: the kind and the screen and control as the finding names them.
struct Designed {
    const char* kind;
    int32_t screen;
    const char* control;
    const char* why;
};
constexpr Designed kDesigned[] = {
    {"overlap", 634, "control 2 and control 6",
     "the labels picture is laid three times at one place"},
    {"overlap", 634, "control 2 and control 8",
     "the labels picture is laid three times at one place"},
    {"overlap", 634, "control 6 and control 8",
     "the labels picture is laid three times at one place"},
};

// A control's name against a row's: "*" stands for a number.
bool NameMatches(const char* pattern, const std::string& name) {
    size_t at = 0;
    for (const char* c = pattern; *c != 0; ++c) {
        if (*c == '*') {
            const size_t from = at;
            while (at < name.size() && name[at] >= '0' && name[at] <= '9')
                ++at;
            if (at == from) return false;
        } else if (at >= name.size() || name[at++] != *c) {
            return false;
        }
    }
    return at == name.size();
}

std::string Utf8(const char16_t* t) {
    std::string s;
    for (; *t != 0; ++t) {
        const char32_t c = *t;
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::string RectText(const int32_t r[4]) {
    std::ostringstream o;
    o << "[" << r[0] << "," << r[1] << "," << r[2] << "," << r[3] << "]";
    return o.str();
}

bool Empty(const int32_t r[4]) {
    return r[2] < r[0] || r[3] < r[1] || (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0);
}

bool Overlap(const int32_t a[4], const int32_t b[4]) {
    return std::max(a[0], b[0]) <= std::min(a[2], b[2]) &&
           std::max(a[1], b[1]) <= std::min(a[3], b[3]);
}

// What stands out of a rectangle of the frame (`inset` pixels in from its edges): the pixels
// that differ from their row's common colour (the face of a button, the panel under a text) by
// more than a step a driver sees.
int32_t InkIn(const std::vector<uint16_t>& frame, int32_t width, int32_t height, const int32_t r[4],
              int32_t inset) {
    int32_t ink = 0;
    const int32_t l = std::max(r[0] + inset, 0), t = std::max(r[1] + inset, 0);
    const int32_t rr = std::min(r[2] - inset, width - 1), b = std::min(r[3] - inset, height - 1);
    if (rr < l || b < t) return ink;
    for (int32_t y = t; y <= b; ++y) {
        int32_t histogram[3][64] = {};
        const uint16_t* row = frame.data() + size_t(y) * size_t(width);
        for (int32_t x = l; x <= rr; ++x) {
            const uint16_t p = row[x];
            ++histogram[0][(p >> 11) << 1];
            ++histogram[1][(p >> 5) & 63];
            ++histogram[2][(p & 31) << 1];
        }
        int32_t median[3] = {};
        const int32_t half = (rr - l + 1) / 2;
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t v = 0, seen = 0; v < 64; ++v) {
                seen += histogram[c][v];
                if (seen > half) {
                    median[c] = v;
                    break;
                }
            }
        for (int32_t x = l; x <= rr; ++x) {
            const uint16_t p = row[x];
            const int32_t v[3] = {(p >> 11) << 1, (p >> 5) & 63, (p & 31) << 1};
            int32_t d = 0;
            for (int32_t c = 0; c < 3; ++c)
                d = std::max(d, std::abs(v[c] - median[c]));
            if (d >= 12) ++ink; // of 64 levels: a fifth of the range
        }
    }
    return ink;
}

// A control's rectangle less the rim and corners of its face.
int32_t FaceInset(const int32_t r[4]) {
    const int32_t side = std::min(r[2] - r[0] + 1, r[3] - r[1] + 1);
    return std::clamp(side / 6, 1, 8);
}

struct Card {
    const char* name;
    bool traffic, vks;
    bool fm; // the FM transmitter's panel (with its OK button) over the main map
};
constexpr Card kCards[] = {
    {"without services", false, false, false},
    {"with traffic", true, false, false},
    {"with the one-key service", false, true, false},
    {"with both services", true, true, true},
};

// One fault the check found.
struct Finding {
    std::string kind; // outside, overlap, blank, focus, small text, no way back
    int32_t screen;
    std::string control; // as the message names it
    std::string message;
};

class ScreenLayout : public HarnessCardTest {
protected:
    // The card of a unit without the 3D set-up unless with3D (then the map starts in the 3D
    // view and the screens move in by transitions).
    bool Start(const Card& card, bool portrait, bool with3D = false) {
        LayStartableCard(card_);
        if (!with3D) Without3DSetUp(card_);
        if (portrait && !TurnCardPortrait(card_)) return false;
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        if (portrait) {
            ConfigSetNumber(config.get(), "ScreenWidth", 480);
            ConfigSetNumber(config.get(), "ScreenHeight", 800);
        }
        if (card.traffic) ConfigSetKitTraffic(config.get());
        if (card.fm) {
            ConfigSetNumber(config.get(), "FmEnabled", 2);
            ConfigSetNumber(config.get(), "FmPopupSeconds", 600);
        }
        char key[14] = {};
        int32_t fill = 0;
        DrawKitVksKey(key, &fill);
        if (card.vks && ConfigSetKitVks(config.get(), key, fill) != CFGKIT_OK) return false;
        if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
                CFGKIT_OK ||
            !paramkit::WriteSampleNaviParams(card_, 0, 0))
            return false;
        // The user's traffic settings as the kit's traffic card holds them: the kit's zone and
        // its two providers.
        const std::string settings =
            "'" + SampleCardKit() + "/paramkit/make_params' '" + card_ + "' --traffic " +
            std::to_string(ReadKitTrafficZone(SampleCardTemplate())) + " 1 2";
        if (card.traffic && std::system(settings.c_str()) != 0) return false;
        HarnessOptions options;
        options.card = card_;
        if (portrait) {
            options.width = 480;
            options.height = 800;
        }
        if (HarnessStart(options) != kHostOk) return false;
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        if (Screen() == 632) {
            // The start-up notice (the sample user's settings show it): its button leaves it.
            int32_t r[4] = {};
            ProbeSkinPicture("SKIN_STARTUP_NOTICE", 0, r);
            HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
            HarnessAdvance(500);
        }
        return HarnessRunning() && Screen() == kMainMap;
    }
    static int32_t Screen() {
        auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
        intptr_t id = -1;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &id);
        return int32_t(id);
    }
    static bool OpenRow(int32_t id, int32_t from, int32_t param = 0) {
        auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                                      "NaviProbeOpenScreenRow");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(id, from, param)); }, &ok);
        HarnessAdvance(300);
        return ok == 1;
    }
    // Opens the screen from the main map, or over its host opened from the map; false without
    // such a row.
    static bool Open(int32_t id) {
        for (const Host& h : kHosts) {
            if (h.screen != id) continue;
            if (!OpenRow(h.host, kMainMap)) return false;
            if (h.tap < 0) return OpenRow(id, h.host, h.param);
            const std::unique_ptr<NaviLayoutProbe> p = Layout();
            for (int32_t i = 0; i < std::min(p->controlCount, 400); ++i) {
                const NaviLayoutControl& c = p->controls[i];
                if (c.group < 0 || p->groups[c.group].kind != 0 || c.index != h.tap) continue;
                HarnessTap((c.rect[0] + c.rect[2]) / 2, (c.rect[1] + c.rect[3]) / 2);
                HarnessAdvance(300);
            }
            return Screen() == id;
        }
        return OpenRow(id, kMainMap);
    }
    static void Watch(int32_t on) {
        auto fn =
            LoadedEntry<int32_t (*)(int32_t)>(NaviProbedLibraryPath(), "NaviProbeWatchLayout");
        ASSERT_NE(fn, nullptr);
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(fn(on)); }, &ok);
        ASSERT_EQ(ok, 1);
    }
    static std::unique_ptr<NaviLayoutProbe> Layout() {
        auto p = std::make_unique<NaviLayoutProbe>();
        auto fn =
            LoadedEntry<int32_t (*)(NaviLayoutProbe*)>(NaviProbedLibraryPath(), "NaviProbeLayout");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(p.get())); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }

    static std::string ControlName(const NaviLayoutProbe& p, const NaviLayoutControl& c) {
        const int32_t kind = c.group >= 0 ? p.groups[c.group].kind : -1;
        const char* what = kind == 0   ? "control"
                           : kind == 1 ? "list control"
                           : kind == 3 ? "panel control"
                           : kind == 4 ? "symbol key"
                           : kind == 5 ? "letter key"
                           : kind == 6 ? "handwriting control"
                           : kind == 7 ? "stroke control"
                                       : "shared control";
        return std::string(what) + " " + std::to_string(c.index);
    }
    static bool Shown(const NaviLayoutProbe& p, const NaviLayoutControl& c) {
        return c.enabled != 0 && !Empty(c.rect) && (c.group < 0 || p.groups[c.group].shown != 0);
    }
    // Words the paints wrote into the rectangle.
    static bool Words(const NaviLayoutProbe& p, const int32_t r[4]) {
        for (int32_t i = 0; i < std::min(p.drawnCount, 1024); ++i) {
            const NaviLayoutDrawn& d = p.drawn[i];
            if (d.picture == 0 && d.surface == p.displaySurface && d.text[0] != 0 &&
                Overlap(d.box, r))
                return true;
        }
        return false;
    }

    static WayBack WayBackOf(int32_t screen) {
        for (const WayBack& w : kWaysBack)
            if (w.screen == screen) return w;
        return {screen, -1, kMapKey, ""};
    }
    // Taps the screen's back control (or beside its pop-up); false when it shows none.
    static bool TapBack(const WayBack& way, const NaviLayoutProbe& p, std::string* rect) {
        if (way.back == kTapBeside) {
            HarnessTap(p.width - 4, p.height - 4);
            HarnessAdvance(300);
            *rect = "beside the pop-up";
            return true;
        }
        for (int32_t i = 0; i < std::min(p.controlCount, 400); ++i) {
            const NaviLayoutControl& c = p.controls[i];
            if (c.group < 0 || p.groups[c.group].kind != 0 || c.index != way.back) continue;
            *rect = RectText(c.rect);
            if (!Shown(p, c) || c.state == 3) return false;
            HarnessTap((c.rect[0] + c.rect[2]) / 2, (c.rect[1] + c.rect[3]) / 2);
            HarnessAdvance(300);
            return true;
        }
        return false;
    }
    // Back on the main map as a driver gets there, by the screens' keys and back controls; else
    // opened as a caller opens it. The handwriting window must not stay over the map.
    void GoToTheMap(int32_t left, std::string path = "") {
        for (int32_t tries = 0; tries < 4 && Screen() != kMainMap; ++tries) {
            const int32_t on = Screen();
            const WayBack way = WayBackOf(on);
            std::string rect;
            if (way.key != 0) {
                HarnessKey(way.key);
                HarnessAdvance(300);
                path += " key " + std::to_string(way.key) + " on " + std::to_string(on);
            } else if (way.back == -1 || !TapBack(way, *Layout(), &rect)) {
                break;
            } else {
                path += " back control on " + std::to_string(on);
            }
        }
        if (Screen() != kMainMap) OpenRow(kMainMap, Screen());
        const std::unique_ptr<NaviLayoutProbe> map = Layout();
        if (map->inputPanelShown == 0) return;
        Note(left, "overlap", "the handwriting window",
             "screen " + std::to_string(left) + " " + when_ + ": the handwriting window " +
                 RectText(map->inputPanel) + " stays over the main map after" + path);
        auto hide = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeHideInputPanel");
        ASSERT_NE(hide, nullptr);
        HarnessOnMain([&] { return intptr_t(hide()); });
    }
    // Whether the screen's back control and its key each leave it.
    void CheckWayBack(int32_t id, const NaviLayoutProbe& p) {
        const std::string where = "screen " + std::to_string(id) + " " + when_ + ": ";
        const WayBack way = WayBackOf(id);
        if (way.back == -1 && way.key == 0)
            Note(id, "no way back", "", where + "no back control or key leaves the screen");
        if (way.back != -1) {
            std::string rect;
            const std::string name = "control " + std::to_string(way.back);
            const bool tapped = TapBack(way, p, &rect);
            if (!tapped)
                Note(id, "no way back", name,
                     where + "the back " + name + " " + rect +
                         " is not shown or cannot be pressed");
            else if (Screen() == id)
                Note(id, "no way back", name,
                     where + "the back " + name + " " + rect + " does not leave the screen");
            if (way.key == 0) return;
            GoToTheMap(id, " the back control on " + std::to_string(id));
            Open(id);
            if (Screen() != id) return;
        }
        HarnessKey(way.key);
        HarnessAdvance(300);
        if (Screen() == id)
            Note(id, "no way back", "key " + std::to_string(way.key),
                 where + "the key " + std::to_string(way.key) + " does not leave the screen");
        else
            GoToTheMap(id, " key " + std::to_string(way.key) + " on " + std::to_string(id));
    }

    static bool Inside(const int32_t a[4], const int32_t b[4]) {
        return a[0] >= b[0] && a[1] >= b[1] && a[2] <= b[2] && a[3] <= b[3];
    }
    // Whether `over` lies on `under` as the screen means it to.
    static bool Covered(const NaviLayoutProbe& p, const NaviLayoutControl& over,
                        const NaviLayoutControl& under) {
        const int32_t kind = under.group >= 0 ? p.groups[under.group].kind : -1;
        for (const Cover& v : kCovers)
            if ((v.screen == 0 || v.screen == p.screen) && v.kind == kind &&
                under.index >= v.first && under.index <= v.last)
                return v.how != COVER_INSIDE || Inside(over.rect, under.rect);
        return false;
    }
    static bool IsShaped(const NaviLayoutProbe& p, const NaviLayoutControl& c) {
        return p.shapedButton >= 0 && c.arrayIndex == p.shapedButton && c.group >= 0 &&
               p.groups[c.group].kind == 0;
    }
    // Whether the control takes part of the rectangle: the shaped map button only where its zone
    // mask holds a zone.
    static bool Meet(const NaviLayoutProbe& p, const NaviLayoutControl& c, const int32_t r[4]) {
        if (!Overlap(c.rect, r)) return false;
        if (!IsShaped(p, c)) return true;
        for (int32_t y = std::max(c.rect[1], r[1]); y <= std::min(c.rect[3], r[3]); ++y)
            for (int32_t x = std::max(c.rect[0], r[0]); x <= std::min(c.rect[2], r[2]); ++x) {
                const int32_t row = y - c.rect[1], column = x - c.rect[0];
                if (row < 125 && column < 244 && p.shapedMask[row][column] != 0) return true;
            }
        return false;
    }
    // The control a picture was drawn for (the one of its place), else the picture itself.
    static std::string PictureName(const NaviLayoutProbe& p, const int32_t box[4]) {
        for (int32_t i = 0; i < std::min(p.controlCount, 400); ++i) {
            const NaviLayoutControl& c = p.controls[i];
            if (c.group >= 0 && std::equal(c.rect, c.rect + 4, box)) return ControlName(p, c);
        }
        return "the picture";
    }
    // Whether another group's pop-up lies over the control.
    static bool UnderPopUp(const NaviLayoutProbe& p, const NaviLayoutControl& c) {
        for (int32_t i = 0; i < std::min(p.controlCount, 400); ++i) {
            const NaviLayoutControl& o = p.controls[i];
            if (o.group < 0 || o.group == c.group || !Shown(p, o) || !Overlap(o.rect, c.rect))
                continue;
            for (const Cover& v : kCovers)
                if (v.how == COVER_POPUP && (v.screen == 0 || v.screen == p.screen) &&
                    v.kind == p.groups[o.group].kind && o.index >= v.first && o.index <= v.last)
                    return true;
        }
        return false;
    }
    static bool OwnControls(int32_t screen) {
        for (const NoControls& n : kNoControls)
            if (n.screen == screen) return false;
        return true;
    }

    // A control that shows nothing: no mark on its face and no words in it. A light box (a text
    // field, an unticked check box) shows what it is by the words beside it in its row; the
    // list's scroll track is the groove its thumb runs in.
    static bool Blank(const NaviLayoutProbe& p, const NaviLayoutControl& c,
                      const std::vector<uint16_t>& frame, int32_t width, int32_t height) {
        if (c.group >= 0 && p.groups[c.group].kind == 1 && c.index == 2) return false;
        if (InkIn(frame, width, height, c.rect, FaceInset(c.rect)) >= 6 || Words(p, c.rect))
            return false;
        const int32_t cx = std::clamp((c.rect[0] + c.rect[2]) / 2, 0, width - 1);
        const int32_t cy = std::clamp((c.rect[1] + c.rect[3]) / 2, 0, height - 1);
        const uint16_t face = frame[size_t(cy) * size_t(width) + size_t(cx)];
        const int32_t light =
            std::min({(face >> 11) << 3, ((face >> 5) & 63) << 2, (face & 31) << 3});
        if (light < 200) return true;
        const int32_t reach = 300;
        const int32_t left[4] = {std::max(c.rect[0] - reach, 0), c.rect[1], c.rect[0] - 1,
                                 c.rect[3]};
        const int32_t right[4] = {c.rect[2] + 1, c.rect[1], std::min(c.rect[2] + reach, width - 1),
                                  c.rect[3]};
        return InkIn(frame, width, height, left, 0) < 20 &&
               InkIn(frame, width, height, right, 0) < 20;
    }

    // Whether a zone of the shaped button shows no mark: its pixels well inside the zone, none
    // standing out of their common colour.
    static bool ZoneBlank(const NaviLayoutProbe& p, const NaviLayoutControl& c, int32_t zone,
                          const std::vector<uint16_t>& frame, int32_t width, int32_t height) {
        auto zoneAt = [&](int32_t row, int32_t column) {
            return row >= 0 && column >= 0 && row < 125 && column < 244 ? p.shapedMask[row][column]
                                                                        : 0;
        };
        std::vector<uint16_t> inside;
        for (int32_t row = 0; row < 125; ++row)
            for (int32_t column = 0; column < 244; ++column) {
                const int32_t x = c.rect[0] + column, y = c.rect[1] + row;
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                bool deep = true;
                for (int32_t d = -4; d <= 4 && deep; d += 4)
                    for (int32_t e = -4; e <= 4 && deep; e += 4)
                        deep = zoneAt(row + d, column + e) == zone;
                if (deep) inside.push_back(frame[size_t(y) * size_t(width) + size_t(x)]);
            }
        if (inside.empty()) return false;
        int32_t histogram[3][64] = {};
        for (uint16_t px : inside) {
            ++histogram[0][(px >> 11) << 1];
            ++histogram[1][(px >> 5) & 63];
            ++histogram[2][(px & 31) << 1];
        }
        int32_t median[3] = {};
        for (int32_t ch = 0; ch < 3; ++ch)
            for (int32_t v = 0, seen = 0; v < 64; ++v) {
                seen += histogram[ch][v];
                if (2 * seen > int32_t(inside.size())) {
                    median[ch] = v;
                    break;
                }
            }
        int32_t marked = 0;
        for (uint16_t px : inside) {
            const int32_t v[3] = {(px >> 11) << 1, (px >> 5) & 63, (px & 31) << 1};
            int32_t d = 0;
            for (int32_t ch = 0; ch < 3; ++ch)
                d = std::max(d, std::abs(v[ch] - median[ch]));
            if (d >= 12) ++marked;
        }
        return marked < 6;
    }

    void Note(int32_t screen, const std::string& kind, const std::string& control,
              const std::string& message) {
        for (const Designed& d : kDesigned)
            if (kind == d.kind && screen == d.screen && NameMatches(d.control, control)) return;
        ++counted_[kind];
        found_.push_back({kind, screen, control, message});
    }

    // The checks of one screen as it stands.
    void CheckLayout(int32_t opened, const NaviLayoutProbe& p, const std::vector<uint16_t>& frame,
                     int32_t width, int32_t height) {
        const int32_t screen = p.screen;
        const std::string where =
            "screen " + std::to_string(screen) +
            (screen != opened ? " (opened as " + std::to_string(opened) + ")" : "") + " " + when_ +
            ": ";
        std::vector<const NaviLayoutControl*> shown;
        for (int32_t i = 0; i < std::min(p.controlCount, 400); ++i)
            if (OwnControls(screen) && p.controls[i].group >= 0 && Shown(p, p.controls[i]) &&
                !UnderPopUp(p, p.controls[i]))
                shown.push_back(&p.controls[i]);
        for (const NaviLayoutControl* c : shown) {
            const std::string name = ControlName(p, *c);
            if (c->rect[0] < 0 || c->rect[1] < 0 || c->rect[2] >= width || c->rect[3] >= height)
                Note(screen, "outside", name,
                     where + name + " " + RectText(c->rect) + " lies partly outside the screen");
            if (c->state != 3 && Blank(p, *c, frame, width, height))
                Note(screen, "blank", name,
                     where + name + " " + RectText(c->rect) +
                         " can be pressed but carries neither a picture nor words");
            // The shaped map button's wings (zones 1 and 2) are buttons of their own.
            for (int32_t zone = 1; zone <= 2 && c->state != 3 && IsShaped(p, *c); ++zone)
                if (ZoneBlank(p, *c, zone, frame, width, height))
                    Note(screen, "blank", name + " zone " + std::to_string(zone),
                         where + "zone " + std::to_string(zone) + " of " + name + " " +
                             RectText(c->rect) +
                             " can be pressed but carries neither a picture nor words");
        }
        for (const NaviLayoutControl* c : shown)
            if (p.inputPanelShown != 0 && Overlap(p.inputPanel, c->rect)) {
                const std::string name = ControlName(p, *c);
                Note(screen, "overlap", "the handwriting window and " + name,
                     where + "the handwriting window " + RectText(p.inputPanel) + " lies over " +
                         name + " " + RectText(c->rect));
            }
        if (p.roadNameBar[2] > 0 && p.roadNameBar[3] > 0) {
            const int32_t bar[4] = {p.roadNameBar[0], p.roadNameBar[1],
                                    p.roadNameBar[0] + p.roadNameBar[2] - 1,
                                    p.roadNameBar[1] + p.roadNameBar[3] - 1};
            for (const NaviLayoutControl* c : shown) {
                if (!Meet(p, *c, bar)) continue;
                const std::string name = ControlName(p, *c);
                Note(screen, "overlap", "the road-name bar and " + name,
                     where + "the road-name bar " + RectText(bar) + " and " + name + " " +
                         RectText(c->rect) + " overlap");
            }
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                if (!Meet(p, *shown[i], shown[j]->rect) || !Meet(p, *shown[j], shown[i]->rect))
                    continue;
                if (Covered(p, *shown[j], *shown[i]) || Covered(p, *shown[i], *shown[j])) continue;
                const std::string a = ControlName(p, *shown[i]), b = ControlName(p, *shown[j]);
                Note(screen, "overlap", a + " and " + b,
                     where + a + " " + RectText(shown[i]->rect) + " and " + b + " " +
                         RectText(shown[j]->rect) + " overlap");
            }
        for (int32_t g = 0; g < p.groupCount && OwnControls(screen); ++g) {
            if (p.groups[g].focus < 0) continue;
            const NaviLayoutControl* focused = nullptr;
            for (int32_t i = 0; i < std::min(p.controlCount, 400); ++i)
                if (p.controls[i].group == g && p.controls[i].index == p.groups[g].focus)
                    focused = &p.controls[i];
            if (focused == nullptr) {
                Note(screen, "focus", "group " + std::to_string(g),
                     where + "the focus rests on index " + std::to_string(p.groups[g].focus) +
                         " past the " + std::to_string(p.groups[g].count) +
                         " controls of its group");
                continue;
            }
            const std::string name = ControlName(p, *focused);
            if (!Shown(p, *focused)) {
                Note(screen, "focus", name,
                     where + "the focus rests on " + name + " " + RectText(focused->rect) +
                         ", which is hidden");
            } else if (Blank(p, *focused, frame, width, height)) {
                Note(screen, "focus", name,
                     where + "the focus rests on " + name + " " + RectText(focused->rect) +
                         ", which is blank");
            }
        }
        for (int32_t i = 0; i < std::min(p.drawnCount, 1024); ++i) {
            const NaviLayoutDrawn& d = p.drawn[i];
            if (d.surface != p.displaySurface) continue;
            if (d.picture != 0 && d.words > 0 && d.words < kSmallestTextPixels) {
                const std::string name = PictureName(p, d.box);
                Note(screen, "small text", name,
                     where + "the words of " + name + " " + RectText(d.box) + " are " +
                         std::to_string(d.words) + " px high, under " +
                         std::to_string(kSmallestTextPixels) + " px");
            }
            if (d.picture == 0 && d.box[3] - d.box[1] + 1 < kSmallestTextPixels)
                Note(screen, "small text", "text " + Utf8(d.text),
                     where + "the text \"" + Utf8(d.text) + "\" " + RectText(d.box) + " is " +
                         std::to_string(d.box[3] - d.box[1] + 1) + " px high, under " +
                         std::to_string(kSmallestTextPixels) + " px");
        }
    }

    // The FM panel over the main map, opened by the road-name bar's FM icon once the car is in
    // the sample city, and left by a tap beside it.
    void CheckFmPanel() {
        const std::string where = "the FM panel " + when_ + ": ";
        NaviServiceScreensProbe fm = ProbeServiceScreens();
        for (int i = 0; i < 100 && fm.fmIconState != 1; ++i) {
            HarnessAdvance(200);
            fm = ProbeServiceScreens();
        }
        ASSERT_EQ(fm.fmIconState, 1) << "the bar shows no FM icon";
        HarnessTap(fm.barRect[0] + fm.barRect[2] - 20, fm.barRect[1] + fm.barRect[3] / 2);
        HarnessAdvance(200);
        ASSERT_EQ(ProbeServiceScreens().fmShown, 1);
        int w = 0, h = 0;
        const std::unique_ptr<NaviLayoutProbe> p = LookAt(kMainMap, "568 FM panel", &w, &h);
        // Beside it: a place of the map no control takes.
        for (int32_t y = h / 4; y < h; y += 16)
            for (int32_t x = 16; x < w; x += 16) {
                bool free = true;
                for (int32_t i = 0; i < std::min(p->controlCount, 400) && free; ++i) {
                    const NaviLayoutControl& c = p->controls[i];
                    free = !(c.group >= 0 && Shown(*p, c) && x >= c.rect[0] - 8 &&
                             x <= c.rect[2] + 8 && y >= c.rect[1] - 8 && y <= c.rect[3] + 8);
                }
                if (!free) continue;
                HarnessTap(x, y);
                HarnessAdvance(300);
                if (ProbeServiceScreens().fmShown != 0 || Screen() != kMainMap)
                    Note(kMainMap, "no way back", "the FM panel",
                         where + "a tap beside it at " + std::to_string(x) + "," +
                             std::to_string(y) + " does not close it");
                GoToTheMap(kMainMap);
                return;
            }
    }

    // The screen as it stands, painted whole once and checked as opened from `opened`; its frame
    // written as NAME.png for the check by eye. The frame's size in *w, *h.
    std::unique_ptr<NaviLayoutProbe> LookAt(int32_t opened, const std::string& name,
                                            int* w = nullptr, int* h = nullptr) {
        Watch(1);
        int fw = 0, fh = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&fw, &fh);
        std::unique_ptr<NaviLayoutProbe> p = Layout();
        Watch(0);
        ++screens_;
        CheckLayout(opened, *p, frame, fw, fh);
        const std::string out = Folder();
        if (!out.empty()) {
            EXPECT_TRUE(WriteFramePng(out + "/" + name + ".png", frame.data(), fw, fh));
        }
        if (w != nullptr) *w = fw;
        if (h != nullptr) *h = fh;
        return p;
    }

    // Where the frames go for the check by eye (NAVI_SCREEN_SWEEP), "" when they go nowhere.
    std::string Folder() const {
        const char* folder = std::getenv("NAVI_SCREEN_SWEEP");
        if (folder == nullptr) return "";
        const std::string out =
            std::string(folder) + "/" + (portrait_ ? "portrait" : "landscape") + "/" + when_;
        std::filesystem::create_directories(out);
        return out;
    }

    static int32_t ViewMode() {
        auto fn = LoadedEntry<int32_t (*)(NaviMapScreensProbe*)>(NaviProbedLibraryPath(),
                                                                 "NaviProbeMapScreens");
        auto p = std::make_unique<NaviMapScreensProbe>();
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(p.get())); }, &ok);
        return ok == 1 ? p->viewMode : -1;
    }

    // The screens `first`..`last`, with their ways back when `ways` (by night the colours
    // change, not the ways).
    void Sweep(bool ways, int32_t first = 567, int32_t last = 670) {
        for (int32_t id = first; id <= last; ++id) {
            if (std::find(std::begin(kSkipped), std::end(kSkipped), id) != std::end(kSkipped))
                continue;
            if (!Open(id)) continue;
            ASSERT_TRUE(HarnessRunning()) << id;
            const std::unique_ptr<NaviLayoutProbe> p = LookAt(id, std::to_string(id));
            // The keys and the back control do by night what they do by day.
            if (ways && p->screen == id && id != kMainMap) CheckWayBack(id, *p);
            GoToTheMap(id);
            ASSERT_EQ(Screen(), kMainMap) << id;
        }
    }

    void CheckEveryCard(bool portrait) {
        portrait_ = portrait;
        for (const Card& card : kCards) {
            cardName_ = card.name;
            ASSERT_TRUE(Start(card, portrait)) << card.name << ": " << Screen();
            when_ = std::string(card.name) + ", by day";
            Sweep(true);
            if (card.fm) CheckFmPanel();
            HarnessKey(kNightKey);
            HarnessAdvance(500);
            when_ = std::string(card.name) + ", by night";
            Sweep(false);
            int32_t result = 0;
            ASSERT_TRUE(HarnessStop(&result));
            std::filesystem::remove_all(card_);
        }
        // The map screens again in the 3D view, where the point screens place their buttons
        // and the road-name bar otherwise.
        cardName_ = "in the 3D view";
        ASSERT_TRUE(Start(kCards[0], portrait, true)) << Screen();
        for (int32_t tries = 0; tries < 3 && ViewMode() != 2; ++tries) {
            HarnessKey(kViewKey);
            HarnessAdvance(500);
        }
        ASSERT_EQ(ViewMode(), 2);
        when_ = "in the 3D view, by day";
        Sweep(false, kMainMap, 579);
        for (const Finding& f : found_)
            ADD_FAILURE() << f.message;
        int32_t total = 0;
        std::ostringstream kinds;
        for (const auto& [kind, n] : counted_) {
            total += n;
            kinds << ", " << kind << " " << n;
        }
        std::printf("%d screens looked at: %d findings%s; %zu not yet mended\n", screens_, total,
                    kinds.str().c_str(), found_.size());
    }

    bool portrait_ = false;
    std::string cardName_, when_;
    int32_t screens_ = 0;
    std::vector<Finding> found_;
    std::map<std::string, int32_t> counted_; // every finding by kind, those listed above too
};

TEST_F(ScreenLayout, EveryScreenOfALandscapeUnit) {
    CheckEveryCard(false);
}

TEST_F(ScreenLayout, EveryScreenOfAPortraitUnit) {
    CheckEveryCard(true);
}

} // namespace test_screen_sweep_e2e
