#pragma once
// Reading a loaded module's PE tables: the names it exports, the slots of its exports and its
// imports, and writing one of those slots. nbhost lists a plug-in's exports and watches its calls
// through these; the failure matrix puts its seam into the plug-in's imports with them.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace vz::desktop {

// The names in the module's export directory, in the directory's (sorted) order.
std::vector<std::string> ExportedNames(HMODULE module);

// The export address table's slot of a named function (an address relative to the module), or
// null.
DWORD* ExportSlot(HMODULE module, const char* name);

// One entry of the module's import tables.
struct Import {
    const char* dll;  // as the import table names it
    const char* name; // null for an import by ordinal
    WORD ordinal;     // for an import by ordinal
    ULONG_PTR* slot;  // the address table's entry that calls go through
};
// Hands each import to `visit`, in the tables' order, until it returns false.
void ForEachImport(HMODULE module, const std::function<bool(const Import&)>& visit);

// Writes `size` bytes over a slot of a module's tables, which are read-only once bound. False
// when the page cannot be made writable.
bool WriteSlot(void* slot, const void* value, std::size_t size);

// Points the module's import of dll!function (dll compared without regard to case) at
// replacement. False when the module does not import that function by name.
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);

} // namespace vz::desktop
