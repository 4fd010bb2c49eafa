// Vizorno.nbp as the file an author copies into the host's plug-in folder: what it imports (all
// of it present on Windows XP SP3, none of it a library the search path could supply), its
// headers, its size, the debug link to its debug information, and its version resource.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/wine/shipped/pe_file.hpp"

namespace {

using vz::test::PeFile;

// A relative name: the tests need the plug-in in the current directory, with its .debug file
// beside it.
constexpr char kPlugIn[] = "Vizorno.nbp";

std::string Upper(std::string s) {
    // toupper is undefined for negative values, which a plain char above 127 can be.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// library!function with the library's name in capitals, as the allow-list writes it.
std::set<std::string> AllowedImports() {
    // A list that cannot be opened gives an empty set, not an error; the caller's check on the
    // size catches that.
    std::ifstream in(VZ_ALLOWED_IMPORTS);
    std::set<std::string> allowed;
    for (std::string line; std::getline(in, line);) {
        // A list saved with Windows line endings would otherwise keep the carriage return in each
        // function name and match nothing.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t bang = line.find('!');
        // Only the library part is raised, because function names are case-sensitive:
        // "kernel32.dll!GlobalAlloc" becomes "KERNEL32.DLL!GlobalAlloc".
        allowed.insert(bang == std::string::npos ? line : Upper(line.substr(0, bang)) + line.substr(bang));
    }
    return allowed;
}

TEST(ShippedFile, ImportsOnlyWhatTheAllowListHolds) {
    const std::set<std::string> allowed = AllowedImports();
    ASSERT_GT(allowed.size(), 50u) << "the allow-list " << VZ_ALLOWED_IMPORTS << " is missing or cut short";
    const PeFile file(kPlugIn);
    std::vector<std::string> unlisted;
    std::size_t count = 0;
    for (const vz::test::PeImport& i : file.Imports()) {
        ++count;
        // An import by ordinal has an empty function name and is written with its number, as in
        // "COMCTL32.DLL!#17".
        const std::string name = Upper(i.library) + "!" + (i.function.empty() ? "#" + std::to_string(i.ordinal) : i.function);
        // Collected rather than failed at once, so one run shows the whole list of missing
        // entries.
        if (!allowed.count(name)) unlisted.push_back(name);
    }
    // With no imports read, unlisted would be empty and the test would pass without checking
    // anything.
    EXPECT_GT(count, 50u) << "the import table was not read";
    std::string shown;
    for (const std::string& n : unlisted) shown += "\n  " + n;
    EXPECT_TRUE(unlisted.empty()) << "imports not on the list (check each against Windows XP SP3, then add it):" << shown;
}

TEST(ShippedFile, ImportsOnlyKnownSystemLibrariesAndTheCommonControls) {
    // XP SP3's KnownDLLs, with msvcrt, which they import and the loader therefore treats alike,
    // and COMCTL32, loaded already by any host of this form framework.
    static const std::set<std::string> libraries = {
        "ADVAPI32.DLL", "COMDLG32.DLL", "GDI32.DLL",    "IMAGEHLP.DLL", "KERNEL32.DLL", "LZ32.DLL",
        "MSVCRT.DLL",   "OLE32.DLL",    "OLEAUT32.DLL", "RPCRT4.DLL",   "SHELL32.DLL",  "SHLWAPI.DLL",
        "USER32.DLL",   "VERSION.DLL",  "WININET.DLL",  "WLDAP32.DLL",  "COMCTL32.DLL"};
    // Imports() gives one entry per function; the set reduces them to one per library.
    std::set<std::string> seen;
    for (const vz::test::PeImport& i : PeFile(kPlugIn).Imports()) seen.insert(Upper(i.library));
    EXPECT_FALSE(seen.empty());
    for (const std::string& library : seen) EXPECT_TRUE(libraries.count(library)) << library << " is no known DLL";
    EXPECT_FALSE(seen.count("MSIMG32.DLL"));
}

TEST(ShippedFile, HeadersAskForNoWindowsNewerThanXp) {
    const PeFile file(kPlugIn);
    const IMAGE_OPTIONAL_HEADER32& h = file.headers().OptionalHeader;
    // Makes a pair comparable as one number: 5.1 gives 501 and 6.0 gives 600. The order holds
    // while minor stays below 100.
    auto version = [](unsigned major, unsigned minor) { return major * 100 + minor; };
    EXPECT_LE(version(h.MajorOperatingSystemVersion, h.MinorOperatingSystemVersion), version(5, 1));
    EXPECT_LE(version(h.MajorSubsystemVersion, h.MinorSubsystemVersion), version(5, 1));
    EXPECT_TRUE(file.headers().FileHeader.Characteristics & IMAGE_FILE_DLL);
}

// A missing file gives an empty vector and no exception, so callers must check for that.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShippedFile, StrippedAndLinkedToItsDebugInformation) {
    const PeFile file(kPlugIn);
    EXPECT_LE(file.size(), 1u << 20) << "more than 1 MiB";
    for (const vz::test::PeSection& s : file.sections())
        EXPECT_NE(s.name.rfind(".debug", 0), 0u) << "debug information left in the DLL: " << s.name;
    // Zero symbols does not rule out a string table: it then starts right at PointerToSymbolTable,
    // which is how the long name .gnu_debuglink is still found.
    EXPECT_EQ(file.headers().FileHeader.NumberOfSymbols, 0u) << "a symbol table left in the DLL";

    // The link: the debug file's name, padded with zeros to four bytes, then its CRC-32.
    const auto link = file.Section(".gnu_debuglink");
    ASSERT_TRUE(link) << "no debug link";
    const std::vector<std::uint8_t> bytes = file.Contents(*link);
    const std::string name(reinterpret_cast<const char*>(bytes.data()),
                           strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(name, "Vizorno.nbp.debug");
    // Rounds the name and its terminating zero up to a multiple of four: 17 characters give 21,
    // cut to 20, so the section needs 24 bytes. A name of 16 would also give 20, as its zero needs
    // room.
    const std::size_t crcAt = (name.size() + 4) & ~std::size_t{3};
    ASSERT_GE(bytes.size(), crcAt + 4);
    // Stored with the lowest byte first. The top byte is widened to unsigned before its shift,
    // since 0x80 or more shifted by 24 does not fit a signed int.
    const std::uint32_t linked = bytes[crcAt] | bytes[crcAt + 1] << 8 | bytes[crcAt + 2] << 16 |
                                 static_cast<std::uint32_t>(bytes[crcAt + 3]) << 24;

    const std::vector<std::uint8_t> debug = ReadAll("Vizorno.nbp.debug");
    ASSERT_FALSE(debug.empty()) << "Vizorno.nbp.debug is not beside the DLL";
    // The checksum covers the whole debug file, so changing it in any way after the link was
    // written breaks the match.
    EXPECT_EQ(crc32(0, debug.data(), static_cast<uInt>(debug.size())), linked) << "the debug file is not the DLL's";
    // The debug file is a PE file too, so the same reader finds its sections.
    const PeFile debugFile("Vizorno.nbp.debug");
    EXPECT_TRUE(debugFile.Section(".debug_info")) << "the debug file holds no debug information";
    EXPECT_TRUE(debugFile.Section(".debug_line")) << "the debug file holds no line table";
}

// The version resource, as Explorer reads it for the file's properties.
class VersionInfo : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(kPlugIn, &ignored);
        ASSERT_GT(size, 0u) << "no version resource (error " << GetLastError() << ")";
        // The buffer must keep its size from here on: VerQueryValueA returns pointers into it.
        data.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(kPlugIn, 0, size, data.data()));
    }
    // Looks a text up under the first language and code page the resource lists: 0x0409 with 1252
    // gives "\StringFileInfo\040904e4\" plus the key. A failed lookup returns a text in
    // parentheses, which then shows up in the failed comparison.
    std::string Text(const std::string& key) {
        struct Translation {
            WORD language, codePage;
        }* translation = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
            length < sizeof *translation)
            return "(no translation)";
        // The finished prefix takes 25 characters and a zero; the key is added later, in a
        // std::string.
        char path[64];
        wsprintfA(path, "\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
        char* value = nullptr;
        if (!VerQueryValueA(data.data(), (path + key).c_str(), reinterpret_cast<void**>(&value), &length) || !value)
            return "(missing)";
        // Copied into the returned string, so the result does not depend on the buffer.
        return value;
    }
    std::vector<char> data;
};

TEST_F(VersionInfo, FixedPartIs2011Point2) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, so this is 2011 in the high word and 2 in the low one,
    // 0x07DB0002.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2, 2011));
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(2, 2011));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // Only flags that the mask marks as valid count, so a stray bit outside it does not fail the
    // test.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask & (VS_FF_DEBUG | VS_FF_PRERELEASE), 0u);
}

TEST_F(VersionInfo, NamesProductVersionAndPublisher) {
    // The text keeps the leading zero that the numeric version, 2011 and 2, cannot hold.
    EXPECT_EQ(Text("FileVersion"), "2011.02");
    EXPECT_EQ(Text("ProductVersion"), "2011.02");
    EXPECT_EQ(Text("CompanyName"), "Vizorno Project");
    EXPECT_EQ(Text("ProductName"), "Vizorno");
    EXPECT_EQ(Text("FileDescription"), "Vizorno magnifier plug-in");
    EXPECT_EQ(Text("OriginalFilename"), "Vizorno.nbp");
    EXPECT_NE(Text("LegalCopyright").find("Vizorno Project"), std::string::npos) << Text("LegalCopyright");
}

} // namespace
