// Moves the port's virtual clock from a thread of its own, a step at a time, while a test's thread
// waits on something that needs the clock to run on (a stop, a timed poll). Stop() waits for the
// mover's end in a port wait: a caller busy in a plain join held the mover's last step, which waits
// for every port thread to be idle, until the settle limit ran out (2 s of real time a test).
#pragma once

#include "port/win_thread.h"
#include "port/win_time.h"

#include <atomic>
#include <cstdint>
#include <thread>

class ClockMover {
public:
    explicit ClockMover(uint32_t stepMs)
        : done_(win::CreateEventW(nullptr, 1, 0, nullptr)), thread_([this, stepMs] {
              while (!stop_)
                  if (!port::ClockAdvance(stepMs)) std::this_thread::yield();
              win::SetEvent(done_);
          }) {}
    ClockMover(const ClockMover&) = delete;
    ClockMover& operator=(const ClockMover&) = delete;
    ~ClockMover() {
        Stop();
        win::CloseHandle(done_);
    }

    void Stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        win::WaitForSingleObject(done_, win::INFINITE);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    win::HANDLE done_;
    std::thread thread_;
};
