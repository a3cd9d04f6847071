#include "programTurn.h"

#include <windows.h>

namespace runner {

ProgramTurn::ProgramTurn()
    : lock_(reinterpret_cast<std::intptr_t>(CreateMutexA(nullptr, FALSE, "LumetoBridgeProgramTest")))
{
    // WAIT_ABANDONED (the holder died) hands the turn over as well.
    if (lock_ != 0)
        WaitForSingleObject(reinterpret_cast<HANDLE>(lock_), INFINITE);
}

ProgramTurn::~ProgramTurn()
{
    if (lock_ != 0) {
        ReleaseMutex(reinterpret_cast<HANDLE>(lock_));
        CloseHandle(reinterpret_cast<HANDLE>(lock_));
    }
}

}  // namespace runner
