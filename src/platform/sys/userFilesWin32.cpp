#include "platform/sys/userFileCalls.h"
#include "platform/sys/userFiles.h"

#include "platform/net/winSocket.h"  // first: Winsock 2 before windows.h

#include <windows.h>

#include <shlobj.h>

namespace sys {

namespace {

std::string errorText(DWORD error)
{
    return net::win::errorText(static_cast<int>(error));
}

std::string lastErrorText()
{
    return errorText(GetLastError());
}

std::wstring wide(const std::string& text, UINT codePage)
{
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), converted.data(), length);
    return converted;
}

std::string narrow(const std::wstring& text, UINT codePage)
{
    const int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), converted.data(), length, nullptr,
                        nullptr);
    return converted;
}

// The system's name of a path of ours.
std::wstring systemPath(const std::string& path)
{
    return wide(path, CP_UTF8);
}

}  // namespace

std::string settingsFile(const std::string& name)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH + 1);
    std::string appData;
    if (length > 0 && length < MAX_PATH + 1)
        appData = narrow(buffer, CP_UTF8);
    else if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK)
        appData = narrow(buffer, CP_UTF8);
    if (appData.empty())
        return {};
    return appData + (files::isSeparator(appData.back()) ? "" : "\\") + "LumetoNet Bridge\\" + name;
}

std::string pathText(const std::string& path)
{
    return narrow(systemPath(path), CP_ACP);
}

std::string pathFromCommandLine(const std::string& argument)
{
    return narrow(wide(argument, CP_ACP), CP_UTF8);
}

namespace files {

SystemFile SystemFile::openForReading(const std::string& path, OpenError& error)
{
    const HANDLE file = CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error.missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error.text = errorText(code);
    }
    return SystemFile(reinterpret_cast<std::intptr_t>(file));
}

// The user's application data is the user's alone already.
SystemFile SystemFile::createNew(const std::string& path, const std::string&, FileAccess, OpenError& error)
{
    const HANDLE file = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error.exists = code == ERROR_FILE_EXISTS;
        error.text = errorText(code);
    }
    return SystemFile(reinterpret_cast<std::intptr_t>(file));
}

void SystemFile::close()
{
    if (isOpen())
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = NoHandle;
}

std::optional<std::size_t> SystemFile::read(char* buffer, std::size_t size, std::string& error)
{
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(size), &got, nullptr)) {
        error = lastErrorText();
        return std::nullopt;
    }
    return got;
}

bool SystemFile::writeFlushAndClose(const std::string& content, std::string& error)
{
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    bool written = true;
    DWORD done = 0;
    for (std::size_t at = 0; written && at < content.size(); at += done) {
        written = WriteFile(file, content.data() + at, DWORD(content.size() - at), &done, nullptr);
        if (written && done == 0) {
            SetLastError(ERROR_DISK_FULL);
            written = false;
        }
    }
    written = written && FlushFileBuffers(file);
    if (!written)
        error = lastErrorText();
    close();
    return written;
}

PathKind kindOf(const std::string& path, std::string&)
{
    // A drive ("C:") or its root ("C:\"): there already, or not to be made.
    if (path.size() >= 2 && path.size() <= 3 && path[1] == ':')
        return PathKind::Folder;
    const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::Other;
}

bool makeOneFolder(const std::string& folder, std::string& error)
{
    if (CreateDirectoryW(systemPath(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    error = lastErrorText();
    return false;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool fileBehind(const std::string& path, std::string& file, std::string&)
{
    file = path;
    return true;
}

bool moveOver(const std::string& from, const std::string& to, std::string& error)
{
    if (MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = lastErrorText();
    return false;
}

void removeFile(const std::string& path)
{
    DeleteFileW(systemPath(path).c_str());
}

void syncFolder(const std::string&) {}

unsigned long processId()
{
    return GetCurrentProcessId();
}

}  // namespace files

}  // namespace sys
