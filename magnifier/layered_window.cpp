#include "magnifier/layered_window.hpp"

#include "forms/handles.hpp"
#include "forms/platform.hpp"

namespace vz::magnifier {

namespace {

// ULW_ALPHA alone decides; no colour of a 24-bit picture can be this.
constexpr COLORREF kUnusedColourKey = 0x1FFFFFFF;

} // namespace

bool CanPushLayered() noexcept {
    return forms::Bound<forms::SystemFn::UpdateLayeredWindow>() != nullptr;
}

bool PushLayeredPicture(HWND window, HDC picture, const core::Size& size) {
    const auto push = forms::Bound<forms::SystemFn::UpdateLayeredWindow>();
    if (!push) return false;
    forms::ClientDC screen;
    SIZE extent{size.width, size.height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return push(window, screen.get(), nullptr, &extent, picture, &origin, kUnusedColourKey, &blend, ULW_ALPHA) != FALSE;
}

} // namespace vz::magnifier
