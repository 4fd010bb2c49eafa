/*
 * Implements the controls a form is built from and the pictures some of them show. Pictures are
 * converted once, from a JPEG, bitmap or icon resource, into premultiplied 32-bit pixels and drawn
 * from those. Edits, buttons and static texts wrap system windows; TSpeedButton has a window with
 * its own painting and mouse handling; TImage and TShape have none and draw on the DC passed to
 * PaintControl. Controls register with their form when constructed and leave it when destroyed.
 * Bounds live in the control, so they can be set before its window exists.
 */
#include "forms/controls.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/error.hpp"
#include "core/jpeg.hpp"
#include "forms/modal.hpp"

namespace vz::forms {

namespace {

// The pixels of a bitmap as 32-bit blue, green, red, x, top row first.
std::vector<std::uint8_t> ReadPixels(HBITMAP bitmap, int width, int height) {
    // Four bytes a pixel means rows need no padding, so callers can step through the buffer by
    // width * 4. The cast comes first to make the whole product size_t.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks GDI for the top row first; a positive one would deliver the rows
    // bottom up.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    MemoryDC dc(nullptr);
    if (!dc.get() || GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                               DIB_RGB_COLORS) != height)
        throw core::Error("Cannot read the pixels of a bitmap (error " + std::to_string(GetLastError()) + ")");
    return pixels;
}

// A resource of this module, as bytes that live as long as the module.
std::pair<const std::uint8_t*, std::size_t> ResourceBytes(const char* name, const char* type) {
    HRSRC found = FindResourceA(ThisModule(), name, type);
    // Each step runs only if the one before it succeeded, so the single null test below covers all
    // three calls.
    HGLOBAL loaded = found ? LoadResource(ThisModule(), found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) throw core::Error("The picture " + std::string(name) + " is missing from the plug-in's resources");
    return {static_cast<const std::uint8_t*>(bytes), SizeofResource(ThisModule(), found)};
}

const WindowClass kSpeedButtonClass{"VizornoSpeedButton", 0, IDC_ARROW, nullptr};

} // namespace

// ---- TPicture

void TPicture::Draw(HDC dc, int x, int y) const {
    if (empty()) return;
    if (opaque_) {
        BitBlt(dc, x, y, width(), height(), dib_.dc(), 0, 0, SRCCOPY);
    } else {
        // AC_SRC_ALPHA expects colours already multiplied by their alpha, which FromPixels has
        // done; the constant 255 adds no further fading.
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // GDI32's own export of the blend: MSIMG32.DLL is no known DLL, so the loader would look for
        // it beside the host first, where a planted copy could stand in.
        GdiAlphaBlend(dc, x, y, width(), height(), dib_.dc(), 0, 0, width(), height(), blend);
    }
}

// Copies the pixels into a DIB of the picture's own, so the source may go away afterwards. It also
// notes whether every alpha is 255, which lets Draw use a plain copy instead of a blend.
TPicture TPicture::FromPixels(const core::PixelView32& pixels) {
    TPicture picture;
    picture.dib_ = Dib32(pixels.width, pixels.height);
    const core::PixelView32 out = picture.dib_.view();
    bool opaque = true;
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* s = pixels.row(y);
        std::uint8_t* d = out.row(y);
        for (int x = 0; x < pixels.width; ++x, s += 4, d += 4) {
            const unsigned a = s[3];
            // Premultiplies with rounding: colour 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100. Alpha 255 leaves the colour unchanged and alpha 0 gives 0.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * a + 127) / 255);
            d[3] = static_cast<std::uint8_t>(a);
            opaque = opaque && a == 255;
        }
    }
    picture.opaque_ = opaque;
    return picture;
}

TPicture TPicture::Jpeg(const char* resourceName) {
    const auto [bytes, size] = ResourceBytes(resourceName, RT_RCDATA);
    try {
        core::Image image = core::DecodeJpeg({bytes, size});
        return FromPixels(image.view());
    } catch (const core::JpegError& e) {
        // Rethrown with the resource's name, which the decoder does not know. A missing resource
        // is reported by ResourceBytes above, outside this try.
        throw core::Error("The picture " + std::string(resourceName) + " cannot be shown. " + e.what());
    }
}

TPicture TPicture::Glyph(const char* resourceName) {
    // LR_CREATEDIBSECTION keeps the resource's own colours instead of converting them to the
    // display's format, so the comparison with the key colour below stays exact.
    Bitmap bitmap(static_cast<HBITMAP>(LoadImageA(ThisModule(), resourceName, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap.get(), sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        throw core::Error("The picture " + std::string(resourceName) + " is missing from the plug-in's resources");
    const int width = info.bmWidth, height = std::abs(info.bmHeight);
    std::vector<std::uint8_t> pixels = ReadPixels(bitmap.get(), width, height);
    // The bottom-left pixel's colour is the glyph's transparent colour.
    std::uint8_t key[3];
    // Rows run top first, so the bottom-left pixel starts the last row: in a 16 by 16 glyph that
    // is byte 15 * 16 * 4 = 960. The key is copied out because the loop overwrites pixels, this
    // one included.
    std::memcpy(key, &pixels[static_cast<std::size_t>(height - 1) * width * 4], 3);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const bool clear = std::memcmp(&pixels[i], key, 3) == 0;
        // Alpha is set for every pixel, because what GetDIBits leaves in the fourth byte is not
        // used as alpha here. Only an exact match of all three colour bytes turns clear.
        pixels[i + 3] = clear ? 0 : 255;
        if (clear) pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
    }
    return FromPixels({pixels.data(), width, height, static_cast<std::ptrdiff_t>(width) * 4});
}

TPicture TPicture::Icon(const char* resourceName, int size) {
    const ScopedIcon icon{static_cast<HICON>(LoadImageA(ThisModule(), resourceName, IMAGE_ICON, size, size, 0))};
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon.get(), &info))
        throw core::Error("The picture " + std::string(resourceName) + " is missing from the plug-in's resources");
    // GetIconInfo hands over two new bitmaps that the caller must delete. Both are wrapped before
    // the test, so they are released on the throw as well.
    Bitmap colour(info.hbmColor), mask(info.hbmMask);
    if (!colour || !mask) throw core::Error("The icon " + std::string(resourceName) + " has no colour image");
    std::vector<std::uint8_t> pixels = ReadPixels(colour.get(), size, size);
    // Reading the monochrome mask as 32-bit pixels gives it the same layout as the colour image,
    // so one index serves both; a white mask pixel reads as 255 in its first byte.
    const std::vector<std::uint8_t> clear = ReadPixels(mask.get(), size, size);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const bool transparent = clear[i] != 0; // the mask is white where the screen shows through
        // Transparency comes from the mask alone, so a pixel is either fully clear or fully solid,
        // and any partial alpha in the colour image is dropped.
        pixels[i + 3] = transparent ? 0 : 255;
        if (transparent) pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
    }
    return FromPixels({pixels.data(), size, size, static_cast<std::ptrdiff_t>(size) * 4});
}

// ---- TControl

TControl::TControl(TModalForm* Owner, const char* name, int left, int top, int width, int height,
                   TAnchors anchors, int tabOrder, std::string hint, bool showHint)
    : TComponent(Owner), left_(left), top_(top), width_(width), height_(height), form_(Owner),
      anchors_(anchors), tabOrder_(tabOrder), hint_(std::move(hint)), showHint_(showHint) {
    // The form serves both as the owner that frees the control and as the list it is registered in
    // below, so unlike other components a control cannot go without one.
    if (!Owner) throw core::Error("A control needs its form");
    Name = name ? name : "";
    Owner->AddControl(this);
}

TControl::~TControl() {
    if (form_) form_->RemoveControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (form_) {
        // The anchors hold from here on at the distances the control now has.
        int clientWidth = form_->DesignClientWidth(), clientHeight = form_->DesignClientHeight();
        // Until the form has its window, the gaps are measured against the client size of the
        // design; after that the real client area counts, which may have been resized.
        if (form_->HandleAllocated()) {
            RECT r{};
            GetClientRect(form_->hwnd(), &r);
            clientWidth = r.right;
            clientHeight = r.bottom;
        }
        // The gap is what lies between the control's far edge and the client's: with a client 400
        // wide, left 300 and width 80 it is 20.
        rightGap_ = clientWidth - (left_ + width_);
        bottomGap_ = clientHeight - (top_ + height_);
    }
    BoundsChanged();
}

// These defaults do nothing, so a control without a window, a painted look or a size that follows
// its text need not override them.
void TControl::CreateControlWindow(HWND, int, HFONT) {}
void TControl::PaintControl(HDC) const {}
void TControl::AutoSize(HFONT) {}

void TControl::BoundsChanged() { Invalidate(); }

void TControl::Invalidate() const {
    // Repaints the form's whole client area, background included, because a windowless control has
    // no surface of its own to invalidate.
    if (form_ && form_->HandleAllocated()) InvalidateRect(form_->hwnd(), nullptr, TRUE);
}

// ---- TWinControl

void TWinControl::MakeWindow(HWND parent, int id, HFONT font, const char* className, DWORD style, DWORD exStyle,
                             const std::string& text) {
    // For a child window the menu argument carries the control's id. The bounds are read here, so
    // any automatic sizing has to happen before this call or be followed by BoundsChanged.
    HWND window = CreateWindowExA(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, left_, top_, width_,
                                  height_, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(),
                                  nullptr);
    if (!window)
        throw core::Error("Cannot create the control " + Name + " (error " + std::to_string(GetLastError()) + ")");
    window_.reset(window);
    // A system control starts with the system font until told otherwise. The font is only referred
    // to, not copied, so it must outlive the window.
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void TWinControl::BoundsChanged() {
    // Without a window there is nothing to move: the stored bounds are used when MakeWindow runs.
    if (window_) SetWindowPos(window_.get(), nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- TEdit

TEdit::TEdit(TModalForm* Owner, const Design& d)
    : TWinControl(Owner, d.Name, d.Left, d.Top, d.Width, d.Height, d.Anchors, d.TabOrder), text_(d.Text) {}

void TEdit::CreateControlWindow(HWND parent, int id, HFONT font) {
    if (textLost_) std::rethrow_exception(textLost_); // not shown as an empty field
    MakeWindow(parent, id, font, "EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, "");
    // No limit but memory: a parameter of any length is shown whole and comes back whole.
    SendMessageA(WindowHandle(), EM_LIMITTEXT, 0, 0);
    if (!SetWindowTextA(WindowHandle(), text_.c_str()))
        throw core::Error("Cannot show a text of " + std::to_string(text_.size()) + " characters in " + Name);
}

// While the window exists it holds the current text, including what the user typed, and text_ may
// be out of date; without a window text_ answers, or the failure that lost it is thrown again.
std::string TEdit::Text() const {
    HWND window = WindowHandle();
    if (!window) {
        if (textLost_) std::rethrow_exception(textLost_);
        return text_;
    }
    // An empty text and a failed read both answer 0: only the last error tells them apart. A
    // failed read must not pass for an empty field, which would be handed back as the text.
    SetLastError(0);
    const int length = GetWindowTextLengthA(window);
    if (length == 0 && GetLastError() != 0) throw core::Error("Cannot read the text of " + Name);
    // One extra character makes room for the terminating null that GetWindowTextA writes.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SetLastError(0);
    const int copied = GetWindowTextA(window, text.data(), length + 1);
    if (copied == 0 && length > 0 && GetLastError() != 0) throw core::Error("Cannot read the text of " + Name);
    // Trims the null and any surplus: the reported length may be larger than the text actually
    // copied.
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

void TEdit::SetText(const std::string& text) {
    // Stored before the window is touched, so the new text is kept even if showing it throws. It
    // also replaces a text that was lost earlier, hence the cleared failure.
    text_ = text;
    textLost_ = nullptr;
    if (HWND window = WindowHandle())
        if (!SetWindowTextA(window, text_.c_str()))
            throw core::Error("Cannot show a text of " + std::to_string(text_.size()) + " characters in " + Name);
}

void TEdit::ControlWindowGone() noexcept {
    // The text outlives the window: it is what the form was closed with.
    try {
        // Must come before the base class's handling: Text() reads from the window as long as
        // WindowHandle() still gives one. This function is noexcept, so a failure is stored for
        // later instead of thrown.
        text_ = Text();
        textLost_ = nullptr;
    } catch (...) {
        // No room for it, or it could not be read: lost with the window, and Text says why.
        text_.clear();
        textLost_ = std::current_exception();
    }
    TWinControl::ControlWindowGone();
}

// ---- TButton

TButton::TButton(TModalForm* Owner, const Design& d)
    : TWinControl(Owner, d.Name, d.Left, d.Top, d.Width, d.Height, d.Anchors, d.TabOrder), caption_(d.Caption),
      default_(d.Default), cancel_(d.Cancel), modalResult_(d.ModalResult) {}

void TButton::CreateControlWindow(HWND parent, int id, HFONT font) {
    MakeWindow(parent, id, font, "BUTTON", WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, caption_);
}

void TButton::Click() {
    // Set before the handler runs, so the handler has the last word: it can put ModalResult back
    // to mrNone to keep the form open.
    if (Form() && modalResult_ != mrNone) Form()->ModalResult = modalResult_;
    if (OnClick && !ComponentState().contains(csDestroying)) {
        // Calls a copy, since the handler may assign OnClick or free the button, which would
        // destroy the function object while it is running.
        TNotifyEvent handler = OnClick;
        handler(this);
    }
}

// ---- TStaticText

TStaticText::TStaticText(TModalForm* Owner, const Design& d)
    : TWinControl(Owner, d.Name, d.Left, d.Top, d.Width, d.Height, d.Anchors), caption_(d.Caption),
      alignment_(d.Alignment), wordWrap_(d.WordWrap), focusControlName_(d.FocusControl ? d.FocusControl : ""),
      font_(d.Font), color_(d.Color), autoWidth_(d.Width == 0), autoHeight_(d.Height == 0) {}

void TStaticText::CreateControlWindow(HWND parent, int id, HFONT font) {
    // Later tests override earlier ones. Only left-aligned text needs a choice about wrapping
    // here, as SS_CENTER and SS_RIGHT wrap by themselves.
    DWORD style = SS_LEFTNOWORDWRAP;
    if (alignment_ == taCenter) style = SS_CENTER;
    if (alignment_ == taRightJustify) style = SS_RIGHT;
    if (alignment_ == taLeftJustify && wordWrap_) style = SS_LEFT;
    MakeWindow(parent, id, font, "STATIC", style, 0, caption_);
}

// Measures the caption and replaces only the dimensions the design left at 0. If no DC can be had,
// the size stays as it was.
void TStaticText::AutoSize(HFONT font) {
    if (!autoWidth_ && !autoHeight_) return;
    ClientDC screen;
    MemoryDC dc(screen.get());
    if (!dc.get()) return;
    SelectScope select(dc.get(), font);
    RECT r{0, 0, autoWidth_ ? 0 : width_, 0};
    // DT_CALCRECT measures without drawing. Wrapping needs a fixed width to wrap at: with width
    // 120 and automatic height, a caption that breaks into three lines of 13 gives height 39 and
    // keeps 120.
    const UINT format = DT_CALCRECT | (wordWrap_ && !autoWidth_ ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextA(dc.get(), caption_.c_str(), static_cast<int>(caption_.size()), &r, format);
    if (autoWidth_) width_ = r.right;
    if (autoHeight_) height_ = r.bottom;
}

void TStaticText::SetCaption(const std::string& text) {
    caption_ = text;
    // Before the form has its window only the caption is stored, and CreateControlWindow picks it
    // up from there.
    if (Form() && Form()->HandleAllocated()) {
        if (autoWidth_ || autoHeight_) {
            // Grows or shrinks with its text, as the design asked.
            if (HWND window = WindowHandle())
                AutoSize(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
            BoundsChanged();
        }
        if (HWND window = WindowHandle()) SetWindowTextA(window, caption_.c_str());
    }
}

// ---- TSpeedButton

TSpeedButton::TSpeedButton(TModalForm* Owner, const Design& d)
    : TControl(Owner, d.Name, d.Left, d.Top, d.Width, d.Height, d.Anchors, -1, d.Hint, d.ShowHint),
      glyph_(d.Glyph ? TPicture::Glyph(d.Glyph) : TPicture()), flat_(d.Flat) {}

// Takes the window down while the glyph and the other members that Paint and WndProc use are still
// alive.
TSpeedButton::~TSpeedButton() { DestroyHandle(); }

void TSpeedButton::CreateControlWindow(HWND parent, int id, HFONT) {
    CreateHandle(kSpeedButtonClass,
                 {.style = WS_CHILD | WS_VISIBLE,
                  // Never drawn: screen readers and automation know a window by its text, and the
                  // hint says what the glyph means.
                  .text = Hint(),
                  .x = left_, .y = top_, .width = width_, .height = height_,
                  .parent = parent,
                  .menuOrId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id))});
}

void TSpeedButton::BoundsChanged() {
    if (hwnd()) SetWindowPos(hwnd(), nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TSpeedButton::DeferDelete() noexcept {
    // Covers a button freed from its own OnClick: WndProc is still on the stack and returns
    // through this object, so only the window goes now and the object follows later. At depth 0
    // Free deletes it directly.
    if (procedureDepth() == 0) return false;
    DestroyHandle();
    DeleteWhenIdle();
    return true;
}

void TSpeedButton::Click() {
    if (OnClick && !ComponentState().contains(csDestroying)) {
        TNotifyEvent handler = OnClick;
        handler(this);
    }
}

void TSpeedButton::SetState(bool hot, bool down) {
    // Mouse moves call this constantly; returning when nothing changed avoids a repaint for each
    // of them.
    if (hot == hot_ && down == down_) return;
    hot_ = hot;
    down_ = down;
    if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
}

void TSpeedButton::Paint(HDC dc) {
    RECT r{};
    GetClientRect(hwnd(), &r);
    const COLORREF face = Form() ? Form()->Color : GetSysColor(COLOR_BTNFACE);
    Brush brush(CreateSolidBrush(face));
    FillRect(dc, &r, brush.get());
    // A pressed button is drawn sunken. Otherwise a flat one shows its raised edge only under the
    // mouse, while a normal one shows it all the time.
    if (down_)
        DrawEdge(dc, &r, flat_ ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else if (!flat_ || hot_)
        DrawEdge(dc, &r, flat_ ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
    const int shift = down_ ? 1 : 0;
    // Centres the glyph and moves it one pixel right and down while pressed: a 16-pixel glyph in
    // 25 pixels starts at 4, or at 5 when down. An empty glyph draws nothing.
    glyph_.Draw(dc, (r.right - glyph_.width()) / 2 + shift, (r.bottom - glyph_.height()) / 2 + shift);
}

LRESULT TSpeedButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: return 1; // Paint covers everything
    case WM_PAINT: {
        PaintDC dc(hwnd());
        if (dc.get()) Paint(dc.get());
        return 0;
    }
    case WM_LBUTTONDOWN:
    // The second press of a quick pair can arrive as a double click; handled as a press, it counts
    // as a click too.
    case WM_LBUTTONDBLCLK:
        pressed_ = true;
        // With the capture, the button still hears of the release when the mouse has left it, so
        // pressed_ cannot get stuck.
        SetCapture(hwnd());
        SetState(true, true);
        return 0;
    case WM_MOUSEMOVE: {
        // Leave tracking ends once its message is delivered, so it is requested anew each time the
        // mouse enters.
        if (!hot_ && !pressed_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd(), 0};
            TrackMouseEvent(&track);
        }
        RECT r{};
        GetClientRect(hwnd(), &r);
        // The casts to short keep the sign: captured moves left of or above the button have
        // negative coordinates, so a low word of 65531 means -5.
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const bool inside = PtInRect(&r, p) != 0;
        SetState(inside, pressed_ && inside);
        return 0;
    }
    case WM_MOUSELEAVE:
        if (!pressed_) SetState(false, false);
        return 0;
    case WM_LBUTTONUP: {
        const bool wasPressed = pressed_;
        // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED
        // at once, and that case would take a set pressed_ for a cancelled press.
        pressed_ = false;
        if (GetCapture() == hwnd()) ReleaseCapture();
        RECT r{};
        GetClientRect(hwnd(), &r);
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const bool inside = PtInRect(&r, p) != 0;
        SetState(inside, false);
        // Only a press that both began and ended on the button counts. Click comes last because
        // its handler may free the button; no member is touched after it.
        if (wasPressed && inside) Click();
        return 0;
    }
    case BM_CLICK:
        // As accessibility tools and test hosts press a button.
        Click();
        return 0;
    case WM_CAPTURECHANGED:
        // Still pressed here means something else took the capture, so the press is dropped
        // without a click.
        if (pressed_) {
            pressed_ = false;
            SetState(false, false);
        }
        return 0;
    default: return DefaultHandler(msg, wParam, lParam);
    }
}

// ---- TImage

TImage::TImage(TModalForm* Owner, const Design& d, TPicture picture)
    : TControl(Owner, d.Name, d.Left, d.Top, d.Width, d.Height, d.Anchors), picture_(std::move(picture)),
      center_(d.Center), transparent_(d.Transparent) {}

POINT TImage::PictureOrigin() const noexcept {
    if (!center_) return {left_, top_};
    // A picture larger than the control gets a negative offset: 300 wide in a control of 200
    // starts 50 to the left, and PaintControl clips both sides equally.
    return {left_ + (width_ - picture_.width()) / 2, top_ + (height_ - picture_.height()) / 2};
}

void TImage::PaintControl(HDC dc) const {
    // Only the control's own area shows the picture.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, left_, top_, left_ + width_, top_ + height_);
    const POINT at = PictureOrigin();
    // An image not marked transparent must not let the form show through, so white goes under the
    // picture's clear pixels; an opaque picture covers its own area and skips this.
    if (!transparent_ && !picture_.opaque()) {
        Brush white(CreateSolidBrush(clWhite));
        RECT r{left_, top_, left_ + width_, top_ + height_};
        FillRect(dc, &r, white.get());
    }
    picture_.Draw(dc, at.x, at.y);
    // Undoes the clipping, which would otherwise also cut off whatever is painted on this DC next.
    RestoreDC(dc, saved);
}

// ---- TShape

TShape::TShape(TModalForm* Owner, const Design& d)
    : TControl(Owner, d.Name, d.Left, d.Top, d.Width, d.Height, d.Anchors), brushColor_(d.BrushColor) {}

void TShape::PaintControl(HDC dc) const {
    Brush brush(CreateSolidBrush(brushColor_));
    // Bounds are in the form's client coordinates, since the shape is drawn straight onto the
    // form's DC.
    RECT r{left_, top_, left_ + width_, top_ + height_};
    FillRect(dc, &r, brush.get());
}

} // namespace vz::forms
