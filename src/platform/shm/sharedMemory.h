// Named shared-memory regions: the program writes them, a preview on the same machine reads them.
// Names are plain words ("Lumeto3Dwiev"); each backend places them in its system's namespace of
// the user's session (POSIX: "/Lumeto3Dwiev"; Windows: the name exactly as given, no prefix).
// Not thread-safe by itself: each caller keeps its handles and views on one thread.
//
// Where the systems differ:
// - Lifetime. POSIX: a region outlives the process that created it; closing never removes it,
//   only remove() does. Windows: a region lives while any process holds a handle to it and is
//   gone when the last one closes; there is no name to remove.
// - Size. POSIX: a region that is too small is grown; its size is exact. Windows: a region's size
//   is fixed when it is first created; one that exists already is used as it is and never
//   written past its end, so a too small one is refused by mapView. Windows keeps a region in
//   whole pages (4096 bytes), and that is the size a view and a read see: a region created with
//   1025 bytes offers 4096.
// - Access. POSIX: a new region is accessible to this user only (mode 0600). Windows: default
//   security, which gives this user's logon session access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace shm {

// An open region; invalid when `id` is negative.
struct Handle {
    std::intptr_t id = -1;
    bool valid() const { return id >= 0; }
};

// A writable mapping of a whole region; `bytes` is null when there is none.
struct View {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// Creates the region, or opens it for reading and writing when it already exists. POSIX: a
// region with fewer than `size` bytes is grown to `size`; when that fails the handle is still
// returned, and mapView refuses it. Windows: an existing region keeps its size, and mapView
// refuses it when that is too small. Invalid handle on failure (the name taken by something that
// is not a region, no memory, no access).
Handle createOrOpen(const std::string& name, std::size_t size);

// Maps the whole region for writing, provided it holds at least `minSize` bytes (so a caller
// that writes `minSize` bytes never runs off its end). An empty view on failure.
View mapView(Handle handle, std::size_t minSize);

// Releases a view and a handle and resets them; releasing an empty one does nothing.
void unmapView(View& view);
void close(Handle& handle);

// Opening an existing region for reading only, as a reader does.
enum class OpenResult { Opened, Missing, Failed };
OpenResult openReadOnly(const std::string& name, Handle& handle);

// Copies up to `capacity` bytes from the start of the region into `buffer`; returns how many
// were copied (fewer when the region is smaller), or -1 on failure. Safe even if another process
// shrinks the region meanwhile (POSIX; a Windows region never changes its size).
std::int64_t readRegion(Handle handle, std::uint8_t* buffer, std::size_t capacity);

// POSIX: removes the name, so that the next createOrOpen makes a new region; processes that have
// it open keep their copy. False when there was no such region or it could not be removed.
// Windows: nothing to remove (a region goes with its last handle); does nothing, returns false.
bool remove(const std::string& name);

// Why the last failing call on this thread failed, for a reader's messages.
std::string lastErrorText();

}  // namespace shm
