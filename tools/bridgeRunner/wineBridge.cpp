#include "wineBridge.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "bridgeProcess.h"

namespace runner {

namespace {

// The name Wine gives a Linux path: drive Z: is the Linux root.
std::string windowsPath(const std::string& path)
{
    std::string windows = "Z:" + std::filesystem::absolute(path).string();
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return windows;
}

}  // namespace

std::string windowsBuildDir()
{
    const char* dir = std::getenv("WINDOWS_BUILD_DIR");
    return dir != nullptr ? dir : "";
}

WineBridge::WineBridge(std::string windowsBuildDir, bool withInterface, std::vector<std::string> wine)
    : folder_(std::move(windowsBuildDir) + "/tests/d2xx/program"),
      withInterface_(withInterface),
      wine_(std::move(wine))
{
    writeLog_ = (std::filesystem::temp_directory_path() /
                 ("lumeto-usb-" + std::to_string(std::random_device{}()) + ".log")).string();
}

WineBridge::~WineBridge()
{
    if (process_.running())
        process_.kill();
    std::error_code ignored;
    std::filesystem::remove(writeLog_, ignored);
}

// The command that runs `program` with `arguments` in the session.
std::vector<std::string> WineBridge::inSession(const std::string& program,
                                               const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv = wine_;
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

bool WineBridge::start(std::string& error, const std::vector<std::string>& arguments)
{
    return process_.start(inSession(folder_ + "/lumeto-bridge.exe", arguments),
                          {{"FTD2XX_STAND_IN_DEVICES", withInterface_ ? InterfaceSerial : ""},
                           {"FTD2XX_STAND_IN_WRITE_LOG", windowsPath(writeLog_)}},
                          error);
}

bool WineBridge::waitUntilListening(std::chrono::milliseconds timeout)
{
    return runner::waitUntilListening(process_, timeout);
}

ProcessEnd WineBridge::close(std::chrono::milliseconds timeout)
{
    runTool(inSession("taskkill", {"/IM", "lumeto-bridge.exe"}));
    return process_.wait(timeout);
}

std::vector<std::vector<std::uint8_t>> WineBridge::usbWrites() const
{
    std::ifstream file(writeLog_, std::ios::binary);
    const std::vector<std::uint8_t> log{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::vector<std::uint8_t>> writes;
    for (std::size_t at = 0; at + 4 <= log.size();) {
        const std::size_t length = log[at] | log[at + 1] << 8 | log[at + 2] << 16 | std::size_t{log[at + 3]} << 24;
        if (log.size() - at - 4 < length)
            break;
        writes.emplace_back(log.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            log.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
        at += 4 + length;
    }
    return writes;
}

ToolRun WineBridge::previewReader(const std::vector<std::string>& arguments) const
{
    return runTool(inSession(folder_ + "/previewReader.exe", arguments));
}

}  // namespace runner
