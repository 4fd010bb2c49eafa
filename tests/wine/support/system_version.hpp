#pragma once
// The system version the plug-in's code in this program sees, for as long as a ReportedVersion
// lives: a stand-in for RtlGetVersion in the table of optional system functions.
#include <windows.h>

#include "core/lens_path_choice.hpp"
#include "forms/platform.hpp"

namespace vz::test {

class ReportedVersion {
public:
    explicit ReportedVersion(core::SystemVersion version)
        : previous_(Current()), standIn_(forms::SystemStandIn::For<forms::SystemFn::RtlGetVersion>(&Report)) {
        Current() = version;
    }
    ~ReportedVersion() { Current() = previous_; }
    ReportedVersion(const ReportedVersion&) = delete;
    ReportedVersion& operator=(const ReportedVersion&) = delete;

private:
    static core::SystemVersion& Current() {
        static core::SystemVersion version;
        return version;
    }
    static LONG WINAPI Report(OSVERSIONINFOW* info) {
        info->dwMajorVersion = Current().major;
        info->dwMinorVersion = Current().minor;
        info->dwBuildNumber = Current().build;
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        return 0;
    }

    core::SystemVersion previous_;
    forms::SystemStandIn standIn_;
};

} // namespace vz::test
