// The test process itself, where the systems differ: its id, for names of a test's own, and its
// environment.
#pragma once

namespace testProcess {

int id();
// Sets an environment variable for this process and the programs it starts, unless it is set.
void setDefaultEnv(const char* name, const char* value);
// The value in UTF-8 (Windows: whatever the ANSI code page).
void setEnv(const char* name, const char* value);
void unsetEnv(const char* name);

}  // namespace testProcess
