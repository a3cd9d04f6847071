// frameSender: a show-player simulator for testing a rig and the bridge.
#include <csignal>
#include <iostream>

#include "platform/sys/librarySearch.h"
#include "senderOptions.h"
#include "senderRun.h"

namespace {

std::atomic<bool> stopRequested{false};

void onInterrupt(int)
{
    stopRequested = true;
}

}  // namespace

int main(int argc, char** argv)
{
    sys::hardenLibrarySearch();
    sender::SenderOptions options;
    bool help = false;
    std::string error;
    if (!sender::parseSenderOptions({argv + 1, argv + argc}, options, help, error)) {
        if (!error.empty())
            std::cerr << "frameSender: " << error << "\n";
        std::cerr << sender::SenderUsage;
        return sender::ExitUsage;
    }
    if (help) {
        std::cout << sender::SenderUsage;
        return sender::ExitOk;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    return sender::runSender(options, std::cout, std::cerr, stopRequested);
}
