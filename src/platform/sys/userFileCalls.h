// The system's calls behind the user's files, one file per backend (userFilesPosix.cpp,
// userFilesWin32.cpp); the portable half (userFiles.cpp) reads and replaces files with them.
// Paths are UTF-8 here too; error texts are the program's texts. Not part of any interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sys/userFiles.h"

namespace sys::files {

// Why an open failed, in the system's words, and what it found at the path.
struct OpenError {
    std::string text;
    bool missing = false;  // no such file, or no such folder on the way
    bool exists = false;   // a new file's name is taken
};

// A file that the system holds open; its destructor closes it.
class SystemFile {
public:
    // An existing file, for reading.
    static SystemFile openForReading(const std::string& path, OpenError& error);
    // A new file for writing, which fails when the name is taken. With FileAccess::AsBefore it gets
    // the permissions of the file at `permissionsOf` where there is one (Linux).
    static SystemFile createNew(const std::string& path, const std::string& permissionsOf, FileAccess access,
                                OpenError& error);

    SystemFile(SystemFile&& other) noexcept;
    SystemFile& operator=(SystemFile&& other) noexcept;
    ~SystemFile();

    bool isOpen() const;
    // At most `size` bytes: how many came (0 at the end), or nothing with the reason in `error`.
    std::optional<std::size_t> read(char* buffer, std::size_t size, std::string& error);
    // Writes all of `content`, flushes it to the disk and closes the file; false with the reason.
    bool writeFlushAndClose(const std::string& content, std::string& error);

private:
    // A descriptor or a HANDLE; a failed open gives -1 on either system (INVALID_HANDLE_VALUE).
    static constexpr std::intptr_t NoHandle = -1;

    explicit SystemFile(std::intptr_t handle) : handle_(handle) {}
    void close();  // the backend's
    std::intptr_t handle_;
};

enum class PathKind { Folder, Other, Missing, Unknown };
// What is at `path`; Unknown when the system cannot tell, with its reason in `error`. A drive
// ("C:", "C:\") counts as a folder.
PathKind kindOf(const std::string& path, std::string& error);
// Makes the one folder `folder` (the user's alone where the system has permissions); one that is
// there already counts as made. False with the reason.
bool makeOneFolder(const std::string& folder, std::string& error);
bool isSeparator(char c);

// The file that a write of `path` replaces: on Linux the one that a symbolic link (and a link to
// a link) names, so that the link stays; else `path`. False with the reason, for a loop of links.
bool fileBehind(const std::string& path, std::string& file, std::string& error);
// Puts `from` in the place of `to` in one step, the write lasting a crash; false with the reason.
bool moveOver(const std::string& from, const std::string& to, std::string& error);
void removeFile(const std::string& path);
// Makes a rename in `folder` last a crash, where the system needs it (Linux).
void syncFolder(const std::string& folder);
unsigned long processId();

}  // namespace sys::files
