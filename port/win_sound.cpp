// PlaySoundW on SDL audio or headless. One clip at a time, as the device's simple player.
// Headless play time runs on the port clock so that virtual-clock tests see clips end.
#include "port/win_sound.h"
#include "port/win_file.h"
#include "port/win_time.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#ifdef PORT_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// PlaySoundW checks this before it accepts a memory image and while it collects a file, so a bad
// size field cannot make it read or allocate without bound.
constexpr size_t kMaxImage = 256u << 20; // more than any prompt; guards a damaged size field

// Guards the clip state and counters below, except g_volume. Where both locks are needed this one
// is taken first, then SDL's device lock. The audio callback must never take it: closing the
// device under this lock waits for a running callback.
std::mutex g_soundLock;
bool g_sdl = false;
std::string g_dumpFolder;
std::string g_lastDump;
int g_clipCount = 0;
// Atomic because the audio callback reads it without g_soundLock. All ones is full volume on both
// channels.
std::atomic<win::DWORD> g_volume{0xFFFFFFFFu};

// Headless clip: playing from g_start for g_duration ms (for ever when looping).
bool g_playing = false;
bool g_loop = false;
win::DWORD g_start = 0;
uint32_t g_duration = 0;
// Headless overlay: a sound mixed over the clip, until g_overlayEnd.
bool g_overlaying = false;
win::DWORD g_overlayEnd = 0;

// Built byte by byte, so neither the host's byte order nor the field's alignment matters: 0x22
// 0x56 gives 0x5622, which is 22050.
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

#ifdef PORT_HAVE_SDL2
// Shared with the audio callback; guarded by SDL's device lock.
SDL_AudioDeviceID g_device = 0;
// Filled in by SDL_OpenAudioDevice, so it describes a device only while g_device is not 0.
SDL_AudioSpec g_deviceFormat = {};
std::vector<uint8_t> g_clip;
size_t g_clipPos = 0;
bool g_sdlPlaying = false;
bool g_sdlLoop = false;
std::vector<int16_t> g_overlay; // 16-bit samples in the device's format, mixed over the clip
size_t g_overlayPos = 0;

// The product still fits in 32 bits at the extreme: -32768 * 65535 is -2147450880. Half volume,
// 0x8000, turns 10000 into 5000.
int16_t Scale16(int16_t sample, uint32_t volume) {
    return static_cast<int16_t>(static_cast<int32_t>(sample) * static_cast<int32_t>(volume) /
                                65535);
}

// Runs on SDL's audio thread with the device lock held. It fills the buffer with silence, copies
// the clip, adds the overlay, then scales the sum, so one volume applies to both.
void AudioCallback(void*, Uint8* stream, int len) {
    bool eight = g_deviceFormat.format == AUDIO_U8;
    // Unsigned 8-bit samples rest at 0x80, signed 16-bit ones at 0. Whatever the clip does not
    // fill must be silence, not stale memory.
    std::memset(stream, eight ? 0x80 : 0, static_cast<size_t>(len));
    size_t want = static_cast<size_t>(len);
    size_t done = 0;
    while (g_sdlPlaying && done < want) {
        if (g_clipPos >= g_clip.size()) {
            // An empty looping clip has to stop here as well, or the loop would rewind for ever
            // without filling a byte.
            if (!g_sdlLoop || g_clip.empty()) {
                g_sdlPlaying = false;
                break;
            }
            g_clipPos = 0;
        }
        size_t n = std::min(want - done, g_clip.size() - g_clipPos);
        std::memcpy(stream + done, g_clip.data() + g_clipPos, n);
        done += n;
        g_clipPos += n;
    }
    // Runs even when the clip has ended, so an overlay longer than the clip plays to its own end
    // over silence.
    if (!eight && g_overlayPos < g_overlay.size()) {
        size_t samples = want / 2;
        for (size_t i = 0; i < samples && g_overlayPos < g_overlay.size(); ++i) {
            int16_t v;
            std::memcpy(&v, stream + 2 * i, 2);
            int32_t mixed = int32_t(v) + g_overlay[g_overlayPos++];
            // Clamped, since two loud samples overflow 16 bits: 30000 + 10000 becomes 32767
            // instead of wrapping to a negative value.
            v = int16_t(mixed > 32767 ? 32767 : mixed < -32768 ? -32768 : mixed);
            std::memcpy(stream + 2 * i, &v, 2);
        }
        // The overlay may reach past the clip's last byte, and the volume pass below covers only
        // the first `done` bytes.
        if (done < samples * 2) done = samples * 2;
    }
    win::DWORD volume = g_volume.load();
    if (volume == 0xFFFFFFFFu) return;
    uint32_t left = volume & 0xFFFF, right = volume >> 16;
    int channels = g_deviceFormat.channels;
    if (eight) {
        // Scaling works on the distance from the rest level 128: a byte of 228 at volume 0x8000
        // becomes 100 / 2 + 128 = 178. In stereo the odd samples are the right channel; mono uses
        // the left volume.
        for (size_t i = 0; i < done; ++i) {
            uint32_t v = channels == 2 && i % 2 == 1 ? right : left;
            stream[i] = static_cast<Uint8>(
                (static_cast<int>(stream[i]) - 128) * static_cast<int>(v) / 65535 + 128);
        }
    } else {
        for (size_t i = 0; i + 1 < done; i += 2) {
            int16_t sample;
            std::memcpy(&sample, stream + i, 2);
            uint32_t v = channels == 2 && (i / 2) % 2 == 1 ? right : left;
            sample = Scale16(sample, v);
            std::memcpy(stream + i, &sample, 2);
        }
    }
}

// Keeps the open device when the format already matches, otherwise closes and reopens it. After a
// failed open g_device is 0, which the other SDL functions take as no device.
bool SdlOpen(int rate, int bits, int channels) {
    if (g_device != 0 && g_deviceFormat.freq == rate && g_deviceFormat.channels == channels &&
        g_deviceFormat.format == (bits == 8 ? AUDIO_U8 : AUDIO_S16LSB))
        return true;
    if (g_device != 0) SDL_CloseAudioDevice(g_device);
    SDL_AudioSpec want = {};
    want.freq = rate;
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = AudioCallback;
    // The last argument allows no format changes, so SDL converts for the hardware itself and the
    // callback always gets the format asked for.
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &g_deviceFormat, 0);
    return g_device != 0;
}

bool SdlStart(const uint8_t* image, const port::WavInfo& info, bool loop) {
    if (!SdlOpen(static_cast<int>(info.sampleRate), info.bitsPerSample, info.channels))
        return false;
    // The device lock keeps the callback from seeing a half-replaced clip. The samples are copied,
    // so the caller may free the image after return.
    SDL_LockAudioDevice(g_device);
    g_clip.assign(image + info.dataOffset, image + info.dataOffset + info.dataSize);
    g_clipPos = 0;
    g_sdlPlaying = true;
    g_sdlLoop = loop;
    SDL_UnlockAudioDevice(g_device);
    // SDL opens a device paused; without this call the callback would not run.
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

// Only 16-bit images of the device's rate and channels mix; false for any other.
bool SdlOverlay(const uint8_t* image, const port::WavInfo& info) {
    if (g_device == 0 || g_deviceFormat.format != AUDIO_S16LSB || info.bitsPerSample != 16 ||
        int(info.sampleRate) != g_deviceFormat.freq || info.channels != g_deviceFormat.channels)
        return false;
    SDL_LockAudioDevice(g_device);
    // Replaces an overlay still sounding; there is no queue of them.
    g_overlay.resize(info.dataSize / 2);
    std::memcpy(g_overlay.data(), image + info.dataOffset, g_overlay.size() * 2);
    g_overlayPos = 0;
    SDL_UnlockAudioDevice(g_device);
    return true;
}

void SdlStop() {
    if (g_device == 0) return;
    SDL_LockAudioDevice(g_device);
    g_sdlPlaying = false;
    g_overlay.clear();
    g_overlayPos = 0;
    SDL_UnlockAudioDevice(g_device);
}

bool SdlPlaying() {
    if (g_device == 0) return false;
    SDL_LockAudioDevice(g_device);
    // An overlay counts until its last sample has been handed to the device, even after the clip
    // has ended.
    bool playing = g_sdlPlaying || g_overlayPos < g_overlay.size();
    SDL_UnlockAudioDevice(g_device);
    return playing;
}
#endif

bool HeadlessPlaying() {
    // The signed difference survives the tick counter's wrap: with an end of 5 and a current tick
    // of 0xFFFFFFFB, 10 ms are left.
    if (g_overlaying && int32_t(g_overlayEnd - win::GetTickCount()) > 0) return true;
    // Unsigned subtraction gives the right elapsed time across a wrap too: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    return g_playing && (g_loop || win::GetTickCount() - g_start < g_duration);
}

// The caller holds g_soundLock. The headless state is asked even with SDL on, because a clip SDL
// could not start runs as a headless one.
bool PlayingLocked() {
#ifdef PORT_HAVE_SDL2
    if (g_sdl && SdlPlaying()) return true;
#endif
    return HeadlessPlaying();
}

void StopLocked() {
    g_playing = false;
    g_overlaying = false;
#ifdef PORT_HAVE_SDL2
    if (g_sdl) SdlStop();
#endif
}

// Writes exactly imageSize bytes, so anything after the RIFF chunk is left out. The caller raises
// g_clipCount first, which makes the first file clip-0001.wav.
void Dump(const uint8_t* image, const port::WavInfo& info) {
    if (g_dumpFolder.empty()) return;
    char name[32];
    std::snprintf(name, sizeof(name), "/clip-%04d.wav", g_clipCount);
    std::string path = g_dumpFolder + name;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        bool ok = std::fwrite(image, 1, info.imageSize, out) == info.imageSize;
        // fclose is checked as well, since buffered data may fail only when flushed. After a
        // failure g_lastDump keeps the previous path.
        if (std::fclose(out) == 0 && ok) g_lastDump = path;
    }
}

// Takes g_soundLock itself, so the caller must not hold it. `info` must come from a successful
// ParseWav of the same image, as its offsets are used unchecked.
void StartClip(const uint8_t* image, const port::WavInfo& info, bool loop) {
    std::lock_guard lock(g_soundLock);
    StopLocked();
    ++g_clipCount;
    Dump(image, info);
#ifdef PORT_HAVE_SDL2
    if (g_sdl && SdlStart(image, info, loop)) return;
#endif
    // Reached in headless mode, and also when SDL could not start the clip: it then runs silently
    // for its length, so waiting callers still see it end.
    g_playing = true;
    g_loop = loop;
    g_start = win::GetTickCount();
    g_duration = info.durationMs;
}

} // namespace

namespace port {

// Walks the RIFF chunks until both format and data are found, in either order, then checks that
// the fields agree. *info is written only on success.
bool ParseWav(const uint8_t* image, size_t size, WavInfo* info) {
    if (image == nullptr || size < 12 || std::memcmp(image, "RIFF", 4) != 0 ||
        std::memcmp(image + 8, "WAVE", 4) != 0)
        return false;
    // Added in 64 bits: a size field of 0xFFFFFFFF would wrap to 7 in 32 bits and pass the check
    // below.
    uint64_t end = 8ull + Le32(image + 4);
    if (end > size || end < 12) return false;
    WavInfo out;
    out.imageSize = static_cast<size_t>(end);
    bool haveFormat = false, haveData = false;
    uint16_t format = 0;
    uint64_t pos = 12;
    while (pos + 8 <= end && !(haveFormat && haveData)) {
        const uint8_t* chunk = image + pos;
        uint64_t length = Le32(chunk + 4);
        uint64_t body = pos + 8;
        // The loop condition ensures body <= end, so this subtraction cannot go below zero.
        if (length > end - body) return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return false;
            const uint8_t* f = image + body;
            format = Le16(f);
            out.channels = Le16(f + 2);
            out.sampleRate = Le32(f + 4);
            out.byteRate = Le32(f + 8);
            out.blockAlign = Le16(f + 12);
            out.bitsPerSample = Le16(f + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            out.dataOffset = static_cast<size_t>(body);
            out.dataSize = static_cast<size_t>(length);
            haveData = true;
        }
        // For example, a 5-byte chunk with its body at 20 puts the next header at 26.
        pos = body + length + (length & 1); // chunks are padded to even sizes
    }
    if (!haveFormat || !haveData || format != 1) return false;
    if (out.channels < 1 || out.channels > 2) return false;
    if (out.bitsPerSample != 8 && out.bitsPerSample != 16) return false;
    if (out.sampleRate < 1000 || out.sampleRate > 192000) return false;
    if (out.blockAlign != out.channels * out.bitsPerSample / 8) return false;
    // With the range checks above this also makes byteRate nonzero, which the division below
    // relies on.
    if (out.byteRate != out.sampleRate * out.blockAlign) return false;
    // Drops a partial last frame: 1003 bytes with a blockAlign of 4 become 1000.
    out.dataSize -= out.dataSize % out.blockAlign;
    // Rounds up, so a clip is not reported ended early: 100 bytes at 44100 bytes a second last
    // 2.27 ms and give 3.
    out.durationMs = static_cast<uint32_t>(
        (static_cast<uint64_t>(out.dataSize) * 1000 + out.byteRate - 1) / out.byteRate);
    if (info != nullptr) *info = out;
    return true;
}

// Stops the sound and resets the clip count whatever the name; an unknown name then returns 0 and
// leaves the backend as it was.
int SoundInit(std::string_view backend) {
    std::lock_guard lock(g_soundLock);
    StopLocked();
    g_clipCount = 0;
    if (backend == "headless") {
#ifdef PORT_HAVE_SDL2
        if (g_sdl) {
            if (g_device != 0) SDL_CloseAudioDevice(g_device);
            g_device = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
#endif
        g_sdl = false;
        return 1;
    }
    if (backend != "sdl") return 0;
#ifdef PORT_HAVE_SDL2
    if (g_sdl) return 1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    // Opens a device at once, so a host without usable audio fails here and not at the first clip.
    // SdlStart reopens it if a clip has another format.
    if (!SdlOpen(22050, 16, 1)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    g_sdl = true;
    return 1;
#else
    return 0;
#endif
}

void SoundShutdown() {
    SoundInit("headless");
}

std::string SoundBackend() {
    std::lock_guard lock(g_soundLock);
    return g_sdl ? "sdl" : "headless";
}

void SoundDumpFolder(std::string_view folder) {
    std::lock_guard lock(g_soundLock);
    g_dumpFolder = std::string(folder);
    // Dump adds its own slash, so trailing ones go: "out//" becomes "out". A lone "/" stays.
    while (g_dumpFolder.size() > 1 && g_dumpFolder.back() == '/')
        g_dumpFolder.pop_back();
    g_lastDump.clear();
    g_clipCount = 0;
}

std::string SoundLastDump() {
    std::lock_guard lock(g_soundLock);
    return g_lastDump;
}

int SoundClipCount() {
    std::lock_guard lock(g_soundLock);
    return g_clipCount;
}

bool SoundIsPlaying() {
    std::lock_guard lock(g_soundLock);
    return PlayingLocked();
}

bool SoundOverlay(const uint8_t* image, size_t size) {
    WavInfo info;
    if (!ParseWav(image, size, &info)) return false;
    std::unique_lock lock(g_soundLock);
    if (!PlayingLocked()) {
        // StartClip locks g_soundLock again, and a std::mutex must not be locked twice by one
        // thread.
        lock.unlock();
        StartClip(image, info, false);
        return true;
    }
    ++g_clipCount;
    Dump(image, info);
#ifdef PORT_HAVE_SDL2
    if (g_sdl) return SdlOverlay(image, info);
#endif
    g_overlaying = true;
    // A new overlay replaces the end time of the one before.
    g_overlayEnd = win::GetTickCount() + info.durationMs;
    return true;
}

void SoundStop() {
    std::lock_guard lock(g_soundLock);
    StopLocked();
}

} // namespace port

namespace win {

BOOL PlaySoundW(const char16_t* sound, HMODULE, DWORD flags) {
    if (sound == nullptr) {
        port::SoundStop();
        return 1;
    }
    std::vector<uint8_t> file;
    const uint8_t* image = nullptr;
    size_t size = 0;
    if ((flags & SND_MEMORY) != 0) {
        image = reinterpret_cast<const uint8_t*>(sound);
        if (std::memcmp(image, "RIFF", 4) != 0) return 0;
        // The length comes from the image's own header, so the caller's memory must really hold
        // that many bytes.
        size = 8 + static_cast<size_t>(Le32(image + 4));
        if (size > kMaxImage) return 0;
    } else if ((flags & SND_FILENAME) != 0) {
        FILE* in = PortFopenW(sound, "rb");
        if (in == nullptr) return 0;
        uint8_t buffer[65536];
        size_t got;
        // Stops collecting once the limit is reached; an image cut off this way fails in ParseWav,
        // because its header claims more than was read.
        while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0 && file.size() < kMaxImage)
            file.insert(file.end(), buffer, buffer + got);
        std::fclose(in);
        image = file.data();
        size = file.size();
    } else {
        return 0; // no system sounds here
    }
    port::WavInfo info;
    if (!port::ParseWav(image, size, &info)) return 0;
    // With SND_NOSTOP a sound already playing wins: the call returns 0 and leaves it alone.
    if ((flags & SND_NOSTOP) != 0 && port::SoundIsPlaying()) return 0;
    bool loop = (flags & SND_LOOP) != 0;
    StartClip(image, info, loop);
    // A looping clip never ends by itself, so the call returns at once even without SND_ASYNC.
    if ((flags & SND_ASYNC) == 0 && !loop) {
        // The lock is free between polls, so another thread can stop the sound and end this wait.
        // A clip started meanwhile prolongs it.
        while (port::SoundIsPlaying())
            win::Sleep(10);
    }
    return 1;
}

UINT waveOutGetNumDevs() {
#ifdef PORT_HAVE_SDL2
    std::lock_guard lock(g_soundLock);
    if (g_sdl) {
        int n = SDL_GetNumAudioDevices(0);
        // SDL gives -1 when it cannot list the devices, so at least one is reported.
        return n > 0 ? static_cast<UINT>(n) : 1;
    }
#endif
    return 1; // headless: the dump folder stands in for the speaker
}

MMRESULT waveOutGetVolume(HWAVEOUT, DWORD* volume) {
    if (volume == nullptr) return MMSYSERR_INVALPARAM;
    *volume = g_volume.load();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT, DWORD volume) {
    // The callback loads the value for each buffer, so a sounding SDL clip changes from the next
    // buffer on. Dumped files are not scaled.
    g_volume.store(volume);
    return MMSYSERR_NOERROR;
}

} // namespace win
