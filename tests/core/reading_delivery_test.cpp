#include "core/reading_delivery.h"

#include "comms/device.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A retry that the first delivery asks for runs with no message to wake the thread. Then four
// scales' workers announce numbered readings as fast as they can while they or the output thread
// take them; half-way the window ends the serving and takes what is left, and then the messages
// that come to it instead. Each reading arrives once, in its scale's order, or is counted as dropped by
// a full queue; no retry runs after the end.
TEST(ReadingDeliveryTest, EachReadingArrivesOnceWhoeverTakesIt) {
    constexpr int kScales = 4;
    constexpr int kReadings = 20000;
    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::vector<int>> got(kScales);
    std::vector<long> dropped(kScales, 0);
    std::atomic<int> retries{0};
    std::array<std::atomic<int>, kScales> passes{}; // deliveries, by scale
    const auto take = [&](Device* dev) {
        for (unsigned droppedAfter = 0;;) {
            {
                std::lock_guard<std::mutex> lock(dev->ReadingsLock());
                if (!dev->TakeReading(&droppedAfter))
                    return false;
            }
            got[dev->m_index].push_back(std::stoi(dev->DeliveredField(DF_ID_CODE)));
            dropped[dev->m_index] += droppedAfter;
        }
    };
    ReadingDelivery* self = nullptr;
    ReadingDelivery delivery(
        [&](Device* dev) {
            if (got[0].empty())
                self->RetryIn(20ms);
            ++passes[dev->m_index];
            return take(dev);
        },
        [&] { ++retries; });
    self = &delivery;
    for (int i = 0; i < kScales; ++i) {
        devices.push_back(std::make_unique<Device>());
        devices.back()->m_index = i;
        const auto lock = delivery.Lock();
        delivery.Serve(devices.back().get());
    }
    const auto announce = [&](Device* dev, int n, std::set<Device*>* toWindow) {
        const auto index = static_cast<std::uintptr_t>(dev->m_index);
        {
            // Queued and announced under the readings lock, as a parse does; then taken at once
            // unless another delivery is under way.
            std::lock_guard<std::mutex> lock(dev->ReadingsLock());
            dev->m_parsing = true;
            SetReadingField(dev, DF_ID_CODE, std::to_string(n));
            if (dev->QueueReading() && !delivery.TakeTextReady(index))
                toWindow->insert(dev);
            dev->m_parsing = false;
        }
        delivery.DeliverNow(index);
    };
    std::set<Device*> toWindow;
    announce(devices[0].get(), 0, &toWindow);
    EXPECT_TRUE(sim::WaitUntil([&] { return retries == 1; }));

    std::mutex windowMutex;
    std::atomic<int> announced{0};
    std::vector<std::thread> workers;
    for (auto& entry : devices)
        workers.emplace_back([&, dev = entry.get()] {
            std::set<Device*> mine;
            for (int n = 1; n <= kReadings; ++n, ++announced)
                announce(dev, n, &mine);
            std::lock_guard<std::mutex> window(windowMutex);
            toWindow.merge(mine);
        });
    ASSERT_TRUE(sim::WaitUntil([&] {
        return announced >= kScales * kReadings / 2 &&
               std::all_of(passes.begin(), passes.end(), [](const auto& n) { return n > 0; });
    }));
    {
        const auto lock = delivery.Lock();
        for (Device* dev : delivery.End())
            take(dev);
        for (auto& dev : devices)
            take(dev.get());
        delivery.RetryIn(1ms); // the serving has ended: no retry
    }
    for (auto& worker : workers)
        worker.join();
    for (Device* dev : toWindow)
        take(dev);

    for (int i = 0; i < kScales; ++i) {
        EXPECT_TRUE(std::is_sorted(got[i].begin(), got[i].end()) &&
                    std::adjacent_find(got[i].begin(), got[i].end()) == got[i].end())
            << "scale " << i;
        EXPECT_EQ(static_cast<long>(got[i].size()) + dropped[i], kReadings + (i == 0)) << "scale " << i;
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(retries, 1);
}

} // namespace
