// The user's files of the program: the folder its settings belong in, and a file read or
// replaced whole.
//
// Where the systems differ:
// - Linux: the settings folder is lumeto-bridge in $XDG_CONFIG_HOME (when it is set to an
//   absolute path, as the XDG Base Directory rules ask), else in ~/.config. A file is replaced
//   by writing a temporary file beside it, fsync, and rename over the old one (then the folder
//   is synced, so that the rename itself lasts).
//   A file that is a symbolic link is replaced where the link points (after links to links), so
//   that the link stays and the file keeps its permissions.
// - Windows: the settings folder is "LumetoNet Bridge" in %APPDATA%, the user's roaming
//   application data (the folder the shell names, when the variable is unset). A file is
//   replaced by writing a temporary file beside it, FlushFileBuffers, and MoveFileExW with
//   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
// Either way a crash or a full disk leaves the old file or the new one, never part of one; a
// write that fails removes its temporary file.
//
// Paths are UTF-8, so that any name reaches its file (Windows: converted to the system's UTF-16
// names and back, whatever the ANSI code page). The errors are texts, as the program's texts are
// (Windows: in the ANSI code page), with the paths in them as pathText() gives them.
#pragma once

#include <cstddef>
#include <string>

namespace sys {

// The file `name` in the settings folder, which need not exist yet; empty when the system names
// no place for it. Any thread.
std::string settingsFile(const std::string& name);

struct FileRead {
    enum class Status { Read, Missing, Failed } status = Status::Failed;
    std::string content;  // Read: the whole file
    std::string error;    // Failed: why, in the system's words
};

// The whole of the file at `path`; Failed for a file of more than `maxBytes` bytes too.
FileRead readWholeFile(const std::string& path, std::size_t maxBytes);

// Who may read a file that replaceFile writes: as the old file allowed (a new one as the system's
// defaults allow), or the user alone (Linux: mode 0600; Windows: the user's application data,
// which the system gives the user alone).
enum class FileAccess { AsBefore, UserOnly };

// Replaces the file at `path` with `content`, making its folder first when it is missing (and the
// folders above it). Empty when written, else why not; the old file then stays as it was.
std::string replaceFile(const std::string& path, const std::string& content,
                        FileAccess access = FileAccess::AsBefore);

// `path` as the program's texts carry it, for a message. Windows: in the ANSI code page, a
// character that it lacks shown as '?'. Linux: as it is.
std::string pathText(const std::string& path);
// A path as the command line carries it, as these functions take it. Windows: from the ANSI code
// page (a character that it lacks has become '?' there already). Linux: as it is.
std::string pathFromCommandLine(const std::string& argument);

}  // namespace sys
