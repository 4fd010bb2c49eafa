#pragma once
// A PE file read as it lies on disk, not as the loader maps it: what an author copies is the file,
// and a module that cannot load (an import its system lacks) must still be readable. Only what the
// tests of the shipped file need: the headers, the sections with their long names, the imports.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vz::test {

struct PeSection {
    std::string name;
    std::uint32_t virtualAddress = 0, virtualSize = 0, fileOffset = 0, fileSize = 0;
};

struct PeImport {
    std::string library; // as the import directory names it
    std::string function; // empty for an import by ordinal
    std::uint16_t ordinal = 0;
};

class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + path);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const auto& dos = At<IMAGE_DOS_HEADER>(0);
        if (dos.e_magic != IMAGE_DOS_SIGNATURE) throw std::runtime_error(path + " is no PE file");
        nt_ = static_cast<std::uint32_t>(dos.e_lfanew);
        if (At<IMAGE_NT_HEADERS32>(nt_).Signature != IMAGE_NT_SIGNATURE) throw std::runtime_error(path + " is no PE file");
        if (headers().OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
            throw std::runtime_error(path + " is not a 32-bit image");
        const IMAGE_FILE_HEADER& file = headers().FileHeader;
        const std::uint32_t first = nt_ + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + file.SizeOfOptionalHeader;
        for (unsigned i = 0; i < file.NumberOfSections; ++i) {
            const auto& s = At<IMAGE_SECTION_HEADER>(first + i * sizeof(IMAGE_SECTION_HEADER));
            PeSection section;
            section.name = SectionName(s);
            section.virtualAddress = s.VirtualAddress;
            section.virtualSize = s.Misc.VirtualSize;
            section.fileOffset = s.PointerToRawData;
            section.fileSize = s.SizeOfRawData;
            sections_.push_back(section);
        }
    }

    std::size_t size() const noexcept { return bytes_.size(); }
    const IMAGE_NT_HEADERS32& headers() const { return At<IMAGE_NT_HEADERS32>(nt_); }
    const std::vector<PeSection>& sections() const noexcept { return sections_; }

    std::optional<PeSection> Section(const std::string& name) const {
        for (const PeSection& s : sections_)
            if (s.name == name) return s;
        return std::nullopt;
    }
    // The bytes of a section as stored in the file.
    std::vector<std::uint8_t> Contents(const PeSection& s) const {
        Need(s.fileOffset, s.fileSize);
        return {bytes_.begin() + s.fileOffset, bytes_.begin() + s.fileOffset + std::min(s.fileSize, s.virtualSize)};
    }

    std::vector<PeImport> Imports() const {
        std::vector<PeImport> imports;
        const IMAGE_DATA_DIRECTORY& dir = headers().OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (!dir.VirtualAddress) return imports;
        for (std::uint32_t at = Offset(dir.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto& desc = At<IMAGE_IMPORT_DESCRIPTOR>(at);
            if (!desc.Name) break;
            const std::string library = String(Offset(desc.Name));
            // The lookup table keeps the names even where the address table is bound.
            const std::uint32_t lookup = desc.OriginalFirstThunk ? desc.OriginalFirstThunk : desc.FirstThunk;
            for (std::uint32_t t = Offset(lookup);; t += sizeof(IMAGE_THUNK_DATA32)) {
                const std::uint32_t entry = At<IMAGE_THUNK_DATA32>(t).u1.AddressOfData;
                if (!entry) break;
                PeImport import{library, {}, 0};
                if (entry & IMAGE_ORDINAL_FLAG32)
                    import.ordinal = static_cast<std::uint16_t>(entry & 0xFFFF);
                else
                    import.function = String(Offset(entry) + offsetof(IMAGE_IMPORT_BY_NAME, Name));
                imports.push_back(import);
            }
        }
        return imports;
    }

private:
    void Need(std::size_t at, std::size_t n) const {
        if (at > bytes_.size() || n > bytes_.size() - at) throw std::runtime_error("the file ends inside its headers");
    }
    template <typename T> const T& At(std::size_t at) const {
        Need(at, sizeof(T));
        return *reinterpret_cast<const T*>(bytes_.data() + at);
    }
    std::string String(std::size_t at) const {
        Need(at, 1);
        const char* begin = reinterpret_cast<const char*>(bytes_.data() + at);
        const void* end = std::memchr(begin, 0, bytes_.size() - at);
        if (!end) throw std::runtime_error("an unterminated name");
        return std::string(begin, static_cast<const char*>(end));
    }
    // The file offset of an address of the mapped image.
    std::uint32_t Offset(std::uint32_t rva) const {
        for (const PeSection& s : sections_)
            if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.fileSize))
                return s.fileOffset + (rva - s.virtualAddress);
        throw std::runtime_error("address " + std::to_string(rva) + " lies in no section");
    }
    // Names longer than eight characters are "/offset" into the COFF string table.
    std::string SectionName(const IMAGE_SECTION_HEADER& s) const {
        std::string name(reinterpret_cast<const char*>(s.Name), strnlen(reinterpret_cast<const char*>(s.Name), 8));
        if (name.size() < 2 || name[0] != '/') return name;
        const IMAGE_FILE_HEADER& file = headers().FileHeader;
        const std::size_t table = file.PointerToSymbolTable + std::size_t{file.NumberOfSymbols} * 18;
        return String(table + std::stoul(name.substr(1)));
    }

    std::vector<std::uint8_t> bytes_;
    std::uint32_t nt_ = 0;
    std::vector<PeSection> sections_;
};

} // namespace vz::test
