/*
 * Walks the headers of a module mapped into this process, to list its export names or to swap the
 * address behind one import. Both public functions start from Directory, which relies on NtHeaders
 * to check the signatures and gives null for a table that is not there. The tables refer to each
 * other by offsets from the load address, which At turns into pointers, so the module must stay
 * loaded during the call.
 */
#include "host/pe.hpp"

#include <cstring>

namespace vz::host {

namespace {

const IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
    auto* base = reinterpret_cast<const BYTE*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The null test comes first, so the signature is not read through a null module.
    if (!module || dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

const IMAGE_DATA_DIRECTORY* Directory(HMODULE module, int index) {
    const IMAGE_NT_HEADERS* nt = NtHeaders(module);
    // The header says how many directory entries it has: the import table, index 1, needs a count
    // of at least 2.
    if (!nt || nt->OptionalHeader.NumberOfRvaAndSizes <= static_cast<DWORD>(index)) return nullptr;
    const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[index];
    return dir->VirtualAddress && dir->Size ? dir : nullptr;
}

template <typename T> const T* At(HMODULE module, DWORD rva) {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) + rva);
}

} // namespace

std::vector<std::string> ExportedNames(HMODULE module) {
    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY* dir = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (!dir) return names;
    auto* exports = At<IMAGE_EXPORT_DIRECTORY>(module, dir->VirtualAddress);
    // An array of offsets to the names, not the names themselves. Functions exported by ordinal
    // alone have no entry here.
    auto* nameRvas = At<DWORD>(module, exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(At<char>(module, nameRvas[i]));
    return names;
}

bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    const IMAGE_DATA_DIRECTORY* dir = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (!dir) return false;
    // A descriptor without a name ends the array. When a matching DLL's table lacks the function,
    // the search goes on to later descriptors.
    for (auto* desc = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir->VirtualAddress); desc->Name; ++desc) {
        if (lstrcmpiA(At<char>(module, desc->Name), dll) != 0) continue;
        // The lookup table keeps the names; the address table is what calls go through.
        DWORD lookupRva = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
        auto* lookup = At<IMAGE_THUNK_DATA>(module, lookupRva);
        auto* slots = const_cast<IMAGE_THUNK_DATA*>(At<IMAGE_THUNK_DATA>(module, desc->FirstThunk));
        // Both tables move in step, so the slot reached belongs to the name just compared.
        for (; lookup->u1.AddressOfData; ++lookup, ++slots) {
            // An import by ordinal holds a number, which must not be followed as an offset to a
            // name.
            if (IMAGE_SNAP_BY_ORDINAL(lookup->u1.Ordinal)) continue;
            auto* byName = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(lookup->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD oldProtect = 0;
            // Import slots may lie in read-only memory, where the store below would fault.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &oldProtect))
                return false;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // VirtualProtect needs somewhere to put the previous protection, so oldProtect is used
            // again for it.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, oldProtect, &oldProtect);
            return true;
        }
    }
    return false;
}

} // namespace vz::host
