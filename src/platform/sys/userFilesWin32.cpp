#include "platform/sys/userFiles.h"

#include <atomic>

#include "platform/net/winSocket.h"  // first: Winsock 2 before windows.h

#include <windows.h>

#include <shlobj.h>

namespace sys {

namespace {

std::string lastErrorText()
{
    return net::win::errorText(static_cast<int>(GetLastError()));
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The folder part of `path`, without its last separator; empty for a bare name.
std::string folderOf(const std::string& path)
{
    std::size_t at = path.size();
    while (at > 0 && !isSeparator(path[at - 1]))
        --at;
    return at == 0 ? std::string() : path.substr(0, at - 1);
}

// Makes `folder` and those above it that are missing; empty when it exists afterwards.
std::string makeFolder(const std::string& folder)
{
    // A drive ("C:"), a root ("C:\") or nothing at all: there already, or not to be made.
    if (folder.empty() || (folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':'))
        return {};
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? std::string() : folder + " is not a folder";
    const std::string parent = folderOf(folder);
    if (!parent.empty()) {  // shorter each time; the first folder that exists ends the climb
        if (std::string failed = makeFolder(parent); !failed.empty())
            return failed;
    }
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return "cannot make the folder " + folder + ": " + lastErrorText();
    return {};
}

bool writeAll(HANDLE file, const std::string& content)
{
    DWORD written = 0;
    for (std::size_t at = 0; at < content.size(); at += written) {
        if (!WriteFile(file, content.data() + at, DWORD(content.size() - at), &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string settingsFile(const std::string& name)
{
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableA("APPDATA", buffer, sizeof buffer);
    std::string appData;
    if (length > 0 && length < sizeof buffer)
        appData = buffer;
    else if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK)
        appData = buffer;
    if (appData.empty())
        return {};
    return appData + (isSeparator(appData.back()) ? "" : "\\") + "LumetoNet Bridge\\" + name;
}

FileRead readWholeFile(const std::string& path, std::size_t maxBytes)
{
    FileRead read;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        read.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Status::Missing
                                                                                      : FileRead::Status::Failed;
        read.error = net::win::errorText(static_cast<int>(error));
        return read;
    }
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            read.error = lastErrorText();
            break;
        }
        if (got == 0) {
            read.status = FileRead::Status::Read;
            break;
        }
        if (read.content.size() + got > maxBytes) {
            read.error = "larger than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        read.content.append(buffer, got);
    }
    CloseHandle(file);
    if (read.status != FileRead::Status::Read)
        read.content.clear();
    return read;
}

std::string replaceFile(const std::string& path, const std::string& content, FileAccess)
{
    const std::string folder = folderOf(path);
    if (std::string failed = makeFolder(folder); !failed.empty())
        return failed;

    // A name of this process's own beside the file, so that the move stays within one volume.
    static std::atomic<unsigned> written{0};
    const std::string temporary =
        path + ".new-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(written.fetch_add(1));
    const auto create = [&] {
        return CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = create();
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        // Left by an earlier process of the same id that ended in the middle of a write.
        DeleteFileA(temporary.c_str());
        file = create();
    }
    if (file == INVALID_HANDLE_VALUE)
        return "cannot write into " + (folder.empty() ? std::string(".") : folder) + ": " + lastErrorText();
    const bool flushed = writeAll(file, content) && FlushFileBuffers(file);
    const std::string writeError = flushed ? std::string() : lastErrorText();
    CloseHandle(file);
    if (!flushed) {
        DeleteFileA(temporary.c_str());
        return "cannot write " + temporary + ": " + writeError;
    }
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const std::string error = lastErrorText();
        DeleteFileA(temporary.c_str());
        return "cannot replace " + path + ": " + error;
    }
    return {};
}

}  // namespace sys
