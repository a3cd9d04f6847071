#include "toolRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace runner {

ToolRun runTool(const std::vector<std::string>& argv)
{
    ToolRun run;
    int pipeFds[2];
    if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (auto& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc == 0) {
        char chunk[4096];
        for (ssize_t got; (got = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
            run.output.append(chunk, std::size_t(got));
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    } else {
        run.output = "cannot start " + argv[0];
    }
    close(pipeFds[0]);
    return run;
}

}  // namespace runner
