#include "host/gdi_watch.hpp"

#include "desktop/pe.hpp"
#include "desktop/text.hpp"
#include "host/blocks.hpp"

namespace vz::host {

namespace {

// Nothing here undoes the patched imports, so wrappers may still be called after the GdiWatch is
// gone; each tests this pointer before using it.
GdiWatch* Watcher = nullptr;

// A null handle means the creation failed and is not counted. The handle is returned unchanged
// either way, so the plug-in sees the real result.
template <typename H> H Note(H handle, const char* kind) noexcept {
    if (handle && Watcher) Watcher->Made(handle, kind);
    return handle;
}

HDC WINAPI WatchedCreateCompatibleDC(HDC dc) noexcept { return Note(CreateCompatibleDC(dc), "memory DC"); }
HBITMAP WINAPI WatchedCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                       DWORD offset) noexcept {
    return Note(CreateDIBSection(dc, info, usage, bits, section, offset), "DIB section");
}
HBITMAP WINAPI WatchedCreateCompatibleBitmap(HDC dc, int cx, int cy) noexcept {
    return Note(CreateCompatibleBitmap(dc, cx, cy), "bitmap");
}
HBITMAP WINAPI WatchedCreateBitmap(int cx, int cy, UINT planes, UINT bits, const void* data) noexcept {
    return Note(CreateBitmap(cx, cy, planes, bits, data), "bitmap");
}
HFONT WINAPI WatchedCreateFontA(int h, int w, int esc, int orient, int weight, DWORD italic, DWORD underline,
                                DWORD strike, DWORD charset, DWORD outPrec, DWORD clipPrec, DWORD quality,
                                DWORD pitch, LPCSTR face) noexcept {
    return Note(CreateFontA(h, w, esc, orient, weight, italic, underline, strike, charset, outPrec, clipPrec, quality,
                            pitch, face),
                "font");
}
HFONT WINAPI WatchedCreateFontIndirectA(const LOGFONTA* font) noexcept {
    return Note(CreateFontIndirectA(font), "font");
}
HBRUSH WINAPI WatchedCreateSolidBrush(COLORREF colour) noexcept { return Note(CreateSolidBrush(colour), "brush"); }
HPEN WINAPI WatchedCreatePen(int style, int width, COLORREF colour) noexcept {
    return Note(CreatePen(style, width, colour), "pen");
}
HRGN WINAPI WatchedCreateRectRgn(int l, int t, int r, int b) noexcept { return Note(CreateRectRgn(l, t, r, b), "region"); }
// Borrowed DCs share live_ with created objects. They are given back through ReleaseDC, which ends
// in Gone like the deletions.
HDC WINAPI WatchedGetDC(HWND window) noexcept { return Note(GetDC(window), "borrowed DC"); }
HDC WINAPI WatchedGetWindowDC(HWND window) noexcept { return Note(GetWindowDC(window), "borrowed DC"); }

// Only a deletion that succeeded is counted, so an object that could not be deleted stays listed
// as live. The same holds for the next two wrappers.
BOOL WINAPI WatchedDeleteDC(HDC dc) noexcept {
    const BOOL done = DeleteDC(dc);
    if (done && Watcher) Watcher->Gone(dc);
    return done;
}
BOOL WINAPI WatchedDeleteObject(HGDIOBJ object) noexcept {
    const BOOL done = DeleteObject(object);
    if (done && Watcher) Watcher->Gone(object);
    return done;
}
int WINAPI WatchedReleaseDC(HWND window, HDC dc) noexcept {
    const int done = ReleaseDC(window, dc);
    if (done && Watcher) Watcher->Gone(dc);
    return done;
}

bool IsScreenDC(HDC dc) noexcept {
    // Tested first because WindowFromDC gives null for a memory DC too, which the last line would
    // take for the screen.
    if (GetObjectType(dc) != OBJ_DC) return false;
    const HWND window = WindowFromDC(dc);
    return !window || window == GetDesktopWindow();
}

// A copy from a window's own DC into a bitmap: how a magnifier that must not see itself (Wine's
// screen holds its lens) assembles its capture from the windows beneath. The capture is the whole
// bitmap, whose origin on the screen follows from the window's place and the copy's offsets.
std::optional<ScreenCapture> CaptureFromWindow(HDC dest, int x, int y, HDC source, int sx, int sy) noexcept {
    if (GetObjectType(source) != OBJ_DC || GetObjectType(dest) != OBJ_MEMDC) return std::nullopt;
    const HWND window = WindowFromDC(source);
    RECT r{};
    // Only top-level windows count: for a child, GA_ROOT gives another window. The desktop window
    // is left to IsScreenDC.
    if (!window || window == GetDesktopWindow() || GetAncestor(window, GA_ROOT) != window || !GetWindowRect(window, &r))
        return std::nullopt;
    BITMAP bm{};
    // GetObjectA returns the number of bytes it stored, so anything but a full BITMAP means the
    // bitmap's size is not known.
    if (GetObjectA(GetCurrentObject(dest, OBJ_BITMAP), sizeof bm, &bm) != sizeof bm) return std::nullopt;
    // Finds where the bitmap's top left corner lies on the screen: with the window at left 100, sx
    // 20 and x 5, its left edge is at 100 + 20 - 5 = 115. The size stands twice because BitBlt
    // does not scale.
    return ScreenCapture{r.left + sx - x, r.top + sy - y, bm.bmWidth, bm.bmHeight, bm.bmWidth, bm.bmHeight, 0};
}

BOOL WINAPI WatchedBitBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy, DWORD rop) noexcept {
    // Recorded from the arguments before the copy is made; the result of BitBlt plays no part.
    if (Watcher) {
        if (IsScreenDC(source))
            Watcher->Captured({sx, sy, cx, cy, cx, cy, 0});
        else if (const std::optional<ScreenCapture> c = CaptureFromWindow(dest, x, y, source, sx, sy))
            Watcher->Captured(*c);
    }
    return BitBlt(dest, x, y, cx, cy, source, sx, sy, rop);
}

BOOL WINAPI WatchedStretchBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int sx, int sy, int scx, int scy,
                              DWORD rop) noexcept {
    // Source and destination sizes are both kept, so the scale can be worked out: 100 by 80 copied
    // to 400 by 320 is a magnification of 4.
    if (Watcher && IsScreenDC(source)) Watcher->Captured({sx, sy, scx, scy, cx, cy, 0});
    return StretchBlt(dest, x, y, cx, cy, source, sx, sy, scx, scy, rop);
}

struct Import {
    const char* dll;
    const char* name;
    void* replacement;
};

// Each wrapper must match the real function's parameters and calling convention exactly, because
// the cast to void* hides a mismatch from the compiler. A creating function added here needs its
// deleting counterpart in the table too, or its objects would stay live for good.
const Import kImports[] = {
    {"gdi32.dll", "CreateCompatibleDC", reinterpret_cast<void*>(&WatchedCreateCompatibleDC)},
    {"gdi32.dll", "CreateDIBSection", reinterpret_cast<void*>(&WatchedCreateDIBSection)},
    {"gdi32.dll", "CreateCompatibleBitmap", reinterpret_cast<void*>(&WatchedCreateCompatibleBitmap)},
    {"gdi32.dll", "CreateBitmap", reinterpret_cast<void*>(&WatchedCreateBitmap)},
    {"gdi32.dll", "CreateFontA", reinterpret_cast<void*>(&WatchedCreateFontA)},
    {"gdi32.dll", "CreateFontIndirectA", reinterpret_cast<void*>(&WatchedCreateFontIndirectA)},
    {"gdi32.dll", "CreateSolidBrush", reinterpret_cast<void*>(&WatchedCreateSolidBrush)},
    {"gdi32.dll", "CreatePen", reinterpret_cast<void*>(&WatchedCreatePen)},
    {"gdi32.dll", "CreateRectRgn", reinterpret_cast<void*>(&WatchedCreateRectRgn)},
    {"gdi32.dll", "DeleteDC", reinterpret_cast<void*>(&WatchedDeleteDC)},
    {"gdi32.dll", "DeleteObject", reinterpret_cast<void*>(&WatchedDeleteObject)},
    {"gdi32.dll", "BitBlt", reinterpret_cast<void*>(&WatchedBitBlt)},
    {"gdi32.dll", "StretchBlt", reinterpret_cast<void*>(&WatchedStretchBlt)},
    {"user32.dll", "GetDC", reinterpret_cast<void*>(&WatchedGetDC)},
    {"user32.dll", "GetWindowDC", reinterpret_cast<void*>(&WatchedGetWindowDC)},
    {"user32.dll", "ReleaseDC", reinterpret_cast<void*>(&WatchedReleaseDC)},
};

} // namespace

GdiWatch::~GdiWatch() {
    // Another GdiWatch may have taken over since, and must then stay in place.
    if (Watcher == this) Watcher = nullptr;
}

bool GdiWatch::Watch(HMODULE plugin) {
    Watcher = this;
    bool any = false;
    for (const Import& i : kImports) any = desktop::PatchImport(plugin, i.dll, i.name, i.replacement) || any;
    watching_ = any;
    return any;
}

// Adds up the counts rather than the entries: one DC borrowed twice and one brush make 3, although
// DescribeLive gives two lines.
std::size_t GdiWatch::Live() const noexcept {
    std::size_t n = 0;
    for (const auto& [handle, entry] : live_) n += static_cast<std::size_t>(entry.count);
    return n;
}

std::vector<std::string> GdiWatch::DescribeLive() const {
    std::vector<std::string> lines;
    for (const auto& [handle, entry] : live_)
        lines.push_back(std::string(entry.kind) + " " + desktop::Hex(handle) +
                        (entry.count > 1 ? " (" + std::to_string(entry.count) + " times)" : std::string()));
    return lines;
}

// Leaves the imports patched and captures_ as it is, so serials go on rising and one from before
// is not given out again.
void GdiWatch::Clear() noexcept {
    live_.clear();
    lastCapture_.reset();
}

void GdiWatch::Made(HGDIOBJ handle, const char* kind) noexcept {
    try {
        // try_emplace adds an entry with count 0 or finds the one already there, and the increment
        // makes it 1 or one more. GetDC can return the same handle again, hence a count for each
        // handle. An existing entry keeps its first kind.
        ++live_.try_emplace(handle, Entry{kind, 0}).first->second.count;
    } catch (...) {
        // Out of memory: the object goes unseen (a later delete of it is simply not found), and the
        // run fails for it, as it does for blocks it could not record.
        ++unrecorded_;
    }
}

void GdiWatch::Gone(HGDIOBJ handle) noexcept {
    auto it = live_.find(handle);
    if (it == live_.end()) return; // a stock object, or one made before watching began
    // A count of 2 drops to 1 and the entry stays; a count of 1 drops to 0 and the entry goes, so
    // live_ holds only positive counts.
    if (--it->second.count <= 0) live_.erase(it);
}

void GdiWatch::Captured(const ScreenCapture& capture) noexcept {
    lastCapture_ = capture;
    // Overwrites the 0 the wrappers pass in. The new serial tells a repeated copy of the same area
    // from the one before it.
    lastCapture_->serial = ++captures_;
}

} // namespace vz::host
