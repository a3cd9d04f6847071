// One run of the frame sender: connect, send the frames, check the acknowledgements, report.
#pragma once

#include <atomic>
#include <ostream>

#include "senderOptions.h"

namespace sender {

enum ExitCode {
    ExitOk = 0,
    ExitNetworkError = 1,
    ExitUsage = 2,
    ExitRefused = 3,       // connection refused, or the acknowledgement port is taken
    ExitTimeout = 4,       // no connection or no acknowledgement in time
    ExitWrongAck = 5,
    ExitClosed = 6,        // the bridge closed the TCP connection
};

// Figures go to `out`, problems to `err`. `stop` ends the run early (Ctrl-C), still with the
// summary. Returns one of the exit codes above.
int runSender(const SenderOptions& options, std::ostream& out, std::ostream& err,
              const std::atomic<bool>& stop);

}  // namespace sender
