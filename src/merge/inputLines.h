// The lines that the consoles' inputs say in the log: a console that comes, goes or ends its
// stream, and an input universe that is full. Pure.
#pragma once

#include <string>

#include "merge/sourceTable.h"

namespace merge {

// "sACN input: console "Desk" (CID ..., priority 100) on universe 11 feeds universe 1".
std::string InputChangeLine(const InputChange& change);

// "sACN" or "Art-Net".
std::string ProtocolName(InputProtocol protocol);
// The CID of an sACN source, the dotted address of an Art-Net controller.
std::string SourceId(const InputSourceInfo& source);

}  // namespace merge
