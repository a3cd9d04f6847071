#include "childProcess.h"

#include <cstring>
#include <cwchar>
#include <fstream>
#include <sstream>

#include <windows.h>

namespace runner {

namespace {

// One argument as the C runtime splits a command line again: quoted when it holds blanks or
// quotes, with the backslashes before a quote doubled.
std::string quoted(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

std::string commandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& arg : argv)
        line += (line.empty() ? "" : " ") + quoted(arg);
    return line;
}

std::wstring wide(const std::string& utf8)
{
    std::wstring converted(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()),
                                                                        nullptr, 0)),
                           L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), converted.data(), int(converted.size()));
    return converted;
}

// This process's environment with `changes` (UTF-8) set on top, in UTF-16
// (CREATE_UNICODE_ENVIRONMENT), so that a value the ANSI code page lacks arrives whole.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        bool replaced = false;
        for (const auto& [name, value] : changes)
            replaced = replaced || _wcsnicmp(entry, wide(name + "=").c_str(), name.size() + 1) == 0;
        if (!replaced)
            block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : changes)
        block.append(wide(name + "=" + value)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Runs a program to its end, its output discarded; its exit code, or -1.
int runQuietly(const std::string& line)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string mutableLine = line;
    if (!CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &info))
        return -1;
    WaitForSingleObject(info.hProcess, 30000);
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(info.hProcess, &code) && code != STILL_ACTIVE;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return ended ? int(code) : -1;
}

// A new file for what the program prints, its handle inheritable; null (with the reason) when
// none can be made.
HANDLE printFile(std::string& path, std::string& error)
{
    char folder[MAX_PATH] = {};
    char name[MAX_PATH] = {};
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "cld", 0, name) == 0) {
        error = "no temporary file for the program's output";
        return nullptr;
    }
    path = name;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        return file;
    error = "cannot open " + path + " for the program's output";
    return nullptr;
}

std::string textOf(const std::string& path)
{
    std::ifstream file(path);  // text mode: line ends read as '\n'
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string ProcessEnd::describe() const
{
    if (timedOut)
        return "still running at the deadline (killed)";
    return "exited with code " + std::to_string(code);
}

std::vector<EndRequest> endRequests() { return {{"taskkill", 0}}; }

struct ChildProcess::Impl {
    HANDLE process = nullptr;
    DWORD id = 0;
    std::string outputPath;
    std::string errorsPath;  // empty: standard error goes with the output
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess()
{
    if (impl_->process != nullptr) {
        TerminateProcess(impl_->process, 1);
        WaitForSingleObject(impl_->process, 5000);
        CloseHandle(impl_->process);
    }
    for (const std::string& path : {impl_->outputPath, impl_->errorsPath})
        if (!path.empty())
            DeleteFileA(path.c_str());
}

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         std::string& error, ErrorStream errorStream)
{
    const HANDLE output = printFile(impl_->outputPath, error);
    if (output == nullptr)
        return false;
    HANDLE errors = output;
    if (errorStream == ErrorStream::Apart && (errors = printFile(impl_->errorsPath, error)) == nullptr) {
        CloseHandle(output);
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    // The program inherits its standard handles and nothing else: an inherited socket of the
    // caller would keep the caller's port bound for as long as the program runs.
    HANDLE inherited[] = {input, output, errors};
    const DWORD inheritedSize = errors == output ? 2 * sizeof(HANDLE) : sizeof inherited;
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::string attributes(attributesSize, '\0');
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    if (InitializeProcThreadAttributeList(list, 1, 0, &attributesSize) &&
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, inheritedSize,
                                  nullptr, nullptr))
        startup.lpAttributeList = list;
    PROCESS_INFORMATION info{};
    std::string line = commandLine(argv);
    std::wstring block = environmentBlock(environment);
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, block.data(),
                                        nullptr, &startup.StartupInfo, &info);
    const DWORD startError = GetLastError();
    if (startup.lpAttributeList != nullptr)
        DeleteProcThreadAttributeList(list);
    CloseHandle(output);
    if (errors != output)
        CloseHandle(errors);
    CloseHandle(input);
    if (!started) {
        error = "cannot start " + argv.front() + ": error " + std::to_string(startError);
        return false;
    }
    CloseHandle(info.hThread);
    impl_->process = info.hProcess;
    impl_->id = info.dwProcessId;
    return true;
}

bool ChildProcess::running()
{
    return impl_->process != nullptr && WaitForSingleObject(impl_->process, 0) == WAIT_TIMEOUT;
}

bool ChildProcess::requestEnd(const EndRequest*)
{
    // Without /F taskkill asks politely: it closes the program's windows.
    return running() && runQuietly("taskkill /PID " + std::to_string(impl_->id)) == 0;
}

void ChildProcess::kill()
{
    if (running())
        TerminateProcess(impl_->process, 1);
    wait(std::chrono::seconds(10));
}

ProcessEnd ChildProcess::wait(std::chrono::milliseconds timeout)
{
    ProcessEnd end;
    if (impl_->process == nullptr)
        return end;
    if (WaitForSingleObject(impl_->process, DWORD(timeout.count())) != WAIT_OBJECT_0) {
        end.timedOut = true;
        TerminateProcess(impl_->process, 1);
        WaitForSingleObject(impl_->process, 5000);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(impl_->process, &code);
        end.exited = true;
        end.code = int(code);
    }
    CloseHandle(impl_->process);
    impl_->process = nullptr;
    return end;
}

int ChildProcess::id() const { return impl_->process != nullptr ? int(impl_->id) : -1; }

std::string ChildProcess::output() const { return textOf(impl_->outputPath); }

std::string ChildProcess::errors() const
{
    return impl_->errorsPath.empty() ? std::string() : textOf(impl_->errorsPath);
}

}  // namespace runner
