#include "platform/sys/hostLookup.h"

#include "platform/net/winSocket.h"

namespace sys {

using net::win::started;

bool readHostName(char* buffer, std::size_t size)
{
    return started() && gethostname(buffer, static_cast<int>(size)) == 0;
}

std::optional<std::uint32_t> resolveIPv4(const std::string& name)
{
    return started() ? net::resolveIPv4(name) : std::nullopt;
}

// The host name's first address, as it is.
std::string addressToShow(const std::string& resolved)
{
    return resolved;
}

}  // namespace sys
