#include "platform/sys/singleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sys {

namespace {

// O_NOFOLLOW: in the shared temporary directory, someone else's symlink is never followed.
int openLockFile(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int openLock(const std::string& name)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const int fd = openLockFile(std::string(runtime) + "/" + name + ".lock");
        if (fd >= 0)
            return fd;
    }
    // The temporary directory is shared by every user: the user id keeps the claims apart.
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return openLockFile((temp / (name + "-" + std::to_string(::getuid()) + ".lock")).string());
}

}  // namespace

SingleInstance::SingleInstance(const std::string& name)
{
    const int fd = openLock(name);
    if (fd < 0)
        return;  // cannot check: start all the same
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        first_ = errno != EWOULDBLOCK;
        ::close(fd);
        return;
    }
    handle_ = fd;
}

SingleInstance::~SingleInstance()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));  // closing the descriptor drops the lock
}

}  // namespace sys
