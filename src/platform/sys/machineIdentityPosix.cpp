#include "platform/sys/machineIdentity.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace sys {

namespace {

// The first line of `path` without surrounding blanks; empty when there is none.
std::string firstLine(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool machineIdentity(std::string& identity)
{
    // systemd's file, then D-Bus's older one, which systems without systemd may have alone.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string line = firstLine(path);
        if (!line.empty()) {
            identity = std::move(line);
            return true;
        }
    }
    return false;
}

bool userName(std::string& name)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_name != nullptr && found->pw_name[0] != '\0') {
        name = found->pw_name;
        return true;
    }
    // A user the password database does not know (a container's numeric user, say).
    const char* fromEnvironment = std::getenv("USER");
    if (fromEnvironment == nullptr || fromEnvironment[0] == '\0')
        return false;
    name = fromEnvironment;
    return true;
}

}  // namespace sys
