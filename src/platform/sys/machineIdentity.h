// Who this machine and its user are, as long-lived names (for identifiers that stay the same
// from one run to the next).
#pragma once

#include <string>

namespace sys {

// This machine's identity, set when the system was installed: Linux /etc/machine-id (or
// /var/lib/dbus/machine-id), Windows the MachineGuid of HKLM\SOFTWARE\Microsoft\Cryptography.
// False when none can be read. Any thread.
bool machineIdentity(std::string& identity);

// The name of the user the program runs as; false when it cannot be told. Any thread.
bool userName(std::string& name);

}  // namespace sys
