#include "platform/sys/hostLookup.h"

#include <unistd.h>

#include "platform/net/posixSocket.h"

namespace sys {

bool readHostName(char* buffer, std::size_t size)
{
    return gethostname(buffer, size) == 0;
}

std::optional<std::uint32_t> resolveIPv4(const std::string& name)
{
    return net::resolveIPv4(name);
}

// A host name usually resolves through /etc/hosts to 127.0.1.1 or 127.0.0.1, which tells a show
// player nothing.
std::string addressToShow(const std::string& resolved)
{
    return ShownHostAddress(resolved, interfaceAddresses());
}

}  // namespace sys
