// A listener whose start could not bind. The status monitor starts it again once a second until
// it binds or is switched off, without a word; the failure of the start itself is said on
// standard error at once (also for a start without a screen, where nobody sees a box) and waits
// for its error box, which the window shows once. GUI thread only.
#pragma once

#include <string>

#include "log/reporter.h"

class ListenerRetry {
public:
    // After an attempt to start the listener named `what` ("TCP port 20000"): notes the failure
    // of a first attempt, or the end of retrying once it succeeded.
    void NoteStart(bool started, const std::string& what, const std::string& error, Reporter& reporter);
    bool retrying() const { return retrying_; }
    // The error of a failed start not yet shown in a box; empty when there is none.
    std::string TakeUnshownError();
    // Switched off, or started afresh: no retry, no box.
    void Forget();

private:
    bool retrying_ = false;
    std::string unshownError_;
};
