// What every run-mode engine shares: the control bytes, the line buffer that collects one frame,
// byte reads, the stop check, "Test" mode, and handing a finished frame on.
//
// The engines take the scale's bytes one at a time as the protocols describe them, but each read
// of the link takes all it holds (Device::m_received), so that a byte costs neither a lock nor a
// system call; the stream engine takes whole runs up to the line end.
#pragma once

#include "comms/session.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr char kEOT = 0x04;
constexpr char kACK = 0x06;
constexpr char kSTX = 0x02;
constexpr char kETX = 0x03;
constexpr char kLF = 0x0A;
constexpr char kDC1 = 0x11;
constexpr char kNAK = 0x15;
constexpr char kCAN = 0x18;

inline bool IsNakOrCan(char byte) {
    return byte == kNAK || byte == kCAN;
}

// NAK or CAN bytes in one transaction that make it the scale's error.
constexpr int kNakCanLimit = 10;

// The bytes of one frame, up to and including its LF; at most 255 bytes, always NUL-terminated.
// A line that grows past 255 bytes without an LF keeps its last 255: the bytes before them are
// dropped, so that a frame sent after noise without a line end still reaches the parser whole, as
// it does after a short run of noise, and the next LF ends the line as usual. Whether the line is
// a reading is the parser's rule; the dropped bytes count as a frame that held no reading. In
// "Test" mode the kept bytes are traced.
class LineBuffer {
public:
    static constexpr int kSize = 256;
    static constexpr int kMaxFrame = kSize - 1;

    void Append(char byte) {
        if (m_length == kMaxFrame) {
            std::memmove(m_bytes.data(), m_bytes.data() + 1, kMaxFrame - 1);
            --m_length;
            ++m_dropped;
        }
        m_bytes[m_length++] = byte;
    }
    // Appends `count` bytes, as that many calls of Append(byte) would.
    void Append(const char* bytes, std::size_t count) {
        const auto length = static_cast<std::size_t>(m_length);
        if (count >= kMaxFrame) {
            m_dropped += length + (count - kMaxFrame);
            std::memcpy(m_bytes.data(), bytes + (count - kMaxFrame), kMaxFrame);
            m_length = kMaxFrame;
            return;
        }
        const std::size_t excess = length + count > kMaxFrame ? length + count - kMaxFrame : 0;
        if (excess > 0) {
            std::memmove(m_bytes.data(), m_bytes.data() + excess, length - excess);
            m_dropped += excess;
        }
        std::memcpy(m_bytes.data() + (length - excess), bytes, count);
        m_length = static_cast<int>(length - excess + count);
    }
    // Empties the buffer (and forgets the bytes dropped).
    void Clear() {
        std::fill(m_bytes.begin(), m_bytes.begin() + m_length, '\0');
        m_length = 0;
        m_dropped = 0;
    }
    char* Data() { return m_bytes.data(); }
    const char* Data() const { return m_bytes.data(); }
    int Length() const { return m_length; }
    // True when the line grew past 255 bytes; Dropped() is the number of bytes it lost.
    bool Overlong() const { return m_dropped > 0; }
    std::uint64_t Dropped() const { return m_dropped; }

private:
    std::array<char, kSize> m_bytes{};
    int m_length = 0;
    std::uint64_t m_dropped = 0;
};

// True when the output mode is "Test" (looked up afresh at every call).
bool IsTestMode();

// A zero-time look at the stop event, which takes no lock; an auto-reset event, so a stop is seen
// once.
inline bool StopSeen(Device* dev) {
    return dev->StopEvent.Wait(0);
}

enum class ByteRead { Data, Timeout, Failed };
// Data when received bytes are waiting, at once when some are; else one read of all the link
// holds, which may time out (Timeout) or fail (Failed).
ByteRead Receive(Device* dev);
// Reads one byte from the scale's link. On Timeout and Failed `*byte` is left as it was.
inline ByteRead ReadOneByte(Device* dev, char* byte) {
    Device::ReceiveBuffer& in = dev->m_received;
    if (in.start == in.end) {
        if (const ByteRead read = Receive(dev); read != ByteRead::Data)
            return read;
    }
    *byte = in.bytes[in.start++];
    return ByteRead::Data;
}
// Takes the received bytes up to and including the next LF, appending them to `line`; true when
// the LF was among them, false when every received byte was taken without one. The same bytes
// one ReadOneByte at a time would give the same line.
bool TakeLine(Device* dev, LineBuffer& line);
// Drops the received bytes up to and including the next LF; true when the LF was among them.
bool SkipLine(Device* dev);

// Writes `count` bytes to the scale's link; false when the write failed.
bool WriteBytes(Device* dev, const char* bytes, int count);

// A silence ends an over-long line: no frame is that long, so its bytes were noise, and the byte
// after the silence starts a new line (the frame a scale sends after noise and a pause is read whole,
// without the noise before it). The bytes count as a frame that held no reading; in "Test" mode they
// are traced instead. A line of 255 bytes or fewer is left as it is.
void EndOverlongLine(Device* dev, LineBuffer& line);

// Hands a finished frame on: outside "Test" mode to the parser, which runs holding the
// scale's readings lock so that the GUI thread never sees half a reading; in "Test" mode to the
// trace, as received with line end. Returns false when the parser found no reading in the frame.
// The bytes an over-long line dropped count as a frame that held no reading (when the rest of the
// line held none either, the parser's drop counts the line once).
bool HandOnFrame(Device* dev, FrameParser parser, LineBuffer& line);

// The plain engines' frames end with LF; NAK and CAN, which the command and manual engines act
// on at once, end a line as well, so that they are not held back until an LF comes.
void GatherPlainLines(Device* dev);

// Posts the session's final code (PostSessionStopped for code 9, else PostSessionError).
void EndSession(Device* dev, int code);
// A link that failed ends the session: as a stop when the user stopped the scale (Stop closes the
// link under a waiting read), otherwise as a read failure.
void EndAfterFailedRead(Device* dev);
// Waits for the next request; a stop instead posts code 9 and gives false.
bool WaitForRequest(Device* dev);
