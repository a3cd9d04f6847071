// Every way Windows asks the program to end runs the same orderly end: run() returns and the
// program exits with 0. Each case runs the probe program in a process of its own, since the
// end of a message loop is for good.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

std::string probePath()
{
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    return path.substr(0, path.find_last_of("\\/") + 1) + "uiShutdownProbe.exe";
}

// Waits up to 20 s for a top-level window of the class (null: any) and caption.
HWND waitForWindow(const char* windowClass, const std::string& caption)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (HWND h = FindWindowA(windowClass, caption.c_str()))
            return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

enum class Request { Close, EndSession, Taskkill };

struct Case {
    const char* name;
    Request request;
    bool boxOpen;  // the probe's show handler holds an error box open when the request comes
};

class Shutdown : public ::testing::TestWithParam<Case> {};

void runTaskkill(DWORD pid)
{
    std::string command = "taskkill.exe /PID " + std::to_string(pid);  // no /F: it asks politely
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace

TEST_P(Shutdown, EndsTheLoopAndExitsWithZero)
{
    const Case& c = GetParam();
    const std::string caption = std::string("Shutdown probe ") + c.name + " " + std::to_string(GetCurrentProcessId());
    std::string command = "\"" + probePath() + "\" \"" + caption + "\"" + (c.boxOpen ? " box" : "");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << command;
    HWND form = waitForWindow(nullptr, caption);
    ASSERT_NE(form, nullptr);
    if (c.boxOpen)
        ASSERT_NE(waitForWindow("#32770", "Shutdown probe"), nullptr);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the loop is running

    switch (c.request) {
    case Request::Close:
        PostMessageA(form, WM_CLOSE, 0, 0);
        break;
    case Request::EndSession: {
        DWORD_PTR answer = 0;
        ASSERT_TRUE(SendMessageTimeoutA(form, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
        EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));  // the program never holds the session
        // The window may be gone already: the query has started the end.
        SendMessageTimeoutA(form, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        break;
    }
    case Request::Taskkill:
        runTaskkill(pi.dwProcessId);
        break;
    }

    const bool ended = WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(pi.hProcess, 99);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(ended) << "the probe did not end";
    EXPECT_EQ(code, 0u);
}

INSTANTIATE_TEST_SUITE_P(Requests, Shutdown,
                         ::testing::Values(Case{"close", Request::Close, false},
                                           Case{"endSession", Request::EndSession, false},
                                           Case{"taskkill", Request::Taskkill, false},
                                           Case{"closeWithBox", Request::Close, true},
                                           Case{"endSessionWithBox", Request::EndSession, true},
                                           Case{"taskkillWithBox", Request::Taskkill, true}),
                         [](const auto& info) { return std::string(info.param.name); });
