#include "netdmx/sendHealth.h"

namespace netdmx {

std::optional<std::string> SendHealth::after(bool sent, std::string_view error)
{
    if (sent == !failing_)
        return std::nullopt;
    failing_ = !sent;
    if (failing_)
        return protocol_ + ": sending fails (" + std::string(error) + "); the output goes on by itself once it works";
    return protocol_ + ": sending works again";
}

}  // namespace netdmx
