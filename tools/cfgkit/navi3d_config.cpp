/*
 * Builds a 3D transition configuration as a Navi3DConfigSpec and serialises it into a fixed binary
 * head, little-endian 16-bit arrays and key frames as text lines. Variants and damaged copies both
 * start from SampleNavi3DConfig. Navi3DConfigBytes derives the head's counts from the vectors, so
 * changes made to the spec stay consistent, while damage to the file's structure is done on the
 * finished bytes.
 */
#include "tools/cfgkit/navi3d_config.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

std::string Number(float v) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, v);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

} // namespace

// Clears the field first, so a shorter name leaves nothing of the old one. A name that fills the
// field or is cut to it ends without a zero unit. Going through uint8_t keeps bytes above 0x7F
// from being sign-extended.
void SetNavi3DLibraryName(Navi3DConfigHeader* header, const std::string& name) {
    std::memset(header->libraryName, 0, sizeof header->libraryName);
    for (size_t i = 0; i < name.size() && i < size_t(NAVI3D_LIBRARY_NAME_UNITS); ++i)
        header->libraryName[i] = char16_t(uint8_t(name[i]));
}

std::vector<KeyFrame> CubeKeyFrames(int setup) {
    // Setups 1 and 2 turn about the x axis, so the cube is as deep as the 480 screen height; 3 and
    // 4 turn about y and use the 800 width.
    const float depth = setup <= 2 ? 480.0f : 800.0f;
    std::vector<KeyFrame> frames;
    for (int i = 1; i <= 12; ++i) {
        // Eased: slow at the start and at the end of the turn.
        const float angle = 45.0f * (1.0f - std::cos(float(M_PI) * float(i) / 12.0f));
        // Half the depth moves the turning axis back to the middle of the cube, to z = -240 or
        // -400. The angle runs from about 1.5 degrees at i = 1 through 45 at i = 6 to 90 at i =
        // 12, so the last frame is the finished quarter turn. The three ones at the end are not
        // part of the file's text.
        KeyFrame k = {0, 0, -depth / 2, 0, 0, 0, 1, 1, 1};
        switch (setup) {
        case 1:
            k.rx = angle;
            break; // the top face comes down to the front
        case 2:
            k.rx = -angle;
            break; // the bottom face comes up
        case 3:
            k.ry = -angle;
            break; // the right face comes round
        default:
            k.ry = angle;
            break; // the left face
        }
        frames.push_back(k);
    }
    return frames;
}

// Describes an 800 x 480 screen; the counts are left at zero here because Navi3DConfigBytes fills
// them in.
Navi3DConfigSpec SampleNavi3DConfig() {
    Navi3DConfigSpec s{};
    Navi3DConfigHeader& h = s.header;
    h.headerSize = NAVI3D_HEADER_BYTES;
    h.version = 1;
    h.libraryParam1 = 2;
    h.offSurface = 1;
    h.framesPerSecond = 25;
    h.viewValues[0] = 60;
    h.viewValues[1] = 60;
    h.viewValues[2] = 3;
    h.viewValues[3] = 1;
    SetNavi3DLibraryName(&h, "NaviGLES.dll");
    // Eight steps each: steps[1] runs 100 to 800 while steps[2] runs 700 to 0, so each pair adds
    // up to 800. steps[4] and steps[5] do the same with 480. Index 0 of steps stays empty and is
    // not written.
    for (int i = 1; i <= 8; ++i) {
        s.steps[1].push_back(uint16_t(100 * i));       // the new frame slides in
        s.steps[2].push_back(uint16_t(800 - 100 * i)); // the old one slides out
        s.steps[3].push_back(uint16_t(4 * i));
        s.steps[4].push_back(uint16_t(60 * i));
        s.steps[5].push_back(uint16_t(480 - 60 * i));
    }
    s.scaleLevelValues = {6, 4, 3, 2};
    for (int setup = 1; setup <= 4; ++setup)
        s.keyFrames[setup] = CubeKeyFrames(setup);
    return s;
}

// Each variant differs from the sample in a single header field; an unknown number gives the plain
// sample.
Navi3DConfigSpec Navi3DConfigVariant(int variant) {
    Navi3DConfigSpec s = SampleNavi3DConfig();
    switch (variant) {
    case NAVI3D_ES1:
        s.header.libraryParam1 = 1;
        break;
    case NAVI3D_RGBA:
        s.header.readBackRgba = 1;
        break;
    case NAVI3D_REINIT:
        s.header.reinitAfterCube = 1;
        break;
    case NAVI3D_BLOCKED:
        s.header.transitionsBlockedA = 1;
        break;
    default:
        break;
    }
    return s;
}

// Works on a copy of the header and overwrites its counts, so counts set by a caller have no
// effect. Each count is one byte, which means a vector must not exceed 255 entries: 256 would be
// stored as 0.
std::vector<uint8_t> Navi3DConfigBytes(const Navi3DConfigSpec& spec) {
    Navi3DConfigHeader h = spec.header;
    // The first two counts are swapped against the data: stepCount[0] belongs to steps[2],
    // although steps[1] is written first.
    h.stepCount[0] = uint8_t(spec.steps[2].size());
    h.stepCount[1] = uint8_t(spec.steps[1].size());
    h.stepCount[2] = uint8_t(spec.steps[3].size());
    h.stepCount[3] = uint8_t(spec.steps[4].size());
    h.stepCount[4] = uint8_t(spec.steps[5].size());
    h.scaleLevelValueCount = uint8_t(spec.scaleLevelValues.size());
    // Shared by the counts here and the text lines at the end. Both must use the same order, since
    // nothing in the text marks where one table stops and the next begins.
    const int tableOrder[4] = {2, 1, 3, 4};
    for (int t = 0; t < 4; ++t)
        h.keyFrameCount[t] = uint8_t(spec.keyFrames[tableOrder[t]].size());
    uint8_t head[NAVI3D_MIN_FILE_BYTES] = {};
    auto u32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            head[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    u32(0, NAVI3D_MAGIC);
    // Offsets from here on are relative to the header, which follows the magic. Fields are placed
    // one by one, so the file does not depend on the struct's padding or the host's byte order;
    // bytes not set stay zero.
    uint8_t* p = head + NAVI3D_HEAD_BYTES;
    u32(NAVI3D_HEAD_BYTES, h.headerSize);
    p[4] = h.version;
    std::memcpy(p + 5, h.unused5, sizeof h.unused5);
    p[14] = h.libraryParam1;
    p[15] = h.libraryParam2;
    p[16] = h.libraryParam3;
    p[17] = h.reinitAfterCube;
    p[18] = h.readBackRgba;
    std::memcpy(p + 19, h.stepCount, 5);
    std::memcpy(p + 24, h.keyFrameCount, 4);
    p[28] = h.framesPerSecond;
    std::memcpy(p + 29, h.viewValues, 4);
    p[33] = h.scaleLevelValueCount;
    p[34] = h.stateValue;
    p[35] = h.transitionsBlockedA;
    p[36] = h.nearestFiltering;
    p[37] = h.transitionsBlockedB;
    p[38] = h.unused38;
    p[39] = h.offSurface;
    std::memcpy(p + 40, h.unused40, sizeof h.unused40);
    // Two bytes per unit, low byte first: the 'N' of "NaviGLES.dll" is stored as 4E 00 at offset
    // 64.
    for (int i = 0; i < NAVI3D_LIBRARY_NAME_UNITS; ++i) {
        p[64 + 2 * i] = uint8_t(h.libraryName[i]);
        p[65 + 2 * i] = uint8_t(h.libraryName[i] >> 8);
    }
    // The length is passed explicitly because the head contains zero bytes that would end a C
    // string.
    std::string out(reinterpret_cast<const char*>(head), sizeof head);
    // This is the order of the arrays in the file, with no separators; a reader can split them
    // only by the counts in the head.
    const std::vector<uint16_t>* arrays[6] = {&spec.steps[1], &spec.steps[2],
                                              &spec.steps[3], &spec.steps[4],
                                              &spec.steps[5], &spec.scaleLevelValues};
    for (const auto* a : arrays)
        for (uint16_t v : *a) {
            out += char(uint8_t(v));
            out += char(uint8_t(v >> 8));
        }
    for (int t = 0; t < 4; ++t) {
        for (const KeyFrame& k : spec.keyFrames[tableOrder[t]]) {
            // Six numbers to a line, three for the position and three for the rotation. Setup 2
            // comes first, so the text opens with "0 0 -240" and a small negative x angle.
            const std::string line = Number(k.tx) + " " + Number(k.ty) + " " + Number(k.tz) + " " +
                                     Number(k.rx) + " " + Number(k.ry) + " " + Number(k.rz) + "\n";
            out += line;
        }
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Replaces an existing file. The final flush brings out a failed open as well as a failed write.
bool WriteNavi3DConfig(const std::string& path, const Navi3DConfigSpec& spec) {
    const std::vector<uint8_t> bytes = Navi3DConfigBytes(spec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

// Keep this list in step with the comparisons in DamagedNavi3DConfig, which returns no bytes for a
// name it does not handle.
const std::vector<std::string>& DamagedNavi3DConfigNames() {
    static const std::vector<std::string> names = {
        "short",          "magic",         "version2-size100",  "size100",
        "arrays-cut",     "bad-key-frame", "name-backslash",    "name-slash",
        "name-dotdot",    "name-empty",    "name-unterminated", "steps-beyond-screen",
        "zero-frame-rate"};
    return names;
}

std::vector<uint8_t> DamagedNavi3DConfig(const std::string& name) {
    Navi3DConfigSpec s = SampleNavi3DConfig();
    if (name == "short") {
        std::vector<uint8_t> b = Navi3DConfigBytes(s);
        // One byte below the smallest size, so even the fixed head is incomplete.
        b.resize(NAVI3D_MIN_FILE_BYTES - 1);
        return b;
    }
    if (name == "magic") {
        std::vector<uint8_t> b = Navi3DConfigBytes(s);
        b[0] ^= 0xFF;
        return b;
    }
    if (name == "version2-size100" || name == "size100") {
        // Only the two header fields change; the head is still laid out at its full size, so the
        // stated size and the real one disagree.
        s.header.version = name == "size100" ? 1 : 2;
        s.header.headerSize = 100;
        return Navi3DConfigBytes(s);
    }
    if (name == "arrays-cut") {
        // The header counts 44 u16 values; the file ends inside them, before the text.
        std::vector<uint8_t> b = Navi3DConfigBytes(s);
        // 20 bytes are 10 of those values: all eight of steps[1] and two of steps[2].
        b.resize(NAVI3D_MIN_FILE_BYTES + 20);
        return b;
    }
    if (name == "bad-key-frame") {
        std::vector<uint8_t> b = Navi3DConfigBytes(s);
        const std::string text(b.begin(), b.end());
        const size_t line = text.find('\n', text.find('\n') + 1) + 1; // the second key frame
        // "x90" stands where a number belongs. One line replaces one line, so the key frame counts
        // in the head still match.
        const std::string bad = "0 0 -240 x90 0 0\n";
        const size_t end = text.find('\n', line) + 1;
        // Joins three pieces: the bytes before the line, the bad line, and everything from the
        // next line on, unchanged.
        std::vector<uint8_t> out(b.begin(), b.begin() + long(line));
        out.insert(out.end(), bad.begin(), bad.end());
        out.insert(out.end(), b.begin() + long(end), b.end());
        return out;
    }
    if (name == "name-backslash")
        SetNavi3DLibraryName(&s.header, "..\\NaviGLES.dll");
    else if (name == "name-slash")
        SetNavi3DLibraryName(&s.header, "lib/NaviGLES.dll");
    else if (name == "name-dotdot")
        SetNavi3DLibraryName(&s.header, "..NaviGLES.dll");
    else if (name == "name-empty")
        SetNavi3DLibraryName(&s.header, "");
    else if (name == "name-unterminated")
        SetNavi3DLibraryName(&s.header, "NaviGLESNaviGLES.dll");
    else if (name == "steps-beyond-screen") {
        // Mixes values that fit the 800 x 480 screen with ones far outside it, such as 60000 and
        // 65535. The vectors are shorter than the sample's, and the counts follow them.
        s.steps[1] = {400, 60000};
        s.steps[2] = {1000, 400};
        s.steps[3] = {16, 33, 4000};
        s.steps[4] = {240, 900};
        s.steps[5] = {65535, 0};
    } else if (name == "zero-frame-rate") {
        s.header.framesPerSecond = 0;
    } else {
        // An empty result marks an unknown name; the damaged copies all hold bytes, so the two
        // cannot be confused.
        return {};
    }
    return Navi3DConfigBytes(s);
}
