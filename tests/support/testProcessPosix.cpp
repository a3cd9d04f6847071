#include "support/testProcess.h"

#include <cstdlib>
#include <unistd.h>

namespace testProcess {

int id() { return static_cast<int>(getpid()); }

void setDefaultEnv(const char* name, const char* value) { setenv(name, value, 0); }

void setEnv(const char* name, const char* value) { setenv(name, value, 1); }

void unsetEnv(const char* name) { unsetenv(name); }

}  // namespace testProcess
