#include "tests/wine/support/pushes.hpp"

#include <cstring>
#include <optional>

#include "magnifier/ac_magn.hpp"
#include "forms/platform.hpp"

namespace vz::test {

std::vector<Push> Pushes;
bool RecordPixels = false;
bool RefusePushes = false;

namespace {

using forms::SystemFn;
forms::SystemEntry<SystemFn::UpdateLayeredWindow>::Proc RealPush = nullptr;
std::optional<forms::SystemStandIn> Watch;

} // namespace

bool WatchPushes() {
    Pushes.clear();
    RecordPixels = false;
    RefusePushes = false;
    Watch.reset();
    Watch.emplace(forms::SystemStandIn::For<SystemFn::UpdateLayeredWindow>(&WatchPush));
    RealPush = Watch->Previous<SystemFn::UpdateLayeredWindow>();
    return RealPush != nullptr;
}

void StopWatchingPushes() {
    Watch.reset();
}

BOOL WINAPI WatchPush(HWND window, HDC dst, POINT* position, SIZE* size, HDC src, POINT* srcPos, COLORREF key,
                      BLENDFUNCTION* blend, DWORD flags) {
    Push p;
    p.window = window;
    p.movesWindow = position != nullptr;
    if (size) p.size = *size;
    // Without a source point the record keeps (-1, -1), distinct from a real (0, 0).
    if (srcPos) p.source = *srcPos;
    p.key = key;
    if (blend) p.blend = *blend;
    p.flags = flags;
    p.scale = magnifier::MagnForm ? magnifier::MagnForm->Scale : 0;
    if (RecordPixels) {
        DIBSECTION ds{};
        // Only a DIB section fills the whole structure; for other bitmaps size and pixels stay
        // empty.
        if (GetObjectA(GetCurrentObject(src, OBJ_BITMAP), sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBits) {
            // GDI may batch drawing, so it is finished before the memory is read directly.
            GdiFlush();
            p.width = ds.dsBm.bmWidth;
            p.height = ds.dsBm.bmHeight;
            p.pixels.resize(static_cast<std::size_t>(p.width) * p.height * 4);
            // The lens's bitmaps are top-down DIB sections (GetObject reports their height as
            // positive all the same), so rows are in memory order.
            for (int y = 0; y < p.height; ++y) {
                // Rows are packed without padding: at width 300, pixel (2, 1) starts at byte 1208.
                std::memcpy(&p.pixels[static_cast<std::size_t>(y) * p.width * 4],
                            static_cast<const std::uint8_t*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes,
                            static_cast<std::size_t>(p.width) * 4);
            }
        }
    }
    Pushes.push_back(std::move(p));
    if (RefusePushes) return FALSE;
    return RealPush(window, dst, position, size, src, srcPos, key, blend, flags);
}

} // namespace vz::test
