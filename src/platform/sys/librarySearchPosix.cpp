#include "platform/sys/librarySearch.h"

namespace sys {

// The dynamic loader searches only the system's folders and RUNPATH, never the current folder.
void hardenLibrarySearch() {}

}  // namespace sys
