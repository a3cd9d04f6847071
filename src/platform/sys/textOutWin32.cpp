#include "platform/sys/textOut.h"

#include <windows.h>

namespace sys {

namespace {

// Windows' line ends, as the C runtime writes text to a handle.
std::string withCrLf(const std::string& text)
{
    std::string converted;
    for (const char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

bool writeAll(HANDLE handle, const std::string& bytes)
{
    DWORD written = 0;
    for (std::size_t at = 0; at < bytes.size(); at += written) {
        if (!WriteFile(handle, bytes.data() + at, DWORD(bytes.size() - at), &written, nullptr) || written == 0)
            return false;
    }
    return true;
}

// (1) The inherited standard handle. A GUI program started without redirection has none, or one
// of no known type.
bool writeInherited(TextStream stream, const std::string& text)
{
    const HANDLE handle = GetStdHandle(stream == TextStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN)
        return false;
    return writeAll(handle, withCrLf(text));
}

// (2) The console of the prompt that started the program, in UTF-16 so that it shows the
// program's (ANSI) text whatever the console's code page.
bool writeParentConsole(const std::string& text)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        const std::string lines = "\r\n" + withCrLf(text);
        const int length = MultiByteToWideChar(CP_ACP, 0, lines.data(), int(lines.size()), nullptr, 0);
        std::wstring wide(std::size_t(length), L'\0');
        MultiByteToWideChar(CP_ACP, 0, lines.data(), int(lines.size()), wide.data(), length);
        DWORD count = 0;
        written = WriteConsoleW(console, wide.data(), DWORD(wide.size()), &count, nullptr) != 0;
        CloseHandle(console);
    }
    FreeConsole();
    return written;
}

}  // namespace

void writeText(TextStream stream, const std::string& text, const std::string& title)
{
    if (writeInherited(stream, text) || writeParentConsole(text))
        return;
    // (3) Nowhere to write: a box.
    const UINT icon = stream == TextStream::Error ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | icon);
}

}  // namespace sys
