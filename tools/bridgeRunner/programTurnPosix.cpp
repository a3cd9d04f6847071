#include "programTurn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace runner {

ProgramTurn::ProgramTurn()
    : lock_(open("/tmp/lumeto-bridge-program-test.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600))
{
    if (lock_ >= 0)
        flock(int(lock_), LOCK_EX);
}

ProgramTurn::~ProgramTurn()
{
    if (lock_ >= 0)
        close(int(lock_));
}

}  // namespace runner
