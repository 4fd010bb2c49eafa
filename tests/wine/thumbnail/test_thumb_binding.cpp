// The binding to the composition library and the path decision, under Wine with the library's
// test double installed as the system's (WINEDLLOVERRIDES=dwmapi=n).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "forms/platform.hpp"
#include "magnifier/dwm_binding.hpp"
#include "tests/wine/dwm_double/dwm_double.hpp"
#include "tests/wine/support/system_version.hpp"

namespace vz::magnifier {
namespace {

using test::TheDouble;

std::string ProgramDirectory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    return dir.substr(0, dir.find_last_of('\\'));
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

std::string SystemDirectory() {
    char dir[MAX_PATH] = {};
    GetSystemDirectoryA(dir, MAX_PATH);
    return dir;
}

bool SameText(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TheDouble().Ready()) << "the system's dwmapi.dll is not the test double: run the tests through "
                                            "./run test, which installs it, with WINEDLLOVERRIDES=dwmapi=n";
        TheDouble().Reset();
    }
};

// A loader that fails `failures` times, then loads `file` from beside the program.
struct CountingLoader {
    int calls = 0;
    int failures = 0;
    std::string file;
    static HMODULE Load(void* self) {
        CountingLoader& l = *static_cast<CountingLoader*>(self);
        ++l.calls;
        if (l.calls <= l.failures || l.file.empty()) return nullptr;
        return LoadLibraryA((ProgramDirectory() + "\\" + l.file).c_str());
    }
    forms::SystemStandIn InPlace() { return forms::SystemStandIn::ForLibrary(forms::SystemLibrary::Dwmapi, &Load, this); }
};

// The version GetVersionEx answers this program: what a manifest-less host is told.
OSVERSIONINFOA ShimmedVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    return info;
}

TEST_F(Binding, AMissingLibraryAnswersNotImplementedAndIsTriedAgainAtEveryCallUntilItLoads) {
    CountingLoader loader{0, 3, "dwm_partial.dll"};
    const forms::SystemStandIn library = loader.InPlace();
    const DwmCalls dwm = Dwm();
    BOOL enabled = TRUE;
    DWORD colour = 7;
    BOOL opaque = TRUE;
    HTHUMBNAIL thumbnail = reinterpret_cast<HTHUMBNAIL>(9);
    EXPECT_EQ(dwm.RegisterThumbnail(GetDesktopWindow(), GetDesktopWindow(), &thumbnail), E_NOTIMPL);
    EXPECT_EQ(dwm.IsCompositionEnabled(&enabled), E_NOTIMPL);
    EXPECT_EQ(dwm.GetColorizationColor(&colour, &opaque), E_NOTIMPL);
    EXPECT_EQ(loader.calls, 3) << "each call tries to load the library again";
    EXPECT_EQ(dwm.module(), nullptr);
    // Nothing was written where nothing was called.
    EXPECT_EQ(enabled, TRUE);
    EXPECT_EQ(colour, 7u);
    EXPECT_EQ(thumbnail, reinterpret_cast<HTHUMBNAIL>(9));

    // The fourth call loads it. The partial library lacks DwmIsCompositionEnabled,
    // DwmGetColorizationColor and DwmGetWindowAttribute: those stay E_NOTIMPL, the others reach it.
    EXPECT_EQ(dwm.UnregisterThumbnail(reinterpret_cast<HTHUMBNAIL>(1)), E_INVALIDARG);
    ASSERT_NE(dwm.module(), nullptr);
    EXPECT_EQ(dwm.IsCompositionEnabled(&enabled), E_NOTIMPL);
    EXPECT_EQ(dwm.GetColorizationColor(&colour, &opaque), E_NOTIMPL);
    DWORD cloaked = 7;
    EXPECT_EQ(dwm.GetWindowAttribute(GetDesktopWindow(), DWMWA_CLOAKED, &cloaked, sizeof cloaked), E_NOTIMPL);
    EXPECT_EQ(cloaked, 7u);
    EXPECT_EQ(dwm.RegisterThumbnail(GetDesktopWindow(), nullptr, &thumbnail), E_INVALIDARG);
    EXPECT_EQ(dwm.UpdateThumbnailProperties(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(enabled, TRUE);
    EXPECT_EQ(loader.calls, 4) << "a loaded library is kept";
    EXPECT_FALSE(DwmReportsComposition()) << "no DwmIsCompositionEnabled: no composition";

    // The binding frees what it loaded.
    const HMODULE partial = dwm.module();
    EXPECT_EQ(GetModuleHandleA("dwm_partial.dll"), partial);
}

TEST_F(Binding, ItsLibraryIsFreedWithIt) {
    {
        CountingLoader loader{0, 0, "dwm_partial.dll"};
        const forms::SystemStandIn library = loader.InPlace();
        Dwm().UnregisterThumbnail(nullptr);
        EXPECT_NE(GetModuleHandleA("dwm_partial.dll"), nullptr);
    }
    EXPECT_EQ(GetModuleHandleA("dwm_partial.dll"), nullptr);
}

TEST_F(Binding, BelowVersionSixTheDecisionLoadsNothing) {
    for (DWORD major : {4u, 5u}) {
        const test::ReportedVersion version({major, 0, 1381});
        CountingLoader loader{0, 0, "dwm_double.dll"};
        const forms::SystemStandIn library = loader.InPlace();
        EXPECT_FALSE(CompositionEnabled());
        EXPECT_EQ(loader.calls, 0) << "major version " << major;
        EXPECT_EQ(Dwm().module(), nullptr);
    }
    // From 6 on it asks; this copy of the double starts with composition on.
    SetEnvironmentVariableA("VZ_DWM_COMPOSITION", "on");
    const test::ReportedVersion vista({6, 0, 6002});
    CountingLoader loader{0, 0, "dwm_double.dll"};
    const forms::SystemStandIn library = loader.InPlace();
    EXPECT_TRUE(CompositionEnabled());
    SetEnvironmentVariableA("VZ_DWM_COMPOSITION", nullptr);
    EXPECT_EQ(loader.calls, 1);
}

TEST_F(Binding, FromWindowsEightOnTheDesktopIsComposedWhateverTheLibraryAnswers) {
    TheDouble().SetComposition(FALSE, S_OK);
    for (const core::SystemVersion v : {core::SystemVersion{6, 2, 9200}, core::SystemVersion{10, 0, 22631}}) {
        const test::ReportedVersion version(v);
        EXPECT_TRUE(CompositionEnabled()) << v.major << "." << v.minor;
    }
    EXPECT_TRUE(TheDouble().Calls("DwmIsCompositionEnabled").empty()) << "the library's answer was asked for";
    // Windows 7 as the library says.
    const test::ReportedVersion seven({6, 1, 7601});
    EXPECT_FALSE(CompositionEnabled());
    EXPECT_EQ(TheDouble().Calls("DwmIsCompositionEnabled").size(), 1u);
}

BOOL WINAPI RefuseAffinity(HWND, DWORD) {
    return FALSE;
}
BOOL WINAPI GrantAffinity(HWND, DWORD) {
    return TRUE;
}

TEST_F(Binding, AStandInHoldsItsEntryUntilItGoesAndANullOneMakesTheFunctionAbsent) {
    using forms::SystemFn;
    using forms::SystemStandIn;
    const auto wines = forms::Bound<SystemFn::SetWindowDisplayAffinity>();
    ASSERT_NE(wines, nullptr) << "Wine 8 has SetWindowDisplayAffinity";
    {
        const SystemStandIn refuse = SystemStandIn::For<SystemFn::SetWindowDisplayAffinity>(&RefuseAffinity);
        EXPECT_EQ(refuse.Previous<SystemFn::SetWindowDisplayAffinity>(), wines);
        {
            const SystemStandIn grant = SystemStandIn::For<SystemFn::SetWindowDisplayAffinity>(&GrantAffinity);
            EXPECT_EQ(grant.Previous<SystemFn::SetWindowDisplayAffinity>(), &RefuseAffinity);
            EXPECT_EQ(forms::CallSystem<SystemFn::SetWindowDisplayAffinity>(GetDesktopWindow(), 0x11u), TRUE);
        }
        EXPECT_EQ(forms::Bound<SystemFn::SetWindowDisplayAffinity>(), &RefuseAffinity);
    }
    EXPECT_EQ(forms::Bound<SystemFn::SetWindowDisplayAffinity>(), wines);

    // Absent: nothing is called, and each answers its failure.
    const SystemStandIn noWine = SystemStandIn::For<SystemFn::wine_get_version>(nullptr);
    const SystemStandIn noVersion = SystemStandIn::For<SystemFn::RtlGetVersion>(nullptr);
    const SystemStandIn noComposition = SystemStandIn::For<SystemFn::DwmIsCompositionEnabled>(nullptr);
    EXPECT_FALSE(forms::UnderWine());
    BOOL enabled = 7;
    EXPECT_EQ(Dwm().IsCompositionEnabled(&enabled), E_NOTIMPL);
    EXPECT_EQ(enabled, 7);
    EXPECT_TRUE(TheDouble().Calls("DwmIsCompositionEnabled").empty());
    // Without RtlGetVersion the version is GetVersionEx's.
    const OSVERSIONINFOA shimmed = ShimmedVersion();
    EXPECT_EQ(forms::KernelVersion().major, shimmed.dwMajorVersion);
    EXPECT_EQ(forms::KernelVersion().minor, shimmed.dwMinorVersion);
}

TEST_F(Binding, CompositionIsOnOnlyForSOkWithANonZeroFlag) {
    struct Case {
        BOOL flag;
        HRESULT result;
        bool enabled;
    };
    const Case cases[] = {
        {TRUE, S_OK, true},  {2, S_OK, true},       {FALSE, S_OK, false},
        {TRUE, S_FALSE, false}, {TRUE, E_FAIL, false}, {TRUE, E_NOTIMPL, false},
    };
    for (const Case& c : cases) {
        TheDouble().SetComposition(c.flag, c.result);
        EXPECT_EQ(CompositionEnabled(), c.enabled) << "flag " << c.flag << ", result 0x" << std::hex << c.result;
    }
    // An answer of S_OK that writes no flag: the flag was cleared beforehand.
    TheDouble().Reset();
    TheDouble().Fail("DwmIsCompositionEnabled", S_OK);
    EXPECT_FALSE(CompositionEnabled());
    const auto calls = TheDouble().Calls("DwmIsCompositionEnabled");
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Binding, TheLibraryComesFromTheSystemDirectoryNotFromBesideTheProgram) {
    // An impostor named like the system's library lies beside the program, first on the search path.
    const std::string impostor = ProgramDirectory() + "\\dwmapi.dll";
    ASSERT_NE(GetFileAttributesA(impostor.c_str()), INVALID_FILE_ATTRIBUTES) << impostor;
    BOOL enabled = FALSE;
    EXPECT_EQ(Dwm().IsCompositionEnabled(&enabled), S_OK);
    ASSERT_NE(Dwm().module(), nullptr);
    EXPECT_TRUE(SameText(ModulePath(Dwm().module()), SystemDirectory() + "\\dwmapi.dll"))
        << ModulePath(Dwm().module());
    EXPECT_EQ(Dwm().module(), TheDouble().module());
    // The call went to the installed double, which recorded it.
    EXPECT_EQ(TheDouble().Calls("DwmIsCompositionEnabled").size(), 1u);
}

TEST_F(Binding, TheVersionIsTheKernelsEvenWithoutACompatibilityManifest) {
    // The kernel's own record of the version, in the page it shares with every process.
    const ULONG kernelMajor = *reinterpret_cast<const volatile ULONG*>(0x7FFE026C);
    const ULONG kernelMinor = *reinterpret_cast<const volatile ULONG*>(0x7FFE0270);
    const core::SystemVersion kernel = forms::KernelVersion();
    EXPECT_EQ(kernel.major, kernelMajor);
    EXPECT_EQ(kernel.minor, kernelMinor);
    EXPECT_GE(kernel.major, 6u);
    const OSVERSIONINFOA shimmed = ShimmedVersion();
    std::printf("kernel %lu.%lu, GetVersionEx %lu.%lu, KernelVersion %u.%u.%u\n", kernelMajor, kernelMinor,
                shimmed.dwMajorVersion, shimmed.dwMinorVersion, kernel.major, kernel.minor, kernel.build);
}

// ---- settings that hold per process: a probe program runs in them

struct Probe {
    DWORD exitCode = 0;
    std::string output;
};

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE h = nullptr) : h_(h) {}
    ~OwnedHandle() {
        if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return h_; }
    HANDLE* out() { return &h_; }
    void reset() {
        if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_;
};

Probe RunProbe(const std::string& program, const std::string& mode) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    OwnedHandle read, write;
    if (!CreatePipe(read.out(), write.out(), &inherit, 0)) return {999, "no pipe"};
    SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = write.get();
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // The probe's double starts with composition on: only the checks keep the lens off its path.
    SetEnvironmentVariableA("VZ_DWM_COMPOSITION", "on");
    std::string command = ProgramDirectory() + "\\" + program + " " + mode;
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("VZ_DWM_COMPOSITION", nullptr);
    if (!started) return {999, "cannot start " + command};
    OwnedHandle process(pi.hProcess), thread(pi.hThread);
    write.reset();
    Probe result;
    // The pipe is drained while the probe runs, and only what is in it once the probe has ended is
    // read after: a process the probe started can hold the pipe open for longer, and a probe that
    // hangs must still end in its time limit, with what it printed so far.
    const auto drain = [&] {
        char buffer[512];
        DWORD available = 0, got = 0;
        while (PeekNamedPipe(read.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
               ReadFile(read.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            result.output.append(buffer, got);
    };
    const DWORD limit = GetTickCount() + 60000;
    DWORD waited = WAIT_TIMEOUT;
    while (waited == WAIT_TIMEOUT && static_cast<LONG>(limit - GetTickCount()) > 0) {
        drain();
        waited = WaitForSingleObject(process.get(), 20);
    }
    drain();
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 998);
        return {998, result.output + "(timed out)"};
    }
    GetExitCodeProcess(process.get(), &result.exitCode);
    return result;
}

// Wine's per-program setting of the system version it reports.
void ReportWindowsXpTo(const char* program) {
    HKEY key = nullptr;
    const std::string path = std::string("Software\\Wine\\AppDefaults\\") + program;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char value[] = "winxp";
    const LONG set = RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    RegCloseKey(key);
    ASSERT_EQ(set, ERROR_SUCCESS);
}

TEST_F(Binding, OnWindowsXpTheLensCapturesAndTheLibraryIsNeverLoaded) {
    ReportWindowsXpTo("thumb_probe_xp.exe");
    const Probe p = RunProbe("thumb_probe_xp.exe", "xp");
    EXPECT_EQ(p.exitCode, 0u) << p.output;
}

// Without the library at all (Wine's overrides are read from the environment the program
// starts with, so that case is a test of its own: wine.thumb.probe.LibraryMissing).

TEST_F(Binding, UnloadingTheModuleThatBoundTheLibraryReleasesIt) {
    const Probe p = RunProbe("thumb_probe.exe", "unload");
    EXPECT_EQ(p.exitCode, 0u) << p.output;
}

} // namespace
} // namespace vz::magnifier
