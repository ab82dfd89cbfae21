/*
 * Builds status-bar texts from the global device list, a message about unsent fields, and the log
 * file path; the functions share no state and may be called in any order.
 */
#include "core/frame_texts.h"

#include "comms/device.h"
#include "core/scale_messages.h"

#include <algorithm>
#include <cctype>

platform::MessageText PortPaneText() {
    // No scale at all also gives the empty text, as does a serial scale with no port set.
    if (g_DeviceList.size() != 1)
        return {};
    const Device& dev = *g_DeviceList.front();
    // Only the exact text "1" selects Ethernet; a TCP scale without an address shows nothing
    // rather than a bare port.
    if (dev.m_useEthernet == "1")
        return dev.m_ipAddress.empty() ? std::string() : "Ethernet: " + dev.m_ipAddress + ":" + dev.m_tcpPort;
    if (dev.m_port.empty())
        return {};
    return platform::MessageText::Path(dev.m_port) + ": " + dev.m_baudRate + ", " + dev.m_parity + ", " +
           dev.m_dataBits + ", " + dev.m_stopBits + ", " + dev.m_flowControl;
}

std::string NoReadingPaneText() {
    std::string text;
    for (const auto& dev : g_DeviceList) {
        if (const unsigned count = dev->FramesWithoutReading(); count > 0)
            text += (text.empty() ? "" : "; ") + dev->m_name + ": " + FramesWithoutReadingText(count);
    }
    return text;
}

std::string FieldsNotSentText(const std::string& modelName) {
    return "None of the fields selected for output is sent by the " + modelName +
           " scale: no weight will be output. Choose the fields in Setting > Data Format > Field Select.";
}

std::string WithLogExtension(std::string path) {
    // A name under four characters takes the whole name as its tail, so "ab" becomes "ab.log";
    // "Data.LOG" matches after lowercasing and is kept as it is.
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail != ".log")
        path += ".log";
    return path;
}
