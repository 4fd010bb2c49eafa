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

    // The page's window; null once the user has closed it.
    HWND window() const noexcept;
    void SetTitle(const std::string& title);

    // A Rectangle object: left, top, width, height in the page's client coordinates.
    // Throws vz::core::Error for an empty or duplicate name, or a size that is not positive.
    HWND AddRectangle(const std::string& name, int left, int top, int width, int height);
    // A Text object: the paragraph drawn word-wrapped in its area. Same checks as AddRectangle.
    HWND AddText(const std::string& name, int left, int top, int width, int height, const std::string& text);
    // A Picture object showing a colourful painted landscape (the same one for the same size), at
    // most 4096 pixels on each side.
    HWND AddPicture(const std::string& name, int left, int top, int width, int height);
    // Moves and sizes the named object; its window. Throws vz::core::Error for an unknown name.
    HWND MoveRectangle(std::string_view name, int left, int top, int width, int height);
    // The object's window, or null (also once it is gone); names compare without regard to the
    // case of A-Z.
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
    class PageWindow;
    class ObjectWindow;
    // What an object shows: its name in a frame (Rectangle), a paragraph, or a picture's pixels.
    struct Content {
        enum Kind { Rectangle, Text, Picture } kind = Rectangle;
        std::string text;
        int width = 0, height = 0;
        std::vector<std::uint8_t> bgr; // 24-bit rows, top first, each padded to 4 bytes
    };
    struct Object {
        std::string name;
        std::unique_ptr<ObjectWindow> window;
    };

    HWND AddObject(const std::string& name, int left, int top, int width, int height, Content content);

    // The page's window goes last: the objects are its children.
    std::unique_ptr<PageWindow> window_;
    std::vector<Object> objects_;
    bool closed_ = false;
};

} // namespace vz::host
