#pragma once
// Opening a file whose name a user gave. Such a name may lead to a FIFO, a device or a folder:
// open(2) of a FIFO without a writer waits for one forever, and /dev/zero reads until memory
// runs out. Every reader and writer of such a file opens it here, without waiting, and keeps it
// only when it is a regular file.

#include <cerrno>
#include <string>

namespace win {

// errno of a file that is there but is no regular file: a FIFO, a device or a socket. A folder
// gives EISDIR.
inline constexpr int kNotRegularFile = ENOTSUP;

// Opens the native path with the open(2) access flags (O_RDONLY, O_WRONLY or O_RDWR, with
// O_CREAT to create a missing file with mode 0666 less the umask); close-on-exec, never
// truncating, and blocking as usual once open. -1 with errno set when it cannot be opened or is
// no regular file.
int OpenRegularFile(const std::string& path, int flags);

// The reason for an errno value as a user reads it ("not a regular file" for kNotRegularFile).
std::string FileErrorText(int error);

}  // namespace win
