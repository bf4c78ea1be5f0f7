/*
 * Finds and loads the head unit maker's library, gives it one parameter block of settings and
 * callbacks, and turns its events into screen commands. InitCustomerLibrary drives the start:
 * LoadCustomerLibrary tries file names, the entries are bound into g_CusDll, and the filled
 * s_Block goes to CusDLL_BeforSysInit. The block copies window handles and configuration values,
 * so these must be set before it is built. GPS bytes, volume, log name and time pass through
 * g_CustomerLibraryLinks. Events are posted by OnCustomerLibraryEvent and carried out later by
 * RunCustomerLibraryEvent.
 */
#include "app/cuslib.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/map/map_browse_screen.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "platform/osadapt.h"

#include "core/config.h"
#include "platform/cusdll.h"
#include "app/entry.h"
#include "app/frame_links.h"
#include "core/navcontext.h"
#include "app/scheme_library.h"
#include "platform/fileio.h"
#include "platform/strutil.h"
#include "platform/textenc.h"
#include "hmi/screen_manager.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_library.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "hmi/map_view_control.h"

#include <cstdlib>
#include <cstring>

win::HMODULE g_CusDllModule = nullptr;
char16_t g_NetLibraryPath[130];
char g_SchemeTextNarrow[140];
SupportConfig g_SupportConfig;

namespace {

constexpr int32_t SCREEN_MAIN_MAP = 568;
constexpr int32_t SCREEN_MAP_BROWSE = 569;
constexpr int32_t SCREEN_ROUTE_SIMULATION = 570;
// Passed to ReadKeyValueLine as n, so one read takes at most 49 characters and any key or value
// fits with its terminator.
constexpr int32_t TEXT_LINE_BYTES = 50;

// The block outlives the call: the library may keep its address.
CustomerParamBlock s_Block;

// While no receiver is installed in g_FrameLinks the bytes are dropped, yet FeedCustomerGpsBytes
// still reports them as taken.
void ForwardNmeaData(const uint8_t* bytes, int32_t count) {
    if (g_FrameLinks.FeedNmeaData != nullptr) g_FrameLinks.FeedNmeaData(bytes, count);
}
int32_t CurrentScreenOfManager() {
    return GetCurrentScreen();
}
// With this default in place, events 1 and 3 do nothing, and event 2 sends its command whenever
// the simulation screen is shown.
int32_t DemoDriveNotPaused() {
    return 0;
}
// The null test matters because GetForegroundWindow can return null, which would otherwise match a
// main window that does not exist yet.
int32_t MainWindowInFront() {
    return g_MainWindow != nullptr && win::GetForegroundWindow() == g_MainWindow ? 1 : 0;
}

uint32_t TickCount() {
    return win::GetTickCount();
}
// The link is looked up at each call, so an operation installed after the block was handed over
// still takes effect.
uint32_t CurrentVolume() {
    return g_CustomerLibraryLinks.GetVolume();
}
char* GpsLogFileName(char* out) {
    return g_CustomerLibraryLinks.MakeGpsLogFileName(out);
}
// The program's time from GPS while fixes are valid; without one the unit's own clock, which
// the library keeps, rather than the program's fixed 08:00:00.
int32_t TimeOfDay(int32_t* hour, int32_t* minute, int32_t* second, int32_t* fromGps) {
    // Starts at 0 so that a link which leaves the flag alone falls through to the local clock.
    int32_t gps = 0;
    g_CustomerLibraryLinks.GetTimeOfDay(hour, minute, second, &gps);
    if (gps == 0) {
        win::SYSTEMTIME now{};
        win::GetLocalTime(&now);
        if (hour != nullptr) *hour = now.wHour;
        if (minute != nullptr) *minute = now.wMinute;
        if (second != nullptr) *second = now.wSecond;
    }
    // The link was given the local flag, so the library may pass null for fromGps.
    if (fromGps != nullptr) *fromGps = gps;
    return gps;
}

// Removes leading blanks and cuts at the first blank after them.
char* FirstWord(char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    char* end = text;
    while (*end != 0 && *end != ' ' && *end != '\t')
        ++end;
    *end = 0;
    // The result points into the caller's buffer, which was cut in place: "  COM1 x" gives "COM1".
    return text;
}

// Keeps at most capacity - 1 characters and ends the text in every case, so capacity must be at
// least 1.
void CopyText(char* out, const char* text, size_t capacity) {
    size_t n = 0;
    for (; n + 1 < capacity && text[n] != 0; ++n)
        out[n] = text[n];
    out[n] = 0;
}

size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Appends ASCII text to a wide buffer; false when it does not fit.
bool AppendAscii(char16_t* out, size_t* length, size_t capacity, const char* text) {
    for (; *text != 0; ++text) {
        // One unit stays reserved for the terminator: at capacity 130 the length can reach 129.
        // The buffer's content counts only when the result is true.
        if (*length + 1 >= capacity) return false;
        out[(*length)++] = char16_t(static_cast<unsigned char>(*text));
    }
    out[*length] = 0;
    return true;
}

bool AppendWide(char16_t* out, size_t* length, size_t capacity, const char16_t* text,
                size_t count) {
    // All or nothing, unlike AppendAscii: if the whole piece and a terminator do not fit, the
    // buffer stays as it was.
    if (*length + count >= capacity) return false;
    std::memcpy(out + *length, text, count * sizeof(char16_t));
    *length += count;
    out[*length] = 0;
    return true;
}

win::FARPROC LookUpEntry(void* module, const char* name) {
    return win::GetProcAddress(static_cast<win::HMODULE>(module), name);
}

} // namespace

// Filled by position, so the order must follow the fields of CustomerLibraryLinks.
const CustomerLibraryLinks g_DefaultCustomerLibraryLinks = {
    ForwardNmeaData,        GetVolume,
    MakeGpsLogFileName,     GetTimeOfDay,
    CurrentScreenOfManager, DemoDriveNotPaused,
    MainWindowInFront,      HandleRouteSimulationCommand,
    HandleMainMapCommand,   HandleMapBrowseCommand,
};
// The links are called without a null test, so an owner must replace one with a real function and
// never with null.
CustomerLibraryLinks g_CustomerLibraryLinks = g_DefaultCustomerLibraryLinks;

int32_t ScreenSizeCodeOf(int32_t width, int32_t height) {
    // Sorting the sides makes both orientations match one row: 272 x 480 becomes 480 by 272 and
    // gives 6. Only exact sizes count, so 1024 x 600 gets 1, the same as 320 x 240.
    int32_t large = width > height ? width : height;
    int32_t small = width > height ? height : width;
    static const int32_t sizes[][3] = {{320, 240, 1}, {400, 234, 2}, {480, 234, 3},
                                       {640, 480, 4}, {800, 480, 5}, {480, 272, 6},
                                       {400, 240, 7}, {292, 240, 8}, {480, 240, 11}};
    for (const auto& s : sizes)
        if (large == s[0] && small == s[1]) return s[2];
    return 1;
}

int32_t GetScreenSizeCode() {
    return ScreenSizeCodeOf(win::GetSystemMetrics(win::SM_CXSCREEN),
                            win::GetSystemMetrics(win::SM_CYSCREEN));
}

int32_t QuerySchemeId(char16_t* scheme) {
    int found = 0;
    if (CallSchemeLibrary(scheme, 64, &found) == 0) return 0;
    // A text that could steer a path counts as no scheme.
    if (scheme[0] == 0 || !IsSchemeTextSafe(scheme)) {
        scheme[0] = 0;
        return 0;
    }
    return 1;
}

int32_t ReadKeyValueLine(FILE* file, char* key, char* value, int32_t n, int32_t maxChars) {
    char line[128];
    // n counts the terminator; a value above 128 would let the read outgrow the local line.
    if (file == nullptr || n < 2 || n > int32_t(sizeof line)) return 0;
    // With n = 50 and maxChars 64 or 80 the limit is 49, and fgets stores at most 49 characters
    // and a zero. The rest of a longer line is left for the next call.
    int32_t limit = n - 1 < maxChars ? n - 1 : maxChars;
    if (std::fgets(line, limit + 1, file) == nullptr) return 0;
    // Two passes remove a "\r\n" pair: first the line feed, then the carriage return.
    for (int i = 0; i < 2; ++i) {
        size_t length = std::strlen(line);
        if (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
            line[length - 1] = 0;
    }
    // Without '=' the whole line is the key and the value is empty. A blank line therefore returns
    // 1 with both empty.
    char* equals = std::strchr(line, '=');
    const char* valueText = "";
    if (equals != nullptr) {
        *equals = 0;
        // The '=' is already zeroed, so the key and value parts are separate texts: "SID = 12 x"
        // gives "SID" and "12".
        valueText = FirstWord(equals + 1);
    }
    CopyText(key, FirstWord(line), size_t(n));
    CopyText(value, valueText, size_t(n));
    return 1;
}

int32_t ReadSysInfoSchemeId(char16_t* scheme) {
    scheme[0] = 0;
    Stream* file = FileOpen("\\WINDOWS\\SYSINFO.TXT", "r");
    if (file == nullptr) return 0;
    char key[TEXT_LINE_BYTES];
    char value[TEXT_LINE_BYTES];
    int32_t got = ReadKeyValueLine(file, key, value, TEXT_LINE_BYTES, 64);
    FileClose(file);
    // An empty value counts as no scheme, which lets LoadCustomerLibrary go on to its next name.
    if (!got || std::strcmp(key, "SID") != 0 || value[0] == 0) return 0;
    // GBK text widens to no more units than it has bytes, so a value of up to 49 bytes fits here.
    char16_t wide[TEXT_LINE_BYTES];
    GbkToUnicode(value, wide);
    if (!IsSchemeTextSafe(wide)) return 0;
    // Written only after all checks, so scheme stays empty on each failure. The length includes
    // the terminator.
    std::memcpy(scheme, wide, (WideLength(wide) + 1) * sizeof(char16_t));
    return 1;
}

// Takes the first two lines in either order and returns 1 only when both carried a known key. port
// needs room for TEXT_LINE_BYTES bytes. On 0 the port or the rate may already have been
// overwritten, so neither should be used.
int32_t ReadGpsPortConfig(const char* path, char* port, int32_t* baud) {
    Stream* file = FileOpen(path, "r");
    if (file == nullptr) return 0;
    int32_t keyed = 0;
    for (int line = 0; line < 2; ++line) {
        char key[TEXT_LINE_BYTES];
        char value[TEXT_LINE_BYTES];
        if (!ReadKeyValueLine(file, key, value, TEXT_LINE_BYTES, 80)) break;
        if (std::strcmp(key, "COMMPORT") == 0) {
            std::strcpy(port, value);
            ++keyed;
        } else if (std::strcmp(key, "BAUDRATE") == 0) {
            *baud = int32_t(std::strtol(value, nullptr, 10));
            ++keyed;
        }
    }
    FileClose(file);
    return keyed == 2 ? 1 : 0;
}

int32_t ReadSupportConfig() {
    g_SupportConfig = SupportConfig{};
    NavContext* nav = GetNavContext();
    char path[260];
    // Without a navigation context the path becomes "\SUPCFG.TXT", in the root folder.
    std::snprintf(path, sizeof path, "%s\\SUPCFG.TXT", nav != nullptr ? nav->programFolder : "");
    Stream* file = FileOpen(path, "r");
    if (file == nullptr) return 0;
    static const char* const keys[] = {"SID", "COM", "BAU", "MOD"};
    for (int i = 0; i < 4; ++i) {
        char key[TEXT_LINE_BYTES];
        char value[TEXT_LINE_BYTES];
        // The four keys must stand on the first four lines in exactly this order; a missing or
        // different one ends the read.
        if (!ReadKeyValueLine(file, key, value, TEXT_LINE_BYTES, 80) ||
            std::strcmp(key, keys[i]) != 0) {
            FileClose(file);
            // Fields already read are dropped, so the record is either complete or all zero.
            g_SupportConfig = SupportConfig{};
            return 0;
        }
        // A value that does not start with a number gives 0 and is still accepted. For COM the
        // number goes unused.
        int32_t number = int32_t(std::strtol(value, nullptr, 10));
        if (i == 0) g_SupportConfig.SID = number;
        if (i == 1) CopyText(g_SupportConfig.COM, value, sizeof g_SupportConfig.COM);
        if (i == 2) g_SupportConfig.BAU = number;
        if (i == 3) g_SupportConfig.MOD = number;
    }
    FileClose(file);
    return 1;
}

// Program "\Navi\App.exe" with scheme "1111" and code 5 gives "\Navi\N51111SCH.DLL" and
// "\Navi\N51111NET.DLL". With a null scheme it gives "\Navi\AppSCH.DLL" and "\Navi\AppNET.DLL".
int32_t BuildCustomerLibraryNames(const char16_t* programPath, const char16_t* scheme, int32_t code,
                                  char16_t* customer, char16_t* network) {
    constexpr size_t capacity = 130;
    size_t length = WideLength(programPath);
    // The value length means "not found" for both positions; the loop keeps the last backslash and
    // the last dot.
    size_t slash = length;
    size_t dot = length;
    for (size_t i = 0; i < length; ++i) {
        if (programPath[i] == u'\\') slash = i;
        if (programPath[i] == u'.') dot = i;
    }
    size_t keep;
    char tail[32];
    if (scheme != nullptr) {
        // The backslash itself is kept. A path without a folder keeps nothing, and the library
        // name stands alone.
        keep = slash == length ? 0 : slash + 1;
        std::snprintf(tail, sizeof tail, "N%d", code);
    } else {
        // The extension is replaced; a dot inside a folder name gives no name.
        if (dot == length || (slash != length && dot < slash)) return 0;
        keep = dot;
        tail[0] = 0;
    }
    char16_t* outs[2] = {customer, network};
    const char* suffixes[2] = {"SCH.DLL", "NET.DLL"};
    for (int k = 0; k < 2; ++k) {
        size_t n = 0;
        outs[k][0] = 0;
        // A folder part of 120 units fails with scheme "1111" and code 5: 120 + 2 + 4 + 7 is 133,
        // above the 129 that fit.
        if (!AppendWide(outs[k], &n, capacity, programPath, keep) ||
            !AppendAscii(outs[k], &n, capacity, tail) ||
            (scheme != nullptr && !AppendWide(outs[k], &n, capacity, scheme, WideLength(scheme))) ||
            !AppendAscii(outs[k], &n, capacity, suffixes[k]))
            return 0;
    }
    return 1;
}

// Tries up to three names and stops at the first that loads: the scheme from QuerySchemeId, the
// SID of SYSINFO.TXT, then the program's own name. Each attempt rewrites g_NetLibraryPath together
// with the customer name, so after a success both belong to the same attempt.
win::HMODULE LoadCustomerLibrary() {
    int32_t code = GetScreenSizeCode();
    // Reported in g_SchemeTextNarrow when neither source names a scheme; no file name is built
    // from it.
    char16_t scheme[64] = u"1111";
    char16_t program[260];
    char16_t customer[130];
    win::GetModuleFileNameW(nullptr, program, 260);
    win::HMODULE module = nullptr;
    // Kept apart from scheme because a failed lookup empties its output and would wipe the text
    // found before.
    char16_t asked[64];
    if (QuerySchemeId(asked)) {
        std::memcpy(scheme, asked, sizeof scheme);
        if (BuildCustomerLibraryNames(program, scheme, code, customer, g_NetLibraryPath))
            module = win::LoadLibraryW(customer);
    }
    if (module == nullptr && ReadSysInfoSchemeId(asked)) {
        std::memcpy(scheme, asked, sizeof scheme);
        if (BuildCustomerLibraryNames(program, scheme, code, customer, g_NetLibraryPath))
            module = win::LoadLibraryW(customer);
    }
    if (module == nullptr &&
        BuildCustomerLibraryNames(program, nullptr, code, customer, g_NetLibraryPath))
        module = win::LoadLibraryW(customer);
    // Set even when nothing was loaded. When a scheme was found but its library was not, the text
    // still names that scheme.
    UnicodeToGbk(scheme, g_SchemeTextNarrow);
    g_CusDllModule = module;
    return module;
}

int32_t BindCustomerEntries() {
    // Cleared first, so that after a failed load no entry of an earlier library remains in the
    // table.
    ClearCusDllEntries(&g_CusDll);
    // A module that is already loaded is bound again without another search.
    if (g_CusDllModule == nullptr && LoadCustomerLibrary() == nullptr) return 0;
    BindCusDllEntries(&g_CusDll, LookUpEntry, g_CusDllModule);
    return 1;
}

// The entries point into the library's code, so they go with it. The null handle makes the next
// BindCustomerEntries search again.
int32_t ReleaseCustomerLibrary() {
    if (g_CusDllModule != nullptr) win::FreeLibrary(g_CusDllModule);
    g_CusDllModule = nullptr;
    ClearCusDllEntries(&g_CusDll);
    return 1;
}

void BuildCustomerParamBlock(CustomerParamBlock* block) {
    // Fields not set below stay zero, among them the program folder when there is no navigation
    // context.
    std::memset(block, 0, sizeof *block);
    block->mainWindow = g_MainWindow;
    block->hostWindow = g_HostWindow;
    block->customerParamA = g_CustomerParamA;
    block->customerParamB = g_CustomerParamB;
    block->customerParamC = g_CustomerParamC;
    block->customerParamE = g_NaviConfig.CustomerParamE;
    block->customerParamD = g_NaviConfig.CustomerParamD;
    block->voiceTailPadding = g_NaviConfig.VoiceTailPadding;
    block->deferSaveToHost = g_NaviConfig.DeferSaveToHost;
    block->gpsPortOption = g_NaviConfig.GpsPortOption;
    block->volumeMode = g_NaviConfig.VolumeMode;
    block->gpsReceptionMode = g_NaviConfig.GpsReceptionMode;
    block->customerParamF = g_NaviConfig.CustomerParamF;
    block->gpsBaudRate = g_NaviConfig.GpsBaudRate;
    block->gpsLogMode = g_NaviConfig.GpsLogMode;
    // The address is passed, not the value, so library and program work on the same flag.
    block->immediatePromptFlag = &g_ImmediatePromptFlag;
    CopyText(block->gpsPortName, g_NaviConfig.GpsPortName, sizeof g_NaviConfig.GpsPortName);
    std::memcpy(block->customerText, g_CustomerText, sizeof block->customerText);
    // The units above are copied as they stand, so the last one is forced to zero and at most 63
    // remain as text.
    block->customerText[63] = 0;
    NavContext* nav = GetNavContext();
    if (nav != nullptr) CopyText(block->programFolder, nav->programFolder, 128);
    CopyText(block->schemeText, g_SchemeTextNarrow, sizeof block->schemeText);
    block->feedGps = FeedCustomerGpsBytes;
    block->tickCount = TickCount;
    block->currentVolume = CurrentVolume;
    block->widenNarrow = WidenNarrow;
    block->truncateWideToNarrow = TruncateWideToNarrow;
    block->makeGpsLogFileName = GpsLogFileName;
    block->getTimeOfDay = TimeOfDay;
    block->onEvent = OnCustomerLibraryEvent;
    // Must come after the configuration values, which it replaces. SID is read too but does not
    // enter the block.
    if (ReadSupportConfig()) {
        block->gpsReceptionMode = g_SupportConfig.MOD;
        block->gpsBaudRate = g_SupportConfig.BAU;
        // CopyText writes a single zero after the text; without the clearing, "COM1" over "COM10:"
        // would leave the ':' behind it.
        std::memset(block->gpsPortName, 0, sizeof block->gpsPortName);
        CopyText(block->gpsPortName, g_SupportConfig.COM, 16); // at most 15 characters
    }
}

void InitCustomerLibrary() {
    BindCustomerEntries();
    // A missing library or entry is no error: the program goes on without it.
    if (g_CusDll.CusDLL_BeforSysInit == nullptr) return;
    BuildCustomerParamBlock(&s_Block);
    g_CusDll.CusDLL_BeforSysInit(&s_Block);
}

// Needs InitCustomerLibrary to have run, since that binds the entry.
void NotifyAfterSysInit() {
    if (g_CusDll.CusDLL_AfterSysInit != nullptr) g_CusDll.CusDLL_AfterSysInit(0);
}

// Events outside 1 to 4, or arriving before the main window exists, are dropped. Posting does not
// wait for the command to run, and the result is 0 in every case.
int32_t OnCustomerLibraryEvent(int32_t event) {
    // The library's thread never runs screen code: the main thread takes it from here.
    if (event >= 1 && event <= 4 && g_MainWindow != nullptr)
        win::PostMessageW(g_MainWindow, g_AppMessageId != 0 ? g_AppMessageId : APP_MESSAGE_ID,
                          APP_CODE_CUSTOMER_EVENT, event);
    return 0;
}

void RunCustomerLibraryEvent(int32_t event) {
    const CustomerLibraryLinks& links = g_CustomerLibraryLinks;
    int32_t screen = links.CurrentScreen();
    bool simulation = screen == SCREEN_ROUTE_SIMULATION;
    // The pause state is asked for only on the simulation screen, so paused implies simulation.
    bool paused = simulation && links.IsDemoDrivePaused() != 0;
    // Events 1 to 3 all send command 3 and differ in their guards: 1 needs a paused drive and the
    // main window in front, 2 a drive that is not paused, 3 just a paused one.
    switch (event) {
    case 1:
        if (paused && links.IsMainWindowInFront()) links.HandleRouteSimulationCommand(3);
        break;
    case 2:
        if (simulation && !paused) links.HandleRouteSimulationCommand(3);
        break;
    case 3:
        if (paused) links.HandleRouteSimulationCommand(3);
        break;
    // Each screen has its own command number for this event; on other screens it is ignored.
    case 4:
        if (simulation)
            links.HandleRouteSimulationCommand(5);
        else if (screen == SCREEN_MAIN_MAP)
            links.HandleMainMapCommand(3);
        else if (screen == SCREEN_MAP_BROWSE)
            links.HandleMapBrowseCommand(13);
        break;
    default:
        break;
    }
}

int32_t FeedCustomerGpsBytes(const uint8_t* bytes, int32_t count) {
    if (bytes == nullptr || count <= 0) return 0;
    // The excess is not kept, so the library must call again from the returned count on: 600 bytes
    // take calls of 255, 255 and 90.
    int32_t taken = count > MAX_GPS_CHUNK ? MAX_GPS_CHUNK : count;
    g_CustomerLibraryLinks.FeedNmeaData(bytes, taken);
    return taken;
}
