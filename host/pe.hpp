#pragma once
// Reading a loaded module's PE tables: the names it exports, and replacing one of its imports.
// nbhost lists a plug-in's exports and watches its global-memory calls through these.
#include <windows.h>

#include <string>
#include <vector>

namespace vz::host {

// The names in the module's export directory, in the directory's (sorted) order.
std::vector<std::string> ExportedNames(HMODULE module);

// Points the module's import of dll!function (dll compared without regard to case) at
// replacement. False when the module does not import that function by name.
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);

} // namespace vz::host
