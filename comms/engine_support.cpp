/*
 * Gives the run-mode engines their byte access to a scale's link and their frame hand-off. Receive
 * reads the link only when Device::m_received is empty; TakeLine and SkipLine consume it up to the
 * next LF. HandOnFrame and EndOverlongLine send a finished line to the trace, the parser or the
 * no-reading count. WaitForRequest and EndAfterFailedRead end sessions through EndSession.
 */
#include "comms/engine_support.h"

#include "comms/link.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

bool IsTestMode() {
    return g_OutMode == "Test";
}

ByteRead Receive(Device* dev) {
    const Device::ReceiveBuffer& in = dev->m_received;
    if (in.start < in.end)
        return ByteRead::Data;
    if (!ReceiveDevice(dev))
        return ByteRead::Failed;
    // A read that brings no new bytes counts as a timeout.
    return in.start < in.end ? ByteRead::Data : ByteRead::Timeout;
}

namespace {

// The received bytes up to and including the next LF (all of them when none is an LF), taken
// from the buffer; `*lineEnd` tells whether the run ends with the LF.
std::pair<const char*, std::size_t> TakeRun(Device* dev, bool* lineEnd) {
    Device::ReceiveBuffer& in = dev->m_received;
    const char* from = in.bytes.data() + in.start;
    const std::size_t available = in.end - in.start;
    // With "12\n34" received, the run is three bytes ending at the LF, and "34" stays for the next
    // call.
    const auto* lf = static_cast<const char*>(std::memchr(from, kLF, available));
    *lineEnd = lf != nullptr;
    const std::size_t count = lf ? static_cast<std::size_t>(lf - from) + 1 : available;
    in.start += count;
    return {from, count};
}

} // namespace

bool TakeLine(Device* dev, LineBuffer& line) {
    bool lineEnd = false;
    const auto [bytes, count] = TakeRun(dev, &lineEnd);
    line.Append(bytes, count);
    return lineEnd;
}

bool SkipLine(Device* dev) {
    bool lineEnd = false;
    TakeRun(dev, &lineEnd);
    return lineEnd;
}

bool WriteBytes(Device* dev, const char* bytes, int count) {
    // A negative count writes nothing.
    return WriteDevice(dev, bytes, count > 0 ? static_cast<std::size_t>(count) : 0);
}

void EndOverlongLine(Device* dev, LineBuffer& line) {
    if (!line.Overlong())
        return;
    if (IsTestMode())
        TraceBytes(line.Data(), kTraceReceived, true, dev, line.Length());
    else
        dev->CountFrameWithoutReading();
    line.Clear();
}

bool HandOnFrame(Device* dev, FrameParser parser, LineBuffer& line) {
    if (IsTestMode()) {
        TraceBytes(line.Data(), kTraceReceived, true, dev, line.Length());
        return true;
    }
    // A line that lost bytes inside it does not end as the scale sent it: no reading is made of it.
    if (dev->m_received.cutLine && dev->m_received.start == dev->m_received.end) {
        dev->CountFrameWithoutReading();
        return false;
    }
    const bool reading = ParseFrame(dev, parser, line.Data());
    // The parser found a reading in the kept bytes, so the dropped ones are counted here; when it
    // finds none, its own drop counts the line once.
    if (reading && line.Overlong())
        dev->CountFrameWithoutReading();
    return reading;
}

void GatherPlainLines(Device* dev) {
    // NAK and CAN are passed as extra line endings besides LF.
    GatherLines(dev, std::string{kNAK, kCAN});
}

void EndSession(Device* dev, int code) {
    if (code == kStatusStopped)
        PostSessionStopped(dev);
    else
        PostSessionError(dev, code);
}

void EndAfterFailedRead(Device* dev) {
    EndSession(dev, StopSeen(dev) ? kStatusStopped : kStatusReadError);
}

bool WaitForRequest(Device* dev) {
    for (;;) {
        // Index 0 is the stop event, 1 the request; any other result waits again.
        const int event = platform::WaitForAny({&dev->StopEvent, &dev->RequestEvent});
        if (event == 0) {
            EndSession(dev, kStatusStopped);
            return false;
        }
        if (event == 1)
            return true;
    }
}
