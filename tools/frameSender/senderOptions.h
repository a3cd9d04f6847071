// The frame sender's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framePattern.h"

namespace sender {

enum class Protocol { Tcp, Udp };

struct SenderOptions {
    Protocol protocol = Protocol::Tcp;
    std::string host = "127.0.0.1";
    int port = 20000;          // 20001 for UDP unless given
    int ackPort = 20002;       // UDP: where the program sends its acknowledgements
    FramePattern pattern;
    double rate = 50;          // frames per second; 0: the next frame as soon as the last is acknowledged
    std::uint64_t count = 1;   // used when duration is 0
    double duration = 0;       // seconds; above 0 it replaces count (never both given)
    bool wrongChecksum = false;
    int timeoutMs = 1000;      // wait for a connection or an acknowledgement
    bool everySecond = false;  // a line of figures each second
};

// Parses the arguments after the program name. False with a message in `error` on a bad
// argument, a missing pattern or options that conflict, and with an empty `error` when there
// are no arguments at all (only the usage is wanted then); `help` is set when help was asked
// for, and then no pattern is needed.
bool parseSenderOptions(const std::vector<std::string>& args, SenderOptions& options, bool& help,
                        std::string& error);

extern const char* const SenderUsage;

}  // namespace sender
