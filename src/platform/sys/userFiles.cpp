// The portable half of the user's files: a file read whole, the folders made, and a file replaced
// by a temporary one beside it; the backends make the system's calls (userFileCalls.h).
#include "platform/sys/userFiles.h"

#include <atomic>

#include "platform/sys/userFileCalls.h"

namespace sys {

using namespace files;

namespace {

// The folder part of `path`, without its last separator; empty for a bare name, the root for a
// file in the root.
std::string folderOf(const std::string& path)
{
    std::size_t at = path.size();
    while (at > 0 && !isSeparator(path[at - 1]))
        --at;
    if (at == 0)
        return {};
    return path.substr(0, at == 1 ? 1 : at - 1);
}

// Makes `folder` and those above it that are missing; empty when it exists afterwards.
std::string makeFolder(const std::string& folder)
{
    if (folder.empty())
        return {};
    std::string error;
    switch (kindOf(folder, error)) {
    case PathKind::Folder:
        return {};
    case PathKind::Other:
        return pathText(folder) + " is not a folder";
    case PathKind::Unknown:
        return pathText(folder) + ": " + error;
    case PathKind::Missing:
        break;
    }
    // Shorter each time; the first folder that exists ends the climb.
    if (const std::string parent = folderOf(folder); parent != folder) {
        if (std::string failed = makeFolder(parent); !failed.empty())
            return failed;
    }
    if (!makeOneFolder(folder, error))
        return "cannot make the folder " + pathText(folder) + ": " + error;
    return {};
}

}  // namespace

SystemFile::SystemFile(SystemFile&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = NoHandle;
}

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = NoHandle;
    }
    return *this;
}

SystemFile::~SystemFile()
{
    close();
}

bool SystemFile::isOpen() const
{
    return handle_ != NoHandle;
}

FileRead readWholeFile(const std::string& path, std::size_t maxBytes)
{
    FileRead read;
    OpenError failed;
    SystemFile file = SystemFile::openForReading(path, failed);
    if (!file.isOpen()) {
        read.status = failed.missing ? FileRead::Status::Missing : FileRead::Status::Failed;
        read.error = failed.text;
        return read;
    }
    char buffer[4096];
    for (;;) {
        const std::optional<std::size_t> got = file.read(buffer, sizeof buffer, read.error);
        if (!got)
            break;
        if (*got == 0) {
            read.status = FileRead::Status::Read;
            break;
        }
        if (read.content.size() + *got > maxBytes) {
            read.error = "larger than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        read.content.append(buffer, *got);
    }
    if (read.status != FileRead::Status::Read)
        read.content.clear();
    return read;
}

std::string replaceFile(const std::string& path, const std::string& content, FileAccess access)
{
    std::string target;
    std::string error;
    if (!fileBehind(path, target, error))
        return "cannot replace " + pathText(path) + ": " + error;
    const std::string folder = folderOf(target);
    if (std::string failed = makeFolder(folder); !failed.empty())
        return failed;

    // A name of this process's own beside the file, so that the move stays within one file system.
    static std::atomic<unsigned> written{0};
    const std::string temporary =
        target + ".new-" + std::to_string(processId()) + "-" + std::to_string(written.fetch_add(1));
    OpenError failed;
    SystemFile file = SystemFile::createNew(temporary, target, access, failed);
    if (!file.isOpen() && failed.exists) {
        // Left by an earlier process of the same id that ended in the middle of a write.
        removeFile(temporary);
        file = SystemFile::createNew(temporary, target, access, failed);
    }
    const std::string here = folder.empty() ? "." : folder;
    if (!file.isOpen())
        return "cannot write into " + pathText(here) + ": " + failed.text;
    if (!file.writeFlushAndClose(content, error)) {
        removeFile(temporary);
        return "cannot write " + pathText(temporary) + ": " + error;
    }
    if (!moveOver(temporary, target, error)) {
        removeFile(temporary);
        return "cannot replace " + pathText(target) + ": " + error;
    }
    syncFolder(here);
    return {};
}

}  // namespace sys
