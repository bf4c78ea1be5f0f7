#include "hmi/picture_thread.h"

#include "core/engine_memory.h"
#include "gfx/jpeg_decoder.h"
#include "hmi/junction_pictures.h"
#include "hmi/resource_file.h"

std::atomic<int32_t> g_PictureThreadStop{0};
win::HANDLE g_PictureThread = nullptr;
win::HANDLE g_PictureRequestEvent = nullptr;
win::HANDLE g_PictureDoneEvent = nullptr;
uint32_t g_PictureJpegLength = 0;

namespace {

// Working state of the decoder: used on the decoding thread only.
JpegDecoder s_Decoder;
std::atomic<uint32_t> s_DecodedWidth{0}, s_DecodedHeight{0}, s_DecodedRow{0};

win::DWORD PictureDecodeThread(void*) {
    for (;;) {
        // A stop asked for during a decode had its signal taken back by the reset below: the
        // word is looked at before every wait, or the thread would wait for ever.
        if (g_PictureThreadStop.load() != 0) break;
        const win::DWORD w = win::WaitForSingleObject(g_PictureRequestEvent, win::INFINITE);
        if (g_PictureThreadStop.load() != 0) break;
        // A closed event would fail every wait: nothing more can come.
        if (w == win::WAIT_FAILED) break;
        if (w != win::WAIT_OBJECT_0) continue;
        const int32_t decoded = DecodeRequestedPicture();
        // The request is reset before the state is published: a request the map side makes
        // once it sees the state is never lost.
        win::ResetEvent(g_PictureRequestEvent);
        if (decoded == 1) win::SetEvent(g_PictureDoneEvent);
        SetJunctionPictureState(PICTURE_DECODED);
        FinishJpegDecoder(&s_Decoder);
    }
    g_PictureThreadStop.store(2);
    return 0;
}

void CloseEvent(win::HANDLE* h) {
    if (*h != nullptr) win::CloseHandle(*h);
    *h = nullptr;
}

} // namespace

DecodedPicture GetDecodedPicture() {
    return {s_DecodedWidth.load(std::memory_order_acquire),
            s_DecodedHeight.load(std::memory_order_acquire),
            s_DecodedRow.load(std::memory_order_acquire)};
}

int32_t CreatePictureEvents() {
    g_PictureRequestEvent = win::CreateEventW(nullptr, 1, 1, nullptr);
    g_PictureDoneEvent = win::CreateEventW(nullptr, 1, 1, nullptr);
    if (g_PictureRequestEvent == nullptr || g_PictureDoneEvent == nullptr) {
        CloseEvent(&g_PictureRequestEvent);
        CloseEvent(&g_PictureDoneEvent);
        return 0;
    }
    win::ResetEvent(g_PictureRequestEvent);
    win::ResetEvent(g_PictureDoneEvent);
    return 1;
}

void StartPictureThread() {
    if (g_PictureThread != nullptr || g_PictureRequestEvent == nullptr) return;
    g_PictureThreadStop.store(0);
    g_PictureThread = win::CreateThread(nullptr, 0, PictureDecodeThread, nullptr, 0, nullptr);
}

void StopPictureThread() {
    if (g_PictureThread == nullptr) return;
    g_PictureThreadStop.store(1);
    win::SetEvent(g_PictureRequestEvent);
    // The decoder looks at the stop word every MCU row: the thread ends soon, and nothing it
    // uses is closed or freed before it has.
    win::WaitForSingleObject(g_PictureThread, win::INFINITE);
    win::CloseHandle(g_PictureThread);
    g_PictureThread = nullptr;
    if (g_PictureThreadStop.load() == 2) {
        CloseEvent(&g_PictureRequestEvent);
        CloseEvent(&g_PictureDoneEvent);
    }
}

int32_t ClosePictureEvents() {
    CloseEvent(&g_PictureRequestEvent);
    CloseEvent(&g_PictureDoneEvent);
    return 1;
}

int32_t DecodeRequestedPicture() {
    const auto* data = static_cast<const uint8_t*>(g_PictureJpegData);
    if (data == nullptr || g_PicturePixels == nullptr) return 0;
    uint32_t length = g_PictureJpegLength;
    if (length > PICTURE_JPEG_DATA_SIZE) length = PICTURE_JPEG_DATA_SIZE;
    uint32_t width = 0, height = 0;
    if (DecodeJpegHeader(&s_Decoder, data, length, &width, &height) != JPEG_DECODED) return 0;
    s_DecodedRow.store(0, std::memory_order_release);
    if (DecodeJpegPixels(&s_Decoder, reinterpret_cast<uint16_t*>(g_PicturePixels),
                         JPEG_PIXEL_LIMIT_BYTES, &g_PictureThreadStop) != JPEG_DECODED)
        return 0;
    s_DecodedWidth.store(width, std::memory_order_release);
    s_DecodedHeight.store(height, std::memory_order_release);
    s_DecodedRow.store(JpegRowPixels(&s_Decoder), std::memory_order_release);
    return 1;
}

void RequestPictureDecode() {
    if (g_PictureDoneEvent != nullptr) win::ResetEvent(g_PictureDoneEvent);
    if (g_PictureRequestEvent != nullptr) win::SetEvent(g_PictureRequestEvent);
}

int32_t IsPictureDecoded() {
    return g_PictureDoneEvent != nullptr &&
                   win::WaitForSingleObject(g_PictureDoneEvent, 0) == win::WAIT_OBJECT_0
               ? 1
               : 0;
}

void ResetPictureDone() {
    if (g_PictureDoneEvent != nullptr) win::ResetEvent(g_PictureDoneEvent);
}
