/*
 * Checks at start-up that the program's files are present and that its folder can be written, and
 * keeps a small debug trace. Both checks tell the user themselves when they fail, so the caller
 * only has to act on the result. Their results run opposite ways: CheckRequiredFiles gives 1 when
 * all is well, CheckStorageWritable gives 0. The trace keeps its state between calls in two
 * file-level variables.
 */
#include "app/startup_checks.h"

#include "core/messages.h"
#include "core/navcontext.h"
#include "platform/card_notice.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/textenc.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char16_t kFileMissing[] = u"文件不存在，系统不能正常运行。";
constexpr char16_t kFolderMissing[] = u"文件夹不存在，系统不能正常运行。";

struct RequiredItem {
    int32_t inResourceFolder;
    const char16_t* name;
    // 1 words the message for a file, other values for a folder. It isn't compared with what is
    // found on the card.
    int32_t kind;
};

const RequiredItem kRequired[] = {
    {1, u"PeltrinoNaviMain.dll", 1}, {0, u"NAVIMAP.PXD", 1},   {0, u"POI_DATA", 0},
    {0, u"NAVIBG.PXD", 1},           {0, u"NAVICODE.PXD", 1},  {0, u"NAVIDIST.PXD", 1},
    {0, u"NAVIPOI.PXD", 1},          {0, u"NAVIROAD.PXD", 1},  {0, u"ZEBFNT24.PCH", 1},
    {0, u"ZEBFNT28.PCH", 1},         {0, u"ZEBFNT24.PRF", 1},  {0, u"ZEBFNT28.PRF", 1},
    {0, u"Phrase2.dll", 1},          {0, u"VOICEWAVE.VPK", 1}, {0, u"Resource4_8.irf", 1},
};

size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool IsPathSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

uint32_t s_LastTraceTick = 0;
bool s_TraceStarted = false;

} // namespace

// Cuts the module path just after its last separator, which therefore stays: "\Card\Navi\app.exe"
// gives "\Card\Navi\". A path without a separator gives an empty text. The array has one unit more
// than the call may fill, so the text is always terminated.
char* GetProgramFolderNarrow(char* out) {
    char16_t path[129] = {};
    win::GetModuleFileNameW(nullptr, path, 128);
    size_t cut = 0;
    for (size_t i = 0; path[i] != 0; ++i)
        if (IsPathSeparator(path[i])) cut = i + 1;
    path[cut] = 0;
    return UnicodeToGbk(path, out);
}

// Looks for the name with a find call, which accepts a file or a folder alike. A null folder, or
// one of 260 bytes or more, counts as empty, so the search starts at "\". A joined path that would
// not fit with its terminator is reported as missing.
int32_t CheckPathExists(const char* folder, const char16_t* name, int32_t kind) {
    char16_t wideFolder[260];
    char16_t path[400];
    if (folder == nullptr || std::strlen(folder) >= 260) folder = "";
    GbkToUnicode(folder, wideFolder);
    size_t folderLength = WideLength(wideFolder);
    size_t nameLength = WideLength(name);
    if (folderLength + 1 + nameLength < sizeof path / sizeof path[0]) {
        std::memcpy(path, wideFolder, folderLength * sizeof(char16_t));
        path[folderLength] = u'\\';
        std::memcpy(path + folderLength + 1, name, (nameLength + 1) * sizeof(char16_t));
        win::WIN32_FIND_DATAW found;
        win::HANDLE find = win::FindFirstFileW(path, &found);
        if (find != win::INVALID_HANDLE_VALUE && find != nullptr) {
            win::FindClose(find);
            return 1;
        }
    }
    char16_t text[160];
    const char16_t* tail = kind == 1 ? kFileMissing : kFolderMissing;
    size_t tailLength = WideLength(tail);
    // The name is shortened, never the explanation: with the 15 units of the file text, at most
    // 144 units of name remain, and 144 + 15 + 1 fills the 160 exactly.
    if (nameLength + tailLength >= sizeof text / sizeof text[0])
        nameLength = sizeof text / sizeof text[0] - tailLength - 1;
    std::memcpy(text, name, nameLength * sizeof(char16_t));
    std::memcpy(text + nameLength, tail, (tailLength + 1) * sizeof(char16_t));
    win::MessageBoxW(win::GetForegroundWindow(), text, nullptr, win::MB_OK);
    return 0;
}

// Stops at the first missing item, so the user sees one message box and not one for each file.
int32_t CheckRequiredFiles() {
    NavContext* nav = GetNavContext();
    const char* folder = nav != nullptr ? nav->programFolder : "";
    char resourceFolder[260];
    std::snprintf(resourceFolder, sizeof resourceFolder, "%s\\NaviResFile", folder);
    for (const RequiredItem& item : kRequired)
        if (!CheckPathExists(item.inResourceFolder ? resourceFolder : folder, item.name, item.kind))
            return 0;
    return 1;
}

int32_t CheckStorageWritable() {
    char folder[260];
    char path[300];
    GetProgramFolderNarrow(folder);
    // The folder keeps its trailing separator; the separator text follows as the Part joins.
    size_t length = std::strlen(folder);
    // Without this the joined path would have two separators. For a root folder "\" it leaves an
    // empty text, and the path becomes "\Temp.pxd".
    if (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
        folder[length - 1] = 0;
    std::snprintf(path, sizeof path, "%s%s%s", folder, g_PathSep[0] ? g_PathSep : "\\", "Temp.pxd");
    Stream* file = FileOpen(path, "w+bc");
    int32_t written = 0;
    if (file != nullptr) {
        const uint8_t byte = 0x5A;
        written = ChunkedWrite(&byte, 1, 1, file) == 1;
        // A full card takes the byte into the stream's buffer: the failure shows at the commit
        // or the close, never at the write.
        written = FileCommit(file) == 0 && written;
        // FileClose stands left of the && so that it runs even after a failed write or commit; the
        // other way round the stream would stay open.
        written = FileClose(file) == 0 && written;
    }
    if (written) return 0;
    RunLog("start-up: the card cannot be written (%s)",
           file == nullptr ? "not created" : "write refused");
    ShowCardNotWritableNotice();
    return 1;
}

// Makes the next trace line a "First:" line again, with no time difference.
void ResetDebugTrace() {
    s_TraceStarted = false;
    s_LastTraceTick = 0;
}

// Opens and closes the file for each line, so no stream stays open between calls. No line break is
// added, and a line is cut at 128 bytes. If the file can't be opened the stored tick stays, and
// the next difference counts from the last line written.
void AppendDebugTrace(const char* text) {
    Stream* file = FileOpen("\\windows\\debug.txt", "a+b");
    if (file == nullptr) file = FileOpen("\\windows\\debug.txt", "a+bc");
    if (file == nullptr) return;
    FileSeek(file, 0, SEEK_END);
    uint32_t now = win::GetTickCount();
    char line[129];
    // The subtraction is unsigned, so it survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10
    // gives 32.
    if (!s_TraceStarted)
        std::snprintf(line, sizeof line, "First:%s", text ? text : "");
    else
        std::snprintf(line, sizeof line, "clock=%d,%s", int32_t(now - s_LastTraceTick),
                      text ? text : "");
    s_TraceStarted = true;
    s_LastTraceTick = now;
    ChunkedWrite(line, 1, uint32_t(std::strlen(line)), file);
    std::fflush(file);
    FileClose(file);
}
