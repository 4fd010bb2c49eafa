#pragma once
// The lens's two paths to what lies under its glass. A lens window picks the one that fits
// (path_choice.hpp) when it prepares its graphics, and again when the window manager tells it
// that composition was switched on or off; it keeps it otherwise (a capture path on trial settles
// itself).
//
// The capture path copies the screen area under the content into a bitmap of its own at every
// refresh and composes it, enlarged, under the glass; it remembers the last picture the screen
// shows, so a still lens pushes nothing. The thumbnail path (desktop composition on) captures
// nothing: its window, directly below the lens, shows a composition thumbnail of the window under
// the lens, and the lens's picture carries only the frame and glass.
//
// The lens window calls its path at every refresh, tick, move, size, activation and zoom change,
// and at its show and close request; the path never calls the lens.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.hpp"
#include "forms/dib.hpp"
#include "magnifier/capture.hpp"

namespace vz::magnifier {

class TThumbForm;

// The lens as its path sees it when it acts: its window, its zoom, and where it is about to be
// when the lens knows that (a proposed move or size). A path that places something reads what is
// not given from the window's rectangle (the capture path reads nothing).
struct LensView {
    HWND window = nullptr;
    std::int16_t zoom = 0;
    std::optional<core::Point> position; // the window's top-left corner; none: where it is now
    std::optional<core::Size> size;      // the window's size; none: its size now
};

enum class LensPathKind { Capture, Thumbnail };

// Everything that goes into the lens's picture besides what lies under the glass. The frame image is
// decoded once per window, so it never changes.
struct PictureInputs {
    core::Size window; // as read; a push gives the window the clamped size
    std::int16_t scale = 0;
    core::Point position;
    friend bool operator==(const PictureInputs&, const PictureInputs&) = default;
};

class LensPath {
public:
    virtual ~LensPath() = default;

    virtual LensPathKind Kind() const noexcept = 0;

    // Gathers what goes under the glass of a picture for `inputs`, the lens being `size` (the
    // clamped size) and its window `lens`. False when the screen already shows this very picture:
    // the refresh then composes and pushes nothing.
    virtual bool Gather(const PictureInputs& inputs, const core::Size& size, HWND lens, KeptDesktop& desktop) = 0;
    // The lens's picture into `picture`: the frame, through `frameLayer`, over what was gathered
    // for the content area `content`.
    virtual void Compose(const core::PixelView32& frame, const core::PixelView32& picture,
                         const core::PixelView32& frameLayer, const core::Rect& content) const = 0;
    // After the push of the picture gathered for `inputs`: whether the screen shows it now (the
    // system took it, and no refresh nested in its size change drew another).
    virtual void Pushed(const PictureInputs& inputs, bool onScreen) = 0;

    // The lens's timer ticked. True when the lens draws its picture afresh at every tick; false
    // when only a picture that did not reach the screen is drawn again.
    virtual bool Tick(const LensView& lens) = 0;
    // The lens moved or is about to move, or changed its size, zoom, activation or place in z-order.
    virtual void Follow(const LensView& lens) = 0;
    // The lens came onto the screen.
    virtual void Shown(const LensView& lens) = 0;
    // The lens was asked to close: whatever of the path shows on the screen goes now, while the
    // lens's last picture stays until its window goes.
    virtual void Closed() noexcept = 0;
    // The window of this path that lies directly below the lens on the screen, or none.
    virtual HWND Below() const noexcept = 0;

    // The screen area under the content, unenlarged; none on the thumbnail path.
    virtual const forms::Dib32* CaptureBitmap() const noexcept = 0;
};

class CaptureLensPath final : public LensPath {
public:
    // With the bitmap for a lens of `size` at `zoom`. Made before Popup sets the zoom (0), so the
    // first refresh gives the bitmap its size for the real one.
    CaptureLensPath(const core::Size& size, std::int16_t zoom);
    ~CaptureLensPath() override;

    LensPathKind Kind() const noexcept override { return LensPathKind::Capture; }
    bool Gather(const PictureInputs& inputs, const core::Size& size, HWND lens, KeptDesktop& desktop) override;
    void Compose(const core::PixelView32& frame, const core::PixelView32& picture, const core::PixelView32& frameLayer,
                 const core::Rect& content) const override;
    void Pushed(const PictureInputs& inputs, bool onScreen) override;
    bool Tick(const LensView&) override { return true; }
    void Follow(const LensView&) override {}
    void Shown(const LensView&) override {}
    void Closed() noexcept override {}
    HWND Below() const noexcept override { return nullptr; }
    const forms::Dib32* CaptureBitmap() const noexcept override { return &capture_; }

private:
    // What a picture was made from: its inputs, the way the capture went (tests may force another
    // while the lens is open) and the captured pixels.
    struct Picture {
        PictureInputs inputs;
        CaptureWay way = CaptureWay::Screen;
        std::vector<std::uint8_t> pixels;
    };
    bool CaptureIsPushedOne() noexcept;

    // The composition enlarges the area on the fly, exactly as StretchBlt of it would.
    forms::Dib32 capture_;
    CaptureWay way_ = CaptureWay::Screen; // the way of the last capture
    // The last picture the system accepted, when it is known to be the one on the screen.
    std::optional<Picture> pushed_;
};

class ThumbnailLensPath final : public LensPath {
public:
    // Makes the thumbnail window (hidden, zoom 0, so inert until the lens first places it) and
    // registers it as the process's ThumbForm.
    ThumbnailLensPath();
    ~ThumbnailLensPath() override;

    LensPathKind Kind() const noexcept override { return LensPathKind::Thumbnail; }
    bool Gather(const PictureInputs&, const core::Size&, HWND, KeptDesktop&) override { return true; }
    void Compose(const core::PixelView32& frame, const core::PixelView32& picture, const core::PixelView32& frameLayer,
                 const core::Rect& content) const override;
    void Pushed(const PictureInputs&, bool) override {}
    // Acts only on what changed since the last placement: the lens's place (read from its
    // window), the thumbnail window's own place and its place directly below the lens, the zoom,
    // the source under the centre and the source's place. A still lens's tick thus places,
    // registers and updates nothing, and never asks for the colour (its change comes as a notice
    // to the thumbnail window). The frame is pushed only when something changes.
    bool Tick(const LensView& lens) override;
    // Gives the thumbnail window the lens's zoom and places it over the content area of the lens
    // where the lens is about to be, directly below it, with its thumbnail renewed where it
    // changed (wholly, colour included, at the first placement); shows it when the lens is shown
    // and it is not.
    void Follow(const LensView& lens) override;
    // Renews the thumbnail and shows the window below the lens.
    void Shown(const LensView& lens) override;
    // Frees the thumbnail window and clears ThumbForm.
    void Closed() noexcept override;
    HWND Below() const noexcept override;
    const forms::Dib32* CaptureBitmap() const noexcept override { return nullptr; }

private:
    // The content area on the screen of the lens at its place; none when the lens has no window
    // yet (and so nothing to lie below) or its rectangle cannot be read.
    static std::optional<core::Rect> ContentOf(const LensView& lens);
    void FollowTo(HWND lens, std::int16_t zoom, const core::Rect& content);
    // The lens's zoom to the thumbnail window.
    void HandZoom(std::int16_t zoom) noexcept;

    TThumbForm* window_ = nullptr; // owned; none after the close request
};

} // namespace vz::magnifier
