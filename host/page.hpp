#pragma once
// The host's page: its main window, whose named objects are child windows. A plug-in reaches an
// object's window through interface-access code 7.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vz::host {

class Page {
public:
    static constexpr int kWidth = 800; // client area, as a publication's page is designed
    static constexpr int kHeight = 600;

    Page(); // creates the main window, visible; throws vz::core::Error
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    HWND window() const noexcept { return window_; }
    void SetTitle(const std::string& title);

    // A Rectangle object: left, top, width, height in the page's client coordinates.
    // Throws vz::core::Error for an empty or duplicate name, or a size that is not positive.
    HWND AddRectangle(const std::string& name, int left, int top, int width, int height);
    // A Text object: the paragraph drawn word-wrapped in its area. Same checks as AddRectangle.
    HWND AddText(const std::string& name, int left, int top, int width, int height, const std::string& text);
    // A Picture object showing a colourful painted landscape (the same one for the same size).
    HWND AddPicture(const std::string& name, int left, int top, int width, int height);
    // Moves and sizes the named object; its window. Throws vz::core::Error for an unknown name.
    HWND MoveRectangle(std::string_view name, int left, int top, int width, int height);
    // The object's window, or null; names compare without regard to the case of A-Z.
    HWND Find(std::string_view name) const noexcept;
    // Every object's window, in the order they were placed.
    std::vector<HWND> ObjectWindows() const;

    // Handles every pending message. False once the user has closed the page.
    bool Pump();
    // Pumps for the given time (or until the page is closed).
    bool PumpFor(DWORD milliseconds);
    // Pumps until the user closes the page.
    void PumpUntilClosed();
    bool closed() const noexcept { return closed_; }

private:
    // What an object shows besides its name: a paragraph, or a picture's pixels.
    struct Content {
        std::string text;
        int width = 0, height = 0;
        std::vector<std::uint8_t> bgr; // 24-bit rows, each padded to 4 bytes
    };
    struct Object {
        std::string name;
        HWND window;
        std::unique_ptr<Content> content;
    };

    HWND AddObject(const char* windowClass, const std::string& name, int left, int top, int width, int height,
                   std::unique_ptr<Content> content);

    static LRESULT CALLBACK PageProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    static LRESULT CALLBACK RectangleProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    static LRESULT CALLBACK TextProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    static LRESULT CALLBACK PictureProc(HWND, UINT, WPARAM, LPARAM) noexcept;

    HWND window_ = nullptr;
    std::vector<Object> objects_;
    bool closed_ = false;
};

} // namespace vz::host
