#pragma once
// What a plug-in does with GDI, seen through its import table as GlobalBlocks sees its global
// memory: the GDI objects and device contexts it made and has not yet given back, and its last
// copy of what the screen shows (the capture a magnifier takes, from the screen or from the
// windows on it). Wine's GetGuiResources answers 0, so
// the host counts for itself.
#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vz::host {

// One BitBlt or StretchBlt whose source was the screen, or a BitBlt from a top-level window's DC
// into a bitmap (then the whole bitmap, placed on the screen where the copy puts it).
struct ScreenCapture {
    int sourceLeft = 0, sourceTop = 0, sourceWidth = 0, sourceHeight = 0;
    int destWidth = 0, destHeight = 0;
    std::uint64_t serial = 0; // counts every capture since watching began
};

class GdiWatch {
public:
    GdiWatch() = default;
    ~GdiWatch();
    GdiWatch(const GdiWatch&) = delete;
    GdiWatch& operator=(const GdiWatch&) = delete;

    // Watches the module's GDI imports (one module per process). False when it imports none of them.
    bool Watch(HMODULE plugin);
    bool watching() const noexcept { return watching_; }

    // Objects and DCs the plug-in made (or borrowed with GetDC) and has not deleted (or released).
    std::size_t Live() const noexcept;
    // One line for each: its kind and handle.
    std::vector<std::string> DescribeLive() const;
    // Forgets what it saw (a plug-in unloaded: its handles are no longer its own).
    void Clear() noexcept;

    const std::optional<ScreenCapture>& lastCapture() const noexcept { return lastCapture_; }
    // Objects it could not record for want of memory; the run cannot vouch for them.
    std::size_t unrecorded() const noexcept { return unrecorded_; }

    // Called by the watched imports.
    void Made(HGDIOBJ handle, const char* kind) noexcept;
    void Gone(HGDIOBJ handle) noexcept;
    void Captured(const ScreenCapture& capture) noexcept;

private:
    struct Entry {
        const char* kind;
        int count; // a borrowed DC can be handed out again before it comes back
    };
    std::map<HGDIOBJ, Entry> live_;
    std::optional<ScreenCapture> lastCapture_;
    std::uint64_t captures_ = 0;
    std::size_t unrecorded_ = 0;
    bool watching_ = false;
};

} // namespace vz::host
