#include "platform/link.h"

#include "platform/serial_port.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Round up so that a wait never ends a fraction of a millisecond before its deadline.
    return left < 0 ? 0 : static_cast<int>(left) + 1;
}

} // namespace

struct Link::Channel {
    Channel(int fd, Kind kind) : fd(fd), kind(kind), wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // Reads and writes block, with their time-outs in the kernel; Shutdown ends them.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (kind == Kind::Serial)
            bytesPerSecond = SerialBytesPerSecond(fd);
    }
    ~Channel() {
        // Without this a port that another program still holds open (a pty bridge, a port
        // server) would stay exclusive, and could not be opened again by anyone but root.
        if (kind == Kind::Serial)
            ReleaseSerialDevice(fd);
        ::close(fd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    // Makes every pending and later wait on this channel return at once.
    void Shutdown() {
        closed.store(true, std::memory_order_release);
        if (wakeFd >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
        if (kind == Kind::Socket) {
            ::shutdown(fd, SHUT_RDWR); // a blocked recv returns at once, and so does every later one
            return;
        }
        // A blocked read or write of a port made non-blocking gives up once woken; a later one
        // does not wait at all.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        WakeSerialWaiters(fd);
    }
    bool IsClosed() const { return closed.load(std::memory_order_acquire); }
    // Waits until the descriptor is ready for `events` (or hung up) or the deadline passes (none =
    // no deadline); 1 ready, 0 time-out, -1 closed or failed.
    int WaitReady(short events, const Clock::time_point* deadline) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        for (;;) {
            if (IsClosed())
                return -1;
            int r = ::poll(fds, wakeFd >= 0 ? 2 : 1, deadline ? MillisecondsUntil(*deadline) : -1);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || (fds[1].revents & POLLIN))
                return -1;
            if (fds[0].revents & (events | POLLHUP | POLLERR | POLLNVAL))
                return 1;
            if (deadline && Clock::now() >= *deadline)
                return 0;
        }
    }

    // One read of what has come, waiting up to `timeoutMs` for it: the number of bytes read, 0
    // when none came in time. A broken or closed link sets `failed`.
    std::size_t ReadWithin(unsigned char* bytes, std::size_t count, int timeoutMs, bool* cut) {
        if (kind == Kind::Socket)
            return ReceiveWithin(bytes, count, timeoutMs);
        if (gatherLines && canonical)
            return ReadLineWithin(bytes, count, timeoutMs, cut);
        return ReadRawWithin(bytes, count, timeoutMs);
    }

    // A socket: one read that the kernel ends after the time-out.
    std::size_t ReceiveWithin(unsigned char* bytes, std::size_t count, int timeoutMs) {
        if (timeoutMs > 0 && timeoutMs != socketWaitMs) {
            timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
            if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0)
                socketWaitMs = timeoutMs;
        }
        for (;;) {
            // A socket's read() keeps to its receive time-out as recv() does.
            const ssize_t n =
                timeoutMs > 0 ? ::read(fd, bytes, count) : ::recv(fd, bytes, count, MSG_DONTWAIT);
            if (n > 0)
                return static_cast<std::size_t>(n);
            if (n < 0 && errno == EINTR && !IsClosed())
                continue;
            // EAGAIN: the time is up. 0: the peer closed the connection, or Close shut it down.
            failed = IsClosed() || n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            return 0;
        }
    }

    // A serial port read raw: one read that the kernel ends at the first bytes or after the
    // time-out (in tenths of a second).
    std::size_t ReadRawWithin(unsigned char* bytes, std::size_t count, int timeoutMs) {
        const int tenths = timeoutMs <= 0 ? 0 : std::min(255, (timeoutMs + 99) / 100);
        if (tenths != rawTenths) {
            SetSerialReadMode(fd, {false, "", tenths});
            rawTenths = tenths;
        }
        const auto start = Clock::now();
        for (;;) {
            const ssize_t n = ::read(fd, bytes, count);
            if (n > 0) {
                if (gatherLines && EndsLine(bytes[n - 1]))
                    GatherAgain(); // the line is done: the next one is gathered by the kernel
                return static_cast<std::size_t>(n);
            }
            if (n < 0 && errno == EINTR && !IsClosed())
                continue;
            if (n == 0) {
                // Nothing before the time-out; nothing long before it means the line hung up.
                failed = tenths > 0 && Clock::now() - start < std::chrono::milliseconds(tenths * 50);
                return 0;
            }
            // EAGAIN: Close made the port non-blocking. EIO: the other side of the line is gone.
            failed = true;
            return 0;
        }
    }

    // A serial port gathering lines: waits for a whole line. When none comes within the
    // time-out, or within the time the line would need to fill half the kernel's line buffer, the
    // bytes of a line under way are taken raw, and the link stays raw until that line's end.
    std::size_t ReadLineWithin(unsigned char* bytes, std::size_t count, int timeoutMs, bool* cut) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        // At least 10 ms, so that a line faster than any serial port does not turn the wait into
        // a busy loop.
        const auto halfBuffer = std::chrono::milliseconds(
            bytesPerSecond > 0
                ? std::max<long>(10, static_cast<long>(kSerialLineBytes / 2 * 1000 / bytesPerSecond))
                : timeoutMs);
        for (;;) {
            const auto until = std::min(deadline, Clock::now() + halfBuffer);
            const int ready = WaitReady(POLLIN, &until);
            if (ready < 0) {
                failed = true;
                return 0;
            }
            if (ready > 0) {
                const ssize_t n = ::read(fd, bytes, count);
                if (n > 0) {
                    if (cut && SerialLineWasCut(static_cast<std::size_t>(n)))
                        *cut = true;
                    // Bytes that came while the link switched modes end without a line end.
                    if (!EndsLine(bytes[n - 1]))
                        ReadRaw();
                    return static_cast<std::size_t>(n);
                }
                if (n < 0 && (errno == EINTR || errno == EAGAIN) && !IsClosed())
                    continue;
                failed = true; // end of file: the line hung up
                return 0;
            }
            // No line yet: take what has come of one.
            ReadRaw();
            const std::size_t n = ReadRawWithin(bytes, count, 0);
            if (n > 0 || failed)
                return n;
            GatherAgain();
            if (Clock::now() >= deadline)
                return 0;
        }
    }

    bool EndsLine(unsigned char byte) const {
        return byte == '\n' || lineEnds.find(static_cast<char>(byte)) != std::string::npos;
    }
    void GatherAgain() {
        if (SetSerialReadMode(fd, {true, lineEnds, 0}))
            canonical = true;
    }
    void ReadRaw() {
        SetSerialReadMode(fd, {false, "", 0});
        rawTenths = 0;
        canonical = false;
    }

    const int fd;
    const Kind kind;
    const int wakeFd;
    std::atomic<bool> closed{false};
    int bytesPerSecond = 0;

    // One read at a time; the state below belongs to the reader.
    std::mutex readMutex;
    bool failed = false;
    int socketWaitMs = -1; // the socket's receive time-out as last set
    int rawTenths = -1;    // the port's raw read time-out as last set
    bool gatherLines = false;
    bool canonical = false; // the port is in line mode now
    std::string lineEnds;
};

Link::Link() = default;

Link::~Link() {
    Close();
}

void Link::Attach(int fd, Kind kind) {
    auto channel = std::make_shared<Channel>(fd, kind);
    std::shared_ptr<Channel> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::move(m_channel);
        m_channel = std::move(channel);
    }
    if (old)
        old->Shutdown();
}

std::shared_ptr<Link::Channel> Link::Current() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channel;
}

bool Link::IsOpen() const {
    return Current() != nullptr;
}

Link::Kind Link::GetKind() const {
    auto channel = Current();
    return channel ? channel->kind : Kind::Serial;
}

ReadStatus Link::Read(void* buffer, std::size_t count, std::size_t* got, int totalTimeoutMs,
                      int intervalTimeoutMs) {
    return DoRead(buffer, count, got, totalTimeoutMs, intervalTimeoutMs, true, nullptr);
}

ReadStatus Link::ReadAvailable(void* buffer, std::size_t count, std::size_t* got, int timeoutMs, bool* cut) {
    return DoRead(buffer, count, got, timeoutMs, 0, false, cut);
}

void Link::GatherLines(const std::string& lineEnds) {
    auto channel = Current();
    if (!channel || channel->kind != Kind::Serial)
        return;
    std::lock_guard<std::mutex> readLock(channel->readMutex);
    channel->gatherLines = true;
    channel->lineEnds = lineEnds;
    // The bytes already there are read raw; the kernel gathers from the first line end on.
}

ReadStatus Link::DoRead(void* buffer, std::size_t count, std::size_t* got, int totalTimeoutMs,
                        int intervalTimeoutMs, bool untilCount, bool* cut) {
    *got = 0;
    if (cut)
        *cut = false;
    auto channel = Current();
    if (!channel)
        return ReadStatus::Failed;
    std::lock_guard<std::mutex> readLock(channel->readMutex);
    // A socket read, like ReadAvailable, ends with the first bytes that arrive.
    untilCount = untilCount && channel->kind == Kind::Serial;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const auto totalDeadline = Clock::now() + std::chrono::milliseconds(totalTimeoutMs);
    auto deadline = totalDeadline;
    while (*got < count) {
        if (channel->IsClosed())
            return ReadStatus::Failed;
        if (channel->failed)
            return *got > 0 ? ReadStatus::Data : ReadStatus::Failed;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const std::size_t n = channel->ReadWithin(bytes + *got, count - *got,
                                                  static_cast<int>(std::max<decltype(left)>(left, 0)), cut);
        *got += n;
        if (n > 0) {
            if (!untilCount)
                break;
            if (intervalTimeoutMs > 0)
                deadline =
                    std::min(totalDeadline, Clock::now() + std::chrono::milliseconds(intervalTimeoutMs));
            continue;
        }
        if (!channel->failed && Clock::now() >= deadline)
            break;
    }
    return *got > 0 ? ReadStatus::Data : ReadStatus::Timeout;
}

bool Link::Write(const void* buffer, std::size_t count) {
    auto channel = Current();
    if (!channel)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (channel->IsClosed())
            return false;
        ssize_t n = channel->kind == Kind::Socket
                        ? ::send(channel->fd, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                        : ::write(channel->fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The line is busy: wait for room as long as it takes; Close ends the wait.
            if (channel->WaitReady(POLLOUT, nullptr) < 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void Link::Close() {
    std::shared_ptr<Channel> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::move(m_channel);
    }
    if (old)
        old->Shutdown();
}

} // namespace platform
