/*
 * Take resolves links, opens the lock file beside the target and tries a non-blocking exclusive
 * flock on it. On contention it reads the holder's name from the file. On success it checks that
 * the locked file is still the one at the path, writes this program's name and process id into it,
 * and keeps the descriptor open. Release removes the file and closes the descriptor.
 */
#include "platform/file_holder.h"

#include "platform/file_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// For example, "a/b.xlsx" gives {"a", "b.xlsx"}, "/x" gives {"/", "x"}, and "x" gives {".", "x"}.
std::pair<std::string, std::string> Split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The process name the kernel reports, without its trailing newline, or "Pondra" when it cannot be
// read.
std::string ProgramName() {
    char buffer[64] = {};
    const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? ::read(fd, buffer, sizeof buffer - 1) : -1;
    if (fd >= 0)
        ::close(fd);
    std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "Pondra" : text;
}

} // namespace

std::string FileHolder::Take(const std::string& path) {
    Release();
    const auto [folder, name] = Split(ResolveLinks(path));
    const std::string lockPath = folder + "/." + name + ".pondra-lock";
    // A retry happens only when the lock file was replaced between the open and the check. After
    // ten such retries "" is returned and m_fd stays -1.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // O_NOFOLLOW makes the open fail when a symbolic link sits at the lock path; any failed
        // open returns "".
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            return "";
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char buffer[256] = {};
            const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
            ::close(fd);
            std::string holder(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            while (!holder.empty() && holder.back() == '\n')
                holder.pop_back();
            return holder.empty() ? "another program" : holder;
        }
        // A holder that let go removes the file: a lock taken on a file that was removed
        // meanwhile is no claim, and the claim is made again on the file there now.
        struct stat held {
        }, named{};
        // The same inode on the same device means that the locked descriptor is the file that the
        // path names now.
        if (::fstat(fd, &held) != 0 || ::stat(lockPath.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        const std::string holder = ProgramName() + " (process " + std::to_string(::getpid()) + ")\n";
        // The file is truncated first, so a shorter name leaves no tail of an earlier holder's
        // line.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, holder.data(), holder.size(), 0) < 0) {
            // The claim holds without the name; another program is told "another program".
        }
        m_fd = fd;
        m_lockPath = lockPath;
        return "";
    }
    return "";
}

// The file is removed while it is still locked, so a program that opened it meanwhile fails the
// inode check in Take and opens again.
void FileHolder::Release() {
    if (m_fd < 0)
        return;
    ::unlink(m_lockPath.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_lockPath.clear();
}

} // namespace platform
