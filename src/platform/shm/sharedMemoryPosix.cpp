#include "platform/shm/sharedMemory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shm {

namespace {

// POSIX names live in one flat namespace and start with a slash.
std::string systemName(const std::string& name)
{
    return "/" + name;
}

int fdOf(Handle handle)
{
    return static_cast<int>(handle.id);
}

}  // namespace

Handle createOrOpen(const std::string& name, std::size_t size)
{
    const int fd = shm_open(systemName(name).c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return {};
    struct stat st {};
    if (fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) < size) {
        // A new region is empty; one made by a reader may not be sized yet. Left small on
        // failure, which mapView then refuses.
        [[maybe_unused]] const bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
    }
    return Handle{fd};
}

View mapView(Handle handle, std::size_t minSize)
{
    if (!handle.valid())
        return {};
    struct stat st {};
    if (fstat(fdOf(handle), &st) != 0 || st.st_size <= 0)
        return {};
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size < minSize) {
        errno = EFBIG;
        return {};
    }
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fdOf(handle), 0);
    if (address == MAP_FAILED)
        return {};
    return View{static_cast<std::uint8_t*>(address), size};
}

void unmapView(View& view)
{
    if (view.bytes != nullptr)
        munmap(view.bytes, view.size);
    view = {};
}

void close(Handle& handle)
{
    if (handle.valid())
        ::close(fdOf(handle));
    handle = {};
}

OpenResult openReadOnly(const std::string& name, Handle& handle)
{
    handle = {};
    const int fd = shm_open(systemName(name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return errno == ENOENT ? OpenResult::Missing : OpenResult::Failed;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
        ::close(fd);
        errno = error;
        return OpenResult::Failed;
    }
    handle.id = fd;
    return OpenResult::Opened;
}

std::int64_t readRegion(Handle handle, std::uint8_t* buffer, std::size_t capacity)
{
    // pread rather than a mapping: a region shrunk by another process gives a short read here,
    // where reading a mapping past its new end would raise SIGBUS.
    std::size_t done = 0;
    while (done < capacity) {
        const ssize_t got = pread(fdOf(handle), buffer + done, capacity - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool remove(const std::string& name)
{
    return shm_unlink(systemName(name).c_str()) == 0;
}

std::string lastErrorText()
{
    char buffer[256];
    return strerror_r(errno, buffer, sizeof buffer);  // GNU form: returns the text
}

}  // namespace shm
