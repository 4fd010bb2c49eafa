#pragma once
// The one window base of this layer. Every window of ours runs through one noexcept static window
// procedure: it finds its Window object (stored at WM_NCCREATE, cleared at WM_NCDESTROY), runs the
// virtual WndProc inside the boundary, and keeps the object alive while its procedure is on the
// stack (see TComponent::Free).
//
// Window classes are registered on this module's own handle when their first window is created,
// and unregistered once their last window is gone (and, for what is left, when the module
// unloads), so a host that frees the plug-in and loads it again never meets a class that points
// into the unloaded DLL. While any window exists, the module keeps itself loaded
// (module_hold.hpp).
#include <windows.h>

#include <string>

namespace vz::forms {

// Every class name of the plug-in starts with this.
inline constexpr char kClassPrefix[] = "Vizorno";

// A window class as this layer registers it. The procedure is always the layer's own.
struct WindowClass {
    const char* name;                 // full name, e.g. "VizornoForm"
    UINT style = 0;                   // CS_*
    const char* cursor = IDC_ARROW;   // a system cursor, or null for none
    HBRUSH background = nullptr;      // class background brush (a system colour + 1, or null)
};

// True while this class has been registered by this layer (and not yet unregistered).
bool ClassRegistered(const char* name) noexcept;

// "The application is being destroyed": set when the module unloads (its static clean-up runs),
// or by whoever ends the application object. Windows that test it stop repainting.
bool ApplicationDestroying() noexcept;
void SetApplicationDestroying(bool destroying) noexcept;

// The boundary's record (forms/boundary.hpp), read here for the window procedures: the text of the
// last failure that any boundary without a reporter of its own caught (a window, timer or menu
// procedure among them; each answered a safe default), empty when there was none or its text found
// no memory, and how many failures there were.
const std::string& LastWindowFailure() noexcept;
int WindowFailureCount() noexcept;

// Parameters of CreateWindowEx.
struct WindowParams {
    DWORD exStyle = 0;
    DWORD style = WS_POPUP;
    std::string text = {};
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND parent = nullptr; // owner of a top-level window, parent of a child, HWND_MESSAGE
    HMENU menuOrId = nullptr;
};

class Window {
public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the window when it still exists.
    virtual ~Window();

    // The window, or null before CreateHandle and after the window is destroyed.
    HWND hwnd() const noexcept { return hwnd_; }

    // Our Window object behind a handle, or null for windows that are not of this layer's
    // classes (or are not created yet, or are being destroyed past WM_NCDESTROY).
    static Window* FromHandle(HWND window) noexcept;

    // Frames of this window's procedure on the stack right now.
    int procedureDepth() const noexcept { return depth_; }

protected:
    Window() noexcept = default;

    // Registers the class when needed and creates the window; throws vz::core::Error with the
    // system's reason when that fails. The object must not have a window yet.
    void CreateHandle(const WindowClass& windowClass, const WindowParams& params);
    // DestroyWindow, when there is a window; afterwards unused classes are unregistered.
    void DestroyHandle() noexcept;

    // Every message of the window from WM_NCCREATE to WM_NCDESTROY. The default passes it on to
    // DefaultHandler. Exceptions are caught at the boundary (the result is then 0).
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The system's default handling (DefWindowProc).
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

    // After WM_NCDESTROY: the handle is gone (hwnd() is already null).
    virtual void HandleDestroyed() noexcept {}

    // Asks for DeleteDeferred() once the last frame of this window's procedure returns. Used
    // by Free when the window is busy; DestroyHandle() should come first.
    void DeleteWhenIdle() noexcept { deletePending_ = true; }
    // Deletes the object that owns this window (which may be this object); the default does
    // nothing.
    virtual void DeleteDeferred() noexcept {}

    // A message posted to the window that deletes its owner when handled: what a form's Release
    // posts. The static procedure calls Released() for it.
    static constexpr UINT kReleaseMessage = WM_APP + 0x3F00;
    virtual void Released() noexcept {}

    // A window of ours that wants a key before its own handler: true when it consumed the key.
    // Called for WM_KEYDOWN / WM_SYSKEYDOWN that reach a window of ours below it (KeyPreview).
    // Setting key to 0 consumes it too.
    virtual bool PreviewKeyDown(WPARAM& key, LPARAM lParam) {
        (void)key;
        (void)lParam;
        return false;
    }

private:
    static LRESULT CALLBACK StaticWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

    HWND hwnd_ = nullptr;
    const char* className_ = nullptr;
    int depth_ = 0;
    bool deletePending_ = false;
};

} // namespace vz::forms
