// Port numbers as the window's edit boxes give them.
#pragma once

#include <string>

// The text read as a decimal integer (optional sign, surrounding blanks allowed); `fallback`
// when it is not a valid 32-bit integer.
int PortFromText(const std::string& text, int fallback);
