#include "win/regular_file.h"

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

int OpenRegularFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A FIFO opened for writing while nobody reads it, or a device that is not there.
        if (errno == ENXIO)
            errno = kNotRegularFile;
        return -1;
    }
    struct stat info {};
    int failure = 0;
    if (::fstat(fd, &info) != 0)
        failure = errno;
    else if (S_ISDIR(info.st_mode))
        failure = EISDIR;  // a folder opens for reading on Linux but is no file
    else if (!S_ISREG(info.st_mode))
        failure = kNotRegularFile;
    else if (const int status = ::fcntl(fd, F_GETFL); status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        failure = errno;
    if (failure == 0)
        return fd;
    ::close(fd);
    errno = failure;
    return -1;
}

std::string FileErrorText(int error)
{
    if (error == kNotRegularFile)
        return "not a regular file";
    return std::strerror(error);
}

}  // namespace win
