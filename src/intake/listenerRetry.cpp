#include "intake/listenerRetry.h"

#include <utility>

void ListenerRetry::NoteStart(bool started, const std::string& what, const std::string& error, Reporter& reporter)
{
    if (started) {
        Forget();  // a box not yet shown would now tell something untrue
        return;
    }
    if (retrying_)
        return;  // a retry that failed again: already said
    reporter.say(what + ": " + error, ReportTo::StandardError);
    retrying_ = true;
    unshownError_ = error;
}

std::string ListenerRetry::TakeUnshownError()
{
    return std::exchange(unshownError_, {});
}

void ListenerRetry::Forget()
{
    retrying_ = false;
    unshownError_.clear();
}
