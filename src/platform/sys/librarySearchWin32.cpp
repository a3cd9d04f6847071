#include "platform/sys/librarySearch.h"

#include <windows.h>

namespace sys {

void hardenLibrarySearch()
{
    // Fails only on Windows 7 without its update KB2533623, which the program does not support;
    // the search stays as it was there.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace sys
