#pragma once
// The host's side of the HostStr rule: strings cross the boundary in fixed global blocks
// (GlobalAlloc(GMEM_FIXED) / GlobalFree), and whoever replaces one frees the block that was there.
// GlobalBlocks allocates and frees nbhost's blocks and, once it watches a plug-in, also sees the
// plug-in's GlobalAlloc and GlobalFree calls (through its import table), so it knows every block that
// is live, who made it, and catches frees of blocks that are not live.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::host {

enum class Side { Host, PlugIn };

class GlobalBlocks {
public:
    GlobalBlocks();
    ~GlobalBlocks();
    GlobalBlocks(const GlobalBlocks&) = delete;
    GlobalBlocks& operator=(const GlobalBlocks&) = delete;

    // A new host block holding text and its terminating zero. Throws std::bad_alloc.
    char* Alloc(std::string_view text);
    // SetHostStr on the host's side: the new block is made first, then the old one is released.
    void Replace(char*& slot, std::string_view text);
    // Frees whatever the slot holds (a host block or one the plug-in handed over); slot becomes null.
    void Release(char*& slot) noexcept;
    // A slot's block as it was before a call that may replace it. The serial tells a block that
    // is still live from a new one the allocator placed at the same address.
    struct Mark {
        char* block = nullptr;
        std::uint64_t serial = 0;
    };
    Mark MarkOf(char* block) const noexcept;
    // After such a call: when the slot now holds something else, the plug-in had to free the
    // marked block. Seen when watching; otherwise taken as done.
    void Settle(const Mark& before, char* after, std::string_view slotName);

    // Watches the module's kernel32 GlobalAlloc/GlobalFree imports. False when it imports neither.
    bool Watch(HMODULE plugin);
    bool watching() const noexcept { return watching_; }

    // Called by the watched imports, and by the host for its own blocks.
    void NoteAlloc(HGLOBAL block, Side by) noexcept;
    HGLOBAL Free(HGLOBAL block, Side by) noexcept;

    bool IsLive(const void* block) const noexcept;
    // The marked block itself, not a newer one at its address, is still live.
    bool IsLive(const Mark& mark) const noexcept;
    // Who made a live block; nothing when it is not live.
    std::optional<Side> MadeBy(const void* block) const noexcept;
    std::size_t Live() const noexcept { return live_.size(); }
    std::size_t Live(Side side) const noexcept;

    // Faults seen so far (frees of blocks that are not live, replaced blocks left unfreed).
    const std::vector<std::string>& problems() const noexcept { return problems_; }
    // Blocks or faults that could not be recorded for want of memory; the run cannot vouch for them.
    std::size_t unwatched() const noexcept { return unwatched_; }
    void AddProblem(std::string text) noexcept;
    // One line for each live block: who made it, its address, its size and its first bytes.
    std::vector<std::string> DescribeLive() const;

private:
    struct LiveBlock {
        Side by;
        std::uint64_t serial;
    };
    std::map<const void*, LiveBlock> live_;
    std::uint64_t serial_ = 0;
    std::vector<std::string> problems_;
    bool watching_ = false;
    std::size_t unwatched_ = 0;
};

} // namespace vz::host
