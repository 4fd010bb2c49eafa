#include "desktop/pe.hpp"

#include <cstring>

namespace vz::desktop {

namespace {

const IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
    auto* base = reinterpret_cast<const BYTE*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (!module || dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

const IMAGE_DATA_DIRECTORY* Directory(HMODULE module, int index) {
    const IMAGE_NT_HEADERS* nt = NtHeaders(module);
    if (!nt || nt->OptionalHeader.NumberOfRvaAndSizes <= static_cast<DWORD>(index)) return nullptr;
    const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[index];
    return dir->VirtualAddress && dir->Size ? dir : nullptr;
}

template <typename T> const T* At(HMODULE module, DWORD rva) {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) + rva);
}

const IMAGE_EXPORT_DIRECTORY* Exports(HMODULE module) {
    const IMAGE_DATA_DIRECTORY* dir = Directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    return dir ? At<IMAGE_EXPORT_DIRECTORY>(module, dir->VirtualAddress) : nullptr;
}

} // namespace

std::vector<std::string> ExportedNames(HMODULE module) {
    std::vector<std::string> names;
    const IMAGE_EXPORT_DIRECTORY* exports = Exports(module);
    if (!exports) return names;
    auto* nameRvas = At<DWORD>(module, exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(At<char>(module, nameRvas[i]));
    return names;
}

DWORD* ExportSlot(HMODULE module, const char* name) {
    const IMAGE_EXPORT_DIRECTORY* exports = Exports(module);
    if (!exports) return nullptr;
    auto* names = At<DWORD>(module, exports->AddressOfNames);
    auto* ordinals = At<WORD>(module, exports->AddressOfNameOrdinals);
    auto* functions = At<DWORD>(module, exports->AddressOfFunctions);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        if (std::strcmp(At<char>(module, names[i]), name) == 0) return const_cast<DWORD*>(&functions[ordinals[i]]);
    return nullptr;
}

void ForEachImport(HMODULE module, const std::function<bool(const Import&)>& visit) {
    const IMAGE_DATA_DIRECTORY* dir = Directory(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (!dir) return;
    for (auto* desc = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir->VirtualAddress); desc->Name; ++desc) {
        const char* dll = At<char>(module, desc->Name);
        // The lookup table keeps the names; the address table is what calls go through.
        const DWORD lookupRva = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
        auto* lookup = At<IMAGE_THUNK_DATA>(module, lookupRva);
        auto* slots = const_cast<IMAGE_THUNK_DATA*>(At<IMAGE_THUNK_DATA>(module, desc->FirstThunk));
        for (; lookup->u1.AddressOfData; ++lookup, ++slots) {
            Import import{dll, nullptr, 0, &slots->u1.Function};
            if (IMAGE_SNAP_BY_ORDINAL(lookup->u1.Ordinal))
                import.ordinal = static_cast<WORD>(IMAGE_ORDINAL(lookup->u1.Ordinal));
            else
                import.name = reinterpret_cast<const char*>(
                    At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(lookup->u1.AddressOfData))->Name);
            if (!visit(import)) return;
        }
    }
}

bool WriteSlot(void* slot, const void* value, std::size_t size) {
    DWORD old = 0;
    if (!VirtualProtect(slot, size, PAGE_READWRITE, &old)) return false;
    std::memcpy(slot, value, size);
    VirtualProtect(slot, size, old, &old);
    return true;
}

bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
    bool patched = false;
    ForEachImport(module, [&](const Import& import) {
        if (!import.name || lstrcmpiA(import.dll, dll) != 0 || std::strcmp(import.name, function) != 0) return true;
        const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(replacement);
        patched = WriteSlot(import.slot, &value, sizeof value);
        return false;
    });
    return patched;
}

} // namespace vz::desktop
