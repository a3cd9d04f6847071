#include "netdmx/sourceName.h"

#include <algorithm>

#include "netdmx/sacnPacket.h"
#include "version/version.h"

namespace netdmx {

namespace {

bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string SacnSourceName(std::string_view hostName)
{
    std::string name(ApplicationTitle);
    if (!hostName.empty()) {
        name += ' ';
        name += hostName;
    }
    std::size_t length = std::min(name.size(), SacnSourceNameField - 1);
    // Cut before the character that would not fit whole.
    if (length < name.size())
        while (length > 0 && isUtf8Continuation(name[length]))
            --length;
    name.resize(length);
    return name;
}

}  // namespace netdmx
