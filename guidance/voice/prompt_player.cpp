/*
 * Turns lists of clips, wave files and texts into WAV images and hands them to the customer
 * library. A prompt is normally built by clearing the buffer chosen by the index, filling it,
 * sending it if its length is positive, and flipping the index. Clips and wave files grow the
 * image by appending samples, while texts are first gathered as UTF-16 at the buffer's start and
 * then synthesised there. The static player state holds the buffers, the index and the open clip
 * package, so SetPromptBuffers and OpenVoicePackage must run before clips can play.
 */
#include "guidance/voice/prompt_player.h"
#include "core/config.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/speech_text.h"
#include "guidance/voice/tts_driver.h"
#include "platform/cusdll.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "port/win_debug.h"

#include <cstdio>
#include <cstring>
#include <string>

uint32_t g_ImmediatePromptFlag;

namespace {

struct PromptPlayer {
    // Supplied through SetPromptBuffers and never freed here; closing the package only forgets the
    // pointers.
    uint8_t* buffers[2];
    uint16_t index;
    // Still points at the last filled buffer after the index flips, until the next prompt begins.
    uint8_t* current;
    Stream* package;
    // Kept apart from the two prompt buffers, so sending a wave file does not overwrite a prompt
    // image.
    uint8_t waveBuffer[WAVE_FILE_BUFFER_BYTES];
};
PromptPlayer s_Player;
int32_t s_LogSlot = -1, s_LogDistance = -1;
uint32_t s_Sent = 0;

void AppendAscii(std::u16string* line, const char* text) {
    // The cast through uint8_t prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; *text != 0; ++text)
        line->push_back(char16_t(uint8_t(*text)));
}

// The lower bound covers the 16 format bytes copied into the header; the upper one sizes the local
// array that receives the chunk.
constexpr uint32_t kFmtMin = 16, kFmtMax = 40;

bool Muted() {
    // Missing settings count as not muted.
    return g_MainSettings != nullptr && g_MainSettings->VoiceMuted == 1;
}

uint8_t* BeginBuffer() {
    s_Player.current = s_Player.buffers[s_Player.index];
    // The whole buffer is cleared, so nothing of the earlier prompt remains behind a shorter one.
    if (s_Player.current != nullptr) std::memset(s_Player.current, 0, PROMPT_BUFFER_BYTES);
    return s_Player.current;
}

void AdvanceBuffer() {
    s_Player.index ^= 1;
}

bool IsClipValue(uint32_t kind, intptr_t value) {
    // Ids and text addresses share one field. A text item below the limit is therefore played as a
    // clip.
    return kind == PROMPT_ITEM_CLIP ||
           (kind == PROMPT_ITEM_TEXT && value >= 0 && value < PROMPT_ID_LIMIT);
}

bool IsTextValue(uint32_t kind, intptr_t value) {
    // Negative values count as texts because a high address turns negative as a signed integer.
    // The end marker is excluded first, since it is no address.
    return kind == PROMPT_ITEM_TEXT && value != PROMPT_ITEM_END &&
           (value < 0 || value >= PROMPT_ID_LIMIT);
}

// Appends a text to the UTF-16 string at the buffer's start; the units now held.
int32_t AppendText(uint8_t* buffer, int32_t held, const char16_t* text) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    // Stops one unit short of the room to leave space for the terminator: at most 1023 units are
    // held and the rest is cut.
    for (; text != nullptr && *text != 0 && held < PROMPT_TEXT_ROOM - 1; ++text)
        out[held++] = *text;
    out[held] = 0;
    return held;
}

bool SameFormat(const uint8_t* a, const uint8_t* b) {
    // channels, sample rate, byte rate, block align, bits (header bytes 22..35)
    return std::memcmp(a + 22, b + 22, 14) == 0;
}

void GrowImage(uint8_t* image, uint32_t by) {
    // The RIFF size and the data size must grow together. Adding 500 bytes to an image with data
    // 1000 and RIFF size 1036 gives 1500 and 1536.
    PutLe32(image + 4, GetLe32(image + 4) + by);
    PutLe32(image + 40, GetLe32(image + 40) + by);
}

bool Contains(const char* text, const char* word) {
    return text != nullptr && std::strstr(text, word) != nullptr;
}

void SendWithFlag(const void* data, uint32_t length, uint32_t kind, uint32_t flag) {
    if (g_CusDll.CusDLL_PlaySound == nullptr) return;
    PromptAudioRequest request{data, length, kind, flag};
    // Counted only when the library has the entry, so callers can tell from PromptsSent whether an
    // image really went out.
    ++s_Sent;
    g_CusDll.CusDLL_PlaySound(&request);
}

// Speaks a text from a cleared current buffer: the image length (0 nothing).
int32_t SpeakIntoCurrent(const char16_t* text) {
    uint8_t* buffer = BeginBuffer();
    if (buffer == nullptr) return 0;
    // A null or empty text ends here with length 0, so callers send nothing.
    if (AppendText(buffer, 0, text) == 0) return 0;
    return PreparePromptText();
}

} // namespace

// Both buffers must hold PROMPT_BUFFER_BYTES, because the clearing code writes that whole size.
// They must also outlive their use here.
void SetPromptBuffers(void* a, void* b) {
    s_Player.buffers[0] = static_cast<uint8_t*>(a);
    s_Player.buffers[1] = static_cast<uint8_t*>(b);
    s_Player.index = 0;
    s_Player.current = s_Player.buffers[0];
}

void* CurrentPromptBuffer() {
    return s_Player.current;
}

int32_t PromptBufferIndex() {
    return s_Player.index;
}

void OpenVoicePackage() {
    // A second call keeps the open package instead of leaking its stream.
    if (s_Player.package != nullptr) return;
    char path[300];
    std::snprintf(path, sizeof path, "%s%s", GetProgramDir(), VOICE_PACKAGE_NAME);
    s_Player.package = FileOpen(path, "rb");
}

void CloseVoicePackage() {
    if (s_Player.package != nullptr) FileClose(s_Player.package);
    s_Player.package = nullptr;
    s_Player.index = 0;
    s_Player.buffers[0] = s_Player.buffers[1] = nullptr;
    s_Player.current = nullptr;
}

int32_t IsVoicePackageOpen() {
    return s_Player.package != nullptr ? 1 : 0;
}

void SendPromptAudio(const void* data, uint32_t length, uint32_t kind) {
    SendWithFlag(data, length, kind, 0);
}

int32_t IsPromptAudioPlaying() {
    if (g_CusDll.CusDLL_GetPlayingStatus == nullptr) return 0;
    // Only the status value 1 counts as playing; any other answer lets prompts through.
    return g_CusDll.CusDLL_GetPlayingStatus(0) == 1 ? 1 : 0;
}

uint32_t PromptsSent() {
    return s_Sent;
}

// Reads the clip, header included, straight to the append position and then fixes it up in place.
// A bad id, size, header or format leaves the image length unchanged.
int32_t AppendPromptClip(int32_t id, int32_t offset) {
    if (s_Player.package == nullptr || s_Player.current == nullptr) return 0;
    if (id < 0 || id >= PROMPT_COUNT || offset < 0) return offset;
    const PromptTableEntry& e = g_PromptTable[id];
    // Summed in 64 bits so that a large clip size cannot wrap round and pass the buffer check.
    uint64_t end = uint64_t(offset) + e.clipSize;
    if (e.clipSize <= WAV_HEADER_BYTES || end >= PROMPT_BUFFER_BYTES) return offset;
    uint8_t* at = s_Player.current + offset;
    if (ReadBytesAt(s_Player.package, e.clipOffset, at, e.clipSize) != e.clipSize ||
        std::memcmp(at, "RIFF", 4) != 0 || std::memcmp(at + 36, "data", 4) != 0) {
        // Whatever was partly read is wiped, so the bytes after the image stay zero.
        std::memset(at, 0, e.clipSize);
        return offset;
    }
    // Samples beyond the clip's own size are not the clip's.
    uint32_t data = GetLe32(at + 40);
    // A clip of 5044 bytes that claims 6000 bytes of data is cut to 5000, the size less its
    // 44-byte header.
    if (data > e.clipSize - WAV_HEADER_BYTES) data = e.clipSize - WAV_HEADER_BYTES;
    // The first clip keeps its header and supplies the format for the rest. With 5000 data bytes
    // the RIFF size becomes 5036 and the result 5044.
    if (offset == 0) {
        PutLe32(at + 40, data);
        PutLe32(at + 4, data + WAV_HEADER_BYTES - 8);
        return int32_t(data + WAV_HEADER_BYTES);
    }
    if (!SameFormat(s_Player.current, at)) { // another sample format would play as noise
        std::memset(at, 0, e.clipSize);
        return offset;
    }
    // Later clips lose their header: the samples slide down over it and the freed tail is zeroed.
    // Appending 3000 data bytes at offset 5044 returns 8044.
    std::memmove(at, at + WAV_HEADER_BYTES, data);
    std::memset(at + data, 0, e.clipSize - data);
    GrowImage(s_Player.current, data);
    return offset + int32_t(data);
}

// Walks the file's chunks and rebuilds a plain 44-byte header from the format chunk, so extra
// chunks never reach the image. Failures after opening leave the loop and still close the file,
// returning the old offset.
int32_t AppendWaveFile(const char* path, int32_t offset) {
    if (s_Player.current == nullptr || offset < 0) return offset;
    Stream* file = FileOpen(path, "rb");
    if (file == nullptr) return offset; // a missing piece leaves the image as it is
    FileSeek(file, 0, SEEK_END);
    int32_t sizeTold = FileTell(file);
    // A failed or zero size gives 0, so the chunk loop does not run.
    uint64_t fileSize = sizeTold > 0 ? uint64_t(sizeTold) : 0;
    uint8_t head[12];
    int32_t result = offset;
    uint8_t fmt[kFmtMax] = {};
    bool haveFmt = false;
    if (ReadBytesAt(file, 0, head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        // The position is 64-bit, so a huge chunk length moves it past the file's end instead of
        // wrapping back.
        uint64_t pos = 12;
        while (pos + 8 <= fileSize) {
            uint8_t chunk[8];
            if (ReadBytesAt(file, uint32_t(pos), chunk, 8) != 8) break;
            uint64_t length = GetLe32(chunk + 4);
            uint64_t body = pos + 8;
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                if (length < kFmtMin || length > kFmtMax || body + length > fileSize ||
                    ReadBytesAt(file, uint32_t(body), fmt, uint32_t(length)) != length)
                    break;
                haveFmt = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // The format must come before the data; without it the samples cannot be checked
                // or described.
                if (!haveFmt) break;
                uint16_t tag = GetLe16(fmt), channels = GetLe16(fmt + 2), align = GetLe16(fmt + 12),
                         bits = GetLe16(fmt + 14);
                uint32_t rate = GetLe32(fmt + 4);
                // Accepts only PCM with one or two channels of 8 or 16 bits. The align check then
                // leaves 1, 2 or 4, so the remainder below never divides by zero.
                if (tag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) ||
                    align != channels * bits / 8 || rate < 1000 || rate > 192000)
                    break;
                uint64_t data = length < fileSize - body ? length : fileSize - body; // short data
                // Drops an incomplete last frame: 1003 bytes at align 4 become 1000, so appended
                // samples stay in step.
                data -= data % align;
                uint8_t header[WAV_HEADER_BYTES];
                std::memcpy(header, "RIFF", 4);
                std::memcpy(header + 8, "WAVEfmt ", 8);
                PutLe32(header + 16, 16);
                std::memcpy(header + 20, fmt, 16);
                // The byte rate is computed rather than taken from the file, so a wrong value
                // there cannot spoil the comparison in SameFormat.
                PutLe32(header + 28, rate * align);
                std::memcpy(header + 36, "data", 4);
                // The first file leaves 44 bytes free for its header; later ones start right at
                // the image's end.
                uint64_t start = offset == 0 ? WAV_HEADER_BYTES : uint64_t(offset);
                if (start + data >= PROMPT_BUFFER_BYTES) break;
                if (offset > 0 && !SameFormat(s_Player.current, header)) break;
                uint8_t* to = s_Player.current + start;
                if (ReadBytesAt(file, uint32_t(body), to, uint32_t(data)) != data) {
                    // The header is not yet written or grown at this point, so wiping the samples
                    // is enough to undo the failed append.
                    std::memset(to, 0, size_t(data));
                    break;
                }
                if (offset == 0) {
                    PutLe32(header + 40, uint32_t(data));
                    PutLe32(header + 4, uint32_t(data) + WAV_HEADER_BYTES - 8);
                    std::memcpy(s_Player.current, header, WAV_HEADER_BYTES);
                } else {
                    GrowImage(s_Player.current, uint32_t(data));
                }
                result = int32_t(start + data);
                break;
            }
            // With a chunk at 36 and length 5, the body starts at 44 and the next chunk at 50.
            pos = body + length + (length & 1); // chunks are padded to even sizes
        }
    }
    FileClose(file);
    return result;
}

void CameraTonePath(char* out, uint32_t size) {
    // The program folder's own separator throughout (\Storage Card\Navi\voice\FEDOG.wav), not
    // a "/" after it.
    const char* sep = g_PathSep[0] != 0 ? g_PathSep : "\\";
    std::snprintf(out, size, "%s%svoice%s%s", GetProgramDir(), sep, sep, CAMERA_TONE_FILE);
}

void PlayWaveFile(const char* path) {
    Stream* file = FileOpen(path, "rb");
    if (file == nullptr) return;
    std::memset(s_Player.waveBuffer, 0, sizeof s_Player.waveBuffer);
    // The file's bytes go out as they are, without parsing or joining. An empty read sends
    // nothing.
    uint32_t n = ThrottledRead(s_Player.waveBuffer, 1, WAVE_FILE_BUFFER_BYTES, file);
    FileClose(file);
    if (n > 0) SendPromptAudio(s_Player.waveBuffer, n, 1);
}

// Leaves the playing class and the buffer index alone, so a tone sounded during a guidance
// sentence does not change how later prompts are admitted.
void PlayCameraTone() {
    char path[300];
    CameraTonePath(path, sizeof path);
    const PromptItem item{PROMPT_ITEM_WAVE, reinterpret_cast<intptr_t>(path)};
    LogPrompt(1, &item);
    PlayWaveFile(path);
}

void SetPromptLogContext(int32_t slot, int32_t distance) {
    s_LogSlot = slot;
    s_LogDistance = distance;
}

void LogPrompt(int32_t count, const PromptItem* items) {
    char head[128];
    std::snprintf(head, sizeof head,
                  "prompt tick=%u class=%d slot=%d distance=%d items=", unsigned(OsGetTickCount()),
                  int(GetPromptPriority()), int(s_LogSlot), int(s_LogDistance));
    std::u16string line;
    AppendAscii(&line, head);
    for (int32_t i = 0; i < count && items != nullptr; ++i) {
        const PromptItem& item = items[i];
        if (i > 0) line.push_back(u' ');
        // The end marker and ids must be ruled out before the text branch, which reads the value
        // as an address. A null text has value 0 and is logged as an id.
        if (item.kind == PROMPT_ITEM_TEXT && item.value == PROMPT_ITEM_END) {
            line.push_back(u'E');
        } else if (IsClipValue(item.kind, item.value)) {
            AppendAscii(&line, ("#" + std::to_string(item.value)).c_str());
        } else if (item.kind == PROMPT_ITEM_TEXT) {
            line.push_back(u'[');
            for (const auto* t = reinterpret_cast<const char16_t*>(item.value); *t != 0; ++t)
                line.push_back(*t);
            line.push_back(u']');
        } else if (item.kind == PROMPT_ITEM_WAVE && item.value != 0) {
            AppendAscii(&line, "wave:");
            AppendAscii(&line, reinterpret_cast<const char*>(item.value));
        }
    }
    // Slot and distance serve one log line only; clearing them keeps the next prompt from
    // inheriting them.
    s_LogSlot = s_LogDistance = -1;
    win::OutputDebugStringW(line.c_str());
}

void PlayPrompt(int32_t count, const PromptItem* items) {
    // Checked before the log and the buffer, so a muted prompt leaves no trace and does not flip
    // the index.
    if (Muted()) return;
    LogPrompt(count, items);
    uint8_t* buffer = BeginBuffer();
    if (buffer == nullptr) return;
    int32_t length = 0, held = 0;
    for (int32_t i = 0; i < count && items != nullptr; ++i) {
        const PromptItem& item = items[i];
        if (IsClipValue(item.kind, item.value)) {
            length = AppendPromptClip(int32_t(item.value), length);
        } else if (IsTextValue(item.kind, item.value)) {
            // Texts gather at the buffer's start, the same bytes clips are joined in, so a list
            // works as all clips or all texts.
            held = AppendText(buffer, held, reinterpret_cast<const char16_t*>(item.value));
        } else if (item.kind == PROMPT_ITEM_WAVE && item.value != 0) {
            const char* path = reinterpret_cast<const char*>(item.value);
            // The camera tone is sent at once as its own sound, ahead of the joined image, and
            // adds nothing to its length.
            if (Contains(path, CAMERA_TONE_FILE))
                PlayWaveFile(path);
            else
                length = AppendWaveFile(path, length);
        }
    }
    // Synthesis waits until the loop has collected the texts, so they are spoken as one utterance.
    if (held > 0) length = PreparePromptText();
    if (length > 0) SendPromptAudio(buffer, uint32_t(length), 0);
    AdvanceBuffer();
}

// Collects texts and synthesises them together, falls back to joining clips when no text was
// found, and finally may put the tone in front. Here a text is recognised by its value alone,
// whatever its kind.
void PlayTextPromptList(int32_t count, const PromptItem* items) {
    uint8_t* buffer = BeginBuffer();
    if (buffer == nullptr) return;
    LogPrompt(count, items);
    int32_t held = 0;
    for (int32_t i = 0; i < count && items != nullptr; ++i)
        if (items[i].value != PROMPT_ITEM_END && items[i].value >= PROMPT_ID_LIMIT)
            held = AppendText(buffer, held, reinterpret_cast<const char16_t*>(items[i].value));
    int32_t length = held > 0 ? PreparePromptText() : 0;
    // A list of clips alone (a warning built for the clip voice) would say nothing: its clips
    // are joined as PlayPrompt joins them.
    if (held == 0)
        for (int32_t i = 0; i < count && items != nullptr; ++i)
            if (items[i].kind == PROMPT_ITEM_CLIP && items[i].value >= 0 &&
                items[i].value < PROMPT_ID_LIMIT)
                length = AppendPromptClip(int32_t(items[i].value), length);
    // The tone in front of the speech, skipping its head; only when it has more than its head
    // and tone and speech fit in one buffer, else the speech goes alone.
    const PromptTableEntry& tone = g_PromptTable[prompt_id::kTone];
    // Rounding down to a multiple of 4 keeps the speech on a frame boundary. A clip of 5046 bytes
    // gives 5044, then 4020; one under 1024 bytes gives a negative number.
    int32_t t = int32_t(tone.clipSize & ~3u) - 1024;
    // The lower bound on t is tested before the cast to unsigned, so a negative t never reaches
    // the sum.
    if (count == 2 && items[0].kind == PROMPT_ITEM_CLIP && items[0].value == prompt_id::kTone &&
        length > int32_t(WAV_HEADER_BYTES) && t >= int32_t(TONE_JOIN_SKIP) &&
        uint64_t(length) + uint64_t(t) < PROMPT_BUFFER_BYTES) {
        uint8_t head[WAV_HEADER_BYTES];
        // The tone's header is compared first, since joined samples share one header and must have
        // the same format.
        bool ok = s_Player.package != nullptr &&
                  ReadBytesAt(s_Player.package, tone.clipOffset, head, WAV_HEADER_BYTES) ==
                      WAV_HEADER_BYTES &&
                  SameFormat(head, buffer);
        if (ok) {
            // The speech must move up before the tone is read into its place; the ranges can
            // overlap, hence memmove.
            std::memmove(buffer + WAV_HEADER_BYTES + t, buffer + WAV_HEADER_BYTES,
                         size_t(length) - WAV_HEADER_BYTES);
            std::memset(buffer + WAV_HEADER_BYTES, 0, size_t(t));
            // With t 4020, 3508 tone bytes are read from offset 512 and the last 512 bytes stay
            // zero as a gap before the speech.
            uint32_t lead = uint32_t(t) - TONE_JOIN_SKIP;
            if (ReadBytesAt(s_Player.package, tone.clipOffset + TONE_JOIN_SKIP,
                            buffer + WAV_HEADER_BYTES, lead) != lead)
                std::memset(buffer + WAV_HEADER_BYTES, 0, lead);
            GrowImage(buffer, uint32_t(t));
            length += t;
        }
    }
    if (length > 0) SendPromptAudio(buffer, uint32_t(length), 0);
    AdvanceBuffer();
}

void SpeakPromptText(const char16_t* text) {
    const PromptItem item{PROMPT_ITEM_TEXT, reinterpret_cast<intptr_t>(text)};
    LogPrompt(1, &item);
    int32_t length = SpeakIntoCurrent(text);
    if (length > 0) SendPromptAudio(s_Player.current, uint32_t(length), 0);
    // The index flips even if nothing was sent, so the next prompt uses the other buffer in either
    // case.
    AdvanceBuffer();
}

void SpeakTextWithHostFlag(const char16_t* text) {
    // A null buffer or an empty text gives length 0, and the request is skipped.
    int32_t length = SpeakIntoCurrent(text);
    if (length > 0) SendWithFlag(s_Player.current, uint32_t(length), 0, 1);
}

int32_t AddTailSilence(uint8_t* image) {
    if (image == nullptr) return 0;
    uint32_t riff = GetLe32(image + 4);
    uint32_t data = GetLe32(image + 40);
    // Integer division counts whole tens: a setting of 25 adds 2 * 10240 = 20480 bytes, and one
    // below 10 adds none.
    int64_t pad = int64_t(g_NaviConfig.VoiceTailPadding / 10) * 10240;
    if (pad > 0 && uint64_t(data) + uint64_t(pad) < PROMPT_BUFFER_BYTES - WAV_HEADER_BYTES) {
        std::memset(image + WAV_HEADER_BYTES + data, 0, size_t(pad));
        GrowImage(image, uint32_t(pad));
    }
    // This is the RIFF size read before the padding was added, not the new one.
    return int32_t(riff);
}

int32_t AppendPromptItem(uint32_t kind, intptr_t value, int32_t offset) {
    if (kind != PROMPT_ITEM_TEXT) return offset;
    if (value >= 0 && value < PROMPT_ID_LIMIT) return AppendPromptClip(int32_t(value), offset);
    if (value == PROMPT_ITEM_END || s_Player.current == nullptr) return offset;
    // Synthesis starts again from a cleared buffer, so the offset is not used and anything joined
    // earlier is replaced.
    return SynthesizeToCurrentBuffer(reinterpret_cast<const char16_t*>(value));
}

int32_t SynthesizeToCurrentBuffer(const char16_t* text) {
    if (s_Player.current == nullptr) return 0;
    // Clears the current buffer without choosing one by the index, so it works on the buffer of
    // the prompt in progress.
    std::memset(s_Player.current, 0, PROMPT_BUFFER_BYTES);
    if (AppendText(s_Player.current, 0, text) == 0) return 0;
    return PreparePromptText();
}

void ClearNextPromptBuffer() {
    // Picks the buffer the index does not select. While a prompt is being filled that is the
    // following one's; after the index has flipped it is the one just filled.
    uint8_t* next = s_Player.buffers[s_Player.index ^ 1];
    if (next != nullptr) std::memset(next, 0, PROMPT_BUFFER_BYTES);
}
