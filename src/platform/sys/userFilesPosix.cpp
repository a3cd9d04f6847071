#include "platform/sys/userFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// The folder part of `path`: "." for a bare name, "/" for a file in the root.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes `folder` and those above it that are missing; empty when it exists afterwards.
std::string makeFolder(const std::string& folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? std::string() : folder + " is not a folder";
    if (errno != ENOENT && errno != ENOTDIR)  // ENOTDIR: a file on the way, which the climb finds
        return folder + ": " + errorText(errno);
    const std::string parent = folderOf(folder);
    if (parent != folder) {
        if (std::string failed = makeFolder(parent); !failed.empty())
            return failed;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make the folder " + folder + ": " + errorText(errno);
    return {};
}

bool writeAll(int fd, const std::string& content)
{
    for (std::size_t at = 0; at < content.size();) {
        const ssize_t written = ::write(fd, content.data() + at, content.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        at += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string settingsFile(const std::string& name)
{
    // A relative XDG_CONFIG_HOME is to be ignored, as an unset one.
    std::string config;
    if (const char* set = std::getenv("XDG_CONFIG_HOME"); set != nullptr && set[0] == '/')
        config = set;
    else if (const std::string home = homeFolder(); !home.empty())
        config = home + (home.back() == '/' ? "" : "/") + ".config";
    else
        return {};
    return config + (config.back() == '/' ? "" : "/") + "lumeto-bridge/" + name;
}

FileRead readWholeFile(const std::string& path, std::size_t maxBytes)
{
    FileRead read;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        read.status = errno == ENOENT ? FileRead::Status::Missing : FileRead::Status::Failed;
        read.error = errorText(errno);
        return read;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read.error = errorText(errno);
            break;
        }
        if (got == 0) {
            read.status = FileRead::Status::Read;
            break;
        }
        if (read.content.size() + static_cast<std::size_t>(got) > maxBytes) {
            read.error = "larger than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        read.content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (read.status != FileRead::Status::Read)
        read.content.clear();
    return read;
}

std::string replaceFile(const std::string& path, const std::string& content, FileAccess access)
{
    const std::string folder = folderOf(path);
    if (std::string failed = makeFolder(folder); !failed.empty())
        return failed;

    // A name of this process's own beside the file, so that the rename stays within one file system.
    static std::atomic<unsigned> written{0};
    const std::string temporary =
        path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(written.fetch_add(1));
    const mode_t mode = access == FileAccess::UserOnly ? 0600 : 0666;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process of the same id that ended in the middle of a write.
        ::unlink(temporary.c_str());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    if (fd < 0)
        return "cannot write into " + folder + ": " + errorText(errno);
    // The new file keeps the old one's permissions, or the user's alone.
    struct stat old {};
    if (access == FileAccess::UserOnly)
        ::fchmod(fd, 0600);  // whatever the umask left
    else if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    const bool flushed = writeAll(fd, content) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!flushed || !closed) {
        const int error = !flushed ? writeError : errno;
        ::unlink(temporary.c_str());
        return "cannot write " + temporary + ": " + errorText(error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return "cannot replace " + path + ": " + errorText(error);
    }
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        ::fsync(folderFd);  // some file systems cannot sync a folder; the file is in place all the same
        ::close(folderFd);
    }
    return {};
}

}  // namespace sys
