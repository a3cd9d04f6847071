#include "platform/sys/userFileCalls.h"
#include "platform/sys/userFiles.h"

#include <cerrno>
#include <climits>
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

std::string pathText(const std::string& path)
{
    return path;
}

std::string pathFromCommandLine(const std::string& argument)
{
    return argument;
}

namespace files {

SystemFile SystemFile::openForReading(const std::string& path, OpenError& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error.missing = errno == ENOENT;
        error.text = errorText(errno);
    }
    return SystemFile(fd);
}

SystemFile SystemFile::createNew(const std::string& path, const std::string& permissionsOf, FileAccess access,
                                 OpenError& error)
{
    const mode_t mode = access == FileAccess::UserOnly ? 0600 : 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error.exists = errno == EEXIST;
        error.text = errorText(errno);
        return SystemFile(fd);
    }
    // The new file keeps the old one's permissions, or the user's alone.
    struct stat old {};
    if (access == FileAccess::UserOnly)
        ::fchmod(fd, 0600);  // whatever the umask left
    else if (::stat(permissionsOf.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    return SystemFile(fd);
}

void SystemFile::close()
{
    if (isOpen())
        ::close(static_cast<int>(handle_));
    handle_ = NoHandle;
}

std::optional<std::size_t> SystemFile::read(char* buffer, std::size_t size, std::string& error)
{
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            error = errorText(errno);
            return std::nullopt;
        }
    }
}

bool SystemFile::writeFlushAndClose(const std::string& content, std::string& error)
{
    const int fd = static_cast<int>(handle_);
    handle_ = NoHandle;
    int failure = 0;
    for (std::size_t at = 0; at < content.size() && failure == 0;) {
        const ssize_t written = ::write(fd, content.data() + at, content.size() - at);
        if (written > 0)
            at += static_cast<std::size_t>(written);
        else if (written == 0)
            failure = ENOSPC;
        else if (errno != EINTR)
            failure = errno;
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        error = errorText(failure);
    return failure == 0;
}

PathKind kindOf(const std::string& path, std::string& error)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::Other;
    if (errno == ENOENT || errno == ENOTDIR)  // ENOTDIR: a file on the way, which the climb finds
        return PathKind::Missing;
    error = errorText(errno);
    return PathKind::Unknown;
}

bool makeOneFolder(const std::string& folder, std::string& error)
{
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    error = errorText(errno);
    return false;
}

bool isSeparator(char c)
{
    return c == '/';
}

bool fileBehind(const std::string& path, std::string& file, std::string& error)
{
    file = path;
    // As many links as the system itself follows in one path.
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return true;  // the file, or nothing yet: it is made there
        char target[PATH_MAX];
        const ssize_t length = ::readlink(file.c_str(), target, sizeof target);
        if (length < 0 || length == sizeof target) {
            error = errorText(length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string named(target, static_cast<std::size_t>(length));
        if (!named.empty() && named.front() == '/') {
            file = named;
        } else {  // relative to the link's folder
            const auto slash = file.rfind('/');
            file = slash == std::string::npos ? named : file.substr(0, slash + 1) + named;
        }
    }
    error = errorText(ELOOP);
    return false;
}

bool moveOver(const std::string& from, const std::string& to, std::string& error)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = errorText(errno);
    return false;
}

void removeFile(const std::string& path)
{
    ::unlink(path.c_str());
}

void syncFolder(const std::string& folder)
{
    if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::fsync(fd);  // some file systems cannot sync a folder; the file is in place all the same
        ::close(fd);
    }
}

unsigned long processId()
{
    return static_cast<unsigned long>(::getpid());
}

}  // namespace files

}  // namespace sys
