#include "programRun.h"

#include <chrono>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

bool startProgram(RunningProgram& program, std::string& error, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& launcher)
{
    if (!program.process.start(error, arguments, launcher))
        return false;
    if (!program.process.waitUntilListening(20s)) {
        error = "the program does not listen on TCP port 20000; it printed:\n" + program.process.output();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!program.watch.open(error) || program.watch.level(1, 1) < 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(1s);  // let start-up settle
    return true;
}

bool stopProgram(RunningProgram& program, std::string& error)
{
    const runner::ProcessEnd end = program.process.stop(15s);
    if (end.exited && end.code == 0)
        return true;
    error = "the program " + end.describe();
    return false;
}

std::vector<std::string> emulatedUsbLauncher()
{
    const std::string launcher = EMULATED_USB_LAUNCHER;
    return launcher.empty() ? std::vector<std::string>{} : std::vector<std::string>{launcher};
}

std::vector<int> emulatorThreads(const std::string& output)
{
    std::vector<int> threads;
    std::istringstream lines(output);
    std::string word;
    for (int tid = 0; lines >> word;)
        if (word == "emulator-thread" && lines >> tid)
            threads.push_back(tid);
    return threads;
}
