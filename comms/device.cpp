/*
 * Keeps the program-wide list of scales and the state each scale shares between its worker and the
 * GUI thread: a locked trace line, a count of frames without a reading with at most one notice
 * posted at a time, and a bounded queue of reading snapshots. CreateDevice gives each new device
 * its position in g_DeviceList as its index. SelectScale and GetCurrentScale move and read the
 * current index. DestroyDeviceList stops, closes and joins every worker before it frees the
 * devices.
 */
#include "comms/device.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

std::vector<std::unique_ptr<Device>> g_DeviceList;
int g_DeviceCount = 0;
int g_CurrentDevice = 0;

void Device::SetLastText(std::string text) {
    std::lock_guard<std::mutex> lock(m_lastTextMutex);
    m_lastText = std::move(text);
}

std::string Device::GetLastText() const {
    std::lock_guard<std::mutex> lock(m_lastTextMutex);
    return m_lastText;
}

std::string Device::TakeLastText() {
    std::lock_guard<std::mutex> lock(m_lastTextMutex);
    return std::exchange(m_lastText, std::string());
}

void Device::CountFrameWithoutReading() {
    m_framesWithoutReading.fetch_add(1);
    // exchange returns the previous flag, so only the first frame after
    // TakeFramesWithoutReadingNote posts a message; later frames only raise the count.
    if (m_notifyWindow && !m_noReadingPosted.exchange(true))
        m_notifyWindow->PostMessage(WM_SCALE_NO_READING, static_cast<std::uintptr_t>(m_index), 0);
}

bool Device::QueueReading() {
    // Once the queue has filled, readings keep being dropped until TakeReading empties it, even if
    // room has freed up since.
    if (m_overflowing || m_queued.size() >= kMaxQueuedReadings) {
        m_overflowing = true;
        // back() exists here: the overflow flag is set only on a full queue and cleared only when
        // it empties.
        ++m_queued.back().droppedAfter;
        return false;
    }
    m_queued.push_back({m_readings, 0});
    // True only for the first reading queued since the queue was last emptied; three readings
    // before the GUI takes any give true, false, false.
    return !std::exchange(m_messagePending, true);
}

bool Device::TakeReading(unsigned* droppedAfter) {
    if (m_queued.empty())
        return false;
    m_delivered = m_queued.front().fields;
    *droppedAfter = m_queued.front().droppedAfter;
    m_queued.pop_front();
    if (m_queued.empty()) {
        // The next reading is queued again, and needs a message of its own.
        m_overflowing = false;
        m_messagePending = false;
    }
    return true;
}

bool SetReadingField(Device* dev, int k, std::string_view value) {
    char* field = dev->ReadingField(k);
    const int size = ReadingFieldSize(k);
    // A NUL inside the value ends the text, as it would for any C string.
    value = value.substr(0, value.find('\0'));
    // A 16-byte field holds at most 15 characters plus the NUL, so a 15-character value fits and a
    // 16-character one empties the field.
    if (value.size() >= static_cast<std::size_t>(size)) {
        ZeroFill(field, size);
        return false;
    }
    if (!value.empty()) // an empty view may have no data to copy from
        std::memcpy(field, value.data(), value.size());
    // Zero padding removes any longer text left from an earlier value.
    std::memset(field + value.size(), 0, size - value.size());
    return true;
}

void SetDefaultSettings(Device* dev) {
    char name[32];
    // Index 0 gives "Scale01".
    std::snprintf(name, sizeof name, "Scale%02d", dev->m_index + 1);
    dev->m_name = name;
    dev->m_port = "COM1";
    dev->m_baudRate = "9600";
    dev->m_dataBits = "8";
    dev->m_stopBits = "1";
    dev->m_parity = "Even";
    dev->m_flowControl = "None";
    dev->m_useEthernet = "0";
    dev->m_ipAddress.clear();
    dev->m_tcpPort.clear();
}

Device* CreateDevice() {
    auto dev = std::make_unique<Device>();
    // Set before push_back, so the index equals the new entry's position while the count matches
    // the list size.
    dev->m_index = g_DeviceCount;
    SetDefaultSettings(dev.get());
    Device* raw = dev.get();
    g_DeviceList.push_back(std::move(dev));
    ++g_DeviceCount;
    for (int k = kFirstReadingField; k <= kLastReadingField; ++k)
        ZeroFill(raw->ReadingField(k), ReadingFieldSize(k));
    return raw;
}

Device* GetCurrentScale() {
    // Checked against the list size, not g_DeviceCount.
    if (g_CurrentDevice < 0 || g_CurrentDevice >= static_cast<int>(g_DeviceList.size()))
        throw std::out_of_range("current scale index outside the device list");
    return g_DeviceList[g_CurrentDevice].get();
}

Device* SelectScale(int i) {
    if (i < 0 || i >= g_DeviceCount)
        return nullptr;
    g_CurrentDevice = i;
    return g_DeviceList[i].get();
}

void ClearReadings(Device* dev) {
    for (int k = kFirstReadingField; k <= kLastReadingField; ++k)
        ZeroFill(dev->ReadingField(k), ReadingFieldSize(k));
}

void ZeroFill(char* buffer, int n) {
    if (n > 0)
        std::memset(buffer, 0, n);
}

void ClearCString(char* text) {
    // Only the bytes before the first NUL are cleared.
    std::size_t length = std::strlen(text);
    if (length > 0)
        std::memset(text, 0, length);
}

void DestroyDeviceList() {
    for (auto& dev : g_DeviceList) {
        // Setting the stop before closing the link lets a worker whose read fails on the close see
        // the stop and end as stopped, not as a read error. Joining before clear() keeps the
        // Device alive while its worker runs.
        dev->StopEvent.Set();
        dev->m_link.Close();
        if (dev->m_worker)
            dev->m_worker->Join();
    }
    g_DeviceList.clear();
    g_DeviceCount = 0;
    g_CurrentDevice = 0;
}
