// Where the program may load libraries from that it loads while it runs.
//
// Where the systems differ:
// - Windows: a plain LoadLibrary looks in the current folder and along PATH too, so a DLL that
//   someone put into the folder the program was started in (a download folder, a share) would be
//   loaded in place of the real one. After hardenLibrarySearch, libraries loaded by name come
//   only from the system folder and the program's own folder (SetDefaultDllDirectories with
//   LOAD_LIBRARY_SEARCH_DEFAULT_DIRS).
// - Linux: the dynamic loader never looks in the current folder; nothing to do.
#pragma once

namespace sys {

// Call first thing in main, before anything loads a library.
void hardenLibrarySearch();

}  // namespace sys
