#include "core/reading_delivery.h"

#include "comms/device.h"

#include <algorithm>
#include <pthread.h>
#include <utility>

ReadingDelivery::ReadingDelivery(std::function<bool(Device*)> deliver, std::function<void()> retry)
    : m_deliver(std::move(deliver)), m_retry(std::move(retry)), m_thread([this] { Run(); }) {}

ReadingDelivery::~ReadingDelivery() {
    Quit();
}

void ReadingDelivery::Quit() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ReadingDelivery::Serve(Device* dev) {
    std::lock_guard lock(m_mutex);
    m_serving = true;
    const auto index = static_cast<std::size_t>(dev->m_index);
    if (m_served.size() <= index)
        m_served.resize(index + 1);
    m_served[index] = dev;
}

std::vector<Device*> ReadingDelivery::End() {
    std::lock_guard lock(m_mutex);
    m_serving = false;
    m_served.clear();
    m_retryAt.reset();
    return std::exchange(m_waiting, {});
}

void ReadingDelivery::RetryIn(std::chrono::milliseconds wait) {
    std::lock_guard lock(m_mutex);
    if (!m_serving)
        return;
    const auto at = Clock::now() + wait;
    if (!m_retryAt || at < *m_retryAt)
        m_retryAt = at;
}

bool ReadingDelivery::TakeTextReady(std::uintptr_t index) {
    {
        std::lock_guard lock(m_mutex);
        Device* dev = m_serving && index < m_served.size() ? m_served[index] : nullptr;
        if (!dev)
            return false;
        // One look at the scale takes everything its worker announced so far.
        if (std::find(m_waiting.begin(), m_waiting.end(), dev) != m_waiting.end())
            return true;
        m_waiting.push_back(dev);
    }
    m_wake.notify_one();
    return true;
}

void ReadingDelivery::Run() {
    pthread_setname_np(pthread_self(), "Output");
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto due = [this] { return m_retryAt && Clock::now() >= *m_retryAt; };
        const auto woken = [&] { return m_quit || !m_waiting.empty() || due(); };
        // Nothing wakes the thread while nothing comes, but a retry that is due.
        if (m_retryAt)
            m_wake.wait_until(lock, Clock::time_point(*m_retryAt), woken);
        else
            m_wake.wait(lock, woken);
        if (m_quit)
            return;
        std::vector<Device*> waiting = std::exchange(m_waiting, {});
        const bool retry = due();
        if (retry)
            m_retryAt.reset();
        lock.unlock();
        {
            std::unique_lock output(m_outputMutex);
            // The window may have ended the serving since: it delivered what was left itself.
            if (m_serving) {
                for (Device* dev : waiting)
                    if (m_deliver(dev)) {
                        // More than one pass takes: the other scales have their turn first.
                        std::lock_guard again(m_mutex);
                        if (std::find(m_waiting.begin(), m_waiting.end(), dev) == m_waiting.end())
                            m_waiting.push_back(dev);
                    }
                if (retry)
                    m_retry();
            }
        }
        lock.lock();
    }
}
