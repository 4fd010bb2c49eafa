// The host finds the entry points by name, so the export table is part of the interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/pe.hpp"
#include "tests/wine/support/plugin.hpp"

namespace {

// Every name the plug-in exports; extend it as entry points are added.
const std::vector<std::string> kExpectedExports = {
    "nbAbout",
    "nbEditAction",
    "nbExecAction",
    "nbInitPlugIn",
    "nbMessage",
    "nbRegisterInterfaceAccess",
    "nbRegisterPlugIn",
    "nbRegisterScriptProcessor",
    "nbRegisterStreamAccess",
};

TEST(Exports, ExactlyTheEntryPointsUndecorated) {
    ASSERT_NE(PlugIn(), nullptr) << "Vizorno.nbp did not load, error " << GetLastError();
    std::vector<std::string> names = vz::desktop::ExportedNames(PlugIn());
    std::vector<std::string> expected = kExpectedExports;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(Exports, LoaderResolvesEachNameAndNoDecoratedOne) {
    ASSERT_NE(PlugIn(), nullptr);
    const auto* base = reinterpret_cast<const BYTE*>(PlugIn());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const BYTE* end = base + nt->OptionalHeader.SizeOfImage;
    for (const std::string& name : kExpectedExports) {
        SCOPED_TRACE(name);
        auto* fn = reinterpret_cast<const BYTE*>(GetProcAddress(PlugIn(), name.c_str()));
        ASSERT_NE(fn, nullptr);
        EXPECT_TRUE(fn >= base && fn < end) << "forwarded or foreign address";
    }
    // stdcall names as the compiler decorates them must not leak into the table.
    for (const char* decorated : {"nbInitPlugIn@16", "_nbInitPlugIn@16", "nbRegisterPlugIn@16",
                                  "_nbRegisterPlugIn@16", "nbRegisterStreamAccess@4", "nbExecAction@12",
                                  "_nbExecAction@12", "nbMessage@8", "_nbMessage@8", "nbEditAction@12",
                                  "_nbEditAction@8", "nbAbout@0", "_nbAbout@0"})
        EXPECT_EQ(GetProcAddress(PlugIn(), decorated), nullptr) << decorated;
}

} // namespace
