#include "platform/sys/textOut.h"

#include <cstdio>

namespace sys {

void writeText(TextStream stream, const std::string& text, const std::string&)
{
    std::FILE* to = stream == TextStream::Output ? stdout : stderr;
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

}  // namespace sys
