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
    if (m_retryAt && *m_retryAt <= at)
        return;
    m_retryAt = at;
    m_wake.notify_one(); // the thread waits for the new time
}

bool ReadingDelivery::TakeTextReady(std::uintptr_t index) {
    {
        std::lock_guard lock(m_mutex);
        Device* dev = m_serving && index < m_served.size() ? m_served[index] : nullptr;
        if (!dev)
            return false;
        // One look at the scale takes everything its worker announced so far.
        if (!AddWaiting(dev))
            return true;
        // A reading that a parse announces is taken by DeliverNow once the parse is over. Only the
        // scale's own worker posts while it parses; the window reads nothing of the worker's.
        if (std::this_thread::get_id() != m_windowThread && dev->m_parsing)
            return true;
    }
    m_wake.notify_one();
    return true;
}

void ReadingDelivery::DeliverNow(std::uintptr_t index) {
    Device* dev = nullptr;
    {
        std::lock_guard lock(m_mutex);
        dev = m_serving && index < m_served.size() ? m_served[index] : nullptr;
        // Taken meanwhile by the output thread, or by the window at the end of the transfer.
        if (!dev || std::find(m_waiting.begin(), m_waiting.end(), dev) == m_waiting.end())
            return;
    }
    // The worker delivers only when nothing else does: else the output thread takes the reading,
    // once the delivery under way is over.
    std::unique_lock output(m_outputMutex, std::try_to_lock);
    if (output.owns_lock()) {
        if (!m_serving)
            return;
        {
            std::lock_guard lock(m_mutex);
            std::erase(m_waiting, dev);
        }
        if (!m_deliver(dev))
            return;
    }
    {
        std::lock_guard lock(m_mutex);
        AddWaiting(dev);
    }
    m_wake.notify_one();
}

bool ReadingDelivery::AddWaiting(Device* dev) {
    if (std::find(m_waiting.begin(), m_waiting.end(), dev) != m_waiting.end())
        return false;
    m_waiting.push_back(dev);
    return true;
}

void ReadingDelivery::Run() {
    pthread_setname_np(pthread_self(), "Output");
    std::unique_lock lock(m_mutex);
    const auto due = [this] { return m_retryAt && Clock::now() >= *m_retryAt; };
    for (;;) {
        if (m_quit)
            return;
        // Nothing wakes the thread while nothing comes, but a retry that is due. Each wake-up looks
        // again, as a retry may have been asked for meanwhile.
        if (m_waiting.empty() && !due()) {
            if (m_retryAt)
                m_wake.wait_until(lock, Clock::time_point(*m_retryAt));
            else
                m_wake.wait(lock);
            continue;
        }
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
                        AddWaiting(dev);
                    }
                if (retry)
                    m_retry();
            }
        }
        lock.lock();
    }
}
