// Text for the user from a program that may have no console: the bridge's --help, --version
// and the line about wrong use of its command line.
//
// Where the systems differ:
// - Linux: standard output or standard error, as any program.
// - Windows: the bridge is a GUI program, which gets no console. The text goes (1) to the
//   standard handle the program inherited, when it has one (output redirected in a script, or
//   Wine started from a Linux shell); else (2) to the console of the prompt that started it
//   (AttachConsole(ATTACH_PARENT_PROCESS)); the prompt does not wait for a GUI program, so the
//   text starts on a line of its own after the prompt that is already there; else (3), started
//   from a shortcut or Explorer, into a message box titled `title`, which the call waits for.
#pragma once

#include <string>

namespace sys {

enum class TextStream { Output, Error };

void writeText(TextStream stream, const std::string& text, const std::string& title);

}  // namespace sys
