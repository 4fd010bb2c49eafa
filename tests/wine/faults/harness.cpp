/*
 * Plays the host for a plug-in in a test process: loads it, calls its exported entry points,
 * answers its callbacks and works its windows. A Page supplies the object windows that the host's
 * callbacks hand out by name; the callbacks are static and find their Host through one shared
 * pointer. Load must succeed before the entry points are called, and StartUp hands over the
 * callbacks. Text crosses the border in GlobalAlloc blocks, so much of the code is about which
 * side frees which block. DialogDriver works through posted messages, so Plan comes before the
 * call that opens a modal dialog and Finish after it.
 */
#include "tests/wine/faults/harness.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tests/wine/faults/seam.hpp"

namespace vz::faults {

namespace {

// The callbacks carry no context argument, so they reach the current host through this pointer.
// The newest Host takes it over.
Host* TheHost = nullptr;
constexpr char kPageClass[] = "FaultsPage";
constexpr char kDriverClass[] = "FaultsDialogDriver";
constexpr UINT kDriveStep = WM_APP + 7;

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char can
// hold above 127.
std::string Folded(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ClassOf(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

std::string TextOf(HWND w) {
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// rfind with position 0 can match only at the start, so this is a prefix test: "VizornoTimer"
// passes, "MyVizorno" does not.
bool OfPlugin(HWND w) {
    const std::string c = ClassOf(w);
    return c.rfind("Vizorno", 0) == 0;
}

BOOL CALLBACK Collect(HWND w, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
    return TRUE;
}

// Returns a snapshot, so callers may send messages that open or close windows while they walk the
// list.
std::vector<HWND> TopLevel() {
    std::vector<HWND> list;
    EnumThreadWindows(GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(&list));
    return list;
}

} // namespace

// ---- the page

Page::Page() {
    // The class outlives the page. For a second Page in the process the registration fails and the
    // first one serves, which is why the result is not checked.
    WNDCLASSA cls{};
    cls.lpfnWndProc = &Page::Proc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = kPageClass;
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    RegisterClassA(&cls);
    // Around the middle of the screen, where the lens opens and moves; small, since the composition
    // double paints the whole page at every thumbnail update.
    window_ = CreateWindowExA(0, kPageClass, "Page", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                              GetSystemMetrics(SM_CXSCREEN) / 2 - 320, GetSystemMetrics(SM_CYSCREEN) / 2 - 260, 640, 520,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    const struct {
        const char* name;
        int x, y, w, h;
    } objects[] = {{"Rectangle1", 40, 40, 320, 60}, {"Rectangle2", 40, 120, 320, 60}};
    for (const auto& o : objects)
        objects_[o.name] = CreateWindowExA(0, "STATIC", o.name, WS_CHILD | WS_VISIBLE, o.x, o.y, o.w, o.h, window_,
                                           nullptr, GetModuleHandleA(nullptr), nullptr);
    // Sends WM_PAINT straight to Proc, so the page is painted before the constructor returns,
    // without a message loop.
    UpdateWindow(window_);
}

// Destroying the page destroys its child windows too, so the handles in objects_ need no clean-up
// of their own.
Page::~Page() {
    if (window_) DestroyWindow(window_);
}

HWND Page::Object(const std::string& name) const noexcept {
    for (const auto& [n, w] : objects_)
        if (lstrcmpiA(n.c_str(), name.c_str()) == 0) return w;
    return nullptr;
}

namespace {

// Blocks of 16 x 16 pixels, each of its own colour: any shift or wrong zoom of a capture changes
// the picture. Made once: the composition double paints the page again at every thumbnail update.
HDC PagePicture() {
    static HDC picture = [] {
        const int w = 640, h = 520;
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down: row 0 is the first in memory, as the
        // index y * w + x below expects.
        info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* p = static_cast<std::uint32_t*>(bits);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Clearing the low four bits rounds down to the block's corner: x = 37 gives cx =
                // 32, so all 16 columns from 32 to 47 share one value.
                const int cx = x & ~15, cy = y & ~15;
                // The block at (16, 0) gets r = 112, g = 208, b = 16. At (32, 16) the red sum is
                // 224 + 48 = 272, which the mask wraps to 16.
                const std::uint32_t r = (cx * 7 + cy * 3) & 0xFF, g = (cx * 13 + cy * 5) & 0xFF, b = (cx ^ cy) & 0xFF;
                p[static_cast<std::size_t>(y) * w + x] = (r << 16) | (g << 8) | b;
            }
        HDC dc = CreateCompatibleDC(nullptr);
        // The bitmap has to stay selected for as long as the picture is used; both live until the
        // process ends.
        SelectObject(dc, bitmap);
        return dc;
    }();
    return picture;
}

void PaintPage(HWND w, HDC dc) {
    RECT r{};
    GetClientRect(w, &r);
    // Copies pixel for pixel without scaling; the borderless 640 x 520 popup has the picture's own
    // size.
    BitBlt(dc, 0, 0, r.right, r.bottom, PagePicture(), 0, 0, SRCCOPY);
}

} // namespace

LRESULT CALLBACK Page::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it Windows would go on producing
        // WM_PAINT.
        HDC dc = BeginPaint(w, &ps);
        PaintPage(w, dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: // the composition double's thumbnail paints the page through PrintWindow
        PaintPage(w, reinterpret_cast<HDC>(wp));
        return 0;
    default: return DefWindowProcA(w, msg, wp, lp);
    }
}

// ---- the host

Host::Host(Page& page) : page_(page) { TheHost = this; }

Host::~Host() {
    ReleaseBlocks();
    // A Host made later may have taken the pointer over already; clearing it then would cut off
    // that one's callbacks.
    if (TheHost == this) TheHost = nullptr;
}

// `problem` should come in empty, since the names of unknown imports are appended to it. When such
// names make the result false the library is still loaded and module_ is set, so Free still has
// work to do.
bool Host::Load(const std::string& path, std::string& problem) {
    const char* file = std::strrchr(path.c_str(), '\\');
    if (!file) file = std::strrchr(path.c_str(), '/');
    ExpectPlugin(file ? file + 1 : path);
    {
        // The inner scope ends the load-time seam as soon as LoadLibraryA returns, before Install
        // runs on the module.
        const LoadTimeSeam seam;
        module_ = LoadLibraryA(path.c_str());
    }
    if (!module_) {
        problem = "the plug-in did not load (error " + std::to_string(GetLastError()) + ")";
        ModuleGone();
        return false;
    }
    const std::vector<std::string> unknown = Install(module_);
    for (const std::string& u : unknown) problem += (problem.empty() ? "" : ", ") + u;
    if (!unknown.empty()) problem = "imports the seam does not know: " + problem;
    return unknown.empty();
}

// The path is read while the handle is still valid, then used to ask whether the module is still
// there. GetModuleHandleA adds no reference, so the question itself cannot keep the library alive.
// False means another reference holds it. With nothing loaded the answer is true.
bool Host::Free() {
    if (!module_) return true;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module_, path, MAX_PATH);
    FreeLibrary(module_);
    module_ = nullptr;
    const bool gone = GetModuleHandleA(path) == nullptr;
    if (gone) ModuleGone();
    return gone;
}

bool Host::LoadAgain() {
    const HMODULE m = Plugin();
    if (!m) return false;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(m, path, MAX_PATH);
    // For a library already in the process this only raises its reference count and returns the
    // same handle, which the comparison below confirms.
    module_ = LoadLibraryA(path);
    return module_ == m;
}

void Host::StartUp() {
    nb::HostStr title = nullptr, author = nullptr, hint = nullptr;
    SetStep("nbInitPlugIn");
    Entry<nb::InitPlugInFn>("nbInitPlugIn")(nullptr, &title, &author, &hint);
    info.clear();
    // A missing text still gets its "(none)" entry, so info keeps the order title, author, hint.
    // Only real blocks go to held_, to be freed by ReleaseBlocks.
    for (nb::HostStr s : {title, author, hint}) {
        info.emplace_back(s ? s : "(none)");
        if (s) held_.push_back(s);
    }
    SetStep("nbRegisterPlugIn");
    // Cleared before the call, because AddAction fills it while nbRegisterPlugIn is running.
    catalogue.clear();
    Entry<nb::RegisterPlugInFn>("nbRegisterPlugIn")(&Host::AddAction, nullptr, nullptr, &Host::SetVariable);
    SetStep("nbRegisterScriptProcessor");
    Entry<nb::RegisterProcFn>("nbRegisterScriptProcessor")(nullptr);
    SetStep("nbRegisterInterfaceAccess");
    Entry<nb::RegisterInterfaceAccessFn>("nbRegisterInterfaceAccess")(&Host::InterfaceAccess);
    SetStep("nbRegisterStreamAccess");
    Entry<nb::RegisterProcFn>("nbRegisterStreamAccess")(nullptr);
    Message(nb::kMessageRunModeEntered);
}

// HostFreed gets each address before GlobalFree, while it still belongs to this block; afterwards
// the heap may give it out again. Emptying held_ lets the destructor call this again without a
// double free.
void Host::ReleaseBlocks() {
    for (nb::HostStr s : held_) {
        HostFreed(s);
        GlobalFree(s);
    }
    held_.clear();
}

// The last argument is the index of the last parameter, not the count: three parameters pass 2,
// none pass -1. The blocks are the host's own, so they are freed without HostFreed. No step is set
// here, unlike in Message and About.
bool Host::Exec(std::int32_t id, const std::vector<std::string>& params) {
    std::vector<nb::HostStr> blocks;
    for (const std::string& p : params) {
        auto* b = static_cast<char*>(GlobalAlloc(GMEM_FIXED, p.size() + 1));
        std::memcpy(b, p.c_str(), p.size() + 1);
        blocks.push_back(b);
    }
    const nb::Bool8 r = Entry<nb::ExecActionFn>("nbExecAction")(id, blocks.data(), static_cast<std::int32_t>(blocks.size()) - 1);
    for (nb::HostStr b : blocks) GlobalFree(b);
    return r != 0;
}

void Host::Message(std::int32_t code) {
    SetStep("nbMessage " + std::to_string(code));
    Entry<nb::MessageFn>("nbMessage")(code, 0);
}

// The plug-in may overwrite slots of the block array, so a copy of the pointers is kept to tell
// afterwards whose block each slot holds. `params` keeps its size, and each entry is overwritten
// with the text that came back.
bool Host::Edit(std::int32_t id, std::vector<std::string>& params, std::vector<bool>& replaced) {
    std::vector<nb::HostStr> blocks, before;
    for (const std::string& p : params) {
        auto* b = static_cast<char*>(GlobalAlloc(GMEM_FIXED, p.size() + 1));
        std::memcpy(b, p.c_str(), p.size() + 1);
        blocks.push_back(b);
    }
    before = blocks;
    const nb::Bool8 r = Entry<nb::EditActionFn>("nbEditAction")(id, blocks.data(), static_cast<std::int32_t>(blocks.size()) - 1);
    replaced.assign(blocks.size(), false);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Compares addresses, not text: a block edited in place counts as not replaced, and a new
        // block with the same text counts as replaced.
        replaced[i] = blocks[i] != before[i];
        // The text is copied out here, before the block is freed below. A slot set to null reads
        // "(null)" and has nothing to free.
        params[i] = blocks[i] ? blocks[i] : "(null)";
        if (replaced[i]) {
            // The plug-in freed the host's block and handed over one of its own.
            if (blocks[i]) {
                HostFreed(blocks[i]);
                GlobalFree(blocks[i]);
            }
        } else if (blocks[i]) {
            GlobalFree(blocks[i]);
        }
    }
    return r != 0;
}

void Host::About() {
    SetStep("nbAbout");
    Entry<nb::AboutFn>("nbAbout")();
}

// No value means the variable was not set or has been erased; a variable set to an empty text
// still returns one.
std::optional<std::string> Host::Var(const std::string& name) const {
    auto it = vars_.find(Folded(name));
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

void NB_REGISTER Host::AddAction(std::int32_t id, const char* name, const char*, std::uint8_t paramCount, std::int32_t,
                                 const std::uint8_t*) {
    if (TheHost) TheHost->catalogue.push_back(std::to_string(id) + " " + (name ? name : "") + " " + std::to_string(paramCount));
}

// A null value erases the variable. `written` is a log in call order with the name as the plug-in
// spelled it, and neither erasing nor ClearVars takes entries out of it.
void NB_REGISTER Host::SetVariable(const char* name, const char* value) {
    if (!TheHost || !name) return;
    if (value) {
        TheHost->vars_[Folded(name)] = value;
        TheHost->written.push_back(std::string(name) + " = " + value);
    }
    else
        TheHost->vars_.erase(Folded(name));
}

// Frees the block that came in and leaves a new one in its place, which then belongs to the caller
// and is not added to held_. `text` must not point into the old block, which is gone before the
// copy.
void Host::Replace(nb::HostStr* s, const std::string& text) {
    if (*s) {
        HostFreed(*s);
        GlobalFree(*s);
    }
    auto* b = static_cast<char*>(GlobalAlloc(GMEM_FIXED, text.size() + 1));
    std::memcpy(b, text.c_str(), text.size() + 1);
    *s = b;
}

// The same slot carries the question in and the answer out. For a code not handled here the result
// is 0 and the block stays untouched.
nb::Bool8 NB_REGISTER Host::InterfaceAccess(std::int32_t code, nb::HostStr* s) {
    if (!TheHost || !s) return 0;
    switch (code) {
    case nb::kAccessCanAttach: Replace(s, "1"); return 1;
    case nb::kAccessObjectWindow: {
        // A null or unknown name finds no object, so the answer is "0"; otherwise it is the window
        // handle in decimal.
        const HWND w = TheHost->page_.Object(*s ? *s : "");
        Replace(s, std::to_string(reinterpret_cast<std::uintptr_t>(w)));
        return 1;
    }
    case nb::kAccessPickObject:
        // Has to be copied before Replace, which frees the offered text.
        TheHost->pickOffered = *s ? *s : "(null)";
        ++TheHost->pickRequests;
        Replace(s, "Rectangle2");
        return 1;
    default: return 0;
    }
}

// ---- windows

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The message is already off the queue, so skipping the dispatch discards it. Timers
        // without a window have a null hwnd and are dispatched as usual.
        if (msg.message == WM_TIMER && msg.hwnd && ClassOf(msg.hwnd) == "VizornoTimer") continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

HWND FindLens() {
    for (HWND w : TopLevel())
        if (OfPlugin(w) && IsWindowVisible(w) && (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_LAYERED)) return w;
    return nullptr;
}

// The style tests keep this apart from the lens, which is layered, and from the dialogs, which
// have a caption. WS_CAPTION is made of two bits, so a window with only a border is ruled out as
// well.
HWND FindThumbnail() {
    for (HWND w : TopLevel())
        if (OfPlugin(w) && IsWindowVisible(w) && !(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_LAYERED) &&
            !(GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) && (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST))
            return w;
    return nullptr;
}

HWND FindTimer() {
    return FindWindowExA(HWND_MESSAGE, nullptr, "VizornoTimer", nullptr);
}

// Looks at direct children only, from the top of the z-order down.
HWND AttachedForm(HWND object) {
    for (HWND c = GetWindow(object, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (OfPlugin(c) && IsWindowVisible(c)) return c;
    return nullptr;
}

std::vector<HWND> PlugInWindows() {
    std::vector<HWND> found;
    for (HWND w : TopLevel()) {
        if (OfPlugin(w)) found.push_back(w);
        std::vector<HWND> children;
        EnumChildWindows(w, &Collect, reinterpret_cast<LPARAM>(&children));
        for (HWND c : children)
            if (OfPlugin(c)) found.push_back(c);
    }
    // Message-only windows are not among the top-level ones and need their own walk, each hit
    // being the starting point for the next search. That walk also meets windows of other threads,
    // hence the thread check.
    for (HWND m = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); m;
         m = FindWindowExA(HWND_MESSAGE, m, nullptr, nullptr))
        if (OfPlugin(m) && GetWindowThreadProcessId(m, nullptr) == GetCurrentThreadId()) found.push_back(m);
    return found;
}

bool Tick() {
    const HWND timer = FindTimer();
    if (!timer) return false;
    // Sent, not posted: it goes past the queue, where Pump would drop it, and the tick has been
    // handled when this returns.
    SendMessageA(timer, WM_TIMER, 1, 0);
    return true;
}

// ---- dialogs

DialogDriver::DialogDriver() {
    WNDCLASSA cls{};
    cls.lpfnWndProc = &DialogDriver::Proc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = kDriverClass;
    RegisterClassA(&cls);
    // A message-only window is enough to receive posted steps, and any message loop on this thread
    // dispatches them, a modal dialog's included.
    window_ = CreateWindowExA(0, kDriverClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), this);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

DialogDriver::~DialogDriver() {
    if (window_) DestroyWindow(window_);
}

// Call before opening the dialog: the first step waits in the queue until the dialog's loop picks
// it up. It also empties boxes_, so read the earlier ones first.
void DialogDriver::Plan(std::vector<std::string> actions) {
    plan_ = std::move(actions);
    done_ = 0;
    active_ = true;
    sawDialog_ = false;
    idle_ = 0;
    boxes_.clear();
    PostMessageA(window_, kDriveStep, 0, 0);
}

bool DialogDriver::Finish() {
    // Cleared first, so that a step dispatched from here on returns at once from Next.
    active_ = false;
    // A step still queued is for nobody now.
    MSG msg;
    while (PeekMessageA(&msg, window_, kDriveStep, kDriveStep, PM_REMOVE)) {
    }
    return done_ == plan_.size();
}

LRESULT CALLBACK DialogDriver::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg == kDriveStep) {
        if (auto* self = reinterpret_cast<DialogDriver*>(GetWindowLongPtrA(w, GWLP_USERDATA))) self->Next();
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

namespace {

// The text must match exactly, case and any "&" included; children at every depth are searched.
HWND ChildWithText(HWND parent, const char* text) {
    std::vector<HWND> children;
    EnumChildWindows(parent, &Collect, reinterpret_cast<LPARAM>(&children));
    for (HWND c : children)
        if (TextOf(c) == text) return c;
    return nullptr;
}

} // namespace

// Takes at most one action per posted step and posts the following step itself, so the chain lives
// only as long as each call queues another.
void DialogDriver::Next() {
    if (!active_) return;
    // A failure's message box first: it is modal over everything else.
    for (HWND w : TopLevel()) {
        if (ClassOf(w) == "#32770" && IsWindowVisible(w) && TextOf(w) == "Vizorno") {
            char text[512] = {};
            GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
            // Recorded before IDOK closes the box. Answering a box uses up no planned action.
            boxes_.emplace_back(text);
            SendMessageA(w, WM_COMMAND, IDOK, 0);
            PostMessageA(window_, kDriveStep, 0, 0);
            return;
        }
    }
    HWND dialog = nullptr;
    // A modal dialog disables its owner, so the enabled test passes over a dialog that has another
    // open above it. With several candidates the last one listed wins.
    for (HWND w : TopLevel())
        if (OfPlugin(w) && IsWindowVisible(w) && IsWindowEnabled(w) && (GetWindowLongA(w, GWL_STYLE) & WS_CAPTION))
            dialog = w;
    if (!dialog || done_ >= plan_.size()) {
        // Nothing to act on yet (or any more): look again a few times, then leave it.
        if (++idle_ < 50) PostMessageA(window_, kDriveStep, 0, 0);
        return;
    }
    sawDialog_ = true;
    idle_ = 0;
    const std::string& action = plan_[done_];
    // Words other than "pick" and "ok" press Cancel.
    const char* text = action == "pick" ? "Select an Object" : action == "ok" ? "OK" : "Cancel";
    HWND control = ChildWithText(dialog, text);
    // Counted before the click, because the click may run a nested message loop that enters Next
    // again; with the old count it would repeat this action.
    ++done_;
    // The next step is queued first: the click may end the dialog's loop.
    PostMessageA(window_, kDriveStep, 0, 0);
    if (control) SendMessageA(control, BM_CLICK, 0, 0);
}

} // namespace vz::faults
