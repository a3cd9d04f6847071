#include "inNamespace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace netdmxTest {

bool inNamespace(const std::string& name, const std::function<void()>& work, std::string& error)
{
    bool joined = false;
    std::thread([&] {
        const std::string path = "/run/netns/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = path + ": " + std::strerror(errno);
            return;
        }
        joined = setns(fd, CLONE_NEWNET) == 0;
        if (!joined)
            error = "cannot join network namespace " + name + ": " + std::strerror(errno);
        close(fd);
        if (joined)
            work();
    }).join();
    return joined;
}

int socketInNamespace(const std::string& name, int domain, int type, int protocol, std::string& error)
{
    int fd = -1;
    if (!inNamespace(name, [&] {
            fd = socket(domain, type | SOCK_CLOEXEC, protocol);
            if (fd < 0)
                error = std::string("socket: ") + std::strerror(errno);
        }, error))
        return -1;
    return fd;
}

Socket::~Socket()
{
    if (fd >= 0)
        close(fd);
}

}  // namespace netdmxTest
