#include "host/blocks.hpp"

#include <cstdint>
#include <cstring>
#include <new>

#include "desktop/pe.hpp"
#include "desktop/text.hpp"

namespace vz::host {

namespace {

// The registry the watched imports report to; one plug-in is watched per process.
GlobalBlocks* Watcher = nullptr;

HGLOBAL WINAPI WatchedGlobalAlloc(UINT flags, SIZE_T bytes) noexcept {
    HGLOBAL block = GlobalAlloc(flags, bytes);
    if (block && Watcher) Watcher->NoteAlloc(block, Side::PlugIn);
    return block;
}

HGLOBAL WINAPI WatchedGlobalFree(HGLOBAL block) noexcept {
    return Watcher ? Watcher->Free(block, Side::PlugIn) : GlobalFree(block);
}

const char* Who(Side side) { return side == Side::Host ? "nbhost" : "the plug-in"; }

} // namespace

GlobalBlocks::GlobalBlocks() = default;

GlobalBlocks::~GlobalBlocks() {
    if (Watcher == this) Watcher = nullptr;
}

char* GlobalBlocks::Alloc(std::string_view text) {
    auto* block = static_cast<char*>(GlobalAlloc(GMEM_FIXED, text.size() + 1));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    NoteAlloc(block, Side::Host);
    return block;
}

void GlobalBlocks::Replace(char*& slot, std::string_view text) {
    char* block = Alloc(text);
    Release(slot);
    slot = block;
}

void GlobalBlocks::Release(char*& slot) noexcept {
    if (slot) Free(slot, Side::Host);
    slot = nullptr;
}

GlobalBlocks::Mark GlobalBlocks::MarkOf(char* block) const noexcept {
    auto it = live_.find(block);
    return {block, it == live_.end() ? 0 : it->second.serial};
}

void GlobalBlocks::Settle(const Mark& before, char* after, std::string_view slotName) {
    if (!before.block || before.block == after) return;
    auto it = live_.find(before.block);
    // Gone, or a newer block at the same address: the plug-in freed it, as it should.
    if (it == live_.end() || it->second.serial != before.serial) return;
    live_.erase(it);
    if (watching_) {
        AddProblem("the plug-in replaced the " + std::string(slotName) + " block " + desktop::Hex(before.block) +
                   " without freeing it");
        GlobalFree(before.block);
    }
    // Not watching: its frees are invisible, so the block counts as freed by the plug-in.
}

bool GlobalBlocks::Watch(HMODULE plugin) {
    Watcher = this;
    bool alloc = desktop::PatchImport(plugin, "kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(&WatchedGlobalAlloc));
    bool free = desktop::PatchImport(plugin, "kernel32.dll", "GlobalFree", reinterpret_cast<void*>(&WatchedGlobalFree));
    // A function the module does not import is one it does not call (short of binding it at run time),
    // so one watched import sees everything: a plug-in without GlobalFree frees nothing.
    watching_ = alloc || free;
    return watching_;
}

void GlobalBlocks::NoteAlloc(HGLOBAL block, Side by) noexcept {
    try {
        live_[block] = LiveBlock{by, ++serial_};
    } catch (...) {
        ++unwatched_; // out of memory while bookkeeping: reported as a fault of the run
    }
}

HGLOBAL GlobalBlocks::Free(HGLOBAL block, Side by) noexcept {
    if (!block) return nullptr;
    if (auto it = live_.find(block); it != live_.end()) {
        live_.erase(it);
        return GlobalFree(block);
    }
    // Not one we saw made (made before the watch began, or by another module): the system decides.
    HGLOBAL result = GlobalFree(block);
    if (result)
        AddProblem(std::string(Who(by)) + " freed " + desktop::Hex(block) + ", which is not a live global block");
    return result;
}

bool GlobalBlocks::IsLive(const void* block) const noexcept { return live_.count(block) != 0; }

bool GlobalBlocks::IsLive(const Mark& mark) const noexcept {
    auto it = live_.find(mark.block);
    return it != live_.end() && it->second.serial == mark.serial;
}

std::optional<Side> GlobalBlocks::MadeBy(const void* block) const noexcept {
    auto it = live_.find(block);
    if (it == live_.end()) return std::nullopt;
    return it->second.by;
}

std::size_t GlobalBlocks::Live(Side side) const noexcept {
    std::size_t n = 0;
    for (const auto& [block, live] : live_) n += live.by == side;
    return n;
}

void GlobalBlocks::AddProblem(std::string text) noexcept {
    try {
        problems_.push_back(std::move(text));
    } catch (...) {
        ++unwatched_;
    }
}

std::vector<std::string> GlobalBlocks::DescribeLive() const {
    std::vector<std::string> lines;
    for (const auto& [block, live] : live_) {
        const Side by = live.by;
        SIZE_T size = GlobalSize(const_cast<HGLOBAL>(block));
        std::string line = std::string(by == Side::Host ? "host" : "plug-in") + " block " + desktop::Hex(block) +
                           ", " + std::to_string(size) + " bytes: \"";
        // GlobalLock gives the data of fixed and movable blocks alike; read no further than its end.
        if (const auto* bytes = static_cast<const unsigned char*>(GlobalLock(const_cast<HGLOBAL>(block)))) {
            for (SIZE_T i = 0; i < size && i < 40 && bytes[i]; ++i)
                line += (bytes[i] >= 32 && bytes[i] < 127) ? static_cast<char>(bytes[i]) : '?';
            GlobalUnlock(const_cast<HGLOBAL>(block));
        }
        lines.push_back(line + "\"");
    }
    return lines;
}

} // namespace vz::host
