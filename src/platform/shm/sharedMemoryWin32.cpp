#include "platform/shm/sharedMemory.h"

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace shm {

namespace {

HANDLE handleOf(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle.id);
}

// The region's size as Windows keeps it: a view covers the region's whole pages, so this is the
// size it was created with rounded up to a page.
std::size_t regionSize(const void* view)
{
    MEMORY_BASIC_INFORMATION pages{};
    if (VirtualQuery(view, &pages, sizeof pages) == 0)
        return 0;
    return pages.RegionSize;
}

}  // namespace

Handle createOrOpen(const std::string& name, std::size_t size)
{
    // The paging file backs the region; default security gives this user's session access.
    // A mapping of that name that exists already is opened as it is, whatever its size.
    const HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                           static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32),
                           static_cast<DWORD>(size & 0xFFFFFFFFu), name.c_str());
    if (mapping == nullptr)
        return {};
    return Handle{reinterpret_cast<std::intptr_t>(mapping)};
}

View mapView(Handle handle, std::size_t minSize)
{
    if (!handle.valid())
        return {};
    void* address = MapViewOfFile(handleOf(handle), FILE_MAP_WRITE, 0, 0, 0);
    if (address == nullptr)
        return {};
    const std::size_t size = regionSize(address);
    if (size < minSize) {
        UnmapViewOfFile(address);
        SetLastError(ERROR_FILE_TOO_LARGE);  // what the caller would write does not fit
        return {};
    }
    return View{static_cast<std::uint8_t*>(address), size};
}

void unmapView(View& view)
{
    if (view.bytes != nullptr)
        UnmapViewOfFile(view.bytes);
    view = {};
}

void close(Handle& handle)
{
    if (handle.valid())
        CloseHandle(handleOf(handle));
    handle = {};
}

OpenResult openReadOnly(const std::string& name, Handle& handle)
{
    handle = {};
    const HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    if (mapping == nullptr)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? OpenResult::Missing : OpenResult::Failed;
    handle.id = reinterpret_cast<std::intptr_t>(mapping);
    return OpenResult::Opened;
}

std::int64_t readRegion(Handle handle, std::uint8_t* buffer, std::size_t capacity)
{
    if (!handle.valid())
        return -1;
    const void* view = MapViewOfFile(handleOf(handle), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr)
        return -1;
    // A mapping never changes its size, so the view stays whole while we copy.
    const std::size_t count = std::min(capacity, regionSize(view));
    std::memcpy(buffer, view, count);
    UnmapViewOfFile(view);
    return static_cast<std::int64_t>(count);
}

bool remove(const std::string&)
{
    // A region ends with its last handle in any process; no name is left to remove.
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

std::string lastErrorText()
{
    const DWORD error = GetLastError();
    char buffer[256] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                       buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "Error " + std::to_string(error) + "." : text;
}

}  // namespace shm
