// The output thread. While a transfer's outputs need no window (the view's text and the data log),
// the readings that workers announce are taken at once, instead of on the window thread: by the
// worker itself right after its parse, when no other delivery is under way, else by the output
// thread. The log gets each reading as it comes, however busy the window is, and the window wakes
// only to show the text, a few times a second, whatever the number of scales.
//
// Delivery runs under one lock, Lock(): a worker or the output thread holds it while it delivers,
// and the window takes it to deliver what is left and end the serving at the end of a transfer, so
// that each reading is delivered once, and none after its output was closed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct Device;

// Takes workers' text-ready messages before the window does.
class ReadingSink {
public:
    virtual ~ReadingSink() = default;
    // Called from a worker thread. True when it took the message of scale `index`; else the
    // window gets it.
    virtual bool TakeTextReady(std::uintptr_t index) = 0;
    // Called from the worker of scale `index` once the frame it parsed announced a reading, with
    // no lock of the scale's held.
    virtual void DeliverNow(std::uintptr_t index) = 0;
};

class ReadingDelivery : public ReadingSink {
public:
    using Clock = std::chrono::steady_clock;
    // `deliver` takes what the scale's worker announced and returns true when readings are left;
    // it runs with Lock() held, on the output thread or on the scale's worker. `retry` tries again
    // what the output holds (a full disk), on the output thread with Lock() held.
    ReadingDelivery(std::function<bool(Device*)> deliver, std::function<void()> retry);
    ~ReadingDelivery() override;
    // Ends the thread, once the sink was dropped: nothing is delivered after it.
    void Quit();
    ReadingDelivery(const ReadingDelivery&) = delete;
    ReadingDelivery& operator=(const ReadingDelivery&) = delete;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock(m_outputMutex); }

    // With Lock() held, on the window thread. Serve starts taking the messages of the scale's
    // worker; End gives every scale's messages back to the window, and returns the scales whose
    // messages came and were not handled yet.
    void Serve(Device* dev);
    std::vector<Device*> End();
    bool IsServing() const { return m_serving; }
    // With Lock() held: `retry` runs after `wait` (unless it is due sooner).
    void RetryIn(std::chrono::milliseconds wait);

    bool TakeTextReady(std::uintptr_t index) override;
    void DeliverNow(std::uintptr_t index) override;

private:
    void Run();
    // With m_mutex held: puts the scale on the waiting list unless it is there; true when it was not.
    bool AddWaiting(Device* dev);

    std::function<bool(Device*)> m_deliver;
    std::function<void()> m_retry;
    std::mutex m_outputMutex;
    // Written by the window thread with both locks held; read with either, or by that thread.
    bool m_serving = false;
    std::mutex m_mutex;     // guards what follows
    std::condition_variable m_wake;
    std::vector<Device*> m_served;  // by Device::m_index; null where not served
    std::vector<Device*> m_waiting; // scales whose messages came, in their order
    std::optional<Clock::time_point> m_retryAt;
    bool m_quit = false;
    // The thread that made it (the window's): its messages are never left for DeliverNow.
    const std::thread::id m_windowThread = std::this_thread::get_id();
    std::thread m_thread;
};
