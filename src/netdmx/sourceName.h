// The name under which the bridge's sACN packets come, as consoles and monitors list it.
#pragma once

#include <string>
#include <string_view>

namespace netdmx {

// "Receive Data From LumetoNet", a space and `hostName` (the program's name alone when the host
// name is empty), cut to the 63 bytes that the packets carry, never inside a UTF-8 character.
std::string SacnSourceName(std::string_view hostName);

}  // namespace netdmx
