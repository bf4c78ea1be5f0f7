// libFuzzer target of the GPS intake: any bytes, delivered as the GPS port delivers them (one
// line a chunk) and as raw chunks of up to 255 bytes, through FeedNmeaData into an attached
// fix; then the same bytes read as a replay file, grouped into seconds by the stand-in's GPS
// source and handed on in its chunks; then once more a line a chunk with every sentence's
// checksum made right, so that the fuzzer's sentences reach the fields behind the check.
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "host/standins/customer/gps_source.h"
#include "locate/gps/nmea_receiver.h"
#include "platform/cusdll.h"
#include "port/win_window.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

win::LRESULT Answer(win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
    return 0;
}
int32_t StartPort(int32_t) {
    return 1;
}

GpsFix s_Fix;
uint16_t s_Status;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    win::WNDCLASSW wc = {};
    wc.lpfnWndProc = Answer;
    wc.lpszClassName = u"FuzzNmea";
    win::RegisterClassW(&wc);
    g_MainWindow = win::CreateWindowExW(0, u"FuzzNmea", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                        nullptr, nullptr);
    static auto settings = std::make_unique<MainSettings>();
    std::memset(settings.get(), 0, sizeof(MainSettings));
    g_MainSettings = settings.get();
    g_CusDll.CusDLL_StartUpGPSThread = StartPort;
}

void Attach() {
    ResetNmeaReceiver();
    g_GpsInputMode = 5;
    s_Fix = GpsFix{};
    AttachGpsFix(&s_Fix, &s_Status);
}

// Each line's checksum (the two characters after its last '*') made the XOR of its sentence, as
// a receiver writes it.
FuzzBytes WithChecksums(const uint8_t* data, size_t size) {
    FuzzBytes fixed(data, data + size);
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t at = 0; at < size;) {
        size_t end = at;
        while (end < size && fixed[end] != '\n' && fixed[end] != '\r')
            ++end;
        size_t dollar = end, star = end;
        for (size_t i = at; i < end; ++i) {
            if (fixed[i] == '$' && dollar == end) dollar = i;
            if (fixed[i] == '*') star = i;
        }
        if (dollar < end && star < end && star > dollar) {
            uint8_t sum = 0;
            for (size_t i = dollar + 1, n = 0; i < end && n < 128 && fixed[i] != '*'; ++i, ++n)
                sum ^= fixed[i];
            if (star + 1 < end) fixed[star + 1] = uint8_t(kHex[sum >> 4]);
            if (star + 2 < end) fixed[star + 2] = uint8_t(kHex[sum & 15]);
        }
        at = end + 1;
    }
    return fixed;
}

void FeedLines(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        const void* nl = std::memchr(data + at, '\n', size - at);
        size_t next = nl ? size_t(static_cast<const uint8_t*>(nl) - data) + 1 : size;
        FeedNmeaData(data + at, int32_t(next - at));
        at = next;
    }
}

int32_t Feed(const uint8_t* bytes, int32_t count) {
    FeedNmeaData(bytes, count);
    return count;
}

// Pieces of a drive of at most `limit` bytes, cut at line ends.
void SeedPieces(const std::string& name, const std::string& text, size_t limit, int most) {
    size_t at = 0;
    for (int n = 0; n < most && at < text.size(); ++n) {
        size_t end = std::min(text.size(), at + limit);
        size_t nl = text.rfind('\n', end - 1);
        if (end < text.size() && nl != std::string::npos && nl > at) end = nl + 1;
        FuzzSeed(name + std::to_string(n),
                 FuzzBytes(text.begin() + long(at), text.begin() + long(end)));
        at = end;
    }
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) {
        FuzzBytes drive = FuzzCardFile(card, gpskit::SAMPLE_DRIVE_FILE);
        SeedPieces("card_drive_", std::string(drive.begin(), drive.end()), 2048, 8);
    }
    gpskit::DriveSpec spec = gpskit::SampleCardDrive();
    spec.seconds = 12;
    SeedPieces("kit_drive_", gpskit::DriveNmea(gpskit::MakeDrive(spec), spec), 2048, 4);
    spec.multiGnss = true;
    spec.talker = "GN";
    spec.minuteDecimals = 5;
    spec.emptyCourseBelowKmh = 200;
    spec.invalid = {{2, 4}};
    SeedPieces("kit_gnss_", gpskit::DriveNmea(gpskit::MakeDrive(spec), spec), 2048, 4);
    gpskit::FixRecord fix;
    fix.latDeg = 47.14;
    fix.lonDeg = 9.52;
    for (auto sum : {gpskit::Checksum::Good, gpskit::Checksum::Lowercase, gpskit::Checksum::Missing,
                     gpskit::Checksum::Wrong}) {
        gpskit::SentenceStyle style;
        style.checksum = sum;
        style.minuteDecimals = 2 + int(sum);
        fix.emptyPosition = sum == gpskit::Checksum::Missing;
        std::string text = gpskit::WriteRmc(fix, style) + gpskit::WriteGga(fix, style);
        FuzzSeed("kit_sentences_" + std::to_string(int(sum)), FuzzBytes(text.begin(), text.end()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    Attach();
    FeedLines(data, size);
    for (size_t at = 0; at < size; at += 255)
        FeedNmeaData(data + at, int32_t(size - at < 255 ? size - at : 255));
    Attach();
    for (const std::string& second :
         GroupReplayFixes(std::string(reinterpret_cast<const char*>(data), size)))
        FeedInChunks(second, Feed);
    if (FuzzFixDigests(true)) {
        Attach();
        const FuzzBytes fixed = WithChecksums(data, size);
        FeedLines(fixed.data(), fixed.size());
    }
    return 0;
}
