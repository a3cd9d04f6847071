// The test process itself, where the systems differ: its id, for names of a test's own, and its
// environment.
#pragma once

#include <string>

namespace testProcess {

int id();
// Sets an environment variable for this process and the programs it starts, unless it is set.
void setDefaultEnv(const char* name, const char* value);
// Runs a command line through the system's shell, collecting what it prints on stdout into
// `output`; returns its exit code, or -1 when it could not run or did not exit normally.
int runCommand(const std::string& commandLine, std::string& output);

}  // namespace testProcess
