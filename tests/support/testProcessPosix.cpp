#include "support/testProcess.h"

#include <cstdlib>
#include <unistd.h>

namespace testProcess {

int id() { return static_cast<int>(getpid()); }

void setDefaultEnv(const char* name, const char* value) { setenv(name, value, 0); }

}  // namespace testProcess
