// Telling programs that write the same file apart. Isolated here because it takes POSIX calls
// (flock).
#pragma once

#include <string>

namespace platform {

// A program's claim on a file that it will write later, a workbook during a transfer: a small file
// beside it, ".<name>.pondra-lock", locked (flock) for as long as the claim lasts and naming the
// program that holds it, so that another program that claims the same file learns who holds it.
// The system lets go of the lock when the program ends, however it ends.
class FileHolder {
public:
    FileHolder() = default;
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Claims the file at `path` (the end of its symbolic links). "" when this program holds it
    // now, or when no lock file can be made beside it; otherwise who holds it, as
    // "Pondra (process 1234)".
    std::string Take(const std::string& path);
    // Lets go of the claim and removes the lock file.
    void Release();

private:
    int m_fd = -1;
    std::string m_lockPath;
};

} // namespace platform
