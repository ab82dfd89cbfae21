// The open link to a scale: one file descriptor (a serial port or a connected TCP socket) read by
// the scale's worker and closed by the GUI thread. It is isolated here because closing a
// descriptor under a blocked reader is unsafe on POSIX: descriptor numbers are reused at once.
// Close() therefore wakes every pending read and write, and the descriptor is released only when
// the last call that could still use it has returned.
//
// A read costs one wake-up per arrival: a socket read and a raw serial read are one blocking
// read() with the time-out in the kernel (SO_RCVTIMEO, VTIME), which Close ends by shutting the
// socket down or by making the port non-blocking and waking it. A serial link told to gather lines
// lets the kernel collect each line (canonical mode), and wakes once per line.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

enum class ReadStatus {
    Data,    // at least one byte arrived
    Timeout, // no byte within the time-out; the link is still usable
    Failed,  // the link is closed, broken or was closed by the peer
};

class Link {
public:
    enum class Kind { Serial, Socket };

    Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link();

    // Takes ownership of an open descriptor (reads then block, with their time-out in the kernel);
    // closes any link held before.
    void Attach(int fd, Kind kind);
    bool IsOpen() const;
    // The kind of the open link (Serial when none is open).
    Kind GetKind() const;

    // Reads up to `count` bytes. A serial read returns when `count` bytes arrived, when no byte
    // came within `totalTimeoutMs` of the start, or when a gap between two bytes is longer than
    // `intervalTimeoutMs` (0 = no interval limit). A socket read returns as soon as some bytes
    // arrived. `*got` holds the bytes read; bytes that arrived before a failure are reported as
    // Data, and the failure is seen by the next read.
    ReadStatus Read(void* buffer, std::size_t count, std::size_t* got, int totalTimeoutMs,
                    int intervalTimeoutMs = 0);
    // Waits up to `timeoutMs` for the first byte, then returns every byte the link holds, up to
    // `count`, without waiting for more: bytes are handed on as soon as they arrive. On a serial
    // link that gathers lines the wait is for a line end, but a read whose time is up returns the
    // bytes of the line so far, so that a read times out only when no byte came. `*cut` (when
    // given) tells whether the bytes end a line that lost bytes before its end: one longer than
    // the kernel holds, which came faster than the link could look at it.
    ReadStatus ReadAvailable(void* buffer, std::size_t count, std::size_t* got, int timeoutMs,
                             bool* cut = nullptr);
    // Lets a serial link's reads return at line ends (LF, or one of `lineEnds`) rather than at
    // every byte. A line that has not ended when a read's time is up (or sooner on a fast line,
    // before the kernel's line buffer could fill) is read as it comes until its end, and then the
    // link gathers lines again. Does nothing to a socket.
    void GatherLines(const std::string& lineEnds);
    // Writes all bytes, waiting as long as the line needs; false when the link is closed (also
    // while waiting) or the write failed.
    bool Write(const void* buffer, std::size_t count);
    // Closes the link from any thread; pending and later reads and writes fail at once.
    void Close();

private:
    struct Channel;
    std::shared_ptr<Channel> Current() const;
    ReadStatus DoRead(void* buffer, std::size_t count, std::size_t* got, int totalTimeoutMs,
                      int intervalTimeoutMs, bool untilCount, bool* cut);

    mutable std::mutex m_mutex;
    std::shared_ptr<Channel> m_channel;
};

} // namespace platform
