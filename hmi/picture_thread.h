// The junction pictures' decoding thread: the map side hands it one JPEG picture at a time
// (g_PictureJpegData with its length) and polls the done event; the thread decodes it into
// g_PicturePixels, a buffer of its own, and publishes the decoded size. The thread lives from
// start-up to shut-down and stops cooperatively: the decoder reads the stop word every MCU row.
#pragma once

#include <atomic>
#include <cstdint>

#include "port/win.h"

// The stop word: 0 run, 1 stop asked, 2 the thread has ended by itself.
extern std::atomic<int32_t> g_PictureThreadStop;
extern win::HANDLE g_PictureThread;
extern win::HANDLE g_PictureRequestEvent;
extern win::HANDLE g_PictureDoneEvent;
// Bytes of the requested picture; written by the map side only while no request is pending.
extern uint32_t g_PictureJpegLength;
// The picture decoded last: its size and the pixels from one row to the next (0 none).
struct DecodedPicture {
    uint32_t width, height, rowPixels;
};
DecodedPicture GetDecodedPicture();

// 1, or 0 when an event cannot be made (none is kept then).
int32_t CreatePictureEvents();
void StartPictureThread();
// Asks the thread to stop, wakes it and waits for its end before anything is closed.
void StopPictureThread();
int32_t ClosePictureEvents();
// 1 when the picture in g_PictureJpegData was decoded into g_PicturePixels, 0 when refused or
// stopped.
int32_t DecodeRequestedPicture();

// The map side's half of the hand-over: the done event is reset before the request is
// signalled (the state word is set to 1 before this); the done event polled without a wait.
void RequestPictureDecode();
int32_t IsPictureDecoded();
void ResetPictureDone();
