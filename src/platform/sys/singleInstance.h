// Whether another copy of the program already runs for this user.
//
// A process claims a name; while it holds the claim, a second claim of the same name by the same
// user fails. The system releases the claim when the process ends, however it ends (a crash or
// SIGKILL included), so a copy that died never blocks the next start.
//
// Where the systems differ:
// - Linux: an exclusive, non-blocking flock on "<name>.lock" in $XDG_RUNTIME_DIR (this user's
//   own runtime directory), or, when that is unset or unusable, on "<name>-<uid>.lock" in the
//   temporary directory. Scope: the user, across all of their sessions on the machine.
// - Windows: a named mutex "Local\<name>" (CreateMutexA; a second copy sees
//   ERROR_ALREADY_EXISTS). Scope: the user's logon session.
#pragma once

#include <cstdint>
#include <string>

namespace sys {

class SingleInstance {
public:
    // Tries to claim `name` (letters, digits, '-' and '_') for this process; never blocks.
    explicit SingleInstance(const std::string& name);
    // Releases the claim, if held.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another running process holds the claim. True when this one holds it, and
    // also when the claim could not be checked at all (no lock file or mutex could be made):
    // a failing check never keeps the program from starting.
    bool first() const { return first_; }

private:
    std::intptr_t handle_ = -1;  // Linux: the lock file's descriptor; Windows: the mutex HANDLE
    bool first_ = true;
};

}  // namespace sys
