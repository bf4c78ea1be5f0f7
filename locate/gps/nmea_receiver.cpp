#include "locate/gps/nmea_receiver.h"

#include "core/config.h"
#include "platform/cusdll.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "locate/gps/locate_slots.h"
#include "platform/osadapt.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/nmea_extra.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

GpsFix* g_GpsFixPtr = nullptr;
uint16_t* g_GpsStatusPtr = nullptr;
SatelliteTable g_GpsSatellites;
uint32_t g_GpsInputMode = 0;
char g_NmeaCarry[NMEA_CARRY_SIZE + 1];
int32_t g_NmeaCarryLength = 0;
int16_t g_GsvPending = 0;
int32_t g_GsaSatelliteIds[SATELLITE_SLOTS];
int32_t g_GsaSatelliteCount = 0;
int32_t g_SatellitesWithSignal = 0;
int32_t g_GpsDate[3] = {1900, 1, 1};
int16_t g_GpsDateKnown = 0;

namespace {

constexpr int32_t FIELD_LONG = 150;
constexpr int32_t FIELD_SHORT = 50;
constexpr uint32_t NOTIFY_TIMEOUT_MS = 3500;
constexpr uint32_t FLAGS_CLEARED_BY_RMC = 0x6u | 0xFFFFFF00u; // bits 1, 2 and 8..31

// The hand-over: which thread owns the receiver's state, how many other threads are inside a
// hand-over, and whether the port is being closed (then no new hand-over starts).
std::mutex s_HandoverLock;
win::DWORD s_MainThreadId = 0;
int32_t s_HandoversInFlight = 0;
bool s_PortClosing = false;
std::atomic<uint32_t> s_DroppedChunks{0};
std::atomic<uint32_t> s_BadChecksums{0};

bool IsLineEnd(char c) {
    return c == 0 || c == '\r' || c == '\n';
}

// Where the sentence that starts at text ends (its line end or NUL).
const char* SentenceEnd(const char* text) {
    while (!IsLineEnd(*text))
        ++text;
    return text;
}

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// The first "$ttKKK" of kind KKK in count bytes of text. RMC and GGA are taken from the GPS
// (GP) and combined (GN) talkers only; GSA and GSV from any talker.
int32_t FindSentence(const char* text, int32_t count, const char* kind, bool anyTalker) {
    for (int32_t i = 0; i + 6 <= count; ++i) {
        if (text[i] != '$' || std::memcmp(text + i + 3, kind, 3) != 0) continue;
        char a = text[i + 1], b = text[i + 2];
        if (anyTalker ? (IsUpper(a) && IsUpper(b)) : (a == 'G' && (b == 'P' || b == 'N'))) return i;
    }
    return -1;
}

// The sentence at text passes when it carries no checksum or a right one.
bool ChecksumAcceptable(const char* sentence) {
    if (NmeaStatedChecksum(sentence) < 0) return true;
    if (NmeaChecksumOk(sentence)) return true;
    ++s_BadChecksums;
    return false;
}

int32_t FieldInt(const char* sentence, int32_t index, int32_t capacity) {
    char field[FIELD_LONG];
    GetNmeaField(sentence, index, field, capacity);
    return std::atoi(field);
}

// Where field index of the sentence starts; nullptr when the sentence ends before it. Its text
// runs to FieldEnd.
const char* FieldStart(const char* sentence, int32_t index) {
    const char* p = sentence;
    for (int32_t commas = 0; commas < index; ++p) {
        if (IsLineEnd(*p) || *p == '*') return nullptr;
        if (*p == ',') ++commas;
    }
    return p;
}

const char* FieldEnd(const char* field) {
    while (*field != ',' && *field != '*' && !IsLineEnd(*field))
        ++field;
    return field;
}

// Whether the sentence has field index at all (its comma stands before the line end).
bool HasField(const char* sentence, int32_t index) {
    return FieldStart(sentence, index) != nullptr;
}

// ddmm.mmmm or dddmm.mmmm in 1/3,600,000 degree, read from the field (not from fixed
// positions), the minutes truncated to 1/10,000 as a six-digit minute string holds them.
// Returns where the reading stopped, or nullptr when the digits are no angle (more than nine,
// minutes of 60 or more, over 180 degrees); wholeDigits counts the digits before the point.
const char* ReadAngle(const char* p, int32_t* value, int32_t* wholeDigits) {
    int64_t whole = 0;
    int32_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == 9) return nullptr;
        whole = whole * 10 + (*p - '0');
    }
    int32_t fraction = 0;
    int32_t decimals = 0;
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p, ++decimals)
            if (decimals < 4) fraction = fraction * 10 + (*p - '0');
    }
    for (; decimals < 4; ++decimals)
        fraction *= 10;
    int64_t degrees = whole / 100;
    int64_t minutes = whole % 100;
    if (degrees > 180 || minutes >= 60) return nullptr;
    *value = int32_t(degrees * 3600000 + (minutes * 10000 + fraction) * 6);
    *wholeDigits = digits;
    return p;
}

int32_t ParseAngleField(const char* field) {
    int32_t value = 0, digits = 0;
    // A damaged field reads as an empty one.
    return ReadAngle(field, &value, &digits) != nullptr ? value : 0;
}

// One coordinate of an RMC sentence: the angle in field index and its hemisphere behind it.
// False when either is missing, empty or not what a receiver writes: then it is no position.
bool ReadCoordinate(const char* sentence, int32_t index, int32_t maxDegrees, char positive,
                    char negative, int32_t* out) {
    const char* angle = FieldStart(sentence, index);
    const char* side = FieldStart(sentence, index + 1);
    if (angle == nullptr || side == nullptr) return false;
    int32_t value = 0, digits = 0;
    const char* end = ReadAngle(angle, &value, &digits);
    // At least the two minute digits and one of degrees; nothing else in the field.
    if (end == nullptr || end != FieldEnd(angle) || digits < 3) return false;
    if (value > maxDegrees * 3600000) return false;
    if (FieldEnd(side) != side + 1 || (*side != positive && *side != negative)) return false;
    *out = *side == negative ? -value : value;
    return true;
}

void SetStatus(uint16_t value) {
    if (g_GpsStatusPtr != nullptr) *g_GpsStatusPtr = value;
}

void NotifyFix() {
    win::DWORD_PTR result = 0;
    if (!win::SendMessageTimeoutW(GetMainWindow(), win::WM_COMMAND, GPS_FIX_COMMAND, 0,
                                  win::SMTO_NORMAL, NOTIFY_TIMEOUT_MS, &result))
        win::Sleep(100);
}

// Parses the satellite groups the carry buffer collected.
void FinishSatelliteGroup() {
    int32_t at = FindSentence(g_NmeaCarry, g_NmeaCarryLength, "GSV", true);
    if (at >= 0) {
        ParseGsv(g_NmeaCarry + at, &g_GpsSatellites);
        UpdateSatelliteUse(&g_GpsSatellites, g_GsaSatelliteIds);
    }
    g_GsvPending = 0;
    g_NmeaCarryLength = 0;
    g_NmeaCarry[0] = 0;
}

void CarryChunk(const char* text, int32_t count) {
    if (g_NmeaCarryLength + count <= NMEA_CARRY_SIZE) {
        std::memcpy(g_NmeaCarry + g_NmeaCarryLength, text, size_t(count));
        g_NmeaCarryLength += count;
    } else {
        std::memcpy(g_NmeaCarry, text, size_t(count));
        g_NmeaCarryLength = count;
    }
    g_NmeaCarry[g_NmeaCarryLength] = 0;
}

void HandleRmc(const char* sentence, int32_t count) {
    GpsFix* fix = g_GpsFixPtr;
    if (count > 20 && fix != nullptr) {
        int32_t parsed = ParseRmc(sentence, fix);
        if (parsed == -2) {
            // Said valid but holds no readable position: as damaged as a wrong checksum, so
            // the fix handler is not told; the status says there is no fix.
            SetStatus(1);
            fix->flags &= ~FLAGS_CLEARED_BY_RMC;
            return;
        }
        // Every valid RMC carries the date: the local date must not fall back a day after
        // midnight UTC. What is kept once per run is decided inside.
        if (parsed == 0) ReadRmcDate(sentence);
        if (parsed == -1) {
            SetStatus(1);
        } else if ((fix->flags & GPS_FLAGS_SOURCE) == 0) {
            SetStatus(1);
        } else {
            SetStatus(0);
            if (g_GpsDateKnown == 1 && g_NaviConfig.ClockSyncSetting != 0) SyncClockFromGps();
        }
    }
    if (fix != nullptr) fix->flags &= ~FLAGS_CLEARED_BY_RMC;
    NotifyFix();
}

// The talker of a GSV sentence: satellite numbers count per system (Galileo's 3 is not GPS's 3).
uint16_t TalkerOf(const char* sentence) {
    return uint16_t(uint8_t(sentence[1]) << 8 | uint8_t(sentence[2]));
}

// Reads one GSV sentence's satellites (at most four, at most wanted) into table; talkers holds
// the talker of each slot. Receivers of NMEA 4.10 and later send a group per signal, so a
// satellite already in the table keeps its one slot and its strongest signal. Returns how many
// satellites the sentence held.
int32_t ReadGsvSatellites(const char* sentence, int32_t wanted, SatelliteTable* table,
                          uint16_t* talkers) {
    int32_t read = 0;
    uint16_t talker = TalkerOf(sentence);
    for (int32_t i = 0; i < 4 && read < wanted; ++i) {
        int32_t first = 4 + 4 * i;
        if (!HasField(sentence, first)) break;
        SatelliteEntry e;
        e.id = int16_t(FieldInt(sentence, first, FIELD_SHORT));
        e.elevation = int16_t(FieldInt(sentence, first + 1, FIELD_SHORT));
        e.azimuth = int16_t(FieldInt(sentence, first + 2, FIELD_SHORT));
        e.signal = int16_t(FieldInt(sentence, first + 3, FIELD_SHORT));
        ++read;
        int32_t slot = 0;
        while (slot < table->count &&
               !(e.id > 0 && table->entries[slot].id == e.id && talkers[slot] == talker))
            ++slot;
        if (slot < table->count) {
            if (e.signal > table->entries[slot].signal) table->entries[slot].signal = e.signal;
        } else if (table->count < SATELLITE_SLOTS) {
            table->entries[table->count] = e;
            talkers[table->count] = talker;
            ++table->count;
        }
    }
    return read;
}

} // namespace

uint8_t NmeaXorChecksum(const char* sentence) {
    uint8_t sum = 0;
    const char* p = sentence;
    if (*p == '$') ++p;
    for (int32_t n = 0; n < 128 && *p != '*' && !IsLineEnd(*p); ++p, ++n)
        sum ^= uint8_t(*p);
    return sum;
}

int32_t NmeaStatedChecksum(const char* sentence) {
    const char* end = SentenceEnd(sentence);
    const char* star = nullptr;
    for (const char* p = sentence; p < end; ++p)
        if (*p == '*') star = p;
    if (star == nullptr) return -1;
    int32_t value = 0;
    int32_t digits = 0;
    for (const char* p = star + 1; p < end && digits < 2; ++p, ++digits) {
        char c = *p;
        int32_t d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (d < 0) break;
        value = value * 16 + d;
    }
    return digits == 0 ? 0 : value;
}

int32_t NmeaChecksumOk(const char* sentence) {
    int32_t stated = NmeaStatedChecksum(sentence);
    return stated >= 0 && stated == NmeaXorChecksum(sentence) ? 1 : 0;
}

void GetNmeaField(const char* sentence, int32_t index, char* out, int32_t capacity) {
    if (out == nullptr || capacity <= 0) return;
    out[0] = 0;
    const char* p = sentence;
    for (int32_t commas = 0; p != nullptr && commas < index; ++p) {
        if (IsLineEnd(*p)) p = nullptr;
        if (p == nullptr) break;
        if (*p == ',') ++commas;
    }
    int32_t n = 0;
    if (p != nullptr) {
        for (; n + 1 < capacity && *p != ',' && *p != '*' && !IsLineEnd(*p); ++p)
            out[n++] = *p;
    }
    if (n == 0 && capacity >= 2) out[n++] = '0';
    out[n] = 0;
}

uint32_t ParseNmeaDecimal(const char* text) {
    size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length == 0 || length > 15) return 0;
    const char* point = std::strchr(text, '.');
    size_t wholeLength = point == nullptr ? length : size_t(point - text);
    uint32_t whole = 0;
    for (size_t i = 0; i < wholeLength; ++i)
        whole = whole * 10 + uint32_t(text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0);
    uint32_t fraction = 0;
    const char* f = point == nullptr ? "" : point + 1;
    for (int i = 0; i < 3; ++i) {
        char c = *f != 0 ? *f++ : '0';
        fraction = fraction * 10 + uint32_t(c >= '0' && c <= '9' ? c - '0' : 0);
    }
    return whole * 1000 + fraction;
}

int32_t ParseNmeaLatitude(const char* text, char hemisphere) {
    return ParseAngleField(text) * (hemisphere == 'S' ? -1 : 1);
}

int32_t ParseNmeaLongitude(const char* text, char hemisphere) {
    return ParseAngleField(text) * (hemisphere == 'W' ? -1 : 1);
}

int32_t ParseRmc(const char* sentence, GpsFix* fix) {
    char field[FIELD_LONG];
    if (HasField(sentence, 2)) {
        GetNmeaField(sentence, 2, field, FIELD_LONG);
        if (field[0] != 'A') {
            GetNmeaField(sentence, 1, field, FIELD_LONG);
            fix->utcTime = uint32_t(std::atol(field));
            fix->flags |= GPS_FLAG_NO_POSITION;
            fix->lon = 0;
            fix->lat = 0;
            fix->speed = 0;
            return -1;
        }
    }
    // A cut line or one with an empty or odd position field would put the car at a made-up
    // place (a missing hemisphere mirrors it): no fix, and the last one stays as it was.
    int32_t lat = 0, lon = 0;
    if (!ReadCoordinate(sentence, 3, 90, 'N', 'S', &lat) ||
        !ReadCoordinate(sentence, 5, 180, 'E', 'W', &lon)) {
        fix->flags |= GPS_FLAG_NO_POSITION;
        return -2;
    }
    GetNmeaField(sentence, 1, field, FIELD_LONG);
    fix->utcTime = uint32_t(std::atol(field));
    GetNmeaField(sentence, 7, field, FIELD_LONG);
    fix->speed = ParseNmeaDecimal(field) * 36 / 10;
    fix->lat = lat;
    fix->lon = lon;
    // A standing receiver often leaves the course empty: the car keeps its heading.
    const char* course = FieldStart(sentence, 8);
    if (course != nullptr && FieldEnd(course) != course) {
        GetNmeaField(sentence, 8, field, 6); // five characters: "360.0"
        fix->course = uint16_t(std::atoi(field));
    }
    fix->flags &= ~GPS_FLAG_NO_POSITION;
    return 0;
}

int32_t ParseGga(const char* sentence, GpsFix* fix) {
    char field[FIELD_LONG];
    GetNmeaField(sentence, 1, field, FIELD_LONG);
    fix->utcTime = uint32_t(std::atol(field));
    int32_t quality = FieldInt(sentence, 6, FIELD_LONG);
    fix->satellites = int16_t(int8_t(FieldInt(sentence, 7, FIELD_LONG)));
    if (quality == 6) fix->satellites = 5;
    GetNmeaField(sentence, 9, field, FIELD_LONG);
    fix->altitude = int32_t(std::atol(field));
    return 0;
}

int32_t ParseGsa(const char* sentence, int32_t* ids, int32_t* count) {
    if (sentence == nullptr) return -1;
    char field[FIELD_SHORT];
    int32_t used = 0;
    for (int32_t k = 0; k < SATELLITE_SLOTS; ++k) {
        GetNmeaField(sentence, k + 3, field, FIELD_SHORT);
        ids[k] = int32_t(std::atol(field));
        if (ids[k] > 0) ++used;
    }
    *count = used;
    return 0;
}

void ParseGsv(const char* text, SatelliteTable* table) {
    // The first group is read as the receiver announces it (at most three sentences); groups
    // of further talkers and signals behind it add their satellites while slots are left, and
    // the signals of satellites already there. Only the satellites actually read are counted:
    // a short group leaves no stale entries.
    uint16_t talkers[SATELLITE_SLOTS] = {};
    const char* sentence = text;
    bool first = true;
    while (sentence != nullptr) {
        int32_t total = FieldInt(sentence, 1, FIELD_SHORT);
        if (total < 1) {
            if (first) return;
            break;
        }
        if (first) table->count = 0;
        first = false;
        int32_t inView = FieldInt(sentence, 3, FIELD_SHORT);
        int32_t taken = 0;
        const char* next = nullptr;
        for (int32_t s = 0; s < total && s < 3 && sentence != nullptr; ++s) {
            if (s > 0) {
                // The next GSV sentence of the text, past the current one's tag.
                size_t rest = std::strlen(sentence + 5);
                int32_t at = FindSentence(sentence + 5, int32_t(rest), "GSV", true);
                sentence = at < 0 ? nullptr : sentence + 5 + at;
                if (sentence == nullptr) break;
            }
            taken += ReadGsvSatellites(sentence, inView - taken, table, talkers);
        }
        if (sentence == nullptr) break;
        // Skip what is left of this group (a fourth sentence), then the next group.
        const char* scan = sentence;
        for (;;) {
            size_t rest = std::strlen(scan + 5);
            int32_t at = FindSentence(scan + 5, int32_t(rest), "GSV", true);
            if (at < 0) {
                next = nullptr;
                break;
            }
            scan = scan + 5 + at;
            if (FieldInt(scan, 2, FIELD_SHORT) == 1) {
                next = scan;
                break;
            }
        }
        sentence = next;
    }
}

int32_t UpdateSatelliteUse(SatelliteTable* table, const int32_t* ids) {
    if (g_GpsInputMode >= 1 && g_GpsInputMode <= 3) return UpdateSatelliteUseByIds(table, ids);
    if (g_GpsInputMode != 5) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < table->count && i < SATELLITE_SLOTS; ++i)
        if (table->entries[i].signal >= 1) ++n;
    g_SatellitesWithSignal = n;
    return 0;
}

int32_t ReadRmcDate(const char* sentence) {
    char field[FIELD_SHORT];
    GetNmeaField(sentence, 2, field, FIELD_SHORT);
    if (std::strchr(field, 'A') == nullptr && std::strchr(field, 'a') == nullptr) return 0;
    GetNmeaField(sentence, 9, field, FIELD_SHORT);
    size_t n = std::strlen(field);
    while (n > 0 && field[n - 1] == ' ')
        field[--n] = 0;
    // ddmmyy and a real calendar day, or the date is left as it was: a wrong one would become
    // the run's date.
    if (n != 6) return 0;
    for (size_t i = 0; i < n; ++i)
        if (field[i] < '0' || field[i] > '9') return 0;
    auto number = [&](size_t at) { return (field[at] - '0') * 10 + (field[at + 1] - '0'); };
    int32_t year = number(4) + 2000;
    int32_t month = number(2);
    int32_t day = number(0);
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return 0;
    g_GpsDate[0] = year;
    g_GpsDate[1] = month;
    g_GpsDate[2] = day;
    if (g_GpsDateKnown == 0) {
        g_GpsDateKnown = 1;
        PackedDate date{uint16_t(year), int8_t(month), int8_t(day)};
        if (g_MainSettings != nullptr) g_MainSettings->CurrentDate = date;
        g_LocateSlots.SetUpdateInfoDate(&date);
    }
    return 1;
}

int32_t CountSatellitesWithSignal() {
    int32_t n = 0;
    for (int32_t i = 0; i < g_GpsSatellites.count && i < SATELLITE_SLOTS; ++i)
        if (g_GpsSatellites.entries[i].signal > 0) ++n;
    return n;
}

void ProcessNmeaChunk(const char* text, int32_t count) {
    if (count <= 0) return;
    if (FindSentence(text, count, "GSV", true) >= 0)
        g_GsvPending = 1;
    else if (g_GsvPending == 1)
        FinishSatelliteGroup();

    int32_t at;
    if ((at = FindSentence(text, count, "GGA", false)) >= 0) {
        if (count > 20 && g_GpsFixPtr != nullptr && ChecksumAcceptable(text + at))
            ParseGga(text + at, g_GpsFixPtr);
        return;
    }
    if ((at = FindSentence(text, count, "GSA", true)) >= 0) {
        if (count > 20 && ChecksumAcceptable(text + at))
            ParseGsa(text + at, g_GsaSatelliteIds, &g_GsaSatelliteCount);
        return;
    }
    if ((at = FindSentence(text, count, "RMC", false)) >= 0) {
        // A damaged RMC is not a fix at all: nothing is written and nothing notified.
        if (!ChecksumAcceptable(text + at)) return;
        HandleRmc(text + at, count);
        return;
    }
    if (g_GsvPending == 1) {
        int32_t gsv = FindSentence(text, count, "GSV", true);
        if (gsv >= 0 && !ChecksumAcceptable(text + gsv)) return;
        CarryChunk(text, count);
    }
}

void FeedNmeaData(const uint8_t* bytes, int32_t count) {
    if (bytes == nullptr || count <= 0) return;
    int32_t taken = count > NMEA_CHUNK_LIMIT ? NMEA_CHUNK_LIMIT : count;
    char chunk[NMEA_CHUNK_LIMIT + 1] = {};
    std::memcpy(chunk, bytes, size_t(taken));

    win::DWORD self = win::GetCurrentThreadId();
    bool onMainThread;
    {
        std::lock_guard<std::mutex> guard(s_HandoverLock);
        onMainThread = s_MainThreadId == 0 || self == s_MainThreadId;
        if (s_PortClosing) {
            // A chunk that was on its way while the port closed.
            ++s_DroppedChunks;
            return;
        }
        if (!onMainThread) ++s_HandoversInFlight;
    }
    if (onMainThread) {
        // Not under the lock: the fix handler runs inside and may serve other sends.
        ProcessNmeaChunk(chunk, taken);
        return;
    }
    // On the library's thread: the main thread takes the chunk through the window procedure
    // (message 5025), and this call waits until it has. The port either runs the message or
    // withdraws it at the time-out, so the local copy outlives every use.
    win::DWORD_PTR result = 0;
    if (!win::SendMessageTimeoutW(GetMainWindow(), GPS_BYTES_MESSAGE,
                                  reinterpret_cast<win::WPARAM>(chunk), win::LPARAM(taken),
                                  win::SMTO_NORMAL, NMEA_HANDOVER_TIMEOUT_MS, &result))
        ++s_DroppedChunks;
    std::lock_guard<std::mutex> guard(s_HandoverLock);
    --s_HandoversInFlight;
}

uint32_t NmeaDroppedChunks() {
    return s_DroppedChunks;
}

uint32_t NmeaBadChecksums() {
    return s_BadChecksums;
}

void AttachGpsFix(GpsFix* fix, uint16_t* statusWord) {
    std::memset(&g_GpsSatellites, 0, sizeof g_GpsSatellites);
    g_GpsFixPtr = fix;
    g_GpsStatusPtr = statusWord;
    {
        std::lock_guard<std::mutex> guard(s_HandoverLock);
        s_MainThreadId = win::GetCurrentThreadId();
        s_PortClosing = false;
    }
    if (g_CusDll.CusDLL_StartUpGPSThread != nullptr) {
        g_CusDll.CusDLL_StartUpGPSThread(0);
        SetStatus(1);
        if (fix != nullptr) fix->flags = GPS_FLAG_PORT_ATTACHED | GPS_FLAG_NO_POSITION;
    }
}

void CloseGpsPort() {
    {
        std::lock_guard<std::mutex> guard(s_HandoverLock);
        s_PortClosing = true;
    }
    // A hand-over that is waiting for this thread is answered (and dropped) here, so that the
    // library's thread is free to end when the port is shut down below.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(s_HandoverLock);
            if (s_HandoversInFlight == 0) break;
        }
        win::MSG msg;
        win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_NOREMOVE);
        std::this_thread::yield();
    }
    if (g_CusDll.CusDLL_ShutDownGPSThread != nullptr) g_CusDll.CusDLL_ShutDownGPSThread(0);
}

char* MakeGpsLogFileName(char* buffer) {
    uint16_t t[8];
    GetLocalTimeFields(t);
    // The library's buffer holds at least 64 bytes; the longest name is 32 with its NUL.
    char name[64];
    std::snprintf(name, sizeof name, "%d%02d%02d_%02d%02d%02d.log", t[0], t[1], t[3], t[4], t[5],
                  t[6]);
    std::memcpy(buffer, name, std::strlen(name) + 1);
    return buffer;
}

void ResetNmeaReceiver() {
    g_GpsFixPtr = nullptr;
    g_GpsStatusPtr = nullptr;
    std::memset(&g_GpsSatellites, 0, sizeof g_GpsSatellites);
    g_NmeaCarryLength = 0;
    g_NmeaCarry[0] = 0;
    g_GsvPending = 0;
    std::memset(g_GsaSatelliteIds, 0, sizeof g_GsaSatelliteIds);
    g_GsaSatelliteCount = 0;
    g_SatellitesWithSignal = 0;
    g_GpsDate[0] = 1900;
    g_GpsDate[1] = 1;
    g_GpsDate[2] = 1;
    g_GpsDateKnown = 0;
    std::lock_guard<std::mutex> guard(s_HandoverLock);
    s_MainThreadId = 0;
    s_PortClosing = false;
    s_DroppedChunks = 0;
    s_BadChecksums = 0;
}
